#pragma once

#include "common/filesearch.h"

class KVGroupChannel;

// The file names of a channel's pictures and record files: they need the channel and its group
// device, so they live with the devices.
namespace FileSearch {

// Paths of the channel's pictures (".png", picture root) and record files (".264", record
// root) taken at the time; empty on failure, after telling the user when no root is set.
QString pictureFilePath(const QDateTime& time, KVGroupChannel* channel, int code);
QString pictureFilePathNow(KVGroupChannel* channel, int code);
QString recordFilePath(const QDateTime& time, KVGroupChannel* channel, int code);
QString recordFilePathNow(KVGroupChannel* channel, int code);
// The same file names without suffix, under the folder the code selects.
QString makeSettingsFileBaseName(const QDateTime& time, KVGroupChannel* channel, int code);
QString makeSettingsFileBaseNameNow(KVGroupChannel* channel, int code);
} // namespace FileSearch
