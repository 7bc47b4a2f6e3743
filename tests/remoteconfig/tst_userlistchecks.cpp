/*
 * Drives the users page of the remote configuration dialog through its widgets, then compares the
 * messages raised and the accounts a simulated recorder holds with what each case expects. A
 * typical test prepares accounts, device info bytes and edition flags for the recorder "many",
 * opens the page with openUsers, edits it, creates a DialogAnswerer and applies. That order
 * matters: the page is built from what was prepared, and the answerer has to exist before a dialog
 * can come up. The locator lasts for the whole run, while cleanup() drops the device and the
 * dialog after each test.
 */
#include "dialoganswerer.h"
#include "remoteconfig/frame/remoteconfigdialogbase.h"
#include "remoteconfig/frame/remotesetwidget.h"
#include "remoteconfig/pages/userspage.h"
#include "remoteconfig/pages/usersrecord.h"
#include "userspagefixture.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>

#include <optional>

using namespace RemoteConfigTest;

// The checks the dialog runs before the users page is written, against the stand-in.
class tst_UserListChecks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds these four by name: the first and second run once around the whole run, init()
    // and cleanup() around each data row, so a row does not inherit the page or the connection of
    // the one before.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // Qt Test pairs a test with the slot of the same name plus _data. Renaming one without the
    // other leaves the test without rows, and its QFETCH lines then have nothing to read.
    void identifierText_data();
    void identifierText();
    void applyChecks_data();
    void applyChecks();
    void untouchedBlankSwitchKeepsThePassword_data();
    void untouchedBlankSwitchKeepsThePassword();
    void passwordTypedUnderABlankSwitchIsChecked_data();
    void passwordTypedUnderABlankSwitchIsChecked();
    void adminBlankSwitchCountsAsChangedOnlyWhenPicked_data();
    void adminBlankSwitchCountsAsChangedOnlyWhenPicked();
    void longServedPasswordGoesBackUntilTyped_data();
    void longServedPasswordGoesBackUntilTyped();
    void longAdminPasswordPassesTheVerification_data();
    void longAdminPasswordPassesTheVerification();
    void ownPasswordIsWrittenOnlyFromTheOwnAccount();
    void adminSwitchChangeIsNotedOnARecorderOfManyAccounts();
    void ownAccountSendsOnlyItsPassword_data();
    void ownAccountSendsOnlyItsPassword();
    void yesTurnsThePasswordOffAndClearsIt();
    void applyAllFromAnotherPageBringsUsersToTheFront();
    void refreshHooksTheAccountListUpAgain();

private:
    // Returns null when the connection fails or the dialog offers no users page, so callers check
    // the result with QVERIFY before using it. The page is reached through m_dialog and is not the
    // caller's to delete.
    UsersPage* openUsers(
        const QString& user = QStringLiteral("admin"), const QString& password = QStringLiteral("123456"));

    // Filled in initTestCase and shared by all tests; cleanupTestCase resets it before calling
    // QKVAdapterRelease().
    std::unique_ptr<Model_ServiceLocator> m_locator;
    // Declared ahead of m_dialog, which gets a raw pointer to it: members are destroyed in reverse
    // order, so the dialog goes first even if cleanup() has not run.
    std::unique_ptr<KVDevice> m_device;
    std::unique_ptr<RemoteConfigDialogBase> m_dialog;
};

namespace {

// The test rows carry these values as int to match their int columns. NoEdition equals none of the
// values compared in setEdition, so it leaves all three flags false.
enum Edition { NoEdition, Galvo, Pellundra, Kestrin };

// Each flag is a comparison with the same value, so at most one of the three is true afterwards.
// Tests call this before openUsers, so that the flags are in place when the page is built.
void setEdition(int edition)
{
    clearEditions();
    KVAppSettings* settings = Model_ServiceLocator::appSettings();
    settings->isGalvo = edition == Galvo;
    settings->isPellundra = edition == Pellundra;
    settings->isKestrin = edition == Kestrin;
}

// Serves the account at row as a recorder that sends its passwords holds it: with password (and
// its confirmation) and the password switch byte given.
bool serveAccount(const QString& id, int row, const QByteArray& password, int switchByte)
{
    // Starting from the record the recorder holds keeps the name, rights and masks as they are;
    // only the switch and one password pair change. The row must exist, since at() has no
    // fallback.
    SoleUserInfo record = heldAccounts(id).at(row);
    record.passwordSwitch = quint8(switchByte);
    // Bit 3 of device info byte 228 decides which password pair is filled. A test that wants the
    // long pair has to set that bit before calling this function.
    const bool longPasswords = quint8(KVAdapterControl::deviceInfo(id).at(228)) & 0x08;
    const size_t width = longPasswords ? sizeof record.longPassword : sizeof record.shortPassword;
    // Password and confirmation get the same bytes, so a served account does not start out with a
    // pair that differs.
    for (char* field : { longPasswords ? record.longPassword : record.shortPassword,
             longPasswords ? record.longPasswordConfirm : record.shortPasswordConfirm }) {
        // Clearing the full width first removes the tail of an older password: "abc" copied over
        // "123456" would otherwise read "abc456".
        std::memset(field, 0, width);
        // A password longer than the field is cut at its width, and one that fills it exactly
        // leaves no terminating zero.
        std::memcpy(field, password.constData(), qMin(width, size_t(password.size())));
    }
    // The struct travels as its raw bytes with the row as item number, so the layout of
    // SoleUserInfo is part of what is served.
    return KVAdapterControl::serveParameter(
        id, 505, row, QByteArray(reinterpret_cast<const char*>(&record), sizeof record));
}

// Gives the account at row the right to change the recorder's configuration, and a name.
bool serveConfigurator(const QString& id, int row, const QByteArray& name)
{
    // Like serveAccount, this rereads the held record and changes other fields than that function
    // does, so the two can be applied to the same row in either order.
    SoleUserInfo record = heldAccounts(id).at(row);
    // Bit 0 is added with OR, so the rights the account already had stay set.
    record.operationRights |= 1u;
    std::memset(record.userName, 0, sizeof record.userName);
    // At most eight bytes are copied. The memset before it leaves zeros behind a shorter name,
    // such as the five bytes of "guard".
    std::memcpy(record.userName, name.constData(), size_t(qMin<qsizetype>(name.size(), 8)));
    return KVAdapterControl::serveParameter(
        id, 505, row, QByteArray(reinterpret_cast<const char*>(&record), sizeof record));
}

bool longPasswordsOn(const QString& id)
{
    // This is the bit serveAccount tests; the masked value 8 converts to true.
    // UsersRecord::password needs the answer to pick the field it reads.
    return quint8(KVAdapterControl::deviceInfo(id).at(228)) & 0x08;
}

// The last record of the account at row that the client sent since clearSentParameters().
std::optional<SoleUserInfo> sentAccount(int row)
{
    // Each match overwrites the previous one, so the latest record wins. The result stays empty
    // when nothing was sent for the row, which callers check before dereferencing it.
    std::optional<SoleUserInfo> found;
    for (const KVAdapterControl::SentParameter& sent : KVAdapterControl::sentParameters()) {
        // The size test protects the copy below: a shorter record would be read past its end.
        // Records of other parameters and other rows are skipped as well.
        if (sent.paramId != UsersPage::ParamIdUsers || sent.item != row
            || sent.record.size() != qsizetype(sizeof(SoleUserInfo)))
            continue;
        SoleUserInfo record;
        // Copying into a local avoids reading the struct through a byte pointer that need not be
        // aligned for it.
        std::memcpy(&record, sent.record.constData(), sizeof record);
        found = record;
    }
    return found;
}

QByteArray bytesOf(const char* field, size_t width)
{
    // The explicit length keeps zero bytes, so the whole field is compared and not just the text
    // up to the first zero.
    return QByteArray(field, qsizetype(width));
}

QByteArray padded(const QByteArray& text, size_t width)
{
    // Zeros fill the rest of the width. Compared with bytesOf, "Newpas12" therefore matches only a
    // field that holds nothing after those eight characters.
    QByteArray bytes(qsizetype(width), '\0');
    // The copy stops at the width, so text longer than the field cannot write past the array.
    std::memcpy(bytes.data(), text.constData(), qMin(width, size_t(text.size())));
    return bytes;
}

// Whether the client sent accounts since the last clearSentParameters().
bool accountsSent()
{
    // Unlike sentAccount, this looks at neither row nor size: one record for whichever account is
    // enough. Tests clear the list just before Apply so that earlier traffic does not count.
    for (const KVAdapterControl::SentParameter& record : KVAdapterControl::sentParameters()) {
        if (record.paramId == UsersPage::ParamIdUsers)
            return true;
    }
    return false;
}

// The operator clicks box with the pointer over it.
void clickUnderPointer(QCheckBox* box)
{
    // click() alone produces no enter or leave event, so both are sent around it for code that
    // watches the pointer. The events can live on the stack because sendEvent delivers them at
    // once and does not take ownership.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(box, &enter);
    // click() does nothing on a disabled box, so the helper can also be aimed at a box the page
    // has locked.
    box->click();
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(box, &leave);
}

} // namespace

