/*
 * Drives the cloud holder page, with its storage and e-mail halves, through the client's real
 * dialog frame and checks what the simulated recorder ends up storing. Tests open the holder
 * through openCloud, which first sets the device byte that selects the record layout, then operate
 * the widgets and call saveParams, or click Apply all or a test button. Results are read back as
 * raw record bytes, as the list of adapter calls, or from the frame's status label. Addresses
 * opened by an activation land in a URL sink shared by the tests, so it is emptied, and the fleet
 * reloaded, before each one.
 */
#include "dialoganswerer.h"
#include "olderpagesfixture.h"
#include "pagefixture.h"

#include "common/kvappsettings.h"
#include "remoteconfig/common/dragpushbutton.h"
#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/common/recschedulebox.h"
#include "remoteconfig/frame/paramtracking.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/frame/remotesetwidget.h"
#include "remoteconfig/nvrpages/cloudemailpage.h"
#include "remoteconfig/nvrpages/cloudrecords.h"
#include "remoteconfig/nvrpages/cloudstorage_and_emailpage.h"
#include "remoteconfig/nvrpages/cloudstoragepage.h"
#include "remoteconfig/nvrpages/emailservicesettings.h"

#include <QDesktopServices>
#include <QLabel>
#include <QUrl>

using namespace RemoteConfigTest;
using namespace OlderPagesTest;

// Stands in for the desktop's browser: notes the addresses it was asked to open.
class UrlSink : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    // Has to stay a slot taking one QUrl: QDesktopServices finds it by the name "open" given in
    // initTestCase, so a rename compiles but breaks the delivery.
    void open(const QUrl& url) { opened << url; }
};

// The cloud holder with its storage and e-mail pages against the simulated recorders.
class tst_CloudPages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // Qt Test pairs a slot with its rows by the _data suffix, so the two names have to change
    // together.
    void cloudTypeChoosesTheForms_data();
    void cloudTypeChoosesTheForms();
    void longFormRefusesFiveChannelsWithTheFirstChoice();
    void basicFormTakesNoFifthChannel();
    void emailPageIsSavedOnlyOnceShown();
    void pageStaysChangedUntilBothHalvesAreAccepted();
    void ownMailServiceKeepsTheAccount();
    void unlistedMailModeGoesBackAsItCame();
    void emailTestTakesTheStorageAddress();
    void activationOutcome_data();
    void activationOutcome();
    void closingWithARunningActivation();

private:
    // Kept out of the slots section, as Qt Test would otherwise try to treat private slots as
    // tests.
    CloudStorage_And_EmailPage* openCloud(const QString& id, quint8 byte230);
    std::unique_ptr<Model_ServiceLocator> m_locator;
    OpenDialog m_open;
    UrlSink m_browser;
};

void tst_CloudPages::initTestCase()
{
    // The client is set up before install() registers the page, and both last for the whole run;
    // cleanupTestCase hands the locator back.
    m_locator = setUpClient();
    CloudStorage_And_EmailPage::install();
    // Schemes that activation must refuse are caught too. If "file" or "orvik" were opened by
    // mistake, the address would show up in m_browser instead of starting a program on the
    // desktop.
    for (const char* scheme : { "http", "https", "file", "orvik" })
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &m_browser, "open");
}

void tst_CloudPages::cleanupTestCase()
{
    // The handlers point at a member of this object, so they are removed while it still exists.
    for (const char* scheme : { "http", "https", "file", "orvik" })
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    releasePageClient(Cloud, m_locator);
}

void tst_CloudPages::init()
{
    // Undoes fleet changes of the preceding test, such as the eight-channel recorder or an altered
    // device byte.
    loadFleet();
    paramTrackingState().clear();
    m_browser.opened.clear();
}

void tst_CloudPages::cleanup()
{
    m_open.close();
    KVAppSettings* s = Model_ServiceLocator::appSettings();
    // The edition flags live in settings shared by the whole process; left set, they would change
    // the mail modes offered in later tests.
    s->isTamsel = s->isObrant = false;
}

