/*
 * Drives the system pages of the remote configuration dialog against a simulated recorder and
 * checks what ends up in the recorder's stored records. A typical test seeds a raw record with
 * seed(), opens a page with openPage(), works its widgets, calls saveParams() and compares bytes
 * read back through storedParameter(). The fixture shares one client and signed-in user for the
 * whole run, while device and dialog are made per test and torn down in cleanup(). Seeding and
 * global switches come before openPage(), so that the page is built and loaded with them in place.
 * Questions asked in modal boxes are answered by helper objects that poll from a timer, because
 * the call under test does not return until its box is closed.
 */
#include "pagefixture.h"
#include "remoteconfigfixture.h"

#include "platform/adapter/kvsimsystemparams.h"
#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/frame/remoteconfigdialogbase.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/frame/remotesetwidget.h"
#include "remoteconfig/pages/generalpage.h"
#include "remoteconfig/pages/hddpage.h"
#include "remoteconfig/pages/infopage.h"
#include "remoteconfig/pages/loaddefaultpage.h"
#include "remoteconfig/pages/maintainpage.h"
#include "remoteconfig/pages/solardateedit.h"
#include "users/widget_check_password.h"
#include "widgets/dialog_base.h"
#include "widgets/dialog_titlebar.h"
#include "widgets/widget_confirmbox.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTableWidget>
#include <QTimer>

using namespace RemoteConfigTest;

namespace {

// Answers the password prompt (typed text, or cancel when null) and the confirm box.
class PromptAnswerer : public QObject
{
public:
    // Polling starts at construction, so the object must exist before the call that opens the
    // modal box. That call blocks in the box's own event loop, and only something driven by that
    // loop, such as this timer, can still act.
    PromptAnswerer(const QString& typed, bool yes)
        : m_typed(typed)
        , m_yes(yes)
    {
        connect(&m_timer, &QTimer::timeout, this, &PromptAnswerer::look);
        m_timer.start(5);
    }
    // Both counters count looks that found a box, not boxes opened. A box still open 5 ms after
    // its answer would be counted again, so comparing with 1 also shows that the first answer
    // closed it.
    int prompts = 0;
    int confirms = 0;

private:
    void look()
    {
        auto* shell = qobject_cast<Dialog_Base*>(QApplication::activeModalWidget());
        if (!shell)
            return;
        // Prompt and confirmation both arrive in a Dialog_Base shell, so they are told apart by
        // the widget found inside. The return statements keep one look to one answer.
        if (auto* prompt = shell->findChild<Widget_Check_Password*>()) {
            ++prompts;
            // Null and empty differ here: QString() cancels the prompt, while an empty but
            // non-null string would be typed in and submitted.
            if (m_typed.isNull()) {
                prompt->cancelResponse();
                return;
            }
            prompt->findChild<QLineEdit*>()->setText(m_typed);
            prompt->loginResponse();
            return;
        }
        if (auto* box = shell->findChild<Widget_ConfirmBox*>()) {
            ++confirms;
            if (m_yes)
                box->yesRequest();
            else
                box->cancelRequest();
        }
    }
    // The timer is a member, so the answering ends with the object's scope. The tests put the
    // answerer in its own braces for that reason: a box opened later is not answered by accident.
    QTimer m_timer;
    QString m_typed;
    bool m_yes;
};

// Types the password; while the confirm box is open the recorder goes away and logs in again
// with four channels instead of sixteen, and only once the frame has heard of the login is the
// box answered no. Every step is one look of the timer, inside the box's own loop.
class ChangeWhileAsking : public QObject
{
public:
    // The device is only borrowed and is read from the timer slot, so it has to outlive this
    // object.
    ChangeWhileAsking(const QString& typed, KVDevice* device)
        : m_typed(typed)
        , m_device(device)
    {
        connect(&m_timer, &QTimer::timeout, this, &ChangeWhileAsking::look);
        m_timer.start(5);
    }
    bool answered = false;

private:
    void look()
    {
        auto* shell = qobject_cast<Dialog_Base*>(QApplication::activeModalWidget());
        if (!shell)
            return;
        if (auto* prompt = shell->findChild<Widget_Check_Password*>()) {
            prompt->findChild<QLineEdit*>()->setText(m_typed);
            prompt->loginResponse();
            return;
        }
        auto* box = shell->findChild<Widget_ConfirmBox*>();
        if (!box)
            return;
        // One step per look: 0 takes the recorder offline, 1 waits for the session to drop and
        // brings the recorder back, 2 waits for the new login, 3 answers no, 4 does nothing more.
        // Splitting 2 from 3 gives the event loop a turn between the login and the answer, in
        // which others can react to the login.
        switch (m_step) {
        case 0:
            KVAdapterControl::setRecorderOnline(QStringLiteral("dvr"), false);
            m_step = 1;
            break;
        case 1:
            // The drop has to be seen before the recorder returns. Otherwise step 2 could find the
            // old login still standing and take it for the new one.
            if (m_device->status() != DEV_LOGIN) {
                // The unmodified fleet lists "dvr" with four channels, so loading it both brings
                // the recorder back and makes the change from sixteen.
                KVAdapterControl::loadFleetJson(RemoteConfigTest::Fleet);
                m_step = 2;
            }
            break;
        case 2:
            if (m_device->status() == DEV_LOGIN)
                m_step = 3;
            break;
        case 3:
            // Set before the box is closed, because cancelRequest() may let the blocked call go
            // on, and the test reads this flag right after that call.
            answered = true;
            box->cancelRequest();
            m_step = 4;
            break;
        default:
            break;
        }
    }
    QTimer m_timer;
    QString m_typed;
    KVDevice* m_device;
    int m_step = 0;
};

// Pictures of the pages for a look by eye.
bool shot(QWidget* widget, const QString& name)
{
    // The prefix and extension are added here, so the name "maintain" gives "h5-maintain.png".
    return KvTest::saveShot(widget, QStringLiteral("h5-") + name + QStringLiteral(".png"));
}

// Looks through the whole recorded history for a state signal whose first argument is false. A
// drop that is already over is still found this way, which polling the device status could miss.
bool wentOffline(const QSignalSpy& states)
{
    for (const QList<QVariant>& arguments : states) {
        if (!arguments.at(0).toBool())
            return true;
    }
    return false;
}

// Builds a zeroed record that carries its own length in the first four bytes, so record(272) holds
// 272 at offset 0. Fields a test does not set are therefore 0.
QByteArray record(int size)
{
    QByteArray bytes(size, '\0');
    RecordFields::setU32(bytes, 0, quint32(size));
    return bytes;
}

} // namespace

// The system pages against the stand-in: maintenance and its instant reboot, factory defaults,
// date and time, information and disks.
class tst_SystemPages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs the private slots in the order declared here. init() and cleanup() surround
    // each test and, for a test with a _data slot, each of its rows, so no row inherits another's
    // dialog or device.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void maintainTwelveHourClockMapsBothWays_data();
    void maintainTwelveHourClockMapsBothWays();
    void maintainMonthDayCountsAfterTheWeekdays_data();
    void maintainMonthDayCountsAfterTheWeekdays();
    void maintainOffersTheNamesOfTheMask();
    void maintainKeepsAScheduleItCannotShow_data();
    void maintainKeepsAScheduleItCannotShow();
    void maintainShownEntrySentOncePicked_data();
    void maintainShownEntrySentOncePicked();
    void rebootCancelledAtThePromptSendsNothing();
    void rebootRunsAfterPasswordAndConfirmation();
    void closingStopsARunningReboot();
    void rebootQuestionOutlivesARecorderChange();
    void automaticRebootMoment_data();
    void automaticRebootMoment();
    void automaticRebootTakesTheRecorderDownAndBack();

    void allBoxFollowsTheSevenBoxes();
    void factoryDefaultsResetOnlyTheTickedCategories();

    void oldDateTimeRecordGoesBackAsItCame();
    void impossibleReceivedDateLeavesTheEdits();
    void clockPassesMidnightIntoTheNextDay();
    void dstByDates_data();
    void dstByDates();
    void solarCalendar_data();
    void solarCalendar();
    void solarDisplaySendsTheGregorianDate();
    void solarDisplayShowsAndTakesEveryDay_data();
    void solarDisplayShowsAndTakesEveryDay();
    void solarClockRunsOnAcrossMidnight_data();
    void solarClockRunsOnAcrossMidnight();
    void afternoonShowsThePmText_data();
    void afternoonShowsThePmText();
    void emptyTimeServerWithSyncIsRefused();
    void tamselServerListStartsAtTheSecondServer();
    void appliedDateAndTimeAreKept();
    void languageNameShowsWhole();
    void pcTimeNeedsTheConfigurationRight();
    void pcTimeIsReportedInTheStatusLine();

    void informationCodeRowNeedsLettersAndDigits_data();
    void informationCodeRowNeedsLettersAndDigits();
    void informationNumberAndFlagTexts();

    void diskCapacityText_data();
    void diskCapacityText();
    void diskRowsFollowTheItems();
    void overwriteChoiceIsKept();

