#include "dialoganswerer.h"
#include "remoteconfig/common/copywidget.h"
#include "remoteconfig/common/recschedulebox.h"
#include "remoteconfig/frame/remoteconfigdialogbase.h"
#include "remoteconfig/frame/remotesetwidget.h"
#include "remoteconfig/pages/userspage.h"
#include "userspagefixture.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

#include <cstring>

using namespace RemoteConfigTest;

// The recorder's accounts edited on the users page against the stand-in.
class tst_UsersPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void everyAccountIsKeptAndSevenAreListed();
    void editedRightsAreSentWithTheWholeList();
    void servedSwitchBytesGoBackUntilPicked_data();
    void servedSwitchBytesGoBackUntilPicked();
    void tableFormatListsNamedAccountsButSendsAll();
    void otherConnectionCannotChangeAnotherAccount();
    void refusedNames_data();
    void refusedNames();
    void acceptableNameNeedsOneLetterDigitOrUnderscore();
    void differingPasswordsKeepThePreviousAccount();
    void eightCharacterShortPasswordHasNoTerminator();
    void passwordsAreMaskedAndGoWithThePage();
    void appliedAccountLogsInWithItsNewRights();
    void largeRecorderKeepsEveryChannelMask();
    void screenshots();

private:
    UsersPage* openUsers(
        const QString& user = QStringLiteral("admin"), const QString& password = QStringLiteral("123456"));

    // Members are destroyed from the last to the first, so this order lets the dialog go before
    // the device it points to, and the locator last of all.
    std::unique_ptr<Model_ServiceLocator> m_locator;
    std::unique_ptr<KVDevice> m_device;
    std::unique_ptr<RemoteConfigDialogBase> m_dialog;
};

void tst_UsersPage::initTestCase()
{
    m_locator = setUpClient();
    UsersPage::install();
}

void tst_UsersPage::cleanupTestCase()
{
    // Takes back the registration made by initTestCase, then gives up the locator before the
    // adapter itself is released.
    RemoteSetWidget::setPageFactory(Users, nullptr);
    m_locator.reset();
    QKVAdapterRelease();
}

void tst_UsersPage::init()
{
    loadUsersFleet();
    clearEditions();
    // With 1 in this byte the page shows the account list; with 0 it shows a table. A test that
    // wants the table overwrites the byte before it opens the page.
    KVAdapterControl::setDeviceInfoByte(QStringLiteral("many"), 173, 1);
}

void tst_UsersPage::cleanup()
{
    // Runs after failed tests too, so it may find no device at all. The dialog goes before the
    // device because it was built on a raw pointer to it.
    closeNotes();
    m_dialog.reset();
    if (m_device)
        m_device->closeConnection(true);
    m_device.reset();
    clearEditions();
}

// Gives null when the login fails, when the frame offers no users button, or when the page is of
// another type, so callers check the result first. The page is reached through m_dialog: do not
// use it after that is reset.
UsersPage* tst_UsersPage::openUsers(const QString& user, const QString& password)
{
    // Assigning here destroys a device left from an earlier call. A test that opens the page twice
    // must therefore reset m_dialog first, or the old dialog would be left pointing to a dead
    // device.
    m_device = connectAs(user, password);
    if (!m_device)
        return nullptr;
    m_dialog = std::make_unique<RemoteConfigDialogBase>(m_device.get());
    RemoteSetWidget* frame = m_dialog->body();
    frame->setConfirmInterval(5);
    if (!frame->pageButton(Users))
        return nullptr;
    // The page is fetched after the click, by the same road an operator takes to it.
    frame->pageButton(Users)->click();
    return qobject_cast<UsersPage*>(frame->page(Users));
}

void tst_UsersPage::everyAccountIsKeptAndSevenAreListed()
{
    UsersPage* page = openUsers();
    QVERIFY(page);
    QCOMPARE(m_dialog->body()->shownPageIndex(), int(Users));
    // Nine records stand against seven list rows, so records 7 and 8 have no row of their own and
    // are found only through records().
    QCOMPARE(int(page->records().size()), 9);
    QCOMPARE(page->userList()->count(), 7);
    QCOMPARE(page->userList()->item(6)->text(), QStringLiteral("user6"));
    QCOMPARE(page->userNameEdit()->text(), QStringLiteral("admin"));
    // The first account is the recorder's own administrator: its rights cannot be taken away.
    QVERIFY(!page->operationBox(0)->isEnabled());
    QCOMPARE(page->channelRow(0)->cellCount(), 4);
}