// The byte is written before the dialog opens because the page picks its forms from it. Returns
// null when the byte can't be set, so callers check the pointer before using it.
CloudStorage_And_EmailPage* tst_CloudPages::openCloud(const QString& id, quint8 byte230)
{
    if (!KVAdapterControl::setDeviceInfoByte(id, CloudRecords::ByteCloudType, byte230))
        return nullptr;
    return m_open.open<CloudStorage_And_EmailPage>(id, Cloud);
}

void tst_CloudPages::cloudTypeChoosesTheForms_data()
{
    QTest::addColumn<int>("byte230");
    QTest::addColumn<int>("storageId");
    QTest::addColumn<int>("emailId");
    // The type sits above the lowest bit: 0x06 >> 1 is 3, and 0x07 gives 3 as well. In 0x46 bit 6
    // is set in addition and must not count towards the type.
    QTest::newRow("type 3") << 0x06 << 563 << 564;
    QTest::newRow("type 3, low bit set") << 0x07 << 563 << 564;
    QTest::newRow("type 3, analytics bit set") << 0x46 << 563 << 564;
    QTest::newRow("type 1") << 0x02 << 551 << 552;
    QTest::newRow("type 0") << 0x00 << 551 << 552;
    // 0x16 >> 1 is 11, binary 1011. Its two low bits alone would read as 3, so this row catches a
    // mask that is too narrow.
    QTest::newRow("type 11") << 0x16 << 551 << 552;
}

void tst_CloudPages::cloudTypeChoosesTheForms()
{
    QFETCH(int, byte230);
    QFETCH(int, storageId);
    QFETCH(int, emailId);
    auto* holder = openCloud(QStringLiteral("newer"), quint8(byte230));
    QVERIFY(holder);
    // The expected parameter number stands for the form: 563 goes with the long records, 551 with
    // the short ones.
    const bool longForm = storageId == 563;
    QCOMPARE(holder->storagePage()->record().size(), longForm ? 464 : 140);
    QCOMPARE(holder->emailPage()->record().size(), longForm ? 240 : 228);
    // The selection row belongs to the long form, the address row to the other.
    QCOMPARE(holder->storagePage()->selectionList()->isHidden(), !longForm);
    QCOMPARE(holder->storagePage()->addressEdit()->isHidden(), longForm);
    holder->storagePage()->enableList()->setCurrentIndex(1);
    // Showing the e-mail page is what makes saveParams include it; without this click the e-mail
    // record would not be sent.
    holder->storagePage()->emailButton()->click();
    holder->emailPage()->modeList()->setCurrentIndex(1);
    holder->emailPage()->serverEdit()->setText(QStringLiteral("smtp.example.lan"));
    QCOMPARE(holder->saveParams(), 0);
    const QByteArray storage = KVAdapterControl::storedParameter(QStringLiteral("newer"), storageId, -1);
    // The enable flag lies at a different offset in the two storage layouts, whereas the e-mail
    // fields checked below share their offsets in both.
    QCOMPARE(RecordFields::u8(storage, longForm ? 388 : 25), quint8(1));
    const QByteArray email = KVAdapterControl::storedParameter(QStringLiteral("newer"), emailId, -1);
    QCOMPARE(RecordFields::u8(email, 225), quint8(1));
    QCOMPARE(RecordFields::text(email, 4, 36), QStringLiteral("smtp.example.lan"));
    QCOMPARE(holder->loadParams(), 0);
    QCOMPARE(holder->emailPage()->serverEdit()->text(), QStringLiteral("smtp.example.lan"));
}

// The fixture's fleet with a recorder of eight channels in place of its largest: rows of more
// than four cells, within the 32 a row's mask holds.
static bool loadEightChannels()
{
    // Works on a copy by plain text replacement. If the wording in Fleet changes, nothing is
    // replaced and no error arises; the tests notice through their cellCount() check of 8.
    QByteArray fleet = Fleet;
    fleet.replace(R"("id": "big", "profile": "nvr", "channels": 64)",
        R"("id": "big", "profile": "nvr", "channels": 8)");
    QString error;
    return KVAdapterControl::loadFleetJson(fleet, &error);
}

