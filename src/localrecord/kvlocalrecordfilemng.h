#pragma once

#include <QDateTime>
#include <QObject>

class KVLocalRecordFileInfo;

// Keeps the scheduled recorder writing to a volume with room: before every pass it measures the
// current save path, moves on to the next usable one when it runs short, deletes the oldest
// recorded day when loop recording is due and nothing else is usable, and otherwise stops the
// recorder until a daily re-check finds room again.
class KVLocalRecordFileMng : public QObject
{
    Q_OBJECT
public:
    // Made on the first call (thread-safe) without a parent; lives until the process ends.
    static KVLocalRecordFileMng* instance();
    explicit KVLocalRecordFileMng(QObject* parent = nullptr);

    // A save path counts as usable while its volume has this much free or more.
    static constexpr qint64 UsableFreeMB = 3000;

    // Run by the recorder at the start of each pass, on its thread.
    void checkSavePath(bool stopped);
    // Run once by the status table's start-up fill.
    void resumeCheck();

    void checkCurrentSavePath();
    int nextSavePathIndex();
    void deleteOldestDay();
    bool noUsableSavePath();
    bool loopRecordingDue();
    static qint64 driveFreeMB(const QString& path);

    QDateTime lastCheckDay;

public Q_SLOTS:
    // The record management tab's Save, with the state of its loop-recording box.
    void dirFullNoRecordChanege(bool loopOn);

Q_SIGNALS:
    void switchLocalRecordFilepath();
    // false: no usable save path and no loop recording due; true: recording may go on.
    void DirFullSignal(bool available);
    void doWorkReq();

private:
    void moveToNextSavePath();
    // The file lies inside one of the save folders (never outside them, whatever the row says).
    static bool insideSaveFolder(const QString& absolutePath);
    // The oldest day that has a closed file the rotation may delete (inside a save folder);
    // invalid when there is none. Days whose files all lie elsewhere are passed over, or the
    // rotation would pick them again and again without freeing anything.
    static QDate oldestDeletableDay();
};
