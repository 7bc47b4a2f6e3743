/*
 * Opens settings pages on simulated recorders, works their widgets as an operator would, and then
 * checks what a save did: which adapter calls were made, and which bytes the recorder now holds.
 * The client and the page factories live for the whole run, while init() and cleanup() give each
 * test a loaded fleet, an empty tracking state, a closed dialog and cleared edition flags. A test
 * that needs a certain recorder state writes the record first, through seed() or serveParameter(),
 * and reloads the page before it checks or saves. Functions ending in _data supply the rows for
 * the test of the same name.
 */
#include "dialoganswerer.h"
#include "olderpagesfixture.h"
#include "pagefixture.h"

#include "common/kvappsettings.h"
#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/nvrpages/ftppage.h"
#include "remoteconfig/nvrpages/mobilepage.h"
#include "remoteconfig/nvrpages/networkservicerecords.h"
#include "remoteconfig/nvrpages/rtsppage.h"
#include "remoteconfig/nvrpages/systemid.h"

#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>

using namespace RemoteConfigTest;
using namespace OlderPagesTest;

// The mobile access, RTSP, system id and FTP pages against the simulated recorders.
class tst_NetworkServicePages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void mobilePortIsChecked_data();
    void mobilePortIsChecked();
    void mobilePortIsKeptInEditionsThatLockIt();
    void rtspUserIsCutAtACharacterBoundary();
    void rtspAccountRules_data();
    void rtspAccountRules();
    void rtspFieldsFollowTheLoadedSwitch();
    void systemIdTakesZeroToNineHundredNinetyNine();
    void ftpSaveRebuildsTheRecord();
    void ftpFieldsFollowTheLoadedSwitch();
    void ftpTestRefusals_data();
    void ftpTestRefusals();
    void ftpTestOutcomeIsShown();
    void unlistedSwitchGoesBackAsItCame_data();
    void unlistedSwitchGoesBackAsItCame();
    void fieldsGoBackUntilEdited_data();
    void fieldsGoBackUntilEdited();

private:
    static void resetEditions();
    // Stores a record as the recorder's through the page's connection, and reloads the page.
    static void seed(ParamDlg* page, int paramId, const QByteArray& record);
    // Filled in initTestCase() and handed to releasePageClient() in cleanupTestCase(), when the
    // last dialog is already closed.
    std::unique_ptr<Model_ServiceLocator> m_locator;
    // Keeps the dialog a test has opened. A failed check returns from the test early, so closing
    // is left to cleanup(), which Qt Test runs in that case too.
    OpenDialog m_open;
};

// Each install() has its counterpart in cleanupTestCase(); a page added here needs its factory
// released there as well.
void tst_NetworkServicePages::initTestCase()
{
    m_locator = setUpClient();
    MobilePage::install();
    RTSPPage::install();
    SystemID::install();
    FTPPage::install();
}

void tst_NetworkServicePages::cleanupTestCase()
{
    // Three factories are reset one by one, while the FTP index goes to releasePageClient()
    // together with the locator. That call comes last, because the client goes with it.
    RemoteSetWidget::setPageFactory(Mobile, nullptr);
    RemoteSetWidget::setPageFactory(RTSP, nullptr);
    RemoteSetWidget::setPageFactory(RemoteConfigPage::SystemID, nullptr);
    releasePageClient(FTP, m_locator);
}

void tst_NetworkServicePages::init()
{
    loadFleet();
    // The tracking state is reached through a free function and does not belong to a page, so
    // closing the dialog is not relied on to empty it.
    paramTrackingState().clear();
}

// The dialog is closed before the edition flags change, so an open page keeps the flags it was
// opened with until it is gone.
void tst_NetworkServicePages::cleanup()
{
    m_open.close();
    resetEditions();
}

// The settings object is shared by the whole process. A flag left set by one test would change the
// page rules in the next, so all three are cleared after every test, whether or not it set one.
void tst_NetworkServicePages::resetEditions()
{
    KVAppSettings* s = Model_ServiceLocator::appSettings();
    s->isTamsel = s->isObrant = s->isFostrel = false;
}

// Both calls report success as 0. A failing QCOMPARE returns only from this helper, so the calling
// test carries on with its next line although it is already marked as failed.
void tst_NetworkServicePages::seed(ParamDlg* page, int paramId, const QByteArray& record)
{
    QCOMPARE(ParamRequests::set(page->m_handle, paramId, record.constData(), nullptr, 0), 0);
    QCOMPARE(page->loadParams(), 0);
}

