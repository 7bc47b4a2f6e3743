#pragma once

#include <QList>
#include <QVariantList>

class KVGroup;

// Which group devices raise alarms in the client, kept between runs in the user settings as the
// list of their IDs ("alarmSubscribedDevice/values"). A recorder placed in two groups has a
// group device of its own in each, saved and restored on its own.
namespace KvAlarmSubscriptions {

// The IDs of the subscribed group devices, groups and devices in order.
QVariantList collect(const QList<KVGroup*>& groups);
// Each ID subscribes the first group device with that ID in every group; IDs of no group
// device are ignored and group devices not named keep their flag.
void apply(const QList<KVGroup*>& groups, const QVariantList& ids);
// The first start: every group device of every group is subscribed.
void subscribeAll(const QList<KVGroup*>& groups);

// The same with the settings and the groups model of the service locator.
void save();
void restore();
void subscribeEveryDevice();

} // namespace KvAlarmSubscriptions
