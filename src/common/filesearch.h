#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// Names of the files the client writes to local disks (record files and pictures) and the
// helpers that read them back. The names that need the group tree are declared with the devices
// (devices/filesearchchannelpaths.h, devices/filesearchlists.h), those that need the save paths of
// scheduled recording with local recording (localrecord/filesearchsavepaths.h): each area declares
// and defines its own part of the namespace.
namespace FileSearch {

// Suffixes (without the dot, lower case) of the pictures the client writes or shows; the
// first one is the suffix of a record file's companion snapshot.
QStringList pictureSuffixes();
// Suffixes of the record files the client writes.
QStringList recordSuffixes();

// The companion snapshot of a record file: the path up to and including its last '.',
// followed by the first picture suffix. Pure string work; the file need not exist.
QString snapshotPathForRecord(const QString& recordPath);

// Device time (microseconds whose UTC breakdown is the recorder's wall clock) and back; the
// date-time carries Qt::UTC and is rounded to the nearest second.
QDateTime microsecondsToDateTime(qint64 microseconds);
qint64 dateTimeToMicroseconds(QDateTime time);

// Fills a fixed text field of a library request: UTF-8, zero-filled, at most size - 1 bytes,
// never ending inside a character. Returns whether the whole text fit. A null buffer or an
// empty text leaves the buffer as it was (and fits).
bool fillCharBuffer(char* buffer, const QString& text, int size);
// Whether the text fits a field of size bytes whole (UTF-8 and its terminating zero).
bool fitsCharBuffer(const QString& text, int size);

// The stamp of a file name: the time's own second "yyyyMMddhhmmss", with "_001" ... "_999"
// for further stamps of that second (after those, the next second). Thread-safe; the state is
// process-wide.
QString makeTimeStamp(const QDateTime& time);
// Starts the stamps afresh, as at program start (tests).
void forgetTimeStamps();
// The seconds whose counters are still held (tests).
int heldTimeStamps();
// Replaces the steady clock (milliseconds) by which held stamps age; null restores it (tests).
void setTimeStampClock(qint64 (*milliseconds)());
// The date folder of the time under "file/picture" (kind 0) or "file/video" (kind 1),
// created when missing; empty when the root is empty or the folder cannot be made.
QString makeSettingsDateFolder(const QDateTime& time, int kind);
// The file name without folder and suffix, the characters a file name may not hold replaced.
QString makeFileName(const QString& deviceName, const QString& channelName, int code, qint64 deviceId,
    qint64 channelId, const QDateTime& time);

// Whether no file the client writes under this base (a full path without suffix) is on disk:
// neither a finished one of any suffix it writes nor one still being written.
bool baseNameIsFree(const QString& basePath);
// makeFileName under the folder (with its trailing '/'), taking further stamps while the name
// is in use on disk: counters live in memory only, so files of earlier runs are met here.
QString makeFreeFileBaseName(const QString& folder, const QString& deviceName, const QString& channelName,
    int code, qint64 deviceId, qint64 channelId, const QDateTime& time);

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
NameParts readFileName(const QString& pathOrName);
// Whether the name's code marks a record file.
bool isRecordFileName(const QString& name);
// The four lines shown for a thumbnail: kind, time, folder and name of the file.
QString fileToolTip(const QString& path);

// Thumbnails of record files. The first companion picture that exists beside the record file
// (same base name; png, bmp, tiff, jpg in that order); without one, the picture the library
// makes when create is set, else empty.
QString thumbnailForRecord(const QString& recordPath, bool create);
// Has the library write the png companion; its path when it exists afterwards, else empty.
QString createThumbnail(const QString& recordPath);
} // namespace FileSearch