void tst_UsersPage::editedRightsAreSentWithTheWholeList()
{
    UsersPage* page = openUsers();
    QVERIFY(page);
    // Selecting a row loads that account into the fields; editedRow tells which record later edits
    // belong to.
    page->userList()->setCurrentRow(1);
    QCOMPARE(page->editedRow(), 1);
    QCOMPARE(page->userNameEdit()->text(), QStringLiteral("guard"));
    QVERIFY(page->operationBox(3)->isEnabled());
    // Box n is bit n of operationRights: box 3 gives 1 << 3 = 0x8. The exact comparison below also
    // shows that no other right was set along the way.
    page->operationBox(3)->setChecked(true);
    // The box and the channel cells land in separate fields: the click gives playbackSwitch = 1,
    // and 0x6 (bits 1 and 2) goes to playbackMask.
    clickOn(page->rightBox(1)); // playback
    page->channelRow(1)->setCheckedMask(0x6);
    QCOMPARE(page->saveParams(), 0);

    const QList<SoleUserInfo> held = heldAccounts(QStringLiteral("many"));
    QCOMPARE(held.size(), 9);
    QCOMPARE(UsersPage::recordName(held.at(8)), QStringLiteral("user8"));
    QCOMPARE(held.at(8).ptzMask, 0x6u); // the unlisted account went back as it came
    QCOMPARE(held.at(1).operationRights, 0x8u);
    QCOMPARE(held.at(1).playbackSwitch, quint8(1));
    QCOMPARE(held.at(1).playbackMask, 0x6u);
    // The live mask was not edited; it must not pick up the 0x6 set in the playback row next to
    // it.
    QCOMPARE(held.at(1).liveMask, 0x1u);
    // Empty password fields leave the passwords as they were.
    QVERIFY(KVAdapterControl::acceptsPassword(QStringLiteral("many"), "guard", "Guard1"));
    QVERIFY(KVAdapterControl::acceptsPassword(QStringLiteral("many"), "admin", "123456"));
}

void tst_UsersPage::servedSwitchBytesGoBackUntilPicked_data()
{
    QTest::addColumn<int>("accountPick"); // -1: the operator leaves the list
    QTest::addColumn<int>("passwordPick");
    QTest::addColumn<int>("liveClicks"); // clicks on the live-view box, served 2 (shown on)
    QTest::addColumn<int>("backupClicks"); // clicks on the backup box, served 3 (shown on)
    QTest::addColumn<QList<int>>("sent"); // account, password, live, backup
    // The served bytes are 2, 2, 2, 3. With nothing picked or clicked they must come back exactly
    // so, although two of them have no entry in their lists.
    QTest::newRow("untouched switches") << -1 << -1 << 0 << 0 << QList<int> { 2, 2, 2, 3 };
    QTest::newRow("account entry 0, live clicked off") << 0 << -1 << 1 << 0 << QList<int> { 0, 2, 0, 3 };
    // Served 3 shows as on. The first click turns the box off, the second on again, and what is
    // sent is a plain 1, no longer the 3.
    QTest::newRow("account entry 1, backup clicked off and on")
        << 1 << -1 << 0 << 2 << QList<int> { 1, 2, 2, 1 };
    QTest::newRow("password entry 0") << -1 << 0 << 0 << 0 << QList<int> { 2, 0, 2, 3 };
}

