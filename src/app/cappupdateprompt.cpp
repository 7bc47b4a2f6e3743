/*
 * Carries the update's exchange between the updater and the user. start() connects the signals in
 * both directions, passes on the server settings and starts the updater's thread. The updater then
 * reports an offer or a percent to updateCommandResponse() and its end to
 * downloadAppFinishResponse() or updateEndedResponse(), while the user's answer goes back as
 * updateOrNotRequest(). These slots share m_progressDialog, which is cleared before a dialog is
 * disposed of, so a late signal finds null and does nothing to it.
 */
#include "app/cappupdateprompt.h"

#include "app/cappupdate.h"
#include "app/cappupdateprogress.h"
#include "app/kvstartup.h"
#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "widgets/dialog_base.h"
#include "widgets/model_msghelper.h"
#include "widgets/widget_confirmbox.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QWidget>

namespace {

constexpr quint16 kDefaultPort = 21;

// Turns an outcome into the number of its language text. 0 means there is nothing to tell, and
// updateEndedResponse() then stays silent.
int failureText(int outcome)
{
    switch (outcome) {
    case CAppUpdate::ConnectFailed:
        return 2671;
    case CAppUpdate::LoginFailed:
        return 2672;
    case CAppUpdate::FileMissing:
        return 2673;
    case CAppUpdate::TransferFailed:
        return 2674;
    case CAppUpdate::NotVerified:
        return 2675;
    case CAppUpdate::UnsafeName:
        return 2676;
    case CAppUpdate::LocalFileFailed:
        return 2677;
    case CAppUpdate::TooLarge:
        return 9786;
    default: // nothing to configure, nothing newer, or the user's own choice
        return 0;
    }
}

void showNote(const QString& text)
{
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showMessage(text);
}

} // namespace

CAppUpdatePrompt::CAppUpdatePrompt(QWidget* window)
    : QObject(window)
    , m_window(window)
{
}

CAppUpdatePrompt::~CAppUpdatePrompt()
{
    dropProgressDialog();
    if (m_updater) {
        // Cut before the thread is stopped, so that nothing the updater emits while ending reaches
        // an object that is being destroyed.
        disconnect(m_updater, nullptr, this, nullptr);
        m_updater->stopThread();
    }
}

bool CAppUpdatePrompt::start(CAppUpdate* updater)
{
    if (!updater)
        return false;
    m_updater = updater;
    connect(updater, &CAppUpdate::updateCommandRequest, this, &CAppUpdatePrompt::updateCommandResponse);
    connect(
        updater, &CAppUpdate::downloadAppFinishRequest, this, &CAppUpdatePrompt::downloadAppFinishResponse);
    connect(updater, &CAppUpdate::updateEndedRequest, this, &CAppUpdatePrompt::updateEndedResponse);
    connect(this, &CAppUpdatePrompt::updateOrNotRequest, updater, &CAppUpdate::updateOrNotResponse);
    // A refusal must also reach a transfer that is running now, while the updater's thread is
    // busy with it and would hear the queued answer only afterwards.
    connect(
        this, &CAppUpdatePrompt::updateOrNotRequest, updater,
        [updater](bool update) {
            // Runs on the GUI thread, where the signal is emitted, so requestCancel() can overlap
            // the updater's own work. A yes goes only through updateOrNotResponse().
            if (!update)
                updater->requestCancel();
        },
        Qt::DirectConnection);

    const KVAppSettings* settings = Model_ServiceLocator::appSettings();
    // Text that is no number becomes 0 here. 0 and values above 65535 fall back to the default
    // below: 2121 is kept, 70000 gives 21.
    const uint port = KVAppSettings::value(QStringLiteral("update/port"), kDefaultPort).toUInt();
    updater->setServerInfo(KVAppSettings::value(QStringLiteral("update/server")).toString().trimmed(),
        KVAppSettings::value(QStringLiteral("update/user"), QStringLiteral("tovrelik")).toString(),
        KVAppSettings::value(QStringLiteral("update/password")).toString(), settings->version,
        KVStartUp::updateConfigPath(settings->fileName()),
        port > 0 && port <= 65535 ? quint16(port) : kDefaultPort);
    // Comes last: the connections and the server data must be in place before the thread can
    // report or use them.
    updater->startThread();
    return true;
}

