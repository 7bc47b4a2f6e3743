#pragma once

#include <QByteArray>
#include <QString>

class KVSimRecorder;

// Firmware on the simulated recorders: a file sent from the PC (QKVAdapterStartRemoteUpgrade,
// progress as event 1007 to the page that sent it, nothing after a stop or to a page that is
// gone), the recorder's own upgrade (QKVAdapterSimpleCmd 0/320: message 203, then a restart
// with the new version) and what decides the firmware answer of the status record: the
// automatic-upgrade record (556) and the serial PTZ record (510) of each channel.
namespace KVSimUpgrade {

constexpr int ParamIdSerialPtz = 510;
constexpr int ParamIdAutoUpgrade = 556;
constexpr int SerialPtzEnableByte = 13;
constexpr int SerialPtzAddressOffset = 16;
constexpr int AutoUpgradeModeByte = 4;
constexpr int AutoUpgradeCheckByte = 5;

// Fills the defaults a recorder holds for 510 and 556 (serial PTZ on, address channel + 1;
// automatic upgrade off, check for update on). Other ids are left as given.
void fillDefaultRecord(int paramId, int item, QByteArray& record);

// The firmware byte of the status record: nothing without new firmware; the automatic check a
// login makes answers only while the recorder's check for update is on; an offer becomes "add
// and start" (5) while its automatic upgrade is on. autoUpgrade is the recorder's 556 record.
quint8 firmwareAnswer(quint8 offered, const QByteArray& autoUpgrade, bool automaticCheck);

// The version a recorder runs after upgrading from `version`: its third number one higher.
QString nextVersion(const QString& version);

// Whether a channel's serial PTZ is switched on (its stored or default 510 record).
bool serialPtzEnabled(const QString& recorderId, int channel);

} // namespace KVSimUpgrade
