/*
 * Sends a firmware file picked by the operator to the recorder and shows how the transfer goes.
 * Browse stores a path, Start passes it to the adapter with this page as receiver, and the
 * adapter's progress events come back through customEvent, which either updates the bar or ends
 * the upgrade. m_upgradeHandle is the state that ties this together: it is set while a transfer
 * runs, blocks a second Start, and is cleared by endUpgrade, which serves both Stop and a final
 * event.
 */
#include "remoteconfig/pages/firmwareupdatepage.h"

#include "common/kvlanguage.h"
#include "platform/adapter/qkvadapterconstants.h"
#include "platform/adapter/qkvosadapter.h"
#include "platform/adapter/upgradeprogressevent.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/frame/remotesetwidget.h"
#include "widgets/dialog_base.h"

#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcFirmwarePage, "orvik.remoteconfig.firmware")

namespace {

constexpr int TextTitle = 112;
constexpr int TextFile = 113;
constexpr int TextBrowse = 114;
constexpr int TextState = 115;
constexpr int TextStart = 116;
constexpr int TextStop = 117;
constexpr int TextFilter = 118;
constexpr int TextDialogTitle = 119;
constexpr int TextNoRight = 1474;
constexpr int TextStartRefused = 9950;
constexpr int ByteUpgradeCapability = 230;
constexpr quint8 NewerUpgradeBit = 0x80;

QString text(int number)
{
    return KVLanguage::text(number);
}

// The state text of an upgrade code (390 to 396); 0 for other codes.
int codeText(int code)
{
    // The state texts follow the codes in the same order, so the distance from the first code is
    // added to 120: code 392 gives 120 + 2 = 122, and 396 gives 126. Texts and codes must stay in
    // step.
    return code >= KVUpgradeEnded390 && code <= KVUpgradeEnded396 ? 120 + (code - KVUpgradeEnded390) : 0;
}

} // namespace

void FirmwareUpdatePage::install()
{
    RemoteSetWidget::setPageFactory(
        FirmwareUpdate, [](RemoteSetWidget* frame) -> ParamDlg* { return new FirmwareUpdatePage(frame); });
}

FirmwareUpdatePage::FirmwareUpdatePage(QWidget* parent)
    : ParamDlg(parent)
{
    setObjectName(QStringLiteral("pageWidget"));
    m_pInfoLabel->setText(text(TextTitle));

    auto* fileLabel = new QLabel(text(TextFile), this);
    fileLabel->setFixedSize(150, 23);
    m_pPathEdit = new QLineEdit(this);
    m_pPathEdit->setFixedSize(360, 23);
    // The field shows the file picked last; it is chosen through Browse only.
    m_pPathEdit->setReadOnly(true);
    m_pBrowseButton = new QPushButton(text(TextBrowse), this);
    m_pBrowseButton->setFixedSize(80, 23);

    auto* stateLabel = new QLabel(text(TextState), this);
    stateLabel->setFixedSize(150, 23);
    // The status text and the bar share this holder of 360. showStatus and showProgress give the
    // full width to one and hide the other; a running upgrade shows both, 100 and 260 wide.
    m_pStateHolder = new QWidget(this);
    m_pStateHolder->setFixedSize(360, 23);
    m_pStatusEdit = new QLineEdit(m_pStateHolder);
    m_pStatusEdit->setReadOnly(true);
    m_pStatusEdit->setFixedSize(360, 23);
    m_pProgress = new QProgressBar(m_pStateHolder);
    m_pProgress->setFixedSize(360, 23);
    m_pProgress->setRange(0, 100);
    m_pProgress->hide();
    auto* stateRow = new QHBoxLayout(m_pStateHolder);
    stateRow->setContentsMargins(0, 0, 0, 0);
    stateRow->setSpacing(0);
    stateRow->addWidget(m_pStatusEdit);
    stateRow->addWidget(m_pProgress);
    stateRow->addStretch();

    m_pStartButton = new QPushButton(text(TextStart), this);
    m_pStartButton->setFixedSize(124, 23);
    m_pStopButton = new QPushButton(text(TextStop), this);
    m_pStopButton->setFixedSize(124, 23);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(0);
    page->addSpacing(6);
    page->addWidget(m_pInfoLabel);
    page->addSpacing(20);
    auto* fileRow = new QHBoxLayout;
    fileRow->addSpacing(21);
    fileRow->addWidget(fileLabel);
    fileRow->addWidget(m_pPathEdit);
    fileRow->addSpacing(8);
    fileRow->addWidget(m_pBrowseButton);
    fileRow->addStretch();
    page->addLayout(fileRow);
    auto* stateLine = new QHBoxLayout;
    stateLine->addSpacing(21);
    stateLine->addWidget(stateLabel);
    stateLine->addWidget(m_pStateHolder);
    stateLine->addStretch();
    page->addLayout(stateLine);
    page->addSpacing(23);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addSpacing(205);
    buttonRow->addWidget(m_pStartButton);
    buttonRow->addSpacing(30);
    buttonRow->addWidget(m_pStopButton);
    buttonRow->addStretch();
    page->addLayout(buttonRow);
    page->addStretch();

    connect(m_pBrowseButton, &QPushButton::clicked, this, &FirmwareUpdatePage::showfiledialog);
    connect(m_pStartButton, &QPushButton::clicked, this, &FirmwareUpdatePage::clickedButtonStart);
    connect(m_pStopButton, &QPushButton::clicked, this, &FirmwareUpdatePage::clickedButtonStop);
}