void tst_UsersPage::servedSwitchBytesGoBackUntilPicked()
{
    // Another client left switch bytes the two entries do not hold on the second account.
    QFETCH(int, accountPick);
    QFETCH(int, passwordPick);
    QFETCH(int, liveClicks);
    QFETCH(int, backupClicks);
    QFETCH(QList<int>, sent);
    const QString id = QStringLiteral("many");
    SoleUserInfo served = heldAccounts(id).at(1);
    served.accountSwitch = 2;
    served.passwordSwitch = 2;
    served.liveSwitch = 2;
    served.backupSwitch = 3;
    // Bits 0, 8 and 16. The page shows bits 0 to 7, so bit 0 stays, box 3 adds 0x8, and the sum
    // sent is 0x9.
    served.operationRights = 0x00010101u;
    // Planted as item 1, the second account, before the page is opened, since the page has to load
    // these bytes as found.
    QVERIFY(KVAdapterControl::serveParameter(
        id, 505, 1, QByteArray(reinterpret_cast<const char*>(&served), sizeof served)));
    UsersPage* page = openUsers();
    QVERIFY(page);
    page->userList()->setCurrentRow(1);
    QCOMPARE(page->editedRow(), 1);
    // Neither list holds 2: both show no entry.
    QCOMPARE(page->accountSwitch()->currentIndex(), -1);
    QCOMPARE(page->passwordSwitch()->currentIndex(), -1);
    QVERIFY(page->rightBox(0)->isChecked());
    QVERIFY(page->rightBox(2)->isChecked());
    // A real edit in every data row: the switch bytes have to survive a change made elsewhere in
    // the same account.
    page->operationBox(3)->setChecked(true);
    if (accountPick >= 0)
        pickEntry(page->accountSwitch(), accountPick);
    if (passwordPick >= 0)
        pickEntry(page->passwordSwitch(), passwordPick);
    // Real clicks instead of setChecked. An even number leaves the box looking as it did, so the
    // page must remember that it was touched; comparing the state before and after would miss it.
    for (int i = 0; i < liveClicks; ++i)
        page->rightBox(0)->click();
    for (int i = 0; i < backupClicks; ++i)
        page->rightBox(2)->click();
    QCOMPARE(page->saveParams(), 0);

    const SoleUserInfo held = heldAccounts(id).at(1);
    QCOMPARE(int(held.accountSwitch), sent.at(0));
    QCOMPARE(int(held.passwordSwitch), sent.at(1));
    QCOMPARE(int(held.liveSwitch), sent.at(2));
    QCOMPARE(int(held.backupSwitch), sent.at(3));
    // Only the eight rights the page shows are written; the higher bits go as 0.
    QCOMPARE(held.operationRights, 0x9u);
}

void tst_UsersPage::tableFormatListsNamedAccountsButSendsAll()
{
    // Overwrites the 1 that init put there; openUsers comes after it so that the page is built in
    // its table form.
    KVAdapterControl::setDeviceInfoByte(QStringLiteral("many"), 173, 0);
    UsersPage* page = openUsers();
    QVERIFY(page);
    QVERIFY(page->table());
    QCOMPARE(int(page->records().size()), 9);
    QCOMPARE(page->table()->rowCount(), 8); // "user7" gets no row
    for (int row = 0; row < page->table()->rowCount(); ++row) {
        QVERIFY(page->table()->item(row, 1)->text() != QLatin1String("user7"));
        // The first column counts rows, not records: it runs from 1 to 8 without a gap where the
        // account is left out. A row index is therefore no index into records().
        QCOMPARE(page->table()->item(row, 0)->text(), QString::number(row + 1));
        QCOMPARE(page->table()->item(row, 2)->text(), KVLanguage::text(1486));
    }
    // Saved without an edit, nine accounts must still arrive, so the list that is sent cannot be
    // built from the eight rows.
    QCOMPARE(page->saveParams(), 0);
    QCOMPARE(heldAccounts(QStringLiteral("many")).size(), 9);
}

void tst_UsersPage::otherConnectionCannotChangeAnotherAccount()
{
    // The guard may log in and change the configuration for this test.
    const QByteArray before = KVAdapterControl::accountRecords(QStringLiteral("many"));
    UsersPage* page = openUsers(QStringLiteral("guard"), QStringLiteral("Guard1"));
    QVERIFY(page);
    // The administrator's record is shown but cannot be edited.
    QCOMPARE(page->editedRow(), 0);
    QVERIFY(!page->userNameEdit()->isEnabled());
    QVERIFY(!page->passwordEdit()->isEnabled());
    // Even what reaches the fields by program is not written into another account.
    page->passwordEdit()->setText(QStringLiteral("654321"));
    page->confirmEdit()->setText(QStringLiteral("654321"));
    // Leaving row 0 is the moment the field texts could be taken into the administrator's record.
    // Both texts are equal, so the check for differing passwords cannot be what holds them back.
    page->userList()->setCurrentRow(1);
    QCOMPARE(page->editedRow(), 1);
    // Either widget will do: the password field may stay closed until its switch is set, which the
    // next line does before any typing.
    QVERIFY(page->passwordEdit()->isEnabled() || page->passwordSwitch()->isEnabled());
    pickEntry(page->passwordSwitch(), 1);
    typeText(page->passwordEdit(), QStringLiteral("Guard2"));
    typeText(page->confirmEdit(), QStringLiteral("Guard2"));
    QCOMPARE(page->saveParams(), 0);

    const QList<SoleUserInfo> held = heldAccounts(QStringLiteral("many"));
    QCOMPARE(held.size(), 9);
    // Records lie one after another, so the first sizeof(SoleUserInfo) bytes are account 0.
    // Comparing them all catches a change in any field, not just in the password.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(&held.at(0)), sizeof(SoleUserInfo)),
        before.left(int(sizeof(SoleUserInfo))));
    QVERIFY(KVAdapterControl::acceptsPassword(QStringLiteral("many"), "admin", "123456"));
    // Polled instead of checked once, since the new password may take effect after saveParams has
    // returned.
    QTRY_VERIFY(KVAdapterControl::acceptsPassword(QStringLiteral("many"), "guard", "Guard2"));
}

