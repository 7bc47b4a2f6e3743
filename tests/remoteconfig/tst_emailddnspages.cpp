/*
 * Drives the e-mail, e-mail schedule and DDNS pages as an operator would and checks what ends up
 * in the recorder's stored records. A test opens a page through m_open, changes its widgets, then
 * saves or starts a remote test, and reads the outcome back through KVAdapterControl instead of
 * trusting the page. The adapter's store and call log, the application settings and the change
 * tracking are shared by the whole process, so init() and cleanup() put them back around each
 * test. Edition flags and device information bytes that decide what a page offers are set before
 * that page is opened.
 */
#include "olderpagesfixture.h"
#include "pagefixture.h"
#include "userspagefixture.h"

#include "common/kvappsettings.h"
#include "platform/adapter/remotetestresultevent.h"
#include "platform/records/ddnsrecord.h"
#include "platform/records/emailrecords.h"
#include "remoteconfig/common/copywidget.h"
#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/common/recschedulebox.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/nvrpages/ddnspage.h"
#include "remoteconfig/nvrpages/email_and_emailschedulepage.h"
#include "remoteconfig/nvrpages/emailpage.h"
#include "remoteconfig/nvrpages/emailschedulepage.h"
#include "remoteconfig/nvrpages/emailservicesettings.h"
#include "widgets/dialog_titlebar.h"
#include "widgets/kvcombobox.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

using namespace RemoteConfigTest;
using namespace OlderPagesTest;

namespace {

// The fixture's fleet with an older recorder of 20 channels in place of the large one.
const QByteArray FleetWithLargeOlder = R"({"recorders": [
  {"id": "dvr", "profile": "older", "channels": 4, "address": "10.5.0.1", "port": 9000,
   "accounts": [{"user": "admin", "password": "Dvr-pass1", "rights": "all"}]},
  {"id": "nvr", "profile": "nvr", "channels": 4, "address": "10.5.0.2", "port": 9000,
   "accounts": [{"user": "admin", "password": "Nvr-pass1", "rights": "all"}]},
  {"id": "big", "profile": "older", "channels": 20, "address": "10.5.0.4", "port": 9000,
   "accounts": [{"user": "admin", "password": "Big-pass1", "rights": "all"}]}
]})";

QString text(int number)
{
    return KVLanguage::text(number);
}

// Builds one scripted answer for scriptRemoteTests(): what the start call returns, then the code
// and text that follow after delayMs. The short default delay leaves a moment in which the
// "running" status can be checked before the outcome replaces it.
KVAdapterControl::RemoteTestScript script(int startResult, int code, const QByteArray& said, int delayMs = 10)
{
    KVAdapterControl::RemoteTestScript s;
    s.startResult = startResult;
    s.code = code;
    s.text = said;
    s.delayMs = delayMs;
    return s;
}

// Reads a fixed-width text field straight from the adapter's store, so a match shows that the save
// really sent the value and not just that the edit still displays it. Item -1 asks for the record
// as a whole, not for one channel.
QString storedText(const QString& id, int paramId, int offset, int width)
{
    return RecordFields::text(KVAdapterControl::storedParameter(id, paramId, -1), offset, width);
}

// Makes a recorder offer the e-mail schedule. Byte 228 is written whole, while byte 229 gets bit 0
// added to what init() put there: 0xC0 | 0x01 gives 0xC1. Writing 0x01 alone would drop the two
// upper bits.
void offerSchedule(const QString& id)
{
    KVAdapterControl::setDeviceInfoByte(id, 228, 0x80);
    KVAdapterControl::setDeviceInfoByte(id, 229, quint8(KVAdapterControl::deviceInfo(id).at(229)) | 0x01);
}

} // namespace

// The e-mail holder with its pages, the older recorders' e-mail hours and the DDNS page against
// the stand-in's 514, 528 and 512 records and its tests 301, 302 and 403.
class tst_EmailDdnsPages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void emailTestSucceedsAndSettingsRoundTrip();
    void emailTestRefusalsComeInOrder_data();
    void emailTestRefusalsComeInOrder();
    void editionServiceKeepsTextsOnlyOnceAfterALoad();
    void loadedEditionServiceKeepsItsTexts();
    void unlistedMailModeGoesBackAsItCame();
    void moreReceiversRoundTripWhenShown();
    void longTextsAreCutAtACharacter();
    void scheduleIsSavedOnlyOnceShown();
    void largeRecorderUsesTheSecondBlocks();
    void weekCopyOntoItselfStillReportsAChange();
    void reloadShowsTheRecordersHours();
    void ddnsHostTextsFollowTheirProvider();
    void ddnsTestBodyCarriesTheSuffixButApplyDoesNot();
    void ddnsCheckOutcomeFollowsTheAccount_data();
    void ddnsCheckOutcomeFollowsTheAccount();
    void ddnsIdOfNoneEmptiesTheEdit();
    void ddnsSaveOfAnAccountlessProviderKeepsTheHost();
    void ddnsUnofferedProviderAndSwitchGoBackAsTheyCame();