private:
    RemoteSetWidget* openPage(const QString& id, int index);
    // Needs a dialog, so openPage() has to come first. The result is null when the page at this
    // index is of another type, and it belongs to the dialog: a rebuild of the pages leaves old
    // pointers dangling.
    template <typename Page> Page* page(int index)
    {
        return qobject_cast<Page*>(m_dialog->body()->page(index));
    }
    void seed(
        int paramId, const QByteArray& header, const QByteArray& items = QByteArray(), int itemCount = 0);

    // The declaration order matters because members are destroyed from the last to the first. The
    // dialog holds a plain pointer to the device and so has to go before it, and the locator goes
    // last.
    std::unique_ptr<Model_ServiceLocator> m_locator;
    std::unique_ptr<KVDevice> m_device;
    std::unique_ptr<RemoteConfigDialogBase> m_dialog;
    KVUser* m_user = nullptr;
};

void tst_SystemPages::initTestCase()
{
    m_locator = setUpClient();
    m_user = signInSuperUser();
    // The page types are installed once, before any dialog is built. page<>() later relies on
    // finding these types behind their indices.
    MaintainPage::install();
    LoadDefaultPage::install();
    GeneralPage::install();
    InFoPage::install();
    HDDPage::install();
}

void tst_SystemPages::cleanupTestCase()
{
    // Hands back both the user and the locator; m_user is a plain pointer that this class does not
    // delete itself.
    signOutAndRelease(m_user, m_locator);
}

void tst_SystemPages::init()
{
    loadFleet();
}

void tst_SystemPages::cleanup()
{
    // The teardown goes from the outside in: the dialog is closed as an operator would close it,
    // which also stops a running reboot, then it is destroyed, and only then the connection it
    // uses is closed and the device deleted. The null checks cover tests that open no dialog or
    // stop at an early failed check.
    if (m_dialog)
        m_dialog->titleBar()->closeRequest();
    m_dialog.reset();
    if (m_device)
        m_device->closeConnection(true);
    m_device.reset();
    // Undoes the global switches that single tests set. Doing it here rather than at the end of
    // those tests matters because a failed QVERIFY or QCOMPARE returns at once and would skip
    // their last lines.
    KVAdapterControl::setOldDateTimeForm(QStringLiteral("dvr"), false);
    KVAppSettings* settings = Model_ServiceLocator::appSettings();
    settings->isTessaly = false;
    GeneralPage::setTimeServers({ QStringLiteral("time.nist.gov"), QStringLiteral("time-a.nist.gov"),
        QStringLiteral("pool.ntp.org"), QStringLiteral("0.pool.ntp.org") });
    // Waits for remote tests to finish, so that none started by one test is still counted or
    // answered during the next.
    QTRY_COMPARE(KVAdapterControl::runningRemoteTests(), 0);
}

// Connects only when no device exists yet; after seed() or an explicit connectDevice() the id is
// ignored and that session is reused. Returns null when the connection fails or the page does not
// come up, otherwise the frame, which the dialog owns.
RemoteSetWidget* tst_SystemPages::openPage(const QString& id, int index)
{
    if (!m_device)
        m_device = connectDevice(id);
    if (!m_device)
        return nullptr;
    // The assignment builds the new dialog before it destroys an old one. Tests that open a page
    // twice therefore close and reset the first dialog themselves, so that two never share the
    // device.
    m_dialog = std::make_unique<RemoteConfigDialogBase>(m_device.get());
    RemoteSetWidget* frame = m_dialog->body();
    frame->setConfirmInterval(5);
    frame->pageButton(index)->click();
    return frame->shownPageIndex() == index ? frame : nullptr;
}

// Writes a record to the recorder through the session's own handle. Without a device it connects
// to "dvr", so a test for another recorder has to connect before calling this.
void tst_SystemPages::seed(int paramId, const QByteArray& header, const QByteArray& items, int itemCount)
{
    if (!m_device)
        m_device = connectDevice(QStringLiteral("dvr"));
    QVERIFY(m_device);
    // Empty arrays are passed as null pointers. itemCount is not derived from the items and has to
    // match the number of records packed into them.
    QCOMPARE(ParamRequests::set(m_device->handle(), paramId, header.isEmpty() ? nullptr : header.constData(),
                 items.isEmpty() ? nullptr : items.constData(), itemCount),
        0);
}

// --- maintenance -----------------------------------------------------------------------------

void tst_SystemPages::maintainTwelveHourClockMapsBothWays_data()
{
    // Stored is the 24-hour byte, shown the hour on the 12-hour clock and half the entry in the
    // AM/PM list. Both ends of the mapping show 12: 0 becomes 12 with half 0, and 12 becomes 12
    // with half 1, while 15 becomes 3 with half 1.
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("half");
    QTest::newRow("midnight") << 0 << 12 << 0;
    QTest::newRow("morning") << 11 << 11 << 0;
    QTest::newRow("noon") << 12 << 12 << 1;
    QTest::newRow("afternoon") << 15 << 3 << 1;
}

void tst_SystemPages::maintainTwelveHourClockMapsBothWays()
{
    QFETCH(int, stored);
    QFETCH(int, shown);
    QFETCH(int, half);
    QByteArray maintain = record(272);
    RecordFields::setU8(maintain, 4, quint8(stored));
    RecordFields::setU8(maintain, 5, 30);
    RecordFields::setU8(maintain, 14, 1);
    seed(525, maintain);
    QVERIFY(openPage(QStringLiteral("dvr"), Maintain));
    auto* maintainPage = page<MaintainPage>(Maintain);
    QVERIFY(maintainPage);
    QCOMPARE(maintainPage->timeEdit()->time().hour(), shown);
    QCOMPARE(maintainPage->timeEdit()->time().minute(), 30);
    QVERIFY(!maintainPage->amPmList()->isHidden());
    QCOMPARE(maintainPage->amPmList()->currentIndex(), half);

    // Nothing was touched, so saving has to undo the mapping exactly: 3 with half 1 goes back as
    // 15, and 12 with half 0 as 0.
    QCOMPARE(maintainPage->saveParams(), 0);
    const QByteArray sent = KVAdapterControl::storedParameter(QStringLiteral("dvr"), 525, -1);
    QCOMPARE(int(RecordFields::u8(sent, 4)), stored);
}

void tst_SystemPages::maintainMonthDayCountsAfterTheWeekdays_data()
{
    // The stored day byte is 7 in both rows. Kind 0 counts month days after the seven weekday
    // values 0 to 6, so 7 means day 1 and day 31 is stored as 31 + 6 = 37. Kind 3 stores the month
    // day as it is, so 7 means 7 and 31 stays 31.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("shownDay");
    QTest::addColumn<int>("savedFor31");
    QTest::newRow("kind 0") << 0 << QStringLiteral("1") << 37;
    QTest::newRow("kind 3") << 3 << QStringLiteral("7") << 31;
}

