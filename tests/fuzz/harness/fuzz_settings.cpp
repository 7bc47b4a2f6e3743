// The user's settings file as start-up meets it: checked for damage, and when it is taken, every
// value the client reads from it through its settings items, the language choice included. The
// same input is also read as the factory defaults file, the other settings file start-up reads.
#include "common/kvappinfo.h"
#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "fuzzsupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSettings>

namespace {

void readEveryValue(const KVAppSettings& settings)
{
    const KVSettingItem* items[] = { &settings.twoLevelPermission, &settings.autoCreateSuper,
        &settings.languageMask, &settings.languageCurrent, &settings.fullScreen, &settings.windowSize,
        &settings.logKeepingTime, &settings.autoLogin, &settings.autoLoginUserName,
        &settings.enableMultiSound, &settings.autoOpenSound, &settings.liveViewStatus, &settings.picturePath,
        &settings.videoPath, &settings.diskFree, &settings.recordType, &settings.isSetDiskFree,
        &settings.logPath, &settings.motionDetectionSound, &settings.videoExceptionSound,
        &settings.alarmInputSound, &settings.deviceExceptionSound, &settings.screenAutoSwitchInterval,
        &settings.screenAutoSwitchForceSync, &settings.screenAutoSwitchIsOn, &settings.alarmSubscribedDevices,
        &settings.localRecordSaveIsCover, &settings.localRecordDurationDays };
    // Each item is read as the type of its default, as its readers do.
    for (const KVSettingItem* item : items) {
        switch (item->defaultValue().typeId()) {
        case QMetaType::Bool:
            (void)item->boolValue();
            break;
        case QMetaType::Int:
            (void)item->intValue();
            break;
        case QMetaType::UInt:
            (void)item->uintValue();
            break;
        case QMetaType::QSize:
            (void)item->sizeValue();
            break;
        case QMetaType::QVariantList:
            for (const QVariant& value : item->listValue())
                (void)value.toLongLong();
            break;
        default:
            (void)item->stringValue();
            break;
        }
    }
    (void)KVLanguage::choose(settings.languageCurrent.uintValue(), settings);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    KvFuzz::initialize(argc, argv, KvFuzz::App::Core);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KVAppSettings* settings = KVAppSettings::instance();
    const QString path = settings->fileName();
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
            qFatal("cannot write %s", qPrintable(path));
        // A time of its own for every input: the shared settings object reads the file again
        // only when its size or time changed.
        static qint64 inputs = 0;
        file.setFileTime(
            QDateTime::fromSecsSinceEpoch(1000000000 + ++inputs), QFileDevice::FileModificationTime);
    }
    {
        // Start-up takes what it finds there without a damage check.
        const KVFactoryDefaults defaults = KVFactoryDefaults::read(path);
        (void)defaults.companyName.size();
        (void)defaults.version.size();
    }
    if (!KVAppSettings::fileDamage(path).isEmpty())
        return 0;
    {
        QMutexLocker locker(&KVAppSettings::mutex());
        KVAppSettings::settings()->sync();
    }
    readEveryValue(*settings);
    return 0;
}
