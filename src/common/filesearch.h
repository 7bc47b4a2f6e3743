#pragma once

#include <QString>
#include <QStringList>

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
};