void tst_SystemPages::maintainMonthDayCountsAfterTheWeekdays()
{
    QFETCH(int, kind);
    QFETCH(QString, shownDay);
    QFETCH(int, savedFor31);
    const QString id = kind == 3 ? QStringLiteral("nvr") : QStringLiteral("dvr");
    // The kind is set before the connection is made, and the connection is made here because
    // seed() would otherwise pick "dvr" even for the row that needs "nvr".
    setKind(id, kind);
    m_device = connectDevice(id);
    QVERIFY(m_device);
    QByteArray maintain = record(272);
    RecordFields::setU8(maintain, 9, 2);
    RecordFields::setU8(maintain, 10, 7);
    seed(525, maintain);
    QVERIFY(openPage(id, Maintain));
    auto* maintainPage = page<MaintainPage>(Maintain);
    QCOMPARE(maintainPage->periodList()->currentIndex(), 2);
    QCOMPARE(maintainPage->dayList()->currentText(), shownDay);
    // Index 30 is the 31st entry, day 31. It has to be saved as 30 + 7 = 37 for kind 0 and as 30 +
    // 1 = 31 for kind 3.
    maintainPage->dayList()->setCurrentIndex(30);
    QCOMPARE(maintainPage->saveParams(), 0);
    QCOMPARE(int(RecordFields::u8(KVAdapterControl::storedParameter(id, 525, -1), 10)), savedFor31);
}

void tst_SystemPages::maintainKeepsAScheduleItCannotShow_data()
{
    QTest::addColumn<int>("period");
    QTest::addColumn<int>("day");
    // Each row holds a value without a matching list entry: a period beyond the three in use, a
    // weekday beyond 6, and month day 60, stored with the weekday offset as 60 + 6 = 66.
    QTest::newRow("unknown period") << 7 << 3;
    QTest::newRow("weekday 9") << 1 << 9;
    QTest::newRow("month day 60") << 2 << 66;
}

void tst_SystemPages::maintainKeepsAScheduleItCannotShow()
{
    QFETCH(int, period);
    QFETCH(int, day);
    QByteArray maintain = record(272);
    RecordFields::setU8(maintain, 9, quint8(period));
    RecordFields::setU8(maintain, 10, quint8(day));
    seed(525, maintain);
    QVERIFY(openPage(QStringLiteral("dvr"), Maintain));
    auto* maintainPage = page<MaintainPage>(Maintain);
    QVERIFY(maintainPage);
    // Saving an untouched page must return the received bytes. Writing the list index instead
    // would silently replace a schedule the page merely failed to display.
    QCOMPARE(maintainPage->saveParams(), 0);
    const QByteArray sent = KVAdapterControl::storedParameter(QStringLiteral("dvr"), 525, -1);
    QCOMPARE(int(RecordFields::u8(sent, 9)), period);
    QCOMPARE(int(RecordFields::u8(sent, 10)), day);
}

void tst_SystemPages::maintainShownEntrySentOncePicked_data()
{
    QTest::addColumn<int>("offset"); // 8: the enable byte, 11: the chosen name
    QTest::addColumn<int>("served");
    QTest::addColumn<int>("shown"); // the enable list shows bit 0; the name list entry 0 for a value it lacks
    QTest::addColumn<int>("picked"); // -1: the operator leaves the list
    QTest::addColumn<int>("sent");
    // Served 3 has bit 0 set, so entry 1 is shown. Left alone, the byte goes back as 3; once the
    // operator picks the entry, even the one already shown, the plain value 1 is sent.
    QTest::newRow("enable 3 untouched") << 8 << 3 << 1 << -1 << 3;
    QTest::newRow("enable 3, shown entry re-picked") << 8 << 3 << 1 << 1 << 1;
    QTest::newRow("enable 2, shown entry 0 re-picked") << 8 << 2 << 0 << 0 << 0;
    QTest::newRow("enable 2, entry 1 picked") << 8 << 2 << 0 << 1 << 1;
    // With mask 0x05 the name list has entry 0, then the names of value 1 and value 3. Value 2 has
    // no entry, so 0 is shown, yet 2 is sent back until something is picked. The third entry has
    // index 2 and sends 3, so index and value are not the same thing.
    QTest::newRow("name 2 untouched") << 11 << 2 << 0 << -1 << 2;
    QTest::newRow("name 2, shown entry 0 re-picked") << 11 << 2 << 0 << 0 << 0;
    QTest::newRow("name 2, third entry picked") << 11 << 2 << 0 << 2 << 3;
    QTest::newRow("name 3, shown entry re-picked") << 11 << 3 << 2 << 2 << 3;
}

void tst_SystemPages::maintainShownEntrySentOncePicked()
{
    QFETCH(int, offset);
    QFETCH(int, served);
    QFETCH(int, shown);
    QFETCH(int, picked);
    QFETCH(int, sent);
    QByteArray maintain = record(272);
    RecordFields::setU8(maintain, 12, 0x05); // names 1 and 3 (values 1 and 3)
    RecordFields::setU8(maintain, 13, 1);
    RecordFields::setU8(maintain, offset, quint8(served));
    seed(525, maintain);
    // The baseline is read back from the recorder rather than taken from the seeded array, so the
    // later comparison measures only what the page changed.
    const QByteArray before = KVAdapterControl::storedParameter(QStringLiteral("dvr"), 525, -1);
    QVERIFY(openPage(QStringLiteral("dvr"), Maintain));
    auto* maintainPage = page<MaintainPage>(Maintain);
    QVERIFY(maintainPage);
    QComboBox* list = offset == 8 ? maintainPage->enableList() : maintainPage->nameList();
    QCOMPARE(list->currentIndex(), shown);
    // The pick has to count even when the entry is already current. Setting the same index on a
    // QComboBox emits no change signal, so the rows that re-pick the shown entry depend on acting
    // as an operator would.
    if (picked >= 0)
        pickEntry(list, picked);
    QCOMPARE(maintainPage->saveParams(), 0);
    // The whole record is compared, so the one byte under test may change and no other.
    QByteArray expected = before;
    RecordFields::setU8(expected, offset, quint8(sent));
    QCOMPARE(KVAdapterControl::storedParameter(QStringLiteral("dvr"), 525, -1), expected);
}

void tst_SystemPages::maintainOffersTheNamesOfTheMask()
{
    QByteArray maintain = record(272);
    RecordFields::setU8(maintain, 12, 0x05);
    RecordFields::setU8(maintain, 13, 1);
    seed(525, maintain);
    QVERIFY(openPage(QStringLiteral("dvr"), Maintain));
    auto* maintainPage = page<MaintainPage>(Maintain);
    QStringList entries;
    for (int i = 0; i < maintainPage->nameList()->count(); ++i)
        entries << maintainPage->nameList()->itemText(i);
    // Mask 0x05 has bits 0 and 2 set, which add one entry each behind a fixed first one. Bit 1 is
    // clear and adds nothing, so the list has three entries and not four.
    QCOMPARE(entries,
        QStringList({ KVLanguage::text(1484), KVLanguage::text(1492),
            KVLanguage::text(1493) + QStringLiteral("2") }));
    QVERIFY(!maintainPage->nameList()->isHidden());
    QVERIFY(shot(m_dialog->body(), QStringLiteral("maintain")));
}

void tst_SystemPages::rebootCancelledAtThePromptSendsNothing()
{
    RemoteSetWidget* frame = openPage(QStringLiteral("dvr"), Maintain);
    QVERIFY(frame);
    auto* maintainPage = page<MaintainPage>(Maintain);
    {
        // The null text cancels the prompt. The answer yes is given on purpose: had a confirmation
        // appeared, it would have been accepted, so zero confirms and no running test show that
        // the cancel ended the matter.
        PromptAnswerer answerer(QString(), true);
        frame->Instant_Reboot();
        QCOMPARE(answerer.prompts, 1);
        QCOMPARE(answerer.confirms, 0);
    }
    QCOMPARE(frame->statusLabel()->text(), KVLanguage::text(307));
    QCOMPARE(KVAdapterControl::runningRemoteTests(), 0);
    // The page must stay usable after a cancelled question; a started reboot would have set this
    // flag and disabled the page.
    QVERIFY(!maintainPage->rebootTest().testStarted);
    QVERIFY(maintainPage->isEnabled());

    // Past the prompt, a "no" at the confirmation sends nothing either.
    {
        PromptAnswerer answerer(password(QStringLiteral("dvr")), false);
        frame->Instant_Reboot();
        QCOMPARE(answerer.confirms, 1);
    }
    QCOMPARE(frame->statusLabel()->text(), KVLanguage::text(307));
    QCOMPARE(KVAdapterControl::runningRemoteTests(), 0);
}