void tst_UserListChecks::initTestCase()
{
    m_locator = setUpClient();
    // The page must be installed before a dialog is asked for its Users page; cleanupTestCase sets
    // the Users factory back to null.
    UsersPage::install();
}

void tst_UserListChecks::cleanupTestCase()
{
    // Teardown runs opposite to the setup: the page factory goes first, then the locator, and the
    // adapter is released last.
    RemoteSetWidget::setPageFactory(Users, nullptr);
    m_locator.reset();
    QKVAdapterRelease();
}

void tst_UserListChecks::init()
{
    // Tests write accounts to the recorder, so the fleet is loaded again before each row instead
    // of carrying on with what the last one saved.
    loadUsersFleet();
    clearEditions();
    // Set after the fleet is loaded, so the byte is changed on the recorder the coming test will
    // connect to.
    KVAdapterControl::setDeviceInfoByte(QStringLiteral("many"), 173, 1);
}

void tst_UserListChecks::cleanup()
{
    // A failed check returns from the test early and can leave notes open, so they are closed here
    // and not at the end of each test.
    closeNotes();
    // The dialog holds a raw pointer to the device and has to be gone before the connection is
    // closed and the device deleted.
    m_dialog.reset();
    // Null when the test opened no page, as in identifierText, or when connecting failed.
    if (m_device)
        m_device->closeConnection(true);
    m_device.reset();
    clearEditions();
}

// Connects, builds the dialog on that connection and clicks through to the users page as an
// operator would. Accounts, device info bytes and the edition have to be set beforehand, because
// the connection and page made here are the ones the test goes on to use.
UsersPage* tst_UserListChecks::openUsers(const QString& user, const QString& password)
{
    m_device = connectAs(user, password);
    if (!m_device)
        return nullptr;
    // The dialog only borrows the device; ownership stays with m_device, which cleanup() resets
    // after the dialog.
    m_dialog = std::make_unique<RemoteConfigDialogBase>(m_device.get());
    RemoteSetWidget* frame = m_dialog->body();
    frame->setConfirmInterval(5);
    // A missing button means this connection is not offered the page. Returning null turns that
    // into a failed QVERIFY in the caller instead of a null dereference on the next line.
    if (!frame->pageButton(Users))
        return nullptr;
    frame->pageButton(Users)->click();
    // The cast gives null if the frame holds another kind of page at that index, which callers
    // treat like a failed connection.
    return qobject_cast<UsersPage*>(frame->page(Users));
}

void tst_UserListChecks::identifierText_data()
{
    // The rows pin down that one matching character is enough wherever it stands: "##7" counts
    // because of its last character, "a#" because of its first.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("identifier");
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("signs") << QStringLiteral("#!-") << false;
    QTest::newRow("one letter") << QStringLiteral("a#") << true;
    QTest::newRow("digit") << QStringLiteral("##7") << true;
    QTest::newRow("underscore") << QStringLiteral("_") << true;
    // Both characters are letters in Unicode, so this row would fail if the check relied on
    // QChar::isLetter().
    QTest::newRow("letter outside ASCII") << QStringLiteral("\u00e9\u00e8") << false;
}

void tst_UserListChecks::identifierText()
{
    QFETCH(QString, text);
    QFETCH(bool, identifier);
    // A static call that needs neither connection nor dialog, so openUsers is not used here.
    QCOMPARE(RemoteSetWidget::isIdentifierText(text), identifier);
}

