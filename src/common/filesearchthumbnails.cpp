// Thumbnails of record files: the companion picture beside the file, or one the library makes.

#include "common/filesearch.h"

#include "platform/adapter/qkvosadapter.h"

#include <QFileInfo>

#include <cstring>

QString FileSearch::thumbnailForRecord(const QString& recordPath, bool create)
{
    const qsizetype dot = recordPath.lastIndexOf(QLatin1Char('.'));
    const QString base = recordPath.left(dot + 1);
    for (const QString& suffix : pictureSuffixes()) {
        const QString picture = base + suffix;
        if (QFileInfo(picture).isFile())
            return picture;
    }
    return create ? createThumbnail(recordPath) : QString();
}

QString FileSearch::createThumbnail(const QString& recordPath)
{
    const QString picture = snapshotPathForRecord(recordPath);
    RecordThumbnailRequest request;
    std::memset(&request, 0, sizeof(request));
    // A path cut to the field would name another file: the library is not asked at all.
    if (!fillCharBuffer(request.recordPath, recordPath, int(sizeof(request.recordPath)))
        || !fillCharBuffer(request.picturePath, picture, int(sizeof(request.picturePath))))
        return QString();
    QKVAdapterCreatePicbylocalFile(&request);
    return QFileInfo(picture).isFile() ? picture : QString();
}
