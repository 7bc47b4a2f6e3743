/*
 * Keeps the strategies, channel links and day rows in memory beside their database tables, and
 * hands them to the strategy list, the group tree and the recorder. instance() creates the
 * manager, installs the service the tree calls back through, and then loads the rows and passes
 * the links to the tree. An item map leads from a list entry to its strategy and back. recordMutex
 * covers adding and deleting a strategy against the recorder's thread, and timeMutex covers the
 * list of day rows.
 */
#include "localrecord/kvrecordschemodelmanager.h"

#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/kvgroupsmodel.h"
#include "devices/kvgrouptreerecordservice.h"
#include "localrecord/kvlocalrecordoperator.h"
#include "localrecord/kvlocalrecordschedule.h"
#include "users/kvcuruserright.h"
#include "widgets/dialog_base.h"
#include "widgets/model_msghelper.h"
#include "widgets/widget_confirmbox.h"

#include <QListWidget>
#include <QMutexLocker>

namespace {
constexpr int kTextStrategyName = 858;
// This text is cut from the front of a stored name to find its number, while the name text above
// takes the number through arg().
constexpr int kTextStrategyPrefix = 859;
constexpr int kTextSaveTimesFailed = 529;
constexpr int kTextDeleteQuestion = 530;
constexpr int kTextConfirmTitle = 1625;
constexpr int kTextNewStrategyFailed = 9811;
constexpr int kTextDeleteFailed = 9812;

// Without a message helper the text is dropped silently.
void showText(int number)
{
    if (Model_MsgHelper* helper = Model_ServiceLocator::msgHelper())
        helper->showMessage(KVLanguage::text(number));
}

// The group tree's way to the schedule rows and the strategies' channel lists.
class RecordScheduleService : public KVGroupTreeRecordService
{
public:
    explicit RecordScheduleService(KVRecordScheModelManager* manager)
        : m_manager(manager)
    {
    }

    // Once the scheduled recorder exists, the tree's deletions take its channel lock inside
    // the recorder lock (the devices' schedule mutex); before, the recorder lock stands in.
    QMutex* recorderMutex() override
    {
        // The returned mutex changes once the recorder exists, so a pointer obtained earlier may
        // no longer be the right one to lock.
        KVLocalRecordOperator* recorder = KVLocalRecordOperator::existing();
        return recorder ? &recorder->channelMutex : &m_manager->recordMutex;
    }
    // The callers of these hold the recorder lock.
    void dropChannel(KVGroupChannel* channel) override
    {
        // No recorder means nothing is being recorded through it, so there is nothing to drop.
        if (KVLocalRecordOperator* recorder = KVLocalRecordOperator::existing())
            recorder->dropChannel(channel);
    }
    void stopChannelRecord(KVGroupChannel* channel) override
    {
        if (KVLocalRecordOperator* recorder = KVLocalRecordOperator::existing())
            recorder->stopChannelRecord(channel);
    }
    void reportStatus(KVGroupChannel* channel, int status) override
    {
        if (KVLocalRecordOperator* recorder = KVLocalRecordOperator::existing())
            recorder->reportStatus(channel, status);
    }
    bool mayEditSchedules() const override
    {
        // With no rights object, editing is refused.
        const KVCurUserRight* rights = Model_ServiceLocator::curUserRight();
        return rights && rights->canLocalRecordSchuOP();
    }
    void removeFromStrategy(KVLocalRecordStrategy* strategy, KVGroupChannel* channel) override
    {
        if (strategy)
            strategy->removeChannel(channel);
    }
    void addToStrategy(KVLocalRecordStrategy* strategy, KVGroupChannel* channel) override
    {
        // Each channel is kept once: removeChannel takes out only the first occurrence, so a
        // duplicate would leave the channel linked after its removal.
        if (strategy && !strategy->channels.contains(channel))
            strategy->channels.append(channel);
    }
    // -1 matches the value a stored link carries when it has no strategy.
    qint64 strategyId(const KVLocalRecordStrategy* strategy) const override { return strategy ? strategy->ID : -1; }
    bool deleteAllSchedules() override { return KVLocalRecordScheduleTable().deleteAll(); }
    bool insertSchedule(qint64 channelId, qint64 strategyId, bool isChecked, bool isStart) override
    {
        return KVLocalRecordScheduleTable().insert(channelId, strategyId, isChecked, isStart);
    }
    void clearStrategies() override { m_manager->clearStrategies(); }

private:
    KVRecordScheModelManager* m_manager;
};
} // namespace

