#include "mainwindow/window_base.h"

#include "common/kvlanguage.h"
#include "mainwindow/kvclosequestion.h"
#include "mainwindow/kvmainwindowlog.h"
#include "mainwindow/kvpagekinds.h"
#include "mainwindow/kvscrollarea.h"
#include "mainwindow/kvtabdragmimedata.h"
#include "mainwindow/tabbar.h"
#include "mainwindow/widget_cpu.h"
#include "mainwindow/widget_tabbar.h"
#include "mainwindow/widget_tabwidget.h"
#include "mainwindow/widget_titlebar.h"
#include "users/widget_account_lock.h"
#include "widgets/kvscreenfit.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QCursor>
#include <QDrag>
#include <QDropEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QMenu>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int TextSize1024768 = 1285;
constexpr int TextSize12801024 = 1286;
constexpr int TextSizeFullScreen = 1287;
constexpr int TextStopLiveAndPlayback = 1288;
constexpr int TextStopLiveAndLocalPlayback = 1289;
constexpr int TextStopLive = 1290;
constexpr int TextStopPlayback = 1291;

constexpr int MainWindowBottomMargin = 29;
const QSize DetachedSize(1024, 768);

QPointer<Window_Base>& mainWindowPointer()
{
    static QPointer<Window_Base> window;
    return window;
}

Window_Base::DragRunner& dragRunner()
{
    static Window_Base::DragRunner runner;
    return runner;
}

Window_Base::AlarmDockAccess& alarmDockAccess()
{
    static Window_Base::AlarmDockAccess access;
    return access;
}

// The tab drags this process runs now, by token.
QHash<quint64, QPointer<Window_Base>>& runningDrags()
{
    static QHash<quint64, QPointer<Window_Base>> drags;
    return drags;
}

bool isKind(const QWidget* page, const char* kind)
{
    return page && page->objectName() == QLatin1String(kind);
}

} // namespace

Window_Base::Window_Base(QWidget* parent)
    : QFrame(parent)
{
    setWindowFlags(Qt::FramelessWindowHint);

    m_pSizeMenu = new QMenu(this);
    m_pSizeGroup = new QActionGroup(this);
    m_pSizeGroup->setExclusive(false);
    m_pAction1024768 = new QAction(KVLanguage::text(TextSize1024768), m_pSizeGroup);
    m_pAction12801024 = new QAction(KVLanguage::text(TextSize12801024), m_pSizeGroup);
    m_pActionFullScreen = new QAction(KVLanguage::text(TextSizeFullScreen), m_pSizeGroup);
    for (QAction* action : { m_pAction1024768, m_pAction12801024, m_pActionFullScreen }) {
        action->setCheckable(true);
        m_pSizeMenu->addAction(action);
    }

    m_pTitleBar = new Widget_TitleBar;
    m_pTabWidget = new Widget_TabWidget;
    m_pTabBar = m_pTabWidget->tabBar();
    m_pTabBar->installEventFilter(this);

    m_pContentFrame = new QFrame;
    m_pContentLayout = new QVBoxLayout(m_pContentFrame);
    m_pContentLayout->setSpacing(0);
    m_pContentLayout->setContentsMargins(0, 0, 0, MainWindowBottomMargin);
    m_pContentLayout->addWidget(m_pTitleBar);
    m_pContentLayout->addWidget(m_pTabWidget);
    m_pScrollArea = new KvScrollArea;
    m_pScrollArea->setWidget(m_pContentFrame);
    m_pOuterLayout = new QVBoxLayout(this);
    m_pOuterLayout->setSpacing(0);
    m_pOuterLayout->setContentsMargins(0, 0, 0, 0);
    m_pOuterLayout->addWidget(m_pScrollArea, 1);

    connect(m_pTitleBar->minButton(), &QToolButton::clicked, this, &Window_Base::showMinResponse);
    connect(m_pTitleBar->maxButton(), &QToolButton::clicked, this, &Window_Base::MaxButtonClicked);
    connect(m_pTitleBar->closeButton(), &QToolButton::clicked, this, &Window_Base::CloseButtonClicked);
    connect(m_pTitleBar->lockButton(), &QToolButton::clicked, this, &Window_Base::LockButtonClicked);
    connect(m_pTitleBar, &Widget_TitleBar::moveWindowRequest, this, &Window_Base::MoveWindow);
    connect(m_pTitleBar, &Widget_TitleBar::maxWindowRequest, this, &Window_Base::MaxButtonClicked);
    connect(m_pAction1024768, &QAction::triggered, this, &Window_Base::show1024768Response);
    connect(m_pAction12801024, &QAction::triggered, this, &Window_Base::show12801024Response);
    connect(m_pActionFullScreen, &QAction::triggered, this, &Window_Base::showFullScreenResponse);
    connect(m_pTabWidget, &Widget_TabWidget::widgetRemoved, this, &Window_Base::tabClosed);
    setObjectName(QStringLiteral("basewindow"));
}

