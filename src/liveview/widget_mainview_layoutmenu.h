#pragma once

#include <QFrame>

class QGridLayout;

// The popup from which the operator picks the live-view grid layout: one tool button per
// layout, 3 rows of 6 in ScreenLayoutIndex order. A click emits the layout's index and leaves
// the popup open; being a Qt::Popup window it closes on a click outside it. The live-view page
// creates it without parent, places and shows it, and deletes it.
class Widget_MainView_LayoutMenu : public QFrame
{
    Q_OBJECT

public:
    explicit Widget_MainView_LayoutMenu(QWidget* parent = nullptr);
    ~Widget_MainView_LayoutMenu() override;

Q_SIGNALS:
    void currentIndexChanged(int index);

public Q_SLOTS:
    void layout1Response();
    void layout4Response();
    void layout6Response();
    void layout8Response();
    void layout9Response();
    void layout10Response();
    void layout101Response();
    void layout13Response();
    void layout131Response();
    void layout14Response();
    void layout16Response();
    void layout17Response();
    void layout19Response();
    void layout22Response();
    void layout25Response();
    void layout32Response();
    void layout64Response();
    void layout128Response();

private:
    QGridLayout* m_pGridLayout = nullptr;
};
