#pragma once

#include <QString>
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

    // Creates the user settings file from the program folder's "default.ini" when it is
    // missing, merging a backed-up copy when the backup folder exists. 0 or FileFailure.
    static int prepareSettingsFile(const QString& programFolder);
    // Creates the database file from "default.db" (owner read/write only) when it is missing
    // and merges a backed-up copy; a failed merge starts again from "default.db" and sets
    // *mergeFailed. 0 or FileFailure.
    static int prepareDatabaseFile(const QString& programFolder, bool* mergeFailed = nullptr);
    // Editions with the application update get "OrvikUpdateCfg.ini" beside the settings file.
    // 0 or FileFailure.
    static int prepareUpdateConfig(const QString& programFolder);

    // Picks the language file and the Qt translation from "function-customize/LanguageCurrent"
    // and the edition, loads the translation into translator and the language file into the
    // text table. Installing the translator is left to the caller.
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
