#pragma once

#include <QFrame>
#include <QList>

class QHBoxLayout;
class QToolButton;
class Widget_Video_Controlbar_Menu;

// The strip of tool buttons along a video tile. The owner makes and connects the buttons and
// hands them over in two lists; the bar reparents them and, on every resize, shows as many as
// fit. Those that do not fit go into a popup opened by a small menu button at the right end.
class Widget_Video_Controlbar : public QFrame
{
    Q_OBJECT

public:
    explicit Widget_Video_Controlbar(QWidget* parent = nullptr);
    Widget_Video_Controlbar(
        QWidget* parent, const QList<QToolButton*>& left, const QList<QToolButton*>& right);

    QSize sizeHint() const override;
    void hideMenu();

    QToolButton* menuButton() const { return m_pMenuButton; }
    Widget_Video_Controlbar_Menu* menu() const { return m_pMenu; }

    // While true, the right-hand button at position 5 stays hidden and never enters the popup.
    // The live view switches it per tile (its sixth button only applies to some devices).
    bool m_hideSixthRightButton = false;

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
    bool isHiddenSixth(int position) const;

    QHBoxLayout* m_pLayout = nullptr;
    QList<QToolButton*> m_leftButtons;
    QList<QToolButton*> m_rightButtons;
    QToolButton* m_pMenuButton = nullptr;
    Widget_Video_Controlbar_Menu* m_pMenu = nullptr;
    int m_margin = 5;
    int m_spacing = 4;
    int m_leftButtonWidth = 30;
    int m_rightButtonWidth = 23;
};
