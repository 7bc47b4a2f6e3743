#pragma once

#include <QObject>
#include <QString>

// Measures the free space of volumes. The one instance is the disk-space monitor: moved to a
// thread of its own, it warns every 20 seconds while the volume of the video folder has less
// free space than the user's limit. Other code builds temporary objects only to measure.
class KVLocalDiskInfo : public QObject
{
    Q_OBJECT

public:
    explicit KVLocalDiskInfo(QObject* parent = nullptr);
    ~KVLocalDiskInfo() override;

    // The monitor, made on the first call (thread-safe); it has no parent.
    static KVLocalDiskInfo* instance();

    static constexpr int CheckIntervalMs = 20000;

    // Free space in MB (bytes >> 20) of the volume root; 0 when it cannot be measured.
    qint64 freeSpaceMB(const QString& root);
    // Size and free space in MB of the volume that holds path; false when it cannot be measured
    // (the outputs are then untouched).
    bool diskSpaceMB(const QString& path, qint64* totalMB, qint64* freeMB);
    // Whether the volume of path has less free space than "file/DiskFree"; emits
    // showMessageRequest with that volume when so. 0 MB means "not measured": no warning.
    bool checkDiskFree(const QString& path);

public Q_SLOTS:
    // Starts the check timer; run on the monitor's thread.
    void doWork();
    // Stops the check timer; the window's close waits for it.
    void wmQuit();

Q_SIGNALS:
    void showMessageRequest(QString drive);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    int m_timerId = 0;
};
