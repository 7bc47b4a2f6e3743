// The file names of a channel's pictures and record files. They need the channel and its group
// device, which the common area cannot see, so they are built with the channels: every area that
// takes pictures or records (live view, playback, alarms) links the devices anyway.

#include "devices/filesearchchannelpaths.h"
#include "common/filesearch.h"

#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "widgets/model_msghelper.h"

#include <QDir>
#include <QFileInfo>

namespace {

constexpr int TextNoFolder = 74;
constexpr int TextFolderNotWritable = 9772;

QString baseName(const QDateTime& time, KVGroupChannel* channel, int code)
{
    KVGroupDevice* groupDevice = channel ? channel->groupDevice() : nullptr;
    if (!groupDevice)
        return QString();
    QString folder = FileSearch::makeSettingsDateFolder(time, code & 1);
    // A folder that cannot be made or written to is told with its name, as a missing root is:
    // otherwise the file would silently never come.
    if (folder.isEmpty() || !QFileInfo(folder).isWritable()) {
        const KVAppSettings* settings = KVAppSettings::instance();
        QString root = !settings ? QString()
            : (code & 1)         ? settings->videoPath.stringValue()
                                 : settings->picturePath.stringValue();
        if (Model_MsgHelper* helper = Model_MsgHelper::instance()) {
            if (root.isEmpty()) {
                helper->showMessage(KVLanguage::text(TextNoFolder));
            } else {
                if (!root.endsWith(QLatin1Char('/')))
                    root += QLatin1Char('/');
                const QString dated = root + time.date().toString(QStringLiteral("yyyyMMdd"));
                helper->showMessage(
                    KVLanguage::text(TextFolderNotWritable).arg(QDir::toNativeSeparators(dated)));
            }
        }
        return QString();
    }
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return FileSearch::makeFreeFileBaseName(
        folder, groupDevice->Name, channel->Name, code, groupDevice->ID, channel->ID, time);
}

} // namespace

QString FileSearch::pictureFilePath(const QDateTime& time, KVGroupChannel* channel, int code)
{
    const QString base = baseName(time, channel, code);
    return base.isEmpty() ? QString() : base + QStringLiteral(".png");
}

QString FileSearch::pictureFilePathNow(KVGroupChannel* channel, int code)
{
    return pictureFilePath(QDateTime::currentDateTime(), channel, code);
}

QString FileSearch::recordFilePath(const QDateTime& time, KVGroupChannel* channel, int code)
{
    const QString base = baseName(time, channel, code);
    return base.isEmpty() ? QString() : QDir::toNativeSeparators(base) + QStringLiteral(".264");
}

QString FileSearch::recordFilePathNow(KVGroupChannel* channel, int code)
{
    return recordFilePath(QDateTime::currentDateTime(), channel, code);
}

// Base names for writers that add their own suffix.
QString FileSearch::makeSettingsFileBaseName(const QDateTime& time, KVGroupChannel* channel, int code)
{
    return baseName(time, channel, code);
}

QString FileSearch::makeSettingsFileBaseNameNow(KVGroupChannel* channel, int code)
{
    return baseName(QDateTime::currentDateTime(), channel, code);
}
