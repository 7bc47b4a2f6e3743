/*
 * Runs one update check as a chain of slots on a thread of its own, with m_phase letting a step
 * through only in its turn. StartUpdate() fetches the server's configuration,
 * compareVersionResponse() compares versions and makes the offer, and updateOrNotResponse()
 * fetches the installer, checks its hash and hands over its path. Failures are told through
 * finish(), once the connection and any partial file are gone. A transfer blocks the thread, so
 * the atomic m_cancel is what reaches it from outside. libcurl is called through pointers looked
 * up at run time.
 */
#include "app/cappupdate.h"

#include "common/kvappinfo.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QLoggingCategory>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

namespace {

Q_LOGGING_CATEGORY(lcUpdate, "kv.app.update")

// A dead server or a stalled transfer ends as a failure instead of holding the thread.
constexpr long kConnectTimeoutSeconds = 20;
constexpr long kResponseTimeoutSeconds = 30;
// Used with a floor of 1 byte per second: a transfer slower than that for 60 seconds is given up.
constexpr long kStalledSeconds = 60;

QString slashed(QString path)
{
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

} // namespace

// libcurl calls back through plain functions; they reach the object through this friend.
struct CAppUpdateCallbacks
{
    // Returning anything but the number of bytes offered makes libcurl stop with
    // CURLE_WRITE_ERROR. Cancelling, excess size and a failed write thus share one code, and
    // outcomeOf() tells them apart by the flags.
    static size_t write(char* data, size_t size, size_t count, void* object)
    {
        auto* self = static_cast<CAppUpdate*>(object);
        const size_t bytes = size * count;
        if (self->m_cancel.load() || !self->m_downloadFile)
            return 0;
        // Past the limit the transfer ends; the part written so far is removed with it.
        if (self->m_downloadFile->pos() + qint64(bytes) > self->m_sizeLimit) {
            // With a limit of 1000 and 900 bytes written, a block of 100 still fits and one of 101
            // ends here.
            self->m_tooLarge = true;
            return 0;
        }
        return self->m_downloadFile->write(data, qint64(bytes)) == qint64(bytes) ? bytes : 0;
    }

    // libcurl also calls this while no data arrives, so a cancel is noticed during a stall. A
    // non-zero return ends the transfer as CURLE_ABORTED_BY_CALLBACK.
    static int progress(void* object, curl_off_t total, curl_off_t done, curl_off_t, curl_off_t)
    {
        auto* self = static_cast<CAppUpdate*>(object);
        if (self->m_cancel.load())
            return 1;
        self->ftpdataTransferProgress(qint64(done), qint64(total));
        return 0;
    }

