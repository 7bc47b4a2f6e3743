#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QTranslator;

// The file and language steps of start-up and the steps of shutdown, apart from main so
// that each can be run on its own.
class KVStartUp
{
public:
    // Return codes of main.
    static constexpr int FileFailure = -1;

    // home/<app>/backup: where the settings file and the database wait during an update.
    static QString backupFolder();
    // The database file that goes with a settings file.
    static QString databasePathFor(const QString& settingsPath);
    // The update configuration beside the settings file.
    static QString updateConfigPath(const QString& settingsPath);

    // Something start-up has to tell the user, in the text table's words: text textId
    // filled with args, and the technical reason (detail) beneath it.
    struct Notice
    {
        enum Severity { Information, Warning, Critical };
        Severity severity = Information;
        int textId = 0;
        QStringList args;
        QString detail;
    };
    // Shows one notice; text is the finished message.
    using NoticeSink = std::function<void(const Notice& notice, const QString& text)>;
    // Replaces how notices are shown (tests capture them this way); an empty sink restores the
    // default: a message box for warnings and critical notices, the popup note handed to
    // reportNotices() for information.
    static void setNoticeSink(NoticeSink sink);
    // Shows every notice collected since the last call, each once, then forgets them. Texts
    // come from the text table, or from the built-in English texts while there is none.
    static void reportNotices(const std::function<void(const QString&)>& popupNote = {});
    // The notices not yet reported.
    static QList<Notice> pendingNotices();

    // Puts a damaged file (or folder) aside under its name with ".damaged-<date>-<time>"
    // added, together with an SQLite journal beside it, and returns the new path; empty when
    // it could not be moved. Nothing is ever deleted.
    static QString keepAside(const QString& path);

    // Creates the user settings file from the program folder's "default.ini" when it is
    // missing, merging a backed-up copy when the backup folder exists. A settings file that
    // is no text file (random bytes, a folder in its place) is kept aside first and replaced
    // the same way, with a notice. 0 or FileFailure.
    static int prepareSettingsFile(const QString& programFolder);
    // Why the file at path cannot be the settings file; empty when it can.
    static QString settingsFileDamage(const QString& path);
    // Creates the database file from "default.db" (owner read/write only) when it is missing
    // and merges a backed-up copy; a failed merge starts again from "default.db" and sets
    // *mergeFailed. 0 or FileFailure.
    static int prepareDatabaseFile(const QString& programFolder, bool* mergeFailed = nullptr);
    // Checks the database against the program folder's "default.db". One that cannot be
    // used now (locked, no permission) is left as it is; a damaged one (no database, a table
    // or column missing) is kept aside so that the next start lays out a new one. Either way
    // a critical notice is collected and FileFailure returned; 0 when the database is usable.
    static int checkDatabaseFile(const QString& programFolder);
    // Editions with the application update get "OrvikUpdateCfg.ini" beside the settings file.
    // 0 or FileFailure.
    static int prepareUpdateConfig(const QString& programFolder);

    // Picks the language file and the Qt translation from "function-customize/LanguageCurrent"
    // and the edition, loads the translation into translator and the language file into the
    // text table. Installing the translator is left to the caller. When the file is missing
    // or broken the built-in English texts stand in, and an information notice says so.
    static void loadLanguage(QTranslator& translator, const QString& programFolder);

    // What shutdown does besides releasing the text table.
    struct ShutdownSteps
    {
        std::function<void()> writeExitLog;
        std::function<void()> releaseAdapter;
        std::function<bool(const QUrl&)> openInstaller;
        // Runs after the text table is released and before the backup, whatever the result:
        // the log writer stores its queue and the services make their tear-down saves.
        std::function<void()> finishServices;
    };
    // Shutdown after the main window is gone: a clean end (result 0) writes the exit log and
    // releases the device library; the text table is released whatever the result; a
    // downloaded installer has the settings file and the database backed up and is opened.
    static void shutDown(int result, const ShutdownSteps& steps);
    // Copies the settings file and the database into the backup folder (made when missing).
    static bool backUpUserFiles();
};