void tst_CloudPages::longFormRefusesFiveChannelsWithTheFirstChoice()
{
    QVERIFY(loadEightChannels());
    auto* holder = openCloud(QStringLiteral("big"), 0x06);
    QVERIFY(holder);
    CloudStoragePage* page = holder->storagePage();
    QCOMPARE(page->channelRow()->cellCount(), 8);
    page->enableList()->setCurrentIndex(1);
    // 0x1F ticks channels 0 to 4, one more than the four that the first choice accepts.
    page->channelRow()->setCheckedMask(0x1F);
    KVAdapterControl::clearCalls();
    {
        // The refusal opens a message during saveParams, so the answerer has to exist before the
        // call. Its scope ends before the second save, which is expected to go through.
        DialogAnswerer answerer;
        QCOMPARE(page->saveParams(), 1);
        QCOMPARE(answerer.messages.value(0), KVLanguage::text(1762));
    }
    // The refusal has to come from the page itself: no set request may have reached the recorder.
    QCOMPARE(KVAdapterControl::callsOf(QStringLiteral("QKVAdapterSetParam")).size(), 0);
    // The mask stays as it was; changing the choice alone makes the same five channels acceptable.
    page->choiceList()->setCurrentIndex(1);
    QCOMPARE(page->saveParams(), 0);
    const QByteArray stored = KVAdapterControl::storedParameter(QStringLiteral("big"), 563, -1);
    QCOMPARE(RecordFields::u32(stored, 424), 0x1Fu);
}

void tst_CloudPages::basicFormTakesNoFifthChannel()
{
    QVERIFY(loadEightChannels());
    auto* holder = openCloud(QStringLiteral("big"), 0x02);
    QVERIFY(holder);
    CloudStoragePage* page = holder->storagePage();
    // Starting from the page's own record keeps the other fields valid; only the enable flag and
    // the channel mask are changed.
    QByteArray record = page->record();
    RecordFields::setU8(record, 25, 1);
    RecordFields::setU32(record, 4, 0x0F);
    // Written straight to the recorder, past the page, so that loadParams has to apply the limit
    // to a mask it did not set itself.
    QCOMPARE(ParamRequests::set(page->m_handle, 551, record.constData(), nullptr, 0), 0);
    QCOMPARE(holder->loadParams(), 0);
    QCOMPARE(page->channelRow()->checkedMask(), 0x0F);
    QCOMPARE(page->channelRow()->cellCount(), 8);
    // With 0x0F the four places are taken, so cell 4 is locked. Ticked cells such as 3 stay
    // enabled, otherwise no place could be freed again.
    QVERIFY(!page->channelRow()->cell(4)->isEnabled());
    QVERIFY(page->channelRow()->cell(3)->isEnabled());
}

void tst_CloudPages::emailPageIsSavedOnlyOnceShown()
{
    auto* holder = openCloud(QStringLiteral("newer"), 0x02);
    QVERIFY(holder);
    // Opening the page makes adapter calls of its own; clearing them leaves just those of the save
    // to be counted.
    KVAdapterControl::clearCalls();
    QCOMPARE(holder->saveParams(), 0);
    QCOMPARE(KVAdapterControl::callsOf(QStringLiteral("QKVAdapterSetParam")).size(), 1);
    holder->storagePage()->enableList()->setCurrentIndex(1);
    holder->storagePage()->emailButton()->click();
    QVERIFY(holder->storagePage()->isHidden());
    QVERIFY(!holder->emailPage()->isHidden());
    // Going back hides the e-mail page again, yet the next save still sends two records: having
    // been shown once counts, not being visible at the time.
    holder->emailPage()->returnButton()->click();
    QVERIFY(holder->emailPage()->isHidden());
    KVAdapterControl::clearCalls();
    QCOMPARE(holder->saveParams(), 0);
    QCOMPARE(KVAdapterControl::callsOf(QStringLiteral("QKVAdapterSetParam")).size(), 2);
}

