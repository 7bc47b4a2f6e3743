/*
 * Exercises the change-password dialog body and the opener that shows it, against recorders
 * described by a JSON fleet. The services, the device rows and the adapter are set up once and
 * shared; init() brings them back to the factory password, so no test depends on the one before.
 * Tests of the body alone fill its edits and stop at doneRequest, which carries a result and
 * either a changed device copy or null. Tests of the opener let PasswordAnswerer handle the modal
 * dialog and then look at the notes, the stored row and the renewed login.
 */
#include "devicelistfixture.h"
#include "devices/kvchangepwdopener.h"
#include "devices/widget_changepwd.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QToolTip>

#include <cstring>
#include <memory>

using namespace DeviceListTest;
using namespace KVAdapterControl;

namespace {

// Two recorders still on their factory password (short and long password fields) and one that
// is not; the short one has a second account.
const QByteArray kFleet = R"({"recorders": [
  {"id": "short", "profile": "older", "onFactoryPassword": true, "channels": 4, "address": "10.4.0.1",
   "port": 9000, "accounts": [{"user": "admin", "password": "482913", "rights": "all"},
                              {"user": "guard", "password": "Guard1", "rights": "all"}]},
  {"id": "long", "profile": "newer", "onFactoryPassword": true, "channels": 8, "address": "10.4.0.2",
   "port": 9000, "accounts": [{"user": "admin", "password": "482913", "rights": "all"}]},
  {"id": "plain", "profile": "older", "onFactoryPassword": true, "channels": 4, "address": "10.4.0.3",
   "port": 9000, "accounts": [{"user": "admin", "password": "Plain-pass1", "rights": "all"}]}
]})";

// Has to equal the admin password of "short" and "long" in kFleet: their device rows log in with
// it and init() puts it back.
const QString kFactory = QStringLiteral("482913");
// Six ASCII characters, which is as much as the edits take and the short field holds, so it can be
// compared uncut.
const QString kFresh = QStringLiteral("Nw4567");

// Texts the test's opener shows: any three different ones.
constexpr KVChangePwdOpener::Texts kTexts { 864, 863, 865 };

// The edits share one object name and are told apart by position: 0 is the new password, 1 the
// confirmation. An index out of range gives null.
QLineEdit* edit(QWidget* body, int which)
{
    return body->findChildren<QLineEdit*>(QStringLiteral("lineedit")).value(which);
}

// Same scheme as edit(): 0 confirms, 1 cancels.
QPushButton* button(QWidget* body, int which)
{
    return body->findChildren<QPushButton*>(QStringLiteral("pushbutton")).value(which);
}

// The texts of the notes on screen (a note's picture label has none).
QStringList notes()
{
    QStringList texts = shownNotes();
    texts.removeAll(QString());
    return texts;
}

// Answers every insecure-password dialog that opens while it lives: types the password twice
// and confirms, or cancels when none is given.
class PasswordAnswerer
{
public:
    // Has to exist before the opener is called: the opener returns only after the dialog has
    // ended, so the answer must come from a timer that fires inside the dialog's own event loop.
    // Each tick looks for an active modal dialog holding a password body and ignores other modal
    // windows.
    explicit PasswordAnswerer(const QString& password = {})
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this, password] {
            auto* shell = qobject_cast<Dialog_Base*>(QApplication::activeModalWidget());
            auto* body = shell ? shell->findChild<Widget_ChangePwd*>() : nullptr;
            if (!body || body == m_last)
                return;
            // Noted before anything is clicked, so a tick arriving while the click is still being
            // handled does not answer the same body again. The QPointer turns null when the body
            // is deleted, so a later body that happens to get the same address still counts as
            // new.
            m_last = body;
            titles << shell->windowTitle();
            // Read before any text is entered, so it shows where the dialog itself put the focus.
            focusedOnNew << (shell->focusWidget() == edit(body, 0));
            if (password.isEmpty()) {
                QTest::mouseClick(button(body, 1), Qt::LeftButton);
                return;
            }
            edit(body, 0)->setText(password);
            edit(body, 1)->setText(password);
            QTest::mouseClick(button(body, 0), Qt::LeftButton);
        });
        m_timer.start();
    }

    QStringList titles;
    QList<bool> focusedOnNew;

private:
    QTimer m_timer;
    QPointer<Widget_ChangePwd> m_last;
};

} // namespace

