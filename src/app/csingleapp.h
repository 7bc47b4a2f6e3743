#pragma once

#include <QApplication>
#include <QPointer>

class QLocalServer;
class QLocalSocket;

// The application object, which also keeps the client to one running instance per user. At
// construction it knocks at the first instance's local server; when that answers within
// 500 ms isRunning() is true and main ends at once. Otherwise this instance listens itself
// (after removing a stale entry left by a crashed one), and a later start brings the main
// window to the front.
//
// The server lies in the user's runtime folder (or carries the user id in its name), is
// reachable by its owner only, and both ends check that the peer runs as the same user.
class CSingleApp : public QApplication
{
    Q_OBJECT

public:
    CSingleApp(int& argc, char** argv);
    ~CSingleApp() override;

    bool isRunning() const { return m_isRunning; }
    void setMainWindow(QWidget* window) { m_mainWindow = window; }

    // The full name of this user's server for the running executable.
    static QString serverName();

public Q_SLOTS:
    void newLocalSocketConnection();
    void SendFileName(QString& text);

private:
    QLocalServer* m_server = nullptr;
    QLocalSocket* m_keptConnection = nullptr;
    bool m_isRunning = false;
    // Nothing sets it; kept connections would let the first instance talk back.
    bool m_keepConnections = false;
    QPointer<QWidget> m_mainWindow;
};