// The recorder refuses the storage half and takes the e-mail half: Apply all reports the page
// as not applied, and the next Apply all sends it again.
void tst_CloudPages::pageStaysChangedUntilBothHalvesAreAccepted()
{
    auto* holder = openCloud(QStringLiteral("newer"), 0x02);
    QVERIFY(holder);
    RemoteSetWidget* frame = m_open.frame();
    holder->storagePage()->enableList()->setCurrentIndex(1);
    // QComboBox emits activated() for a user's choice but not for setCurrentIndex(), so the signal
    // is sent by hand.
    emit holder->storagePage()->enableList()->activated(1); // as the operator's pick
    holder->storagePage()->emailButton()->click();
    holder->emailPage()->serverEdit()->clear();
    // Real key strokes are used because setText() does not emit textEdited(), so it would not pass
    // for an operator's edit.
    QTest::keyClicks(holder->emailPage()->serverEdit(), QStringLiteral("smtp.example.lan"));
    QTRY_VERIFY(paramTrackingState().isDirty(Cloud));

    // Hits a single call. The storage half is sent first and takes the failure, so the e-mail half
    // that follows is accepted.
    KVAdapterControl::failNextCall(QStringLiteral("QKVAdapterSetParam"));
    frame->allParamSetSlot();
    const QString dirtyStatus = KVLanguage::text(611) + QLatin1Char(' ') + KVLanguage::text(646)
        + QLatin1Char(' ') + KVLanguage::text(9792).arg(1);
    QTRY_COMPARE(frame->statusLabel()->text(), dirtyStatus);
    QVERIFY(paramTrackingState().isDirty(Cloud));

    // Two calls are expected from the repeat: the e-mail half goes out again although the recorder
    // had already taken it, because the page is tracked as a whole.
    KVAdapterControl::clearCalls();
    frame->allParamSetSlot();
    QTRY_COMPARE(
        frame->statusLabel()->text(), KVLanguage::text(611) + QLatin1Char(' ') + KVLanguage::text(645));
    QCOMPARE(KVAdapterControl::callsOf(QStringLiteral("QKVAdapterSetParam")).size(), 2);
    const QByteArray storage = KVAdapterControl::storedParameter(QStringLiteral("newer"), 551, -1);
    QCOMPARE(RecordFields::u8(storage, 25), quint8(1));
    QVERIFY(!paramTrackingState().isDirty(Cloud));
}

void tst_CloudPages::ownMailServiceKeepsTheAccount()
{
    // Set before opening, since the mode list is expected to hold its third entry as soon as the
    // page is there.
    Model_ServiceLocator::appSettings()->isTamsel = true;
    auto* holder = openCloud(QStringLiteral("newer"), 0x02);
    QVERIFY(holder);
    CloudEmailPage* page = holder->emailPage();
    QCOMPARE(page->modeList()->count(), 3);
    QVERIFY(page->testButton()->isHidden());
    page->modeList()->setCurrentIndex(1);
    page->sslList()->setCurrentIndex(1);
    typeText(page->portEdit(), QStringLiteral("465"));
    page->serverEdit()->setText(QStringLiteral("mail.shop.lan"));
    page->accountEdit()->setText(QStringLiteral("shop"));
    page->passwordEdit()->setText(QStringLiteral("secret"));
    // Switching to the own service shows its fixed host, port and encryption in the same widgets,
    // so the page has to remember the typed values: 465 becomes 2525 here and must return as 465.
    page->modeList()->setCurrentIndex(2);
    QCOMPARE(page->serverEdit()->text(), EmailServiceSettings::editionSmtpHost());
    QCOMPARE(page->portEdit()->text(), QStringLiteral("2525"));
    QCOMPARE(page->sslList()->currentIndex(), 0);
    QVERIFY(!page->serverEdit()->isEnabled());
    QVERIFY(page->passwordEdit()->isHidden());
    QCOMPARE(page->accountEdit()->text(), QStringLiteral("shop"));
    // The field is hidden but not emptied, so the password survives a visit to the other mode.
    QCOMPARE(page->passwordEdit()->text(), QStringLiteral("secret"));
    page->modeList()->setCurrentIndex(1);
    QVERIFY(!page->passwordEdit()->isHidden());
    QCOMPARE(page->serverEdit()->text(), QStringLiteral("mail.shop.lan"));
    QCOMPARE(page->portEdit()->text(), QStringLiteral("465"));
    QCOMPARE(page->sslList()->currentIndex(), 1);
    // The casts give the list one element type; with mixed widget pointers the compiler could not
    // deduce it.
    for (QWidget* field : { static_cast<QWidget*>(page->sslList()), static_cast<QWidget*>(page->portEdit()),
             static_cast<QWidget*>(page->serverEdit()), static_cast<QWidget*>(page->passwordEdit()) })
        QVERIFY(field->isEnabled());
}