void tst_UserListChecks::applyChecks_data()
{
    // Kind, edition and byte 234 describe the recorder and client; the other inputs are what the
    // operator enters. Together they decide which length rule applies, and message is the text id
    // expected in the refusal.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("edition");
    QTest::addColumn<int>("byte234");
    QTest::addColumn<bool>("switchOn");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirmation");
    // 0: no refusal, saved; -1: no refusal, then the administrator's password is asked for
    // (and not given): nothing saved.
    QTest::addColumn<int>("message");
    // Where six are required the length has to be exactly six: seven characters are refused with
    // the same message as five.
    QTest::newRow("7 characters, 6 required") << 0 << int(NoEdition) << 0 << true << "1234567"
                                              << "1234567" << 649;
    // The password is the one that "six matching" saves. Only the edition differs, so the refusal
    // comes from the stricter length rule.
    QTest::newRow("Galvo requires 8") << 0 << int(Galvo) << 0 << true << "abc123"
                                      << "abc123" << 1786;
    QTest::newRow("byte 234 requires 8") << 0 << int(NoEdition) << 2 << true << "abc123"
                                         << "abc123" << 1786;
    // The same empty password without an edition gives 1772 further down, so with Kestrin the rule
    // of eight answers first.
    QTest::newRow("Kestrin kind 3, empty") << 3 << int(Kestrin) << 0 << true << ""
                                           << "" << 1786;
    QTest::newRow("Pellundra kind 0, 5 characters") << 0 << int(Pellundra) << 0 << true << "abc12"
                                                    << "abc12" << 649;
    QTest::newRow("Kestrin kind 3, 7 characters") << 3 << int(Kestrin) << 0 << true << "abc1234"
                                                  << "abc1234" << 1786;
    // The seven characters refused under Kestrin just above pass the length check here, and the
    // flow goes on to the password prompt.
    QTest::newRow("Pellundra kind 3, 7 characters: no refusal here")
        << 3 << int(Pellundra) << 0 << true << "abc1234"
        << "abc1234" << -1;
    QTest::newRow("kind 3, switch on, empty") << 3 << int(NoEdition) << 0 << true << ""
                                              << "" << 1772;
    // Six characters satisfy the length rule, so what is refused here is the lack of an identifier
    // character.
    QTest::newRow("no letter, digit or underscore") << 0 << int(NoEdition) << 0 << true << "######"
                                                    << "######" << 651;
    // Both texts would pass on their own and differ only in the last character, which leaves the
    // comparison as the reason for the refusal.
    QTest::newRow("confirmation differs") << 0 << int(NoEdition) << 0 << true << "abc123"
                                          << "abc124" << 652;
    // Too short and not matching either: with the switch off none of these checks may stop the
    // save.
    QTest::newRow("switch off") << 0 << int(NoEdition) << 0 << false << "abc"
                                << "abd" << 0;
    QTest::newRow("six matching") << 0 << int(NoEdition) << 0 << true << "abc123"
                                  << "abc123" << 0;
}

void tst_UserListChecks::applyChecks()
{
    QFETCH(int, kind);
    QFETCH(int, edition);
    QFETCH(int, byte234);
    QFETCH(bool, switchOn);
    QFETCH(QString, password);
    QFETCH(QString, confirmation);
    QFETCH(int, message);
    // The recorder and the edition are prepared before openUsers; the page is then opened on that
    // state.
    setKind(QStringLiteral("many"), kind);
    KVAdapterControl::setDeviceInfoByte(QStringLiteral("many"), 234, quint8(byte234));
    setEdition(edition);
    UsersPage* page = openUsers();
    QVERIFY(page);
    RemoteSetWidget* frame = m_dialog->body();
    // Raw bytes of all accounts, kept so that a refused Apply can be shown to have changed none of
    // them.
    const QByteArray before = KVAdapterControl::accountRecords(QStringLiteral("many"));
    pickEntry(page->passwordSwitch(), switchOn ? 1 : 0);
    page->passwordEdit()->setMaxBytes(0); // what is typed reaches the check whole
    page->confirmEdit()->setMaxBytes(0);
    typeText(page->passwordEdit(), password);
    typeText(page->confirmEdit(), confirmation);

    // False declines the question in the refusal, which must leave the edits as typed;
    // yesTurnsThePasswordOffAndClearsIt covers the other answer. It is created first because a
    // modal dialog would otherwise wait inside the next call.
    DialogAnswerer answerer(false);
    // Called directly and not through the button, so the outcome does not depend on Apply having
    // been enabled yet.
    frame->paramSetSlot();
    if (message > 0) {
        QCOMPARE(answerer.messages.size(), 1);
        QVERIFY2(answerer.messages.first().contains(KVLanguage::text(message)),
            qPrintable(answerer.messages.first()));
        // After a declined refusal the page still counts as unsaved: the status shows text 790 and
        // Apply stays enabled for another try.
        QCOMPARE(frame->statusLabel()->text(), KVLanguage::text(790));
        QVERIFY(frame->applyButton()->isEnabled());
        QCOMPARE(KVAdapterControl::accountRecords(QStringLiteral("many")), before);
        QCOMPARE(page->passwordEdit()->text(), password); // cancelled: nothing cleared
        return;
    }
    QVERIFY(answerer.messages.isEmpty());
    if (message < 0) {
        // One prompt and no message: the checks passed, but the answerer was given no password to
        // enter, so the save stops there and the records stay as they were.
        QCOMPARE(answerer.prompts, 1);
        QCOMPARE(answerer.titles.first(), QStringLiteral("Password Verification"));
        QCOMPARE(KVAdapterControl::accountRecords(QStringLiteral("many")), before);
        QVERIFY(frame->applyButton()->isEnabled());
        return;
    }
    QVERIFY(frame->statusLabel()->text().startsWith(KVLanguage::text(610)));
    if (!switchOn) {
        // Saving with the switch off empties both edits, and the recorder still accepts "123456",
        // so neither "abc" nor "abd" became the password.
        QVERIFY(page->passwordEdit()->text().isEmpty());
        QVERIFY(page->confirmEdit()->text().isEmpty());
        QVERIFY(KVAdapterControl::acceptsPassword(QStringLiteral("many"), "admin", "123456"));
    } else {
        // QTRY_VERIFY keeps the event loop running while it polls, so the new password need not be
        // in force the moment the slot returns.
        QTRY_VERIFY(KVAdapterControl::acceptsPassword(QStringLiteral("many"), "admin", password.toLatin1()));
    }
}

void tst_UserListChecks::untouchedBlankSwitchKeepsThePassword_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("row"); // the account edited, served with password switch 2
    QTest::addColumn<int>("switchByte");
    // Entries exist for 0 and 1 only. Using 2 in one row and 7 in the other keeps a special case
    // for a single value from passing both.
    QTest::newRow("kind 0, second account, byte 2") << 0 << 1 << 2;
    QTest::newRow("kind 3, second account, byte 7") << 3 << 1 << 7;
}