void tst_SystemPages::rebootRunsAfterPasswordAndConfirmation()
{
    RemoteSetWidget* frame = openPage(QStringLiteral("dvr"), Maintain);
    QVERIFY(frame);
    auto* maintainPage = page<MaintainPage>(Maintain);
    KVAdapterControl::RemoteTestScript script;
    // The outcome comes 200 ms after the start, which leaves time to check the running state below
    // before the page is given back.
    script.delayMs = 200;
    QVERIFY(KVAdapterControl::scriptRemoteTests(QStringLiteral("dvr"), RemoteTestReboot, { script }));
    {
        PromptAnswerer answerer(password(QStringLiteral("dvr")), true);
        frame->Instant_Reboot();
    }
    QCOMPARE(frame->statusLabel()->text(), KVLanguage::text(303));
    // The spy is attached before the event loop runs again, so that the short drop of the session
    // is recorded.
    QSignalSpy states(m_device.get(), &KVDevice::loginSuccessful);
    QVERIFY(maintainPage->rebootTest().testStarted);
    QVERIFY(!maintainPage->isEnabled());
    // A load while the reboot runs asks nothing.
    QCOMPARE(maintainPage->loadParams(), 1);
    // The outcome gives the page back; the recorder drops the session as it goes down.
    QTRY_VERIFY(maintainPage->isEnabled());
    QTRY_VERIFY(wentOffline(states));
    // Checked only after the drop has been seen, because the login from before the reboot would
    // satisfy it as well.
    QTRY_COMPARE(m_device->status(), DEV_LOGIN);
}

// The recorder logs in again with fewer channels while the reboot question is open: the page
// built for the old channels comes back from its question alive, and only then are the pages
// built again for four channels.
void tst_SystemPages::rebootQuestionOutlivesARecorderChange()
{
    // The same fleet with "dvr" raised to sixteen channels. The unmodified one, loaded while the
    // question is open, then brings it down to four.
    QByteArray sixteen = Fleet;
    sixteen.replace(R"("id": "dvr", "profile": "older", "channels": 4,)",
        R"("id": "dvr", "profile": "older", "channels": 16,)");
    // QByteArray::replace() leaves the data as it is when the pattern is not found. Without this
    // check a reworded fleet text would let the test run with no channel change at all.
    QVERIFY(sixteen != Fleet);
    QVERIFY(KVAdapterControl::loadFleetJson(sixteen));
    RemoteSetWidget* frame = openPage(QStringLiteral("dvr"), Maintain);
    QVERIFY(frame);
    QCOMPARE(frame->channelCount(), 16);
    // A QPointer turns null when its object is deleted, so the test can ask later whether the old
    // page is gone without touching freed memory.
    QPointer<MaintainPage> asked = page<MaintainPage>(Maintain);
    QVERIFY(asked);
    {
        ChangeWhileAsking answerer(password(QStringLiteral("dvr")), m_device.get());
        QTimer limit; // a box nobody answers must not hold the run
        limit.setSingleShot(true);
        // Closing whatever box is open lets Instant_Reboot() return, and the run then fails on the
        // answered check instead of hanging. The limit and its connection end with this block.
        connect(&limit, &QTimer::timeout, frame, [] {
            if (auto* shell = qobject_cast<Dialog_Base*>(QApplication::activeModalWidget()))
                shell->closeDialog(-1);
        });
        limit.start(60000);
        frame->Instant_Reboot();
        QVERIFY(answerer.answered);
    }
    QCOMPARE(KVAdapterControl::runningRemoteTests(), 0);
    // The rebuild for four channels is waited for because it happens from the event loop after the
    // question has returned, not inside Instant_Reboot().
    QTRY_COMPARE(frame->channelCount(), 4);
    QVERIFY(!asked); // gone once its question had returned
    auto* now = page<MaintainPage>(Maintain);
    QVERIFY(now);
    // The rebuild must leave the operator on the same page, now a new object with no reboot
    // running.
    QCOMPARE(frame->shownPageIndex(), int(Maintain));
    QVERIFY(!now->rebootTest().testStarted);
    QCOMPARE(frame->statusLabel()->text(), KVLanguage::text(9790).arg(4));
}

void tst_SystemPages::closingStopsARunningReboot()
{
    RemoteSetWidget* frame = openPage(QStringLiteral("dvr"), Maintain);
    QVERIFY(frame);
    KVAdapterControl::RemoteTestScript script;
    // A minute is far longer than the test takes, so the running count can only drop to 0 below
    // because closing stopped the reboot, not because it finished.
    script.delayMs = 60000;
    QVERIFY(KVAdapterControl::scriptRemoteTests(QStringLiteral("dvr"), RemoteTestReboot, { script }));
    {
        PromptAnswerer answerer(password(QStringLiteral("dvr")), true);
        frame->Instant_Reboot();
    }
    QCOMPARE(KVAdapterControl::runningRemoteTests(), 1);
    m_dialog->titleBar()->closeRequest();
    // Compared without waiting: the stop has to be complete when closeRequest() returns.
    QCOMPARE(KVAdapterControl::runningRemoteTests(), 0);
}

void tst_SystemPages::automaticRebootMoment_data()
{
    // Period 0 is daily, 1 weekly and 2 monthly. The weekly day runs from 0 for Monday to 6 for
    // Sunday. The monthly day is the stored value less 6, or the value itself when unshifted is
    // set.
    QTest::addColumn<int>("period");
    QTest::addColumn<int>("day");
    QTest::addColumn<bool>("unshifted");
    QTest::addColumn<QDateTime>("next");
    // Now: Wednesday 10 April 2024, 12:00; the reboot is at 03:30.
    const QTime at(3, 30);
    // At 12:00 the 03:30 of the same day has already passed, so even the daily reboot falls on the
    // next day, 11 April.
    QTest::newRow("daily") << 0 << 0 << false << QDateTime(QDate(2024, 4, 11), at, Qt::UTC);
    QTest::newRow("weekly on Monday") << 1 << 0 << false << QDateTime(QDate(2024, 4, 15), at, Qt::UTC);
    QTest::newRow("weekly on Sunday") << 1 << 6 << false << QDateTime(QDate(2024, 4, 14), at, Qt::UTC);
    QTest::newRow("monthly day 1, shifted") << 2 << 7 << false << QDateTime(QDate(2024, 5, 1), at, Qt::UTC);
    QTest::newRow("monthly day 7, kind 3") << 2 << 7 << true << QDateTime(QDate(2024, 5, 7), at, Qt::UTC);
    // Stored 37 is day 31. April has only 30 days, so the month is skipped rather than the day
    // moved to the 30th, and the next moment is 31 May.
    QTest::newRow("monthly day 31 skips April")
        << 2 << 37 << false << QDateTime(QDate(2024, 5, 31), at, Qt::UTC);
}

void tst_SystemPages::automaticRebootMoment()
{
    QFETCH(int, period);
    QFETCH(int, day);
    QFETCH(bool, unshifted);
    QFETCH(QDateTime, next);
    QByteArray maintain = record(272);
    RecordFields::setU8(maintain, 4, 3);
    RecordFields::setU8(maintain, 5, 30);
    RecordFields::setU8(maintain, 8, 1);
    RecordFields::setU8(maintain, 9, quint8(period));
    RecordFields::setU8(maintain, 10, quint8(day));
    const QDateTime now(QDate(2024, 4, 10), QTime(12, 0), Qt::UTC);
    QCOMPARE(KVSimSystemParams::nextReboot(maintain, now, unshifted), next);
    // Byte 8 switches the schedule. With it cleared, the same valid time must give no moment at
    // all, reported as an invalid QDateTime.
    RecordFields::setU8(maintain, 8, 0);
    QVERIFY(!KVSimSystemParams::nextReboot(maintain, now, unshifted).isValid());
}