void tst_UsersPage::refusedNames_data()
{
    QTest::addColumn<QString>("name");
    // Number of the KVLanguage text that the refusal must show; each reason has its own, so a name
    // refused for the wrong reason fails too.
    QTest::addColumn<int>("message");
    QTest::newRow("empty") << QString() << 738;
    QTest::newRow("no letter, digit or underscore") << QStringLiteral("##") << 739;
    // This name has to belong to another account of the loaded fleet, or nothing would clash.
    QTest::newRow("another account's") << QStringLiteral("night") << 740;
}

void tst_UsersPage::refusedNames()
{
    QFETCH(QString, name);
    QFETCH(int, message);
    UsersPage* page = openUsers();
    QVERIFY(page);
    page->userList()->setCurrentRow(1);
    const QByteArray before = KVAdapterControl::accountRecords(QStringLiteral("many"));
    // In place before Return is pressed: a message box that runs its own event loop would
    // otherwise hold the test inside keyClick.
    DialogAnswerer answerer(true);
    page->userNameEdit()->setText(name);
    // setText alone does not finish an edit in a QLineEdit; the Return key does, and that sets off
    // the name check.
    QTest::keyClick(page->userNameEdit(), Qt::Key_Return);
    QTRY_COMPARE(answerer.messages.size(), 1);
    QVERIFY2(
        answerer.messages.first().contains(KVLanguage::text(message)), qPrintable(answerer.messages.first()));
    QCOMPARE(answerer.titles.first(), KVLanguage::text(1623));
    // A refused name gives way to the one the account had, and the comparison below shows that
    // nothing was sent.
    QCOMPARE(page->userNameEdit()->text(), QStringLiteral("guard"));
    QCOMPARE(KVAdapterControl::accountRecords(QStringLiteral("many")), before);
}

void tst_UsersPage::acceptableNameNeedsOneLetterDigitOrUnderscore()
{
    UsersPage* page = openUsers();
    QVERIFY(page);
    page->userList()->setCurrentRow(1);
    DialogAnswerer answerer(true);
    // The sign refused when it stands alone passes here, because a single letter beside it is
    // enough.
    page->userNameEdit()->setText(QStringLiteral("a#"));
    QTest::keyClick(page->userNameEdit(), Qt::Key_Return);
    // A message that must not come cannot be polled for, so a late one gets a short time to appear
    // before the list is checked.
    QTest::qWait(50);
    QVERIFY(answerer.messages.isEmpty());
    QCOMPARE(page->userNameEdit()->text(), QStringLiteral("a#"));
}

void tst_UsersPage::differingPasswordsKeepThePreviousAccount()
{
    UsersPage* page = openUsers();
    QVERIFY(page);
    page->userList()->setCurrentRow(1);
    pickEntry(page->passwordSwitch(), 1);
    // Same length and different only in the last character, so comparing lengths or beginnings
    // would not be enough.
    page->passwordEdit()->setText(QStringLiteral("abc123"));
    page->confirmEdit()->setText(QStringLiteral("abc124"));
    // The page refuses the move: the list goes back to row 1 and the fields keep the guard's data,
    // so the operator can correct the passwords.
    page->userList()->setCurrentRow(2);
    QCOMPARE(page->userList()->currentRow(), 1);
    QCOMPARE(page->editedRow(), 1);
    QCOMPARE(page->userNameEdit()->text(), QStringLiteral("guard"));
    QTRY_VERIFY(shownNotes().contains(KVLanguage::text(652)));
}