// The rows stand on both sides of the accepted range, 1 to 65535. The value 70000 has only five
// digits, so it fits the edit and has to be stopped by the check on saving. With "9a", reading
// just the leading digit would give the valid port 9, so the whole text has to be judged.
void tst_NetworkServicePages::mobilePortIsChecked_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("sent");
    QTest::newRow("zero") << "0" << false;
    QTest::newRow("above the range") << "70000" << false;
    QTest::newRow("not a number") << "9a" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("lowest") << "1" << true;
    QTest::newRow("highest") << "65535" << true;
}

// A refused port must cost exactly one message and no set call; an accepted one makes one set call
// and shows no message.
void tst_NetworkServicePages::mobilePortIsChecked()
{
    QFETCH(QString, port);
    QFETCH(bool, sent);
    auto* page = m_open.open<MobilePage>(QStringLiteral("dvr"), Mobile);
    QVERIFY(page);
    // The same user name in every row leaves the port as the only thing that decides the outcome.
    // It is also read back from the stored record below.
    page->userEdit()->setText(QStringLiteral("mobile"));
    typeText(page->portEdit(), port);
    // Opening the page talks to the recorder too, so counting starts only here.
    KVAdapterControl::clearCalls();
    // Has to exist before the save, because a refusal shows its message inside saveParams().
    DialogAnswerer answerer;
    QCOMPARE(page->saveParams() == 0, sent);
    QCOMPARE(KVAdapterControl::callsOf(QStringLiteral("QKVAdapterSetParam")).size(), sent ? 1 : 0);
    QCOMPARE(answerer.messages.size(), sent ? 0 : 1);
    if (sent) {
        // The last argument is the channel. It is -1 for a record that belongs to the recorder as
        // a whole.
        const QByteArray stored
            = KVAdapterControl::storedParameter(QStringLiteral("dvr"), MobileAccessRecord::ParamId, -1);
        QCOMPARE(RecordFields::u32(stored, MobileAccessRecord::OffsetPort), port.toUInt());
        QCOMPARE(RecordFields::text(stored, MobileAccessRecord::OffsetUser, 36), QStringLiteral("mobile"));
        QCOMPARE(page->loadParams(), 0);
        QCOMPARE(page->portEdit()->text(), port);
    }
}

// The edition flag is set before the page opens, since the port edit must already be disabled
// then. setText() also works on a disabled edit, so a port of 0 gets in that an operator could not
// type. The save must succeed all the same and send the loaded port.
void tst_NetworkServicePages::mobilePortIsKeptInEditionsThatLockIt()
{
    Model_ServiceLocator::appSettings()->isObrant = true;
    auto* page = m_open.open<MobilePage>(QStringLiteral("dvr"), Mobile);
    QVERIFY(page);
    QVERIFY(!page->portEdit()->isEnabled());
    const quint32 loaded = page->portEdit()->text().toUInt();
    // With a loaded port of 0, the last check could not tell the kept port from the 0 set below.
    QVERIFY(loaded > 0);
    page->portEdit()->setText(QStringLiteral("0"));
    QCOMPARE(page->saveParams(), 0);
    const QByteArray stored
        = KVAdapterControl::storedParameter(QStringLiteral("dvr"), MobileAccessRecord::ParamId, -1);
    QCOMPARE(RecordFields::u32(stored, MobileAccessRecord::OffsetPort), loaded);
}

