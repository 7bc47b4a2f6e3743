#include "app/kvstartup.h"

#include "app/kvbackupmerge.h"
#include "common/kvappinfo.h"
#include "common/kvappsettings.h"
#include "common/kvdatabase.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTranslator>

namespace {

Q_LOGGING_CATEGORY(lcStartUp, "kv.app")

constexpr QFileDevice::Permissions kOwnerReadWrite =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;

bool copyDefaultDatabase(const QString& programFolder, const QString& databasePath)
{
    if (!QFile::copy(QDir(programFolder).absoluteFilePath(QStringLiteral("default.db")), databasePath)) {
        qCWarning(lcStartUp) << "cannot create" << databasePath;
        return false;
    }
    QFile::setPermissions(databasePath, kOwnerReadWrite);
    return true;
}

// Replaces a file of the same name in folder by a copy of path, when path exists.
bool backUpFile(const QString& path, const QDir& folder)
{
    if (!QFile::exists(path))
        return true;
    const QString target = folder.absoluteFilePath(QFileInfo(path).fileName());
    QFile::remove(target);
    return QFile::copy(path, target);
}

} // namespace

QString KVStartUp::backupFolder()
{
    return QDir::home().absoluteFilePath(KVAppInfo::appName() + QStringLiteral("/backup"));
}

QString KVStartUp::databasePathFor(const QString& settingsPath)
{
    return KVDatabase::databasePathFor(settingsPath);
}

QString KVStartUp::updateConfigPath(const QString& settingsPath)
{
    return QFileInfo(settingsPath).absolutePath() + QStringLiteral("/OrvikUpdateCfg.ini");
}

int KVStartUp::prepareSettingsFile(const QString& programFolder)
{
    KVAppSettings* settings = Model_ServiceLocator::appSettings();
    const QString settingsPath = settings->fileName();
    if (QFile::exists(settingsPath))
        return 0;
    if (!QDir().mkpath(QFileInfo(settingsPath).absolutePath())) {
        qCWarning(lcStartUp) << "cannot create the folder of" << settingsPath;
        return FileFailure;
    }
    if (!QFile::copy(QDir(programFolder).absoluteFilePath(QStringLiteral("default.ini")), settingsPath)) {
        qCWarning(lcStartUp) << "cannot create" << settingsPath;
        return FileFailure;
    }
    // The factory file may be read-only in the program folder; the copy is the user's.
    QFile::setPermissions(settingsPath, QFile::permissions(settingsPath) | QFileDevice::WriteOwner
                                            | QFileDevice::WriteUser);
    const QDir backup(backupFolder());
    if (backup.exists())
        mergeSettingsFile(settingsPath, backup.absoluteFilePath(QFileInfo(settingsPath).fileName()), true);
    settings->sync();
    return 0;
}

int KVStartUp::prepareDatabaseFile(const QString& programFolder, bool* mergeFailed)
{
    if (mergeFailed)
        *mergeFailed = false;
    const QString databasePath = databasePathFor(Model_ServiceLocator::appSettings()->fileName());
    if (QFile::exists(databasePath))
        return 0;
    if (!copyDefaultDatabase(programFolder, databasePath))
        return FileFailure;
    const QDir backup(backupFolder());
    if (backup.exists()
        && !mergeDatabaseFile(databasePath, backup.absoluteFilePath(QFileInfo(databasePath).fileName()), true)) {
        // The merge left the factory copy untouched; starting again from "default.db" still
        // makes sure nothing half-copied survives. The backup stays for another try.
        qCWarning(lcStartUp) << "backed-up database could not be merged; starting from the factory database";
        if (mergeFailed)
            *mergeFailed = true;
        QFile::remove(databasePath);
        if (!copyDefaultDatabase(programFolder, databasePath))
            return FileFailure;
    }
    return 0;
}

int KVStartUp::prepareUpdateConfig(const QString& programFolder)
{
    const KVAppSettings* settings = Model_ServiceLocator::appSettings();
    if (!settings->isObrant && !settings->isTamsel)
        return 0;
    const QString path = updateConfigPath(settings->fileName());
    if (QFile::exists(path))
        return 0;
    if (!QFile::copy(QDir(programFolder).absoluteFilePath(QStringLiteral("OrvikUpdateCfg.ini")), path)) {
        qCWarning(lcStartUp) << "cannot create" << path;
        return FileFailure;
    }
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner | QFileDevice::WriteUser);
    return 0;
}

void KVStartUp::loadLanguage(QTranslator& translator, const QString& programFolder)
{
    const KVAppSettings* settings = Model_ServiceLocator::appSettings();
    const KVLanguage::Choice choice = KVLanguage::choose(settings->languageCurrent.uintValue(), *settings);
    const QString folder = QDir(programFolder).absolutePath();
    if (!choice.qtTranslation.isEmpty() && !translator.load(folder + choice.qtTranslation))
        qCDebug(lcStartUp) << "no Qt translation" << folder + choice.qtTranslation;
    // No file for this language in this edition: the bare folder reads as an empty table.
    KVLanguage::create(folder + choice.languageFile);
}

bool KVStartUp::backUpUserFiles()
{
    const QString folder = backupFolder();
    if (!QDir().mkpath(folder))
        return false;
    const QString settingsPath = Model_ServiceLocator::appSettings()->fileName();
    Model_ServiceLocator::appSettings()->sync();
    const bool settingsCopied = backUpFile(settingsPath, QDir(folder));
    const bool databaseCopied = backUpFile(databasePathFor(settingsPath), QDir(folder));
    return settingsCopied && databaseCopied;
}

void KVStartUp::shutDown(int result, const ShutdownSteps& steps)
{
    if (result == 0) {
        if (steps.writeExitLog)
            steps.writeExitLog();
        if (steps.releaseAdapter)
            steps.releaseAdapter();
    }
    KVLanguage::release();
    if (steps.finishServices)
        steps.finishServices();

    const KVAppSettings* settings = Model_ServiceLocator::appSettings();
    if (settings && !settings->installerUrl.isEmpty()) {
        if (!backUpUserFiles())
            qCWarning(lcStartUp) << "settings and database could not all be backed up before the update";
        if (steps.openInstaller)
            steps.openInstaller(QUrl(settings->installerUrl));
    }
}
