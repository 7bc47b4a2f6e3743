#pragma once

// Control of the simulated library's disk room, for tests and demonstrations (see
// qkvadaptercontrol.h). Not part of the device library's surface.

#include "qkvadapterglobal.h"

#include <QString>

// Room on the disk
namespace KVAdapterControl {
// The record files and pictures the library writes under folder may take at most bytes more from
// now on, as on a nearly full disk: a write that does not fit fails, a recording that meets it is
// closed and its receiver gets record notice 1012 with KVRecordNoticeWriteFailed, and no new file
// is made there once the room is used up. bytes < 0 lifts the limit.
QKVOSADAPTER_EXPORT void setWriteLimit(const QString& folder, qint64 bytes);
} // namespace KVAdapterControl