void tst_NetworkServicePages::rtspUserIsCutAtACharacterBoundary()
{
    auto* page = m_open.open<RTSPPage>(QStringLiteral("dvr"), RTSP);
    QVERIFY(page);
    // 1 + 15 * 2 + 1 = 32 bytes in 17 characters: the last whole character that fits ends at 31.
    const QString user = QStringLiteral("a") + QString(15, QChar(0x00E4)) + QStringLiteral("b");
    QCOMPARE(user.toUtf8().size(), 32);
    typeText(page->userEdit(), user);
    // Seven characters, so the rule of at least six cannot refuse the save and hide what is tested
    // here.
    typeText(page->passwordEdit(), QStringLiteral("secret1"));
    QCOMPARE(page->saveParams(), 0);
    const QByteArray stored
        = KVAdapterControl::storedParameter(QStringLiteral("dvr"), RtspRecord::ParamId, -1);
    // The last byte of the field is kept for the terminating zero, which leaves 31 bytes for text.
    // The "a" and fifteen two-byte characters fill them exactly (1 + 30), so the sixteen
    // characters stay whole and only the "b" is dropped.
    QCOMPARE(RecordFields::text(stored, RtspRecord::OffsetUser, RtspRecord::TextWidth), user.left(16));
    QCOMPARE(RecordFields::u8(stored, RtspRecord::OffsetUser + 31), quint8(0));
    // The check flag goes back as the recorder sent it.
    QCOMPARE(RecordFields::u8(stored, RtspRecord::OffsetCheckFlag), quint8(1));
}

// Two things switch the account rules on. Device info byte 234 with the value 2 demands a user and
// a password of at least six characters; the isFostrel edition demands only the password length.
// With neither, even an empty account is sent.
void tst_NetworkServicePages::rtspAccountRules_data()
{
    QTest::addColumn<bool>("fostrel");
    QTest::addColumn<int>("byte234");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("refusal"); // the message's text number, 0 when sent
    QTest::newRow("newer layout, no user") << false << 2 << ""
                                           << "secret1" << 1659;
    QTest::newRow("newer layout, short password") << false << 2 << "admin"
                                                  << "12345" << 1660;
    QTest::newRow("newer layout, six characters") << false << 2 << "admin"
                                                  << "123456" << 0;
    QTest::newRow("edition, short password") << true << 0 << "admin"
                                             << "12345" << 1660;
    QTest::newRow("edition, no user") << true << 0 << ""
                                      << "123456" << 0;
    QTest::newRow("neither, empty account") << false << 0 << ""
                                            << "" << 0;
}

void tst_NetworkServicePages::rtspAccountRules()
{
    QFETCH(bool, fostrel);
    QFETCH(int, byte234);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(int, refusal);
    // The flag and the info byte are in place before the page opens, so whatever it reads from
    // them on opening is already that of the row.
    Model_ServiceLocator::appSettings()->isFostrel = fostrel;
    QVERIFY(KVAdapterControl::setDeviceInfoByte(QStringLiteral("dvr"), 234, quint8(byte234)));
    auto* page = m_open.open<RTSPPage>(QStringLiteral("dvr"), RTSP);
    QVERIFY(page);
    // Switched on first, because the account fields are disabled while the list stands at off.
    page->enableList()->setCurrentIndex(1);
    typeText(page->userEdit(), user);
    typeText(page->passwordEdit(), password);
    KVAdapterControl::clearCalls();
    DialogAnswerer answerer(true);
    QCOMPARE(page->saveParams() == 0, refusal == 0);
    QCOMPARE(KVAdapterControl::callsOf(QStringLiteral("QKVAdapterSetParam")).size(), refusal ? 0 : 1);
    if (refusal) {
        // The expected message and title are looked up by number, so the check does not depend on
        // the wording or the language.
        QCOMPARE(answerer.messages.value(0), KVLanguage::text(refusal));
        QCOMPARE(answerer.titles.value(0), KVLanguage::text(1623));
    }
    // This depends on the edition alone: every row with isFostrel set must lack the prefix, and
    // every other row must show it, whether the save was refused or not.
    QCOMPARE(page->instructionLabel()->text().startsWith(QStringLiteral("Instruction:rtsp://")), !fostrel);
}

void tst_NetworkServicePages::rtspFieldsFollowTheLoadedSwitch()
{
    auto* page = m_open.open<RTSPPage>(QStringLiteral("dvr"), RTSP);
    QVERIFY(page);
    // A precondition for the rest: QComboBox emits no index change when it is set to the item it
    // already shows. Loading "off" over "off" therefore gives no signal, and the load itself has
    // to disable the fields.
    QCOMPARE(page->enableList()->currentIndex(), 0);
    QByteArray record = page->record();
    RecordFields::setU32(record, RtspRecord::OffsetEnable, 0);
    seed(page, RtspRecord::ParamId, record);
    // Off as the list already stood: the fields are off all the same.
    for (QWidget* field : { static_cast<QWidget*>(page->authList()), static_cast<QWidget*>(page->portEdit()),
             static_cast<QWidget*>(page->userEdit()), static_cast<QWidget*>(page->passwordEdit()) })
        QVERIFY(!field->isEnabled());
    // This time the index does change, so the fields follow through the list's signal.
    page->enableList()->setCurrentIndex(1);
    QVERIFY(page->userEdit()->isEnabled());
}

