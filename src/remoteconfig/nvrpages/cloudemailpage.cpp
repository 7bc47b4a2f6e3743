/*
 * Shows, edits and tests the SMTP settings in one of two record forms, chosen by the cloud type
 * that initPage reads. loadParams fills a spare buffer, takes it over on success, spreads it over
 * the fields and lets OnComboxChangedEmailEnable apply the mode. saveParams writes the fields back
 * into the same record and sends it whole, so bytes the page does not know survive. The test does
 * not use the record: it sends what the fields show at that moment. initPage has to run before a
 * load or save, since the form depends on it.
 */
#include "remoteconfig/nvrpages/cloudemailpage.h"

#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/frame/paramtracking.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/nvrpages/cloudrecords.h"
#include "remoteconfig/nvrpages/emailservicesettings.h"
#include "remoteconfig/nvrpages/servicepageforms.h"
#include "widgets/model_msghelper.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cstring>

namespace {

using namespace CloudRecords;
using namespace ServicePageForms;
namespace ER = CloudRecords::Email;
namespace EL = CloudEmailRecord;

constexpr int TextInfo = 13;
constexpr int TextMode = 14;
constexpr int TextSsl = 15;
constexpr int TextPort = 16;
constexpr int TextServer = 17;
constexpr int TextAccount = 18;
constexpr int TextPassword = 19;
constexpr int TextTest = 20;
constexpr int TextReturn = 21;
constexpr int TextOwnService = 22;
constexpr int TextEmptyPort = 23;
constexpr int TextEmptyServer = 24;
constexpr int TextEmptyAccount = 25;
constexpr int TextReceiver = 35;

// Writes only as many bytes as the fitted text has, so the field must be zeroed beforehand for the
// rest to be empty.
template <size_t Width> void putText(char (&field)[Width], const QString& text)
{
    const QByteArray bytes = RecordFields::fittedText(text, int(Width));
    std::memcpy(field, bytes.constData(), size_t(bytes.size()));
}

QString ownServiceHost()
{
    return EmailServiceSettings::editionSmtpHost();
}

void showMessage(int number)
{
    // Without a helper the message is dropped; the callers return their error all the same.
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showMessage(text(number));
}

} // namespace

// Both records get their full size here, so record() and the field offsets have bytes behind them
// even before the first load.
CloudEmailPage::CloudEmailPage(QWidget* parent)
    : ParamDlg(parent)
    , m_emailTest(this, RemoteTestEmail, parent)
    , m_longRecord(EL::Size, '\0')
    , m_basicRecord(CloudEmailBasicRecord::Size, '\0')
{
    setObjectName(QStringLiteral("pageWidget"));
    setPageIndex(Cloud);
    m_pInfoLabel->setText(text(TextInfo));

    m_pModeList = new ParamTracking::ComboBox(this);
    m_pSslList = new ParamTracking::ComboBox(this);
    m_pPortEdit = new ParamTracking::LineEdit(this, 1000);
    m_pServerEdit = new ParamTracking::LineEdit(this, EL::TextWidth);
    m_pAccountEdit = new ParamTracking::LineEdit(this, EL::TextWidth);
    m_pPasswordEdit = new ParamTracking::LineEdit(this, EL::TextWidth);
    m_pPasswordEdit->setEchoMode(QLineEdit::Password);
    m_pReceiverEdit = new ParamTracking::LineEdit(this, EL::TextWidth);
    // The receiver row is added apart from the others because its label is kept as a member:
    // initPage shows or hides label and edit together.
    m_pReceiverLabel = fixedLabel(text(TextReceiver), this, 120);

    auto* grid = formGrid(0);
    int row = addFormRows(grid, this, { { TextMode, m_pModeList }, { TextSsl, m_pSslList },
        { TextPort, m_pPortEdit }, { TextServer, m_pServerEdit }, { TextAccount, m_pAccountEdit },
        { TextPassword, m_pPasswordEdit } });
    m_pReceiverEdit->setFixedSize(180, 23);
    grid->addWidget(m_pReceiverLabel, row, 0);
    grid->addWidget(m_pReceiverEdit, row, 1);
    auto* gridRow = indentedRow(40);
    gridRow->addLayout(grid);
    gridRow->addStretch();

    m_pTestButton = new QPushButton(text(TextTest), this);
    m_pReturnButton = new QPushButton(text(TextReturn), this);
    auto* buttons = indentedRow(40);
    buttons->addWidget(m_pTestButton);
    buttons->addSpacing(20);
    buttons->addWidget(m_pReturnButton);
    buttons->addStretch();

    auto* page = pageColumn(this, m_pInfoLabel, 40);
    page->addLayout(gridRow);
    page->addSpacing(30);
    page->addLayout(buttons);
    page->addStretch();
}

