/*
 * Wraps the configuration body in a frameless dialog and controls how it is opened and closed.
 * open checks the user's right, builds the dialog, which reads the device information, and runs it
 * only when that read succeeded. The title bar's close button and Escape both stop previews and
 * tests before the dialog ends.
 */
#include "remoteconfig/frame/remoteconfigdialogbase.h"

#include "common/kvappinfo.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/kvdevice.h"
#include "remoteconfig/frame/remotesetwidget.h"
#include "users/kvcuruserright.h"
#include "widgets/dialog_titlebar.h"
#include "widgets/model_msghelper.h"

#include <QVBoxLayout>

namespace {

constexpr int TextTitle = 608;
constexpr int TextNoRight = 1474;
constexpr int TextInfoUnreadable = 9652;

void tell(int number)
{
    // Without a message helper the text is dropped.
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showMessage(KVLanguage::text(number));
}

} // namespace

RemoteConfigDialogBase::RemoteConfigDialogBase(KVDevice* device, QWidget* parent)
    : QDialog(parent)
    , m_pDevice(device)
{
    // Tool, frameless and on top; the window manager is not bypassed, so the dialog still
    // gets the keyboard focus and stacks with the main window on every desktop.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setObjectName(QStringLiteral("dialog_base"));
    setWindowIcon(QIcon(KVAppInfo::windowIconPath()));
    m_pTitleBar = new Dialog_TitleBar(this);
    m_pTitleBar->setTitle(KVLanguage::text(TextTitle));
    setWindowTitle(KVLanguage::text(TextTitle));
    m_pBody = new RemoteSetWidget(this);
    m_usable = m_pBody->setDevice(device);
    // The order counts: setDevice reads the record from which buildPageList chooses the buttons,
    // and openFirstPage needs those buttons.
    if (m_usable) {
        m_pBody->buildPageList();
        m_pBody->openFirstPage();
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pTitleBar);
    layout->addWidget(m_pBody);
    connect(m_pTitleBar, &Dialog_TitleBar::closeRequest, this, &RemoteConfigDialogBase::doCloseDialog);
    connect(m_pTitleBar, &Dialog_TitleBar::moveWindowRequest, this, &RemoteConfigDialogBase::moveWindow);
}

RemoteConfigDialogBase::~RemoteConfigDialogBase()
{
    // The body is a child widget, deleted only later by the base class destructor, so it can still
    // be called here.
    m_pBody->stopPreview();
}

bool RemoteConfigDialogBase::open(KVDevice* device, QWidget* parent)
{
    if (!device)
        return false;
    const KVCurUserRight* right = Model_ServiceLocator::curUserRight();
    // A missing rights object counts as no right.
    if (!right || !right->canDeviceConfig(device)) {
        tell(TextNoRight);
        return false;
    }
    RemoteConfigDialogBase dialog(device, parent);
    if (!dialog.isUsable()) {
        tell(TextInfoUnreadable);
        return false;
    }
    // The return value tells only that the dialog was shown, not how it was closed.
    dialog.exec();
    return true;
}

void RemoteConfigDialogBase::moveWindow(QPoint delta)
{
    move(pos() + delta);
}

void RemoteConfigDialogBase::doCloseDialog()
{
    m_pBody->stopPreview();
    m_pBody->stopTests();
    accept();
}

void RemoteConfigDialogBase::reject()
{
    m_pBody->stopPreview();
    m_pBody->stopTests();
    QDialog::reject();
}