void tst_NetworkServicePages::systemIdTakesZeroToNineHundredNinetyNine()
{
    // The page class and the page index share the name SystemID. The class keyword selects the
    // type, and the qualified name selects the index.
    auto* page = m_open.open<class SystemID>(QStringLiteral("newer"), RemoteConfigPage::SystemID);
    QVERIFY(page);
    const QValidator* validator = page->idEdit()->validator();
    QVERIFY(validator);
    QString value = QStringLiteral("1000");
    int position = 0;
    // Invalid, not Intermediate: a line edit refuses such input at once, so a fourth digit cannot
    // be typed after 100.
    QCOMPARE(validator->validate(value, position), QValidator::Invalid);
    value = QStringLiteral("999");
    QCOMPARE(validator->validate(value, position), QValidator::Acceptable);
    page->idEdit()->setText(QStringLiteral("999"));
    QCOMPARE(page->saveParams(), 0);
    QCOMPARE(page->loadParams(), 0);
    QCOMPARE(page->idEdit()->text(), QStringLiteral("999"));
    // An empty edit is no error on this page. It is saved as id 0, in a record of full size.
    page->idEdit()->clear();
    QCOMPARE(page->saveParams(), 0);
    const QByteArray stored
        = KVAdapterControl::storedParameter(QStringLiteral("newer"), SystemIdRecord::ParamId, -1);
    QCOMPARE(stored.size(), SystemIdRecord::Size);
    QCOMPARE(RecordFields::u32(stored, SystemIdRecord::OffsetId), 0u);
}

// The save builds a fresh record instead of patching the loaded one. Reserved bytes come out as
// zero, while a value with no visible edit must still be carried over from the load.
void tst_NetworkServicePages::ftpSaveRebuildsTheRecord()
{
    auto* page = m_open.open<FTPPage>(QStringLiteral("dvr"), FTP);
    QVERIFY(page);
    QByteArray record = page->record();
    RecordFields::setU8(record, FtpRecord::OffsetEnable, 1);
    // Any value other than 0 serves as a marker here: if the save copied the loaded record, 0x5A
    // would turn up again.
    RecordFields::setU8(record, 153, 0x5A); // reserved
    RecordFields::setU32(record, FtpRecord::OffsetNumber, 7);
    seed(page, FtpRecord::ParamId, record);
    // As the operator cannot see this edit, the 7 stored after the save can only stem from the
    // loaded record.
    QVERIFY(page->numberEdit()->isHidden());
    typeText(page->serverEdit(), QStringLiteral("10.0.0.9"));
    // 63 single-byte characters must come back uncut. The FTP test request is narrower and refuses
    // a user of 36 bytes.
    typeText(page->userEdit(), QString(63, QLatin1Char('u')));
    QCOMPARE(page->saveParams(), 0);
    const QByteArray stored
        = KVAdapterControl::storedParameter(QStringLiteral("dvr"), FtpRecord::ParamId, -1);
    QCOMPARE(stored.size(), FtpRecord::Size);
    QCOMPARE(RecordFields::u8(stored, 153), quint8(0));
    QCOMPARE(RecordFields::u32(stored, FtpRecord::OffsetNumber), 7u);
    QCOMPARE(RecordFields::text(stored, FtpRecord::OffsetServer, FtpRecord::ServerWidth),
        QStringLiteral("10.0.0.9"));
    QCOMPARE(RecordFields::text(stored, FtpRecord::OffsetUser, FtpRecord::AccountWidth),
        QString(63, QLatin1Char('u')));
    QCOMPARE(RecordFields::u8(stored, FtpRecord::OffsetEnable), quint8(1));
}

