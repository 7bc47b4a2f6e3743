#pragma once

#include <QApplication>
#include <QPointer>

#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

// The application object, which also keeps the client to one running instance per user
// profile. At construction it knocks at the first instance's local server; when that answers,
// isRunning() is true and main ends at once. Otherwise this instance listens itself (after
// removing a stale entry left by a crashed one), and a later start brings the main window to
// the front - or the lock prompt, while the client is locked.
//
// The server lies in a folder only the user can write (the runtime folder, else a folder of
// the user's own), is reachable by its owner only, and both ends check that the peer runs as
// the same user. The first instance answers every knock, so a start that reaches an instance
// hanging in its start-up learns so within a bound (otherNotAnswering()) instead of ending
// silently.
//
// Starts with another runtime folder do not meet at the server; claimProfile() binds the
// instance to the settings folder as well, with a lock file there.
class CSingleApp : public QApplication
{
    Q_OBJECT

public:
    CSingleApp(int& argc, char** argv);
    ~CSingleApp() override;

    bool isRunning() const { return m_isRunning; }
    // Another instance holds this profile or this server but did not answer in time.
    bool otherNotAnswering() const { return m_otherNotAnswering; }
    void setMainWindow(QWidget* window) { m_mainWindow = window; }

    // Binds this instance to the profile whose settings file is settingsPath: takes the lock
    // file beside it and notes there where this instance listens. When a running instance
    // holds the profile already, that one is asked to come to the front and isRunning()
    // becomes true; when it does not answer in time, otherNotAnswering() does. Returns whether
    // this instance may go on.
    bool claimProfile(const QString& settingsPath);

    // What a start does when the other instance does not answer: a line on stderr, and the
    // text (when there is one) in a message box. Returns main's exit code for that end.
    static int reportNotAnswering(const QString& text);
    static constexpr int NotAnsweringExit = 1;

    // How long a start waits for the running instance's answer.
    static constexpr int AnswerTimeout = 5000;

    // The full name of this user's server for the running executable.
    static QString serverName();
    // The open lock prompt's window, if the client is locked.
    static QWidget* lockPrompt();

public Q_SLOTS:
    void newLocalSocketConnection();
    void SendFileName(QString& text);

private:
    // Knocks at the server of that name; true when an instance of this user answered.
    // Sets m_otherNotAnswering when one was reached that did not answer by the deadline.
    bool knock(const QString& name, int timeout);
    void stopListening();

    QLocalServer* m_server = nullptr;
    QLocalSocket* m_keptConnection = nullptr;
    bool m_isRunning = false;
    bool m_otherNotAnswering = false;
    // Nothing sets it; kept connections would let the first instance talk back.
    bool m_keepConnections = false;
    QPointer<QWidget> m_mainWindow;
    std::unique_ptr<QLockFile> m_profileLock;
    QString m_instanceFile;
};