void tst_UserListChecks::untouchedBlankSwitchKeepsThePassword()
{
    // Another client left a password switch byte neither entry holds: the list shows no entry,
    // and an Apply for another field sends the account with its password and switch as served.
    QFETCH(int, kind);
    QFETCH(int, row);
    QFETCH(int, switchByte);
    const QString id = QStringLiteral("many");
    setKind(id, kind);
    // This copy is the reference for the byte comparison at the end. Only the switch byte is
    // replaced, so the account keeps the password it already had.
    SoleUserInfo served = heldAccounts(id).at(row);
    served.passwordSwitch = quint8(switchByte);
    QVERIFY(KVAdapterControl::serveParameter(
        id, 505, row, QByteArray(reinterpret_cast<const char*>(&served), sizeof served)));
    UsersPage* page = openUsers();
    QVERIFY(page);
    RemoteSetWidget* frame = m_dialog->body();
    page->userList()->setCurrentRow(row);
    QCOMPARE(page->editedRow(), row);
    // An index of -1 means no entry is selected, which is how the page shows a byte that neither
    // entry stands for.
    QCOMPARE(page->passwordSwitch()->currentIndex(), -1);
    // Box 3 corresponds to bit 3 of operationRights. Changing it gives Apply something to send
    // that has nothing to do with the password.
    QCheckBox* box = page->operationBox(3);
    const bool wasChecked = box->isChecked();
    box->click();

    DialogAnswerer answerer(false);
    frame->paramSetSlot();
    QVERIFY2(answerer.messages.isEmpty(), qPrintable(answerer.messages.join(QLatin1Char('|'))));
    QCOMPARE(answerer.prompts, 0);
    QTRY_VERIFY(frame->statusLabel()->text().startsWith(KVLanguage::text(610)));
    SoleUserInfo held = heldAccounts(id).at(row);
    // Compared with the inverse of the initial state, so the check holds whether the served
    // account had the right or not.
    QCOMPARE(bool(held.operationRights & (1u << 3)), !wasChecked);
    // Were the blank list written as its index, quint8(-1) would leave 255 here instead of the 2
    // or 7 served.
    QCOMPARE(int(held.passwordSwitch), switchByte);
    // Everything but the rights box ticked goes back as served, the password included.
    held.operationRights = served.operationRights;
    // Hex text makes a failure show which bytes differ. The comparison covers the whole struct, so
    // a change in a field nobody edited is caught too.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(&held), sizeof held).toHex(' '),
        QByteArray(reinterpret_cast<const char*>(&served), sizeof served).toHex(' '));
}

void tst_UserListChecks::passwordTypedUnderABlankSwitchIsChecked_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("edition");
    QTest::addColumn<int>("byte234");
    QTest::addColumn<QByteArray>("served"); // the second account's password, switch byte 2
    QTest::addColumn<QString>("typed"); // password and confirmation alike; null: not typed
    QTest::addColumn<int>("message"); // 0: sent
    // Most rows repeat rules from applyChecks_data, here with no switch entry selected: typing a
    // password has to bring on the checks even though the switch does not say "on".
    QTest::newRow("5 characters, 6 required")
        << 0 << int(NoEdition) << 0 << QByteArray("Guard1") << "abc12" << 649;
    QTest::newRow("7 characters, 6 required")
        << 0 << int(NoEdition) << 0 << QByteArray("Guard1") << "abc1234" << 649;
    QTest::newRow("byte 234 requires 8")
        << 0 << int(NoEdition) << 2 << QByteArray("Guard1") << "abc123" << 1786;
    QTest::newRow("Kestrin kind 3, 7 characters")
        << 3 << int(Kestrin) << 0 << QByteArray("Guard1") << "abc1234" << 1786;
    QTest::newRow("no letter, digit or underscore")
        << 0 << int(NoEdition) << 0 << QByteArray("Guard1") << "######" << 651;
    QTest::newRow("kind 3, no letter, digit or underscore")
        << 3 << int(NoEdition) << 0 << QByteArray("Guard1") << "#!#!#!" << 651;
    QTest::newRow("6 characters, 6 required")
        << 0 << int(NoEdition) << 0 << QByteArray("Guard1") << "abc123" << 0;
    // Seven characters pass on kind 3 without an edition, while the Kestrin row refuses the same
    // text with 1786.
    QTest::newRow("kind 3, 7 characters")
        << 3 << int(NoEdition) << 0 << QByteArray("Guard1") << "abc1234" << 0;
    // Emptying the password is typing one: the account would go out with no password in use.
    QTest::newRow("emptied, 6 required")
        << 0 << int(NoEdition) << 0 << QByteArray("Guard1") << QStringLiteral("") << 649;
    QTest::newRow("kind 3, emptied") << 3 << int(NoEdition) << 0 << QByteArray("Guard1") << QStringLiteral("")
                                     << 1772;
    // What the recorder holds is not the operator's input: it goes back as it came.
    QTest::newRow("served 7 characters, not typed")
        << 0 << int(NoEdition) << 0 << QByteArray("Abcdef1") << QString() << 0;
}

void tst_UserListChecks::passwordTypedUnderABlankSwitchIsChecked()
{
    // The second account's switch byte is one neither entry holds; the operator types a new
    // password for it without picking an entry.
    QFETCH(int, kind);
    QFETCH(int, edition);
    QFETCH(int, byte234);
    QFETCH(QByteArray, served);
    QFETCH(QString, typed);
    QFETCH(int, message);
    const QString id = QStringLiteral("many");
    setKind(id, kind);
    KVAdapterControl::setDeviceInfoByte(id, 234, quint8(byte234));
    setEdition(edition);
    // Kind and device bytes come first, then the account, then the page, so that the page opens on
    // the blank switch the test is about.
    QVERIFY(serveAccount(id, 1, served, 2));
    UsersPage* page = openUsers();
    QVERIFY(page);
    RemoteSetWidget* frame = m_dialog->body();
    page->userList()->setCurrentRow(1);
    QCOMPARE(page->editedRow(), 1);
    QCOMPARE(page->passwordSwitch()->currentIndex(), -1);
    QCOMPARE(page->passwordEdit()->text(), QString::fromLatin1(served));
    if (typed.isNull()) {
        // With no password typed, another change is needed to enable Apply, so a right of the
        // account is flipped.
        clickUnderPointer(page->operationBox(3));
    } else {
        for (ParamTracking::LineEdit* edit : { page->passwordEdit(), page->confirmEdit() }) {
            edit->setMaxBytes(0); // what is typed reaches the check whole
            typeText(edit, typed);
        }
    }
    // Apply may become enabled only after events have been processed, and click() on a disabled
    // button would do nothing.
    QTRY_VERIFY(frame->applyButton()->isEnabled());
    // Cleared as the last step before Apply, so that accountsSent() reports only what this click
    // sends.
    KVAdapterControl::clearSentParameters();

    DialogAnswerer answerer(false);
    frame->applyButton()->click();
    if (message > 0) {
        QCOMPARE(answerer.messages.size(), 1);
        QVERIFY2(answerer.messages.first().contains(KVLanguage::text(message)),
            qPrintable(answerer.messages.first()));
        QCOMPARE(frame->statusLabel()->text(), KVLanguage::text(790));
        QVERIFY(frame->applyButton()->isEnabled());
        QVERIFY(!accountsSent());
        // A declined refusal leaves the typed text in place, including the empty text of the
        // "emptied" rows.
        QCOMPARE(page->passwordEdit()->text(), typed); // cancelled: nothing cleared
        return;
    }
    QVERIFY2(answerer.messages.isEmpty(), qPrintable(answerer.messages.join(QLatin1Char('|'))));
    QCOMPARE(answerer.prompts, 0);
    QTRY_VERIFY(frame->statusLabel()->text().startsWith(KVLanguage::text(610)));
    QVERIFY(accountsSent());
    // Typing a password does not pick an entry: the account goes back with its switch byte still
    // 2.
    QCOMPARE(int(heldAccounts(id).at(1).passwordSwitch), 2);
    // Untouched edits must leave the served password valid; otherwise the typed one has to be
    // accepted.
    const QByteArray password = typed.isNull() ? served : typed.toLatin1();
    QVERIFY(KVAdapterControl::acceptsPassword(id, "guard", password));
}