void tst_NetworkServicePages::ftpFieldsFollowTheLoadedSwitch()
{
    auto* page = m_open.open<FTPPage>(QStringLiteral("dvr"), FTP);
    QVERIFY(page);
    // The recorder reports FTP off while the list already stands at off.
    QCOMPARE(RecordFields::u8(page->record(), FtpRecord::OffsetEnable), quint8(0));
    // Since the list did not change on loading, no signal can have disabled these widgets; the
    // load did it.
    QVERIFY(!page->serverEdit()->isEnabled());
    QVERIFY(!page->testButton()->isEnabled());
    page->enableList()->setCurrentIndex(1);
    QVERIFY(page->serverEdit()->isEnabled());
    QVERIFY(page->testButton()->isEnabled());
}

// An empty field is refused silently, with a count of 0 messages, whereas text too long for the
// request is refused with one. The request's password field is 36 bytes wide, so 40 characters
// cannot fit, and a user of exactly 36 bytes is refused as well, having no room for a terminator.
void tst_NetworkServicePages::ftpTestRefusals_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("messages");
    QTest::newRow("no server") << ""
                               << "ftp"
                               << "secret" << 0;
    QTest::newRow("no user") << "10.0.0.9"
                             << ""
                             << "secret" << 0;
    QTest::newRow("no password") << "10.0.0.9"
                                 << "ftp"
                                 << "" << 0;
    QTest::newRow("password of 40 bytes") << "10.0.0.9"
                                          << "ftp" << QString(40, QLatin1Char('p')) << 1;
    QTest::newRow("user of 36 bytes") << "10.0.0.9" << QString(36, QLatin1Char('u')) << "secret" << 1;
}

void tst_NetworkServicePages::ftpTestRefusals()
{
    QFETCH(QString, server);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(int, messages);
    auto* page = m_open.open<FTPPage>(QStringLiteral("dvr"), FTP);
    QVERIFY(page);
    page->enableList()->setCurrentIndex(1);
    page->serverEdit()->setText(server);
    page->userEdit()->setText(user);
    page->passwordEdit()->setText(password);
    KVAdapterControl::clearCalls();
    DialogAnswerer answerer;
    // Called on the frame directly rather than through the button, so the refusal does not depend
    // on the button's state.
    m_open.frame()->FTP_testing();
    QCOMPARE(KVAdapterControl::callsOf(QStringLiteral("QKVAdapterRemoteTest")).size(), 0);
    QCOMPARE(answerer.messages.size(), messages);
    if (messages)
        QCOMPARE(answerer.messages.value(0), KVLanguage::text(9450));
    QCOMPARE(m_open.frame()->statusLabel()->text(), KVLanguage::text(654));
    // A refusal must leave nothing pending. If the page stayed disabled or testAwaited stayed set,
    // it would be waiting for the answer to a request that was never sent.
    QVERIFY(page->isEnabled());
    QVERIFY(!page->ftpTest().testAwaited);
}

void tst_NetworkServicePages::ftpTestOutcomeIsShown()
{
    auto* page = m_open.open<FTPPage>(QStringLiteral("dvr"), FTP);
    QVERIFY(page);
    page->enableList()->setCurrentIndex(1);
    page->serverEdit()->setText(QStringLiteral("10.0.0.9"));
    page->userEdit()->setText(QStringLiteral("ftp"));
    page->passwordEdit()->setText(QStringLiteral("secret"));
    // Differs from FTP's standard port 21, so the check of the request body proves that the port
    // was taken from the edit.
    page->portEdit()->setText(QStringLiteral("2121"));
    page->testButton()->click();
    // Read straight after the click, before the event loop runs again. The outcome arrives later
    // through that loop, which is why the next status check is a QTRY_COMPARE that keeps
    // processing events until the text changes.
    QCOMPARE(m_open.frame()->statusLabel()->text(), KVLanguage::text(659));
    QVERIFY(!page->isEnabled());
    QTRY_COMPARE(m_open.frame()->statusLabel()->text(), KVLanguage::text(1746));
    QVERIFY(page->isEnabled());
    const QByteArray body = KVAdapterControl::lastRemoteTestBody(QStringLiteral("dvr"), RemoteTestFtp);
    // The request has a layout of its own, unlike the stored FTP record: the port is a 32-bit
    // number at byte 36, and the password takes bytes 76 to 111 of the 128.
    QCOMPARE(body.size(), 128);
    QCOMPARE(RecordFields::i32(body, 36), 2121);
    QCOMPARE(RecordFields::text(body, 76, 36), QStringLiteral("secret"));
}

