#include "app/csingleapp.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QScreen>
#include <QTextStream>
#include <QWidget>

#include <sys/socket.h>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(lcSingleApp, "kv.app")

// Whether the other end of a connected local socket runs as this user.
bool peerIsSameUser(qintptr descriptor)
{
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::getuid();
}

} // namespace

QString CSingleApp::serverName()
{
    const QString path = QCoreApplication::applicationFilePath();
    const QString fileName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    // The runtime folder is private to the user; without one, the user id keeps two users'
    // servers apart in the shared temporary folder.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir() && QFileInfo(runtime).isWritable())
        return QDir(runtime).absoluteFilePath(fileName);
    return QDir(QDir::tempPath()).absoluteFilePath(fileName + QLatin1Char('-') + QString::number(::getuid()));
}

CSingleApp::CSingleApp(int& argc, char** argv)
    : QApplication(argc, argv)
{
    const QString name = serverName();
    {
        QLocalSocket socket;
        socket.connectToServer(name, QIODevice::ReadWrite);
        if (socket.waitForConnected(500) && peerIsSameUser(socket.socketDescriptor()))
            m_isRunning = true;
    }
    if (!m_isRunning) {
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
    delete m_keptConnection;
    delete m_server;
}

void CSingleApp::newLocalSocketConnection()
{
    QLocalSocket* connection = m_server ? m_server->nextPendingConnection() : nullptr;
    if (!connection)
        return;
    const bool sameUser = peerIsSameUser(connection->socketDescriptor());
    if (m_keepConnections && sameUser) {
        delete m_keptConnection;
        m_keptConnection = connection;
    } else {
        connection->abort();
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
