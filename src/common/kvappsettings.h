#pragma once

#include "common/kvsettingitem.h"

#include <QMutexLocker>
#include <QString>

#include <mutex>

class QSettings;

// The process-wide settings: the edition flags, the values start-up takes from the factory
// defaults, and the fixed table of setting items of the user settings file. Reached through
// Model_ServiceLocator::appSettings(); the first use must come after main has filled
// KVAppInfo (the data folders and path defaults depend on the application name).
class KVAppSettings
{
public:
    KVAppSettings();
    ~KVAppSettings();
    KVAppSettings(const KVAppSettings&) = delete;
    KVAppSettings& operator=(const KVAppSettings&) = delete;

    // The one instance, made on first call; null once it was destroyed at process exit.
    static KVAppSettings* instance();

    // The shared user settings file (ini format, user scope, organisation
    // KVAppInfo::companyName, application KVAppInfo::settingsAppName). QSettings is reentrant
    // but not thread-safe: whoever uses it directly must hold mutex() meanwhile.
    static QSettings* settings();
    // A standard mutex: the thread sanitizer sees its locking, which QRecursiveMutex does inside
    // Qt's own uninstrumented library.
    static std::recursive_mutex& mutex();

    // Locked shortcuts on the shared settings file.
    static QVariant value(const QString& key, const QVariant& defaultValue = QVariant());
    static void setValue(const QString& key, const QVariant& value);
    static void remove(const QString& key);

    QString fileName() const;
    // Why the file at path cannot be the settings file (binary data, not UTF-8 text); empty
    // when it can, also when it is absent or cannot be read.
    static QString fileDamage(const QString& path);
    // Writes pending changes; the file is left readable and writable by its owner only.
    void sync();

    // Sets the edition flags from the company name (exact, case-sensitive; an unknown name
    // selects the Pellundra edition) and stores the factory values. Called once by main.
    void setCompany(const QString& company, const QString& version, bool alarmSound);

    // Edition flags, in their fixed order.
    bool isGalvo = false;
    bool isTamsel = false;
    bool isObrant = false;
    bool isEdition3 = false;
    bool isEdition4 = false;
    bool isFostrel = false;
    bool isPellundra = false;
    bool isEdition7 = false;
    bool isVelmont = false;
    bool isKestrin = false;
    bool isPelorn = false;
    bool isNimbi = false;
    bool isZemro = false;
    bool isTessaly = false;
    bool isCorvadel = false;
    bool isPexa = false;
    bool isDravent = false;

    QString companyName;
    QString version;
    // "file:///" address of a downloaded installer; main opens it at exit.
    QString installerUrl;
    bool alarmSound = false;
    bool channels128 = false;
    int customCode = 15;

    KVSettingItem twoLevelPermission;
    KVSettingItem autoCreateSuper;
    KVSettingItem languageMask;
    KVSettingItem languageCurrent;
    KVSettingItem fullScreen;
    KVSettingItem windowSize;
    KVSettingItem logKeepingTime;
    KVSettingItem autoLogin;
    KVSettingItem autoLoginUserName;
    KVSettingItem enableMultiSound;
    KVSettingItem autoOpenSound;
    KVSettingItem liveViewStatus;
    KVSettingItem picturePath;
    KVSettingItem videoPath;
    KVSettingItem diskFree;
    KVSettingItem recordType;
    KVSettingItem isSetDiskFree;
    KVSettingItem logPath;
    KVSettingItem motionDetectionSound;
    KVSettingItem videoExceptionSound;
    KVSettingItem alarmInputSound;
    KVSettingItem deviceExceptionSound;
    KVSettingItem screenAutoSwitchInterval;
    KVSettingItem screenAutoSwitchForceSync;
    KVSettingItem screenAutoSwitchIsOn;
    KVSettingItem alarmSubscribedDevices;
    KVSettingItem localRecordSaveIsCover;
    KVSettingItem localRecordDurationDays;

private:
    void clearEditionFlags();
};