Window_Base::~Window_Base()
{
    m_pTabBar->removeEventFilter(this);
}

Window_Base* Window_Base::mainWindow()
{
    return mainWindowPointer();
}

void Window_Base::setMainWindow(Window_Base* window)
{
    mainWindowPointer() = window;
}

void Window_Base::setDragRunner(DragRunner runner)
{
    dragRunner() = std::move(runner);
}

void Window_Base::setAlarmDockAccess(AlarmDockAccess access)
{
    alarmDockAccess() = std::move(access);
}

void Window_Base::addPage(QWidget* page, const QIcon& icon, const QString& text)
{
    m_pTabWidget->addPage(page, icon, text);
}

void Window_Base::addHiddenPage(QWidget* page, const QIcon& icon, const QString& text)
{
    m_pTabWidget->addHiddenPage(page, icon, text);
}

void Window_Base::insertTitleBarWidget(QWidget* widget)
{
    m_pTitleBar->rowLayout()->insertWidget(1, widget);
}

void Window_Base::makeDetached()
{
    setGeometry(QRect(QCursor::pos(), DetachedSize));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Tool | Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint);
    m_pContentLayout->setContentsMargins(0, 0, 0, 0);
    detached = true;
    m_pTitleBar->minButton()->hide();
    m_pTabWidget->strip()->cpuMeter()->hide();
    checkSizeAction(m_pAction1024768);
}

void Window_Base::checkSizeAction(QAction* action)
{
    for (QAction* each : { m_pAction1024768, m_pAction12801024, m_pActionFullScreen }) {
        const bool wasBlocked = each->blockSignals(true);
        each->setChecked(each == action);
        each->setEnabled(each != action);
        each->blockSignals(wasBlocked);
    }
}

QRect Window_Base::allowedArea()
{
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QRect();
    return screen->availableGeometry().adjusted(0, 0, -3, -3);
}

void Window_Base::MoveWindow(QPoint displacement)
{
    if (fullScreen)
        return;
    QPoint target = pos() + displacement;
    const QRect area = allowedArea();
    if (!area.contains(target)) {
        target.setX(qMin(target.x(), area.right()));
        target.setY(qMin(target.y(), area.bottom()));
        target.setY(qMax(target.y(), 0));
    }
    move(target);
}