private:
    static void resetEditions();
    Email_And_EmailSchedulePage* openEmail(const QString& id);
    // Created in initTestCase() and given up in signOutAndRelease(), so the application settings
    // can be reached through Model_ServiceLocator for the whole run.
    std::unique_ptr<Model_ServiceLocator> m_locator;
    KVUser* m_user = nullptr;
    // Holds the dialog a test has open. A test that needs a second dialog closes the first one
    // itself; cleanup() closes whatever is left.
    OpenDialog m_open;
};

void tst_EmailDdnsPages::initTestCase()
{
    m_locator = setUpClient();
    m_user = signInSuperUser();
    Email_And_EmailSchedulePage::install();
    DDNSPage::install();
}

// The page factories are process-wide, so both are taken out again before the user is signed out
// and the locator is released.
void tst_EmailDdnsPages::cleanupTestCase()
{
    RemoteSetWidget::setPageFactory(Email, nullptr);
    RemoteSetWidget::setPageFactory(DDNS, nullptr);
    signOutAndRelease(m_user, m_locator);
}

void tst_EmailDdnsPages::init()
{
    KVAdapterControl::forgetStoredSettings();
    QString error;
    QVERIFY2(KVAdapterControl::loadFleetJson(FleetWithLargeOlder, &error), qPrintable(error));
    // Byte 229 is written whole, which also clears the bit 0 that offerSchedule() may have added
    // in an earlier test.
    for (const char* id : { "dvr", "nvr", "big" })
        KVAdapterControl::setDeviceInfoByte(QString::fromLatin1(id), 229, 0xC0);
    // Dirty marks and logged calls are dropped last, so that neither an earlier test nor the
    // set-up above counts in checks such as "no remote test was called".
    paramTrackingState().clear();
    KVAdapterControl::clearCalls();
}

// Qt Test also runs this after a failed check, when the test function has returned early with its
// dialog still open. That is why the closing is done here and not at the end of the test
// functions.
void tst_EmailDdnsPages::cleanup()
{
    if (m_open.dialog)
        m_open.dialog->titleBar()->closeRequest();
    m_open.close();
    closeNotes();
    resetEditions();
    // A remote test answers after a delay. Waiting until none is running keeps a late answer from
    // arriving in the middle of the next test.
    QTRY_COMPARE(KVAdapterControl::runningRemoteTests(), 0);
}

void tst_EmailDdnsPages::resetEditions()
{
    // The settings object outlives a test, so an edition flag left on would change which modes and
    // fields the next page shows.
    KVAppSettings* s = Model_ServiceLocator::appSettings();
    s->isObrant = s->isTamsel = s->isGalvo = s->isVelmont = s->isPellundra = false;
}

Email_And_EmailSchedulePage* tst_EmailDdnsPages::openEmail(const QString& id)
{
    return m_open.open<Email_And_EmailSchedulePage>(id, Email);
}

