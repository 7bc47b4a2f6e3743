#pragma once

#include <QObject>
#include <QPointer>

class CAppUpdate;
class Dialog_Base;
class QWidget;

// The window's side of the application update, on the GUI thread: asks whether to take an
// offered version, shows the download's progress with its cancel button, tells the user every
// failure, and stores where the verified installer lies. The window creates it when the
// update check starts; it stops the updater's thread when it goes.
class CAppUpdatePrompt : public QObject
{
    Q_OBJECT

public:
    // The window is the parent of this object and of its dialogs.
    explicit CAppUpdatePrompt(QWidget* window);
    ~CAppUpdatePrompt() override;

    // Hands the updater the server of the settings ("update/server", "update/port",
    // "update/user", "update/password"), the running version and the local update
    // configuration, and starts it on its thread. False when there is no updater.
    bool start(CAppUpdate* updater);

    // The progress dialog while a download runs, else null.
    Dialog_Base* progressDialog() const;

    // Where the installer may be run by the client once it has closed. Elsewhere the client
    // never runs it; it tells the user where the file lies and shows the folder at exit.
    static bool runsInstallerAtExit();

Q_SIGNALS:
    // The user's answer to the offer; false also when the progress dialog is closed.
    void updateOrNotRequest(bool update);
    // The installer waits for the client to end.
    void closeWindowRequest();

public Q_SLOTS:
    void updateCommandResponse(int code);
    void downloadAppFinishResponse(const QString& path);
    void closeUpdateResponse();
    void updateEndedResponse(int outcome);

private:
    // Closes the progress dialog without taking that for the user's cancel.
    void dropProgressDialog();

    QPointer<QWidget> m_window;
    QPointer<CAppUpdate> m_updater;
    QPointer<Dialog_Base> m_progressDialog;
};
