/*
 * Checks whether paths fit before a recording is requested, and afterwards renames files, limits
 * them to their owner and tells the user the outcome. A captured picture runs through
 * keepCapturedPicture, which saves it and then ends in keepWrittenFile or tellPictureNotSaved. The
 * functions share no state, and a message is dropped when there is no Model_MsgHelper instance.
 */
#include "playback/kvtilefiles.h"

#include "common/filesearch.h"
#include "common/filesearchrecovery.h"
#include "common/kvlanguage.h"
#include "devices/filesearchchannelpaths.h"
#include "devices/kvgroupchannel.h"
#include "platform/adapter/qkvadapterconstants.h"
#include "platform/adapter/qkvadapterrecords.h"
#include "platform/adapter/qrgbimageevent.h"
#include "widgets/model_msghelper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>

namespace {
constexpr int TextChannel = 1481;
} // namespace

namespace KvTileFiles {

namespace {
constexpr int TextCheckFolder = 9801;
} // namespace

bool fitsPathField(const QString& path, int field)
{
    // The path is measured in its native form, and field is the size of the whole buffer in bytes,
    // as the sizeof calls in recordPathsFit pass it.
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
    // Renames when the writing file exists and the final name is free, so a second call does
    // nothing here and a file already at path is not replaced.
    if (!writing.isEmpty() && QFile::exists(writing) && !QFile::exists(path))
        QFile::rename(writing, path);
    // Reached without a rename too, so a file that already had its own name is limited to its
    // owner as well.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void tellPictureNotSaved(const QString& failure, const QString& path)
{
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showMessage(failure + QLatin1Char(' ')
            + KVLanguage::text(TextCheckFolder)
                  .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath())));
}

void keepCapturedPicture(
    const QRGBImageEvent* picture, KVGroupChannel* channel, int code, const QString& failure)
{
    if (!(picture->flags() & KVImageFlagSave) || !channel)
        return;
    const QPixmap pixmap = QPixmap::fromImage(picture->GetImage());
    const QString path = FileSearch::pictureFilePathNow(channel, code);
    if (path.isEmpty())
        return;
    // For PNG, Qt reads the quality as a compression level: 100 means the least compression,
    // giving a larger file with the same pixels.
    if (pixmap.save(path, "PNG", 100))
        keepWrittenFile(path, Model_MsgHelper::PictureNotice);
    else
        tellPictureNotSaved(failure, path);
}

void showText(int number, const QString& argument)
{
    // A null argument leaves the text as it is, while an empty but non-null one still replaces %1.
    const QString text
        = argument.isNull() ? KVLanguage::text(number) : KVLanguage::text(number).arg(argument);
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showMessage(text);
}

void showRefusal(const KVGroupChannel* channel, int actionText)
{
    // NO counts from 0, so a channel with NO 4 is shown as 5.
    const int number = channel ? channel->NO + 1 : 0;
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showMessage(KVLanguage::text(TextChannel) + QLatin1Char(' ') + QString::number(number)
            + QLatin1Char(' ') + KVLanguage::text(actionText));
}

} // namespace KvTileFiles