void installRecordScheduleService(KVRecordScheModelManager* manager)
{
    // Lives as long as the manager: to the end of the process.
    static RecordScheduleService* service = nullptr;
    // Any earlier service is replaced. A null manager installs null, so the deleted service
    // doesn't stay registered.
    delete service;
    service = manager ? new RecordScheduleService(manager) : nullptr;
    KVGroupTreeRecordService::install(service);
}

KVRecordScheModelManager* KVRecordScheModelManager::instance()
{
    // Made once even when the GUI thread and the recorder's thread meet here.
    static KVRecordScheModelManager* const manager = [] {
        // A second thread waits here until the load has finished. Nothing reached from load() may
        // call instance(), since re-entering the initialisation of a static is undefined; the
        // service therefore gets the pointer directly.
        auto* created = new KVRecordScheModelManager;
        // The tree links its channels through the service while the load hands it the rows.
        installRecordScheduleService(created);
        created->load();
        return created;
    }();
    return manager;
}

KVRecordScheModelManager::~KVRecordScheModelManager()
{
    // The links only point at strategies and don't touch them when destroyed, so this order does
    // no harm.
    qDeleteAll(m_strategies);
    qDeleteAll(m_schedules);
    qDeleteAll(m_times);
}

// Leaves out the service and the load that instance() performs; the caller owns the result.
KVRecordScheModelManager* KVRecordScheModelManager::createForTest()
{
    return new KVRecordScheModelManager;
}

void KVRecordScheModelManager::load()
{
    // Strategies come first, because the links read next are matched against them.
    m_strategies = KVLocalRecordStrategyTable().selectAll();
    m_schedules = KVLocalRecordScheduleTable().selectAll();
    QList<KVGroupTreeRecordSchedule> links;
    links.reserve(m_schedules.size());
    for (KVLocalRecordSchedule* row : std::as_const(m_schedules)) {
        // The whole stored ID: a 32-bit match could link another strategy.
        for (KVLocalRecordStrategy* strategy : std::as_const(m_strategies)) {
            if (strategy->ID == row->StrategyID) {
                row->strategy = strategy;
                break;
            }
        }
        // A link whose strategy wasn't found is passed on too, with a null strategy.
        links.append({row->ChannelID, row->strategy, row->IsChecked, row->IsStart});
    }
    if (KVGroupsModel* groups = Model_ServiceLocator::groupsModel())
        groups->applyRecordSchedules(links);
    QMutexLocker locker(&timeMutex);
    m_times = KVLocalRecordStrategyTimeTable().selectAll();
}

// Gives the name text with one more than the highest number in the list. Gaps aren't filled:
// numbers 0 and 5 lead to 6. An empty list starts at 0, while a list whose names hold no number
// gives 1.
QString KVRecordScheModelManager::nextStrategyName(QListWidget* widget) const
{
    if (!widget)
        return QString();
    const QString name = KVLanguage::text(kTextStrategyName);
    if (widget->count() == 0)
        return name.arg(0);
    // Names stored before the prefix had its space ("Strategy3") are read as well.
    const QString prefix = KVLanguage::text(kTextStrategyPrefix).trimmed();
    qint64 highest = 0;
    for (int i = 0; i < widget->count(); ++i) {
        const QString stored = widget->item(i)->text();
        // A name that doesn't start with the prefix loses as many characters as the untrimmed
        // prefix has, whatever they are. If that prefix is 9 characters long, "Abcdefgh 12" still
        // yields 12.
        const QString tail = stored.startsWith(prefix)
            ? stored.mid(prefix.size()).trimmed()
            : stored.mid(KVLanguage::text(kTextStrategyPrefix).size());
        bool ok = false;
        const qint64 number = tail.toLongLong(&ok);
        // A tail such as "4b" is no number, and the name is skipped.
        if (ok)
            highest = qMax(highest, number);
    }
    return name.arg(highest + 1);
}

