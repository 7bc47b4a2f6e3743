/*
 * Edits the recorder's DDNS settings and runs two remote tests: a check of the entered account and
 * the fetching of a device id. loadParams() keeps the served record, fills the provider list from
 * its mask and lets the chosen provider decide the layout: host, user and password, or a read-only
 * device id in the same host field. saveParams() writes the fields of the layout in use back into
 * that record. The frame reaches both tests by their type, and their outcomes arrive in
 * customEvent(), where a fetched id goes straight into the host field.
 */
#include "remoteconfig/nvrpages/ddnspage.h"

#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "platform/adapter/qkvadapterconstants.h"
#include "platform/records/ddnsrecord.h"
#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/frame/paramtracking.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/frame/remotesetwidget.h"
#include "remoteconfig/nvrpages/alarmpagecontrols.h"
#include "remoteconfig/nvrpages/servicepageforms.h"
#include "widgets/model_msghelper.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cstring>

namespace {

constexpr int TextInfo = 41;
constexpr int TextDdns = 42;
constexpr int TextProvider = 43;
constexpr int TextHost = 44;
constexpr int TextUser = 45;
constexpr int TextPassword = 46;
constexpr int TextTest = 47;
constexpr int TextDeviceId = 48;
constexpr int TextRegistration = 220;
constexpr int TextGet = 1763;
constexpr int TextNoIdNoAccount = 1767;
constexpr int TextState = 1774;
constexpr int TextRegistered = 1775;
constexpr int TextNotRegistered = 1776;

constexpr int ByteLongPasswords = 228;
constexpr int UserHeaderSize = 48;
constexpr int UserRecordSize = 144;
// The password field of a user record starts at 8 and is 8 bytes wide, or starts at 80 and is 32
// wide. The long one thus ends before byte 112, within the 144 bytes of the record.
constexpr int ShortPasswordOffset = 8;
constexpr int LongPasswordOffset = 80;
constexpr int UserTextWidth = 32;
// Positions in DdnsProviderTable, used to show the fixed host suffix of the two editions that
// initPage() tests for. They have to move along if the table is ever reordered.
constexpr int ProviderTamsel = 8;
constexpr int ProviderObrant = 22;

// The device-side providers. Entries 2, 5, 6, 10, 16, 18 and 30 are names of our own.
const char* const DdnsProviderTable[DDNSPage::ProviderCount] = { "MYBORVA", "QENCCTV", "HOSTLINK", "3322",
    "DYNDNS", "NAMEREACH", "SITEPOINT", "KESTRIN", "TAMSELDDNS", "TELLOWINDNS", "dnslane.example", "XIB",
    "NO-IP", "FREEDNS", "CHANGEIP", "DNSEXIT", "homehost.example", "BREVIKDVR", "devid.example", "Mo-Vell",
    "CASKELDDNS", "PRANEDDNS", "OBRANT", "GALVODDNS", "HARVELIN", "tesqa.ddns", "bralm.ddns", "ny-orb",
    "pelmorund.ddns", "VORDAN", "camlink.example" };

QString text(int number)
{
    return KVLanguage::text(number);
}

const KVAppSettings* settings()
{
    return Model_ServiceLocator::appSettings();
}

// Takes a pointer to one of the boolean members of the settings, so a single function serves every
// edition flag. Without settings the answer is false, and the page behaves as in no particular
// edition.
bool edition(bool KVAppSettings::*flag)
{
    const KVAppSettings* s = settings();
    return s && s->*flag;
}

QLabel* makeLabel(const QString& caption, QWidget* parent)
{
    auto* label = new QLabel(caption, parent);
    label->setFixedSize(110, 23);
    return label;
}

ParamTracking::LineEdit* makeEdit(QWidget* parent)
{
    auto* edit = new ParamTracking::LineEdit(parent, 32);
    edit->setFixedSize(160, 23);
    return edit;
}

} // namespace