void tst_UserListChecks::adminBlankSwitchCountsAsChangedOnlyWhenPicked_data()
{
    QTest::addColumn<int>("picked"); // entry the operator picks; -1: none
    QTest::addColumn<QString>("current"); // typed into the current-password field
    QTest::addColumn<int>("message"); // 0: sent
    QTest::addColumn<int>("sentSwitch");
    QTest::addColumn<QByteArray>("adminPassword"); // served, and the connection's own
    // Leaving the switch blank is no change to the administrator's account, so no current password
    // is demanded and the byte 2 goes back.
    QTest::newRow("left blank") << -1 << QString() << 0 << 2 << QByteArray("123456");
    // Picking an entry is a change and needs the current password. The switch value 0 in this row
    // is not compared, since the test returns after the refusal.
    QTest::newRow("on picked, no current password") << 1 << QString() << 1781 << 0 << QByteArray("123456");
    QTest::newRow("on picked with the current password") << 1 << "123456" << 0 << 1 << QByteArray("123456");
    // Longer than the edits show: the untouched password is still the connection's.
    QTest::newRow("left blank, 12 characters") << -1 << QString() << 0 << 2 << QByteArray("Admin1234567");
    QTest::newRow("on picked with the current 12 characters")
        << 1 << "Admin1234567" << 0 << 1 << QByteArray("Admin1234567");
}

void tst_UserListChecks::adminBlankSwitchCountsAsChangedOnlyWhenPicked()
{
    // A newer recorder that sends its passwords holds the administrator's switch byte as 2. The
    // operator changes another account's right, then applies with the administrator shown.
    QFETCH(int, picked);
    QFETCH(QString, current);
    QFETCH(int, message);
    QFETCH(int, sentSwitch);
    QFETCH(QByteArray, adminPassword);
    const QString id = QStringLiteral("many");
    setKind(id, 3);
    // Above eight characters the long fields are needed. The bit in byte 228 has to be set before
    // serveAccount below, which reads it to choose the fields; OR keeps the other bits of the
    // byte.
    if (adminPassword.size() > 8) {
        KVAdapterControl::setDeviceInfoByte(id, 228, quint8(KVAdapterControl::deviceInfo(id).at(228)) | 0x08);
        QVERIFY(KVAdapterControl::setPassword(id, "admin", adminPassword));
    }
    QVERIFY(serveAccount(id, 0, adminPassword, 2));
    QVERIFY(serveAccount(id, 1, "Guard1", 1));
    // The connection uses the same password the administrator's record was served with, so the
    // page can compare the two.
    UsersPage* page = openUsers(QStringLiteral("admin"), QString::fromLatin1(adminPassword));
    QVERIFY(page);
    RemoteSetWidget* frame = m_dialog->body();
    // The page keeps the served byte although the list has no entry for it, which is what allows 2
    // to be sent back later.
    QCOMPARE(page->firstPasswordSwitch(), 2);
    page->userList()->setCurrentRow(1);
    QCheckBox* box = page->operationBox(3);
    QVERIFY(box->isEnabled());
    const bool wasChecked = box->isChecked();
    clickUnderPointer(box);
    // Coming back to the first row makes the administrator the account shown at Apply, while the
    // edit to the second account is still waiting to be written.
    page->userList()->setCurrentRow(0);
    QCOMPARE(page->editedRow(), 0);
    QCOMPARE(page->userNameEdit()->text(), QStringLiteral("admin"));
    QCOMPARE(page->passwordSwitch()->currentIndex(), -1);
    if (picked >= 0)
        pickEntry(page->passwordSwitch(), picked);
    // Runs in every row: a null text simply leaves the field empty, which is the "no current
    // password" case.
    page->currentPasswordEdit()->setText(current);
    QTRY_VERIFY(frame->applyButton()->isEnabled());
    KVAdapterControl::clearSentParameters();

    DialogAnswerer answerer(false);
    frame->applyButton()->click();
    if (message > 0) {
        QCOMPARE(answerer.messages.size(), 1);
        QVERIFY2(answerer.messages.first().contains(KVLanguage::text(message)),
            qPrintable(answerer.messages.first()));
        // The refusal holds back the whole list, including the right changed on the second
        // account.
        QVERIFY(!accountsSent());
        QVERIFY(frame->applyButton()->isEnabled());
        return;
    }
    QVERIFY2(answerer.messages.isEmpty(), qPrintable(answerer.messages.join(QLatin1Char('|'))));
    QTRY_VERIFY(frame->statusLabel()->text().startsWith(KVLanguage::text(610)));
    QVERIFY(accountsSent());
    const QList<SoleUserInfo> held = heldAccounts(id);
    // The administrator's switch and the other account's right are checked together, as one Apply
    // has to write both.
    QCOMPARE(int(held.at(0).passwordSwitch), sentSwitch);
    QCOMPARE(bool(held.at(1).operationRights & (1u << 3)), !wasChecked);
    // Only the switch was changed, so the password of the connection must go on working, also at
    // 12 characters.
    QVERIFY(KVAdapterControl::acceptsPassword(id, "admin", adminPassword));
}

