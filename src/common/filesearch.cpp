#include "common/filesearch.h"

QStringList FileSearch::pictureSuffixes()
{
    return { QStringLiteral("png"), QStringLiteral("bmp"), QStringLiteral("tiff"), QStringLiteral("jpg") };
}

QStringList FileSearch::recordSuffixes()
{
    return { QStringLiteral("264") };
}

QString FileSearch::snapshotPathForRecord(const QString& recordPath)
{
    // Without a dot nothing of the path is kept: the result is the bare suffix.
    const qsizetype dot = recordPath.lastIndexOf(QLatin1Char('.'));
    return recordPath.left(dot + 1) + pictureSuffixes().constFirst();
}