void Window_Base::MaxButtonClicked()
{
    if (!detached) {
        showMaxResponse();
        return;
    }
    QToolButton* button = m_pTitleBar->maxButton();
    m_pSizeMenu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

void Window_Base::showMaxResponse()
{
    if (fullScreen) {
        fullScreen = false;
        checkSizeAction(normalGeometry().size() == QSize(1280, 1024) ? m_pAction12801024 : m_pAction1024768);
        showNormal();
    } else {
        fullScreen = true;
        showFullScreen();
        checkSizeAction(m_pActionFullScreen);
    }
}

void Window_Base::showFullScreenResponse()
{
    showMaxResponse();
}

void Window_Base::showFixedSize(const QSize& size, int tabWidthBudget, QAction* action)
{
    const QPoint topLeft = normalGeometry().topLeft();
    // A fixed size means leaving full screen; the system would otherwise keep the window
    // covering the screen whatever geometry it is given.
    if (windowState() & Qt::WindowFullScreen)
        showNormal();
    setGeometry(QRect(topLeft, size));
    fullScreen = false;
    m_pTabWidget->tabWidthBudget = tabWidthBudget;
    m_pTabWidget->fitTabs();
    checkSizeAction(action);
}

void Window_Base::show1024768Response()
{
    showFixedSize(QSize(1024, 768), 811, m_pAction1024768);
}

void Window_Base::show12801024Response()
{
    showFixedSize(QSize(1280, 1024), 1050, m_pAction12801024);
}

void Window_Base::showMinResponse()
{
    showMinimized();
}

void Window_Base::LockButtonClicked()
{
    Widget_Account_Lock::lockScreen(this);
}

void Window_Base::deletePage(QWidget* page)
{
    if (Window_Base* main = mainWindow())
        main->openPages.removeAll(page);
    page->setParent(nullptr);
    delete page;
}

void Window_Base::CloseButtonClicked()
{
    if (!detached) {
        Q_EMIT closeWindowRequest();
        return;
    }
    const QList<QWidget*> pages = m_pTabWidget->pages();
    QList<QWidget*> liveViews;
    QWidget* playback = nullptr;
    QWidget* localPlayback = nullptr;
    for (QWidget* page : pages) {
        if (isKind(page, "mainview") && KvPageKinds::isRunning(page))
            liveViews.append(page);
        else if (isKind(page, "playback"))
            playback = page;
        else if (isKind(page, "localplayback"))
            localPlayback = page;
    }
    const bool remotePlaying = playback && KvPageKinds::isRunning(playback);
    const bool localPlaying = localPlayback && KvPageKinds::isRunning(localPlayback);
    int message = 0;
    if (liveViews.isEmpty())
        message = remotePlaying ? TextStopPlayback : 0;
    else if (remotePlaying)
        message = TextStopLiveAndPlayback;
    else
        message = localPlaying ? TextStopLiveAndLocalPlayback : TextStopLive;

    if (message != 0) {
        if (!KvCloseQuestion::ask(this, KVLanguage::text(message)))
            return;
        for (QWidget* page : std::as_const(liveViews))
            KvPageKinds::stopRunning(page);
        if (playback && KvPageKinds::isRunning(playback))
            KvPageKinds::stopRunning(playback);
    }
    // A local playback is not asked about, but its page must not go while it still plays.
    if (localPlayback && KvPageKinds::isRunning(localPlayback))
        KvPageKinds::stopRunning(localPlayback);

    const QList<QPointer<QWidget>> guarded(pages.cbegin(), pages.cend());
    const bool wasBlocked = m_pTabBar->blockSignals(true);
    while (m_pTabBar->count() > 0)
        m_pTabWidget->removeTab(0, false);
    m_pTabBar->blockSignals(wasBlocked);
    for (const QPointer<QWidget>& page : guarded) {
        if (page)
            deletePage(page);
    }
    close();
}

void Window_Base::tabClosed(QWidget* page)
{
    if (!page)
        return;
    if (isKind(page, "alarm")) {
        redockAlarm(page);
    } else if (Window_Base* main = mainWindow(); main && main->openPages.contains(page)) {
        deletePage(page);
    }
    if (m_pTabBar->count() == 0)
        close();
}

void Window_Base::redockAlarm(QWidget* dock)
{
    const AlarmDockAccess& access = alarmDockAccess();
    dock->setParent(this);
    m_pOuterLayout->addWidget(dock);
    if (access.leaveTab)
        access.leaveTab(dock);
    QWidget* content = access.contentWidget ? access.contentWidget(dock) : nullptr;
    const bool barHidden = access.isBarHidden && access.isBarHidden(dock);
    // Shown first: showing a child lays out the window, which would undo the geometry.
    dock->show();
    if (barHidden) {
        dock->setGeometry(0, height() - 1 - 30, width(), 30);
        if (content)
            content->hide();
    } else {
        dock->setGeometry(0, height() - 230, width(), 230);
        if (content)
            content->show();
    }
    m_pContentLayout->setContentsMargins(0, 0, 0, MainWindowBottomMargin);
}

bool Window_Base::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_pTabBar)
        return QFrame::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        return tabBarMousePress(static_cast<QMouseEvent*>(event));
    case QEvent::MouseMove:
        return tabBarMouseMove(static_cast<QMouseEvent*>(event));
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
        return tabBarDragEvent(event);
    default:
        return QFrame::eventFilter(watched, event);
    }
}

bool Window_Base::tabBarMousePress(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        dragArmed = false;
        return false;
    }
    const QPoint pos = event->position().toPoint();
    for (int i = 0; i < m_pTabBar->count(); ++i) {
        if (m_pTabBar->tabRect(i).contains(pos)) {
            dragArmed = true;
            dragPage = m_pTabBar->pageAt(i);
            break;
        }
    }
    return false;
}

bool Window_Base::tabBarMouseMove(QMouseEvent* event)
{
    if (!dragArmed)
        return false;
    const QPoint pos = event->position().toPoint();
    if (pos.x() >= 0 && pos.x() <= m_pTabBar->width() && pos.y() >= 0 && pos.y() <= m_pTabBar->height())
        return false;
    if (!detached
        && (!dragPage || KvPageKinds::staysInMainWindow(dragPage->objectName()) || m_pTabBar->count() == 1))
        return true;
    dragTabOut(pos, event->globalPosition().toPoint());
    return false;
}

