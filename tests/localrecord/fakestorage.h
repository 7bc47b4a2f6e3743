/*
 * Answers disk-space questions from a table that a test fills: a path resolves to the longest
 * registered root containing it, and that root's MB figures are returned as bytes. The constructor
 * installs the object and the destructor installs null, so it has to outlive the code that
 * measures through it. The volume table is guarded by a mutex and the measurement count is atomic.
 */
#pragma once

#include "localrecord/kvstorageprobe.h"

#include <QAtomicInt>
#include <QDir>
#include <QMap>
#include <QMutex>

// Volumes as a test says they are: each registered folder is a volume root with the size and
// free space given in MB. Installed while it exists.
class FakeStorage : public KVStorageProbe
{
public:
    FakeStorage() { install(this); }
    ~FakeStorage() override { install(nullptr); }

    void setVolume(const QString& root, qint64 totalMB, qint64 freeMB)
    {
        QMutexLocker locker(&m_lock);
        m_volumes.insert(QDir::cleanPath(root), { totalMB, freeMB });
    }
    void setFree(const QString& root, qint64 freeMB)
    {
        QMutexLocker locker(&m_lock);
        // A root not yet registered is added here with a total of 0 MB.
        m_volumes[QDir::cleanPath(root)].second = freeMB;
    }
    void setRecordVolumes(const QStringList& roots) { m_recordVolumes = roots; }
    int measurements() const { return m_measurements.loadRelaxed(); }

    QString volumeOf(const QString& path) const override
    {
        QMutexLocker locker(&m_lock);
        const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
        QString best;
        for (auto it = m_volumes.cbegin(); it != m_volumes.cend(); ++it) {
            const QString& root = it.key();
            // The added slash keeps /vol1 from claiming /vol10/a. With /a and /a/b registered,
            // /a/b/c goes to /a/b.
            if ((clean == root || clean.startsWith(root + QLatin1Char('/'))) && root.size() > best.size())
                best = root;
        }
        return best;
    }
    bool measure(const QString& path, qint64* totalBytes, qint64* freeBytes) const override
    {
        // Counted before the lookup, so failed measurements count too.
        m_measurements.ref();
        // volumeOf locks m_lock itself, so it must run before the lock below.
        const QString root = volumeOf(path);
        QMutexLocker locker(&m_lock);
        if (root.isEmpty())
            return false;
        const auto sizes = m_volumes.value(root);
        if (totalBytes)
            *totalBytes = sizes.first << 20;
        if (freeBytes)
            *freeBytes = (sizes.second << 20) + 1000; // a little over: MB are rounded down
        return true;
    }
    QStringList recordVolumes() const override { return m_recordVolumes; }

private:
    mutable QMutex m_lock;
    QMap<QString, QPair<qint64, qint64>> m_volumes;
    QStringList m_recordVolumes;
    mutable QAtomicInt m_measurements;
};