void tst_UsersPage::eightCharacterShortPasswordHasNoTerminator()
{
    // With 2 in this byte the page uses the short password form, which holds eight bytes. It is
    // set before opening, as the field's limit is checked right afterwards.
    KVAdapterControl::setDeviceInfoByte(QStringLiteral("many"), 234, 2);
    UsersPage* page = openUsers();
    QVERIFY(page);
    QVERIFY(!page->longPasswords());
    QCOMPARE(page->passwordEdit()->maxBytes(), 8);
    page->userList()->setCurrentRow(1);
    pickEntry(page->passwordSwitch(), 1);
    // Exactly as long as the field, so no byte is left for a closing zero; code that reserves one
    // would cut the password to seven characters.
    typeText(page->passwordEdit(), QStringLiteral("abcdefgh"));
    typeText(page->confirmEdit(), QStringLiteral("abcdefgh"));
    QCOMPARE(page->saveParams(), 0);
    QTRY_VERIFY(KVAdapterControl::acceptsPassword(QStringLiteral("many"), "guard", "abcdefgh"));

    // Read back: all eight bytes, and nothing of the confirmation field behind them.
    SoleUserInfo record;
    std::memset(&record, 0, sizeof record);
    // memcpy and not a string copy: eight characters fill the field, and a terminator would land
    // outside it.
    std::memcpy(record.shortPassword, "12345678", 8);
    // Reading on until a zero byte would run into this field and give "12345678xyzxyzxy".
    std::memcpy(record.shortPasswordConfirm, "xyzxyzxy", 8);
    QCOMPARE(page->recordPassword(record), QStringLiteral("12345678"));
}

void tst_UsersPage::passwordsAreMaskedAndGoWithThePage()
{
    UsersPage* page = openUsers();
    QVERIFY(page);
    // A QLineEdit shows plain text by default, so each of the three fields must have been masked
    // on purpose.
    QCOMPARE(page->passwordEdit()->echoMode(), QLineEdit::Password);
    QCOMPARE(page->confirmEdit()->echoMode(), QLineEdit::Password);
    QCOMPARE(page->currentPasswordEdit()->echoMode(), QLineEdit::Password);
}

// The whole road: Apply in the dialog, the dialog opened again shows what was kept, and the
// account logs in with its new password and sees its new rights.
void tst_UsersPage::appliedAccountLogsInWithItsNewRights()
{
    UsersPage* page = openUsers();
    QVERIFY(page);
    RemoteSetWidget* frame = m_dialog->body();
    page->userList()->setCurrentRow(1);
    pickEntry(page->passwordSwitch(), 1);
    typeText(page->passwordEdit(), QStringLiteral("Gd2345"));
    typeText(page->confirmEdit(), QStringLiteral("Gd2345"));
    page->operationBox(0)->setChecked(true);
    clickOn(page->rightBox(1));
    // 0xA is bits 1 and 3; the same number is expected from the reopened page and from the guard's
    // own device info.
    page->channelRow(1)->setCheckedMask(0xA);
    // Goes through the frame's Apply instead of calling saveParams, so the status line takes part
    // in the test.
    frame->paramSetSlot();
    QVERIFY(frame->statusLabel()->text().startsWith(KVLanguage::text(610)));
    // The confirmation, text 645, is added behind text 610 some time after Apply returns, hence
    // the waiting comparison.
    QTRY_COMPARE(
        frame->statusLabel()->text(), KVLanguage::text(610) + QLatin1Char(' ') + KVLanguage::text(645));

    // Dialog, connection, device: the same order as in cleanup, and needed before openUsers
    // replaces the device.
    m_dialog.reset();
    m_device->closeConnection(true);
    m_device.reset();
    UsersPage* again = openUsers();
    QVERIFY(again);
    again->userList()->setCurrentRow(1);
    QVERIFY(again->operationBox(0)->isChecked());
    QVERIFY(again->rightBox(1)->isChecked());
    QCOMPARE(again->channelRow(1)->checkedMask(), 0xA);
    QVERIFY(again->passwordEdit()->text().isEmpty()); // the recorder never tells a password

    std::unique_ptr<KVDevice> guard = connectAs(QStringLiteral("guard"), QStringLiteral("Gd2345"));
    QVERIFY(guard);
    KVDeviceInfo info;
    std::memset(&info, 0, sizeof info);
    QCOMPARE(guard->queryDeviceInfo(guard->handle(), &info), 0);
    // The rights of the account that logged in start at byte 120. Bit 0 of the first byte answers
    // to operation box 0, bytes 8 to 11 hold the playback mask and byte 21 the playback switch.
    const auto* block = reinterpret_cast<const quint8*>(&info) + 120;
    quint32 playback = 0;
    std::memcpy(&playback, block + 8, 4);
    QCOMPARE(block[0] & 0x1, 0x1);
    QCOMPARE(playback, 0xAu);
    QCOMPARE(int(block[21]), 1);
    // This second connection is local, and cleanup closes only m_device, so it is closed here.
    guard->closeConnection(true);
}

