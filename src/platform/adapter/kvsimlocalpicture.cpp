// The picture the library makes of a local record file: the first frame a decoder can start
// from, written as PNG before the call returns. A file the simulation cannot read (another
// writer's format, damaged before its first key frame, missing) gives no picture at all.

#include "kvadaptercore.h"
#include "kvadapterlogging.h"
#include "kvsimfiledecoder.h"
#include "qkvosadapter.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>

#include <cstring>

namespace {

// A path field of a request record: zero-terminated within its size, else not taken at all.
QString pathField(const char* field, size_t size)
{
    const void* end = std::memchr(field, 0, size);
    if (!end)
        return QString();
    return QString::fromUtf8(field, qsizetype(static_cast<const char*>(end) - field));
}

bool writePicture(const QString& recordPath, const QString& picturePath)
{
    const KVRecordFileFrames frames = kvReadRecordFileFrames(recordPath);
    if (!frames.readable || frames.times.isEmpty())
        return false;
    KVRecordFileDecoder decoder;
    if (!decoder.open(recordPath, frames))
        return false;
    const int first = frames.keyFrames.isEmpty() ? 0 : frames.keyFrames.constFirst();
    const QImage picture = decoder.picture(first);
    decoder.close();
    if (picture.isNull())
        return false;
    // Written whole or not at all: a half-written picture would pass for a thumbnail.
    QSaveFile file(picturePath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!picture.save(&file, "PNG")) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

int QKVAdapterCreatePicbylocalFile(const RecordThumbnailRequest* request)
{
    if (!request)
        return KVAdapterFailure;
    int forced = 0;
    if (KVAdapterCore::instance().enterCall("QKVAdapterCreatePicbylocalFile", nullptr, {}, &forced))
        return forced;
    const QString recordPath = pathField(request->recordPath, sizeof(request->recordPath));
    const QString picturePath = pathField(request->picturePath, sizeof(request->picturePath));
    if (recordPath.isEmpty() || picturePath.isEmpty() || !QFileInfo(recordPath).isFile())
        return KVAdapterFailure;
    if (!writePicture(recordPath, picturePath)) {
        qCDebug(lcAdapter) << "no picture made of" << QDir::toNativeSeparators(recordPath);
        return KVAdapterFailure;
    }
    return KVAdapterSuccess;
}
