#include "dialoganswerer.h"
#include "remoteconfig/frame/remoteconfigdialogbase.h"
#include "remoteconfig/frame/remotesetwidget.h"
#include "remoteconfig/pages/userspage.h"
#include "userspagefixture.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>

using namespace RemoteConfigTest;

// The checks the dialog runs before the users page is written, against the stand-in.
class tst_UserListChecks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void identifierText_data();
    void identifierText();
    void applyChecks_data();
    void applyChecks();
    void untouchedBlankSwitchKeepsThePassword_data();
    void untouchedBlankSwitchKeepsThePassword();
    void yesTurnsThePasswordOffAndClearsIt();
    void applyAllFromAnotherPageBringsUsersToTheFront();
    void refreshHooksTheAccountListUpAgain();

private:
    UsersPage* openUsers();

    std::unique_ptr<Model_ServiceLocator> m_locator;
    std::unique_ptr<KVDevice> m_device;
    std::unique_ptr<RemoteConfigDialogBase> m_dialog;
};

namespace {

enum Edition { NoEdition, Galvo, Pellundra, Kestrin };

void setEdition(int edition)
{
    clearEditions();
    KVAppSettings* settings = Model_ServiceLocator::appSettings();
    settings->isGalvo = edition == Galvo;
    settings->isPellundra = edition == Pellundra;
    settings->isKestrin = edition == Kestrin;
}

} // namespace

void tst_UserListChecks::initTestCase()
{
    m_locator = setUpClient();
    UsersPage::install();
}

void tst_UserListChecks::cleanupTestCase()
{
    RemoteSetWidget::setPageFactory(Users, nullptr);
    m_locator.reset();
    QKVAdapterRelease();
}

void tst_UserListChecks::init()
{
    loadUsersFleet();
    clearEditions();
    KVAdapterControl::setDeviceInfoByte(QStringLiteral("many"), 173, 1);
}

void tst_UserListChecks::cleanup()
{
    closeNotes();
    m_dialog.reset();
    if (m_device)
        m_device->closeConnection(true);
    m_device.reset();
    clearEditions();
}

UsersPage* tst_UserListChecks::openUsers()
{
    m_device = connectAs(QStringLiteral("admin"), QStringLiteral("123456"));
    if (!m_device)
        return nullptr;
    m_dialog = std::make_unique<RemoteConfigDialogBase>(m_device.get());
    RemoteSetWidget* frame = m_dialog->body();
    frame->setConfirmInterval(5);
    if (!frame->pageButton(Users))
        return nullptr;
    frame->pageButton(Users)->click();
    return qobject_cast<UsersPage*>(frame->page(Users));
}

void tst_UserListChecks::identifierText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("identifier");
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("signs") << QStringLiteral("#!-") << false;
    QTest::newRow("one letter") << QStringLiteral("a#") << true;
    QTest::newRow("digit") << QStringLiteral("##7") << true;
    QTest::newRow("underscore") << QStringLiteral("_") << true;
    QTest::newRow("letter outside ASCII") << QStringLiteral("\u00e9\u00e8") << false;
}

void tst_UserListChecks::identifierText()
{
    QFETCH(QString, text);
    QFETCH(bool, identifier);
    QCOMPARE(RemoteSetWidget::isIdentifierText(text), identifier);
}

