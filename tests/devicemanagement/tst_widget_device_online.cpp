/*
 * Constructing the search dialog starts a search at once, and its answers arrive as events that
 * fill both a row model shared through the service locator and the dialog's own records. Tests
 * that need a finished list therefore wait until isSearching() turns false before they select,
 * click or edit rows. The later tests open the network settings of a row through editSettings()
 * and check what happens to the record, the list and the simulated recorder. Edition flags and
 * search timing are global state, which cleanup() resets after each test.
 */
#include "devicepagefixture.h"

#include "devicemanagement/widget_device_modify.h"
#include "devicemanagement/widget_device_online.h"
#include "platform/adapter/kvdeviceevent.h"
#include "platform/adapter/qkvadapterconstants.h"
#include "widgets/kvtableview.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

using namespace DevicePage;

// The LAN search dialog against the simulated LAN, and the network settings it applies.
class tst_Widget_Device_Online : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void firstSearchShowsRowsAtItsEndLaterOnesRowByRow();
    void refreshStopsTheSearchStillHeld();
    void identicalAnnouncementsShareTheFirstRecord();
    void recordsWithoutChannelsAreDropped();
    void clickedRowShowsItsDetails();
    void longDetailsShowTheirStart();
    void choosingRows_data();
    void choosingRows();
    void exitReturnsZeroAndLeavesTheSearchToTheCaller();
    void strayEventsAreIgnored();
    void doubleClickOnlyInTheGalvoEdition();
    void refusedApplyKeepsTheDialogAndCancelRestores();
    void appliedSettingsMoveTheRecorder();

private:
    // The model is not the dialog's own, so its rows can be counted even while the table has no
    // model set.
    static KVOnlineDevicesModel* rows() { return Model_ServiceLocator::onlineDevicesModel(); }
    static QPushButton* button(Widget_Device_Online* dialog, const char* name)
    {
        return part<QPushButton>(dialog, QLatin1String(name));
    }
    static QModelIndex rowOf(const QString& address);
    // Opens the settings of the row (Galvo edition) and runs act once the dialog is up.
    void editSettings(Widget_Device_Online* dialog, const QString& address,
        std::function<void(widget_device_modify*, Dialog_Base*)> act, int* result = nullptr);

    Client m_client;
};

void tst_Widget_Device_Online::initTestCase()
{
    QVERIFY(Client::setUpOnce());
}

void tst_Widget_Device_Online::cleanupTestCase()
{
    QKVAdapterRelease();
}

void tst_Widget_Device_Online::init()
{
    QVERIFY(m_client.start({ [] { storeDevice("Held", "10.4.0.5", 9000, "admin", "Gate-pass1", 4); } }));
}

void tst_Widget_Device_Online::cleanup()
{
    // Reset here rather than in the tests, because cleanup() also runs after a failed check and
    // the next test would otherwise inherit the flags and the slow timing.
    Model_ServiceLocator::appSettings()->isGalvo = false;
    Model_ServiceLocator::appSettings()->isObrant = false;
    KVAdapterControl::setTiming(2, 20, 80, 2);
    m_client.stop();
}

// Finds the row by the address of its device and returns the index in column 2, or an invalid
// index when no row matches. Tests use the invalid result to show that a recorder is absent.
QModelIndex tst_Widget_Device_Online::rowOf(const QString& address)
{
    for (int row = 0; row < rows()->rowCount(); ++row) {
        if (rows()->deviceAt(rows()->index(row, 0))->Address == address)
            return rows()->index(row, 2);
    }
    return {};
}