void Window_Base::dragTabOut(const QPoint& pos, const QPoint& globalPos)
{
    // Ends the tab bar's own move of the tab before the page leaves it.
    QMouseEvent release(
        QEvent::MouseButtonRelease, pos, globalPos, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_pTabBar, &release);
    dragArmed = false;

    const int tab = m_pTabBar->indexOfPage(dragPage);
    if (tab < 0)
        return;
    dragData.page = dragPage;
    dragData.icon = m_pTabBar->tabIcon(tab);
    dragData.text = m_pTabBar->tabText(tab);

    quint64 token = 0;
    while (token == 0 || runningDrags().contains(token))
        token = QRandomGenerator::system()->generate64();
    auto* drag = new QDrag(this);
    drag->setPixmap(dragData.page->grab().scaledToHeight(400, Qt::FastTransformation));
    drag->setMimeData(new KvTabDragMimeData(token));
    runningDrags().insert(token, this);

    m_pTabWidget->removeTab(tab, false);
    // The last tab of a detached window went: the window goes, but only once the drag is over,
    // for the drop reads the drag's data from it.
    const bool emptied = detached && m_pTabBar->count() == 0;
    if (emptied)
        hide();

    const Qt::DropAction result = dragRunner() ? dragRunner()(drag) : drag->exec(Qt::MoveAction);
    runningDrags().remove(token);
    drag->deleteLater();

    if (result == Qt::IgnoreAction && dragData.page)
        openDetachedWindow();
    dragData = TabDragData();
    if (emptied)
        close();
}

void Window_Base::openDetachedWindow()
{
    auto* window = new Window_Base(nullptr);
    window->makeDetached();
    if (KvPageKinds::isMovable(dragData.page->objectName()))
        KvPageKinds::setHostWindow(dragData.page, window);
    window->addPage(dragData.page, dragData.icon, dragData.text);
    // The whole window on the screen the drag ended on, as far as its size allows.
    const QRect area = allowedArea();
    window->setGeometry(KvScreenFit::fitted(window->geometry(), area.adjusted(0, 0, 3, 3)));
    window->show();
}

const Window_Base::TabDragData* Window_Base::tabDragData(const QMimeData* data)
{
    // A drag from another program arrives as the platform's own mime data, never as ours.
    const auto* ours = qobject_cast<const KvTabDragMimeData*>(data);
    if (!ours)
        return nullptr;
    const QPointer<Window_Base> source = runningDrags().value(ours->token());
    if (!source || !source->dragData.page)
        return nullptr;
    return &source->dragData;
}

int Window_Base::dropIndicatorIndex(const TabBar* bar, const QPoint& pos)
{
    const int count = bar->count();
    if (count == 0)
        return -1;
    if (pos.x() > bar->tabRect(count - 1).right())
        return count - 1;
    if (pos.x() <= bar->tabRect(0).left())
        return -1;
    const int tab = bar->tabAt(pos);
    if (tab < 0)
        return -2;
    const QRect rect = bar->tabRect(tab);
    return pos.x() < rect.left() + rect.width() / 2 ? tab - 1 : tab;
}

int Window_Base::dropIndex(const TabBar* bar, const QPoint& pos)
{
    const int count = bar->count();
    if (count == 0)
        return -1;
    if (pos.x() > bar->tabRect(count - 1).right())
        return -1;
    if (pos.x() <= bar->tabRect(0).left())
        return 0;
    const int tab = bar->tabAt(pos);
    if (tab < 0)
        return -1;
    const QRect rect = bar->tabRect(tab);
    return pos.x() >= rect.left() + rect.width() / 2 ? tab + 1 : tab;
}

bool Window_Base::tabBarDragEvent(QEvent* event)
{
    if (event->type() == QEvent::DragLeave) {
        m_pTabBar->showDropIndicator(-2);
        return false;
    }
    auto* dropEvent = static_cast<QDropEvent*>(event);
    if (!dropEvent->mimeData() || !dropEvent->mimeData()->hasFormat(KvTabDragMimeData::mimeType()))
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
        dropEvent->setDropAction(Qt::MoveAction);
        dropEvent->accept();
        break;
    case QEvent::DragMove:
        m_pTabBar->showDropIndicator(-2);
        if (const int at = dropIndicatorIndex(m_pTabBar, dropEvent->position().toPoint()); at != -2)
            m_pTabBar->showDropIndicator(at);
        dropEvent->accept();
        break;
    case QEvent::Drop:
        dropTab(dropEvent);
        break;
    default:
        break;
    }
    // The tab bar's own handlers would ignore the event again, and an ignored drop makes the
    // source open a window of its own for a page that this window just took.
    return true;
}

void Window_Base::dropTab(QDropEvent* event)
{
    m_pTabBar->showDropIndicator(-2);
    const TabDragData* data = tabDragData(event->mimeData());
    // Refused, the drag ends unaccepted and its page opens in a window of its own instead of
    // being lost.
    if (!data || !KvPageKinds::isMovable(data->page->objectName())) {
        qCDebug(lcMainWindow) << "tab drop refused";
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        return;
    }
    const int index = dropIndex(m_pTabBar, event->position().toPoint());
    QWidget* page = data->page;
    const QIcon icon = data->icon;
    const QString text = data->text;
    KvPageKinds::setHostWindow(page, this);
    m_pTabWidget->insertPage(index, page, icon, text);
    event->setDropAction(Qt::MoveAction);
    event->accept();
}
