/*
 * Sets up the data folders and the table of setting items, and gives locked access to one shared
 * ini file. Two globals made on first use carry the state: the KVAppSettings object with its flags
 * and items, and the QSettings behind the static accessors, which work without the former. Both
 * depend on names in KVAppInfo, which must be filled by then. The shared QSettings is used here
 * only under one recursive mutex, while the flags and plain members carry no lock.
 */
#include "common/kvappsettings.h"

#include "common/kvappinfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGlobalStatic>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QSettings>
#include <QSize>
#include <QStringDecoder>

#include <algorithm>

namespace {

Q_LOGGING_CATEGORY(lcAppSettings, "kv.common")

QString homeAppFolder()
{
    // With an empty application name this is the home folder itself, and the data folders would
    // land straight in it.
    return QDir::home().absoluteFilePath(KVAppInfo::appName());
}

// The program folder, ending with "/", for the default alarm sound files.
QString programFolderWithSlash()
{
    const QString path = QCoreApplication::applicationFilePath();
    // For "/opt/app/Viewer" the last slash is at 8, so the first 9 characters stay: "/opt/app/".
    // Without a slash the index is -1 and the result is empty.
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The names are read once, when the global is made; a later change in KVAppInfo does not move the
// settings to another file.
struct SharedSettings
{
    SharedSettings()
        : settings(QSettings::IniFormat, QSettings::UserScope, KVAppInfo::companyName(),
                   KVAppInfo::settingsAppName())
    {
    }
    QSettings settings;
};

Q_GLOBAL_STATIC(KVAppSettings, s_appSettings)
Q_GLOBAL_STATIC(SharedSettings, s_sharedSettings)


constexpr QFileDevice::Permissions kOwnerOnlyFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser
    | QFileDevice::WriteUser | QFileDevice::ExeUser;
constexpr QFileDevice::Permissions kOwnerOnlyFile =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;

// The settings file may have come from a copy of the factory file, which carries the program
// folder's permissions; the user's copy is the user's alone.
void keepToOwner(const QString& path)
{
    // No permissions at all is what an absent file reports, and it is left alone. The mask only
    // takes rights away: 0644 becomes 0600, while a read-only 0444 becomes 0400 and does not gain
    // write access.
    const QFileDevice::Permissions permissions = QFile::permissions(path);
    if (permissions && (permissions & ~kOwnerOnlyFile))
        QFile::setPermissions(path, permissions & kOwnerOnlyFile);
}

} // namespace

KVAppSettings::KVAppSettings()
{
    // The user's pictures, video and logs are nobody else's business: folders made here are
    // the owner's only (folders that already exist keep what the user gave them).
    const QString appPath = homeAppFolder();
    // mkdir makes a single level, so this folder has to exist before the five inside it can be
    // made.
    if (!QDir(appPath).exists())
        QDir().mkdir(appPath, kOwnerOnlyFolder);
    QDir appFolder(appPath);
    const QString picture = appFolder.absoluteFilePath(QStringLiteral("picture"));
    const QString video = appFolder.absoluteFilePath(QStringLiteral("video"));
    const QString config = appFolder.absoluteFilePath(QStringLiteral("config"));
    const QString log = appFolder.absoluteFilePath(QStringLiteral("log"));
    const QString alarmConfig = appFolder.absoluteFilePath(QStringLiteral("alarmConfig"));
    // A folder that cannot be made is left to the writers of files in it to notice.
    for (const QString& folder : {picture, video, config, log, alarmConfig}) {
        if (!QDir(folder).exists())
            QDir().mkdir(folder, kOwnerOnlyFolder);
    }

    clearEditionFlags();
    alarmSound = false;
    installerUrl.clear();

    const QString alarmWav = programFolderWithSlash() + QLatin1String("Alarm.WAV");
    // Keys have the section/name form of QSettings, and the second argument is the default.
    // Renaming a key leaves what users stored under the old one unread.
    twoLevelPermission = KVSettingItem(QStringLiteral("function-customize/two_level_permission"), false);
    autoCreateSuper = KVSettingItem(QStringLiteral("function-customize/auto_create_super"), false);
    languageMask = KVSettingItem(QStringLiteral("function-customize/LanguageMask"), 0u);
    languageCurrent = KVSettingItem(QStringLiteral("function-customize/LanguageCurrent"), 0u);
    fullScreen = KVSettingItem(QStringLiteral("mainwindow/fullscreen"), false);
    windowSize = KVSettingItem(QStringLiteral("mainwindow/size"), QSize(1024, 768));
    logKeepingTime = KVSettingItem(QStringLiteral("gen/logkeepingtime"), 0);
    autoLogin = KVSettingItem(QStringLiteral("gen/autologin"), false);
    autoLoginUserName = KVSettingItem(QStringLiteral("autoLogin/username"), QString());
    enableMultiSound = KVSettingItem(QStringLiteral("gen/enablemultisound"), false);
    autoOpenSound = KVSettingItem(QStringLiteral("gen/autoopensound"), false);
    liveViewStatus = KVSettingItem(QStringLiteral("gen/liveviewstatus"), true);
    picturePath = KVSettingItem(QStringLiteral("file/picture"), picture);
    videoPath = KVSettingItem(QStringLiteral("file/video"), video);
    diskFree = KVSettingItem(QStringLiteral("file/DiskFree"), 600);
    recordType = KVSettingItem(QStringLiteral("file/RecordType"), 0);
    isSetDiskFree = KVSettingItem(QStringLiteral("file/IsSetDiskFree"), true);
    logPath = KVSettingItem(QStringLiteral("file/log"), log);
    motionDetectionSound = KVSettingItem(QStringLiteral("sound/motiondetection"), alarmWav);
    videoExceptionSound = KVSettingItem(QStringLiteral("sound/videoexception"), alarmWav);
    alarmInputSound = KVSettingItem(QStringLiteral("sound/alarminput"), alarmWav);
    deviceExceptionSound = KVSettingItem(QStringLiteral("sound/deviceexception"), alarmWav);
    screenAutoSwitchInterval = KVSettingItem(QStringLiteral("screenAutoSwitch/interval"), 1);
    screenAutoSwitchForceSync = KVSettingItem(QStringLiteral("screenAutoSwitch/forceSync"), false);
    screenAutoSwitchIsOn = KVSettingItem(QStringLiteral("screenAutoSwitch/isOn"), false);
    alarmSubscribedDevices = KVSettingItem(QStringLiteral("alarmSubscribedDevice/values"), QVariantList());
    localRecordSaveIsCover = KVSettingItem(QStringLiteral("localRecord/saveIsCover"), true);
    localRecordDurationDays = KVSettingItem(QStringLiteral("localRecord/durationDays"), 30);
}

KVAppSettings::~KVAppSettings() = default;

KVAppSettings* KVAppSettings::instance()
{
    return s_appSettings();
}

QSettings* KVAppSettings::settings()
{
    // The pointer leads into the global object, so callers must not delete it. The accessors below
    // check for null because they may still be called while the process exits.
    SharedSettings* shared = s_sharedSettings();
    return shared ? &shared->settings : nullptr;
}

std::recursive_mutex& KVAppSettings::mutex()
{
    // Recursive, so that a thread holding the lock for direct work on settings() can still call
    // value() or setValue(); a plain mutex would deadlock there.
    static std::recursive_mutex lock;
    return lock;
}

QVariant KVAppSettings::value(const QString& key, const QVariant& defaultValue)
{
    QMutexLocker locker(&mutex());
    QSettings* shared = settings();
    return shared ? shared->value(key, defaultValue) : defaultValue;
}

void KVAppSettings::setValue(const QString& key, const QVariant& value)
{
    // Once the shared settings are gone the write is dropped without a message.
    QMutexLocker locker(&mutex());
    if (QSettings* shared = settings())
        shared->setValue(key, value);
}

void KVAppSettings::remove(const QString& key)
{
    // QSettings also removes the keys below the given one: "file" would take "file/picture" and
    // "file/video" with it, and an empty key clears everything.
    QMutexLocker locker(&mutex());
    if (QSettings* shared = settings())
        shared->remove(key);
}

QString KVAppSettings::fileDamage(const QString& path)
{
    const QFileInfo info(path);
    // An absent file counts as undamaged, since a first start has none yet.
    if (!info.exists())
        return QString();
    if (!info.isFile())
        return QStringLiteral("%1 is not a file").arg(QDir::toNativeSeparators(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Unreadable is no proof of damage: the file stays where it is.
        qCWarning(lcAppSettings) << "cannot read" << path << file.errorString();
        return QString();
    }
    // The client writes its settings as UTF-8 text and escapes every control character, so
    // raw control bytes or broken UTF-8 mean the file is not what the client wrote.
    const QByteArray content = file.readAll();
    const auto control = std::find_if(content.cbegin(), content.cend(), [](char c) {
        // Plain char may be signed: 0xC3, the lead byte of many accented letters, would then be
        // -61 and pass for a control character. Bytes from 0x80 up are left to the UTF-8 check
        // below.
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || byte == 0x7f;
    });
    // The reported position counts from 0, so a zero byte right after "ab" is byte 2.
    if (control != content.cend())
        return QStringLiteral("%1 holds binary data at byte %2")
            .arg(QDir::toNativeSeparators(path))
            .arg(control - content.cbegin());
    // The call operator only returns a proxy; decoding happens on conversion to QString. Without
    // that conversion hasError() would have nothing to report.
    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)QString(utf8(content));
    if (utf8.hasError())
        return QStringLiteral("%1 is not UTF-8 text").arg(QDir::toNativeSeparators(path));
    return QString();
}

QString KVAppSettings::fileName() const
{
    QMutexLocker locker(&mutex());
    QSettings* shared = settings();
    return shared ? shared->fileName() : QString();
}

void KVAppSettings::sync()
{
    QMutexLocker locker(&mutex());
    if (QSettings* shared = settings()) {
        // The write comes first because it may create the file, and permissions can only be cut on
        // a file that exists.
        shared->sync();
        keepToOwner(shared->fileName());
    }
}

void KVAppSettings::clearEditionFlags()
{
    // Every edition flag has to be listed here: setCompany relies on this to drop the previous
    // choice, and a flag left out would survive a second call.
    isGalvo = isTamsel = isObrant = isEdition3 = isEdition4 = isFostrel = isPellundra = false;
    isEdition7 = isVelmont = isKestrin = isPelorn = isNimbi = isZemro = isTessaly = false;
    isCorvadel = isPexa = isDravent = false;
}

void KVAppSettings::setCompany(const QString& company, const QString& version, bool alarmSound)
{
    customCode = 15;
    clearEditionFlags();
    // Three branches set isPellundra beside a flag of their own, so that flag alone does not tell
    // which name was given: isDravent comes with isPellundra, while isPexa stands alone. Code that
    // treats such an edition differently must test its own flag first.
    const auto is = [&company](const char* name) { return company == QLatin1String(name); };
    if (is("Obrant"))
        isObrant = true;
    else if (is("Tamsel"))
        isTamsel = true;
    else if (is("Pellundra"))
        isPellundra = true;
    else if (is("Velmont"))
        isVelmont = true;
    else if (is("Kestrin"))
        isKestrin = true;
    else if (is("Pelorn"))
        isPelorn = true;
    else if (is("Nimbi"))
        isNimbi = true;
    else if (is("Fostrel"))
        isFostrel = true;
    else if (is("Zemro"))
        isZemro = true;
    else if (is("Galvo"))
        isGalvo = true;
    else if (is("Tessaly"))
        isTessaly = isPellundra = true;
    else if (is("Corvadel"))
        isCorvadel = isPellundra = true;
    else if (is("Pexa"))
        isPexa = true;
    else if (is("Dravent"))
        isDravent = isPellundra = true;
    else
        isPellundra = true;

    // The name is stored as given, even when it was unknown and the fallback flag was chosen.
    // KVAppInfo::companyName() is a separate string and stays unchanged.
    companyName = company;
    this->version = version;
    this->alarmSound = alarmSound;
    channels128 = false;
    qCDebug(lcAppSettings).noquote() << "int " << int(alarmSound) << version << company;
}