FirmwareUpdatePage::~FirmwareUpdatePage()
{
    // A running transfer has this page as its receiver, so it is stopped before the page goes
    // away.
    if (m_upgradeHandle)
        QKVAdapterStopRemoteUpgrade(m_handle, &m_upgradeHandle);
    m_upgradeHandle = nullptr;
}

int FirmwareUpdatePage::loadParams()
{
    // The page has no parameter record: a load succeeds with nothing to fetch, and a save is
    // refused with 1.
    return 0;
}

int FirmwareUpdatePage::saveParams()
{
    return 1;
}

void FirmwareUpdatePage::initPage()
{
    // Start and Stop are enabled in turn, never together; this is the idle state that endUpgrade
    // also returns to.
    m_pStartButton->setEnabled(true);
    m_pStopButton->setEnabled(false);
    m_pProgress->setValue(0);
    m_pStatusEdit->clear();
}

int FirmwareUpdatePage::upgradeType() const
{
    // Tests the top bit of one capability byte: 0x81 selects the newer type, 0x7F the older.
    // Without a context the older type is used.
    return m_pContext && (m_pContext->byte(ByteUpgradeCapability) & NewerUpgradeBit) ? UpgradeTypeNewer
                                                                                     : UpgradeTypeOlder;
}

void FirmwareUpdatePage::setChosenPath(const QString& path)
{
    // The path is kept beside the edit because the next file dialog opens from it.
    m_chosenPath = path;
    m_pPathEdit->setText(path);
}

void FirmwareUpdatePage::showfiledialog()
{
    auto* dialog = new QFileDialog(nullptr, QString(), m_chosenPath);
    // The dialog is placed inside a Dialog_Base as an ordinary widget, which needs Qt's own dialog
    // and not the platform's.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setFileMode(QFileDialog::ExistingFile);
    // Both spellings of the suffix are listed for file systems where case matters.
    dialog->setNameFilter(text(TextFilter) + QStringLiteral("(*.sw*  *.SW*)"));
    m_pFileDialog = dialog;
    Dialog_Base shell(dialog, text(TextDialogTitle), nullptr);
    shell.setFixedSize(600, 400);
    // Connected before exec(), which blocks until the shell closes. Accepting or rejecting ends
    // only the inner dialog, so both slots have to close the shell around it.
    connect(dialog, &QFileDialog::accepted, this, &FirmwareUpdatePage::fileDialogClickOk);
    connect(dialog, &QFileDialog::rejected, this, &FirmwareUpdatePage::fileDialogClickCancel);
    shell.exec();
}

void FirmwareUpdatePage::fileDialogClickOk()
{
    if (!m_pFileDialog)
        return;
    const QStringList files = m_pFileDialog->selectedFiles();
    // An empty selection keeps the path chosen before.
    if (!files.isEmpty())
        setChosenPath(files.first());
    if (auto* shell = qobject_cast<Dialog_Base*>(m_pFileDialog->parentWidget()))
        shell->close();
}