void tst_SystemPages::automaticRebootTakesTheRecorderDownAndBack()
{
    // The downtime is shared by the whole simulation, so a short one keeps the test quick and the
    // guard puts 3000 back even when a check below returns early.
    KVSimSystemParams::setRebootDowntime(50);
    const auto restore = qScopeGuard([] { KVSimSystemParams::setRebootDowntime(3000); });
    m_device = connectDevice(QStringLiteral("dvr"));
    QVERIFY(m_device);
    // The recorder clock counts microseconds, hence the division by 1000 for Qt's milliseconds.
    // Two seconds ahead is soon enough to wait for, yet leaves time to seed the record before the
    // moment passes. Hour, minute and second all come from this shifted time, so a carry into the
    // next minute or hour is right.
    const QDateTime clock = QDateTime::fromMSecsSinceEpoch(
        KVAdapterControl::recorderClock(QStringLiteral("dvr")) / 1000, Qt::UTC)
                                .addSecs(2);
    QByteArray maintain = record(272);
    RecordFields::setU8(maintain, 4, quint8(clock.time().hour()));
    RecordFields::setU8(maintain, 5, quint8(clock.time().minute()));
    RecordFields::setU8(maintain, 6, quint8(clock.time().second()));
    RecordFields::setU8(maintain, 8, 1);
    // Attached before the record is seeded, because the drop follows about two seconds after it.
    QSignalSpy states(m_device.get(), &KVDevice::loginSuccessful);
    seed(525, maintain);
    QTRY_VERIFY_WITH_TIMEOUT(wentOffline(states), 10000);
    // Back up a moment later: the session logs in again.
    QTRY_COMPARE_WITH_TIMEOUT(m_device->status(), DEV_LOGIN, 10000);
    // The reboot is done; switching it off leaves the recorder alone.
    RecordFields::setU8(maintain, 8, 0);
    seed(525, maintain);
}

// --- factory defaults ------------------------------------------------------------------------

void tst_SystemPages::allBoxFollowsTheSevenBoxes()
{
    QVERIFY(openPage(QStringLiteral("dvr"), LoadDefault));
    auto* defaults = page<LoadDefaultPage>(LoadDefault);
    // The check comes before the click, so the common box must still be clear with anything from
    // no box to all but one ticked. Only the last click may tick it.
    for (int i = 0; i < LoadDefaultPage::CategoryCount; ++i) {
        QVERIFY(!defaults->allBox()->isChecked());
        defaults->categoryBox(i)->click();
    }
    QVERIFY(defaults->allBox()->isChecked());
    defaults->categoryBox(3)->click();
    QVERIFY(!defaults->allBox()->isChecked());
    // One category was just cleared, so this click starts from a mixed state and has to fill in
    // the missing one. The second click further down clears the lot.
    defaults->allBox()->click();
    for (int i = 0; i < LoadDefaultPage::CategoryCount; ++i)
        QVERIFY(defaults->categoryBox(i)->isChecked());
    QVERIFY(shot(m_dialog->body(), QStringLiteral("defaults")));
    defaults->allBox()->click();
    for (int i = 0; i < LoadDefaultPage::CategoryCount; ++i)
        QVERIFY(!defaults->categoryBox(i)->isChecked());
}

void tst_SystemPages::factoryDefaultsResetOnlyTheTickedCategories()
{
    // Two records are given values that differ from their defaults, and only one belongs to the
    // ticked category. The hour in record 525 has to fall back to 0 while port 9100 in record 511
    // stays.
    QByteArray maintain = record(272);
    RecordFields::setU8(maintain, 4, 3);
    seed(525, maintain);
    QByteArray network = record(272);
    RecordFields::setU32(network, 16, 9100); // media port
    RecordFields::setU32(network, 20, 80); // web port
    seed(511, network);
    QVERIFY(openPage(QStringLiteral("dvr"), LoadDefault));
    auto* defaults = page<LoadDefaultPage>(LoadDefault);
    defaults->categoryBox(5)->click(); // system
    QCOMPARE(defaults->saveParams(), 0);
    QCOMPARE(int(RecordFields::u8(KVAdapterControl::storedParameter(QStringLiteral("dvr"), 525, -1), 4)), 0);
    QCOMPARE(RecordFields::u32(KVAdapterControl::storedParameter(QStringLiteral("dvr"), 511, -1), 16), 9100u);
}

// --- date and time ---------------------------------------------------------------------------

void tst_SystemPages::oldDateTimeRecordGoesBackAsItCame()
{
    // Set before the page is opened, so that its first load already receives the old form.
    KVAdapterControl::setOldDateTimeForm(QStringLiteral("dvr"), true);
    QVERIFY(openPage(QStringLiteral("dvr"), General));
    auto* general = page<GeneralPage>(General);
    QVERIFY(general->oldLayout());
    QCOMPARE(general->record().size(), 72);
    QCOMPARE(general->saveParams(), 0);
    const QByteArray sent = KVAdapterControl::storedParameter(QStringLiteral("dvr"), 524, -1);
    // The size fields inside the record must survive the round trip: 72 at offset 0, 44 at offset
    // 4 and 12 at offset 48. Since 4 + 44 = 48, the second inner block starts right behind the
    // first.
    QCOMPARE(RecordFields::u32(sent, 0), 72u);
    QCOMPARE(RecordFields::u32(sent, 4), 44u);
    QCOMPARE(RecordFields::u32(sent, 48), 12u);
}

void tst_SystemPages::impossibleReceivedDateLeavesTheEdits()
{
    QVERIFY(openPage(QStringLiteral("dvr"), General));
    auto* general = page<GeneralPage>(General);
    // A date that occurs in none of the records below, so any record that gets through would show
    // up as a change.
    const QDate date(2030, 5, 6);
    general->dateEdit()->setDate(date);
    general->timeEdit()->setTime(QTime(8, 0));
    QByteArray received = record(88);
    RecordFields::setU16(received, 8, 25);
    RecordFields::setU8(received, 10, 13);
    RecordFields::setU8(received, 11, 1);
    general->showRecord(received);
    QCOMPARE(general->dateEdit()->date(), date);
    QCOMPARE(general->timeEdit()->time(), QTime(8, 0));
    // 24:00 and minute 60 are refused as well.
    RecordFields::setU8(received, 10, 2);
    // The record now says 31 February 2025. Month and day are each in range, and only the pair is
    // impossible, so checking the fields one by one would not be enough.
    RecordFields::setU8(received, 11, 31);
    general->showRecord(received);
    QCOMPARE(general->dateEdit()->date(), date);
    // Back to a real date, 1 February 2025, so that minute 60 is the only reason left to refuse
    // the record.
    RecordFields::setU8(received, 11, 1);
    RecordFields::setU8(received, 13, 60);
    general->showRecord(received);
    QCOMPARE(general->dateEdit()->date(), date);
}

void tst_SystemPages::clockPassesMidnightIntoTheNextDay()
{
    QVERIFY(openPage(QStringLiteral("dvr"), General));
    auto* general = page<GeneralPage>(General);
    QByteArray received = record(88);
    RecordFields::setU16(received, 8, 24);
    RecordFields::setU8(received, 10, 12);
    RecordFields::setU8(received, 11, 31);
    RecordFields::setU8(received, 12, 23);
    RecordFields::setU8(received, 13, 59);
    RecordFields::setU8(received, 14, 59);
    general->showRecord(received);
    // Two ticks from 23:59:59 on 31 December 2024: the first carries through day, month and year,
    // the second shows that the clock runs on, which gives 00:00:01 on 1 January 2025.
    general->timeAdd();
    general->timeAdd();
    QCOMPARE(general->shownDateTime(), QDateTime(QDate(2025, 1, 1), QTime(0, 0, 1), Qt::UTC));
    QCOMPARE(general->dateEdit()->date(), QDate(2025, 1, 1));
    QVERIFY(shot(m_dialog->body(), QStringLiteral("general")));
    QCOMPARE(general->saveParams(), 0);
    const QByteArray sent = KVAdapterControl::storedParameter(QStringLiteral("dvr"), 524, -1);
    // The year is sent as its distance from 2000, so 2025 goes out as 25.
    QCOMPARE(int(RecordFields::u16(sent, 8)), 25);
    QCOMPARE(int(RecordFields::u8(sent, 10)), 1);
    QCOMPARE(int(RecordFields::u8(sent, 11)), 1);
}

void tst_SystemPages::dstByDates_data()
{
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("dstOn"); // the DST group is left checked
    // Start and end have the same time of day, so the dates alone decide. Equal moments are still
    // accepted; only an end before the start is refused.
    QTest::newRow("same moment") << QDate(2030, 3, 1) << QDate(2030, 3, 1) << true << true;
    QTest::newRow("across the new year") << QDate(2030, 11, 1) << QDate(2031, 2, 28) << true << true;
    QTest::newRow("end a year before") << QDate(2031, 3, 1) << QDate(2030, 3, 5) << false << true;
    QTest::newRow("end a day before") << QDate(2030, 3, 2) << QDate(2030, 3, 1) << false << true;
    // The order is checked even when the DST group is off, so this row is refused as well.
    QTest::newRow("DST off, end a day before") << QDate(2030, 3, 2) << QDate(2030, 3, 1) << false << false;
    QTest::newRow("DST off, in order") << QDate(2030, 3, 1) << QDate(2030, 10, 1) << true << false;
}

