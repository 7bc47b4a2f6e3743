#pragma once

#include <QDateTime>
#include <QString>

// The first and last frame times of a local record file, asked of the device library through a
// local play handle that renders nowhere; false when the file cannot be opened or reports no
// time (the outputs are then untouched). The index probes a row whose times were never saved
// with it. It needs nothing of the index, so the record file harness builds it on its own.
bool kvProbeRecordFileTimes(const QString& path, QDateTime* begin, QDateTime* end);