class tst_ChangePwd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test runs init() and cleanup() around each test function, and around each row of those
    // with a _data slot, so every row starts from the factory password too.
    void init();
    void cleanup();

    void refusedPasswordsSendNothing_data();
    void refusedPasswordsSendNothing();
    void editsTakeAtMostSixCharactersAsBullets();
    void changeWorksAtNextLoginForBothPasswordFields_data();
    void changeWorksAtNextLoginForBothPasswordFields();
    void onlyTheFirstAccountChanges();
    void passwordBeyondTheFieldIsCutToWholeCharacters_data();
    void passwordBeyondTheFieldIsCutToWholeCharacters();
    void failedExchangeEndsWithoutCopy_data();
    void failedExchangeEndsWithoutCopy();
    void cancelEndsWithNothingAndClearsTheEdits();
    void openerLeavesOtherDevicesAlone();
    void cancelledOpenerAsksAgainNextTime();
    void acceptedOpenerStoresAndReconnects_data();
    void acceptedOpenerStoresAndReconnects();
    void severalDevicesAreAskedOnceEach();
    void dialogPicture();

private:
    KVDevice* device(const QString& recorder) const;

    std::unique_ptr<Model_ServiceLocator> m_locator;
    std::unique_ptr<Neighbours> m_neighbours;
    // Recorder id in the fleet to the ID of its TDevice row; filled once, as init() reloads the
    // fleet but keeps the rows.
    QHash<QString, qint64> m_ids;
};

void tst_ChangePwd::initTestCase()
{
    prepareProgram(m_locator);
    KVLanguage::create(QDir(KvTest::programFolder()).filePath(QStringLiteral("Language/ENU.xml")));
    // The tests compare tooltips and notes with these texts, and notes() drops empty ones, so a
    // missing text is caught here instead of blurring a later comparison.
    for (int text : { 860, 861, 862, kTexts.title, kTexts.success, kTexts.failure })
        QVERIFY2(!KVLanguage::text(text).isEmpty(), qPrintable(QString::number(text)));
    // The editions whose recorders ask for a new password.
    Model_ServiceLocator::appSettings()->setCompany(QStringLiteral("Tamsel"), QStringLiteral("1.0.0"), false);
    qputenv("QKV_ADAPTER_DATA", QDir(KvTest::homePath()).filePath(QStringLiteral("recorders")).toLocal8Bit());
    QCOMPARE(QKVAdapterInit(), 0);
    QString error;
    QVERIFY2(loadFleetJson(kFleet, &error), qPrintable(error));
    setTiming(2, 5000, 5000);
    KVDevice::setReconnectDelay(-1);

    // The rows go in before createServices(), so that the devices model has them and device() can
    // find them by ID. The addresses, ports and passwords must match kFleet, or the logins in
    // init() fail.
    clearTables();
    m_ids.insert("short", storeDevice("Short", "10.4.0.1", 9000, "admin", kFactory, 4));
    m_ids.insert("long", storeDevice("Long", "10.4.0.2", 9000, "admin", kFactory, 8));
    m_ids.insert("plain", storeDevice("Plain", "10.4.0.3", 9000, "admin", "Plain-pass1", 4));
    m_neighbours = std::make_unique<Neighbours>();
    KVDevicesModel::registerService();
    m_locator->createServices();
    QVERIFY(Model_ServiceLocator::devicesModel());
    m_neighbours->model = Model_ServiceLocator::devicesModel();
}

void tst_ChangePwd::cleanupTestCase()
{
    // Services first, then the neighbours, then the adapter, so whatever the services still call
    // while ending is there.
    m_locator.reset();
    m_neighbours.reset();
    QKVAdapterRelease();
}

KVDevice* tst_ChangePwd::device(const QString& recorder) const
{
    return Model_ServiceLocator::devicesModel()->deviceById(m_ids.value(recorder));
}

