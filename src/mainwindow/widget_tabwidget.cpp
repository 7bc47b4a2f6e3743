/*
 * Keeps three things in step: the stack that holds the pages, the tabs of the strip, and the
 * overflow menu for pages whose tab does not fit. A tab carries its page as tab data and a menu
 * entry carries page and tab width, so a page stays in the stack while it moves between the two.
 * The current tab decides which page is shown, through setWidget. Between beginRestore and
 * endRestore pages are added without fitting the strip, which is then done once.
 */
#include "mainwindow/widget_tabwidget.h"

#include "common/kvlanguage.h"
#include "mainwindow/kvclosequestion.h"
#include "mainwindow/kvpagekinds.h"
#include "mainwindow/tabbar.h"
#include "mainwindow/widget_tabbar.h"

#include <QAction>
#include <QMenu>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int TextStopLiveVideo = 1182;
constexpr int TextStopPlayback = 1183;
constexpr int TextStopLocalPlayback = 1184;

} // namespace

Widget_TabWidget::Widget_TabWidget(QWidget* parent)
    : QWidget(parent)
{
    m_pStrip = new Widget_TabBar(this);
    m_pStack = new QStackedWidget(this);
    m_pLayout = new QVBoxLayout(this);
    m_pLayout->setSpacing(0);
    m_pLayout->setContentsMargins(0, 0, 0, 0);
    m_pLayout->addWidget(m_pStrip);
    m_pLayout->addWidget(m_pStack);
    m_pTabBar = m_pStrip->tabBar();
    m_pTabBar->setIconSize(QSize(32, 32));
    // The overload with one argument closes with release set, so the close button leads to the
    // question and to widgetRemoved.
    connect(m_pTabBar, &QTabBar::tabCloseRequested, this, qOverload<int>(&Widget_TabWidget::removeTab));
    connect(m_pTabBar, &QTabBar::currentChanged, this, &Widget_TabWidget::setWidget);
}

// Shows a page in a tab and makes it current. A page that already has a tab is only selected, and
// the given icon and text are ignored; one waiting in the menu loses its entry and gets a new tab.
// An index of -1 appends.
void Widget_TabWidget::insertPage(int index, QWidget* page, const QIcon& icon, const QString& text)
{
    if (!page)
        return;
    if (m_pStack->indexOf(page) < 0) {
        m_pStack->addWidget(page);
    } else {
        const int tab = m_pTabBar->indexOfPage(page);
        if (tab >= 0) {
            m_pTabBar->setCurrentIndex(tab);
            return;
        }
        const QList<QAction*> entries = m_pStrip->overflowMenu()->actions();
        for (QAction* entry : entries) {
            if (entryData(entry).page == page) {
                dropEntry(entry);
                break;
            }
        }
    }
    const int tab = m_pTabBar->insertTab(index, icon, text);
    m_pTabBar->setTabData(tab, QVariant::fromValue(static_cast<void*>(page)));

    if (m_restoring) {
        // The strip is fitted once when the restore ends.
    } else if (m_pTabBar->count() < 2) {
        m_pStrip->overflowButton()->hide();
    } else if (m_pTabBar->tabsWidth() >= m_pTabBar->width()) {
        // The new page is kept, so older tabs make room for it.
        pushTabsOut(page, m_pTabBar->width());
        m_pStrip->overflowButton()->show();
    } else if (m_pStrip->overflowMenu()->actions().isEmpty()) {
        m_pStrip->overflowButton()->hide();
    }
    // Looked up again because tabs pushed out on the left shift the new one: inserted at 5, it
    // stands at 3 after two have gone.
    m_pTabBar->setCurrentIndex(m_pTabBar->indexOfPage(page));
}

void Widget_TabWidget::addPage(QWidget* page, const QIcon& icon, const QString& text)
{
    insertPage(-1, page, icon, text);
}

// Adds a page straight to the menu without selecting it. The page must not be here yet, because no
// existing tab or entry is looked for.
void Widget_TabWidget::addHiddenPage(QWidget* page, const QIcon& icon, const QString& text)
{
    if (!page)
        return;
    // The width its tab would have, measured on a tab that lives only for that.
    const bool signalsWereBlocked = m_pTabBar->blockSignals(true);
    // Signals stay blocked until the probe tab is gone, so that it cannot switch the shown page;
    // the selection saved here is put back in case the probe changed it.
    const int current = m_pTabBar->currentIndex();
    const int probe = m_pTabBar->addTab(icon, text);
    const int width = m_pTabBar->tabRect(probe).width();
    m_pTabBar->removeTab(probe);
    m_pTabBar->setCurrentIndex(current);
    m_pTabBar->blockSignals(signalsWereBlocked);

    QAction* entry = makeEntry(text, icon, width, page, this);
    m_pStrip->overflowMenu()->addAction(entry);
    m_pStack->addWidget(page);
    // The stack shows its first page by itself; the shown page is the current tab's.
    setWidget(m_pTabBar->currentIndex());
    if (!m_pStrip->overflowButton()->isVisibleTo(m_pStrip))
        m_pStrip->overflowButton()->show();
}