void tst_UserListChecks::longServedPasswordGoesBackUntilTyped_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("served"); // the second account's password
    QTest::addColumn<int>("switchByte");
    QTest::addColumn<QString>("typed"); // null: not typed
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<bool>("leave"); // another account is shown before Apply
    QTest::addColumn<int>("message"); // 0: sent
    // Both are longer than the eight characters the edits show: 12 and 32. The untouched rows fail
    // if the page sends back the shortened text.
    const QByteArray twelve("Abcdefgh1234");
    const QByteArray full("A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6");
    QTest::newRow("kind 0, 12 characters, untouched")
        << 0 << twelve << 1 << QString() << QString() << false << 0;
    QTest::newRow("kind 0, 32 characters, untouched")
        << 0 << full << 1 << QString() << QString() << false << 0;
    QTest::newRow("kind 3, 32 characters, untouched")
        << 3 << full << 1 << QString() << QString() << false << 0;
    // Leaving the row makes the page put the edited account away before Apply. The hidden part of
    // the password has to survive that, even with the switch off.
    QTest::newRow("kind 0, 12 characters, off, another account shown")
        << 0 << twelve << 0 << QString() << QString() << true << 0;
    QTest::newRow("kind 3, 32 characters, off, another account shown")
        << 3 << full << 0 << QString() << QString() << true << 0;
    QTest::newRow("kind 3, 32 characters, on, another account shown")
        << 3 << full << 1 << QString() << QString() << true << 0;
    QTest::newRow("typed over 12 characters") << 0 << twelve << 1 << "Newpas12"
                                              << "Newpas12" << false << 0;
    QTest::newRow("typed over 32 characters, another account shown") << 3 << full << 1 << "Newpas12"
                                                                     << "Newpas12" << true << 0;
    // The edits start out equal, so the difference comes from what was typed, and the hidden long
    // password must not stand in for it.
    QTest::newRow("typed, confirmation differs") << 0 << twelve << 1 << "Newpas12"
                                                 << "Newpas13" << false << 652;
    // The test sets byte 234 to 2, so eight characters are required and these seven are refused
    // with 1786.
    QTest::newRow("typed, 7 characters") << 0 << twelve << 1 << "Newpas1"
                                         << "Newpas1" << false << 1786;
}

void tst_UserListChecks::longServedPasswordGoesBackUntilTyped()
{
    // A recorder with long passwords holds one longer than the edits take for the second
    // account. The operator changes a right of that account, or types a new password.
    QFETCH(int, kind);
    QFETCH(QByteArray, served);
    QFETCH(int, switchByte);
    QFETCH(QString, typed);
    QFETCH(QString, confirmation);
    QFETCH(bool, leave);
    QFETCH(int, message);
    const QString id = QStringLiteral("many");
    setKind(id, kind);
    KVAdapterControl::setDeviceInfoByte(id, 234, 2);
    // Turns on the long fields before the accounts are served; serveAccount would otherwise fill
    // the short pair.
    KVAdapterControl::setDeviceInfoByte(id, 228, quint8(KVAdapterControl::deviceInfo(id).at(228)) | 0x08);
    QVERIFY(serveAccount(id, 1, served, switchByte));
    // Gives the third account known contents, because the "leave" rows end with it on display.
    QVERIFY(serveAccount(id, 2, "Night1", 0));
    UsersPage* page = openUsers();
    QVERIFY(page);
    QVERIFY(page->longPasswords());
    RemoteSetWidget* frame = m_dialog->body();
    page->userList()->setCurrentRow(1);
    QCOMPARE(page->editedRow(), 1);
    // The expected text is cut at the edit's own limit. With eight characters shown,
    // "Abcdefgh1234" appears as "Abcdefgh".
    const QString shown = QString::fromLatin1(served.left(page->passwordEdit()->maxLength()));
    QCOMPARE(page->passwordEdit()->text(), shown);
    QCOMPARE(page->confirmEdit()->text(), shown);
    QCheckBox* box = page->operationBox(3);
    const bool wasChecked = box->isChecked();
    // The right is flipped in every row, so the account has a change to send even when its
    // password is left alone.
    clickUnderPointer(box);
    if (!typed.isNull()) {
        typeText(page->passwordEdit(), typed);
        typeText(page->confirmEdit(), confirmation);
    }
    if (leave) {
        page->userList()->setCurrentRow(2);
        QCOMPARE(page->editedRow(), 2);
    }
    QTRY_VERIFY(frame->applyButton()->isEnabled());
    KVAdapterControl::clearSentParameters();

    DialogAnswerer answerer(false);
    frame->applyButton()->click();
    if (message > 0) {
        QCOMPARE(answerer.messages.size(), 1);
        QVERIFY2(answerer.messages.first().contains(KVLanguage::text(message)),
            qPrintable(answerer.messages.first()));
        QVERIFY(!accountsSent());
        return;
    }
    QVERIFY2(answerer.messages.isEmpty(), qPrintable(answerer.messages.join(QLatin1Char('|'))));
    QTRY_VERIFY(frame->statusLabel()->text().startsWith(KVLanguage::text(610)));
    // Examines the record as it was sent and not the one held, so the bytes the client wrote are
    // what is compared.
    const std::optional<SoleUserInfo> sent = sentAccount(1);
    QVERIFY(sent);
    QCOMPARE(bool(sent->operationRights & (1u << 3)), !wasChecked);
    QCOMPARE(int(sent->passwordSwitch), switchByte);
    const QByteArray expected = typed.isNull() ? served : typed.toLatin1();
    // Full-width comparison: an untouched password must return with its hidden characters, and
    // "Newpas12" typed over a longer one must be followed by zeros with no old tail.
    QCOMPARE(
        bytesOf(sent->longPassword, sizeof sent->longPassword), padded(expected, sizeof sent->longPassword));
    QCOMPARE(bytesOf(sent->longPasswordConfirm, sizeof sent->longPasswordConfirm),
        padded(expected, sizeof sent->longPasswordConfirm));
    QTRY_VERIFY(KVAdapterControl::acceptsPassword(id, "guard", expected));
}

void tst_UserListChecks::longAdminPasswordPassesTheVerification_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<int>("picked"); // password switch entry picked; -1: untouched
    QTest::addColumn<int>("prompts"); // password prompts expected
    QTest::addColumn<int>("sentSwitch");
    QTest::addColumn<bool>("retypeConfirmation"); // the whole password typed into the confirmation
    // Prompts counts the password dialogs expected. With nothing changed on the administrator's
    // own account there must be none, even though the edit shows only part of the password.
    QTest::newRow("Pellundra, untouched") << int(Pellundra) << -1 << 0 << 1 << false;
    QTest::newRow("Kestrin, switch off, prompt answered") << int(Kestrin) << 0 << 1 << 0 << false;
    QTest::newRow("Pellundra, switch off, prompt answered") << int(Pellundra) << 0 << 1 << 0 << false;
    // The confirmation keeps the eight characters the edits show: the password changes to
    // those, so the current one is asked for first.
    QTest::newRow("Pellundra, confirmation retyped") << int(Pellundra) << -1 << 1 << 1 << true;
}