void tst_SystemPages::dstByDates()
{
    QFETCH(QDate, start);
    QFETCH(QDate, end);
    QFETCH(bool, accepted);
    QFETCH(bool, dstOn);
    QVERIFY(openPage(QStringLiteral("dvr"), General));
    auto* general = page<GeneralPage>(General);
    // The group is switched on while its fields are filled in and set to the state the row asks
    // for only afterwards.
    clickGroup(general->dstGroup(), true);
    pickEntry(general->dstModeList(), 1);
    general->dstStartDate()->setDate(start);
    general->dstEndDate()->setDate(end);
    general->dateStartTime()->setTime(QTime(2, 0));
    general->dateEndTime()->setTime(QTime(2, 0));
    clickGroup(general->dstGroup(), dstOn);
    const QByteArray before = KVAdapterControl::storedParameter(QStringLiteral("dvr"), 524, -1);
    int result = -1;
    {
        // A refusal opens one box, which is answered no; an accepted save must open none. The null
        // text plays no part, since saving asks for no password.
        PromptAnswerer answerer(QString(), false);
        result = general->saveParams();
        QCOMPARE(answerer.confirms, accepted ? 0 : 1);
    }
    const QByteArray after = KVAdapterControl::storedParameter(QStringLiteral("dvr"), 524, -1);
    if (accepted) {
        QCOMPARE(result, 0);
        // Bytes 40 and 41 hold the end date as year less 2000 and month, so 28 February 2031 gives
        // 31 and 2.
        QCOMPARE(int(RecordFields::u8(after, 40)), end.year() - 2000);
        QCOMPARE(int(RecordFields::u8(after, 41)), end.month());
    } else {
        QCOMPARE(result, 1);
        // The comparison starts at byte 16 because the current date and time lie before it, in
        // bytes 8 to 14, and may move on between the two reads. Everything behind them must be
        // untouched by a refused save.
        QCOMPARE(after.mid(16), before.mid(16));
        // A refusal also pulls the end date to the start: for the row ending a year before, the
        // field then shows 1 March 2031.
        QCOMPARE(general->dstEndDate()->date(), start);
    }
}

void tst_SystemPages::solarCalendar_data()
{
    QTest::addColumn<QDate>("gregorian");
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    // The first six months have 31 days and the next five have 30. From 20 March 2024, 6 × 31 =
    // 186 days lead to 22 September as 7/1. Another 90 days lead to 21 December as 10/1, which
    // makes 1 January 10/12. Year 1402 ends on 12/29, so its last month has 29 days.
    QTest::newRow("new year") << QDate(2024, 3, 20) << 1403 << 1 << 1;
    QTest::newRow("last day") << QDate(2024, 3, 19) << 1402 << 12 << 29;
    QTest::newRow("seventh month") << QDate(2024, 9, 22) << 1403 << 7 << 1;
    QTest::newRow("midwinter") << QDate(2025, 1, 1) << 1403 << 10 << 12;
}

void tst_SystemPages::solarCalendar()
{
    QFETCH(QDate, gregorian);
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    const GeneralPage::SolarDate solar = GeneralPage::toSolar(gregorian);
    QCOMPARE(solar.year, year);
    QCOMPARE(solar.month, month);
    QCOMPARE(solar.day, day);
    // The way back is checked with the expected numbers rather than with the result above, so two
    // errors that cancel out are not hidden.
    QCOMPARE(GeneralPage::fromSolar(year, month, day), gregorian);
}

void tst_SystemPages::solarDisplaySendsTheGregorianDate()
{
    // Set before the page opens, and put back by cleanup().
    Model_ServiceLocator::appSettings()->isTessaly = true;
    QVERIFY(openPage(QStringLiteral("dvr"), General));
    auto* general = page<GeneralPage>(General);
    QByteArray received = record(88);
    RecordFields::setU16(received, 8, 24);
    RecordFields::setU8(received, 10, 3);
    RecordFields::setU8(received, 11, 20);
    RecordFields::setU8(received, 12, 10);
    general->showRecord(received);
    // Month, day and year in that order. The solar text is for display only: the save below has to
    // send 20 March 2024 in Gregorian form.
    QCOMPARE(general->solarDateEdit()->text(), QStringLiteral("01/01/1403"));
    QVERIFY(!general->solarDateEdit()->isHidden());
    QVERIFY(general->dateEdit()->isHidden());
    QCOMPARE(general->saveParams(), 0);
    const QByteArray sent = KVAdapterControl::storedParameter(QStringLiteral("dvr"), 524, -1);
    QCOMPARE(int(RecordFields::u16(sent, 8)), 24);
    QCOMPARE(int(RecordFields::u8(sent, 10)), 3);
    QCOMPARE(int(RecordFields::u8(sent, 11)), 20);
}

namespace {

// A date-time record of the page's newer layout holding a Gregorian date and time.
QByteArray dateTimeRecord(const QDateTime& at)
{
    // Works for years from 2000 on; an earlier one would wrap round in the unsigned field.
    QByteArray r = record(88);
    RecordFields::setU16(r, 8, quint16(at.date().year() - 2000));
    RecordFields::setU8(r, 10, quint8(at.date().month()));
    RecordFields::setU8(r, 11, quint8(at.date().day()));
    RecordFields::setU8(r, 12, quint8(at.time().hour()));
    RecordFields::setU8(r, 13, quint8(at.time().minute()));
    RecordFields::setU8(r, 14, quint8(at.time().second()));
    return r;
}

// The counterpart of dateTimeRecord() for the date part. Bytes that form no real date give an
// invalid QDate, which then fails the comparison.
QDate sentDate(const QByteArray& sent)
{
    return QDate(2000 + RecordFields::u16(sent, 8), RecordFields::u8(sent, 10), RecordFields::u8(sent, 11));
}

} // namespace

void tst_SystemPages::solarDisplayShowsAndTakesEveryDay_data()
{
    // 18 to 20 May 2024 are the 29th to 31st of the solar year's second month; 20 June 2024
    // the 31st of its third month.
    QTest::addColumn<QDate>("gregorian");
    // Texts such as 02/30/1403 and 02/31/1403 name real solar days but impossible Gregorian ones,
    // so a field that kept its digits as a Gregorian date could not hold them.
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDate>("typedGregorian");
    QTest::newRow("18 May") << QDate(2024, 5, 18) << "02/29/1403"
                            << "02/30/1403" << QDate(2024, 5, 19);
    QTest::newRow("19 May") << QDate(2024, 5, 19) << "02/30/1403"
                            << "02/31/1403" << QDate(2024, 5, 20);
    QTest::newRow("20 May") << QDate(2024, 5, 20) << "02/31/1403"
                            << "02/29/1403" << QDate(2024, 5, 18);
    // The typed 04/31/1403 lies 3 × 31 + 30 = 123 days after the new year of 20 March 2024, which
    // is 21 July.
    QTest::newRow("20 June") << QDate(2024, 6, 20) << "03/31/1403"
                             << "04/31/1403" << QDate(2024, 7, 21);
    QTest::newRow("22 July") << QDate(2024, 7, 22) << "05/01/1403"
                             << "06/31/1403" << QDate(2024, 9, 21);
}