void tst_UserListChecks::applyChecks_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("edition");
    QTest::addColumn<int>("byte234");
    QTest::addColumn<bool>("switchOn");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirmation");
    // 0: no refusal, saved; -1: no refusal, then the administrator's password is asked for
    // (and not given): nothing saved.
    QTest::addColumn<int>("message");
    QTest::newRow("7 characters, 6 required") << 0 << int(NoEdition) << 0 << true << "1234567"
                                              << "1234567" << 649;
    QTest::newRow("Galvo requires 8") << 0 << int(Galvo) << 0 << true << "abc123"
                                      << "abc123" << 1786;
    QTest::newRow("byte 234 requires 8") << 0 << int(NoEdition) << 2 << true << "abc123"
                                         << "abc123" << 1786;
    QTest::newRow("Kestrin kind 3, empty") << 3 << int(Kestrin) << 0 << true << ""
                                           << "" << 1786;
    QTest::newRow("Pellundra kind 0, 5 characters") << 0 << int(Pellundra) << 0 << true << "abc12"
                                                    << "abc12" << 649;
    QTest::newRow("Kestrin kind 3, 7 characters") << 3 << int(Kestrin) << 0 << true << "abc1234"
                                                  << "abc1234" << 1786;
    QTest::newRow("Pellundra kind 3, 7 characters: no refusal here")
        << 3 << int(Pellundra) << 0 << true << "abc1234"
        << "abc1234" << -1;
    QTest::newRow("kind 3, switch on, empty") << 3 << int(NoEdition) << 0 << true << ""
                                              << "" << 1772;
    QTest::newRow("no letter, digit or underscore") << 0 << int(NoEdition) << 0 << true << "######"
                                                    << "######" << 651;
    QTest::newRow("confirmation differs") << 0 << int(NoEdition) << 0 << true << "abc123"
                                          << "abc124" << 652;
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
    setKind(QStringLiteral("many"), kind);
    KVAdapterControl::setDeviceInfoByte(QStringLiteral("many"), 234, quint8(byte234));
    setEdition(edition);
    UsersPage* page = openUsers();
    QVERIFY(page);
    RemoteSetWidget* frame = m_dialog->body();
    const QByteArray before = KVAdapterControl::accountRecords(QStringLiteral("many"));
    pickEntry(page->passwordSwitch(), switchOn ? 1 : 0);
    page->passwordEdit()->setMaxBytes(0); // what is typed reaches the check whole
    page->confirmEdit()->setMaxBytes(0);
    page->passwordEdit()->setText(password);
    page->confirmEdit()->setText(confirmation);

    DialogAnswerer answerer(false);
    frame->paramSetSlot();
    if (message > 0) {
        QCOMPARE(answerer.messages.size(), 1);
        QVERIFY2(answerer.messages.first().contains(KVLanguage::text(message)),
            qPrintable(answerer.messages.first()));
        QCOMPARE(frame->statusLabel()->text(), KVLanguage::text(790));
        QVERIFY(frame->applyButton()->isEnabled());
        QCOMPARE(KVAdapterControl::accountRecords(QStringLiteral("many")), before);
        QCOMPARE(page->passwordEdit()->text(), password); // cancelled: nothing cleared
        return;
    }
    QVERIFY(answerer.messages.isEmpty());
    if (message < 0) {
        QCOMPARE(answerer.prompts, 1);
        QCOMPARE(answerer.titles.first(), QStringLiteral("Password Verification"));
        QCOMPARE(KVAdapterControl::accountRecords(QStringLiteral("many")), before);
        QVERIFY(frame->applyButton()->isEnabled());
        return;
    }
    QVERIFY(frame->statusLabel()->text().startsWith(KVLanguage::text(610)));
    if (!switchOn) {
        QVERIFY(page->passwordEdit()->text().isEmpty());
        QVERIFY(page->confirmEdit()->text().isEmpty());
        QVERIFY(KVAdapterControl::acceptsPassword(QStringLiteral("many"), "admin", "123456"));
    } else {
        QTRY_VERIFY(KVAdapterControl::acceptsPassword(QStringLiteral("many"), "admin", password.toLatin1()));
    }
}

void tst_UserListChecks::untouchedBlankSwitchKeepsThePassword_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("row"); // the account edited, served with password switch 2
    QTest::addColumn<int>("switchByte");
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
    SoleUserInfo served = heldAccounts(id).at(row);
    served.passwordSwitch = quint8(switchByte);
    QVERIFY(KVAdapterControl::serveParameter(
        id, 505, row, QByteArray(reinterpret_cast<const char*>(&served), sizeof served)));
    UsersPage* page = openUsers();
    QVERIFY(page);
    RemoteSetWidget* frame = m_dialog->body();
    page->userList()->setCurrentRow(row);
    QCOMPARE(page->editedRow(), row);
    QCOMPARE(page->passwordSwitch()->currentIndex(), -1);
    QCheckBox* box = page->operationBox(3);
    const bool wasChecked = box->isChecked();
    box->click();

    DialogAnswerer answerer(false);
    frame->paramSetSlot();
    QVERIFY2(answerer.messages.isEmpty(), qPrintable(answerer.messages.join(QLatin1Char('|'))));
    QCOMPARE(answerer.prompts, 0);
    QTRY_VERIFY(frame->statusLabel()->text().startsWith(KVLanguage::text(610)));
    SoleUserInfo held = heldAccounts(id).at(row);
    QCOMPARE(bool(held.operationRights & (1u << 3)), !wasChecked);
    QCOMPARE(int(held.passwordSwitch), switchByte);
    // Everything but the rights box ticked goes back as served, the password included.
    held.operationRights = served.operationRights;
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(&held), sizeof held).toHex(' '),
        QByteArray(reinterpret_cast<const char*>(&served), sizeof served).toHex(' '));
}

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
    page->passwordEdit()->setText(QStringLiteral("abc123"));
    page->confirmEdit()->setText(QStringLiteral("abc12"));
    QTest::keyClick(page->confirmEdit(), Qt::Key_4);
    QTRY_VERIFY(paramTrackingState().isDirty(Users));
    frame->pageButton(General)->click();
    QCOMPARE(frame->shownPageIndex(), int(General));
    QTRY_VERIFY(frame->applyAllButton()->isEnabled());

    DialogAnswerer answerer(false);
    frame->applyAllButton()->click();
    QCOMPARE(frame->shownPageIndex(), int(Users));
    QVERIFY(frame->pageButton(Users)->isChecked());
    QVERIFY(!frame->pageButton(General)->isChecked());
    QCOMPARE(answerer.messages.size(), 1);
    QVERIFY(answerer.messages.first().contains(KVLanguage::text(652)));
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
    QCOMPARE(page->userList()->currentRow(), 0);
    page->userList()->setCurrentRow(2);
    QCOMPARE(page->editedRow(), 2);
    QCOMPARE(page->userNameEdit()->text(), QStringLiteral("night"));
}

QTEST_MAIN(tst_UserListChecks)
#include "tst_userlistchecks.moc"