void tst_UserListChecks::longAdminPasswordPassesTheVerification()
{
    // The administrator's password is longer than the password edit shows. Applying the
    // account untouched needs no prompt; a changed switch prompts, and the whole password
    // typed there passes.
    QFETCH(int, edition);
    QFETCH(int, picked);
    QFETCH(int, prompts);
    QFETCH(int, sentSwitch);
    QFETCH(bool, retypeConfirmation);
    const QString id = QStringLiteral("many");
    const QByteArray adminPassword("Admin1234567");
    setKind(id, 3);
    setEdition(edition);
    // The long fields are enabled first. setPassword then changes what the recorder accepts at
    // login, and serveAccount puts the same password into the record the page shows.
    KVAdapterControl::setDeviceInfoByte(id, 228, quint8(KVAdapterControl::deviceInfo(id).at(228)) | 0x08);
    QVERIFY(KVAdapterControl::setPassword(id, "admin", adminPassword));
    QVERIFY(serveAccount(id, 0, adminPassword, 1));
    QVERIFY(serveAccount(id, 1, "Guard1", 1));
    UsersPage* page = openUsers(QStringLiteral("admin"), QString::fromLatin1(adminPassword));
    QVERIFY(page);
    QVERIFY(page->longPasswords());
    RemoteSetWidget* frame = m_dialog->body();
    QCOMPARE(page->firstPasswordSwitch(), 1);
    QCOMPARE(page->editedRow(), 0);
    // The second argument is the text given to password prompts. All 12 characters are entered, so
    // the page has to compare with the full password and not with the eight it shows.
    DialogAnswerer answerer(false, QString::fromLatin1(adminPassword));
    // A change on the second account gives Apply something to send; returning to row 0 puts the
    // administrator back on display.
    page->userList()->setCurrentRow(1);
    QCOMPARE(page->editedRow(), 1);
    clickUnderPointer(page->operationBox(3));
    page->userList()->setCurrentRow(0);
    QCOMPARE(page->editedRow(), 0);
    if (picked >= 0)
        pickEntry(page->passwordSwitch(), picked);
    if (retypeConfirmation) {
        typeText(page->confirmEdit(), QString::fromLatin1(adminPassword));
        // The edit keeps its limit here, unlike tests that call setMaxBytes(0), so typing 12
        // characters leaves the same eight as in the password edit.
        QCOMPARE(page->confirmEdit()->text(), page->passwordEdit()->text());
    }
    QTRY_VERIFY(frame->applyButton()->isEnabled());
    KVAdapterControl::clearSentParameters();

    frame->applyButton()->click();
    QVERIFY2(answerer.messages.isEmpty(), qPrintable(answerer.messages.join(QLatin1Char('|'))));
    QCOMPARE(answerer.prompts, prompts);
    QTRY_VERIFY(frame->statusLabel()->text().startsWith(KVLanguage::text(610)));
    QVERIFY(accountsSent());
    const QList<SoleUserInfo> held = heldAccounts(id);
    QCOMPARE(int(held.at(0).passwordSwitch), sentSwitch);
    // After retyping the confirmation the password becomes the visible part, "Admin123"; in the
    // other rows the full "Admin1234567" must still be accepted.
    const QByteArray sent = retypeConfirmation ? page->passwordEdit()->text().toLatin1() : adminPassword;
    QVERIFY(KVAdapterControl::acceptsPassword(id, "admin", sent));
}

void tst_UserListChecks::adminSwitchChangeIsNotedOnARecorderOfManyAccounts()
{
    // A newer recorder that holds more accounts than the list shows: changing the administrator's
    // password switch is noted, changing it back is not.
    const QString id = QStringLiteral("many");
    setKind(id, 3);
    // Guards the premise: with seven accounts or fewer the case named above would not be covered,
    // and the test would pass without proving anything about it.
    QVERIFY(heldAccounts(id).size() > 7);
    QVERIFY(serveAccount(id, 0, "123456", 1));
    UsersPage* page = openUsers();
    QVERIFY(page);
    QCOMPARE(page->editedRow(), 0);
    QCOMPARE(page->userNameEdit()->text(), QStringLiteral("admin"));
    // Closes notes left from opening the page, so that the one awaited below can only come from
    // picking the entry.
    closeNotes();
    pickEntry(page->passwordSwitch(), 0);
    QTRY_VERIFY(shownNotes().contains(KVLanguage::text(1820)));
    closeNotes();
    // Waits until the first note is really gone; otherwise it could be mistaken for one raised by
    // switching back.
    QTRY_VERIFY(shownNotes().isEmpty());
    pickEntry(page->passwordSwitch(), 1);
    // A note that must not appear cannot be awaited with QTRY_VERIFY, which would succeed at once.
    // Pending events are handled first so that a queued note would show.
    QCoreApplication::processEvents();
    QVERIFY(!shownNotes().contains(KVLanguage::text(1820)));
}

void tst_UserListChecks::ownPasswordIsWrittenOnlyFromTheOwnAccount()
{
    // A connection that is not the administrator changes its own password in the list, then
    // looks at another account (read-only for it) and applies: its own account keeps what it
    // typed, and the account shown lends it nothing.
    const QString id = QStringLiteral("many");
    setKind(id, 3);
    setEdition(Pellundra);
    QVERIFY(serveAccount(id, 0, "", 0));
    QVERIFY(serveAccount(id, 1, "Guard1", 1));
    // The account that connects needs the right to change the configuration, and the name has to
    // match the login below.
    QVERIFY(serveConfigurator(id, 1, "guard"));
    QVERIFY(serveAccount(id, 2, "Night1", 0));
    UsersPage* page = openUsers(QStringLiteral("guard"), QStringLiteral("Guard1"));
    QVERIFY(page);
    RemoteSetWidget* frame = m_dialog->body();
    page->userList()->setCurrentRow(1);
    QCOMPARE(page->editedRow(), 1);
    QVERIFY(page->passwordEdit()->isEnabled());
    typeText(page->passwordEdit(), QStringLiteral("Guard234"));
    typeText(page->confirmEdit(), QStringLiteral("Guard234"));
    page->userList()->setCurrentRow(2);
    QCOMPARE(page->editedRow(), 2);
    // The edits are locked on the account shown, so Apply has to take the new password from what
    // was kept for the second row and not from these fields.
    QVERIFY(!page->passwordEdit()->isEnabled());
    QTRY_VERIFY(frame->applyButton()->isEnabled());
    KVAdapterControl::clearSentParameters();

    DialogAnswerer answerer(false);
    frame->applyButton()->click();
    QVERIFY2(answerer.messages.isEmpty(), qPrintable(answerer.messages.join(QLatin1Char('|'))));
    QCOMPARE(answerer.prompts, 0);
    QTRY_VERIFY(frame->statusLabel()->text().startsWith(KVLanguage::text(610)));
    // The record for the second row is looked up explicitly; it must carry "Guard234" although the
    // third account was on display.
    const std::optional<SoleUserInfo> own = sentAccount(1);
    QVERIFY(own);
    QCOMPARE(int(own->passwordSwitch), 1);
    QCOMPARE(UsersRecord::password(*own, longPasswordsOn(id)), QStringLiteral("Guard234"));
    QTRY_VERIFY(KVAdapterControl::acceptsPassword(id, "guard", "Guard234"));
}

void tst_UserListChecks::ownAccountSendsOnlyItsPassword_data()
{
    QTest::addColumn<bool>("leave"); // another account is shown before Apply
    QTest::newRow("own account shown") << false;
    QTest::newRow("another account shown") << true;
}