    static CAppUpdate::Outcome outcomeOf(const CAppUpdate& self, CURLcode code)
    {
        // The flags go before the code: a cancel seen in write() arrives as CURLE_WRITE_ERROR and
        // would otherwise be told as LocalFileFailed.
        if (self.m_cancel.load())
            return CAppUpdate::Cancelled;
        if (self.m_tooLarge)
            return CAppUpdate::TooLarge;
        switch (code) {
        case CURLE_FILESIZE_EXCEEDED:
            return CAppUpdate::TooLarge;
        case CURLE_ABORTED_BY_CALLBACK:
            return CAppUpdate::Cancelled;
        case CURLE_LOGIN_DENIED:
            return CAppUpdate::LoginFailed;
        case CURLE_REMOTE_FILE_NOT_FOUND:
        case CURLE_REMOTE_ACCESS_DENIED: // a release folder that is not there
        case CURLE_FTP_COULDNT_RETR_FILE:
            return CAppUpdate::FileMissing;
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_WEIRD_SERVER_REPLY:
            return CAppUpdate::ConnectFailed;
        case CURLE_WRITE_ERROR:
            return CAppUpdate::LocalFileFailed;
        default:
            return CAppUpdate::TransferFailed;
        }
    }
};

namespace {

// libcurl, opened with the first updater instead of at the program's start: linked, every
// start loaded it and the twenty-odd libraries it brings, for a check most sites never run.
// Without it every transfer fails as one that could not start.
struct CurlLibrary
{
    bool loaded = false;
    decltype(&::curl_global_init) globalInit = nullptr;
    decltype(&::curl_easy_init) easyInit = nullptr;
    // Variadic, so arguments are not converted to what libcurl expects: numeric options need a
    // long such as 1L, the size limit a curl_off_t.
    CURLcode (*easySetopt)(CURL*, CURLoption, ...) = nullptr;
    decltype(&::curl_easy_perform) easyPerform = nullptr;
    decltype(&::curl_easy_strerror) easyStrerror = nullptr;
    decltype(&::curl_easy_cleanup) easyCleanup = nullptr;
};

CurlLibrary openCurl()
{
    CurlLibrary library;
    QLibrary curl(QStringLiteral("curl"), 4);
    if (!curl.load()) {
        qCWarning(lcUpdate) << "no transfer library:" << curl.errorString();
        return library;
    }
    auto find = [&curl](auto& function, const char* name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(curl.resolve(name));
        return function != nullptr;
    };
    // The chain stops at the first missing name and may leave some pointers set, so callers go by
    // loaded and not by a single pointer.
    library.loaded = find(library.globalInit, "curl_global_init") && find(library.easyInit, "curl_easy_init")
        && find(library.easySetopt, "curl_easy_setopt") && find(library.easyPerform, "curl_easy_perform")
        && find(library.easyStrerror, "curl_easy_strerror") && find(library.easyCleanup, "curl_easy_cleanup");
    if (!library.loaded)
        qCWarning(lcUpdate) << "the transfer library lacks a function";
    return library;
}

const CurlLibrary& curlLibrary()
{
    // Opened once, on first use; a failed load is not tried again. QLibrary's destructor does not
    // unload, so the pointers stay valid after openCurl() returns.
    static const CurlLibrary library = openCurl();
    return library;
}

} // namespace

CAppUpdate::CAppUpdate(QObject* parent)
    : QObject(parent)
{
    // libcurl's global set-up is not safe against other threads; the first updater is made on
    // the GUI thread before any transfer runs.
    static std::once_flag curlReady;
    std::call_once(curlReady, [] {
        if (curlLibrary().loaded)
            curlLibrary().globalInit(CURL_GLOBAL_DEFAULT);
    });
    // Direct, so emitting the signal runs the comparison at once, inside StartUpdate() and on its
    // thread.
    connect(this, &CAppUpdate::compareVersionRequest, this, &CAppUpdate::compareVersionResponse,
        Qt::DirectConnection);
}

CAppUpdate::~CAppUpdate()
{
    closeTransfer(true);
    if (!m_folder.isEmpty())
        QDir().rmdir(m_folder); // only when empty: a verified installer stays
}

CAppUpdate* CAppUpdate::instance()
{
    // Turns null when the object is deleted with its thread, which is how the next call knows to
    // make a new one.
    static QPointer<CAppUpdate> updater;
    if (!updater)
        updater = new CAppUpdate;
    return updater;
}

void CAppUpdate::setSizeLimits(qint64 configLimit, qint64 installerLimit)
{
    m_configSizeLimit = configLimit;
    m_installerSizeLimit = installerLimit;
}

// These are plain members that the update thread reads without a lock, hence they must be set
// before startThread().
void CAppUpdate::setServerInfo(const QString& server, const QString& user, const QString& password,
    const QString& localVersion, const QString& configPath, quint16 port)
{
    m_server = server;
    m_user = user;
    m_password = password;
    m_localVersion = localVersion;
    m_configPath = configPath;
    m_port = port;
}

void CAppUpdate::startThread()
{
    auto* thread = new QThread;
    thread->setObjectName(QStringLiteral("kv-update"));
    connect(thread, &QThread::started, this, &CAppUpdate::StartUpdate);
    connect(thread, &QThread::finished, this, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    m_thread = thread;
    // Needs an object without a parent, and a call from the thread it lives in now. StartUpdate()
    // then runs on the new thread, as its receiver lives there.
    moveToThread(thread);
    thread->start(QThread::InheritPriority);
}

void CAppUpdate::stopThread()
{
    // The cancel comes first: quit() only ends the event loop, and a blocking transfer would hold
    // up wait() until it ended by itself.
    requestCancel();
    const QPointer<QThread> thread = m_thread;
    if (!thread)
        return;
    // From here on this object may be gone: the thread deletes it on its way out.
    thread->quit();
    thread->wait();
}

void CAppUpdate::requestCancel()
{
    // Nothing resets the flag, so one cancel holds for the rest of the object's life.
    m_cancel.store(true);
}

bool CAppUpdate::isServerVersionNewer(const QString& localVersion, const QString& serverVersion)
{
    return KVUpdateConfig::isServerVersionNewer(localVersion, serverVersion);
}

bool CAppUpdate::isPlainFileName(const QString& name)
{
    return KVUpdateConfig::isPlainFileName(name);
}

int CAppUpdate::percentOf(qint64 done, qint64 total)
{
    if (total <= 0)
        return 0;
    // 199 of 200 gives 99.5, cut to 99; 300 of 200 is clamped to 200 first and gives 100.
    const qint64 clamped = std::clamp<qint64>(done, 0, total);
    // In floating point: done * 100 overflows for the largest sizes.
    return int(double(clamped) * 100.0 / double(total));
}

QString CAppUpdate::downloadFolder() const
{
    return m_folder;
}

void CAppUpdate::StartUpdate()
{
    // A second start finds another phase and does nothing: one object makes one check.
    if (m_phase != Phase::Idle)
        return;
    if (m_server.isEmpty() || !readUpdateConfig(m_configPath)) {
        finish(NotConfigured);
        return;
    }
    if (!isPlainFileName(m_iniFileName)) {
        qCWarning(lcUpdate) << "update configuration names no plain file";
        finish(UnsafeName);
        return;
    }
    if (!makeDownloadFolder()) {
        finish(LocalFileFailed);
        return;
    }
    // Set before the transfer, because compareVersionResponse() acts only in this phase. When
    // download() returns false it has already told the outcome, so nothing more is sent.
    m_phase = Phase::Checking;
    if (download(m_serverPath + QStringLiteral("/Windows/") + m_iniFileName,
            m_folder + QLatin1Char('/') + m_iniFileName, true))
        Q_EMIT compareVersionRequest();
}

void CAppUpdate::StopUpdate()
{
    // Unlike the other endings this one sends no updateEndedRequest() and leaves the folder to the
    // destructor. Phase Done makes a late answer to the offer go unheard.
    closeTransfer(true);
    m_phase = Phase::Done;
}

void CAppUpdate::compareVersionResponse()
{
    if (m_phase != Phase::Checking || !m_downloadFile)
        return;
    const QString path = m_downloadFile->fileName();
    m_downloadFile->close();
    // The server's values replace the local copy's, the installer's hash included.
    readUpdateConfig(path);
    // The copy has served once it is read, and the folder must be empty again for finish() to
    // remove it.
    m_downloadFile->remove();
    m_downloadFile.reset();

    qCDebug(lcUpdate) << "LocalVersion:" << m_localVersion << "ServerVersion:" << m_serverVersion;
    if (!isServerVersionNewer(m_localVersion, m_serverVersion)) {
        qCDebug(lcUpdate) << "No need update";
        closeTransfer(true);
        finish(UpToDate);
        return;
    }
    if (!isPlainFileName(m_appFileName)) {
        qCWarning(lcUpdate) << "server's update configuration names no plain installer file";
        closeTransfer(true);
        finish(UnsafeName);
        return;
    }
    // Set before the signal, so that even an immediate answer is accepted. The connection stays
    // open for the installer while the thread waits in its event loop for updateOrNotResponse().
    m_phase = Phase::Offered;
    Q_EMIT updateCommandRequest(-1);
}

void CAppUpdate::updateOrNotResponse(bool update)
{
    if (m_phase != Phase::Offered)
        return;
    if (!update) {
        qCDebug(lcUpdate) << "No need update";
        closeTransfer(true);
        finish(Declined);
        return;
    }
    qCDebug(lcUpdate) << "Need update";
    m_phase = Phase::Downloading;
    const QString local = m_folder + QLatin1Char('/') + m_appFileName;
    if (!download(m_serverPath + QStringLiteral("/Windows/") + m_appFileName, local, false))
        return;
    // Closing writes out the last buffered bytes, and false keeps the file, which the hash check
    // then opens afresh by its path.
    closeTransfer(false);
    // Nothing is offered to run before it is known to be the file the server's configuration
    // describes.
    if (!installerMatchesHash(local)) {
        qCWarning(lcUpdate) << "downloaded installer does not match its SHA-256; removed";
        QFile::remove(local);
        finish(NotVerified);
        return;
    }
    // Success does not go through finish(): the folder keeps the installer, and no outcome is sent
    // beside the path.
    m_phase = Phase::Done;
    Q_EMIT downloadAppFinishRequest(local);
}

void CAppUpdate::ftpdataTransferProgress(qint64 done, qint64 total)
{
    if (m_checking)
        return;
    // An unknown total comes as 0 and leaves m_remoteSize at -1, so the percent stays 0. Equal
    // percents are not sent again: of 1000 bytes, 10 to 19 done give a single signal.
    if (total > 0)
        m_remoteSize = total;
    const int percent = percentOf(done, m_remoteSize);
    if (percent == m_lastPercent)
        return;
    m_lastPercent = percent;
    Q_EMIT updateCommandRequest(percent);
}

bool CAppUpdate::readUpdateConfig(const QString& path)
{
    // If reading fails no member changes; otherwise all five are replaced together, first from the
    // local file and later from the server's.
    const std::optional<KVUpdateConfig> config = KVUpdateConfig::read(path);
    if (!config)
        return false;
    m_serverVersion = config->version;
    m_appFileName = config->appFileName;
    m_iniFileName = config->iniFileName;
    m_serverPath = config->serverPath;
    m_appFileSha256 = config->appFileSha256;
    return true;
}

bool CAppUpdate::makeDownloadFolder()
{
    const QString name = KVAppInfo::appName().isEmpty() ? QStringLiteral("Orvik") : KVAppInfo::appName();
    // QTemporaryDir makes the folder the user's alone; it stays, as the installer lives in it.
    QTemporaryDir folder(QDir::tempPath() + QLatin1Char('/') + name + QStringLiteral("-update-XXXXXX"));
    if (!folder.isValid()) {
        qCWarning(lcUpdate) << "cannot make a folder for the update:" << folder.errorString();
        return false;
    }
    // Without this the QTemporaryDir would delete the folder when this function returns.
    folder.setAutoRemove(false);
    m_folder = folder.path();
    return true;
}

bool CAppUpdate::download(const QString& remotePath, const QString& localPath, bool checking)
{
    if (m_downloadFile) {
        m_downloadFile->close();
        m_downloadFile->remove();
        m_downloadFile.reset();
    }
    m_downloadFile = std::make_unique<QFile>(slashed(localPath));
    qCDebug(lcUpdate) << "DesFile" << m_downloadFile->fileName();
    // NewOnly fails when the file exists, so nothing already under that name is overwritten.
    if (!m_downloadFile->open(
            QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        qCWarning(lcUpdate) << "cannot write" << m_downloadFile->fileName() << m_downloadFile->errorString();
        m_downloadFile.reset();
        closeTransfer(true);
        finish(LocalFileFailed);
        return false;
    }

    if (!m_curl) {
        // One handle serves both files, so the login, time limits and callbacks are set only when
        // it is made. libcurl copies the strings, which lets the temporaries end with their
        // statements.
        m_curl = curlLibrary().loaded ? curlLibrary().easyInit() : nullptr;
        if (!m_curl) {
            closeTransfer(true);
            finish(TransferFailed);
            return false;
        }
        CURL* curl = static_cast<CURL*>(m_curl);
        curlLibrary().easySetopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
        // Keeps libcurl from using signals for its timeouts, as this runs outside the main thread.
        curlLibrary().easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
        curlLibrary().easySetopt(curl, CURLOPT_USERNAME, m_user.toUtf8().constData());
        curlLibrary().easySetopt(curl, CURLOPT_PASSWORD, m_password.toUtf8().constData());
        curlLibrary().easySetopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
        curlLibrary().easySetopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, kResponseTimeoutSeconds);
        curlLibrary().easySetopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curlLibrary().easySetopt(curl, CURLOPT_LOW_SPEED_TIME, kStalledSeconds);
        curlLibrary().easySetopt(curl, CURLOPT_WRITEFUNCTION, &CAppUpdateCallbacks::write);
        curlLibrary().easySetopt(curl, CURLOPT_WRITEDATA, this);
        // Progress is off by default; without this, progress() would not be called and a cancel
        // would be noticed only when data arrives.
        curlLibrary().easySetopt(curl, CURLOPT_NOPROGRESS, 0L);
        curlLibrary().easySetopt(curl, CURLOPT_XFERINFOFUNCTION, &CAppUpdateCallbacks::progress);
        curlLibrary().easySetopt(curl, CURLOPT_XFERINFODATA, this);
    }
    CURL* curl = static_cast<CURL*>(m_curl);

    QUrl url;
    url.setScheme(QStringLiteral("ftp"));
    url.setHost(m_server);
    url.setPort(m_port);
    // DecodedMode takes the path literally: a % or # in a name is encoded instead of being read as
    // URL syntax.
    url.setPath(QLatin1Char('/') + slashed(remotePath), QUrl::DecodedMode);
    curlLibrary().easySetopt(curl, CURLOPT_URL, url.toEncoded().constData());
    qCDebug(lcUpdate) << "SrcFile" << url.path();
    // From here to m_tooLarge is state of a single transfer. The callbacks read it during
    // easyPerform(), so it must be set anew for each file before that call.
    m_checking = checking;
    m_lastPercent = 0;
    m_remoteSize = -1;
    m_sizeLimit = checking ? m_configSizeLimit : m_installerSizeLimit;
    m_tooLarge = false;
    // A size the server announces is checked before anything is written; one it does not
    // announce, or announces wrongly, is checked by the writer.
    curlLibrary().easySetopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(m_sizeLimit));

    // Blocks until the transfer ends; slots queued for this object wait, and only the callbacks
    // run. On success the file is left open for the caller to close.
    const CURLcode code = curlLibrary().easyPerform(curl);
    if (code != CURLE_OK) {
        qCWarning(lcUpdate) << "GetFile error:" << curlLibrary().easyStrerror(code);
        const Outcome outcome = CAppUpdateCallbacks::outcomeOf(*this, code);
        closeTransfer(true);
        finish(outcome);
        return false;
    }
    m_downloadFile->flush();
    qCDebug(lcUpdate) << "GetFile success";
    return true;
}

// May be called with nothing open, or twice. With removeFile false a finished file is kept; with
// true a partial one goes, so that the folder can be removed.
void CAppUpdate::closeTransfer(bool removeFile)
{
    if (m_curl) {
        curlLibrary().easyCleanup(static_cast<CURL*>(m_curl));
        m_curl = nullptr;
    }
    if (m_downloadFile) {
        m_downloadFile->close();
        if (removeFile)
            m_downloadFile->remove();
        m_downloadFile.reset();
    }
}

// rmdir() takes only an empty folder, so callers must have removed their file first. The thread is
// not ended here.
void CAppUpdate::finish(Outcome outcome)
{
    m_phase = Phase::Done;
    if (!m_folder.isEmpty())
        QDir().rmdir(m_folder);
    Q_EMIT updateEndedRequest(outcome);
}

bool CAppUpdate::installerMatchesHash(const QString& path) const
{
    // SHA-256 has 32 bytes, so 64 hex digits; any other length, an empty value included, fails
    // before the file is read. Lower case matches what toHex() writes.
    const QByteArray expected = m_appFileSha256.toLower().toLatin1();
    if (expected.size() != 64)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Reads from the device in pieces, so a large installer is not held in memory; a read error
    // counts as no match.
    if (!hash.addData(&file))
        return false;
    return hash.result().toHex() == expected;
}