// Builds the fields of both layouts into one grid; the Get button and the registration and state
// rows start hidden and appear when a load or a provider calls for them. The group starts
// unchecked, which in Qt also disables the fields inside it.
DDNSPage::DDNSPage(QWidget* parent)
    : ParamDlg(parent)
    , m_record(DdnsRecord::Size, '\0')
    , m_ddnsTest(this, RemoteTestDdns)
    , m_idTest(this, RemoteTestDdnsId)
{
    setObjectName(QStringLiteral("pageWidget"));
    setPageIndex(DDNS);
    m_pInfoLabel->setText(text(TextInfo));

    m_pGroup = new ParamTracking::GroupBox(this);
    m_pGroup->setTitle(text(TextDdns));
    m_pGroup->setCheckable(true);
    m_pGroup->setChecked(false);
    m_pGroup->setFixedSize(600, 240);
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setVerticalSpacing(5);
    grid->setHorizontalSpacing(10);

    m_pProviderList = new ParamTracking::ComboBox(m_pGroup);
    m_pProviderList->setFixedSize(160, 23);
    m_pProviderList->addItems({ QStringLiteral("DYNDNS"), QStringLiteral("NO-IP"), QStringLiteral("CHANGEIP"),
        QStringLiteral("DNSEXIT") });
    grid->addWidget(makeLabel(text(TextProvider), m_pGroup), 0, 0);
    grid->addWidget(m_pProviderList, 0, 1);

    m_pHostLabel = makeLabel(text(TextHost), m_pGroup);
    m_pHostEdit = makeEdit(m_pGroup);
    m_pSuffixLabel = new QLabel(m_pGroup);
    m_pSuffixLabel->setFixedSize(160, 23);
    m_pGetButton = new QPushButton(text(TextGet), m_pGroup);
    m_pGetButton->setFixedSize(100, 23);
    m_pGetButton->hide();
    grid->addWidget(m_pHostLabel, 1, 0);
    grid->addWidget(m_pHostEdit, 1, 1);
    grid->addWidget(m_pSuffixLabel, 1, 2);
    grid->addWidget(m_pGetButton, 1, 3);

    m_pUserLabel = makeLabel(text(TextUser), m_pGroup);
    m_pUserEdit = makeEdit(m_pGroup);
    grid->addWidget(m_pUserLabel, 2, 0);
    grid->addWidget(m_pUserEdit, 2, 1);
    m_pPasswordLabel = makeLabel(text(TextPassword), m_pGroup);
    m_pPasswordEdit = makeEdit(m_pGroup);
    m_pPasswordEdit->setEchoMode(QLineEdit::Password);
    grid->addWidget(m_pPasswordLabel, 3, 0);
    grid->addWidget(m_pPasswordEdit, 3, 1);
    m_pRegistrationLabel = makeLabel(text(TextRegistration), m_pGroup);
    m_pRegistrationEdit = makeEdit(m_pGroup);
    m_pRegistrationEdit->setReadOnly(true);
    m_pRegistrationLabel->hide();
    m_pRegistrationEdit->hide();
    grid->addWidget(m_pRegistrationLabel, 4, 0);
    grid->addWidget(m_pRegistrationEdit, 4, 1);
    m_pStateLabel = makeLabel(text(TextState), m_pGroup);
    m_pStateEdit = makeEdit(m_pGroup);
    m_pStateEdit->setReadOnly(true);
    m_pStateLabel->hide();
    m_pStateEdit->hide();
    grid->addWidget(m_pStateLabel, 5, 0);
    grid->addWidget(m_pStateEdit, 5, 1);

    auto* groupLayout = new QHBoxLayout(m_pGroup);
    groupLayout->setContentsMargins(0, 0, 0, 0);
    groupLayout->setSpacing(0);
    groupLayout->addSpacing(20);
    groupLayout->addLayout(grid);
    groupLayout->addStretch();

    // The test button is a child of the page and not of the group, so unchecking the group does
    // not disable it. OnBnClickedCheckDdns() and loadParams() do that by hand.
    m_pTestButton = new QPushButton(text(TextTest), this);
    auto* testRow = ServicePageForms::indentedRow(20);
    testRow->addWidget(m_pTestButton);
    testRow->addStretch();

    auto* layout = ServicePageForms::pageColumn(this, m_pInfoLabel, 30);
    layout->addWidget(m_pGroup);
    layout->addSpacing(20);
    layout->addLayout(testRow);
    layout->addStretch();
}

DDNSPage::~DDNSPage() = default;

void DDNSPage::install()
{
    ServicePageForms::installInFront<DDNSPage>(DDNS);
}

