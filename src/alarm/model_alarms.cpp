#include "alarm/model_alarms.h"

#include "alarm/kvalarmconfigmodelmng.h"
#include "alarm/kvalarmrowsmodel.h"
#include "alarm/kvchannelalarmstrategytable.h"
#include "alarm/model_alarm.h"
#include "common/model_servicelocator.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupsmodel.h"
#include "users/kvcuruserright.h"

#include <QScreen>
#include <QWidget>

static_assert(Model_Alarms::ColumnCount == KVAlarmRowsModel::ColumnCount);
static_assert(Model_Alarms::AlarmPointerRole == KVAlarmRowsModel::AlarmPointerRole);

Model_Alarms::Model_Alarms(QObject* parent)
    : QObject(parent)
    , itemModel(new KVAlarmRowsModel(MaxRows, this))
    , typeFilter({ KVAlarmTypeMotion, KVAlarmTypeInput, KVAlarmTypeVideoLoss })
{
    refreshView();
    desktop = [](QWidget* window) {
        QScreen* screen = window ? window->screen() : nullptr;
        return screen ? screen->geometry() : QRect();
    };
    connect(this, &Model_Alarms::processAlarmCaptureSignal, this, &Model_Alarms::processAlarmCapture,
        Qt::DirectConnection);
    KVGroupTreeAlarmService::install(this);
    KVDeviceAlarmActions::setInstance(this);
}

Model_Alarms::~Model_Alarms()
{
    stopAllAlarmActions();
    if (KVGroupTreeAlarmService::instance() == this)
        KVGroupTreeAlarmService::install(nullptr);
    if (KVDeviceAlarmActions::instance() == this)
        KVDeviceAlarmActions::setInstance(nullptr);
}

void Model_Alarms::registerService()
{
    Model_ServiceLocator::registerFactory<Model_Alarms>(
        [](QObject* parent) { return new Model_Alarms(parent); });
    Model_ServiceLocator::registerMainWindowReceiver([](Model_Alarms* alarms, QWidget* window) {
        alarms->setMainWindow(window);
        // The main window comes after the group tree: load the strategies now, so the tree
        // knows which channels are linked before anything rewrites the links from it.
        KVAlarmConfigModelMng::instance();
        // A started main window listens to the alarms of every placement.
        if (KVGroupsModel* tree = Model_ServiceLocator::groupsModel()) {
            for (KVGroup* group : tree->groups()) {
                for (KVGroupDevice* groupDevice : group->groupDevices())
                    groupDevice->setAlarmSubscribed(true);
            }
        }
    });
}

void Model_Alarms::setMainWindow(QWidget* window)
{
    mainWindow = window;
}

void Model_Alarms::addAlarm(KVGroupDevice* groupDevice, KVAlarmRecord* record, int kind)
{
    addAlarm(groupDevice, static_cast<const KVDeviceAlarmRecord*>(record), kind);
}

void Model_Alarms::addAlarm(KVGroupDevice* groupDevice, const KVDeviceAlarmRecord* record, int type)
{
    if (!groupDevice || !record)
        return;
    // The alarm's channel is the one of this group device; looking it up again by names
    // could pick another channel that happens to share all three names.
    KVGroupChannel* channel = Model_Alarm::channelOf(groupDevice, record);
    auto* alarm = new Model_Alarm(groupDevice, record, type);
    if (!alarm->valid || !channel) {
        delete alarm;
        return;
    }
    alarm->setParent(this);

    // A full table gives up its bottom row to every valid alarm, also to one whose type is
    // filtered out: the table then shows one row fewer until the next rebuild.
    if (itemModel->rowCount() >= MaxRows) {
        Model_Alarm* bottom = itemModel->removeBottomRow();
        shownAlarms.remove(bottom);
        releaseIfUnused(bottom);
    }
    if (alarms.size() >= MaxAlarms) {
        Model_Alarm* oldest = alarms.takeFirst();
        listedAlarms.remove(oldest);
        releaseIfUnused(oldest);
    }

    // Only a beginning alarm of a linked channel acts; whatever reached this point clears the
    // channel's link mark.
    KVAlarmConfig* linkage = nullptr;
    if (alarm->state == 1 && channel->alarmStrategyId != -1)
        linkage = runLinkageActions(channel, alarm);
    if (channel->alarmStrategyFlag != 0)
        channel->alarmStrategyFlag = 0;

    alarms.append(alarm);
    listedAlarms.insert(alarm);
    if (typeFilter.contains(alarm->type)) {
        showRow(alarm);
        playAlarmSound(linkage, alarm);
    }
    emit sendAlarmInfoForEmap(alarm, channel);
}

void Model_Alarms::setFilter(const QVector<int>& types)
{
    typeFilter = types;
    refreshView();
}

void Model_Alarms::refreshView()
{
    const QSet<Model_Alarm*> wasShown = std::exchange(shownAlarms, {});
    QList<Model_Alarm*> shown;
    shown.reserve(alarms.size());
    for (Model_Alarm* alarm : std::as_const(alarms)) {
        if (typeFilter.contains(alarm->type)) {
            shown.append(alarm);
            shownAlarms.insert(alarm);
        }
    }
    itemModel->resetRows(shown);
    // Rows of alarms that had left the list are gone now, and their alarms with them.
    for (Model_Alarm* alarm : wasShown)
        releaseIfUnused(alarm);
}

void Model_Alarms::clearAlarms()
{
    const QSet<Model_Alarm*> wasShown = std::exchange(shownAlarms, {});
    itemModel->clear();
    const QList<Model_Alarm*> listed = std::exchange(alarms, {});
    listedAlarms.clear();
    QSet<Model_Alarm*> doomed(listed.cbegin(), listed.cend());
    doomed.unite(wasShown);
    qDeleteAll(doomed);
    refreshView();
    emit clearAllAlarmForEmap();
}

Model_Alarm* Model_Alarms::alarmAtRow(int row) const
{
    return itemModel->alarmAt(row);
}

int Model_Alarms::liveAlarmCount() const
{
    return int(findChildren<Model_Alarm*>(QString(), Qt::FindDirectChildrenOnly).size());
}

bool Model_Alarms::deleteAllChannelStrategies()
{
    return KVChannelAlarmStrategyTable().deleteAll();
}

bool Model_Alarms::insertChannelStrategy(qint64 channelId, qint64 strategyId)
{
    return KVChannelAlarmStrategyTable().insert(channelId, strategyId);
}

bool Model_Alarms::mayConfigureAlarms() const
{
    const KVCurUserRight* right = Model_ServiceLocator::curUserRight();
    return right && right->canAlarmConfig();
}

void Model_Alarms::showRow(Model_Alarm* alarm)
{
    shownAlarms.insert(alarm);
    if (Model_Alarm* pushedOut = itemModel->prependRow(alarm)) {
        shownAlarms.remove(pushedOut);
        releaseIfUnused(pushedOut);
    }
}

void Model_Alarms::releaseIfUnused(Model_Alarm* alarm)
{
    if (!alarm || shownAlarms.contains(alarm) || listedAlarms.contains(alarm))
        return;
    delete alarm;
}
