#include "playback/kvtilefiles.h"

#include "common/filesearch.h"
#include "common/filesearchrecovery.h"
#include "common/kvlanguage.h"
#include "platform/adapter/qkvadapterrecords.h"
#include "widgets/model_msghelper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace KvTileFiles {

namespace {
constexpr int TextCheckFolder = 9801;
} // namespace

bool fitsPathField(const QString& path, int field)
{
    return FileSearch::fitsCharBuffer(QDir::toNativeSeparators(path), field);
}

bool recordPathsFit(const QString& recordPath, const QString& snapshotPath)
{
    return fitsPathField(recordPath, int(sizeof(LocalRecordRequest::recordPath)))
        && fitsPathField(snapshotPath, int(sizeof(LocalRecordRequest::picturePath)));
}

void keepWrittenFile(const QString& path, int noticeKind)
{
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showFileMessage(path, noticeKind);
}

void finishRecordFile(const QString& path)
{
    const QString writing = FileSearch::writingPathFor(path);
    if (!writing.isEmpty() && QFile::exists(writing) && !QFile::exists(path))
        QFile::rename(writing, path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void tellPictureNotSaved(const QString& failure, const QString& path)
{
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showMessage(failure + QLatin1Char(' ')
            + KVLanguage::text(TextCheckFolder)
                  .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath())));
}

} // namespace KvTileFiles
