// The searches over the date folders of local files. There is no index of these files: the
// folders are walked and each name is read from the right (device and channel names may hold
// '_' and '.'). They need the group tree, so they are built with the devices.

#include "common/filesearch.h"
#include "devices/filesearchlists.h"

#include "common/model_servicelocator.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupsmodel.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

namespace {

// The shortest name that still reads with one-digit ids, no text before them and a one-letter
// suffix: "_1_2_20240305143000.a" is five characters, fourteen digits, a dot and a letter.
constexpr int ShortestListedName = 21;
constexpr int StampLength = 14;

// Takes ASCII digits alone, where QChar::isDigit would also let through those of other scripts.
// Empty text passes, so the caller checks the length as well.
bool isDigits(QStringView text)
{
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// Calls visit(dayFolder, date) for every existing date folder from first to last, day by day and
// root by root.
template <typename Visit>
void walkDays(const QStringList& roots, const QDate& first, const QDate& last, Visit visit)
{
    // An invalid first day would keep the loop below running forever: it sorts before every valid
    // day, and adding days leaves it invalid. A last day before the first simply gives no folders.
    if (!first.isValid() || !last.isValid())
        return;
    // Made absolute once ahead of the loop, so the roots are not resolved again for each day.
    QList<QDir> rootDirs;
    rootDirs.reserve(roots.size());
    for (const QString& root : roots)
        rootDirs.append(QDir(QFileInfo(root).absoluteFilePath()));
    for (QDate day = first; day <= last; day = day.addDays(1)) {
        const QString folderName = day.toString(QStringLiteral("yyyyMMdd"));
        for (const QDir& root : rootDirs) {
            const QString folder = root.filePath(folderName);
            if (QFileInfo(folder).isDir())
                visit(QDir(folder), day);
        }
    }
}

// The folder's files under the filters, by name ignoring case. Read with a plain iterator and
// sorted here: a sorted listing asks the disk about every entry once more.
QStringList listFolder(const QDir& dayFolder, const QStringList& nameFilters)
{
    QStringList names;
    QDirIterator entries(dayFolder.absolutePath(), nameFilters, QDir::Files);
    while (entries.hasNext()) {
        entries.next();
        names.append(entries.fileName());
    }
    // Names that differ only in case compare as equal at first; the exact comparison then decides,
    // so the order does not depend on how the disk lists them.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int order = a.compare(b, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a < b;
    });
    return names;
}

void appendPath(QStringList& out, const QDir& dayFolder, const QString& name)
{
    const QString path = dayFolder.absoluteFilePath(name);
    if (!path.isEmpty())
        out.append(path);
}

} // namespace

// Cuts the name from its end. "Gate_Cam.1_7_12_20240305143000_001.264" loses the suffix at the
// last dot, then the counter "_001"; what follows the last '_' is the stamp, 14:30:00 on 5 March
// 2024, before it stands channel 12 and before that device 7. The rest, "Gate_Cam.1", is never
// looked at, which is why it may hold any character.
bool FileSearch::readListedName(const QString& name, ListedName* parts)
{
    if (name.size() < ShortestListedName)
        return false;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    QStringView base = QStringView(name).left(dot);
    // Without a counter this place falls inside the stamp's fourteen digits and cannot be '_', so
    // nothing is cut.
    if (base.size() >= 4 && base.at(base.size() - 4) == QLatin1Char('_'))
        base.chop(4); // the stamp's counter
    const qsizetype stampStart = base.lastIndexOf(QLatin1Char('_'));
    if (stampStart < 0)
        return false;
    const QStringView stamp = base.mid(stampStart + 1);
    // Anything but fourteen digits would have the time read from outside the stamp.
    if (stamp.size() != StampLength || !isDigits(stamp))
        return false;
    const int hours = stamp.mid(8, 2).toInt();
    const int minutes = stamp.mid(10, 2).toInt();
    const int seconds = stamp.mid(12, 2).toInt();
    if (hours > 23 || minutes > 59 || seconds > 59)
        return false;

    QStringView rest = base.left(stampStart);
    qsizetype underscore = rest.lastIndexOf(QLatin1Char('_'));
    if (underscore < 0)
        return false;
    // An id that is not a number reads as 0 here and does not reject the name; the same goes for
    // the device id below.
    const qint64 channelId = rest.mid(underscore + 1).toLongLong();
    rest = rest.left(underscore);
    underscore = rest.lastIndexOf(QLatin1Char('_'));
    if (underscore < 0)
        return false;
    const qint64 deviceId = rest.mid(underscore + 1).toLongLong();

    // Filled only after the whole name has passed, so a false return leaves parts untouched; a
    // null parts merely tests the name. A stamp with month 13 still returns true, with an invalid
    // date.
    if (parts) {
        parts->timeOfDay = QTime(hours, minutes, seconds);
        parts->date = QDate(stamp.left(4).toInt(), stamp.mid(4, 2).toInt(), stamp.mid(6, 2).toInt());
        parts->channelId = channelId;
        parts->deviceId = deviceId;
    }
    return true;
}

