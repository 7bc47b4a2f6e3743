#include "app/kvstartup.h"

#include "app/kvbackupmerge.h"
#include "common/kvappinfo.h"
#include "common/kvappsettings.h"
#include "common/kvdatabase.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QStringDecoder>
#include <QTranslator>

#include <algorithm>
#include <utility>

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

// Texts of the notices.
constexpr int kDatabaseUnavailableText = 2601;
constexpr int kDatabaseDamagedText = 2603;
constexpr int kSettingsReplacedText = 2604;
constexpr int kSettingsUnusableText = 2605;
constexpr int kLanguageFallbackText = 2606;

QList<KVStartUp::Notice>& pendingList()
{
    static QList<KVStartUp::Notice> notices;
    return notices;
}

KVStartUp::NoticeSink& noticeSink()
{
    static KVStartUp::NoticeSink sink;
    return sink;
}

// Collects a notice for reportNotices(). Warnings and critical ones go to the log at once, so
// they are on record even when never shown; the text table logs its own fallback.
void addNotice(KVStartUp::Notice::Severity severity, int textId, const QStringList& args,
               const QString& detail = QString())
{
    if (severity != KVStartUp::Notice::Information)
        qCWarning(lcStartUp).noquote() << "start-up notice" << textId << args.join(QLatin1String(", "))
                                       << detail;
    pendingList().append({severity, textId, args, detail});
}

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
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

void KVStartUp::setNoticeSink(NoticeSink sink)
{
    noticeSink() = std::move(sink);
}

QList<KVStartUp::Notice> KVStartUp::pendingNotices()
{
    return pendingList();
}

void KVStartUp::reportNotices(const std::function<void(const QString&)>& popupNote)
{
    const QList<Notice> notices = std::exchange(pendingList(), {});
    if (notices.isEmpty())
        return;
    // A notice may come before the text table exists (or after it was released).
    KVLanguage english;
    const auto textOf = [&english](int id) {
        const QString text = KVLanguage::text(id);
        if (!text.isEmpty())
            return text;
        if (english.count == 0)
            english.load(KVLanguage::builtInPath());
        return english.textAt(id);
    };
    for (const Notice& notice : notices) {
        QString text = textOf(notice.textId);
        // All at once: a "%2" inside a path must stay as it is.
        if (notice.args.size() == 1)
            text = text.arg(notice.args.at(0));
        else if (notice.args.size() >= 2)
            text = text.arg(notice.args.at(0), notice.args.at(1));
        if (!notice.detail.isEmpty())
            text += QStringLiteral("\n\n") + notice.detail;
        if (noticeSink()) {
            noticeSink()(notice, text);
        } else if (notice.severity == Notice::Critical) {
            QMessageBox::critical(nullptr, KVAppInfo::appName(), text);
        } else if (notice.severity == Notice::Warning) {
            QMessageBox::warning(nullptr, KVAppInfo::appName(), text);
        } else if (popupNote) {
            popupNote(text);
        }
    }
}

QString KVStartUp::keepAside(const QString& path)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString target = path + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = path + QStringLiteral(".damaged-%1-%2").arg(stamp).arg(n);
    // QDir::rename moves folders as well as files.
    if (!QDir().rename(path, target)) {
        qCWarning(lcStartUp) << "cannot move" << path << "aside to" << target;
        return QString();
    }
    // A journal left behind would be replayed into the next database of that name; it
    // belongs with the file it was written for.
    for (const char* companion : {"-journal", "-wal", "-shm"}) {
        const QString journal = path + QLatin1String(companion);
        if (QFileInfo::exists(journal) && !QDir().rename(journal, target + QLatin1String(companion)))
            qCWarning(lcStartUp) << "cannot move" << journal << "aside";
    }
    qCWarning(lcStartUp) << "kept" << path << "as" << target;
    return target;
}

QString KVStartUp::settingsFileDamage(const QString& path)
{
    return KVAppSettings::fileDamage(path);
}

int KVStartUp::prepareSettingsFile(const QString& programFolder)
{
    KVAppSettings* settings = Model_ServiceLocator::appSettings();
    const QString settingsPath = settings->fileName();
    if (QFileInfo::exists(settingsPath)) {
        const QString damage = settingsFileDamage(settingsPath);
        if (damage.isEmpty())
            return 0;
        // Left in place, the damaged file would be overwritten at the first write of a
        // setting, and whatever it still held would be gone.
        const QString kept = keepAside(settingsPath);
        if (kept.isEmpty()) {
            addNotice(Notice::Critical, kSettingsUnusableText, {native(settingsPath)}, damage);
            return FileFailure;
        }
        addNotice(Notice::Warning, kSettingsReplacedText, {native(settingsPath), native(kept)}, damage);
    }
    if (!QDir().mkpath(QFileInfo(settingsPath).absolutePath())) {
        qCWarning(lcStartUp) << "cannot create the folder of" << settingsPath;
        return FileFailure;
    }
    if (!QFile::copy(QDir(programFolder).absoluteFilePath(QStringLiteral("default.ini")), settingsPath)) {
        qCWarning(lcStartUp) << "cannot create" << settingsPath;
        return FileFailure;
    }
    // The factory file may be read-only in the program folder; the copy is the user's.
    QFile::setPermissions(settingsPath, kOwnerReadWrite);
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

int KVStartUp::checkDatabaseFile(const QString& programFolder)
{
    const QString databasePath = KVDatabase::databasePath();
    QString error;
    switch (KVDatabase::inspect(QDir(programFolder).absoluteFilePath(QStringLiteral("default.db")), &error)) {
    case KVDatabase::Health::Usable:
        return 0;
    case KVDatabase::Health::Unavailable:
        addNotice(Notice::Critical, kDatabaseUnavailableText, {native(databasePath)}, error);
        return FileFailure;
    case KVDatabase::Health::Damaged:
        break;
    }
    // The user decides what to make of the old file: it is kept whole, and the next start
    // lays out a new database from "default.db" as for a first start.
    KVDatabase::closeThreadConnection();
    const QString kept = keepAside(databasePath);
    if (kept.isEmpty())
        addNotice(Notice::Critical, kDatabaseUnavailableText, {native(databasePath)}, error);
    else
        addNotice(Notice::Critical, kDatabaseDamagedText, {native(databasePath), native(kept)}, error);
    return FileFailure;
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
    QFile::setPermissions(path, kOwnerReadWrite);
    return 0;
}

void KVStartUp::loadLanguage(QTranslator& translator, const QString& programFolder)
{
    const KVAppSettings* settings = Model_ServiceLocator::appSettings();
    const KVLanguage::Choice choice = KVLanguage::choose(settings->languageCurrent.uintValue(), *settings);
    const QString folder = QDir(programFolder).absolutePath();
    if (!choice.qtTranslation.isEmpty() && !translator.load(folder + choice.qtTranslation))
        qCDebug(lcStartUp) << "no Qt translation" << folder + choice.qtTranslation;
    // No file for this language in this edition: the bare folder, which reads as no file.
    const QString path = folder + choice.languageFile;
    KVLanguage::create(path);
    if (KVLanguage::problem() != KVLanguage::Problem::None)
        addNotice(Notice::Information, kLanguageFallbackText,
                  {native(choice.languageFile.isEmpty() ? folder + QStringLiteral("/Language") : path)});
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