void tst_SystemPages::solarDisplayShowsAndTakesEveryDay()
{
    QFETCH(QDate, gregorian);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(QDate, typedGregorian);
    Model_ServiceLocator::appSettings()->isTessaly = true;
    QVERIFY(openPage(QStringLiteral("dvr"), General));
    auto* general = page<GeneralPage>(General);
    // The page's own clock would go on ticking and rewriting the fields while the test types, so
    // it is stopped first.
    general->findChild<QTimer*>(QStringLiteral("clockTimer"))->stop();
    general->showRecord(dateTimeRecord(QDateTime(gregorian, QTime(10, 0))));
    SolarDateEdit* field = general->solarDateEdit();
    QCOMPARE(field->text(), shown);
    QCOMPARE(general->shownDateTime().date(), gregorian);
    QCOMPARE(general->saveParams(), 0);
    QCOMPARE(sentDate(KVAdapterControl::storedParameter(QStringLiteral("dvr"), 524, -1)), gregorian);

    // The operator types another solar date: the page takes it and Apply sends it.
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, typed);
    QCOMPARE(field->text(), typed);
    QCOMPARE(field->date(), typedGregorian);
    // The change is noted from the event loop, not within the key press, so it has to be waited
    // for.
    QTRY_VERIFY(paramTrackingState().dirty[General] != 0);
    // Leaving the field must not reformat or correct what was typed, so the text is compared again
    // before saving.
    QTest::keyClick(field, Qt::Key_Tab);
    QCOMPARE(field->text(), typed);
    QCOMPARE(general->saveParams(), 0);
    QCOMPARE(sentDate(KVAdapterControl::storedParameter(QStringLiteral("dvr"), 524, -1)), typedGregorian);
}

void tst_SystemPages::solarClockRunsOnAcrossMidnight_data()
{
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QString>("after");
    QTest::newRow("17 to 18 May") << QDate(2024, 5, 17) << "02/29/1403";
    QTest::newRow("18 to 19 May") << QDate(2024, 5, 18) << "02/30/1403";
    QTest::newRow("19 to 20 May") << QDate(2024, 5, 19) << "02/31/1403";
    // The second solar month has 31 days, so its last midnight falls after 20 May and not after
    // the 19th.
    QTest::newRow("20 to 21 May") << QDate(2024, 5, 20) << "03/01/1403";
    // 1403 is a leap year with 366 days. Counted from 20 March 2024, its last day is 20 March
    // 2025, and the tick past midnight has to change day, month and year together.
    QTest::newRow("last day of a leap year") << QDate(2025, 3, 20) << "01/01/1404";
}

void tst_SystemPages::solarClockRunsOnAcrossMidnight()
{
    QFETCH(QDate, day);
    QFETCH(QString, after);
    Model_ServiceLocator::appSettings()->isTessaly = true;
    QVERIFY(openPage(QStringLiteral("dvr"), General));
    auto* general = page<GeneralPage>(General);
    // The page's clock is driven by hand: each call is one tick.
    general->findChild<QTimer*>(QStringLiteral("clockTimer"))->stop();
    // Two seconds before midnight, so the first tick stays on the old day and the second lands
    // exactly on 00:00:00 of the next.
    general->showRecord(dateTimeRecord(QDateTime(day, QTime(23, 59, 58))));
    general->timeAdd();
    QCOMPARE(general->shownDateTime(), QDateTime(day, QTime(23, 59, 59), Qt::UTC));
    general->timeAdd();
    QCOMPARE(general->shownDateTime(), QDateTime(day.addDays(1), QTime(0, 0, 0), Qt::UTC));
    QCOMPARE(general->solarDateEdit()->text(), after);
    QCOMPARE(general->saveParams(), 0);
    QCOMPARE(sentDate(KVAdapterControl::storedParameter(QStringLiteral("dvr"), 524, -1)), day.addDays(1));
}

void tst_SystemPages::afternoonShowsThePmText_data()
{
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("text");
    // Noon is the boundary: 11:30 still shows text 1477, while 12:30 already shows 1478.
    QTest::newRow("morning") << 11 << 1477;
    QTest::newRow("noon") << 12 << 1478;
    QTest::newRow("evening") << 23 << 1478;
}

void tst_SystemPages::afternoonShowsThePmText()
{
    QFETCH(int, hour);
    QFETCH(int, text);
    QVERIFY(openPage(QStringLiteral("dvr"), General));
    auto* general = page<GeneralPage>(General);
    // The time is set before the format is switched, so the text has to be worked out from the
    // time already shown and not only from later edits.
    general->timeEdit()->setTime(QTime(hour, 30));
    general->timeFormatList()->setCurrentIndex(1);
    QVERIFY(!general->amPmField()->isHidden());
    QCOMPARE(general->amPmField()->text(), KVLanguage::text(text));
}

void tst_SystemPages::emptyTimeServerWithSyncIsRefused()
{
    // Replaced before the page opens, since the page takes its server entries from this list. The
    // empty text sits first, and cleanup() restores the usual servers.
    GeneralPage::setTimeServers(
        { QString(), QStringLiteral("time-a.nist.gov"), QStringLiteral("pool.ntp.org") });
    QVERIFY(openPage(QStringLiteral("dvr"), General));
    auto* general = page<GeneralPage>(General);
    clickGroup(general->syncGroup(), true);
    pickEntry(general->serverList(), 0);
    const QByteArray before = KVAdapterControl::storedParameter(QStringLiteral("dvr"), 524, -1);
    QCOMPARE(general->saveParams(), 1);
    QCOMPARE(KVAdapterControl::storedParameter(QStringLiteral("dvr"), 524, -1).mid(16), before.mid(16));
    // Without synchronisation the empty entry does not matter.
    clickGroup(general->syncGroup(), false);
    QCOMPARE(general->saveParams(), 0);
}

void tst_SystemPages::tamselServerListStartsAtTheSecondServer()
{
    KVAppSettings* settings = Model_ServiceLocator::appSettings();
    settings->isTamsel = true;
    // cleanup() does not reset this setting, so the guard has to, including after a failed check.
    const auto restore = qScopeGuard([settings] { settings->isTamsel = false; });
    QVERIFY(openPage(QStringLiteral("dvr"), General));
    auto* general = page<GeneralPage>(General);
    QCOMPARE(general->serverList()->itemText(0), GeneralPage::timeServers().at(1));
    QByteArray received = general->record();
    // The stored number refers to the full server list. With the first server left out of the
    // page's list, stored 2 appears as entry 1, and saving has to add the missing place again to
    // give 2 and not 1.
    RecordFields::setU8(received, 52, 2);
    RecordFields::setU8(received, 56, 1);
    general->showRecord(received);
    QCOMPARE(general->serverList()->currentIndex(), 1);
    QCOMPARE(general->saveParams(), 0);
    QCOMPARE(int(RecordFields::u8(KVAdapterControl::storedParameter(QStringLiteral("dvr"), 524, -1), 52)), 2);
}

void tst_SystemPages::appliedDateAndTimeAreKept()
{
    RemoteSetWidget* frame = openPage(QStringLiteral("dvr"), General);
    QVERIFY(frame);
    auto* general = page<GeneralPage>(General);
    // 25 hours ahead changes both the day and the hour, so a save that dropped either field would
    // miss the mark by far more than the minute allowed below.
    const QDateTime ahead = general->shownDateTime().addSecs(3600 + 24 * 3600);
    general->dateEdit()->setDate(ahead.date());
    general->timeEdit()->setTime(ahead.time());
    QTRY_VERIFY(frame->applyButton()->isEnabled());
    frame->applyButton()->click();
    QTRY_COMPARE(
        frame->statusLabel()->text(), KVLanguage::text(610) + QLatin1Char(' ') + KVLanguage::text(645));
    const QDateTime clock = QDateTime::fromMSecsSinceEpoch(
        KVAdapterControl::recorderClock(QStringLiteral("dvr")) / 1000, Qt::UTC);
    // Both clocks run on while the page saves, so the times can only be compared within a margin.
    QVERIFY(qAbs(clock.secsTo(ahead)) < 60);

    // Opened again, the page shows the recorder's new time.
    m_dialog->titleBar()->closeRequest();
    // Only the dialog goes; the device stays connected and is reused by openPage(). The new page
    // has no old widgets to read from and must show what the recorder returns.
    m_dialog.reset();
    QVERIFY(openPage(QStringLiteral("dvr"), General));
    QVERIFY(qAbs(page<GeneralPage>(General)->shownDateTime().secsTo(ahead)) < 60);
}