// Every recorder back on its factory password, every device logged in again (a new fleet drops
// the sessions) and the two factory-password devices asking for a new one.
void tst_ChangePwd::init()
{
    forgetStoredSettings();
    forgetAccountRecords();
    QVERIFY(loadFleetJson(kFleet));
    for (const QString recorder : { "short", "long", "plain" }) {
        KVDevice* d = device(recorder);
        // A device whose password an earlier test changed is put back through modifyDevice(),
        // which also stores the row and logs in again; the others only need a new session. After
        // the "long" row of acceptedOpenerStoresAndReconnects(), for example, "long" takes the
        // first branch while "short" and "plain" take the second.
        if (recorder != QLatin1String("plain") && d->Password != kFactory) {
            KVDevice edited;
            edited.assign(*d);
            edited.Password = kFactory;
            QCOMPARE(Model_ServiceLocator::devicesModel()->modifyDevice(&edited), 0);
        } else {
            d->closeConnection(false);
            d->openConnection();
        }
        // The login completes in the event loop, so the password flags are read only after it.
        QTRY_COMPARE(d->status(), DEV_LOGIN);
        // All three recorders are marked onFactoryPassword in kFleet, but "plain" logs in with a
        // different password and must come out as not asked.
        QCOMPARE(d->mustChangePassword, recorder == QLatin1String("plain") ? 0 : 1);
        QCOMPARE(d->passwordState,
            recorder == QLatin1String("plain") ? int(Widget_ChangePwd::PasswordNotAsked)
                                               : int(Widget_ChangePwd::PasswordNeeded));
    }
    // Drops the calls made by the logins above, so that callsOf() in a test sees only what the
    // test caused.
    clearCalls();
}

void tst_ChangePwd::cleanup()
{
    // Notes stay on screen independently of the test that raised them and would be counted by
    // notes() in the next one.
    closeNotes();
}

void tst_ChangePwd::refusedPasswordsSendNothing_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<int>("text");
    QTest::addColumn<int>("focused"); // 0 the new-password edit, 1 the confirmation
    QTest::newRow("empty") << ""
                           << "" << 861 << 0;
    // Both the empty and the mismatch rule apply here; expecting 861 with the focus on edit 0
    // fixes that the empty password is reported first.
    QTest::newRow("empty, confirmation typed") << ""
                                               << "Ab1234" << 861 << 0;
    // The two edits agree, so only the comparison with the present password can refuse this one.
    QTest::newRow("factory password, confirmed") << kFactory << kFactory << 862 << 0;
    QTest::newRow("confirmation differs") << "Ab1234"
                                          << "Ab1235" << 860 << 1;
    QTest::newRow("confirmation empty") << "Ab1234"
                                        << "" << 860 << 1;
}

void tst_ChangePwd::refusedPasswordsSendNothing()
{
    QFETCH(QString, password);
    QFETCH(QString, confirmation);
    QFETCH(int, text);
    QFETCH(int, focused);

    Widget_ChangePwd body(device("short"));
    body.show();
    // QApplication::focusWidget() reports a widget only while its window is active, so the focus
    // check below needs this.
    QApplication::setActiveWindow(&body);
    QVERIFY(QTest::qWaitForWindowActive(&body));
    QSignalSpy done(&body, &Widget_DialogBase::doneRequest);
    edit(&body, 0)->setText(password);
    edit(&body, 1)->setText(confirmation);
    // Starts in the edit that is not expected to end up focused: for "confirmation differs"
    // (focused 1) the cursor begins in edit 0, so the body has to move it.
    edit(&body, 1 - focused)->setFocus();
    QTest::mouseClick(button(&body, 0), Qt::LeftButton);

    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), KVLanguage::text(text));
    QCOMPARE(QApplication::focusWidget(), edit(&body, focused));
    QVERIFY(done.isEmpty());
    QVERIFY(callsOf(QStringLiteral("QKVAdapterQueryParam")).isEmpty());
    QVERIFY(callsOf(QStringLiteral("QKVAdapterSetParam")).isEmpty());
    QCOMPARE(device("short")->Password, kFactory);
    // The tooltip is global; left visible, it would satisfy the wait of the next row at once.
    QToolTip::hideText();
}

void tst_ChangePwd::editsTakeAtMostSixCharactersAsBullets()
{
    Widget_ChangePwd body(device("short"));
    for (int which : { 0, 1 }) {
        QLineEdit* field = edit(&body, which);
        // Typed key by key as a user would: the seventh character has to be dropped, not the whole
        // input refused.
        QTest::keyClicks(field, QStringLiteral("1234567"));
        QCOMPARE(field->text(), QStringLiteral("123456"));
        QCOMPARE(field->echoMode(), QLineEdit::Password);
    }
    QCOMPARE(body.size(), QSize(327, 180));
}

void tst_ChangePwd::changeWorksAtNextLoginForBothPasswordFields_data()
{
    QTest::addColumn<QString>("recorder");
    QTest::newRow("short password fields") << "short";
    // The recorder reads the long fields only: a change written into the short ones would be
    // reported while the recorder kept the factory password.
    QTest::newRow("long password fields") << "long";
}