void KVRecordScheModelManager::newStrategy(QListWidget* widget)
{
    auto* strategy = new KVLocalRecordStrategy;
    strategy->Name = nextStrategyName(widget);
    // Stored before it is listed, because the insert supplies the ID; on failure nothing else
    // knows the object yet and it can be deleted.
    if (!KVLocalRecordStrategyTable().insert(strategy)) {
        delete strategy;
        showText(kTextNewStrategyFailed);
        return;
    }
    {
        // The recorder walks the strategies on its thread.
        QMutexLocker locker(&recordMutex);
        m_strategies.append(strategy);
    }
    if (!widget)
        return;
    // Passing the widget to the constructor appends the item and makes the list its owner.
    auto* item = new QListWidgetItem(strategy->Name, widget);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    item->setSizeHint(QSize(0, 20));
    // Mapped before it becomes current, so that a handler of the selection signal can already find
    // the strategy.
    m_items.insert(strategy, item);
    widget->setCurrentItem(item);
}

bool KVRecordScheModelManager::updateStrategy(KVLocalRecordStrategy* strategy)
{
    // Writes the fields as they now stand in the object; a failure doesn't restore their former
    // values.
    return KVLocalRecordStrategyTable().update(strategy);
}

void KVRecordScheModelManager::fillStrategyList(QListWidget* widget)
{
    // Emptied even for a null widget, so old entries never outlast a refill.
    m_items.clear();
    if (!widget)
        return;
    for (KVLocalRecordStrategy* strategy : std::as_const(m_strategies)) {
        auto* item = new QListWidgetItem(strategy->Name, widget);
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        item->setSizeHint(QSize(0, 25));
        m_items.insert(strategy, item);
    }
    if (widget->count() == 0)
        return;
    widget->setCurrentRow(0);
    if (KVGroupsModel* groups = Model_ServiceLocator::groupsModel())
        groups->setCurrentRecordStrategy(strategyOfItem(widget->item(0)));
}

QListWidgetItem* KVRecordScheModelManager::itemOfStrategy(KVLocalRecordStrategy* strategy) const
{
    return m_items.value(strategy, nullptr);
}

// The map is keyed by strategy, so the reverse lookup walks it; an item it doesn't hold gives
// null.
KVLocalRecordStrategy* KVRecordScheModelManager::strategyOfItem(QListWidgetItem* item) const
{
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) {
        if (it.value() == item)
            return it.key();
    }
    return nullptr;
}

