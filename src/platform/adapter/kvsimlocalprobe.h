#pragma once

#include <QString>
#include <QtGlobal>

// Reads back the device times that the library's record writer puts into every frame of a
// ".264" file (see KVVideoFileWriter): the first and the last frame's time, 0 for none. False
// when the file cannot be read as video at all.
bool kvReadRecordFileTimes(const QString& path, qint64* first, qint64* last);
