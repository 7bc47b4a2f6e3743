#include "app/csingleapp.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QSaveFile>
#include <QScreen>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <cstdio>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(lcSingleApp, "kv.app")

// What the first instance says to every start that knocks: "I am alive and coming to the front".
const QByteArray kAnswer = QByteArrayLiteral("shown\n");
const QString kLockPromptName = QStringLiteral("Widget_Account_Lock");
constexpr int kConnectTimeout = 500;

// Whether the other end of a connected local socket runs as this user.
bool peerIsSameUser(qintptr descriptor)
{
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::getuid();
}

// A real folder (not a link) of this user that nobody else may write in.
bool isPrivateFolder(const QString& path)
{
    struct stat status{};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode)
           && status.st_uid == ::getuid() && (status.st_mode & 022) == 0;
}

// Makes the folder (owner only) when it is missing; its path when it is private.
QString privateFolder(const QString& path)
{
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
        return QString();
    return isPrivateFolder(path) ? path : QString();
}

// Where this user's server lies: the runtime folder when there is a usable one; otherwise a
// folder of the user's own in the temporary folder, and when somebody else has taken that
// name there, one in the home folder.
QString serverFolder(const QString& fileName)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isPrivateFolder(runtime))
        return QDir(runtime).absolutePath();
    const QString suffix = QLatin1Char('-') + QString::number(::getuid());
    const QString temporary = privateFolder(QDir(QDir::tempPath()).absoluteFilePath(fileName + suffix));
    if (!temporary.isEmpty())
        return temporary;
    const QString cache = QDir::home().absoluteFilePath(QStringLiteral(".cache"));
    QDir().mkpath(cache);
    const QString home = privateFolder(QDir(cache).absoluteFilePath(fileName + suffix));
    if (home.isEmpty())
        qCWarning(lcSingleApp) << "no private folder for the single-instance server";
    return home;
}

// Hands the activation the main window gets on coming back from the task bar on to the lock
// prompt above it. Lives with the prompt, and no longer than that one activation (or a moment).
class PromptKeeper : public QObject
{
public:
    PromptKeeper(QWidget* window, QWidget* prompt)
        : QObject(prompt)
        , m_window(window)
        , m_prompt(prompt)
    {
        window->installEventFilter(this);
        QTimer::singleShot(2000, this, &QObject::deleteLater);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::WindowActivate) {
            m_window->removeEventFilter(this);
            QTimer::singleShot(0, m_prompt, [prompt = m_prompt] {
                prompt->raise();
                prompt->activateWindow();
            });
            deleteLater();
        }
        return false;
    }

private:
    QWidget* m_window;
    QWidget* m_prompt;
};

QString readInstanceFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll()).trimmed();
}

} // namespace

QString CSingleApp::serverName()
{
    const QString path = QCoreApplication::applicationFilePath();
    const QString fileName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const QString folder = serverFolder(fileName);
    return folder.isEmpty() ? QString() : QDir(folder).absoluteFilePath(fileName);
}

CSingleApp::CSingleApp(int& argc, char** argv)
    : QApplication(argc, argv)
{
    const QString name = serverName();
    if (!name.isEmpty() && knock(name, AnswerTimeout))
        m_isRunning = true;
    if (!m_isRunning && !m_otherNotAnswering && !name.isEmpty()) {
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &CSingleApp::newLocalSocketConnection);
        if (!m_server->listen(name) && m_server->serverError() == QAbstractSocket::AddressInUseError) {
            // Left behind by an instance that did not end cleanly: nobody answered above.
            QLocalServer::removeServer(name);
            if (!m_server->listen(name))
                qCWarning(lcSingleApp) << "single-instance server not reachable:" << m_server->errorString();
        }
    }
    m_mainWindow = nullptr;
    m_keepConnections = false;
    m_keptConnection = nullptr;
}

CSingleApp::~CSingleApp()
{
    if (m_profileLock && m_profileLock->isLocked())
        QFile::remove(m_instanceFile);
    m_profileLock.reset();
    delete m_keptConnection;
    delete m_server;
}

bool CSingleApp::knock(const QString& name, int timeout)
{
    const QDeadlineTimer deadline(qMax(timeout, 0));
    QLocalSocket socket;
    socket.connectToServer(name, QIODevice::ReadWrite);
    if (!socket.waitForConnected(qMin(kConnectTimeout, qMax(timeout, 0))))
        return false;
    if (!peerIsSameUser(socket.socketDescriptor()))
        return false;
    // Connected is not enough: an instance stuck in its start-up is connected to as well, by
    // the system, and would never raise anything.
    QByteArray answer;
    while (answer.size() < kAnswer.size()) {
        answer += socket.readAll();
        if (answer.size() >= kAnswer.size() || !socket.waitForReadyRead(int(deadline.remainingTime())))
            break;
    }
    answer += socket.readAll();
    if (answer.startsWith(kAnswer))
        return true;
    m_otherNotAnswering = true;
    return false;
}

