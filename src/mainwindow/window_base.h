#pragma once

#include <QFrame>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class QAction;
class QActionGroup;
class QDrag;
class QDropEvent;
class QMenu;
class QMimeData;
class QMouseEvent;
class QVBoxLayout;
class KvScrollArea;
class TabBar;
class Widget_TabWidget;
class Widget_TitleBar;

// The frameless window of the client: a title bar above a strip of tabbed pages. The main
// window is one; every other window is a detached one, made when a tab is dragged out and let
// go outside every strip. Tabs move between windows by dragging; a detached window that still
// shows video asks before it closes and then deletes its pages.
class Window_Base : public QFrame
{
    Q_OBJECT

public:
    // The tab being dragged out of this window.
    struct TabDragData
    {
        QWidget* page = nullptr;
        QIcon icon;
        QString text;
    };

    // How a drag runs; the default runs it with the move action and returns what the target
    // did with it.
    using DragRunner = std::function<Qt::DropAction(QDrag* drag)>;

    // What the frame needs of the alarm dock to put it back at the bottom of the window when
    // its tab closes; the alarm area installs it.
    struct AlarmDockAccess
    {
        std::function<bool(QWidget* dock)> isBarHidden;
        // Gives the dock its dock buttons back and tells its bar that it left the tab.
        std::function<void(QWidget* dock)> leaveTab;
        std::function<QWidget*(QWidget* dock)> contentWidget;
    };

    explicit Window_Base(QWidget* parent = nullptr);
    ~Window_Base() override;

    // Every page the main window created, in whichever window it is shown; detached windows
    // leave theirs empty.
    QList<QWidget*> openPages;
    bool fullScreen = false;
    bool detached = false;

    void addPage(QWidget* page, const QIcon& icon, const QString& text);
    void addHiddenPage(QWidget* page, const QIcon& icon, const QString& text);
    void insertTitleBarWidget(QWidget* widget);
    // Turns a new window into a detached one at the mouse cursor.
    void makeDetached();
    void checkSizeAction(QAction* action);

    Widget_TitleBar* titleBar() const { return m_pTitleBar; }
    Widget_TabWidget* tabWidget() const { return m_pTabWidget; }
    TabBar* tabBar() const { return m_pTabBar; }
    QFrame* contentFrame() const { return m_pContentFrame; }
    QMenu* sizeMenu() const { return m_pSizeMenu; }
    QAction* size1024768Action() const { return m_pAction1024768; }
    QAction* size12801024Action() const { return m_pAction12801024; }
    QAction* fullScreenAction() const { return m_pActionFullScreen; }

    // The main window, whose open-page list holds the pages of every window.
    static Window_Base* mainWindow();
    static void setMainWindow(Window_Base* window);

    static void setDragRunner(DragRunner runner);
    static void setAlarmDockAccess(AlarmDockAccess access);

    // The tab a drag of this process carries, null for anything else (a drag from another
    // program, a drag that ended, a window that went).
    static const TabDragData* tabDragData(const QMimeData* data);

    // Where a tab dropped at x (tab bar coordinates, pointer at y) goes: an insertion index,
    // -1 to append.
    static int dropIndex(const TabBar* bar, const QPoint& pos);
    // Where the drop marker shows for the pointer at pos: -2 hidden, -1 at the left end,
    // otherwise after that tab.
    static int dropIndicatorIndex(const TabBar* bar, const QPoint& pos);

    // The work area of the screen under the mouse cursor, less 3 px at its right and bottom.
    static QRect allowedArea();

public Q_SLOTS:
    void show1024768Response();
    void show12801024Response();
    void showFullScreenResponse();
    void MaxButtonClicked();
    void showMaxResponse();
    void showMinResponse();
    void CloseButtonClicked();
    void LockButtonClicked();
    void MoveWindow(QPoint displacement);
    void tabClosed(QWidget* page);

Q_SIGNALS:
    void closeWindowRequest();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool tabBarMousePress(QMouseEvent* event);
    bool tabBarMouseMove(QMouseEvent* event);
    void dragTabOut(const QPoint& pos, const QPoint& globalPos);
    void openDetachedWindow();
    bool tabBarDragEvent(QEvent* event);
    void dropTab(QDropEvent* event);
    void showFixedSize(const QSize& size, int tabWidthBudget, QAction* action);
    void redockAlarm(QWidget* dock);
    void deletePage(QWidget* page);

    QVBoxLayout* m_pOuterLayout = nullptr;
    Widget_TitleBar* m_pTitleBar = nullptr;
    Widget_TabWidget* m_pTabWidget = nullptr;
    TabBar* m_pTabBar = nullptr;
    QFrame* m_pContentFrame = nullptr;
    QVBoxLayout* m_pContentLayout = nullptr;
    KvScrollArea* m_pScrollArea = nullptr;
    bool dragArmed = false;
    QPointer<QWidget> dragPage;
    QActionGroup* m_pSizeGroup = nullptr;
    QAction* m_pAction1024768 = nullptr;
    QAction* m_pAction12801024 = nullptr;
    QAction* m_pActionFullScreen = nullptr;
    TabDragData dragData;
    QMenu* m_pSizeMenu = nullptr;
};
