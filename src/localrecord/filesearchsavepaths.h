#pragma once

#include "common/filesearch.h"

class KVGroupChannel;

// The file names that follow the save paths of scheduled recording, which local recording owns.
namespace FileSearch {

// Scheduled recording writes under the current save path instead of "file/video": its date
// folder (created when missing; empty, without a message, when there is no save path or the
// folder cannot be made), its file names without suffix, and its record paths.
QString makeDateFolder(const QDateTime& time);
QString makeFileBaseName(const QDateTime& time, KVGroupChannel* channel, int code);
QString recordFilePathInSavePath(const QDateTime& time, KVGroupChannel* channel, int code);
// The picture of a capture taken while the record file plays: same device and channel, code
// 512, now, under "file/picture".
QString pictureFilePathForRecord(const QString& recordPath);
} // namespace FileSearch