void tst_UserListChecks::ownAccountSendsOnlyItsPassword()
{
    // A connection that is not the administrator may change only the password of its own
    // account: the editor offers nothing else on that row, and whether the operator looks at
    // another account before Apply changes nothing of what is sent.
    QFETCH(bool, leave);
    const QString id = QStringLiteral("many");
    setKind(id, 3);
    setEdition(Pellundra);
    QVERIFY(serveAccount(id, 0, "", 0));
    QVERIFY(serveAccount(id, 1, "Guard1", 1));
    QVERIFY(serveConfigurator(id, 1, "guard"));
    QVERIFY(serveAccount(id, 2, "Night1", 0));
    // Taken after serveConfigurator, so it includes the right and the name given there; the record
    // sent later is compared against it.
    const SoleUserInfo served = heldAccounts(id).at(1);
    UsersPage* page = openUsers(QStringLiteral("guard"), QStringLiteral("Guard1"));
    QVERIFY(page);
    RemoteSetWidget* frame = m_dialog->body();
    page->userList()->setCurrentRow(1);
    QCOMPARE(page->editedRow(), 1);
    QVERIFY(page->passwordEdit()->isEnabled());
    QVERIFY(page->passwordSwitch()->isEnabled());
    QVERIFY(!page->userNameEdit()->isEnabled());
    QVERIFY(!page->accountSwitch()->isEnabled());
    // Both clicks aim at rights this connection may not change. The comparison of the rights at
    // the end shows that they had no effect.
    clickUnderPointer(page->operationBox(3));
    clickUnderPointer(page->rightBox(0));
    typeText(page->passwordEdit(), QStringLiteral("Guard234"));
    typeText(page->confirmEdit(), QStringLiteral("Guard234"));
    if (leave) {
        page->userList()->setCurrentRow(2);
        QCOMPARE(page->editedRow(), 2);
    }
    QTRY_VERIFY(frame->applyButton()->isEnabled());
    KVAdapterControl::clearSentParameters();

    DialogAnswerer answerer(false);
    frame->applyButton()->click();
    QVERIFY2(answerer.messages.isEmpty(), qPrintable(answerer.messages.join(QLatin1Char('|'))));
    QTRY_VERIFY(frame->statusLabel()->text().startsWith(KVLanguage::text(610)));
    const std::optional<SoleUserInfo> own = sentAccount(1);
    QVERIFY(own);
    QCOMPARE(UsersRecord::password(*own, longPasswordsOn(id)), QStringLiteral("Guard234"));
    // Operation rights, channel masks and right switches: bytes 40 to 63.
    const auto rights = [](const SoleUserInfo& record) {
        return QByteArray(reinterpret_cast<const char*>(&record.operationRights), 24);
    };
    // Apart from the password the account must go back as served: same rights, same account
    // switch, same name.
    QCOMPARE(rights(*own), rights(served));
    QCOMPARE(int(own->accountSwitch), int(served.accountSwitch));
    QCOMPARE(UsersRecord::name(*own), QStringLiteral("guard"));
}

// The confirmation differs, so Apply raises the refusal, and answering yes sets the switch to
// entry 0 and empties both edits. The status line ends up empty, where a declined refusal would
// show text 790.
void tst_UserListChecks::yesTurnsThePasswordOffAndClearsIt()
{
    UsersPage* page = openUsers();
    QVERIFY(page);
    RemoteSetWidget* frame = m_dialog->body();
    pickEntry(page->passwordSwitch(), 1);
    page->passwordEdit()->setText(QStringLiteral("abc123"));
    page->confirmEdit()->setText(QStringLiteral("abc124"));
    DialogAnswerer answerer(true);
    frame->paramSetSlot();
    QCOMPARE(answerer.messages.size(), 1);
    QCOMPARE(page->passwordSwitch()->currentIndex(), 0);
    QVERIFY(page->passwordEdit()->text().isEmpty());
    QVERIFY(page->confirmEdit()->text().isEmpty());
    QVERIFY(frame->statusLabel()->text().isEmpty());
}

void tst_UserListChecks::applyAllFromAnotherPageBringsUsersToTheFront()
{
    UsersPage* page = openUsers();
    QVERIFY(page);
    RemoteSetWidget* frame = m_dialog->body();
    const QByteArray before = KVAdapterControl::accountRecords(QStringLiteral("many"));
    pickEntry(page->passwordSwitch(), 1);
    page->passwordEdit()->setFocus();
    // setText() does not count as user input, since it emits no textEdited. Only the key press
    // below is a real edit; it completes "abc12" to "abc124", which differs from the password.
    page->passwordEdit()->setText(QStringLiteral("abc123"));
    page->confirmEdit()->setText(QStringLiteral("abc12"));
    QTest::keyClick(page->confirmEdit(), Qt::Key_4);
    // Waits for the edit to be tracked before leaving the page, because Apply All acts on pages
    // with unsaved changes.
    QTRY_VERIFY(paramTrackingState().isDirty(Users));
    frame->pageButton(General)->click();
    QCOMPARE(frame->shownPageIndex(), int(General));
    QTRY_VERIFY(frame->applyAllButton()->isEnabled());

    DialogAnswerer answerer(false);
    frame->applyAllButton()->click();
    // The failed check must bring the page with the wrong input back to the front, with its button
    // checked in place of the General one.
    QCOMPARE(frame->shownPageIndex(), int(Users));
    QVERIFY(frame->pageButton(Users)->isChecked());
    QVERIFY(!frame->pageButton(General)->isChecked());
    QCOMPARE(answerer.messages.size(), 1);
    QVERIFY(answerer.messages.first().contains(KVLanguage::text(652)));
    // The refused page stays marked as changed and Apply All stays enabled, so the operator can
    // correct the confirmation and try again.
    QVERIFY(paramTrackingState().isDirty(Users));
    QCOMPARE(KVAdapterControl::accountRecords(QStringLiteral("many")), before);
    QVERIFY(frame->applyAllButton()->isEnabled());
}

void tst_UserListChecks::refreshHooksTheAccountListUpAgain()
{
    UsersPage* page = openUsers();
    QVERIFY(page);
    RemoteSetWidget* frame = m_dialog->body();
    frame->refreshButton()->click();
    // Refreshing returns the selection to the first account. Picking the third one afterwards must
    // still reach the editor, which fails if the list's signal is not connected again.
    QCOMPARE(page->userList()->currentRow(), 0);
    page->userList()->setCurrentRow(2);
    QCOMPARE(page->editedRow(), 2);
    QCOMPARE(page->userNameEdit()->text(), QStringLiteral("night"));
}

QTEST_MAIN(tst_UserListChecks)
#include "tst_userlistchecks.moc"