CloudEmailPage::~CloudEmailPage()
{
    // The records hold the sending account's password: they do not outlive the page.
    m_longRecord.fill('\0');
    m_basicRecord.fill('\0');
}

const QByteArray& CloudEmailPage::record() const
{
    return longForm() ? m_longRecord : m_basicRecord;
}

bool CloudEmailPage::receiverShown() const
{
    return longForm();
}

void CloudEmailPage::initPage()
{
    // Comes first, because longForm() and with it receiverShown() depend on the cloud type.
    m_cloudType = CloudRecords::cloudType(m_pContext);
    fillOffOn(m_pModeList);
    fillOffOn(m_pSslList);
    // The range is that of an unsigned 16-bit number, the type the test's port is cast to.
    m_pPortEdit->setValidator(new QIntValidator(0, 65535, m_pPortEdit));
    if (isTamsel()) {
        const QSignalBlocker blocker(m_pModeList);
        // The list index doubles as the mode value, so this item has to stand at index 2,
        // ModeOwnService.
        m_pModeList->addItem(text(TextOwnService));
        m_pTestButton->hide();
    }
    if (isObrant() || (m_pContext && m_pContext->byte(ByteRecorderLayout) == 2))
        m_pTestButton->hide();
    m_pReceiverLabel->setVisible(receiverShown());
    m_pReceiverEdit->setVisible(receiverShown());
    // Connected only after the lists are filled, so filling them does not run the slot. The direct
    // call that follows sets the fields for the initial index.
    connect(m_pModeList, &QComboBox::currentIndexChanged, this, &CloudEmailPage::OnComboxChangedEmailEnable);
    OnComboxChangedEmailEnable(m_pModeList->currentIndex());
}

// Applies a mode to the fields and stashes the operator's SSL choice, port and server while the
// own service is chosen. Example: with SSL on and port 465, picking mode 2 stores both and shows
// SSL off and port 2525; picking mode 1 brings SSL on and 465 back.
void CloudEmailPage::OnComboxChangedEmailEnable(int index)
{
    if (index < 0) {
        // A mode of the recorder this edition does not list: its fields stay open to edit.
        for (QWidget* field : { static_cast<QWidget*>(m_pSslList), static_cast<QWidget*>(m_pPortEdit),
                 static_cast<QWidget*>(m_pServerEdit), static_cast<QWidget*>(m_pAccountEdit),
                 static_cast<QWidget*>(m_pPasswordEdit), static_cast<QWidget*>(m_pReceiverEdit) })
            field->setEnabled(true);
        return;
    }
    // Taken before m_modeShown is overwritten, since entering and leaving the own service are told
    // apart by the previous mode.
    const bool wasOwnService = m_modeShown == ER::ModeOwnService;
    m_modeShown = index;
    if (index == ER::ModeOwnService) {
        // Stashing only on entry matters: a repeated call with mode 2 would otherwise store the
        // service's own port and server as the operator's.
        if (!wasOwnService) {
            m_sslBefore = m_pSslList->currentIndex();
            m_portBefore = m_pPortEdit->text();
            m_serverBefore = m_pServerEdit->text();
        }
        m_pSslList->setCurrentIndex(0);
        m_pPortEdit->setText(QString::number(ER::OwnServicePort));
        m_pServerEdit->setText(ownServiceHost());
        m_pSslList->setEnabled(false);
        m_pPortEdit->setEnabled(false);
        m_pServerEdit->setEnabled(false);
        m_pAccountEdit->setEnabled(true);
        m_pReceiverEdit->setEnabled(true);
        // The account and password stay as they are: the own service sends with them.
        m_pPasswordEdit->hide();
        return;
    }
    if (wasOwnService) {
        // The operator's own server comes back in place of the edition's.
        m_pSslList->setCurrentIndex(m_sslBefore);
        m_pPortEdit->setText(m_portBefore);
        m_pServerEdit->setText(m_serverBefore);
    }
    m_pPasswordEdit->show();
    // Mode 0 greys the fields out but keeps their contents, which saveParams still writes.
    const bool on = index != ER::ModeOff;
    for (QWidget* field : { static_cast<QWidget*>(m_pSslList), static_cast<QWidget*>(m_pPortEdit),
             static_cast<QWidget*>(m_pServerEdit), static_cast<QWidget*>(m_pAccountEdit),
             static_cast<QWidget*>(m_pPasswordEdit), static_cast<QWidget*>(m_pReceiverEdit) })
        field->setEnabled(on);
}