// The provider number is the position in the table, and also the bit in the record's provider mask
// and the value of its provider byte. A number outside the table gives an empty name.
QString DDNSPage::providerName(int provider)
{
    return provider >= 0 && provider < ProviderCount ? QString::fromLatin1(DdnsProviderTable[provider])
                                                     : QString();
}

// The fixed ending shown after the host field, empty for providers that have none. The second
// argument matters for provider 7 alone, where the value 2 means no ending.
QString DDNSPage::providerSuffix(int provider, int byte234)
{
    switch (provider) {
    case 7:
        return byte234 == 2 ? QString() : QStringLiteral(".kestrin-dvr.example");
    case 8:
        return QStringLiteral(".tamselddns.example");
    case 17:
        return QStringLiteral(".brevikdvr.example");
    case 21:
        return QStringLiteral(".praneddns.example");
    case 22:
        return QStringLiteral(".obrantddns.example");
    default:
        return QString();
    }
}

bool DDNSPage::needsNoAccount(int provider)
{
    return provider == 18 || provider == 23;
}

// Fills the list that stands until the first load and connects the signals. Each call appends the
// entries and makes the connections again, so it is meant to run once per page.
void DDNSPage::initPage()
{
    if (edition(&KVAppSettings::isTamsel))
        m_pSuffixLabel->setText(providerSuffix(ProviderTamsel, m_scheduleLayout));
    else if (edition(&KVAppSettings::isObrant))
        m_pSuffixLabel->setText(providerSuffix(ProviderObrant, m_scheduleLayout));
    // A number from 0 up is a position in the provider table, while -1 and -2 stand for the two
    // captions written out below. These items carry no data, so currentProvider() gives 0 for
    // them; loadParams() clears the list and adds items that do carry their number.
    const int appended[]
        = { 10, 1, 2, 3, -1, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, -2 };
    for (int entry : appended) {
        if (entry == -1)
            m_pProviderList->addItem(QStringLiteral("DYNDNS "));
        else if (entry == -2)
            m_pProviderList->addItem(QStringLiteral("OBRANTDDNS"));
        else
            m_pProviderList->addItem(providerName(entry));
    }
    // Set before the connections are made, so this selection does not yet run
    // OnCbnSelchangeComboAddress().
    m_pProviderList->setCurrentIndex(0);
    if (edition(&KVAppSettings::isTamsel) || edition(&KVAppSettings::isObrant))
        m_pTestButton->hide();
    connect(m_pProviderList, &QComboBox::currentIndexChanged, this, &DDNSPage::OnCbnSelchangeComboAddress);
    connect(m_pGroup, &QGroupBox::clicked, this, &DDNSPage::OnBnClickedCheckDdns);
}

// Returns the number stored with the item, not its position. With no item selected the result is
// 0, which is also a real provider, so a caller that must tell the two apart has to look at
// currentIndex(), as saveParams() does.
int DDNSPage::currentProvider() const
{
    const QVariant data = m_pProviderList->currentData();
    return data.isValid() ? data.toInt() : 0;
}

// Qt sends clicked() for a user's click and not for setChecked(), so loadParams() has to set the
// button itself after showing the recorder's switch.
void DDNSPage::OnBnClickedCheckDdns()
{
    m_pTestButton->setEnabled(m_pGroup->isChecked());
}

void DDNSPage::OnCbnSelchangeComboAddress()
{
    const int provider = currentProvider();
    const QString suffix = providerSuffix(provider, m_scheduleLayout);
    // The cases have to match those in providerSuffix(): a provider with an ending there but no
    // case here would have its label cleared, and testBody() would then send the host without it.
    switch (provider) {
    case 7:
    case 8:
    case 17:
    case 21:
    case 22:
        m_pSuffixLabel->setText(suffix);
        m_pSuffixLabel->show();
        break;
    default:
        m_pSuffixLabel->clear();
        m_pSuffixLabel->hide();
        break;
    }
    setAccountMode(!needsNoAccount(provider));
}

