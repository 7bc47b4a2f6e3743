/*
 * Copies one file, sorts a failed attempt into a reason and reports the end of each request.
 */
#include "localplayback/filecopyworker.h"

#include <QFile>
#include <QFileInfo>

FileCopyWorker::FileCopyWorker()
    : QObject(nullptr)
{
}

FileCopyWorker::~FileCopyWorker() = default;

void FileCopyWorker::doCopy(const QString& from, const QString& to)
{
    int failure = 0;
    const QFileInfo destination(to);
    // exists() follows links and is false for a dangling one, so the link itself is tested too.
    if (destination.exists() || destination.isSymLink()) {
        failure = DestinationExists;
    } else if (!QFile::copy(from, to)) {
        // The copy never replaces a file: a destination that appeared meanwhile is kept too.
        QFile source(from);
        // Tested before the source, so an existing destination wins when both apply.
        if (QFileInfo::exists(to))
            failure = DestinationExists;
        else if (!QFileInfo(from).isFile() || !source.open(QIODevice::ReadOnly))
            failure = SourceUnreadable;
        else
            failure = DestinationUnwritable;
    }
    if (failure != 0)
        Q_EMIT copyFailed(from, to, failure);
    Q_EMIT copyFinished();
}
