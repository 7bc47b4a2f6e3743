#include "playback/kvtilefiles.h"

#include "common/filesearch.h"
#include "common/kvlanguage.h"
#include "devices/filesearchchannelpaths.h"
#include "devices/kvgroupchannel.h"
#include "platform/adapter/qkvadapterconstants.h"
#include "platform/adapter/qkvadapterrecords.h"
#include "platform/adapter/qrgbimageevent.h"
#include "widgets/model_msghelper.h"

#include <QDir>
#include <QFile>
#include <QPixmap>

namespace {
constexpr int TextChannel = 1481;
} // namespace

namespace KvTileFiles {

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

bool keepCapturedPicture(const QRGBImageEvent* picture, KVGroupChannel* channel, int code)
{
    if (!(picture->flags() & KVImageFlagSave) || !channel)
        return true;
    const QPixmap pixmap = QPixmap::fromImage(picture->GetImage());
    const QString path = FileSearch::pictureFilePathNow(channel, code);
    if (path.isEmpty())
        return true;
    if (!pixmap.save(path, "PNG", 100))
        return false;
    keepWrittenFile(path, Model_MsgHelper::PictureNotice);
    return true;
}

void showText(int number)
{
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showMessage(KVLanguage::text(number));
}

void showRefusal(const KVGroupChannel* channel, int actionText)
{
    const int number = channel ? channel->NO + 1 : 0;
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showMessage(KVLanguage::text(TextChannel) + QLatin1Char(' ') + QString::number(number)
            + QLatin1Char(' ') + KVLanguage::text(actionText));
}

} // namespace KvTileFiles