void tst_ChangePwd::changeWorksAtNextLoginForBothPasswordFields()
{
    QFETCH(QString, recorder);
    KVDevice* stored = device(recorder);
    auto* body = new Widget_ChangePwd(stored);
    QSignalSpy done(body, &Widget_DialogBase::doneRequest);
    edit(body, 0)->setText(kFresh);
    edit(body, 1)->setText(kFresh);
    // The exchange with the recorder finishes inside this call, so doneRequest can be checked
    // right after it without waiting.
    body->OnModifyPwd();

    QCOMPARE(done.size(), 1);
    QCOMPARE(done.at(0).at(0).value<ResultType>(), Accept);
    // Whoever receives doneRequest owns the copy. The body is deleted before the copy is examined,
    // which shows that the copy does not depend on it.
    std::unique_ptr<KVDevice> copy(qobject_cast<KVDevice*>(done.at(0).at(1).value<QObject*>()));
    delete body;
    QVERIFY(copy);
    QVERIFY(copy.get() != stored);
    QCOMPARE(copy->Password, kFresh);
    QCOMPARE(copy->passwordState, int(Widget_ChangePwd::PasswordChanged));
    // The flag says only whether the factory password is still in place; the copy never had it.
    QCOMPARE(copy->mustChangePassword, 0);
    QCOMPARE(copy->ID, stored->ID);
    // The stored device is left to the opener.
    QCOMPARE(stored->Password, kFactory);

    // Asks the recorder itself: the new password must work and the old one must have stopped
    // working, whatever the dialog reported.
    QVERIFY(acceptsPassword(recorder, "admin", kFresh.toUtf8()));
    QVERIFY(!acceptsPassword(recorder, "admin", kFactory.toUtf8()));

    // The opener's part: the device takes the copy over and logs in with the new password.
    QCOMPARE(Model_ServiceLocator::devicesModel()->modifyDevice(copy.get()), 0);
    // The device object stays the same and takes over the values of the copy, so pointers held
    // elsewhere remain valid.
    QCOMPARE(stored->Password, kFresh);
    QCOMPARE(text("SELECT Password FROM TDevice WHERE ID = ?", { stored->ID }), kFresh);
    QTRY_COMPARE(stored->status(), DEV_LOGIN);
    QCOMPARE(recorderOf(stored->handle()), recorder);
    QCOMPARE(stored->passwordState, int(Widget_ChangePwd::PasswordChanged));
    QCOMPARE(stored->mustChangePassword, 0);
}

void tst_ChangePwd::onlyTheFirstAccountChanges()
{
    auto body = std::make_unique<Widget_ChangePwd>(device("short"));
    QSignalSpy done(body.get(), &Widget_DialogBase::doneRequest);
    edit(body.get(), 0)->setText(kFresh);
    edit(body.get(), 1)->setText(kFresh);
    body->OnModifyPwd();
    QCOMPARE(done.size(), 1);
    // The signal hands over ownership even where the copy is of no interest.
    delete qobject_cast<KVDevice*>(done.at(0).at(1).value<QObject*>());

    // Both accounts are read although only the first is changed; the guard account must come
    // through the single write with its old password.
    QCOMPARE(body->userRecordCount(), 2);
    QCOMPARE(body->userListHeader().size(), 48);
    const QList<Call> sets = callsOf(QStringLiteral("QKVAdapterSetParam"));
    QCOMPARE(sets.size(), 1);
    QCOMPARE(sets.first().arguments, (QList<qint64> { 505, 2 }));
    QVERIFY(acceptsPassword("short", "admin", kFresh.toUtf8()));
    QVERIFY(acceptsPassword("short", "guard", "Guard1"));
    QVERIFY(!acceptsPassword("short", "guard", kFresh.toUtf8()));
}

// The typed text has 4 characters, within the edits' limit of six, but 1 + 3 + 3 + 1 = 8 bytes. In
// a six-byte field the letter and the first sign take 4 bytes and the second sign would end at
// byte 7, so two characters remain, hence left(2). Device and recorder must cut alike, or the next
// login would use a password the recorder does not have.
void tst_ChangePwd::passwordBeyondTheFieldIsCutToWholeCharacters_data()
{
    QTest::addColumn<QString>("recorder");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("held");
    // Eight bytes in UTF-8: a, two three-byte signs, b.
    const QString typed = QString::fromUtf8("a\xe2\x82\xac\xe2\x82\xac"
                                            "b");
    // A short field holds six bytes: both sides keep what fits in whole characters.
    QTest::newRow("short field") << "short" << typed << typed.left(2);
    QTest::newRow("long field") << "long" << typed << typed;
}

