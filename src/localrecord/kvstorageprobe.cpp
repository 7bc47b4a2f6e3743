/*
 * Answers which volume a path lies on, how much room it has and which volumes can take recordings.
 * volumeOf and measure climb to the nearest existing folder before asking QStorageInfo, while
 * recordVolumes filters the mounted volumes. Callers reach these methods through current(), and
 * the installed probe is the only state that can change. It is stored with release and loaded with
 * acquire, so another thread sees a fully built probe.
 */
#include "localrecord/kvstorageprobe.h"

#include <QAtomicPointer>
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace {

QAtomicPointer<KVStorageProbe> g_installed;

// A path that does not exist yet is measured on the folder it would be made in.
QString nearestExistingFolder(const QString& path)
{
    if (path.isEmpty())
        return QString();
    QFileInfo info(QDir::cleanPath(QDir::fromNativeSeparators(path)));
    // With only "/mnt/a" present, "/mnt/a/x/y" is measured on "/mnt/a". A root is its own parent,
    // which ends the climb.
    while (!info.exists()) {
        const QString parent = info.absolutePath();
        if (parent == info.absoluteFilePath())
            return QString();
        info = QFileInfo(parent);
    }
    return info.absoluteFilePath();
}

// Memory, kernel and network file systems: nothing for local recordings.
bool isDiskFileSystem(const QByteArray& type)
{
    static const QList<QByteArray> excluded
        = { "tmpfs", "devtmpfs", "ramfs", "proc", "sysfs", "overlay", "squashfs", "iso9660", "udf", "nfs",
              "nfs4", "cifs", "smb3", "smbfs", "9p", "afs", "ceph", "glusterfs", "davfs", "fuse", "autofs" };
    if (excluded.contains(type))
        return false;
    // User-space file systems are mostly remote; the one for local disks is fuseblk.
    return !type.startsWith("fuse.");
}

} // namespace

KVStorageProbe* KVStorageProbe::current()
{
    static KVStorageProbe fileSystem;
    KVStorageProbe* probe = g_installed.loadAcquire();
    return probe ? probe : &fileSystem;
}

// The caller keeps the probe alive while anyone may still use a pointer got from current().
void KVStorageProbe::install(KVStorageProbe* probe)
{
    g_installed.storeRelease(probe);
}

QString KVStorageProbe::volumeOf(const QString& path) const
{
    const QString folder = nearestExistingFolder(path);
    if (folder.isEmpty())
        return QString();
    const QStorageInfo storage(folder);
    return storage.isValid() ? storage.rootPath() : QString();
}

bool KVStorageProbe::measure(const QString& path, qint64* totalBytes, qint64* freeBytes) const
{
    const QString folder = nearestExistingFolder(path);
    if (folder.isEmpty())
        return false;
    const QStorageInfo storage(folder);
    if (!storage.isValid() || !storage.isReady())
        return false;
    if (totalBytes)
        *totalBytes = storage.bytesTotal();
    if (freeBytes)
        *freeBytes = storage.bytesFree();
    return true;
}

QStringList KVStorageProbe::recordVolumes() const
{
    const QString systemRoot = QStorageInfo::root().rootPath();
    QStringList roots;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady() || volume.isReadOnly())
            continue;
        const QByteArray device = volume.device();
        // Keeps volumes backed by a device node; loop devices are mounted images.
        if (!device.startsWith("/dev/") || device.startsWith("/dev/loop"))
            continue;
        if (!isDiskFileSystem(volume.fileSystemType()))
            continue;
        const QString root = volume.rootPath();
        // The same root can be mounted more than once, so it is listed only the first time.
        if (root == systemRoot || roots.contains(root) || !QFileInfo(root).isWritable())
            continue;
        roots.append(root);
    }
    return roots;
}