// Switches the host field between the account's host and the device id. Since both share one edit,
// the text of the mode being left is remembered and that of the mode being entered is put in. The
// first time a mode is entered after a load, its text comes from the record instead.
void DDNSPage::setAccountMode(bool account)
{
    m_pUserLabel->setVisible(account);
    m_pUserEdit->setVisible(account);
    m_pPasswordLabel->setVisible(account);
    m_pPasswordEdit->setVisible(account);
    if (!m_pGetButton->isHidden())
        m_pGetButton->hide();
    // In the two excepted editions initPage() has hidden the button, and this must not bring it
    // back.
    if (!edition(&KVAppSettings::isTamsel) && !edition(&KVAppSettings::isObrant))
        m_pTestButton->setVisible(account);
    // This has to come before the edit gets its new text below, or the text of the mode being left
    // would be lost. m_lastAccountMode tells whose text the edit holds at this moment.
    if (account != m_lastAccountMode) {
        if (m_lastAccountMode)
            m_accountHostText = m_pHostEdit->text();
        else
            m_deviceIdText = m_pHostEdit->text();
        m_lastAccountMode = account;
    }
    if (account) {
        if (m_accountHostTextPending) {
            m_accountHostText = RecordFields::text(m_record, DdnsRecord::Host, DdnsRecord::TextWidth);
            m_accountHostTextPending = false;
        }
        m_pHostEdit->setText(m_accountHostText);
        m_pHostLabel->setText(text(TextHost));
        m_pHostEdit->setReadOnly(false);
    } else {
        if (m_deviceIdTextPending) {
            m_deviceIdText = RecordFields::text(m_record, DdnsRecord::DeviceId, DdnsRecord::DeviceIdWidth);
            m_deviceIdTextPending = false;
        }
        m_pHostEdit->setText(m_deviceIdText);
        m_pHostLabel->setText(text(TextDeviceId));
        m_pHostEdit->setReadOnly(true);
        // The button was hidden above, so it is visible just in device id mode, and there only in
        // this edition with device kind 0.
        if (edition(&KVAppSettings::isGalvo) && m_deviceKind == 0)
            m_pGetButton->show();
    }
}

int DDNSPage::loadParams()
{
    // While either test is awaited the fields stay as they are and no request is sent, because a
    // load would replace the texts the test was started with.
    if (m_ddnsTest.awaited() || m_idTest.awaited())
        return 1;
    // Only a load that succeeded replaces the record and the remembered texts.
    QByteArray served(DdnsRecord::Size, '\0');
    RecordFields::setU32(served, 0, DdnsRecord::Size);
    const int result = ParamRequests::query(
        m_handle, DdnsRecord::ParamId, nullptr, served.data(), DdnsRecord::Size, nullptr, 0, 0);
    if (result != 0) {
        setEnabled(false);
        return result;
    }
    m_record = served;
    // Account mode is the right starting value because the account's host goes into the edit a few
    // lines down. If the recorder's provider uses a device id, setAccountMode(false) then sees a
    // change, remembers that host and fetches the id from the record.
    m_lastAccountMode = true;
    m_deviceIdTextPending = true;
    m_accountHostTextPending = true;
    m_accountHostText.clear();
    m_deviceIdText.clear();

    m_pHostEdit->setText(RecordFields::text(m_record, DdnsRecord::Host, DdnsRecord::TextWidth));
    m_pUserEdit->setText(RecordFields::text(m_record, DdnsRecord::User, DdnsRecord::TextWidth));
    m_pPasswordEdit->setText(RecordFields::text(m_record, DdnsRecord::Password, DdnsRecord::TextWidth));

    const QString registration
        = RecordFields::text(m_record, DdnsRecord::Registration, DdnsRecord::RegistrationWidth);
    const KVAppSettings* s = settings();
    const bool registrationShown
        = s && s->isPellundra && s->languageCurrent.uintValue() == 2 && !registration.isEmpty();
    m_pRegistrationLabel->setVisible(registrationShown);
    m_pRegistrationEdit->setVisible(registrationShown);
    m_pRegistrationEdit->setText(registrationShown ? registration : QString());
    // The state row is an addition to the registration row: it appears when that row is shown and
    // its text starts with these three letters.
    const bool stateShown = registrationShown && registration.startsWith(QLatin1String("CHA"));
    m_pStateLabel->setVisible(stateShown);
    m_pStateEdit->setVisible(stateShown);
    if (stateShown)
        m_pStateEdit->setText(
            text(RecordFields::u8(m_record, DdnsRecord::State) ? TextRegistered : TextNotRegistered));

    AlarmControls::showSwitch(m_pGroup, RecordFields::u8(m_record, DdnsRecord::On));
    m_ddnsOn = m_pGroup->isChecked();

    {
        // Clearing and refilling would otherwise run the provider slot on a half-filled list. The
        // slot is called once by hand after the list is complete, which also covers a selection
        // that did not change.
        const QSignalBlocker blocker(m_pProviderList);
        m_pProviderList->clear();
        const quint32 providers = RecordFields::u32(m_record, DdnsRecord::ProviderMask);
        const int selected = RecordFields::u8(m_record, DdnsRecord::Provider);
        for (int j = 0; j < ProviderCount; ++j) {
            // Bit j offers provider j. A mask of 0x1010 has bits 4 and 12 set and gives two items,
            // DYNDNS and NO-IP, with the data 4 and 12; picking the second therefore saves 12 and
            // not 1.
            if (!(providers & (quint32(1) << j)))
                continue;
            m_pProviderList->addItem(providerName(j), j);
        }
        // A provider the recorder does not offer shows nothing and goes back as it came.
        m_pProviderList->setCurrentIndex(m_pProviderList->findData(selected));
    }
    m_pTestButton->setEnabled(m_pGroup->isChecked());
    OnCbnSelchangeComboAddress();
    paramTrackingState().tracking = 1;
    setEnabled(true);
    if (!edition(&KVAppSettings::isTamsel)) {
        m_ddnsTest.reattach();
        m_idTest.reattach();
    }
    return 0;
}

