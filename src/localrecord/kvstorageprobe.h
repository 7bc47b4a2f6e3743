#pragma once

#include <QString>
#include <QStringList>

// How the client measures the volumes it records to. The running program asks the file system
// (QStorageInfo); tests install a probe of their own so that sizes and volumes are what the test
// says, whatever disk the build machine has.
class KVStorageProbe
{
public:
    virtual ~KVStorageProbe() = default;

    // The probe in use: the installed one, else the file system's.
    static KVStorageProbe* current();
    // Installs a probe (not owned); null goes back to the file system's.
    static void install(KVStorageProbe* probe);

    // The root of the volume that holds path (the nearest existing folder counts for a path that
    // does not exist yet); empty when there is none.
    virtual QString volumeOf(const QString& path) const;
    // Size and free space of the volume that holds path, in bytes; false when it cannot be
    // measured (the outputs are then untouched).
    virtual bool measure(const QString& path, qint64* totalBytes, qint64* freeBytes) const;
    // The roots of the volumes that may hold record files: mounted, ready, writable by the user,
    // on a local block device with a disk file system, other than the volume of "/".
    virtual QStringList recordVolumes() const;
};
