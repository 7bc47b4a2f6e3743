#include "alarm/model_alarm.h"

#include "common/kvlanguage.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "log/kvlog.h"

#include <QBrush>
#include <QFileInfo>
#include <QStandardItem>

namespace {

constexpr int kAlarmPointerRole = Qt::UserRole + 1;

// Begin and end texts of each type, by type.
constexpr int kBeginText[] = { 324, 326, 328 };
constexpr int kEndText[] = { 325, 327, 329 };

QStandardItem* fileCell(const QString& path, int emptyText)
{
    auto* item = new QStandardItem;
    if (path.isEmpty()) {
        item->setText(KVLanguage::text(emptyText));
    } else {
        item->setText(QFileInfo(path).fileName());
        item->setForeground(QBrush(Qt::blue));
        // The button delegate draws its capture icon where this role holds text.
        item->setData(path, Qt::UserRole);
    }
    return item;
}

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
        state = record->state;
    }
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

QList<QStandardItem*> Model_Alarm::rowItems() const
{
    auto* timeItem = new QStandardItem(time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    timeItem->setData(
        QVariant::fromValue(static_cast<void*>(const_cast<Model_Alarm*>(this))), kAlarmPointerRole);
    return { timeItem, new QStandardItem(groupName), new QStandardItem(deviceName),
        new QStandardItem(channelName), new QStandardItem(typeName()), new QStandardItem(stateText),
        fileCell(capturePath, 333), fileCell(recordPath, 334) };
}
