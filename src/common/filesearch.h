#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

class KVGroupChannel;
class KVGroupDevice;
class QDir;

// Names of the files the client writes to local disks (record files and pictures) and the
// helpers that read them back. A class of static functions; it has no instances.
class FileSearch
{
public:
    FileSearch() = delete;

    // Suffixes (without the dot, lower case) of the pictures the client writes or shows; the
    // first one is the suffix of a record file's companion snapshot.
    static QStringList pictureSuffixes();
    // Suffixes of the record files the client writes.
    static QStringList recordSuffixes();

    // The companion snapshot of a record file: the path up to and including its last '.',
    // followed by the first picture suffix. Pure string work; the file need not exist.
    static QString snapshotPathForRecord(const QString& recordPath);

    // Device time (microseconds whose UTC breakdown is the recorder's wall clock) and back; the
    // date-time carries Qt::UTC and is rounded to the nearest second.
    static QDateTime microsecondsToDateTime(qint64 microseconds);
    static qint64 dateTimeToMicroseconds(QDateTime time);

    // Fills a fixed text field of a library request: UTF-8, zero-filled, at most size - 1 bytes,
    // never ending inside a character. Returns whether the whole text fit. A null buffer or an
    // empty text leaves the buffer as it was (and fits).
    static bool fillCharBuffer(char* buffer, const QString& text, int size);
    // Whether the text fits a field of size bytes whole (UTF-8 and its terminating zero).
    static bool fitsCharBuffer(const QString& text, int size);

    // The stamp of a file name: "yyyyMMddhhmmss", with "_001" ... "_999" for further stamps in
    // the same second. Thread-safe; the state is process-wide.
    static QString makeTimeStamp(const QDateTime& time);
    // Starts the stamps afresh, as at program start (tests).
    static void forgetTimeStamps();
    // The date folder of the time under "file/picture" (kind 0) or "file/video" (kind 1),
    // created when missing; empty when the root is empty or the folder cannot be made.
    static QString makeSettingsDateFolder(const QDateTime& time, int kind);
    // The file name without folder and suffix, the characters a file name may not hold replaced.
    static QString makeFileName(const QString& deviceName, const QString& channelName, int code,
        qint64 deviceId, qint64 channelId, const QDateTime& time);

    // Paths of the channel's pictures (".png", picture root) and record files (".264", record
    // root) taken at the time; empty on failure, after telling the user when no root is set.
    // Defined with the devices, which have the channels; every area from the devices on links them.
    static QString pictureFilePath(const QDateTime& time, KVGroupChannel* channel, int code);
    static QString pictureFilePathNow(KVGroupChannel* channel, int code);
    static QString recordFilePath(const QDateTime& time, KVGroupChannel* channel, int code);
    static QString recordFilePathNow(KVGroupChannel* channel, int code);
    // The same file names without suffix, under the folder the code selects.
    static QString makeSettingsFileBaseName(const QDateTime& time, KVGroupChannel* channel, int code);
    static QString makeSettingsFileBaseNameNow(KVGroupChannel* channel, int code);

    // Scheduled recording writes under the current save path instead of "file/video": its date
    // folder (created when missing; empty, without a message, when there is no save path or the
    // folder cannot be made), its file names without suffix, and its record paths. Defined with
    // the save paths; the local recording area and every later one link them.
    static QString makeDateFolder(const QDateTime& time);
    static QString makeFileBaseName(const QDateTime& time, KVGroupChannel* channel, int code);
    static QString recordFilePathInSavePath(const QDateTime& time, KVGroupChannel* channel, int code);
    // The picture of a capture taken while the record file plays: same device and channel, code
    // 512, now, under "file/picture". Defined with the save paths.
    static QString pictureFilePathForRecord(const QString& recordPath);

    // What a file name (or a full path) says, read from the right because device and channel
    // names may hold '_' and '.'. A name that is too short, has no '.' or fewer than five '_'
    // gives nothing: valid false, code 0, no time.
    struct NameParts
    {
        bool valid = false;
        QString names; // device name, '_', channel name
        int code = 0; // 0 when the text is no number
        QString deviceId;
        QString channelId;
        QDateTime time; // the stamp's second; invalid when it is no time
    };
    static NameParts readFileName(const QString& pathOrName);
    // Whether the name's code marks a record file.
    static bool isRecordFileName(const QString& name);
    // The four lines shown for a thumbnail: kind, time, folder and name of the file.
    static QString fileToolTip(const QString& path);

    // The searches over the date folders ("yyyyMMdd") under each root, which are read day by day
    // from start's date to end's date (today when end is null) and, for one day, root by root in
    // the given order; within a folder by name. Found absolute paths are appended to out.
    //
    // The files of a group device (null: any) and one of its channels (null: any) stamped within
    // [start, end]; defined with the devices.
    static void searchChannelFiles(QStringList& out, KVGroupDevice* device, KVGroupChannel* channel,
        const QStringList& roots, const QDateTime& start, const QDateTime& end, const QStringList& nameFilters);
    // The same for one date folder and a range of times of day (a null to: up to now).
    static void collectChannelFiles(QStringList& out, KVGroupDevice* device, KVGroupChannel* channel,
        const QDir& dayFolder, const QTime& from, const QTime& to, const QStringList& nameFilters);
    // The files stamped within [start, end] whose device or channel is no longer in the group
    // tree (a null end: up to now); defined with the devices.
    static void searchUnlistedFiles(QStringList& out, const QStringList& roots, const QDateTime& start,
        const QDateTime& end, const QStringList& nameFilters);
    // The same for one date folder and the ids of the tree's group devices and channels.
    static void collectUnlistedFiles(QStringList& out, const QDir& dayFolder, const QList<qint64>& deviceIds,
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
    static bool readListedName(const QString& name, ListedName* parts);

    // Thumbnails of record files. The first companion picture that exists beside the record file
    // (same base name; png, bmp, tiff, jpg in that order); without one, the picture the library
    // makes when create is set, else empty.
    static QString thumbnailForRecord(const QString& recordPath, bool create);
    // Has the library write the png companion; its path when it exists afterwards, else empty.
    static QString createThumbnail(const QString& recordPath);
};