// Compares the time of day alone and leaves the stamp's date unread: the day is settled by the
// folder the caller picked. Both ends of the range count as inside.
void FileSearch::collectChannelFiles(QStringList& out, KVGroupDevice* device, KVGroupChannel* channel,
    const QDir& dayFolder, const QTime& from, const QTime& to, const QStringList& nameFilters)
{
    const QTime until = to.isNull() ? QTime::currentTime() : to;
    const QStringList names = listFolder(dayFolder, nameFilters);
    for (const QString& name : names) {
        ListedName parts;
        if (!readListedName(name, &parts))
            continue;
        if (parts.timeOfDay < from || parts.timeOfDay > until)
            continue;
        if (channel && parts.channelId != channel->ID)
            continue;
        if (device && parts.deviceId != device->ID)
            continue;
        appendPath(out, dayFolder, name);
    }
}

// Splits the range into one time window per day. From 5 March 14:00 to 7 March 09:00, the first
// folder is searched from 14:00:00 to 23:59:59, the next one whole and the last from 00:00:00 to
// 09:00; a range within one day gets both limits at once. With a null end the last day is today
// and its null time passes through, which collectChannelFiles takes as now.
void FileSearch::searchChannelFiles(QStringList& out, KVGroupDevice* device, KVGroupChannel* channel,
    const QStringList& roots, const QDateTime& start, const QDateTime& end, const QStringList& nameFilters)
{
    const QDate first = start.date();
    const QDate last = end.isNull() ? QDate::currentDate() : end.date();
    static const QTime dayStart(0, 0, 0);
    // Stamps carry whole seconds, so no file of the day falls after this.
    static const QTime dayEnd(23, 59, 59);
    walkDays(roots, first, last, [&](const QDir& folder, const QDate& day) {
        const QTime from = day == first ? start.time() : dayStart;
        const QTime to = day == last ? end.time() : dayEnd;
        collectChannelFiles(out, device, channel, folder, from, to, nameFilters);
    });
}

// Compares the stamp's full date and time, unlike collectChannelFiles, so the same start and end
// serve for every folder. This is also why a name whose date is invalid has to be skipped.
void FileSearch::collectUnlistedFiles(QStringList& out, const QDir& dayFolder, const QList<qint64>& deviceIds,
    const QList<qint64>& channelIds, const QDateTime& start, const QDateTime& end,
    const QStringList& nameFilters)
{
    const QDateTime until = end.isNull() ? QDateTime::currentDateTime() : end;
    const QStringList names = listFolder(dayFolder, nameFilters);
    for (const QString& name : names) {
        ListedName parts;
        if (!readListedName(name, &parts) || !parts.date.isValid())
            continue;
        const QDateTime stamp(parts.date, parts.timeOfDay);
        if (stamp < start || stamp > until)
            continue;
        // Both ids must be known for a file to be left out: with device 7 still in the tree but
        // channel 12 gone, the file is reported.
        if (deviceIds.contains(parts.deviceId) && channelIds.contains(parts.channelId))
            continue;
        appendPath(out, dayFolder, name);
    }
}

// Gathers the ids of the whole tree once, before the walk, so each folder is checked against the
// same lists. Without a groups model both lists stay empty, and every file stamped within the
// range counts as unlisted.
void FileSearch::searchUnlistedFiles(QStringList& out, const QStringList& roots, const QDateTime& start,
    const QDateTime& end, const QStringList& nameFilters)
{
    QList<qint64> deviceIds;
    QList<qint64> channelIds;
    if (KVGroupsModel* model = Model_ServiceLocator::groupsModel()) {
        for (const KVGroup* group : model->groups()) {
            for (const KVGroupDevice* device : group->groupDevices()) {
                deviceIds.append(device->ID);
                for (const KVGroupChannel* channel : device->channels())
                    channelIds.append(channel->ID);
            }
        }
    }
    const QDate last = end.isNull() ? QDate::currentDate() : end.date();
    walkDays(roots, start.date(), last, [&](const QDir& folder, const QDate&) {
        collectUnlistedFiles(out, folder, deviceIds, channelIds, start, end, nameFilters);
    });
}