void KVRecordScheModelManager::deleteCurrentStrategy(QListWidget* widget)
{
    if (!widget)
        return;
    {
        auto* box = new Widget_ConfirmBox(KVLanguage::text(kTextDeleteQuestion));
        Dialog_Base shell(box, KVLanguage::text(kTextConfirmTitle), widget);
        shell.activateWindow();
        // Here 0 is the answer that goes ahead, unlike QDialog's usual Accepted value of 1; any
        // other result keeps the strategy.
        if (shell.exec() != 0)
            return;
    }
    // Read after the dialog closes, since its event loop may have let the selection change.
    const int row = widget->currentRow();
    if (row < 0)
        return;
    // takeItem passes ownership to this method, so each path below must delete the item or put it
    // back.
    QListWidgetItem* item = widget->takeItem(row);
    KVLocalRecordStrategy* strategy = strategyOfItem(item);
    if (!strategy) {
        delete item;
        return;
    }
    // Held from the database removal to the delete, so the recorder can't walk a strategy that is
    // half gone.
    QMutexLocker locker(&recordMutex);
    if (!KVLocalRecordStrategyTable().remove(strategy->ID)) {
        // Released first, so the list's signals and the message run without the recorder lock.
        locker.unlock();
        widget->insertItem(row, item);
        widget->setCurrentItem(item);
        showText(kTextDeleteFailed);
        return;
    }
    // Its channels' files and previews close now: once the strategy is gone no pass walks them.
    if (KVLocalRecordOperator* recorder = KVLocalRecordOperator::existing())
        recorder->stopStrategyChannels(strategy);
    // The tree and the links below must let go of the strategy before it is deleted, or they would
    // keep dangling pointers.
    if (KVGroupsModel* groups = Model_ServiceLocator::groupsModel())
        groups->clearRecordStrategy(strategy);
    m_strategies.removeOne(strategy);
    m_items.remove(strategy);
    for (KVLocalRecordSchedule* schedule : std::as_const(m_schedules)) {
        if (schedule->strategy == strategy)
            schedule->strategy = nullptr;
    }
    delete strategy;
    locker.unlock();
    delete item;
}

// The list is a copy but the rows still belong to the manager. The lock covers only the copying,
// so the pointers are no longer valid once removeStrategyTimes runs for this strategy.
QList<KVLocalRecordStrategyTime*> KVRecordScheModelManager::strategyTimes(qint64 strategyId)
{
    QList<KVLocalRecordStrategyTime*> rows;
    QMutexLocker locker(&timeMutex);
    for (KVLocalRecordStrategyTime* row : std::as_const(m_times)) {
        if (row->StrategyID == strategyId)
            rows.append(row);
    }
    return rows;
}

bool KVRecordScheModelManager::removeStrategyTimes(qint64 strategyId)
{
    KVLocalRecordStrategyTimeTable().removeByStrategy(strategyId);
    QMutexLocker locker(&timeMutex);
    // Walks backwards because takeAt moves later rows down: after row 1 of three is removed, row 0
    // is next and nothing is skipped.
    for (qsizetype i = m_times.size() - 1; i >= 0; --i) {
        if (m_times[i]->StrategyID == strategyId)
            delete m_times.takeAt(i);
    }
    return true;
}

// The manager owns the row from the append on, even when the insert fails and false comes back, so
// the caller must not delete it then. The next saveStrategyTimes writes it again.
bool KVRecordScheModelManager::addStrategyTime(KVLocalRecordStrategyTime* row)
{
    if (!row)
        return false;
    {
        QMutexLocker locker(&timeMutex);
        m_times.append(row);
    }
    return KVLocalRecordStrategyTimeTable().insert(row);
}

bool KVRecordScheModelManager::rewriteStrategyTimes(const QList<KVLocalRecordStrategyTime*>& rows)
{
    KVLocalRecordStrategyTimeTable table;
    bool ok = table.removeAll();
    // insert stands before the && so that every row is tried even after a failure; the other way
    // round, the first false would skip the rest. Each stored row also receives a new ID.
    for (KVLocalRecordStrategyTime* row : rows)
        ok = table.insert(row) && ok;
    return ok;
}

void KVRecordScheModelManager::saveStrategyTimes()
{
    // Held through the whole rewrite so that no row is added or deleted meanwhile, and released
    // before the message is shown.
    QMutexLocker locker(&timeMutex);
    const bool ok = rewriteStrategyTimes(m_times);
    locker.unlock();
    if (!ok)
        showText(kTextSaveTimesFailed);
}

QList<KVLocalRecordStrategy*> KVRecordScheModelManager::listedStrategies() const
{
    // Strategies without a list item are left out, and the order is the map's, not the one on
    // screen.
    return m_items.keys();
}

void KVRecordScheModelManager::clearStrategies()
{
    // Frees only the objects in memory; the database rows stay. No lock is taken here.
    qDeleteAll(m_strategies);
    m_strategies.clear();
}