// Works like the fitting in insertPage, but against tabWidthBudget instead of the bar's present
// width, and it keeps the current tab.
void Widget_TabWidget::fitTabs()
{
    if (m_pTabBar->count() < 2)
        return;
    if (m_pTabBar->tabsWidth() >= tabWidthBudget) {
        pushTabsOut(m_pTabBar->pageAt(m_pTabBar->currentIndex()), tabWidthBudget);
        m_pStrip->overflowButton()->show();
    } else if (m_pStrip->overflowMenu()->actions().isEmpty()) {
        m_pStrip->overflowButton()->hide();
    }
}

void Widget_TabWidget::beginRestore()
{
    // A flag and not a counter: restores do not nest, and the first endRestore ends them.
    m_restoring = true;
}

void Widget_TabWidget::endRestore()
{
    if (!m_restoring)
        return;
    m_restoring = false;
    // Before the window's first layout the strip may not have its width yet; the fixed size
    // the window chose tells what the tabs get.
    pushRightmostTabsOut(tabWidthBudget > 0 ? tabWidthBudget : m_pTabBar->width());
    updateOverflowButton();
}

// Moves tabs out from the right until they take less than the limit. The current tab and pages
// that must stay in the main window are passed over, so the strip can remain wider than the limit.
// With tabs A, B, C, D and A current, D goes first and C is put before it, giving a menu of C, D.
void Widget_TabWidget::pushRightmostTabsOut(int limit)
{
    int index = m_pTabBar->count() - 1;
    while (index >= 0 && m_pTabBar->count() >= 2 && m_pTabBar->tabsWidth() >= limit) {
        QWidget* page = m_pTabBar->pageAt(index);
        if (index == m_pTabBar->currentIndex()
            || (page && KvPageKinds::staysInMainWindow(page->objectName()))) {
            --index;
            continue;
        }
        QAction* entry = makeEntry(m_pTabBar->tabText(index), m_pTabBar->tabIcon(index),
            m_pTabBar->tabRect(index).width(), page, this);
        const QList<QAction*> entries = m_pStrip->overflowMenu()->actions();
        m_pStrip->overflowMenu()->insertAction(entries.isEmpty() ? nullptr : entries.first(), entry);
        m_pTabBar->removeTab(index);
        --index;
    }
}

// Moves tabs out from the left and appends them to the menu. With five tabs of 100 px and a limit
// of 350, two go: 500 and 400 are too wide, 300 is not. A width equal to the limit still counts as
// too wide.
void Widget_TabWidget::pushTabsOut(const QWidget* keep, int limit)
{
    int index = 0;
    while (index < m_pTabBar->count()) {
        if (m_pTabBar->tabsWidth() < limit || m_pTabBar->count() < 2)
            break;
        QWidget* page = m_pTabBar->pageAt(index);
        if (page == keep || (page && KvPageKinds::staysInMainWindow(page->objectName()))) {
            ++index;
            continue;
        }
        // The index stays as it is, because the next tab moves into this place.
        moveTabToOverflow(index);
    }
}

void Widget_TabWidget::moveTabToOverflow(int index)
{
    // The entry is built before the tab is removed, since text, icon and width can only be read
    // while the tab exists.
    QAction* entry = makeEntry(m_pTabBar->tabText(index), m_pTabBar->tabIcon(index),
        m_pTabBar->tabRect(index).width(), m_pTabBar->pageAt(index), this);
    m_pStrip->overflowMenu()->addAction(entry);
    m_pTabBar->removeTab(index);
}

QList<QWidget*> Widget_TabWidget::pages() const
{
    QList<QWidget*> result;
    for (int i = 0; i < m_pStack->count(); ++i)
        result.append(m_pStack->widget(i));
    return result;
}

int Widget_TabWidget::pageOrder(QWidget* page) const
{
    const int tab = m_pTabBar->indexOfPage(page);
    if (tab >= 0)
        return tab;
    const int hidden = hiddenPages().indexOf(page);
    // Hidden pages count on after the tabs: with four tabs, the second menu entry has order 5. A
    // page found in neither place gives -1.
    return hidden < 0 ? -1 : m_pTabBar->count() + hidden;
}

QList<QWidget*> Widget_TabWidget::hiddenPages() const
{
    QList<QWidget*> result;
    const QList<QAction*> entries = m_pStrip->overflowMenu()->actions();
    // One item for each entry in menu order, which pageOrder relies on for its positions.
    for (const QAction* entry : entries)
        result.append(entryData(entry).page);
    return result;
}

