/*
 * Edits the recorder's single e-mail record and sends a test mail from the values on screen. The
 * constructor builds the widgets; initPage then fills the lists, drops fields the edition or
 * device does not use and decides on schedule support, so it must run before loadParams. m_record
 * keeps the last loaded record and is the base of each save, which lets bytes without a field go
 * back unchanged. The mode list drives disableChose, which opens, locks or fills the other fields.
 * The test runs through m_test, and its outcome comes back as an event in customEvent.
 */
#include "remoteconfig/nvrpages/emailpage.h"

#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "platform/adapter/qkvadapterconstants.h"
#include "platform/records/emailrecords.h"
#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/common/servedtext.h"
#include "remoteconfig/frame/paramtracking.h"
#include "remoteconfig/nvrpages/emailservicesettings.h"
#include "remoteconfig/nvrpages/servicepageforms.h"
#include "widgets/model_msghelper.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

constexpr int TextNoPort = 23;
constexpr int TextNoServer = 24;
constexpr int TextNoAccount = 25;
constexpr int TextInfo = 49;
constexpr int TextMode = 50;
constexpr int TextSchedule = 51;
constexpr int TextSsl = 52;
constexpr int TextPort = 53;
constexpr int TextServer = 54;
constexpr int TextAccount = 55;
constexpr int TextPassword = 56;
constexpr int TextReceiver = 57;
constexpr int TextChoice = 58;
constexpr int TextTest = 59;
constexpr int TextEditionService = 60;
constexpr int TextOff = 1485;
constexpr int TextOn = 1486;
constexpr int TextNoReceiver = 9300;
// The order gives the list indexes: index 1, which disableChose selects for the edition's own
// service, is text 1506.
constexpr int ChoiceTexts[] = { 1504, 1506, 1507, 1508 };

constexpr int ByteScheduleCaps = 228;
constexpr int ByteScheduleCaps2 = 229;
constexpr int ByteReceivers = 240;
constexpr int TextBytes = 32;
constexpr int EditionPort = 2525;

QString text(int number)
{
    return KVLanguage::text(number);
}

// Takes a pointer to a flag member, so one helper serves all editions. Without application
// settings each flag counts as off.
bool edition(bool KVAppSettings::*flag)
{
    const KVAppSettings* s = Model_ServiceLocator::appSettings();
    return s && s->*flag;
}

ParamTracking::LineEdit* makeEdit(QWidget* parent, int maxBytes)
{
    auto* edit = new ParamTracking::LineEdit(parent, maxBytes);
    edit->setFixedSize(200, 23);
    return edit;
}

QLabel* makeLabel(const QString& caption, QWidget* parent)
{
    auto* label = new QLabel(caption, parent);
    label->setFixedSize(135, 23);
    return label;
}

} // namespace

