#pragma once

#include "common/filesearch.h"

#include <QDate>
#include <QTime>

class KVGroupChannel;
class KVGroupDevice;
class QDir;

// The searches over the date folders of local files; they read the group tree, so they live with
// the devices.
namespace FileSearch {

// The searches over the date folders ("yyyyMMdd") under each root, which are read day by day
// from start's date to end's date (today when end is null) and, for one day, root by root in
// the given order; within a folder by name. Found absolute paths are appended to out.
//
// The files of a group device (null: any) and one of its channels (null: any) stamped within
// [start, end].
void searchChannelFiles(QStringList& out, KVGroupDevice* device, KVGroupChannel* channel,
    const QStringList& roots, const QDateTime& start, const QDateTime& end, const QStringList& nameFilters);
// The same for one date folder and a range of times of day (a null to: up to now).
void collectChannelFiles(QStringList& out, KVGroupDevice* device, KVGroupChannel* channel,
    const QDir& dayFolder, const QTime& from, const QTime& to, const QStringList& nameFilters);
// The files stamped within [start, end] whose device or channel is no longer in the group
// tree (a null end: up to now).
void searchUnlistedFiles(QStringList& out, const QStringList& roots, const QDateTime& start,
    const QDateTime& end, const QStringList& nameFilters);
// The same for one date folder and the ids of the tree's group devices and channels.
void collectUnlistedFiles(QStringList& out, const QDir& dayFolder, const QList<qint64>& deviceIds,
    const QList<qint64>& channelIds, const QDateTime& start, const QDateTime& end,
    const QStringList& nameFilters);

// The ids a listed name carries, read from the right; false for a name the searches skip
// (under 21 characters, without '.' or '_', a stamp that is not 14 digits or no time of day).
struct ListedName
{
    QTime timeOfDay;
    QDate date; // the stamp's day; invalid when it is no date
    qint64 deviceId = 0;
    qint64 channelId = 0;
};
bool readListedName(const QString& name, ListedName* parts);
} // namespace FileSearch