void tst_Widget_Device_Online::firstSearchShowsRowsAtItsEndLaterOnesRowByRow()
{
    // Answers far enough apart for each row to be looked at before the next one comes.
    KVAdapterControl::setTiming(2, 20, 80, 500);
    Widget_Device_Online dialog;
    // Creating the spy after the dialog misses nothing: the answers come as events, and no event
    // loop has run since the constructor.
    QSignalSpy inserted(rows(), &QAbstractItemModel::rowsInserted);
    QVERIFY(!button(&dialog, "m_pBtnRefresh")->isEnabled());
    QVERIFY(!button(&dialog, "m_pBtnSelect")->isEnabled());
    QVERIFY(inserted.wait(5000));
    // Found, but not shown until the search ends.
    QVERIFY(dialog.isSearching());
    // The shared model has its first row by now, but the table is given the model only when the
    // first search ends.
    QVERIFY(!dialog.tableView()->model());
    QTRY_VERIFY_WITH_TIMEOUT(button(&dialog, "m_pBtnRefresh")->isEnabled(), 15000);
    QVERIFY(button(&dialog, "m_pBtnSelect")->isEnabled());
    QCOMPARE(dialog.tableView()->model(), rows());
    QCOMPARE(rows()->rowCount(), 3);
    QVERIFY(!dialog.isSearching());

    // The table stays on the list: the next search shows each row while it runs.
    dialog.refresh();
    // refresh() empties the list but leaves the model set on the table, which is why the next rows
    // show up one at a time.
    QCOMPARE(dialog.tableView()->model()->rowCount(), 0);
    QVERIFY(inserted.wait(5000));
    QVERIFY(dialog.isSearching());
    // Exactly one row can be expected only because the answers are spaced out at the top of the
    // test; with the usual timing more could have arrived by now.
    QCOMPARE(dialog.tableView()->model()->rowCount(), 1);
    QVERIFY(!button(&dialog, "m_pBtnRefresh")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(button(&dialog, "m_pBtnRefresh")->isEnabled(), 15000);
    QCOMPARE(dialog.tableView()->model()->rowCount(), 3);
    saveShot(&dialog, QStringLiteral("search-dialog"));
}

void tst_Widget_Device_Online::refreshStopsTheSearchStillHeld()
{
    KVAdapterControl::setTiming(2, 20, 80, 500);
    Widget_Device_Online dialog;
    // Waits for the first of three answers, so that refresh() hits a search with others still to
    // come.
    QTRY_COMPARE_WITH_TIMEOUT(rows()->rowCount(), 1, 10000);
    dialog.refresh();
    // The old search is stopped within refresh() itself, before any event is handled.
    QCOMPARE(KVAdapterControl::callsOf(QStringLiteral("QKVAdapterStopSearch")).size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isSearching(), 15000);
    // Only the second search's answers: none of the first is left to add its rows.
    QCOMPARE(rows()->rowCount(), 3);
    // The row of the first search must be gone as well: had it stayed, the count would be 1 + 3 =
    // 4.
    QCOMPARE(dialog.recordCount(), 3);
    const auto searches = KVAdapterControl::callsOf(QStringLiteral("QKVAdapterSearchDev"));
    const auto stops = KVAdapterControl::callsOf(QStringLiteral("QKVAdapterStopSearch"));
    QCOMPARE(searches.size(), 2);
    QCOMPARE(stops.size(), 2);
    // Each stop has to name the handle of its own search: the first comes from refresh(), the
    // second from the end of the second search.
    QCOMPARE(stops.at(0).handle, searches.at(0).handle);
    QCOMPARE(stops.at(1).handle, searches.at(1).handle);
}

void tst_Widget_Device_Online::identicalAnnouncementsShareTheFirstRecord()
{
    FoundDeviceInfo twin = announcement("10.4.0.77", 9000, 4, "First");
    KVAdapterControl::addLanAnnouncement(twin);
    // The two announcements now differ in nothing but the name.
    std::strcpy(twin.name, "Second");
    KVAdapterControl::addLanAnnouncement(twin);
    Widget_Device_Online dialog;
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isSearching(), 15000);
    QCOMPARE(rows()->rowCount(), 5);
    QCOMPARE(dialog.recordCount(), 5);
    // Rows 3 and 4 follow the three recorders of the simulated LAN. Both twins keep a row and a
    // record, which makes five of each, yet looking up either row gives the same pointer. The name
    // therefore plays no part in the match, and whatever is done to the record of the second row
    // happens to the first.
    const QModelIndex first = rows()->index(3, 0);
    const QModelIndex second = rows()->index(4, 0);
    QVERIFY(dialog.findRecord(first));
    QCOMPARE(dialog.findRecord(second), dialog.findRecord(first));
    QCOMPARE(dialog.findRecord(second)->name, QStringLiteral("First"));
}

void tst_Widget_Device_Online::recordsWithoutChannelsAreDropped()
{
    KVAdapterControl::addLanAnnouncement(announcement("10.4.0.78", 9000, 0));
    // Only a count of exactly 0 drops a record. With -1 the recorder stays, so the total is 3 + 1
    // = 4; a check for counts below 1 would break this.
    KVAdapterControl::addLanAnnouncement(announcement("10.4.0.79", 9000, -1));
    Widget_Device_Online dialog;
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isSearching(), 15000);
    QVERIFY(!rowOf(QStringLiteral("10.4.0.78")).isValid());
    QVERIFY(rowOf(QStringLiteral("10.4.0.79")).isValid());
    QCOMPARE(dialog.recordCount(), 4);
}