// The width column tells the test how to write and read the field, because the RTSP values take
// four bytes and the FTP switch takes one.
void tst_NetworkServicePages::unlistedSwitchGoesBackAsItCame_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("paramId");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("width");
    QTest::addColumn<quint32>("value");
    QTest::newRow("RTSP switch") << int(RTSP) << RtspRecord::ParamId << RtspRecord::OffsetEnable << 4 << 3u;
    QTest::newRow("RTSP authentication")
        << int(RTSP) << RtspRecord::ParamId << RtspRecord::OffsetAuthMode << 4 << 4u;
    QTest::newRow("FTP switch") << int(FTP) << FtpRecord::ParamId << FtpRecord::OffsetEnable << 1 << 2u;
}

// A value the page's off/on lists cannot show is sent back as the recorder gave it, not as
// the first item.
void tst_NetworkServicePages::unlistedSwitchGoesBackAsItCame()
{
    QFETCH(int, index);
    QFETCH(int, paramId);
    QFETCH(int, offset);
    QFETCH(int, width);
    QFETCH(quint32, value);
    ParamDlg* page = index == RTSP
        ? static_cast<ParamDlg*>(m_open.open<RTSPPage>(QStringLiteral("dvr"), RTSP))
        : static_cast<ParamDlg*>(m_open.open<FTPPage>(QStringLiteral("dvr"), FTP));
    QVERIFY(page);
    QByteArray record = KVAdapterControl::storedParameter(QStringLiteral("dvr"), paramId, -1);
    // Gives the record an account that meets the RTSP rules, so the save cannot be refused for a
    // reason other than the value under test.
    if (index == RTSP) {
        RecordFields::setText(
            record, RtspRecord::OffsetUser, RtspRecord::TextWidth, QStringLiteral("viewer"));
        RecordFields::setText(
            record, RtspRecord::OffsetPassword, RtspRecord::TextWidth, QStringLiteral("Secret-1"));
    }
    if (width == 4)
        RecordFields::setU32(record, offset, value);
    else
        RecordFields::setU8(record, offset, quint8(value));
    seed(page, paramId, record);
    // No widget is touched between the load and this save, so whatever changes in the field was
    // changed by the page.
    QCOMPARE(page->saveParams(), 0);
    const QByteArray stored = KVAdapterControl::storedParameter(QStringLiteral("dvr"), paramId, -1);
    QCOMPARE(
        width == 4 ? RecordFields::u32(stored, offset) : quint32(RecordFields::u8(stored, offset)), value);
}

void tst_NetworkServicePages::fieldsGoBackUntilEdited_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("served"); // the field's bytes as the recorder holds them
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("retyped"); // the operator types again what the edit shows
    QTest::addColumn<QByteArray>("sent");
    const auto u32 = [](quint32 value) {
        QByteArray bytes(4, '\0');
        RecordFields::setU32(bytes, 0, value);
        return bytes;
    };
    // Fills the field up with zeros to its full width. The characters must not be longer than the
    // width.
    const auto text = [](const QByteArray& characters, int width) {
        return characters + QByteArray(width - int(characters.size()), '\0');
    };
    // A port the five-character edit cuts.
    QTest::newRow("mobile port cut, untouched") << "mobile" << MobileAccessRecord::OffsetPort
                                                << u32(3887285250u) << "38872" << false << u32(3887285250u);
    // Untouched, the ten-digit number survives although the edit shows only 38872. Typed again,
    // the same five digits count as the operator's entry, and the stored port becomes 38872.
    QTest::newRow("mobile port cut, retyped")
        << "mobile" << MobileAccessRecord::OffsetPort << u32(3887285250u) << "38872" << true << u32(38872);
    // Names that fill the field to its last byte: the edit shows one character less.
    const QByteArray rtspUser(RtspRecord::TextWidth, 'r');
    QTest::newRow("rtsp user filling the field, untouched")
        << "rtsp" << RtspRecord::OffsetUser << rtspUser
        << QString(RtspRecord::TextWidth - 1, QLatin1Char('r')) << false << rtspUser;
    // After retyping, the last byte of the field is zero instead of the final "r", since the edit
    // never showed that character.
    QTest::newRow("rtsp user filling the field, retyped")
        << "rtsp" << RtspRecord::OffsetUser << rtspUser
        << QString(RtspRecord::TextWidth - 1, QLatin1Char('r')) << true
        << text(rtspUser.left(RtspRecord::TextWidth - 1), RtspRecord::TextWidth);
    const QByteArray ftpUser(FtpRecord::AccountWidth, 'f');
    QTest::newRow("ftp user filling the field, untouched")
        << "ftp" << FtpRecord::OffsetUser << ftpUser << QString(FtpRecord::AccountWidth - 1, QLatin1Char('f'))
        << false << ftpUser;
    QTest::newRow("ftp user filling the field, retyped")
        << "ftp" << FtpRecord::OffsetUser << ftpUser << QString(FtpRecord::AccountWidth - 1, QLatin1Char('f'))
        << true << text(ftpUser.left(FtpRecord::AccountWidth - 1), FtpRecord::AccountWidth);
}

