// The file names that depend on the save paths of scheduled recording. They live with the save
// paths because the common area cannot see them; local recording and every later area link them.

#include "localrecord/filesearchsavepaths.h"
#include "common/filesearch.h"

#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "localrecord/kvtreemodel.h"
#include "widgets/model_msghelper.h"

#include <QDir>

namespace {

constexpr int TextNoFolder = 74;
constexpr int CaptureWhilePlayingCode = 512;

QString withSlash(QString folder)
{
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

} // namespace

QString FileSearch::makeDateFolder(const QDateTime& time)
{
    const QString root = KVTreeModel::instance()->currentSavePath();
    if (root.isEmpty())
        return QString();
    const QString folder = withSlash(root) + time.date().toString(QStringLiteral("yyyyMMdd"));
    if (!QDir(folder).exists() && !QDir().mkpath(folder))
        return QString();
    return folder;
}

QString FileSearch::makeFileBaseName(const QDateTime& time, KVGroupChannel* channel, int code)
{
    KVGroupDevice* groupDevice = channel ? channel->groupDevice() : nullptr;
    if (!groupDevice)
        return QString();
    const QString folder = makeDateFolder(time);
    if (folder.isEmpty())
        return QString();
    return makeFreeFileBaseName(
        withSlash(folder), groupDevice->Name, channel->Name, code, groupDevice->ID, channel->ID, time);
}

QString FileSearch::recordFilePathInSavePath(const QDateTime& time, KVGroupChannel* channel, int code)
{
    const QString base = makeFileBaseName(time, channel, code);
    return base.isEmpty() ? QString() : QDir::toNativeSeparators(base) + QStringLiteral(".264");
}

QString FileSearch::pictureFilePathForRecord(const QString& recordPath)
{
    const NameParts parts = readFileName(recordPath);
    if (!parts.valid)
        return QString();
    const QDateTime now = QDateTime::currentDateTime();
    const QString folder = makeSettingsDateFolder(now, 0);
    if (folder.isEmpty()) {
        // A folder that cannot be made is not told; a missing root is.
        const KVAppSettings* settings = KVAppSettings::instance();
        if ((!settings || settings->picturePath.stringValue().isEmpty()) && Model_MsgHelper::instance())
            Model_MsgHelper::instance()->showMessage(KVLanguage::text(TextNoFolder));
        return QString();
    }
    const QString named = withSlash(folder) + parts.names + QLatin1Char('_')
        + QString::number(CaptureWhilePlayingCode) + QLatin1Char('_') + parts.deviceId + QLatin1Char('_')
        + parts.channelId + QLatin1Char('_');
    // Counters live in memory only: a picture of an earlier run may hold the stamp.
    QString base;
    for (int tries = 0; tries < 10000; ++tries) {
        base = named + makeTimeStamp(now);
        if (baseNameIsFree(base))
            break;
    }
    return base + QStringLiteral(".png");
}