void tst_Widget_Device_Online::clickedRowShowsItsDetails()
{
    for (bool obrant : { false, true }) {
        // Set before the dialog is built, so that construction already sees the edition.
        Model_ServiceLocator::appSettings()->isObrant = obrant;
        Widget_Device_Online dialog;
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isSearching(), 15000);
        dialog.selectionChangedResponse(rowOf(QStringLiteral("10.4.0.3")));
        QCOMPARE(part<QLineEdit>(&dialog, QStringLiteral("m_pEdtIP"))->text(), QStringLiteral("10.4.0.3"));
        QCOMPARE(part<QLineEdit>(&dialog, QStringLiteral("m_pPort"))->text(), QStringLiteral("9000"));
        QCOMPARE(
            part<QLineEdit>(&dialog, QStringLiteral("m_pNetMask"))->text(), QStringLiteral("255.255.255.0"));
        QCOMPARE(
            part<QLineEdit>(&dialog, QStringLiteral("m_pMac"))->text(), QStringLiteral("02:4B:56:00:04:03"));
        QCOMPARE(part<QLineEdit>(&dialog, QStringLiteral("m_pIEPort"))->text(), QStringLiteral("80"));
        QCOMPARE(part<QLineEdit>(&dialog, QStringLiteral("m_pChannelNum"))->text(), QStringLiteral("8"));
        QCOMPARE(part<QLineEdit>(&dialog, QStringLiteral("m_pVersion"))->text(), QStringLiteral("V5.0.2"));
        // In the Obrant edition the name field stays empty although the recorder announces a name,
        // and the expected label text changes from 995 to 998.
        QCOMPARE(part<QLineEdit>(&dialog, QStringLiteral("m_pDevName"))->text(),
            obrant ? QString() : QStringLiteral("Yard NVR"));
        QVERIFY(dialog.findChild<QLabel*>() != nullptr);
        // Gathers the text of all labels, so the check does not depend on the object name of a
        // particular one.
        const QStringList labels = [&dialog] {
            QStringList texts;
            for (QLabel* label : dialog.findChildren<QLabel*>())
                texts << label->text();
            return texts;
        }();
        QVERIFY(labels.contains(KVLanguage::text(obrant ? 998 : 995)));
        // An invalid index changes nothing.
        dialog.selectionChangedResponse({});
        QCOMPARE(part<QLineEdit>(&dialog, QStringLiteral("m_pEdtIP"))->text(), QStringLiteral("10.4.0.3"));
    }
}

void tst_Widget_Device_Online::longDetailsShowTheirStart()
{
    Widget_Device_Online dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isSearching(), 15000);
    dialog.selectionChangedResponse(rowOf(QStringLiteral("10.4.0.5")));
    // QLineEdit::setText() leaves the cursor behind the last character, so the dialog has to move
    // it back after filling the field.
    auto* version = part<QLineEdit>(&dialog, QStringLiteral("m_pVersion"));
    QCOMPARE(version->text(), QStringLiteral("V4.1.0 build 160302"));
    // A field narrower than its text shows it from where its cursor stands: at the start.
    QCOMPARE(version->cursorPosition(), 0);
}

void tst_Widget_Device_Online::choosingRows_data()
{
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<int>("note"); // 0: ends with 1
    QTest::newRow("nothing selected") << QStringList() << 1000;
    QTest::newRow("only held rows") << QStringList { "10.4.0.5" } << 999;
    QTest::newRow("held rows go along with new ones")
        << QStringList { "10.4.0.3", "10.4.0.5", "10.4.0.4" } << 0;
}