// The mail test is run before anything is saved, so its body must be built from the edits. Body
// and record are laid out differently: the first receiver sits at offset 76 in the body and at 112
// in record 514.
void tst_EmailDdnsPages::emailTestSucceedsAndSettingsRoundTrip()
{
    Email_And_EmailSchedulePage* holder = openEmail(QStringLiteral("dvr"));
    QVERIFY(holder);
    EmailPage* page = holder->emailPage();
    QVERIFY(page->isEnabled());
    QCOMPARE(page->modeList()->currentIndex(), 1);
    page->serverEdit()->setText(QStringLiteral("mail.example"));
    page->receiverEdit(0)->setText(QStringLiteral("guard@example"));
    page->testButton()->click();
    QCOMPARE(m_open.frame()->statusLabel()->text(), text(653));
    // The holder is locked while the test is awaited and must be released with the outcome. The
    // first status is compared at once, the second needs the event loop to run and is therefore
    // polled.
    QVERIFY(!holder->isEnabled());
    QTRY_COMPARE(m_open.frame()->statusLabel()->text(), QStringLiteral("test e-mail sent"));
    QVERIFY(holder->isEnabled());
    const QByteArray body = KVAdapterControl::lastRemoteTestBody(QStringLiteral("dvr"), RemoteTestEmail);
    QCOMPARE(body.size(), EmailPage::TestBodySize);
    QCOMPARE(RecordFields::u16(body, 2), quint16(25));
    QCOMPARE(RecordFields::text(body, 76, 36), QStringLiteral("guard@example"));

    QCOMPARE(holder->saveParams(), 0);
    QCOMPARE(
        storedText(QStringLiteral("dvr"), EmailRecord::ParamId, EmailRecord::Server, EmailRecord::TextWidth),
        QStringLiteral("mail.example"));
    QCOMPARE(storedText(QStringLiteral("dvr"), 514, 112, 36), QStringLiteral("guard@example"));
}

// The rows fill the fields one after the other, so the earlier ones lack several things at once
// and still expect one particular message. With no port, server, account or receiver it is 23, for
// the port; once the port is there it is 24, for the server. This pins the order of the checks.
void tst_EmailDdnsPages::emailTestRefusalsComeInOrder_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<int>("message");

    QTest::newRow("no port before no server") << ""
                                              << ""
                                              << ""
                                              << "" << 23;
    QTest::newRow("no server before no account") << "25"
                                                 << ""
                                                 << ""
                                                 << "" << 24;
    // The account here is a single blank, which has to be refused with 25 just like a missing one.
    QTest::newRow("no account before no receiver") << "25"
                                                   << "mail.example"
                                                   << " "
                                                   << "" << 25;
    QTest::newRow("no receiver") << "25"
                                 << "mail.example"
                                 << "me@example"
                                 << "" << 9300;
}

void tst_EmailDdnsPages::emailTestRefusalsComeInOrder()
{
    QFETCH(QString, port);
    QFETCH(QString, server);
    QFETCH(QString, account);
    QFETCH(QString, receiver);
    QFETCH(int, message);

    Email_And_EmailSchedulePage* holder = openEmail(QStringLiteral("dvr"));
    QVERIFY(holder);
    EmailPage* page = holder->emailPage();
    typeText(page->portEdit(), port);
    page->serverEdit()->setText(server);
    page->accountEdit()->setText(account);
    page->receiverEdit(0)->setText(receiver);
    page->testButton()->click();
    QTRY_VERIFY(shownNotes().contains(text(message)));
    QCOMPARE(m_open.frame()->statusLabel()->text(), text(654));
    // The refusal happens in the page: nothing may reach the adapter, the holder stays usable, and
    // the test object counts as neither started nor awaited.
    QVERIFY(KVAdapterControl::callsOf(QStringLiteral("QKVAdapterRemoteTest")).isEmpty());
    QVERIFY(holder->isEnabled());
    QVERIFY(!page->emailTest().awaited());
    QVERIFY(!page->emailTest().started());
}

// Choosing the edition service for the first time after a load keeps the account and receiver
// already typed. Going to ModeOn and choosing the service again empties account, password and
// receiver. Server and port are filled in by the service both times it matters here, so the port
// edit is locked until the mode is left.
void tst_EmailDdnsPages::editionServiceKeepsTextsOnlyOnceAfterALoad()
{
    Model_ServiceLocator::appSettings()->isTamsel = true;
    Email_And_EmailSchedulePage* holder = openEmail(QStringLiteral("dvr"));
    QVERIFY(holder);
    EmailPage* page = holder->emailPage();
    QCOMPARE(page->modeList()->count(), 3);
    QVERIFY(page->testButton()->isHidden());
    page->accountEdit()->setText(QStringLiteral("me@example"));
    page->passwordEdit()->setText(QStringLiteral("secret"));
    page->receiverEdit(0)->setText(QStringLiteral("guard@example"));

    page->modeList()->setCurrentIndex(EmailPage::ModeEditionService);
    QCOMPARE(page->accountEdit()->text(), QStringLiteral("me@example"));
    QCOMPARE(page->receiverEdit(0)->text(), QStringLiteral("guard@example"));
    // Without this check, a host missing from the settings would match an empty server edit and
    // the next comparison would prove nothing.
    QVERIFY(!EmailServiceSettings::editionSmtpHost().isEmpty());
    QCOMPARE(page->serverEdit()->text(), EmailServiceSettings::editionSmtpHost());
    QCOMPARE(page->portEdit()->text(), QStringLiteral("2525"));
    QVERIFY(!page->portEdit()->isEnabled());
    QVERIFY(page->passwordEdit()->isHidden());

    // Leaving the service gives its fields back.
    page->modeList()->setCurrentIndex(EmailPage::ModeOn);
    QVERIFY(page->portEdit()->isEnabled());
    QVERIFY(page->sslList()->isEnabled());
    QVERIFY(!page->passwordEdit()->isHidden());

    page->modeList()->setCurrentIndex(EmailPage::ModeEditionService);
    QCOMPARE(page->accountEdit()->text(), QString());
    QCOMPARE(page->passwordEdit()->text(), QString());
    QCOMPARE(page->receiverEdit(0)->text(), QString());
}

