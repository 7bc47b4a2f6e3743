/*
 * Turns one device alarm record into the data an alarm row shows: group, device and channel names,
 * time, and a begin or end text. The constructor does the work and finds the channel through
 * channelOf; a record that matches no channel leaves the object marked invalid, for its creator to
 * drop. Motion and video loss alarms are also logged during construction, so building an object
 * has a lasting side effect.
 */
#include "alarm/model_alarm.h"

#include "common/kvlanguage.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "log/kvlog.h"

namespace {

// Begin and end texts of each type, by type.
constexpr int kBeginText[] = { 324, 326, 328 };
constexpr int kEndText[] = { 325, 327, 329 };

} // namespace

Model_Alarm::Model_Alarm(
    KVGroupDevice* groupDevice, const KVDeviceAlarmRecord* record, int type, QObject* parent)
    : QObject(parent)
    , type(type)
{
    // The placement's parent object is its group, whichever way the placement was made.
    if (auto* group = qobject_cast<KVGroup*>(groupDevice->parent()))
        groupName = group->Name;
    else if (KVGroup* listed = groupDevice->group())
        groupName = listed->Name;
    deviceName = groupDevice->Name;
    // A type outside 0 to 2 stops here and so never indexes the text tables; the object stays
    // valid, but has no time, channel name or state.
    if (type < KVAlarmTypeMotion || type > KVAlarmTypeVideoLoss)
        return;
    KVGroupChannel* channel = channelOf(groupDevice, record);
    if (!channel) {
        valid = false;
        return;
    }
    time = QDateTime::currentDateTime();
    channelName = channel->Name;
    if (record->state == 1 || record->state == 0) {
        state = record->state;
        stateText = KVLanguage::text(state == 1 ? kBeginText[type] : kEndText[type]);
    } else {
        // Any other state is kept as received and gets no text.
        state = record->state;
    }
    // An alarm input writes no alarm log.
    if (type == KVAlarmTypeMotion)
        KVLog::writeMotionLog(channel);
    else if (type == KVAlarmTypeVideoLoss)
        KVLog::writeVideoLossLog(channel);
}

KVGroupChannel* Model_Alarm::channelOf(KVGroupDevice* groupDevice, const KVDeviceAlarmRecord* record)
{
    if (!groupDevice || !record)
        return nullptr;
    for (KVGroupChannel* channel : groupDevice->channels()) {
        if (int(channel->NO) == record->channel)
            return channel;
    }
    return nullptr;
}

QString Model_Alarm::typeName() const
{
    switch (type) {
    case KVAlarmTypeMotion:
        return KVLanguage::text(330);
    case KVAlarmTypeInput:
        return KVLanguage::text(331);
    case KVAlarmTypeVideoLoss:
        return KVLanguage::text(328);
    default:
        return KVLanguage::text(332);
    }
}