EmailPage::EmailPage(QWidget* holder)
    : ParamDlg(holder)
    , m_record(EmailRecord::Size, '\0')
    , m_test(this, RemoteTestEmail, holder)
{
    m_pInfoLabel->setText(text(TextInfo));

    m_pModeList = new ParamTracking::ComboBox(this);
    m_pModeList->setFixedSize(200, 23);
    m_pScheduleButton = new QPushButton(text(TextSchedule), this);
    m_pScheduleButton->setFixedSize(100, 23);
    auto* modeRow = new QHBoxLayout;
    modeRow->setContentsMargins(0, 0, 0, 0);
    modeRow->setSpacing(0);
    modeRow->addSpacing(21);
    modeRow->addWidget(makeLabel(text(TextMode), this));
    modeRow->addWidget(m_pModeList);
    modeRow->addSpacing(100);
    modeRow->addWidget(m_pScheduleButton);
    modeRow->addStretch();

    m_pGroup = new QGroupBox(this);
    // Starts closed, in step with mode off; disableChose opens it once the mode is on.
    m_pGroup->setEnabled(false);
    m_pForm = new QFormLayout;
    m_pForm->setContentsMargins(0, 8, 0, 8);
    m_pForm->setHorizontalSpacing(0);
    m_pForm->setVerticalSpacing(10);
    m_pSslList = new ParamTracking::ComboBox(m_pGroup);
    m_pSslList->setFixedSize(200, 23);
    m_pPortEdit = makeEdit(m_pGroup, 1000);
    // The validator limits typing only. Text set from code, as in loadParams, is not checked
    // against the range.
    m_pPortEdit->setValidator(new QIntValidator(0, 65535, m_pPortEdit));
    m_pServerEdit = makeEdit(m_pGroup, TextBytes);
    m_pAccountEdit = makeEdit(m_pGroup, TextBytes);
    m_pPasswordEdit = makeEdit(m_pGroup, TextBytes);
    m_pPasswordEdit->setEchoMode(QLineEdit::Password);
    m_pPasswordLabel = makeLabel(text(TextPassword), m_pGroup);
    m_pForm->addRow(makeLabel(text(TextSsl), m_pGroup), m_pSslList);
    m_pForm->addRow(makeLabel(text(TextPort), m_pGroup), m_pPortEdit);
    m_pForm->addRow(makeLabel(text(TextServer), m_pGroup), m_pServerEdit);
    m_pForm->addRow(makeLabel(text(TextAccount), m_pGroup), m_pAccountEdit);
    m_pForm->addRow(m_pPasswordLabel, m_pPasswordEdit);
    for (int i = 0; i < 3; ++i) {
        // The first caption has no number and the next ones get 2 and 3, so i = 1 gives the
        // caption followed by 2.
        const QString caption = i == 0 ? text(TextReceiver) : text(TextReceiver) + QString::number(i + 1);
        m_receiverLabels[size_t(i)] = makeLabel(caption, m_pGroup);
        m_receiverEdits[size_t(i)] = makeEdit(m_pGroup, TextBytes);
        m_pForm->addRow(m_receiverLabels[size_t(i)], m_receiverEdits[size_t(i)]);
    }
    m_pChoiceList = new ParamTracking::ComboBox(m_pGroup);
    m_pChoiceList->setFixedSize(200, 23);
    m_pForm->addRow(makeLabel(text(TextChoice), m_pGroup), m_pChoiceList);
    auto* groupLayout = new QHBoxLayout(m_pGroup);
    groupLayout->setContentsMargins(20, 0, 0, 0);
    groupLayout->setSpacing(0);
    groupLayout->addLayout(m_pForm);
    groupLayout->addStretch();

    m_pTestButton = new QPushButton(text(TextTest), this);
    m_pTestButton->setFixedSize(100, 23);
    auto* testRow = ServicePageForms::indentedRow(20);
    testRow->addWidget(m_pTestButton);
    testRow->addStretch();

    auto* layout = ServicePageForms::pageColumn(this, m_pInfoLabel, 40);
    layout->addLayout(modeRow);
    layout->addSpacing(15);
    layout->addWidget(m_pGroup);
    layout->addSpacing(20);
    layout->addLayout(testRow);
    layout->addStretch();
}

EmailPage::~EmailPage() = default;