int CloudEmailPage::loadParams()
{
    // While a test outcome is awaited nothing is queried, and the fields and record stay as they
    // are.
    if (m_emailTest.awaited())
        return 1;
    QByteArray& r = longForm() ? m_longRecord : m_basicRecord;
    const int size = longForm() ? EL::Size : CloudEmailBasicRecord::Size;
    const int id = longForm() ? EL::ParamId : CloudEmailBasicRecord::ParamId;
    // Only a load that succeeded replaces the record.
    QByteArray served(r.size(), '\0');
    // The record's first word carries its own size; it is set before the query and again before a
    // save.
    RecordFields::setU32(served, 0, quint32(size));
    const int result = ParamRequests::query(m_handle, id, nullptr, served.data(), size, nullptr, 0, 0);
    // A failed query disables the page and leaves the last good record in place.
    if (result != 0) {
        setEnabled(false);
        return result;
    }
    r = served;
    // The mode is applied below, with the loaded values as the ones it replaces.
    m_modeShown = 0;
    // If m_modeShown still held 2 here, the slot would take a loaded mode 1 for leaving the own
    // service and put the stashed port and server over those just loaded. Both forms are read with
    // the same offsets; only the receiver is limited to the long form.
    selectQuietly(m_pModeList, RecordFields::u8(r, EL::OffsetMode));
    selectQuietly(m_pSslList, RecordFields::u8(r, EL::OffsetSsl));
    m_pPortEdit->setText(QString::number(RecordFields::i32(r, EL::OffsetPort)));
    m_pServerEdit->setText(RecordFields::text(r, EL::OffsetServer, EL::TextWidth));
    m_pAccountEdit->setText(RecordFields::text(r, EL::OffsetAccount, EL::TextWidth));
    m_pPasswordEdit->setText(RecordFields::text(r, EL::OffsetPassword, EL::TextWidth));
    if (longForm())
        m_pReceiverEdit->setText(RecordFields::text(r, EL::OffsetReceiver, EL::TextWidth));
    // The fields follow the recorder's mode on every load, in both forms.
    OnComboxChangedEmailEnable(m_pModeList->currentIndex());
    // Tracking starts once the fields are filled, and clearing the dirty mark comes after the
    // filling so that the loaded values do not count as edits.
    paramTrackingState().tracking = 1;
    setEnabled(true);
    paramTrackingState().setDirty(Cloud, false);
    m_emailTest.reattach();
    return 0;
}

