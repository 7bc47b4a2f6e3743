#pragma once

#include "app/kvupdateconfig.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <memory>

class QFile;
class QThread;

// The application update of the editions that have one: fetches the release server's update
// configuration over FTP, compares its version with the running one, asks the window
// (updateCommandRequest(-1)), downloads the installer with progress, verifies it against the
// SHA-256 the server's configuration gives and hands its path back. It works on a thread of
// its own and meets the window only through queued signals; the one exception is
// requestCancel(), which any thread may call so that a running transfer stops at once.
//
// Names the server supplies only ever name a file inside a private folder of this object
// (made owner-only under the temporary folder); a verified installer stays there.
class CAppUpdate : public QObject
{
    Q_OBJECT

public:
    // How a check or download ended without an installer, told with updateEndedRequest().
    enum Outcome {
        NotConfigured, // no local update configuration or no server: nothing is checked
        UpToDate, // the server offers nothing newer
        Declined, // the user said no to the offer
        Cancelled, // stopped while transferring
        ConnectFailed, // the server could not be reached
        LoginFailed, // the server refused the user name or password
        FileMissing, // the configuration or the installer is not on the server
        TransferFailed, // any other failure of the transfer
        NotVerified, // the installer's SHA-256 is missing or wrong; the file is gone
        UnsafeName, // a file name from a configuration is not a plain file name
        LocalFileFailed, // the local file could not be written
        TooLarge // the configuration or the installer is larger than it may be; the part is gone
    };
    Q_ENUM(Outcome)

    explicit CAppUpdate(QObject* parent = nullptr);
    ~CAppUpdate() override;

    // The client's one updater, made without parent on the first call (GUI thread). A check is
    // run once; afterwards the object is gone with its thread and the next call makes a new one.
    static CAppUpdate* instance();

    // Called before the thread starts. The password is kept for the login only, never logged.
    void setServerInfo(const QString& server, const QString& user, const QString& password,
        const QString& localVersion, const QString& configPath, quint16 port);

    // Moves the object to a new thread of its own and starts the check there; the object goes
    // with the thread. stopThread() cancels what runs and waits for the thread to end; the
    // object is deleted on its way out.
    void startThread();
    void stopThread();

    // Thread-safe: a running or later transfer of this object ends as Cancelled.
    void requestCancel();

    // As the update configuration compares them (KVUpdateConfig).
    static bool isServerVersionNewer(const QString& localVersion, const QString& serverVersion);
    static bool isPlainFileName(const QString& name);
    // Whole percent of done out of total, always within 0..100 (0 while total is unknown).
    static int percentOf(qint64 done, qint64 total);

    // The private folder of this check (empty before StartUpdate made it).
    QString downloadFolder() const;

    // The most a configuration file and an installer may hold: a server that sends more (a
    // broken or hostile one) has its file refused before memory or the disk fills up.
    static constexpr qint64 kConfigSizeLimit = KVUpdateConfig::sizeLimit;
    static constexpr qint64 kInstallerSizeLimit = qint64(2) * 1024 * 1024 * 1024;
    // Test hook: lower limits, set before the thread starts.
    void setSizeLimits(qint64 configLimit, qint64 installerLimit);

Q_SIGNALS:
    // The server's configuration has arrived (delivered inside the update thread).
    void compareVersionRequest();
    // -1: a newer version is offered, ask the user; otherwise the download's percent.
    void updateCommandRequest(int code);
    // The installer is complete and verified; the argument is its local path.
    void downloadAppFinishRequest(const QString& path);
    // The check or download ended without an installer (an Outcome).
    void updateEndedRequest(int outcome);

public Q_SLOTS:
    void StartUpdate();
    // Ends any transfer and removes a partial file.
    void StopUpdate();
    void compareVersionResponse();
    // The user's answer to the offer; only heard while the offer is open.
    void updateOrNotResponse(bool update);
    // Bytes done and the size the server gave for the file being fetched.
    void ftpdataTransferProgress(qint64 done, qint64 total);

private:
    enum class Phase { Idle, Checking, Offered, Downloading, Done };

    bool readUpdateConfig(const QString& path);
    bool makeDownloadFolder();
    // Fetches remotePath (relative to the login folder) into localPath; false with the outcome
    // already told when it failed.
    bool download(const QString& remotePath, const QString& localPath, bool checking);
    void closeTransfer(bool removeFile);
    void finish(Outcome outcome);
    bool installerMatchesHash(const QString& path) const;

    friend struct CAppUpdateCallbacks;

    QString m_server;
    QString m_user;
    QString m_password;
    QString m_localVersion;
    QString m_configPath;
    quint16 m_port = 21;
    QString m_appFileName;
    QString m_iniFileName;
    QString m_serverPath;
    QString m_serverVersion;
    QString m_appFileSha256;
    bool m_checking = false;
    int m_lastPercent = 0;
    qint64 m_remoteSize = -1;
    qint64 m_configSizeLimit = kConfigSizeLimit;
    qint64 m_installerSizeLimit = kInstallerSizeLimit;
    // The limit of the transfer under way, and whether the server went past it.
    qint64 m_sizeLimit = 0;
    bool m_tooLarge = false;
    std::unique_ptr<QFile> m_downloadFile;
    // The FTP connection: libcurl keeps it open between the configuration and the installer.
    void* m_curl = nullptr;

    Phase m_phase = Phase::Idle;
    QString m_folder;
    std::atomic<bool> m_cancel { false };
    QPointer<QThread> m_thread;
};
