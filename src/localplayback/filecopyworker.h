#pragma once

#include <QObject>
#include <QString>

// Copies one file per request on the thread it was moved to. A destination that exists is never
// overwritten.
class FileCopyWorker : public QObject
{
    Q_OBJECT

public:
    // Why a file was not copied.
    enum Failure { DestinationExists = 1, SourceUnreadable = 2, DestinationUnwritable = 3 };
    Q_ENUM(Failure)

    FileCopyWorker();
    ~FileCopyWorker() override;

public Q_SLOTS:
    void doCopy(const QString& from, const QString& to);

Q_SIGNALS:
    // Emitted before copyFinished() when the file was not copied.
    void copyFailed(const QString& from, const QString& to, int failure);
    // Emitted once per request, whatever came of it.
    void copyFinished();
};