// Mode 2 is the own mail service of another edition: this one shows no mode and keeps cloud
// mail as the recorder has it.
void tst_CloudPages::unlistedMailModeGoesBackAsItCame()
{
    auto* holder = openCloud(QStringLiteral("newer"), 0x02);
    QVERIFY(holder);
    CloudEmailPage* page = holder->emailPage();
    QByteArray record = page->record();
    RecordFields::setU8(record, 225, 2);
    QCOMPARE(ParamRequests::set(page->m_handle, 552, record.constData(), nullptr, 0), 0);
    QCOMPARE(holder->loadParams(), 0);
    // An index of -1 means that no entry is selected. Saving it as the mode would turn the byte
    // into 255, which the check for 2 below rules out.
    QCOMPARE(page->modeList()->currentIndex(), -1);
    QVERIFY(page->serverEdit()->isEnabled());
    // Needed for the e-mail record to be part of the save; the unchanged mode byte would prove
    // nothing if no record were sent.
    holder->storagePage()->emailButton()->click();
    page->serverEdit()->setText(QStringLiteral("smtp.example.lan"));
    QCOMPARE(holder->saveParams(), 0);
    const QByteArray email = KVAdapterControl::storedParameter(QStringLiteral("newer"), 552, -1);
    QCOMPARE(RecordFields::u8(email, 225), quint8(2));
    QCOMPARE(RecordFields::text(email, 4, 36), QStringLiteral("smtp.example.lan"));
}

void tst_CloudPages::emailTestTakesTheStorageAddress()
{
    auto* holder = openCloud(QStringLiteral("newer"), 0x02);
    QVERIFY(holder);
    holder->storagePage()->enableList()->setCurrentIndex(1);
    // The address is typed on the storage page and not saved, so the test request has to take it
    // from the widget of the other half.
    holder->storagePage()->addressEdit()->setText(QStringLiteral("ops@shop.lan"));
    holder->storagePage()->emailButton()->click();
    CloudEmailPage* page = holder->emailPage();
    page->modeList()->setCurrentIndex(1);
    typeText(page->portEdit(), QStringLiteral("25"));
    page->serverEdit()->setText(QStringLiteral("mail.shop.lan"));
    page->accountEdit()->setText(QStringLiteral("shop"));
    page->testButton()->click();
    QCOMPARE(m_open.frame()->statusLabel()->text(), KVLanguage::text(653));
    // Waits for the running text to give way to any result; the outcome is not judged here, just
    // the request body that was sent.
    QTRY_VERIFY(m_open.frame()->statusLabel()->text() != KVLanguage::text(653));
    const QByteArray body = KVAdapterControl::lastRemoteTestBody(QStringLiteral("newer"), RemoteTestEmail);
    QCOMPARE(RecordFields::text(body, 76, 36), QStringLiteral("ops@shop.lan"));
    QCOMPARE(RecordFields::text(body, 4, 36), QStringLiteral("mail.shop.lan"));
    QVERIFY(holder->isEnabled());
}