void EmailPage::initPage()
{
    m_pPortEdit->setMaxLength(5);
    m_pSslList->addItems({ text(TextOff), text(TextOn) });
    m_pSslList->setCurrentIndex(0);

    m_pModeList->addItems({ text(TextOff), text(TextOn) });
    const bool tamsel = edition(&KVAppSettings::isTamsel);
    const bool obrant = edition(&KVAppSettings::isObrant);
    if (tamsel) {
        // Lands at index 2, the value of ModeEditionService, because off and on were added before
        // it.
        m_pModeList->addItem(text(TextEditionService));
        m_pTestButton->hide();
    }
    m_moreReceiversShown = false;
    if (obrant) {
        // The third entry exists only if the other edition flag was set as well; the count check
        // covers the usual two-entry list.
        if (m_pModeList->count() > 2)
            m_pModeList->removeItem(2);
        m_pTestButton->hide();
        // One of bits 2 to 4 is enough: a byte of 0x08 shows receivers 2 and 3, while 0x03 does
        // not.
        m_moreReceiversShown = m_pContext && (m_pContext->byte(ByteReceivers) & 0x1C);
    }
    if (!m_moreReceiversShown) {
        // Taken out of the form, which deletes their label and edit.
        for (int i = 1; i < 3; ++i) {
            m_pForm->removeRow(m_receiverEdits[size_t(i)]);
            // Later loops over the receivers skip null entries, so the pointers must be cleared
            // along with the deleted row. Receiver 1 is never removed, and testBody and
            // OnBtnEMailTest use it without a check.
            m_receiverEdits[size_t(i)] = nullptr;
            m_receiverLabels[size_t(i)] = nullptr;
        }
    }
    m_pModeList->setCurrentIndex(0);

    for (int number : ChoiceTexts)
        m_pChoiceList->addItem(text(number));
    m_pChoiceList->setCurrentIndex(0);

    m_pScheduleButton->hide();
    m_scheduleSupported = false;
    if (m_pContext) {
        // Bit 0x80 chooses which rule applies. With it set, only bit 0x01 of the second byte
        // counts: 0x80 with 0x01 gives a schedule, 0x80 with 0x00 gives none in any edition. With
        // it clear, the edition and the device model decide.
        const quint8 caps = m_pContext->byte(ByteScheduleCaps);
        const bool byCaps = (caps & 0x80) && (m_pContext->byte(ByteScheduleCaps2) & 0x01);
        const bool byEdition = !(caps & 0x80)
            && (edition(&KVAppSettings::isGalvo) || edition(&KVAppSettings::isVelmont)
                || edition(&KVAppSettings::isPellundra))
            && deviceMatchesScheduleRule();
        if (byCaps || byEdition) {
            m_pScheduleButton->show();
            m_scheduleSupported = true;
        }
    }

    // Connected last, so filling the lists and setting their first index above does not run the
    // slots.
    connect(m_pModeList, &QComboBox::currentIndexChanged, this, &EmailPage::disableChose);
    connect(m_pSslList, &QComboBox::currentIndexChanged, this, &EmailPage::OnCbnSelchangeComboSsl);
}

// Judges the device by the first eight bytes of its info, read as two 32-bit numbers. It uses
// m_pContext unchecked, so call it only where the context is known to be set, as initPage does.
bool EmailPage::deviceMatchesScheduleRule() const
{
    const QByteArray info(reinterpret_cast<const char*>(&m_pContext->info), int(sizeof(KVDeviceInfo)));
    const quint32 lo = RecordFields::u32(info, 0);
    const quint32 hi = RecordFields::u32(info, 4);
    if (lo == 0x00090100)
        return true;
    // The upper half must be 0x4B56 and bits 8 to 11 zero. So 0x4B560002 passes as model 2 and is
    // accepted whatever the first number holds, while 0x4B560102 fails. Models 0 and 1 also need
    // one of the listed first numbers.
    const bool magicKindZero = (hi >> 16) == 0x4B56 && ((hi >> 8) & 0x0F) == 0;
    if (!magicKindZero)
        return false;
    const quint32 model = hi & 0xFF;
    if (model == 0)
        return lo == 0x00060300 || lo == 0x00070500;
    if (model == 1)
        return lo == 0x00080200;
    return model == 2 || model == 3 || model == 5;
}

// Sets the form's state for a mode; it runs on a change of the mode list and directly from
// loadParams. An index outside the three modes, such as -1 for no selection, leaves the group and
// the buttons as they were.
void EmailPage::disableChose(int mode)
{
    if (mode != ModeEditionService) {
        // Leaving the edition's own service gives the fields it fixed back to the operator.
        m_pSslList->setEnabled(true);
        m_pPortEdit->setEnabled(true);
        m_pPasswordLabel->show();
        m_pPasswordEdit->show();
    }
    switch (mode) {
    case ModeOff:
        m_pGroup->setEnabled(false);
        m_pTestButton->setEnabled(false);
        m_pScheduleButton->setEnabled(false);
        break;
    case ModeOn:
        m_pGroup->setEnabled(true);
        m_pTestButton->setEnabled(true);
        m_pScheduleButton->setEnabled(true);
        break;
    case ModeEditionService:
        m_pSslList->setCurrentIndex(0);
        m_pPortEdit->setText(QString::number(EditionPort));
        // The edition's service has its own port: it goes out whatever the recorder held.
        ServedText::markEdited(m_pPortEdit);
        m_pServerEdit->setText(EmailServiceSettings::editionSmtpHost());
        // loadParams raises this flag, so the first switch to this mode after a load keeps the
        // account, password and receivers just read. The flag is then used up, and later switches
        // start with these fields empty.
        if (!m_keepTexts) {
            m_pAccountEdit->clear();
            m_pPasswordEdit->clear();
            for (ParamTracking::LineEdit* edit : m_receiverEdits) {
                if (edit)
                    edit->clear();
            }
        }
        m_pChoiceList->setCurrentIndex(1);
        m_pSslList->setEnabled(false);
        m_pPortEdit->setEnabled(false);
        // The password is hidden but not removed: saveParams and testBody still read its edit.
        m_pPasswordLabel->hide();
        m_pPasswordEdit->hide();
        m_keepTexts = false;
        break;
    default:
        break;
    }
}

