/*
 * Keeps the alarm linkage strategies and their per-type records in memory, in step with the
 * database tables. The constructor loads both lists and hands the channel links to the groups
 * model; after that, lookups by row, id or channel read only the lists. Writers go to the tables
 * first and change the lists to match, and a change that succeeds is announced to
 * DevMsgDistributor. The manager owns every object in both lists, so the pointers it returns are
 * valid only until their strategy is deleted or the manager is destroyed.
 */
#include "alarm/kvalarmconfigmodelmng.h"

#include "alarm/kvalarmconfig.h"
#include "alarm/kvalarmconfigstrategy.h"
#include "alarm/kvalarmconfigstrategytable.h"
#include "alarm/kvalarmconfigtable.h"
#include "alarm/kvchannelalarmstrategy.h"
#include "alarm/kvchannelalarmstrategytable.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/devmsgdistributor.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupsmodel.h"
#include "devices/kvgrouptreealarmservice.h"
#include "widgets/model_msghelper.h"

#include <QListWidget>

namespace {

// Returns a reference to the pointer, so that instance() can fill it and resetForTests() can clear
// it.
KVAlarmConfigModelMng*& instancePointer()
{
    static KVAlarmConfigModelMng* manager = nullptr;
    return manager;
}

void showText(int text)
{
    if (Model_MsgHelper* helper = Model_ServiceLocator::msgHelper())
        helper->showMessage(KVLanguage::text(text));
}

// Each strategy gets one record per entry; removeStrategyConfigs() checks for exactly this many,
// so the two must change together.
constexpr int kAlarmTypes[] = { 0, 1, 2 };

} // namespace

KVAlarmConfigModelMng::KVAlarmConfigModelMng(QObject* parent)
    : QObject(parent)
{
    strategies = KVAlarmConfigStrategyTable().selectAll();
    configs = KVAlarmConfigTable().selectAll();
    const QList<KVChannelAlarmStrategy*> links = KVChannelAlarmStrategyTable().selectAll();
    QList<KVGroupTreeChannelAlarmStrategy> rows;
    rows.reserve(links.size());
    for (const KVChannelAlarmStrategy* link : links)
        rows.append({ link->ChannelID, link->StrategyID });
    // The rows hold copies of both ids, so the links can go before the tree is told.
    qDeleteAll(links);
    if (KVGroupsModel* tree = Model_ServiceLocator::groupsModel())
        tree->applyChannelAlarmStrategies(rows);
}

KVAlarmConfigModelMng::~KVAlarmConfigModelMng()
{
    qDeleteAll(strategies);
    qDeleteAll(configs);
}

KVAlarmConfigModelMng* KVAlarmConfigModelMng::instance()
{
    KVAlarmConfigModelMng*& manager = instancePointer();
    if (!manager)
        manager = new KVAlarmConfigModelMng;
    return manager;
}

// The pointer is cleared as the old manager goes, so the next instance() loads the tables afresh.
void KVAlarmConfigModelMng::resetForTests()
{
    delete std::exchange(instancePointer(), nullptr);
}

// Gives the records of the strategy at that position; a row out of range gives an empty list.
QList<KVAlarmConfig*> KVAlarmConfigModelMng::configsOfRow(int row) const
{
    if (row < 0 || row >= strategies.size() || !strategies.at(row))
        return {};
    const qint64 id = strategies.at(row)->ID;
    QList<KVAlarmConfig*> result;
    for (KVAlarmConfig* config : configs) {
        if (config->StrategyID == id)
            result.append(config);
    }
    return result;
}

KVAlarmConfigStrategy* KVAlarmConfigModelMng::findStrategy(qint64 id) const
{
    for (KVAlarmConfigStrategy* strategy : strategies) {
        if (strategy && strategy->ID == id)
            return strategy;
    }
    return nullptr;
}

QList<KVAlarmConfig*> KVAlarmConfigModelMng::configsOfChannel(KVGroupChannel* channel) const
{
    // An id of -1 marks a channel without a strategy.
    if (!channel || channel->alarmStrategyId == -1)
        return {};
    QList<KVAlarmConfig*> result;
    for (KVAlarmConfig* config : configs) {
        if (config->StrategyID == channel->alarmStrategyId)
            result.append(config);
    }
    return result;
}