void tst_CloudPages::activationOutcome_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QString>("status");
    QTest::newRow("web address") << 0 << QByteArray("https://cloud.example.lan/a?b=1") << true
                                 << KVLanguage::text(1696);
    QTest::newRow("file address") << 0 << QByteArray("file:///etc/passwd") << false
                                  << QStringLiteral("file:///etc/passwd");
    QTest::newRow("own scheme") << 0 << QByteArray("orvik://run") << false << QStringLiteral("orvik://run");
    QTest::newRow("web scheme, no server")
        << 0 << QByteArray("https:///a") << false << QStringLiteral("https:///a");
    QTest::newRow("web scheme alone") << 0 << QByteArray("http:a") << false << QStringLiteral("http:a");
    // With a failure code the status is the client's own message, not the text that came with the
    // answer.
    QTest::newRow("no server") << -101 << QByteArray("unreachable") << false << KVLanguage::text(664);
}

void tst_CloudPages::activationOutcome()
{
    QFETCH(int, code);
    QFETCH(QByteArray, text);
    QFETCH(bool, opened);
    QFETCH(QString, status);
    // The scripted answer has to be in place before the button is clicked.
    QVERIFY(KVAdapterControl::scriptRemoteTests(
        QStringLiteral("newer"), RemoteTestCloudStorage, { { 3, code, text, 10 } }));
    auto* holder = openCloud(QStringLiteral("newer"), 0x02);
    QVERIFY(holder);
    holder->storagePage()->enableList()->setCurrentIndex(1);
    holder->storagePage()->activateButton()->click();
    QCOMPARE(m_open.frame()->statusLabel()->text(), KVLanguage::text(658));
    // The holder is locked while the activation runs, and the outcome has to unlock it whether or
    // not an address was opened.
    QVERIFY(!holder->isEnabled());
    QTRY_COMPARE(m_open.frame()->statusLabel()->text(), status);
    QVERIFY(holder->isEnabled());
    QCOMPARE(m_browser.opened.size(), opened ? 1 : 0);
    if (opened)
        QCOMPARE(m_browser.opened.value(0), QUrl(QString::fromLatin1(text)));
}

void tst_CloudPages::closingWithARunningActivation()
{
    QVERIFY(KVAdapterControl::scriptRemoteTests(QStringLiteral("newer"), RemoteTestCloudStorage,
        { { 3, 0, "https://cloud.example.lan/late", 150 } }));
    auto* holder = openCloud(QStringLiteral("newer"), 0x02);
    QVERIFY(holder);
    // A QPointer turns null when the page is destroyed, which lets the test see that closing
    // really deletes it with the activation still running.
    QPointer<CloudStoragePage> page = holder->storagePage();
    page->enableList()->setCurrentIndex(1);
    page->activateButton()->click();
    QCOMPARE(KVAdapterControl::runningRemoteTests(), 1);
    KVAdapterControl::clearCalls();
    m_open.close();
    QVERIFY(page.isNull());
    // The activation is not stopped; its outcome comes to nobody.
    QCOMPARE(KVAdapterControl::callsOf(QStringLiteral("QKVAdapterRemoteTestStop")).size(), 0);
    QTRY_COMPARE(KVAdapterControl::runningRemoteTests(), 0);
    // The simulated run has ended at this point; the extra event loop time lets a late delivery to
    // the destroyed page, or to the browser, come to light.
    QTest::qWait(50);
    QVERIFY(m_browser.opened.isEmpty());
}

// Supplies main() with a QApplication. The .moc include after it is required because classes with
// Q_OBJECT are declared in this source file.
QTEST_MAIN(tst_CloudPages)
#include "tst_cloudpages.moc"