int EmailPage::loadParams()
{
    // While a test is awaited the load is turned down before the record or a field changes, and
    // the holder's load fails with it.
    if (m_test.awaited())
        return 1;
    // Only a load that succeeded replaces the record.
    QByteArray served(EmailRecord::Size, '\0');
    // The request buffer carries the record size in its first four bytes, so it must be set before
    // the query.
    RecordFields::setU32(served, 0, EmailRecord::Size);
    const int result = ParamRequests::query(
        m_handle, EmailRecord::ParamId, nullptr, served.data(), EmailRecord::Size, nullptr, 0, 0);
    if (result != 0) {
        // The page stays disabled until a later load succeeds; the earlier record and the texts on
        // screen are kept.
        setEnabled(false);
        return result;
    }
    m_record = served;
    ServicePageForms::selectQuietly(m_pModeList, RecordFields::u8(m_record, EmailRecord::Mode));
    m_pServerEdit->setText(RecordFields::text(m_record, EmailRecord::Server, EmailRecord::TextWidth));
    m_pAccountEdit->setText(RecordFields::text(m_record, EmailRecord::Account, EmailRecord::TextWidth));
    m_pPasswordEdit->setText(RecordFields::text(m_record, EmailRecord::Password, EmailRecord::TextWidth));
    for (int i = 0; i < 3; ++i) {
        if (ParamTracking::LineEdit* edit = m_receiverEdits[size_t(i)])
            edit->setText(RecordFields::text(m_record, EmailRecord::Receivers[i], EmailRecord::TextWidth));
    }
    m_pPortEdit->setText(QString::number(RecordFields::i32(m_record, EmailRecord::Port)));
    // The edit holds five characters: a port it cuts goes back as it came unless edited.
    ServedText::remember(m_pPortEdit);
    ServicePageForms::selectQuietly(m_pSslList, RecordFields::u8(m_record, EmailRecord::Ssl));
    ServicePageForms::selectQuietly(m_pChoiceList, RecordFields::u8(m_record, EmailRecord::Choice));
    setEnabled(true);
    // The edition with its own mail service hides the test button in initPage, so no test is
    // picked up again there.
    if (!edition(&KVAppSettings::isTamsel))
        m_test.reattach();
    // The flag must be up before the call, or a recorder already in the edition's service mode
    // would lose the texts just loaded. The call comes last so that this mode's fixed values
    // replace the loaded ones: a loaded port of 25 ends as 2525 and, being marked as edited after
    // remember, is saved.
    m_keepTexts = true;
    disableChose(m_pModeList->currentIndex());
    return result;
}