// Saves the service mode with its texts and loads the page again. If the load treated the stored
// mode like a repeated choice by the operator, account and receiver would come up empty.
void tst_EmailDdnsPages::loadedEditionServiceKeepsItsTexts()
{
    Model_ServiceLocator::appSettings()->isTamsel = true;
    Email_And_EmailSchedulePage* holder = openEmail(QStringLiteral("dvr"));
    QVERIFY(holder);
    EmailPage* page = holder->emailPage();
    page->modeList()->setCurrentIndex(EmailPage::ModeEditionService);
    page->accountEdit()->setText(QStringLiteral("me@example"));
    page->receiverEdit(0)->setText(QStringLiteral("guard@example"));
    QCOMPARE(holder->saveParams(), 0);

    m_open.frame()->brush();
    QCOMPARE(page->modeList()->currentIndex(), int(EmailPage::ModeEditionService));
    QCOMPARE(page->accountEdit()->text(), QStringLiteral("me@example"));
    QCOMPARE(page->receiverEdit(0)->text(), QStringLiteral("guard@example"));
    QCOMPARE(page->portEdit()->text(), QStringLiteral("2525"));
    QCOMPARE(page->sslList()->currentIndex(), 0);
}

// Mode 2 is the edition service of another edition: this one shows no mode and keeps it.
void tst_EmailDdnsPages::unlistedMailModeGoesBackAsItCame()
{
    Email_And_EmailSchedulePage* holder = openEmail(QStringLiteral("dvr"));
    QVERIFY(holder);
    EmailPage* page = holder->emailPage();
    // The record is fetched, one byte of it is changed, and it is sent past the page, as another
    // client would do. The page learns of the new mode when brush() loads it again.
    QByteArray record = KVAdapterControl::storedParameter(QStringLiteral("dvr"), 514, -1);
    RecordFields::setU8(record, EmailRecord::Mode, 2);
    QCOMPARE(ParamRequests::set(page->m_handle, 514, record.constData(), nullptr, 0), 0);
    m_open.frame()->brush();
    QCOMPARE(page->modeList()->currentIndex(), -1);
    QVERIFY(page->serverEdit()->isEnabled());
    page->serverEdit()->setText(QStringLiteral("mail.example"));
    QCOMPARE(holder->saveParams(), 0);
    const QByteArray stored = KVAdapterControl::storedParameter(QStringLiteral("dvr"), 514, -1);
    // With no entry selected the list's index is -1, which would become 255 if it were written
    // into the byte. The save must keep the loaded 2 while it still takes over the edited server
    // name.
    QCOMPARE(RecordFields::u8(stored, EmailRecord::Mode), quint8(2));
    QCOMPARE(
        storedText(QStringLiteral("dvr"), EmailRecord::ParamId, EmailRecord::Server, EmailRecord::TextWidth),
        QStringLiteral("mail.example"));
}