// Every language the recorder may name is shown whole, from its first letter.
void tst_SystemPages::languageNameShowsWhole()
{
    QVERIFY(openPage(QStringLiteral("dvr"), General));
    auto* general = page<GeneralPage>(General);
    QLineEdit* name = general->nameField();
    for (int language = 0; language <= 26; ++language) {
        QByteArray received = general->record();
        // The language byte sits at offset 64 in the 72-byte layout and at 72 in the longer one,
        // so the record's size decides where to write it.
        RecordFields::setU8(received, received.size() == 72 ? 64 : 72, quint8(language));
        general->showRecord(received);
        const QString shown = name->text();
        QVERIFY(!shown.isEmpty());
        // A line edit scrolls to keep its cursor in view, so a cursor left at the end would hide
        // the first letters of a long name.
        QCOMPARE(name->cursorPosition(), 0);
        // The text's room: the field less its frame and the line edit's own margins.
        QStyleOptionFrame option;
        option.initFrom(name);
        const QRect room = name->style()->subElementRect(QStyle::SE_LineEditContents, &option, name);
        QVERIFY2(room.width() - 4 >= name->fontMetrics().horizontalAdvance(shown),
            qPrintable(shown + QStringLiteral(" in ") + QString::number(room.width())));
    }
    shot(m_dialog.get(), QStringLiteral("general-language"));
}

void tst_SystemPages::pcTimeNeedsTheConfigurationRight()
{
    RemoteSetWidget* frame = openPage(QStringLiteral("dvr"), General);
    QVERIFY(frame);
    // The account the dialog logged in with may not change the configuration.
    reinterpret_cast<quint8*>(&frame->context()->info)[120] = 0;
    auto* general = page<GeneralPage>(General);
    // A day in microseconds, 86 400 000 000, does not fit into 32 bits, hence the cast before the
    // multiplication.
    const qint64 day = qint64(86400) * 1000000;
    // With the recorder 400 days behind, a clock set by the button would jump far ahead. The later
    // limit of one day allows for normal running but not for that jump.
    const qint64 behind = KVAdapterControl::recorderClock(QStringLiteral("dvr")) - 400 * day;
    QVERIFY(KVAdapterControl::setRecorderClock(QStringLiteral("dvr"), behind));
    general->pcTimeButton()->click();
    QCOMPARE(frame->statusLabel()->text(), KVLanguage::text(1474));
    QVERIFY(KVAdapterControl::recorderClock(QStringLiteral("dvr")) < behind + day);
}

void tst_SystemPages::pcTimeIsReportedInTheStatusLine()
{
    RemoteSetWidget* frame = openPage(QStringLiteral("dvr"), General);
    QVERIFY(frame);
    auto* general = page<GeneralPage>(General);
    // Cleared first, so the text found afterwards can only come from the click. It is checked
    // without waiting, so the report has to be there when click() returns.
    frame->statusLabel()->clear();
    general->pcTimeButton()->click();
    QVERIFY(frame->statusLabel()->text().endsWith(KVLanguage::text(645)));
    const QByteArray sent = KVAdapterControl::storedParameter(QStringLiteral("dvr"), 524, -1);
    QCOMPARE(int(RecordFields::u8(sent, 11)), QDate::currentDate().day());
}

// --- information and disks -------------------------------------------------------------------

void tst_SystemPages::informationCodeRowNeedsLettersAndDigits_data()
{
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<bool>("shown");
    // The row is shown only for a non-empty code made of letters and digits alone, up to 38
    // characters. The rows with 38 and 39 stand on either side of that limit.
    QTest::newRow("letters and digits") << QByteArray("AB12") << true;
    QTest::newRow("with a hyphen") << QByteArray("AB-12") << false;
    QTest::newRow("38 characters") << QByteArray(38, 'x') << true;
    QTest::newRow("39 characters") << QByteArray(39, 'x') << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void tst_SystemPages::informationCodeRowNeedsLettersAndDigits()
{
    QFETCH(QByteArray, code);
    QFETCH(bool, shown);
    // Set before seed(), because that call makes the connection and the login should already find
    // this byte in place.
    KVAdapterControl::setDeviceInfoByte(QStringLiteral("dvr"), 228, 0x40);
    QByteArray info = record(404);
    // The field is 64 bytes wide, so 39 characters are stored without being cut. The row vanishes
    // because of the page's own limit, not because of a shortened text.
    RecordFields::setText(info, 340, 64, QString::fromLatin1(code));
    seed(502, info);
    QVERIFY(openPage(QStringLiteral("dvr"), InFo));
    auto* infoPage = page<InFoPage>(InFo);
    QCOMPARE(infoPage->rowShown(14), shown);
    if (shown)
        QCOMPARE(infoPage->field(14)->text(), QString::fromLatin1(code));
}

void tst_SystemPages::informationNumberAndFlagTexts()
{
    QByteArray info = record(404);
    RecordFields::setU32(info, 40, 42);
    RecordFields::setText(info, 4, 36, QStringLiteral("Front door"));
    seed(502, info);
    QVERIFY(openPage(QStringLiteral("dvr"), InFo));
    auto* infoPage = page<InFoPage>(InFo);
    // The number is padded with zeros to six digits: 42 gives 000042.
    QCOMPARE(infoPage->field(0)->text(), QStringLiteral("000042"));
    QCOMPARE(infoPage->field(1)->text(), QStringLiteral("Front door"));
    QCOMPARE(infoPage->field(10)->text(), KVLanguage::text(1475));
    QVERIFY(shot(m_dialog->body(), QStringLiteral("information")));
}

void tst_SystemPages::diskCapacityText_data()
{
    QTest::addColumn<quint64>("value");
    QTest::addColumn<QString>("text");
    // The stored values count units of 1024 bytes if M is read as 2^20 bytes: 500 × 1024 = 512000
    // is divided by 1024 to give 500M, and 3 × 2^20 by 2^20 to give 3G. Zero keeps the M.
    QTest::newRow("three units of 2^20") << (quint64(3) << 20) << QStringLiteral("3G");
    QTest::newRow("500 units of 1024") << quint64(500 * 1024) << QStringLiteral("500M");
    QTest::newRow("zero") << quint64(0) << QStringLiteral("0M");
}

void tst_SystemPages::diskCapacityText()
{
    QFETCH(quint64, value);
    QFETCH(QString, text);
    QCOMPARE(HDDPage::capacityText(value), text);
}

void tst_SystemPages::diskRowsFollowTheItems()
{
    QByteArray items(80, '\0');
    QByteArray first = record(40);
    // Items are 40 bytes long with their size in front. Offset 8 holds the state, 24 the capacity,
    // here 3 × 2^20 for the text 3G, and 32 the value 12 that the last checked column shows with
    // its unit text.
    RecordFields::setU32(first, 4, 0x4);
    RecordFields::setU64(first, 8, 6);
    RecordFields::setU64(first, 24, quint64(3) << 20);
    RecordFields::setU64(first, 32, 12);
    QByteArray second = record(40);
    RecordFields::setU32(second, 4, 0x1);
    items = first + second; // the second disk's state 0: no row
    // Both items are sent and counted, so the single row in the table comes from the page skipping
    // the disk with state 0, not from a shorter list.
    seed(503, record(528), items, 2);
    QVERIFY(openPage(QStringLiteral("dvr"), HDD));
    QTableWidget* table = page<HDDPage>(HDD)->table();
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("3"));
    QCOMPARE(table->item(0, 1)->text(), QString());
    QCOMPARE(table->item(0, 2)->text(), QStringLiteral("3G"));
    QCOMPARE(table->item(0, 4)->text(), QStringLiteral("12") + KVLanguage::text(171));
    QVERIFY(shot(m_dialog->body(), QStringLiteral("disks")));
}

void tst_SystemPages::overwriteChoiceIsKept()
{
    QVERIFY(openPage(QStringLiteral("dvr"), HDD));
    auto* disks = page<HDDPage>(HDD);
    pickEntry(disks->overwriteList(), 5);
    QCOMPARE(disks->saveParams(), 0);
    // Closing the dialog and opening a new one on the same session makes the page load again, so
    // entry 5 can only come from the recorder and not from a widget that kept it.
    m_dialog->titleBar()->closeRequest();
    m_dialog.reset();
    QVERIFY(openPage(QStringLiteral("dvr"), HDD));
    QCOMPARE(page<HDDPage>(HDD)->overwriteList()->currentIndex(), 5);
}

// Supplies main() with a QApplication, which the widgets need. The include after it is required
// because the Q_OBJECT class is declared in a source file, so its generated code has to be
// compiled in this unit.
QTEST_MAIN(tst_SystemPages)
#include "tst_systempages.moc"