void CSingleApp::stopListening()
{
    delete m_server;
    m_server = nullptr;
}

bool CSingleApp::claimProfile(const QString& settingsPath)
{
    const QFileInfo settings(settingsPath);
    const QString folder = settings.absolutePath();
    if (!QDir().mkpath(folder))
        qCWarning(lcSingleApp) << "cannot make" << folder;
    const QString stem = QDir(folder).absoluteFilePath(settings.completeBaseName() + QStringLiteral(".instance"));
    auto lock = std::make_unique<QLockFile>(stem + QStringLiteral(".lock"));
    // Held for the whole run: only a holder that is gone makes the lock stale, never its age.
    lock->setStaleLockTime(0);

    const QDeadlineTimer deadline(AnswerTimeout);
    for (;;) {
        if (lock->tryLock(0)) {
            m_profileLock = std::move(lock);
            m_instanceFile = stem;
            QSaveFile file(stem);
            if (!file.open(QIODevice::WriteOnly) || file.write((m_server ? m_server->fullServerName() : QString()).toUtf8()) < 0
                || !file.commit()) {
                qCWarning(lcSingleApp) << "cannot note the server in" << stem;
            }
            QFile::setPermissions(stem, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            return true;
        }
        if (lock->error() != QLockFile::LockFailedError) {
            // A folder we cannot lock in guards nothing; running on is all that is left.
            qCWarning(lcSingleApp) << "cannot lock" << stem + QStringLiteral(".lock") << int(lock->error());
            return true;
        }
        // Another instance has this profile: ask it, where it listens, to come to the front.
        const QString name = readInstanceFile(stem);
        if (!name.isEmpty() && name != (m_server ? m_server->fullServerName() : QString())
            && knock(name, int(deadline.remainingTime()))) {
            m_isRunning = true;
            stopListening();
            return false;
        }
        if (m_otherNotAnswering || deadline.hasExpired()) {
            m_otherNotAnswering = true;
            stopListening();
            return false;
        }
        // The holder notes its server right after taking the lock.
        QThread::msleep(50);
    }
}

int CSingleApp::reportNotAnswering(const QString& text)
{
    const QString line = QStringLiteral("%1 is already running for this user but does not answer; "
                                        "this start ends. Close the running one (or end its process) and start again.\n")
                             .arg(QCoreApplication::applicationName());
    std::fputs(line.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    if (!text.isEmpty())
        QMessageBox::warning(nullptr, QCoreApplication::applicationName(), text);
    return NotAnsweringExit;
}

QWidget* CSingleApp::lockPrompt()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        QWidget* body = window->objectName() == kLockPromptName ? window : window->findChild<QWidget*>(kLockPromptName);
        // The prompt's own window: the main window holds it among its children as well.
        QWidget* prompt = body ? body->window() : nullptr;
        // Not isVisible(): a prompt is hidden along with its main window in the task bar.
        if (prompt && !prompt->isHidden())
            return prompt;
    }
    return nullptr;
}

void CSingleApp::newLocalSocketConnection()
{
    QLocalSocket* connection = m_server ? m_server->nextPendingConnection() : nullptr;
    if (!connection)
        return;
    const bool sameUser = peerIsSameUser(connection->socketDescriptor());
    if (sameUser) {
        connection->write(kAnswer);
        connection->flush();
    }
    if (m_keepConnections && sameUser) {
        delete m_keptConnection;
        m_keptConnection = connection;
    } else {
        connection->disconnectFromServer();
        connection->deleteLater();
    }
    if (!sameUser || !m_mainWindow)
        return;

    QWidget* window = m_mainWindow;
    if (const QScreen* screen = window->screen() ? window->screen() : primaryScreen()) {
        const QRect desktop = screen->geometry();
        window->move(desktop.x() + (desktop.width() - window->width()) / 2,
                     desktop.y() + (desktop.height() - window->height()) / 2);
    }
    // While the client is locked the lock prompt comes to the front; the main window only
    // comes back from the task bar, beneath it.
    if (QWidget* prompt = lockPrompt()) {
        if (window->isMinimized()) {
            // The window system activates the main window once it is back; the prompt then
            // takes the front again.
            new PromptKeeper(window, prompt);
            window->showNormal();
        }
        prompt->raise();
        prompt->activateWindow();
        return;
    }
    window->activateWindow();
    window->showNormal();
    window->raise();
}

void CSingleApp::SendFileName(QString& text)
{
    if (!m_server || !m_keptConnection)
        return;
    QTextStream stream(m_keptConnection);
    stream << text;
    stream.flush();
    m_keptConnection->waitForBytesWritten(30000);
}