KVAlarmConfigStrategy* KVAlarmConfigModelMng::createStrategy(const QString& name)
{
    auto* strategy = new KVAlarmConfigStrategy;
    strategy->Name = name;
    KVDatabase db;
    // A strategy without its three records would be refused by the page; both go in together.
    const bool begun = db.beginTransaction();
    // The strategy goes in before its records, which refer to its ID. Rollback is called only if
    // the transaction did begin.
    if (!begun || !KVAlarmConfigStrategyTable().insert(strategy)) {
        if (begun)
            db.rollbackTransaction();
        showText(428);
        delete strategy;
        return nullptr;
    }
    // createDefaultConfigs tells the user itself and takes its records out again.
    if (!createDefaultConfigs(strategy)) {
        db.rollbackTransaction();
        delete strategy;
        return nullptr;
    }
    if (!db.commitTransaction()) {
        db.rollbackTransaction();
        // The records joined the list before the commit, so they must leave it when their rows do.
        // Going backwards keeps the indexes still to be visited valid: taking 7, then 6, then 5
        // shifts nothing below.
        for (int i = int(configs.size()) - 1; i >= 0; --i) {
            if (configs.at(i)->StrategyID == strategy->ID)
                delete configs.takeAt(i);
        }
        showText(428);
        delete strategy;
        return nullptr;
    }
    // Listed only once committed, so a failed creation never shows up as a row.
    strategies.append(strategy);
    DevMsgDistributor::alarmSoundRulesChanged();
    return strategy;
}

// Stops at the first failed insert and frees the records already listed: if the second fails, the
// first is deleted too. Undoing the table rows is left to the caller's transaction.
bool KVAlarmConfigModelMng::createDefaultConfigs(KVAlarmConfigStrategy* strategy)
{
    if (!strategy)
        return false;
    bool allStored = true;
    for (int type : kAlarmTypes) {
        auto* config = new KVAlarmConfig(strategy->ID);
        config->AlarmType = type;
        if (KVAlarmConfigTable().insert(config)) {
            configs.append(config);
        } else {
            delete config;
            allStored = false;
            break;
        }
    }
    if (allStored)
        return true;
    showText(431);
    for (int i = int(configs.size()) - 1; i >= 0; --i) {
        if (configs.at(i)->StrategyID == strategy->ID)
            delete configs.takeAt(i);
    }
    return false;
}

// Only unlists the records without deleting them, so the caller must hold their pointers
// beforehand. True when exactly three were found.
bool KVAlarmConfigModelMng::removeStrategyConfigs(KVAlarmConfigStrategy* strategy)
{
    if (!strategy)
        return false;
    int taken = 0;
    for (int i = int(configs.size()) - 1; i >= 0; --i) {
        if (configs.at(i)->StrategyID == strategy->ID) {
            configs.removeAt(i);
            ++taken;
        }
    }
    return taken == 3;
}

bool KVAlarmConfigModelMng::deleteStrategy(int row)
{
    if (row < 0 || row >= strategies.size()) {
        showText(429);
        return false;
    }
    KVAlarmConfigStrategy* strategy = strategies.at(row);
    if (!strategy)
        return false;
    if (!KVAlarmConfigStrategyTable().deleteById(strategy)) {
        showText(430);
        return false;
    }
    // Taking the records out of the list leaves them to us: they go with their strategy.
    QList<KVAlarmConfig*> taken;
    for (KVAlarmConfig* config : std::as_const(configs)) {
        if (config->StrategyID == strategy->ID)
            taken.append(config);
    }
    removeStrategyConfigs(strategy);
    qDeleteAll(taken);
    strategies.removeAt(row);
    delete strategy;
    DevMsgDistributor::alarmSoundRulesChanged();
    return true;
}

// Appends items in the order of the strategies, so in a list that starts empty an item's row is
// the row configsOfRow() and deleteStrategy() expect. With no strategies it first creates one; if
// that fails, nothing is added.
void KVAlarmConfigModelMng::fillStrategyList(QListWidget* list)
{
    if (strategies.isEmpty())
        createStrategy(KVLanguage::text(858).arg(0));
    for (const KVAlarmConfigStrategy* strategy : std::as_const(strategies)) {
        auto* item = new QListWidgetItem(strategy->Name);
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        item->setSizeHint(QSize(0, 25));
        list->addItem(item);
    }
}

bool KVAlarmConfigModelMng::updateConfig(KVAlarmConfig* config)
{
    if (!config || !KVAlarmConfigTable().update(config))
        return false;
    // The distributor reads its alarm-sound rules from these tables only after a writer says so.
    DevMsgDistributor::alarmSoundRulesChanged();
    return true;
}
