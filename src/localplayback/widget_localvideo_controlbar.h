#pragma once

#include <QFrame>
#include <QList>

class QHBoxLayout;
class QToolButton;
class Widget_LocalVideo_Controlbar_Menu;

// The strip of tool buttons over the lower edge of a local playback tile. The tile makes and
// connects the buttons and hands them over in two lists, transport first; on every resize the
// bar shows as many as fit, in list order, and puts the others into a popup that a small menu
// button at the right end opens. The bar only arranges the buttons.
class Widget_LocalVideo_Controlbar : public QFrame
{
    Q_OBJECT

public:
    explicit Widget_LocalVideo_Controlbar(QWidget* parent = nullptr);
    Widget_LocalVideo_Controlbar(QWidget* parent, const QList<QWidget*>& left, const QList<QWidget*>& right);

    QSize sizeHint() const override;
    void hideMenu();

    QToolButton* menuButton() const { return m_pMenuButton; }
    Widget_LocalVideo_Controlbar_Menu* menu() const { return m_pMenu; }

public Q_SLOTS:
    void showMenu();

Q_SIGNALS:
    // The bar has hidden itself because its popup closed.
    void controlBarWasHiden();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void build();
    void layOutButtons();

    QHBoxLayout* m_pLayout = nullptr;
    QList<QWidget*> m_leftButtons;
    QList<QWidget*> m_rightButtons;
    QToolButton* m_pMenuButton = nullptr;
    Widget_LocalVideo_Controlbar_Menu* m_pMenu = nullptr;
    int m_margin = 5;
    int m_spacing = 4;
    int m_leftButtonWidth = 30;
    int m_rightButtonWidth = 23;
};