// Only creates the entry; the caller puts it into the menu, which does not own it. The width is
// stored because a hidden tab has no rectangle left to measure when room is checked later.
QAction* Widget_TabWidget::makeEntry(
    const QString& text, const QIcon& icon, int width, QWidget* page, QObject* parent)
{
    auto* entry = new QAction(icon, text, parent);
    HiddenTabData record;
    record.width = width;
    record.page = page;
    entry->setData(QVariant::fromValue(record));
    connect(entry, &QAction::triggered, this, &Widget_TabWidget::showHideTab);
    return entry;
}

HiddenTabData Widget_TabWidget::entryData(const QAction* action)
{
    return action ? action->data().value<HiddenTabData>() : HiddenTabData();
}

void Widget_TabWidget::dropEntry(QAction* action)
{
    if (!action)
        return;
    m_pStrip->overflowMenu()->removeAction(action);
    // It may be the entry whose signal is being delivered right now.
    action->setData(QVariant());
    // Deletion waits for the event loop, so showHideTab can still compare the pointer after
    // insertPage has dropped the entry.
    action->deleteLater();
}

void Widget_TabWidget::updateOverflowButton()
{
    m_pStrip->overflowButton()->setVisible(!m_pStrip->overflowMenu()->actions().isEmpty());
}

void Widget_TabWidget::removeTab(int index)
{
    removeTab(index, true);
}

// Returns whether closing may go on. Only the three kinds below are asked about, and only while
// running. A refusal leaves the page running; consent stops it before this returns.
bool Widget_TabWidget::askBeforeClosing(QWidget* page)
{
    const QString kind = page->objectName();
    int message = 0;
    if (kind == QLatin1String("mainview"))
        message = TextStopLiveVideo;
    else if (kind == QLatin1String("playback"))
        message = TextStopPlayback;
    else if (kind == QLatin1String("localplayback"))
        message = TextStopLocalPlayback;
    if (message == 0 || !KvPageKinds::isRunning(page))
        return true;
    if (!KvCloseQuestion::ask(this, KVLanguage::text(message)))
        return false;
    KvPageKinds::stopRunning(page);
    return true;
}

// Takes a page out of the stack and the strip without deleting it; the control panel always stays.
// With release false there is neither a question nor a widgetRemoved signal.
void Widget_TabWidget::removeTab(int index, bool release)
{
    QPointer<QWidget> page = m_pTabBar->pageAt(index);
    if (!page || page->objectName() == QLatin1String("controlpanel"))
        return;
    if (release && !askBeforeClosing(page))
        return;
    // The question ran a modal loop: the page may have gone or its tab moved meanwhile.
    if (!page || m_pStack->indexOf(page) < 0)
        return;
    const int tab = m_pTabBar->indexOfPage(page);
    m_pStack->removeWidget(page);
    if (tab >= 0)
        m_pTabBar->removeTab(tab);

    QMenu* menu = m_pStrip->overflowMenu();
    if (m_pTabBar->count() >= 1) {
        if (!menu->actions().isEmpty()) {
            const QRect last = m_pTabBar->tabRect(m_pTabBar->count() - 1);
            // Only the first entry is tried, and it must be narrower than the free room. With a
            // bar of 600 and a last tab at 300 with width 100, 200 px are free and an entry of 150
            // returns, becoming the current tab through showHideTab.
            const int freeWidth = m_pTabBar->width() - last.left() - last.width();
            QAction* first = menu->actions().first();
            if (freeWidth > entryData(first).width)
                first->trigger();
        }
        updateOverflowButton();
    }
    if (release)
        Q_EMIT widgetRemoved(page);
}

void Widget_TabWidget::setWidget(int index)
{
    if (index < 0)
        return;
    // A tab may have no page yet: the first tab in an empty strip becomes current inside
    // insertTab, before insertPage has set its data.
    QWidget* page = m_pTabBar->pageAt(index);
    if (page && m_pStack->indexOf(page) >= 0)
        m_pStack->setCurrentWidget(page);
}

void Widget_TabWidget::showHideTab()
{
    // The entry is known only as the sender, so a direct call without a signal does nothing.
    auto* entry = qobject_cast<QAction*>(sender());
    if (!entry)
        return;
    const HiddenTabData record = entryData(entry);
    if (!record.page)
        return;
    const QIcon icon = entry->icon();
    const QString text = entry->text();
    insertPage(-1, record.page, icon, text);
    // insertPage has dropped the entry itself if it found the page in the stack without a tab. In
    // its other cases the entry is still in the menu and goes here.
    if (m_pStrip->overflowMenu()->actions().contains(entry))
        dropEntry(entry);
}
