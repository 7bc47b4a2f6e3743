#pragma once

#include "qkvadapterglobal.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

class KVSimRecorder;

// The system records of the simulated recorders: which stored settings a factory-default
// request (521) gives back to the recorder's defaults, by the categories it ticks.
namespace KVSimSystemParams {

constexpr int CategoryCount = 7;
// The parameter ids of a category (0 display, 1 record, 2 network, 3 alarm, 4 device,
// 5 system, 6 advanced). The recorder's accounts are never reset this way.
QList<int> idsOfCategory(int category);
// Handles a 521 record: 0 on success, the library's failure value for a malformed record.
int restoreDefaults(const KVSimRecorder& recorder, const void* record);

// The next automatic reboot a 525 record asks for after the recorder's wall-clock time now
// (null when the reboot is off or the record does not name a moment).
QKVOSADAPTER_EXPORT QDateTime nextReboot(
    const QByteArray& record, const QDateTime& now, bool dayOfMonthUnshifted);
// A 525 record was stored: the recorder goes down at its next reboot time and comes back a
// little later, as long as no newer record replaced it.
void maintenanceChanged(const QString& recorderId, const QByteArray& record);
// How long a rebooting recorder stays down (tests shorten it).
QKVOSADAPTER_EXPORT void setRebootDowntime(int milliseconds);

} // namespace KVSimSystemParams