void tst_ChangePwd::passwordBeyondTheFieldIsCutToWholeCharacters()
{
    QFETCH(QString, recorder);
    QFETCH(QString, typed);
    QFETCH(QString, held);
    Widget_ChangePwd body(device(recorder));
    QSignalSpy done(&body, &Widget_DialogBase::doneRequest);
    edit(&body, 0)->setText(typed);
    edit(&body, 1)->setText(typed);
    body.OnModifyPwd();
    QCOMPARE(done.size(), 1);
    std::unique_ptr<KVDevice> copy(qobject_cast<KVDevice*>(done.at(0).at(1).value<QObject*>()));
    QVERIFY(copy);
    QCOMPARE(copy->Password, held);
    QVERIFY(acceptsPassword(recorder, "admin", held.toUtf8()));
}

void tst_ChangePwd::failedExchangeEndsWithoutCopy_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<int>("result");
    QTest::newRow("account query refused") << "QKVAdapterQueryParam" << 1;
    // Here the query returns 0 and still brings no account, so the return value alone must not
    // count as success.
    QTest::newRow("no account delivered") << "QKVAdapterQueryParam" << 0;
    QTest::newRow("accounts not written") << "QKVAdapterSetParam" << 1;
}

void tst_ChangePwd::failedExchangeEndsWithoutCopy()
{
    QFETCH(QString, function);
    QFETCH(int, result);
    // Armed after init() has finished its logins, so the failure hits the call made by the dialog.
    failNextCall(function, result);
    Widget_ChangePwd body(device("short"));
    QSignalSpy done(&body, &Widget_DialogBase::doneRequest);
    edit(&body, 0)->setText(kFresh);
    edit(&body, 1)->setText(kFresh);
    body.OnModifyPwd();

    QCOMPARE(done.size(), 1);
    // A failed exchange also ends with Accept; only the null object tells it from a success. A
    // receiver must therefore check the object and not the result alone.
    QCOMPARE(done.at(0).at(0).value<ResultType>(), Accept);
    QCOMPARE(done.at(0).at(1).value<QObject*>(), nullptr);
    QVERIFY(acceptsPassword("short", "admin", kFactory.toUtf8()));
    QCOMPARE(device("short")->passwordState, int(Widget_ChangePwd::PasswordNeeded));
    QVERIFY(edit(&body, 0)->text().isEmpty());
}

void tst_ChangePwd::cancelEndsWithNothingAndClearsTheEdits()
{
    Widget_ChangePwd body(device("short"));
    QSignalSpy done(&body, &Widget_DialogBase::doneRequest);
    edit(&body, 0)->setText(kFresh);
    edit(&body, 1)->setText(kFresh);
    QTest::mouseClick(button(&body, 1), Qt::LeftButton);
    QCOMPARE(done.size(), 1);
    // Cancelling differs from a failed exchange in the result only, as both deliver null.
    QCOMPARE(done.at(0).at(0).value<ResultType>(), Cancel);
    QCOMPARE(done.at(0).at(1).value<QObject*>(), nullptr);
    QVERIFY(edit(&body, 0)->text().isEmpty());
    QVERIFY(edit(&body, 1)->text().isEmpty());
    QVERIFY(callsOf(QStringLiteral("QKVAdapterQueryParam")).isEmpty());
}

void tst_ChangePwd::openerLeavesOtherDevicesAlone()
{
    // Should a dialog open after all, it is recorded and cancelled instead of leaving the test
    // stuck in a modal loop.
    PasswordAnswerer answerer;
    QVERIFY(KVChangePwdOpener::clearToOpen(device("plain"), kTexts));
    QVERIFY(KVChangePwdOpener::clearToOpen(nullptr, kTexts));
    QVERIFY(answerer.titles.isEmpty());
    QVERIFY(notes().isEmpty());
}