// Writes the fields of the current layout into the loaded record and sends it whole. The host
// field holds a different text in each layout, so the provider decides which part of the record
// receives it.
int DDNSPage::saveParams()
{
    const int provider = currentProvider();
    if (needsNoAccount(provider)) {
        // The account fields keep what the recorder holds; the id goes to its own field.
        RecordFields::setText(m_record, DdnsRecord::DeviceId, DdnsRecord::DeviceIdWidth, m_pHostEdit->text());
    } else {
        RecordFields::setText(m_record, DdnsRecord::Host, DdnsRecord::TextWidth, m_pHostEdit->text());
        RecordFields::setText(m_record, DdnsRecord::User, DdnsRecord::TextWidth, m_pUserEdit->text());
        RecordFields::setText(m_record, DdnsRecord::Password, DdnsRecord::TextWidth, m_pPasswordEdit->text());
    }
    m_ddnsOn = m_pGroup->isChecked();
    RecordFields::setU8(m_record, DdnsRecord::On,
        AlarmControls::switchValue(m_pGroup, RecordFields::u8(m_record, DdnsRecord::On)));
    // With no item selected, provider is 0 merely for want of data; writing it would replace the
    // recorder's unlisted provider with number 0.
    if (m_pProviderList->currentIndex() >= 0)
        RecordFields::setU8(m_record, DdnsRecord::Provider, quint8(provider));
    return ParamRequests::set(m_handle, DdnsRecord::ParamId, m_record.constData(), nullptr, 0);
}

// Packs what the form shows at this moment, saved or not. The provider number takes byte 0, and
// the three texts start 36 bytes apart, at 1, 37 and 73. The suffix is joined to the host, so the
// recorder gets the full name, although saveParams() stores the host without it.
QByteArray DDNSPage::testBody() const
{
    QByteArray body(TestBodySize, '\0');
    RecordFields::setU8(body, 0, quint8(currentProvider()));
    QString host = m_pHostEdit->text();
    if (!m_pSuffixLabel->text().isEmpty())
        host += m_pSuffixLabel->text();
    RecordFields::setText(body, 1, DdnsRecord::TextWidth, host);
    RecordFields::setText(body, 37, DdnsRecord::TextWidth, m_pUserEdit->text());
    RecordFields::setText(body, 73, DdnsRecord::TextWidth, m_pPasswordEdit->text());
    return body;
}

int DDNSPage::OnBtnDDNSTest()
{
    return m_ddnsTest.start(testBody());
}

void DDNSPage::takeUserHeader(const void*, void*)
{
    // The header is not needed here: nothing of it is kept.
}