// Edits the record in place before sending, so after a refused set it already holds the new
// values. In own service mode the fields show the service's port and host, and those are what is
// stored.
int CloudEmailPage::saveParams()
{
    QByteArray& r = longForm() ? m_longRecord : m_basicRecord;
    const int size = longForm() ? EL::Size : CloudEmailBasicRecord::Size;
    const int id = longForm() ? EL::ParamId : CloudEmailBasicRecord::ParamId;
    // A value a list cannot show goes back as it came.
    RecordFields::setU8(
        r, EL::OffsetMode, quint8(chosenOr(m_pModeList, RecordFields::u8(r, EL::OffsetMode))));
    RecordFields::setU8(r, EL::OffsetSsl, quint8(chosenOr(m_pSslList, RecordFields::u8(r, EL::OffsetSsl))));
    // A port that is not a number is saved as 0.
    RecordFields::setI32(r, EL::OffsetPort, m_pPortEdit->text().toInt());
    RecordFields::setText(r, EL::OffsetServer, EL::TextWidth, m_pServerEdit->text());
    RecordFields::setText(r, EL::OffsetAccount, EL::TextWidth, m_pAccountEdit->text());
    RecordFields::setText(r, EL::OffsetPassword, EL::TextWidth, m_pPasswordEdit->text());
    if (longForm())
        RecordFields::setText(r, EL::OffsetReceiver, EL::TextWidth, m_pReceiverEdit->text());
    RecordFields::setU32(r, 0, quint32(size));
    // The page is clean only when the storage half is accepted too: the holder's caller decides.
    return ParamRequests::set(m_handle, id, r.constData(), nullptr, 0);
}

// Checks the fields, packs them into an EmailTestBody and starts the test. Returns 1 after a
// message when a required field is empty, otherwise the result of the start. The password and
// receiver may be empty.
int CloudEmailPage::OnBtnCloudEmailTest()
{
    // The own service brings its own port and server, so only the account is required then.
    const bool ownService = m_pModeList->currentIndex() == ER::ModeOwnService;
    if (!ownService && m_pPortEdit->text().isEmpty()) {
        showMessage(TextEmptyPort);
        return 1;
    }
    if (!ownService && m_pServerEdit->text().isEmpty()) {
        showMessage(TextEmptyServer);
        return 1;
    }
    if (m_pAccountEdit->text().isEmpty()) {
        showMessage(TextEmptyAccount);
        return 1;
    }
    EmailTestBody body;
    // Zeroing first gives putText its empty remainder and leaves no stray bytes in the block that
    // is sent whole.
    std::memset(&body, 0, sizeof body);
    // With nothing selected the index is -1, which would turn into 65535 as quint16; qMax makes it
    // 0.
    body.sslIndex = quint16(ownService ? 0 : qMax(0, m_pSslList->currentIndex()));
    body.smtpPort = quint16(ownService ? ER::OwnServicePort : m_pPortEdit->text().toUInt());
    putText(body.smtpServer, ownService ? ownServiceHost() : m_pServerEdit->text());
    putText(body.sender, m_pAccountEdit->text());
    putText(body.password, m_pPasswordEdit->text());
    QString receiver;
    if (receiverShown())
        receiver = m_pReceiverEdit->text();
    else if (m_pStorageAddress)
        receiver = m_pStorageAddress->text();
    putText(body.receiver, receiver);
    // QByteArray makes a deep copy, so the struct can be cleared before the test starts.
    QByteArray bytes(reinterpret_cast<const char*>(&body), sizeof body);
    std::memset(&body, 0, sizeof body);
    const int result = m_emailTest.start(bytes);
    // If the test still shares this array, fill() detaches first and blanks only the local copy,
    // not the one in use.
    bytes.fill('\0');
    return result;
}

void CloudEmailPage::stopEmailTest()
{
    m_emailTest.stop();
}

void CloudEmailPage::customEvent(QEvent* event)
{
    // The outcome is filed whatever test type the event names.
    if (m_emailTest.takeResult(event, false))
        return;
    ParamDlg::customEvent(event);
}