void tst_ChangePwd::cancelledOpenerAsksAgainNextTime()
{
    KVDevice* d = device("short");
    PasswordAnswerer answerer;
    QVERIFY(!KVChangePwdOpener::clearToOpen(d, kTexts));
    QCOMPARE(answerer.titles, QStringList { KVLanguage::text(kTexts.title) });
    QVERIFY(answerer.focusedOnNew.value(0));
    QCOMPARE(notes(), QStringList { KVLanguage::text(kTexts.failure) });
    QCOMPARE(d->Password, kFactory);
    QCOMPARE(d->passwordState, int(Widget_ChangePwd::PasswordNeeded));

    // The state is still PasswordNeeded after the cancel, so the same device is asked a second
    // time, and again nothing is written to the recorder.
    QVERIFY(!KVChangePwdOpener::clearToOpen(d, kTexts));
    QCOMPARE(answerer.titles.size(), 2);
    QVERIFY(callsOf(QStringLiteral("QKVAdapterSetParam")).isEmpty());
}

void tst_ChangePwd::acceptedOpenerStoresAndReconnects_data()
{
    QTest::addColumn<QString>("recorder");
    QTest::newRow("short password fields") << "short";
    QTest::newRow("long password fields") << "long";
}

void tst_ChangePwd::acceptedOpenerStoresAndReconnects()
{
    QFETCH(QString, recorder);
    KVDevice* d = device(recorder);
    {
        // The scope ends this answerer before the watcher below starts, so that two timers never
        // answer the same dialog.
        PasswordAnswerer answerer(kFresh);
        // Not opened now: the device first reconnects with its new password.
        QVERIFY(!KVChangePwdOpener::clearToOpen(d, kTexts));
        QCOMPARE(answerer.titles.size(), 1);
    }
    QCOMPARE(notes(), QStringList { KVLanguage::text(kTexts.success) });
    QCOMPARE(d->Password, kFresh);
    // The database is read as well as the object, because the next program start logs in with the
    // stored row.
    QCOMPARE(text("SELECT Password FROM TDevice WHERE ID = ?", { d->ID }), kFresh);
    QTRY_COMPARE(d->status(), DEV_LOGIN);
    QVERIFY(!KVChangePwdOpener::needsNewPassword(d));

    // Not asked again, also after a later login with the new password.
    PasswordAnswerer watcher;
    QVERIFY(KVChangePwdOpener::clearToOpen(d, kTexts));
    // A fresh login evaluates the password again; the device must still count as changed
    // afterwards.
    d->closeConnection(false);
    d->openConnection();
    QTRY_COMPARE(d->status(), DEV_LOGIN);
    QVERIFY(KVChangePwdOpener::clearToOpen(d, kTexts));
    QVERIFY(watcher.titles.isEmpty());
}

void tst_ChangePwd::severalDevicesAreAskedOnceEach()
{
    PasswordAnswerer answerer;
    // Five entries name three devices. "short" and "long" are each asked once and cancelled,
    // giving two titles and two failure notes, and their repeats are not asked again; "plain"
    // passes without a dialog and is returned once although it is listed twice.
    const QList<KVDevice*> ready = KVChangePwdOpener::clearToOpen(
        { device("short"), device("plain"), device("short"), device("long"), device("plain") }, kTexts);
    QCOMPARE(ready, QList<KVDevice*> { device("plain") });
    QCOMPARE(answerer.titles.size(), 2);
    QCOMPARE(notes().count(KVLanguage::text(kTexts.failure)), 2);
}

void tst_ChangePwd::dialogPicture()
{
    // Not a check: writes the dialog as the user sees it when KV_SHOTS_DIR names a folder.
    const QString shots = qEnvironmentVariable("KV_SHOTS_DIR");
    if (shots.isEmpty())
        QSKIP("KV_SHOTS_DIR names no folder");
    QFile sheet(QStringLiteral(":/qss/res/gray1/Kelvomar_gray1.qss"));
    QVERIFY(sheet.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
    // The style sheet applies to the whole application, so the guard removes it even when a
    // QVERIFY below returns early.
    const auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    auto* body = new Widget_ChangePwd(device("short"));
    Dialog_Base shell(body, KVLanguage::text(KVChangePwdOpener::VideoScreenTexts.title), nullptr);
    shell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    edit(body, 0)->setText(QStringLiteral("Ab12"));
    QVERIFY(shell.grab().toImage().save(shots + QStringLiteral("/h3-changepwd.png")));
}

// Needs the moc include after it, because the Q_OBJECT class is defined in a .cpp and not in a
// header.
QTEST_MAIN(tst_ChangePwd)
#include "tst_changepwd.moc"