// Static callback for the user list; the last argument is the page that sent the query. The first
// record that gets past the checks decides, and later ones are passed over through
// m_userRecordSeen.
void DDNSPage::takeUserRecord(const void* record, void* user)
{
    auto* page = static_cast<DDNSPage*>(user);
    if (!page || !record || page->m_userRecordSeen || !page->hasNewUserList())
        return;
    page->m_userRecordSeen = true;
    const bool longPasswords = page->m_pContext && (page->m_pContext->byte(ByteLongPasswords) & 0x08);
    const char* field
        = static_cast<const char*>(record) + (longPasswords ? LongPasswordOffset : ShortPasswordOffset);
    const int width = longPasswords ? UserTextWidth : 8;
    // Only whether the text is there; the account's secrets are not copied.
    page->m_userTextPresent = width > 0 && field[0] != '\0';
}

// Starts fetching the device id. If the record already holds an id the test starts at once;
// otherwise the user list is asked for first, and the test starts only if its first record has a
// password text. Failing that, a message is shown and the query's own result is returned.
int DDNSPage::OnGetButtonClicked()
{
    const QString deviceId = RecordFields::text(m_record, DdnsRecord::DeviceId, DdnsRecord::DeviceIdWidth);
    int queryResult = KVRemoteTestRefused;
    bool userTextPresent = false;
    if (deviceId.isEmpty()) {
        m_userRecordSeen = false;
        m_userTextPresent = false;
        queryResult = ParamRequests::queryAsync(m_handle, ParamIdUsers, nullptr, UserHeaderSize,
            &DDNSPage::takeUserHeader, UserRecordSize, &DDNSPage::takeUserRecord, this);
        // Read as soon as the query call returns, so it reflects the records delivered during that
        // call. Both flags are then reset, leaving nothing from this query for the next one.
        userTextPresent = m_userTextPresent;
        m_userRecordSeen = false;
        m_userTextPresent = false;
    }
    if (deviceId.isEmpty() && !userTextPresent) {
        if (Model_MsgHelper* helper = Model_MsgHelper::instance())
            helper->showMessage(text(TextNoIdNoAccount));
        return queryResult;
    }
    return m_idTest.start();
}

void DDNSPage::stopDdnsTest()
{
    m_ddnsTest.stop();
}

void DDNSPage::stopGetIdTest()
{
    m_idTest.stop();
}

// The frame knows the tests by type. This and the three methods below must agree on the types the
// page owns; for another type they give null, a refusal or no action.
RemoteTestState* DDNSPage::remoteTestState(int testType)
{
    if (testType == RemoteTestDdns)
        return &m_ddnsTest.state();
    if (testType == RemoteTestDdnsId)
        return &m_idTest.state();
    return nullptr;
}

int DDNSPage::startRemoteTest(int testType)
{
    if (testType == RemoteTestDdns)
        return OnBtnDDNSTest();
    if (testType == RemoteTestDdnsId)
        return OnGetButtonClicked();
    return KVRemoteTestRefused;
}

void DDNSPage::stopRemoteTest(int testType)
{
    if (testType == RemoteTestDdns)
        stopDdnsTest();
    else if (testType == RemoteTestDdnsId)
        stopGetIdTest();
}

QAbstractButton* DDNSPage::remoteTestButton(int testType)
{
    if (testType == RemoteTestDdns)
        return m_pTestButton;
    if (testType == RemoteTestDdnsId)
        return m_pGetButton;
    return nullptr;
}

void DDNSPage::customEvent(QEvent* event)
{
    const int type = PageRemoteTest::resultType(event);
    if (type == RemoteTestDdns) {
        m_ddnsTest.takeResult(event);
        return;
    }
    if (type == RemoteTestDdnsId) {
        // A reference, so the outcome that takeResult() files is visible through it. Code -1
        // empties the text first, which leaves the host field blank; otherwise the text is the id,
        // and saveParams() stores it if the provider needs no account.
        RemoteTestState& state = m_idTest.state();
        m_idTest.takeResult(event);
        if (state.outcome.code == -1)
            state.outcome.text.clear();
        m_pHostEdit->setText(state.outcome.text);
        return;
    }
    // Outcomes of other tests end here and do not reach the base class; events of every other type
    // do.
    if (event->type() == QEvent::Type(KVEventRemoteTestResult))
        return; // outcomes of tests this page does not own
    ParamDlg::customEvent(event);
}