// Writes the screen into m_record and sends the whole record. It needs a successful load first,
// which supplies the size field and the bytes no field shows. m_record takes the new values before
// the request goes out, so it keeps them even when the request fails.
int EmailPage::saveParams()
{
    // A value a list cannot show goes back as it came.
    RecordFields::setU8(m_record, EmailRecord::Mode,
        quint8(ServicePageForms::chosenOr(m_pModeList, RecordFields::u8(m_record, EmailRecord::Mode))));
    RecordFields::setText(m_record, EmailRecord::Server, EmailRecord::TextWidth, m_pServerEdit->text());
    RecordFields::setText(m_record, EmailRecord::Account, EmailRecord::TextWidth, m_pAccountEdit->text());
    RecordFields::setText(m_record, EmailRecord::Password, EmailRecord::TextWidth, m_pPasswordEdit->text());
    // Receivers the form does not show keep what the recorder holds.
    for (int i = 0; i < 3; ++i) {
        if (ParamTracking::LineEdit* edit = m_receiverEdits[size_t(i)])
            RecordFields::setText(m_record, EmailRecord::Receivers[i], EmailRecord::TextWidth, edit->text());
    }
    if (!ServedText::untouched(m_pPortEdit)) {
        // Text that is not a number, such as an empty edit, is stored as port 0.
        bool number = false;
        const int port = m_pPortEdit->text().toInt(&number);
        RecordFields::setI32(m_record, EmailRecord::Port, number ? port : 0);
    }
    RecordFields::setU8(m_record, EmailRecord::Ssl,
        quint8(ServicePageForms::chosenOr(m_pSslList, RecordFields::u8(m_record, EmailRecord::Ssl))));
    RecordFields::setU8(m_record, EmailRecord::Choice,
        quint8(ServicePageForms::chosenOr(m_pChoiceList, RecordFields::u8(m_record, EmailRecord::Choice))));
    return ParamRequests::set(m_handle, EmailRecord::ParamId, m_record.constData(), nullptr, 0);
}

// Lays out the test request, which has its own format apart from EmailRecord: SSL at 0, port at 2,
// then server, account, receiver and password at 4, 40, 76 and 112. The receiver comes before the
// password, unlike on the form. Only the first receiver is sent, and bytes not written stay zero.
QByteArray EmailPage::testBody() const
{
    QByteArray body(TestBodySize, '\0');
    // A list with no selection has index -1, which is sent as 0.
    RecordFields::setU16(body, 0, quint16(qMax(0, m_pSslList->currentIndex())));
    RecordFields::setU16(body, 2, quint16(m_pPortEdit->text().toUInt()));
    RecordFields::setText(body, 4, EmailRecord::TextWidth, m_pServerEdit->text());
    RecordFields::setText(body, 40, EmailRecord::TextWidth, m_pAccountEdit->text());
    RecordFields::setText(body, 76, EmailRecord::TextWidth, m_receiverEdits[0]->text());
    RecordFields::setText(body, 112, EmailRecord::TextWidth, m_pPasswordEdit->text());
    return body;
}

void EmailPage::refuse(int textNumber) const
{
    // Without a message helper nothing is shown, but the caller still refuses the test.
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showMessage(text(textNumber));
}

int EmailPage::OnBtnEMailTest()
{
    // The edition's service mode skips these two checks because disableChose has filled in port
    // and server itself. Account and first receiver are needed in each mode, also because a switch
    // to that mode can clear them.
    if (m_pModeList->currentIndex() != ModeEditionService) {
        if (m_pPortEdit->text().isEmpty()) {
            refuse(TextNoPort);
            return KVRemoteTestRefused;
        }
        if (m_pServerEdit->text().trimmed().isEmpty()) {
            refuse(TextNoServer);
            return KVRemoteTestRefused;
        }
    }
    // Trimming is for the check alone, so an account of blanks is refused while testBody passes
    // the text on as typed.
    if (m_pAccountEdit->text().trimmed().isEmpty()) {
        refuse(TextNoAccount);
        return KVRemoteTestRefused;
    }
    if (m_receiverEdits[0]->text().trimmed().isEmpty()) {
        refuse(TextNoReceiver);
        return KVRemoteTestRefused;
    }
    // The body is made from the screen at this moment, so the test tries settings that are not
    // saved yet.
    return m_test.start(testBody());
}

void EmailPage::stopEmailTest()
{
    m_test.stop();
}

void EmailPage::OnCbnSelchangeComboSsl() { }

void EmailPage::OnBnClickedBtnSchedule() { }

void EmailPage::customEvent(QEvent* event)
{
    // Every outcome that comes here is the e-mail test's, whatever type it names.
    if (m_test.takeResult(event, false))
        return;
    // Reached only by events that takeResult did not claim; the base class still needs to see
    // them.
    ParamDlg::customEvent(event);
}