void FirmwareUpdatePage::fileDialogClickCancel()
{
    if (m_pFileDialog) {
        if (auto* shell = qobject_cast<Dialog_Base*>(m_pFileDialog->parentWidget()))
            shell->close();
    }
}

void FirmwareUpdatePage::clickedButtonStart()
{
    // Nothing happens without a file or while a transfer runs; a second start would overwrite the
    // handle needed to stop the first.
    if (m_pPathEdit->text().isEmpty() || m_upgradeHandle)
        return;
    if (!configurationAllowed()) {
        showStatus(text(TextNoRight));
        return;
    }
    // Held for the call only: the library copies the path.
    const QByteArray path = QFile::encodeName(m_pPathEdit->text());
    // Value-initialised, so fields not set below are zero.
    KVUpgradeRequest request {};
    request.firmwarePath = path.constData();
    request.upgradeType = upgradeType();
    request.receiver = this;
    request.context = this;
    // Shown ahead of the call, so that a refusal replaces the bar with its text through
    // showStatus.
    showProgress(0);
    m_upgradeHandle = QKVAdapterStartRemoteUpgrade(m_handle, &request);
    if (!m_upgradeHandle) {
        qCDebug(lcFirmwarePage) << "firmware transfer did not start";
        showStatus(text(TextStartRefused));
        return;
    }
    // Started: an empty status field at full width stands here until the first progress event
    // arrives. The buttons change over only now, so a refused start leaves Start usable.
    m_pProgress->hide();
    m_pStatusEdit->setFixedWidth(360);
    m_pStatusEdit->clear();
    m_pStatusEdit->show();
    m_pStartButton->setEnabled(false);
    m_pStopButton->setEnabled(true);
}

void FirmwareUpdatePage::clickedButtonStop()
{
    if (!m_upgradeHandle)
        return;
    // The bar is reset by hand since endUpgrade only deals with the handle and the buttons; the
    // status text stays as it was.
    endUpgrade();
    m_pProgress->setValue(0);
}

void FirmwareUpdatePage::endUpgrade()
{
    // The handle is tested because a final event can arrive when Stop has already cleared it; the
    // buttons are then merely set to idle again.
    if (m_upgradeHandle)
        QKVAdapterStopRemoteUpgrade(m_handle, &m_upgradeHandle);
    // Cleared here whatever the library did with it, so that Start works again.
    m_upgradeHandle = nullptr;
    m_pStartButton->setEnabled(true);
    m_pStopButton->setEnabled(false);
}

void FirmwareUpdatePage::showStatus(const QString& value)
{
    // Restores the full width, which a running upgrade had cut to 100.
    m_pProgress->hide();
    m_pStatusEdit->setFixedWidth(360);
    m_pStatusEdit->setText(value);
    m_pStatusEdit->show();
}

void FirmwareUpdatePage::showProgress(int percent)
{
    m_pStatusEdit->hide();
    m_pProgress->setFixedWidth(360);
    // Values outside the bar's range are pulled to its ends: 130 shows as 100.
    m_pProgress->setValue(qBound(0, percent, 100));
    m_pProgress->show();
}

void FirmwareUpdatePage::customEvent(QEvent* event)
{
    // The cast below relies on this type check; other events belong to the base class.
    if (event->type() != QEvent::Type(KVEventUpgradeProgress)) {
        ParamDlg::customEvent(event);
        return;
    }
    const auto* progress = static_cast<UpgradeProgressEvent*>(event);
    const int code = progress->code();
    if (code == KVUpgradeRunning) {
        // While running, text and bar stand side by side, and 100 + 260 fills the holder's 360
        // exactly.
        m_pStatusEdit->setText(text(codeText(code)));
        m_pStatusEdit->setFixedWidth(100);
        m_pProgress->setFixedWidth(260);
        m_pProgress->setValue(qBound(0, progress->value(), 100));
        m_pStatusEdit->show();
        m_pProgress->show();
        return;
    }
    // A code without a text is ignored and the transfer goes on. Any other code that has one is
    // final: its text is shown, the handle is released and Start is enabled again.
    const int number = codeText(code);
    if (number == 0)
        return;
    showStatus(text(number));
    endUpgrade();
}