// Further receivers are shown when both the edition flag and bit 0x08 of byte 240 are set. In the
// record they follow the first one at steps of 36 bytes: 112, then 112 + 36 = 148, then 112 + 72 =
// 184.
void tst_EmailDdnsPages::moreReceiversRoundTripWhenShown()
{
    Model_ServiceLocator::appSettings()->isObrant = true;
    KVAdapterControl::setDeviceInfoByte(QStringLiteral("dvr"), 240, 0x08);
    Email_And_EmailSchedulePage* holder = openEmail(QStringLiteral("dvr"));
    QVERIFY(holder);
    EmailPage* page = holder->emailPage();
    QVERIFY(page->moreReceiversShown());
    QVERIFY(page->receiverEdit(2));
    page->receiverEdit(1)->setText(QStringLiteral("second@example"));
    page->receiverEdit(2)->setText(QStringLiteral("third@example"));
    QCOMPARE(holder->saveParams(), 0);
    QCOMPARE(storedText(QStringLiteral("dvr"), 514, 148, 36), QStringLiteral("second@example"));
    QCOMPARE(storedText(QStringLiteral("dvr"), 514, 184, 36), QStringLiteral("third@example"));
    m_open.close();

    // Not shown: what the recorder holds goes back as it was.
    resetEditions();
    // Byte 240 still has its bit, so it is the cleared edition flag that hides the fields. The
    // edits do not exist then, and the save has to carry the receivers over from the loaded
    // record.
    page = openEmail(QStringLiteral("dvr"))->emailPage();
    QVERIFY(!page->moreReceiversShown());
    QVERIFY(!page->receiverEdit(1));
    QCOMPARE(page->saveParams(), 0);
    QCOMPARE(storedText(QStringLiteral("dvr"), 514, 148, 36), QStringLiteral("second@example"));
}

// The server field has 36 bytes and the last one stays zero, which leaves 35 for text. The
// accented character takes two bytes in UTF-8 and would fill bytes 34 and 35. Cutting at 35 bytes
// would store half of it, so the text must end after 34.
void tst_EmailDdnsPages::longTextsAreCutAtACharacter()
{
    Email_And_EmailSchedulePage* holder = openEmail(QStringLiteral("dvr"));
    QVERIFY(holder);
    // 34 bytes and then a two-byte character: the character does not fit.
    const QString server = QString(34, QLatin1Char('s')) + QChar(0x00E9);
    holder->emailPage()->serverEdit()->setText(server);
    QCOMPARE(holder->saveParams(), 0);
    const QByteArray stored = KVAdapterControl::storedParameter(QStringLiteral("dvr"), 514, -1);
    QCOMPARE(RecordFields::text(stored, EmailRecord::Server, EmailRecord::TextWidth),
        QString(34, QLatin1Char('s')));
    QCOMPARE(stored.at(EmailRecord::Server + 35), '\0');
}

// Counts the records a save sends. Before the hours have been shown it is one; after the schedule
// button was clicked it is two, the second being 528. The log is cleared before each save so that
// the calls made while loading are not counted.
void tst_EmailDdnsPages::scheduleIsSavedOnlyOnceShown()
{
    offerSchedule(QStringLiteral("dvr"));
    Email_And_EmailSchedulePage* holder = openEmail(QStringLiteral("dvr"));
    QVERIFY(holder);
    auto* hours = qobject_cast<EmailSchedulePage*>(holder->schedulePage());
    QVERIFY(hours);
    QVERIFY(!holder->emailPage()->scheduleButton()->isHidden());
    KVAdapterControl::clearCalls();
    QCOMPARE(holder->saveParams(), 0);
    QCOMPARE(KVAdapterControl::callsOf(QStringLiteral("QKVAdapterSetParam")).size(), 1);

    holder->emailPage()->scheduleButton()->click();
    QVERIFY(holder->emailPage()->isHidden());
    QVERIFY(!hours->isHidden());
    hours->row(0)->setCheckedMask(0x3);
    KVAdapterControl::clearCalls();
    QCOMPARE(holder->saveParams(), 0);
    QCOMPARE(KVAdapterControl::callsOf(QStringLiteral("QKVAdapterSetParam")).size(), 2);
    const QByteArray stored = KVAdapterControl::storedParameter(QStringLiteral("dvr"), 528, -1);
    // The channel and weekday lists were not moved, so the edited mask is the first one of the
    // block: channel 0, weekday 0, right at FirstRowSmall.
    QCOMPARE(u32At(stored, EmailScheduleRecord::FirstRowSmall), 0x3u);
    hours->returnButton()->click();
    QVERIFY(!holder->emailPage()->isHidden());
}