void tst_Widget_Device_Online::choosingRows()
{
    QFETCH(QStringList, addresses);
    QFETCH(int, note);
    auto* dialog = new Widget_Device_Online;
    Dialog_Base shell(dialog, QStringLiteral("Search"), nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isSearching(), 15000);
    // Select adds to what is already selected, and Rows widens each index to its whole row. A flag
    // that clears first would leave just the last address.
    for (const QString& address : addresses)
        dialog->tableView()->selectionModel()->select(
            rowOf(address), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QSignalSpy done(dialog, &Widget_DialogBase::doneRequest);
    dialog->select();
    // A refused choice leaves the dialog open: no doneRequest is sent and the user gets a note.
    if (note) {
        QCOMPARE(done.size(), 0);
        QTRY_VERIFY(shownNotes().contains(KVLanguage::text(note)));
        return;
    }
    QCOMPARE(done.size(), 1);
    QCOMPARE(done.first().at(0).value<ResultType>(), Accept);
    QStringList chosen;
    for (KVDevice* device : dialog->chosenDevices)
        chosen << device->Address;
    QCOMPARE(chosen, addresses);
}

void tst_Widget_Device_Online::exitReturnsZeroAndLeavesTheSearchToTheCaller()
{
    // A search that is still running when the user leaves.
    KVAdapterControl::setTiming(2, 20, 80, 2000);
    auto* dialog = new Widget_Device_Online;
    Dialog_Base shell(dialog, QStringLiteral("Search"), nullptr);
    // The click is queued because exec() does not return until the dialog is left.
    QTimer::singleShot(0, dialog, [dialog] { button(dialog, "m_pBtnExit")->click(); });
    QCOMPARE(shell.exec(), 0);
    QVERIFY(shell.m_pResult == nullptr);
    // Leaving the dialog does not end the search. Whoever opened it has to call stopSearch(), and
    // the single stop recorded below shows that the exit button issued none of its own.
    QVERIFY(dialog->isSearching());
    dialog->stopSearch();
    const auto stops = KVAdapterControl::callsOf(QStringLiteral("QKVAdapterStopSearch"));
    QCOMPARE(stops.size(), 1);
    QCOMPARE(stops.first().handle,
        KVAdapterControl::callsOf(QStringLiteral("QKVAdapterSearchDev")).first().handle);
    QVERIFY(!dialog->isSearching());
}

void tst_Widget_Device_Online::strayEventsAreIgnored()
{
    Widget_Device_Online dialog;
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isSearching(), 15000);
    const int before = dialog.recordCount();
    const FoundDeviceInfo found = announcement("10.4.0.90", 9000, 4);
    // The payload is a complete record, so the event of the other type can be turned away for its
    // type alone, and the shortened one for its length alone.
    const QByteArray payload(reinterpret_cast<const char*>(&found), sizeof found);
    // Another type with a found-device payload, a bare event of the search's type, a record
    // too short to be one, and an event of nobody's.
    QCoreApplication::postEvent(&dialog, new KVDeviceEvent(KVEventUpgradeProgress, 0, &dialog, payload));
    QCoreApplication::postEvent(&dialog, new QEvent(QEvent::Type(KVEventLanSearch)));
    QCoreApplication::postEvent(&dialog, new KVDeviceEvent(KVEventLanSearch, 0, &dialog, payload.left(100)));
    QCoreApplication::postEvent(&dialog, new QEvent(QEvent::Type(QEvent::User + 77)));
    // Delivers the queued events before returning, so the counts can be compared without waiting.
    // Qt deletes posted events itself, which is why they are created with new and never freed
    // here.
    QCoreApplication::sendPostedEvents(&dialog);
    QCOMPARE(dialog.recordCount(), before);
    QCOMPARE(rows()->rowCount(), before);
    QVERIFY(button(&dialog, "m_pBtnRefresh")->isEnabled());
}

// The hook is registered first, because ModifyDeviceInfo() comes back only after the settings
// dialog has closed. That makes it the duty of act to close the dialog, by cancel() or a
// successful Modify(). If result is given, it receives 1 when the hook ran and 0 when it did not.
void tst_Widget_Device_Online::editSettings(Widget_Device_Online* dialog, const QString& address,
    std::function<void(widget_device_modify*, Dialog_Base*)> act, int* result)
{
    bool ran = false;
    onNextDialog<widget_device_modify>([&ran, act](widget_device_modify* body, Dialog_Base* shell) {
        ran = true;
        act(body, shell);
    });
    dialog->ModifyDeviceInfo(rowOf(address));
    if (result)
        *result = ran ? 1 : 0;
}

void tst_Widget_Device_Online::doubleClickOnlyInTheGalvoEdition()
{
    Widget_Device_Online dialog;
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isSearching(), 15000);
    // Starts at a value that editSettings() never stores, so a 1 can only come from the hook
    // having run.
    int opened = -1;
    // Outside the edition nothing opens (the call returns at once).
    dialog.ModifyDeviceInfo(rowOf(QStringLiteral("10.4.0.3")));
    // The dialog already exists, so the edition has to be looked up at each call and not
    // remembered from construction.
    Model_ServiceLocator::appSettings()->isGalvo = true;
    editSettings(
        &dialog, QStringLiteral("10.4.0.3"), [](widget_device_modify* body, Dialog_Base*) { body->cancel(); },
        &opened);
    QCOMPARE(opened, 1);
}

