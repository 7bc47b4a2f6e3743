#pragma once

#include "platform/adapter/qkvadapterrecords.h"

#include <QList>
#include <QString>
#include <QVariantList>

class KVGroup;
class KVGroupChannel;
class KVGroupDevice;
class QObject;

// In-memory group trees and alarm records for the alarm area's tests.
namespace AlarmTest {

struct Placement
{
    KVGroup* group = nullptr;
    KVGroupDevice* groupDevice = nullptr;
    QList<KVGroupChannel*> channels;
};

// A group with one placement holding channels numbered 0 .. channelCount - 1, named
// channelName plus the number (or channelName alone when channelCount is 1). The group is
// parented to owner.
Placement makePlacement(QObject* owner, const QString& groupName, const QString& deviceName, int channelCount,
    const QString& channelName = QStringLiteral("ch"));

KVDeviceAlarmRecord record(int channel, int state);

// Loads the program's English text table (the alarm texts must not compare empty against
// empty) and registers the pointer types the alarm signals carry.
void prepareTexts();

// Runs an insert with bound values and returns the new row id, -1 on failure.
qint64 insertRow(const QString& statement, const QVariantList& values);
int rowCount(const QString& table);

// The texts of the popup notes now on screen, oldest first.
QStringList noteTexts();

} // namespace AlarmTest