// With 20 channels the masks belong in the blocks for large recorders. Channel 17, weekday 3 and
// two different masks are used so that a mixed-up index or row would land at another offset and be
// noticed.
void tst_EmailDdnsPages::largeRecorderUsesTheSecondBlocks()
{
    offerSchedule(QStringLiteral("big"));
    Email_And_EmailSchedulePage* holder = openEmail(QStringLiteral("big"));
    QVERIFY(holder);
    auto* hours = qobject_cast<EmailSchedulePage*>(holder->schedulePage());
    QVERIFY(hours);
    // Taken before any edit, as the reference for the part of the record that the save must leave
    // alone.
    const QByteArray before = KVAdapterControl::storedParameter(QStringLiteral("big"), 528, -1);
    holder->emailPage()->scheduleButton()->click();
    hours->channelList()->setCurrentIndex(17);
    hours->weekdayList()->setCurrentIndex(3);
    hours->row(0)->setCheckedMask(0x00F00F);
    hours->row(1)->setCheckedMask(0x000100);
    QCOMPARE(holder->saveParams(), 0);
    const QByteArray stored = KVAdapterControl::storedParameter(QStringLiteral("big"), 528, -1);
    QCOMPARE(
        u32At(stored, EmailScheduleRecord::maskOffset(EmailScheduleRecord::FirstRowLarge, 17, 3)), 0x00F00Fu);
    QCOMPARE(u32At(stored, EmailScheduleRecord::maskOffset(EmailScheduleRecord::SecondRowLarge, 17, 3)),
        0x000100u);
    // The blocks of the smaller recorders go back as they came.
    QCOMPARE(stored.mid(4, 1024), before.mid(4, 1024));
}

// The shown weekday 2 is the source of the copy and is also ticked as a target, together with
// weekday 4. Both must end up with the mask 0x0F0, bits 4 to 7, and the page must be marked as
// changed.
void tst_EmailDdnsPages::weekCopyOntoItselfStillReportsAChange()
{
    offerSchedule(QStringLiteral("dvr"));
    Email_And_EmailSchedulePage* holder = openEmail(QStringLiteral("dvr"));
    QVERIFY(holder);
    auto* hours = qobject_cast<EmailSchedulePage*>(holder->schedulePage());
    holder->emailPage()->scheduleButton()->click();
    hours->weekdayList()->setCurrentIndex(2);
    hours->row(2)->setCheckedMask(0x0F0);
    // Drops the marks collected while the page was opened and switched to weekday 2, since the
    // mark awaited below has to be a new one.
    paramTrackingState().clear();
    hours->weekCopy();
    QVERIFY(hours->weekCopyPopup());
    hours->weekCopyPopup()->weekBoxes[2]->setChecked(true);
    hours->weekCopyPopup()->weekBoxes[4]->setChecked(true);
    hours->weekCopyPopup()->okButton->click();
    QTRY_VERIFY(paramTrackingState().isDirty(Email));
    QCOMPARE(hours->mask(2, 0, 4), 0x0F0u);
    QCOMPARE(hours->mask(2, 0, 2), 0x0F0u);
}

// Changes channel 1 on weekday 1 and reloads without saving. The mask must return to the value
// held before, and the page goes back to channel 0 while weekday 1 stays selected. The arguments
// of mask() are row, channel and weekday, hence mask(0, 0, 1) for the row then shown.
void tst_EmailDdnsPages::reloadShowsTheRecordersHours()
{
    offerSchedule(QStringLiteral("dvr"));
    Email_And_EmailSchedulePage* holder = openEmail(QStringLiteral("dvr"));
    QVERIFY(holder);
    auto* hours = qobject_cast<EmailSchedulePage*>(holder->schedulePage());
    holder->emailPage()->scheduleButton()->click();
    const quint32 held = hours->mask(0, 1, 1);
    hours->channelList()->setCurrentIndex(1);
    hours->weekdayList()->setCurrentIndex(1);
    hours->row(0)->setCheckedMask(0x1);
    m_open.frame()->brush();
    QCOMPARE(hours->shownChannel(), 0);
    QCOMPARE(hours->mask(0, 1, 1), held);
    QCOMPARE(quint32(hours->row(0)->checkedMask()), hours->mask(0, 0, 1));
}

