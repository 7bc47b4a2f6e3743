#pragma once

#include <QFrame>

class QToolButton;

// The local playback page's layout chooser: a popup of twelve buttons, one per tile arrangement
// of KVPlayBackVideoScreenLayoutManager, in three rows of four. A click tells the page the index
// of the arrangement; the popup stays open until the operator clicks outside it.
class Widget_local_playback_layoutMenu : public QFrame
{
    Q_OBJECT

public:
    explicit Widget_local_playback_layoutMenu(QWidget* parent = nullptr);

    // The button of layout index 0..11; null outside.
    QToolButton* button(int index) const;

Q_SIGNALS:
    void currentIndexChanged(int index);

public Q_SLOTS:
    void layout1Response();
    void layout4Response();
    void layout6Response();
    void layout8Response();
    void layout9Response();
    void layout10Response();
    void layout13Response();
    void layout16Response();
    void layout17Response();
    void layout22Response();
    void layout25Response();
    void layout32Response();

private:
    QToolButton* m_buttons[12] = {};
};