// A 64-channel recorder: the rows offer the 32 channels a mask holds, and saving or merely
// selecting another account sends every mask back as it came.
void tst_UsersPage::largeRecorderKeepsEveryChannelMask()
{
    // The fleet loaded next uses the id "many" again, so settings stored under it are dropped
    // first.
    KVAdapterControl::forgetStoredSettings();
    QString error;
    QVERIFY2(KVAdapterControl::loadFleetJson(R"({"recorders": [
      {"id": "many", "profile": "factory", "channels": 64, "address": "10.6.0.1", "port": 9000,
       "accounts": [
         {"user": "admin", "password": "123456", "rights": "all"},
         {"user": "guard", "password": "Guard1", "rights": {"configure": false, "live": [0, 31], "playback": "all"}}]}
    ]})",
                 &error),
        qPrintable(error));
    // Set again because init did so for the fleet that was just replaced.
    KVAdapterControl::setDeviceInfoByte(QStringLiteral("many"), 173, 1);
    const QByteArray served = KVAdapterControl::accountRecords(QStringLiteral("many"));

    UsersPage* page = openUsers();
    QVERIFY(page);
    QCOMPARE(page->channelRow(0)->cellCount(), 32);
    page->userList()->setCurrentRow(1);
    // Channels 0 and 31 give 1 + 0x80000000. The row returns a signed int, in which bit 31 makes
    // the value negative, so the expected number is cast to match.
    QCOMPARE(page->channelRow(0)->checkedMask(), int(0x80000001u));
    // Going to row 1 and back takes both accounts through the widgets; the bytes saved afterwards
    // must equal the served ones, the top bit included.
    page->userList()->setCurrentRow(0);
    QCOMPARE(page->saveParams(), 0);
    QCOMPARE(KVAdapterControl::accountRecords(QStringLiteral("many")), served);

    page->userList()->setCurrentRow(1);
    // Only the live row is narrowed to channels 0 and 1; the playback mask next to it must keep
    // all 32 bits.
    page->channelRow(0)->setCheckedMask(0x3);
    QCOMPARE(page->saveParams(), 0);
    const QList<SoleUserInfo> held = heldAccounts(QStringLiteral("many"));
    QCOMPARE(held.at(1).liveMask, 0x3u);
    QCOMPARE(held.at(1).playbackMask, 0xFFFFFFFFu);
    QCOMPARE(held.at(0).liveMask, 0xFFFFFFFFu);
}

// Pictures of the page in its dialog and of the copy popup, for a look by eye (KV_SHOTS_DIR).
void tst_UsersPage::screenshots()
{
    const QString shots = qEnvironmentVariable("KV_SHOTS_DIR");
    if (shots.isEmpty())
        QSKIP("KV_SHOTS_DIR names no folder for the pictures");
    UsersPage* page = openUsers();
    QVERIFY(page);
    page->userList()->setCurrentRow(1);
    clickOn(page->rightBox(1));
    page->channelRow(1)->setCheckedMask(0x5);
    page->OnBnClickedCheckRecback();
    RemoteSetWidget* frame = m_dialog->body();
    // Grows the frame to at least 866 by 630; a larger size hint still wins, so nothing is
    // squeezed in the picture.
    frame->resize(frame->sizeHint().expandedTo(QSize(866, 630)));
    QVERIFY(frame->grab().save(shots + QStringLiteral("/h4-userspage.png")));

    // The list page is taken down completely, because byte 173 must be changed before the table
    // form is opened.
    m_dialog.reset();
    m_device->closeConnection(true);
    m_device.reset();
    KVAdapterControl::setDeviceInfoByte(QStringLiteral("many"), 173, 0);
    UsersPage* table = openUsers();
    QVERIFY(table);
    QVERIFY(m_dialog->body()->grab().save(shots + QStringLiteral("/h4-userspage-table.png")));

    CopyWidget popup(nullptr, 24, 0, 0x00FF00FF);
    popup.channelBoxes[3]->setChecked(true);
    popup.show();
    QVERIFY(popup.grab().save(shots + QStringLiteral("/h4-copywidget-24.png")));
}

QTEST_MAIN(tst_UsersPage)
#include "tst_userspage.moc"