// Providers 18 and 23 show the device's own id read-only in the same edit that holds the typed
// host for other providers. Going from 18 straight to 23 matters: the id on display must not be
// taken for a typed host, or provider 12 would show it in place of "myhost".
void tst_EmailDdnsPages::ddnsHostTextsFollowTheirProvider()
{
    auto* page = m_open.open<DDNSPage>(QStringLiteral("dvr"), DDNS);
    QVERIFY(page);
    const QString deviceId
        = RecordFields::text(page->record(), DdnsRecord::DeviceId, DdnsRecord::DeviceIdWidth);
    QVERIFY(!deviceId.isEmpty());
    // The list is searched by provider number, since an entry's position depends on which
    // providers the recorder offers.
    page->providerList()->setCurrentIndex(page->providerList()->findData(4));
    page->hostEdit()->setText(QStringLiteral("myhost"));
    for (int accountless : { 18, 23 }) {
        page->providerList()->setCurrentIndex(page->providerList()->findData(accountless));
        QCOMPARE(page->hostEdit()->text(), deviceId);
        QVERIFY(page->hostEdit()->isReadOnly());
        QVERIFY(page->userEdit()->isHidden());
        QCOMPARE(page->hostLabel()->text(), text(48));
    }
    page->providerList()->setCurrentIndex(page->providerList()->findData(12));
    QCOMPARE(page->hostEdit()->text(), QStringLiteral("myhost"));
    QVERIFY(!page->hostEdit()->isReadOnly());
    QCOMPARE(page->hostLabel()->text(), text(44));
}

// For provider 17 the operator types just the first part of the name. The test body needs the full
// name, "cam" plus the suffix, at offset 1 behind the provider byte, whereas the stored record
// keeps "cam" alone. Storing the suffix too would make it part of the typed name on the next load.
void tst_EmailDdnsPages::ddnsTestBodyCarriesTheSuffixButApplyDoesNot()
{
    auto* page = m_open.open<DDNSPage>(QStringLiteral("dvr"), DDNS);
    QVERIFY(page);
    page->providerList()->setCurrentIndex(page->providerList()->findData(17));
    QVERIFY(!page->suffixLabel()->text().isEmpty());
    page->hostEdit()->setText(QStringLiteral("cam"));
    page->userEdit()->setText(QStringLiteral("u"));
    const QByteArray body = page->testBody();
    QCOMPARE(body.size(), DDNSPage::TestBodySize);
    QCOMPARE(quint8(body.at(0)), quint8(17));
    QCOMPARE(RecordFields::text(body, 1, 36), QStringLiteral("cam") + DDNSPage::providerSuffix(17, 0));
    QCOMPARE(page->saveParams(), 0);
    QCOMPARE(storedText(QStringLiteral("dvr"), DdnsRecord::ParamId, DdnsRecord::Host, DdnsRecord::TextWidth),
        QStringLiteral("cam"));
    QCOMPARE(quint8(KVAdapterControl::storedParameter(QStringLiteral("dvr"), 512, -1).at(116)), quint8(17));
}

// The provider stays at 4 and just the account changes, so a different status can come from
// nothing but the host or the user.
void tst_EmailDdnsPages::ddnsCheckOutcomeFollowsTheAccount_data()
{
    QTest::addColumn<int>("provider");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("status");

    QTest::newRow("host and user") << 4 << "cam"
                                   << "me" << 1679;
    QTest::newRow("no user") << 4 << "cam"
                             << "" << 1682;
    QTest::newRow("no host") << 4 << ""
                             << "me" << 1681;
}

void tst_EmailDdnsPages::ddnsCheckOutcomeFollowsTheAccount()
{
    QFETCH(int, provider);
    QFETCH(QString, host);
    QFETCH(QString, user);
    QFETCH(int, status);

    auto* page = m_open.open<DDNSPage>(QStringLiteral("dvr"), DDNS);
    QVERIFY(page);
    clickGroup(page->ddnsGroup(), true);
    page->OnBnClickedCheckDdns();
    page->providerList()->setCurrentIndex(page->providerList()->findData(provider));
    page->hostEdit()->setText(host);
    page->userEdit()->setText(user);
    page->testButton()->click();
    // Unlike the mail test, this one starts even when host or user is missing: all three rows
    // first show 657 with the page locked. What is missing shows up in the outcome.
    QCOMPARE(m_open.frame()->statusLabel()->text(), text(657));
    QVERIFY(!page->isEnabled());
    QTRY_COMPARE(m_open.frame()->statusLabel()->text(), text(status));
    QVERIFY(page->isEnabled());
}