Dialog_Base* CAppUpdatePrompt::progressDialog() const
{
    return m_progressDialog;
}

bool CAppUpdatePrompt::runsInstallerAtExit()
{
#ifdef Q_OS_WIN
    return true;
#else
    return false;
#endif
}

void CAppUpdatePrompt::updateCommandResponse(int code)
{
    // -1 is the offer of a version; every other code is taken as a percent. One that arrives after
    // the dialog has gone is dropped.
    if (code != -1) {
        if (m_progressDialog)
            if (auto* body = qobject_cast<CAppUpdateProgress*>(m_progressDialog->bodyWidget()))
                body->setProgress(code);
        return;
    }

    const QString message = QStringLiteral("%1<br>%2</br><br><font color=red>%3</font></br>")
                                .arg(KVLanguage::text(1346), KVLanguage::text(1347), KVLanguage::text(1348));
    Dialog_Base question(new Widget_ConfirmBox(message), KVLanguage::text(1345), m_window);
    // exec() holds this slot until the user has answered, and any result but Yes counts as a
    // refusal.
    const bool update = question.exec() == Yes;
    Q_EMIT updateOrNotRequest(update);
    if (!update)
        return;

    auto* dialog = new Dialog_Base(new CAppUpdateProgress, KVLanguage::text(1657), m_window);
    // The dialog may delete itself on closing; m_progressDialog is a QPointer and turns null with
    // it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &Dialog_Base::sendCloseReq, this, &CAppUpdatePrompt::closeUpdateResponse);
    m_progressDialog = dialog;
    dialog->show();
}

// Takes the closing of the progress dialog as the user's cancel. Clearing the pointer and cutting
// the connections first means a second close request sends no second refusal. The dialog is the
// sender here and still in use, hence deleteLater() and not delete.
void CAppUpdatePrompt::closeUpdateResponse()
{
    if (!m_progressDialog)
        return;
    Dialog_Base* dialog = m_progressDialog;
    m_progressDialog = nullptr;
    disconnect(dialog, nullptr, this, nullptr);
    dialog->deleteLater();
    Q_EMIT updateOrNotRequest(false);
}

void CAppUpdatePrompt::downloadAppFinishResponse(const QString& path)
{
    dropProgressDialog();
    const QString file = QDir::fromNativeSeparators(path);
    KVAppSettings* settings = Model_ServiceLocator::appSettings();
    if (runsInstallerAtExit()) {
        settings->installerUrl = QUrl::fromLocalFile(file).toString();
        Q_EMIT closeWindowRequest();
        return;
    }
    // The file is not for this system to run: the exit backs up the user's files as for any
    // update and shows the folder, and the user learns now where the file lies.
    settings->installerUrl = QUrl::fromLocalFile(QFileInfo(file).absolutePath()).toString();
    showNote(KVLanguage::text(2678).arg(QDir::toNativeSeparators(file)));
}

void CAppUpdatePrompt::updateEndedResponse(int outcome)
{
    dropProgressDialog();
    if (const int text = failureText(outcome))
        showNote(KVLanguage::text(text));
}

void CAppUpdatePrompt::dropProgressDialog()
{
    if (!m_progressDialog)
        return;
    Dialog_Base* dialog = m_progressDialog;
    m_progressDialog = nullptr;
    // Must precede hide(): a close request from the dialog would otherwise reach
    // closeUpdateResponse() and send a refusal nobody gave.
    disconnect(dialog, nullptr, this, nullptr);
    dialog->hide();
    dialog->deleteLater();
}