// A field the operator did not edit goes back byte for byte; one the operator edited sends what
// the edit shows, also when the operator typed again what it showed.
void tst_NetworkServicePages::fieldsGoBackUntilEdited()
{
    QFETCH(QString, page);
    QFETCH(int, offset);
    QFETCH(QByteArray, served);
    QFETCH(QString, shown);
    QFETCH(bool, retyped);
    QFETCH(QByteArray, sent);
    const QString id = QStringLiteral("dvr");
    ParamDlg* opened = nullptr;
    QLineEdit* edit = nullptr;
    int paramId = 0;
    // The branches differ only in the page class, the edit under test and the record number.
    // Everything after them works through the common base class.
    if (page == QLatin1String("mobile")) {
        auto* mobile = m_open.open<MobilePage>(id, Mobile);
        QVERIFY(mobile);
        opened = mobile;
        edit = mobile->portEdit();
        paramId = MobileAccessRecord::ParamId;
    } else if (page == QLatin1String("rtsp")) {
        auto* rtsp = m_open.open<RTSPPage>(id, RTSP);
        QVERIFY(rtsp);
        opened = rtsp;
        edit = rtsp->userEdit();
        paramId = RtspRecord::ParamId;
    } else {
        auto* ftp = m_open.open<FTPPage>(id, FTP);
        QVERIFY(ftp);
        opened = ftp;
        edit = ftp->userEdit();
        paramId = FtpRecord::ParamId;
    }
    QByteArray record = KVAdapterControl::storedParameter(id, paramId, -1);
    QVERIFY(!record.isEmpty());
    // The fields around the tested one get values that let the save pass. Switching RTSP and FTP
    // on also enables the edit, which the retyping needs.
    if (page == QLatin1String("mobile"))
        RecordFields::setText(
            record, MobileAccessRecord::OffsetUser, MobileAccessRecord::TextWidth, QStringLiteral("mobile"));
    if (page == QLatin1String("rtsp")) {
        RecordFields::setU32(record, RtspRecord::OffsetEnable, 1);
        RecordFields::setText(
            record, RtspRecord::OffsetPassword, RtspRecord::TextWidth, QStringLiteral("secret1"));
    }
    if (page == QLatin1String("ftp"))
        RecordFields::setU8(record, FtpRecord::OffsetEnable, 1);
    // Put in last and with the same length, so the other fields keep their offsets and nothing
    // above can overwrite the tested bytes.
    record.replace(offset, served.size(), served);
    // Placed on the recorder's side by the simulation instead of by a set request from the client,
    // and then loaded like any other record.
    QVERIFY(KVAdapterControl::serveParameter(id, paramId, -1, record));
    QCOMPARE(opened->loadParams(), 0);
    QCOMPARE(edit->text(), shown);
    if (retyped) {
        QVERIFY(edit->isEnabled());
        // With everything selected, the first key replaces the old text. The edit ends up with the
        // same text as before, so the page cannot detect this edit by comparing texts; it has to
        // notice the typing itself.
        edit->selectAll();
        QTest::keyClicks(edit, shown);
        QCOMPARE(edit->text(), shown);
    }
    DialogAnswerer answerer;
    QCOMPARE(opened->saveParams(), 0);
    QCOMPARE(answerer.messages.size(), 0);
    QCOMPARE(KVAdapterControl::storedParameter(id, paramId, -1).mid(offset, served.size()), sent);
}

// The Q_OBJECT class is declared in a .cpp file, so its generated moc code has to be included
// below it.
QTEST_MAIN(tst_NetworkServicePages)
#include "tst_networkservicepages.moc"