void tst_EmailDdnsPages::ddnsIdOfNoneEmptiesTheEdit()
{
    // A start result of 3 still counts as started, as the last check confirms. The answer with
    // code 1 then brings no id, and the status goes from 1764 to 1765.
    QVERIFY(
        KVAdapterControl::scriptRemoteTests(QStringLiteral("dvr"), RemoteTestDdnsId, { script(3, 1, "") }));
    auto* page = m_open.open<DDNSPage>(QStringLiteral("dvr"), DDNS);
    QVERIFY(page);
    page->providerList()->setCurrentIndex(page->providerList()->findData(18));
    // The edit has to show an id beforehand, otherwise finding it empty afterwards would say
    // nothing about the answer.
    QVERIFY(!page->hostEdit()->text().isEmpty());
    m_open.frame()->DDNS_GetID();
    QCOMPARE(m_open.frame()->statusLabel()->text(), text(1764));
    QTRY_COMPARE(m_open.frame()->statusLabel()->text(), text(1765));
    QCOMPARE(page->hostEdit()->text(), QString());
    QVERIFY(page->idTest().started());
}

// The host and the device id share one edit but have separate fields in the record. After "kept"
// is saved under provider 4, saving provider 23 must write the shown id to DeviceId and leave
// "kept" in Host, although the edit no longer displays it.
void tst_EmailDdnsPages::ddnsSaveOfAnAccountlessProviderKeepsTheHost()
{
    auto* page = m_open.open<DDNSPage>(QStringLiteral("dvr"), DDNS);
    QVERIFY(page);
    page->providerList()->setCurrentIndex(page->providerList()->findData(4));
    page->hostEdit()->setText(QStringLiteral("kept"));
    QCOMPARE(page->saveParams(), 0);
    page->providerList()->setCurrentIndex(page->providerList()->findData(23));
    const QString id = page->hostEdit()->text();
    QCOMPARE(page->saveParams(), 0);
    const QByteArray stored = KVAdapterControl::storedParameter(QStringLiteral("dvr"), 512, -1);
    QCOMPARE(RecordFields::text(stored, DdnsRecord::Host, DdnsRecord::TextWidth), QStringLiteral("kept"));
    QCOMPARE(RecordFields::text(stored, DdnsRecord::DeviceId, DdnsRecord::DeviceIdWidth), id);
    QCOMPARE(quint8(stored.at(DdnsRecord::Provider)), quint8(23));
}

void tst_EmailDdnsPages::ddnsUnofferedProviderAndSwitchGoBackAsTheyCame()
{
    auto* page = m_open.open<DDNSPage>(QStringLiteral("dvr"), DDNS);
    QVERIFY(page);
    // Set by another client: a provider the recorder no longer offers and an "on" of 3.
    QByteArray record = KVAdapterControl::storedParameter(QStringLiteral("dvr"), 512, -1);
    // The mask 0x00FF has bits 0 to 7 set, which takes in provider 4 but not 17. The page
    // therefore finds no entry for the stored provider and shows none.
    RecordFields::setU32(record, DdnsRecord::ProviderMask, 0x00FFu);
    RecordFields::setU8(record, DdnsRecord::Provider, 17);
    RecordFields::setU8(record, DdnsRecord::On, 3);
    QCOMPARE(ParamRequests::set(page->m_handle, 512, record.constData(), nullptr, 0), 0);
    QCOMPARE(page->loadParams(), 0);
    QCOMPARE(page->providerList()->currentIndex(), -1);
    QVERIFY(page->ddnsGroup()->isChecked());
    // Saved untouched, both values must survive: 17 although nothing is selected, and 3 although
    // the ticked group could only tell on from off and would otherwise give a plain 1.
    QCOMPARE(page->saveParams(), 0);
    QByteArray stored = KVAdapterControl::storedParameter(QStringLiteral("dvr"), 512, -1);
    QCOMPARE(quint8(stored.at(DdnsRecord::Provider)), quint8(17));
    QCOMPARE(quint8(stored.at(DdnsRecord::On)), quint8(3));
    // What the operator picks goes as picked.
    page->providerList()->setCurrentIndex(page->providerList()->findData(4));
    // After a real change the loaded values must no longer win, so the provider becomes 4 and the
    // switch 0.
    clickGroup(page->ddnsGroup(), false);
    QCOMPARE(page->saveParams(), 0);
    stored = KVAdapterControl::storedParameter(QStringLiteral("dvr"), 512, -1);
    QCOMPARE(quint8(stored.at(DdnsRecord::Provider)), quint8(4));
    QCOMPARE(quint8(stored.at(DdnsRecord::On)), quint8(0));
}

// The class with Q_OBJECT is defined in this .cpp, so the moc output has to be included after it.
// Without that the meta-object, through which Qt Test finds the slots, would be missing when
// linking.
QTEST_MAIN(tst_EmailDdnsPages)
#include "tst_emailddnspages.moc"