void tst_Widget_Device_Online::refusedApplyKeepsTheDialogAndCancelRestores()
{
    Model_ServiceLocator::appSettings()->isGalvo = true;
    Widget_Device_Online dialog;
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isSearching(), 15000);
    OnlineDeviceInfo* record = dialog.findRecord(rowOf(QStringLiteral("10.4.0.3")));
    QVERIFY(record);
    bool stayedOpen = false;
    editSettings(
        &dialog, QStringLiteral("10.4.0.3"), [&stayedOpen](widget_device_modify* body, Dialog_Base* shell) {
            saveShot(shell, QStringLiteral("network-settings"));
            part<QLineEdit>(body, QStringLiteral("m_EditIP"))->setText(QStringLiteral("10.4.0.33"));
            part<QLineEdit>(body, QStringLiteral("m_EditName"))->setText(QStringLiteral("admin"));
            // A wrong password: the recorder refuses.
            part<QLineEdit>(body, QStringLiteral("m_EditPwd"))->setText(QStringLiteral("wrong"));
            body->Modify();
            // Read between Modify() and cancel(), since cancel() closes the shell in any case.
            stayedOpen = shell->isVisible();
            body->cancel();
        });
    QVERIFY(stayedOpen);
    QVERIFY(shownNotes().contains(KVLanguage::text(1768)));
    // One call reached the adapter, so the refusal came from the recorder and not from a check in
    // the form.
    QCOMPARE(KVAdapterControl::callsOf(QStringLiteral("QKVAdapterSetNewDevInfo")).size(), 1);
    QCOMPARE(record->address, QStringLiteral("10.4.0.3"));
    QCOMPARE(record->userName, QString());
    // Still the old list: a refusal neither empties it nor starts another search.
    QCOMPARE(rows()->rowCount(), 3);
}

void tst_Widget_Device_Online::appliedSettingsMoveTheRecorder()
{
    Model_ServiceLocator::appSettings()->isGalvo = true;
    Widget_Device_Online dialog;
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isSearching(), 15000);
    int result = 0;
    bool closed = false;
    editSettings(
        &dialog, QStringLiteral("10.4.0.3"),
        [&closed](widget_device_modify* body, Dialog_Base* shell) {
            part<QLineEdit>(body, QStringLiteral("m_EditIP"))->setText(QStringLiteral("10.4.0.33"));
            part<QLineEdit>(body, QStringLiteral("m_EditMediaPort"))->setText(QStringLiteral("9100"));
            part<QLineEdit>(body, QStringLiteral("m_EditName"))->setText(QStringLiteral("admin"));
            part<QLineEdit>(body, QStringLiteral("m_EditPwd"))->setText(QStringLiteral("Nvr-pass1"));
            body->Modify();
            // No cancel() here: a successful Modify() has to close the shell by itself. The flag
            // also stays false if the form never came up.
            closed = !shell->isVisible();
        },
        &result);
    QVERIFY(closed);
    QVERIFY(shownNotes().contains(KVLanguage::text(645)));
    // The list was emptied and a new search finds the recorder where it is now.
    QVERIFY(!button(&dialog, "m_pBtnRefresh")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isSearching(), 15000);
    QVERIFY(!rowOf(QStringLiteral("10.4.0.3")).isValid());
    const QModelIndex moved = rowOf(QStringLiteral("10.4.0.33"));
    QVERIFY(moved.isValid());
    // Address and port both come from the new announcement, which shows that the recorder itself
    // took the settings and not just the dialog's record.
    QCOMPARE(int(rows()->deviceAt(moved)->Port), 9100);

    // Added there, it logs in.
    auto device = std::make_unique<KVDevice>();
    device->Name = QStringLiteral("Moved");
    device->Address = QStringLiteral("10.4.0.33");
    device->Port = 9100;
    device->User = QStringLiteral("admin");
    device->Password = QStringLiteral("Nvr-pass1");
    // Kept before release() hands the device over, as the unique_ptr is null afterwards and the
    // status still has to be followed.
    KVDevice* added = device.get();
    QCOMPARE(Client::devices()->addDevice(device.release(), true), 0);
    // Logging in takes place in the background, so the status is polled for up to 15 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(int(added->status()), int(DEV_LOGIN), 15000);
}

QTEST_MAIN(tst_Widget_Device_Online)
#include "tst_widget_device_online.moc"
