/*
 * Exercises the device page through its own widgets: rows are selected by device name, buttons are
 * clicked, and the outcome is read from button states, the device list, the database and the
 * recorded adapter calls. Before each test init() starts a client holding Yard and Shop, shows a
 * fresh page and waits for both logins; cleanup() takes the page down before the client. Dialogs
 * and questions run inside the call that opens them, so their handler has to be queued with
 * onNextDialog or answerNextQuestion before that call. Where one dialog opens another, the inner
 * handler is queued from within the outer one.
 */
#include "devicepagefixture.h"

#include "devicemanagement/widget_device_add.h"
#include "devicemanagement/widget_device_online.h"
#include "devicemanagement/widget_devicemanagement.h"
#include "users/kvusersmodel.h"
#include "widgets/kvtableview.h"

#include <QFile>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSortFilterProxyModel>

using namespace DevicePage;

// The device page driven as a user does, over the simulated fleet.
class tst_Widget_DeviceManagement : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void remoteConfigurationNeedsOneLoggedInDeviceAndTheRight();
    void remoteConfigurationOpensOnlyForALoggedInDevice();
    void loginReportDecidesWhateverRowIsSelected();
    void addedDeviceEnablesRemoteConfigurationWhenItLogsIn();
    void userChangeClearsTheSelection();
    void withoutDeviceRightsNothingChanges();
    void oneFoundDeviceIsAddedWithItsAddressAndPort();
    void severalFoundDevicesAreNamedAddressAndPort();
    void modifyRenamesAndKeepsRemoteConfiguration();
    void deleteAsksOnceAndAgainPerBusyDevice();
    void sortedRowsMapBackToTheirDevices();
    void userAddsModifiesAndDeletesARecorderOfTheDemoFleet();

private:
    void select(const QStringList& names);
    // Looks the button up in the current m_page on every call, so it keeps working after a test
    // has replaced the page.
    QPushButton* button(const char* name) const
    {
        return part<QPushButton>(m_page.get(), QLatin1String(name));
    }
    // Static, so it can be handed to the client's start as a plain function. The order matters:
    // Yard becomes row 0 and Shop row 1, which the sorting test relies on.
    static void storeFleet()
    {
        storeDevice("Yard", "10.4.0.3", 9000, "admin", "Nvr-pass1", 8);
        storeDevice("Shop", "10.4.0.4", 9000, "admin", "Dvr-pass1", 4);
    }

    Client m_client;
    // Held by pointer because the page has to be destroyed before the client stops, and one test
    // rebuilds both halfway. Declared after m_client, it is also destroyed first.
    std::unique_ptr<Widget_DeviceManagement> m_page;
};

void tst_Widget_DeviceManagement::initTestCase()
{
    // A failure here makes Qt Test skip all test functions, since none can run without this setup.
    QVERIFY(Client::setUpOnce());
}

void tst_Widget_DeviceManagement::cleanupTestCase()
{
    QKVAdapterRelease();
}

void tst_Widget_DeviceManagement::init()
{
    // The fleet is stored as the client starts, before the page exists, so the page finds both
    // devices when it is built.
    QVERIFY(m_client.start({ storeFleet }));
    m_page = std::make_unique<Widget_DeviceManagement>();
    m_page->resize(921, 510);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    // Logins complete asynchronously. Tests check the remote button straight after selecting a
    // row, without waiting, so both devices must be logged in before the test body begins.
    QTRY_COMPARE_WITH_TIMEOUT(int(Client::device(QStringLiteral("Yard"))->status()), int(DEV_LOGIN), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(int(Client::device(QStringLiteral("Shop"))->status()), int(DEV_LOGIN), 15000);
}

void tst_Widget_DeviceManagement::cleanup()
{
    // The opener is static and outlives the page. Emptying it drops the lambda that holds a
    // reference to a test's local list, which is gone once that test returns.
    Widget_DeviceManagement::setRemoteConfigOpener({});
    m_page.reset();
    m_client.stop();
}

// Selects whole rows by the name in column 1 of the view's model, so it works in whatever order
// the rows are shown. With { Yard, Shop } Yard becomes the current row and Shop is added to the
// selection. An unknown name is passed over silently, and an empty list just clears the selection.
void tst_Widget_DeviceManagement::select(const QStringList& names)
{
    KvTableView* table = m_page->deviceTable();
    // This removes the selection but leaves the current index where it was; the first match below
    // moves it.
    table->clearSelection();
    QAbstractItemModel* model = table->model();
    bool first = true;
    for (const QString& name : names) {
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, 1).data().toString() != name)
                continue;
            const QModelIndex index = model->index(row, 1);
            // The first match clears and becomes current; later ones use Select without Clear, or
            // each would throw out the row before it.
            if (first)
                table->selectionModel()->setCurrentIndex(
                    index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            else
                table->selectionModel()->select(
                    index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            // Cleared at the first match, not after the first name: if the first name is missing,
            // the next one found becomes current.
            first = false;
        }
    }
}

// Walks the selection rules: no row disables all three buttons, one logged-in device enables them,
// two rows leave just Delete. A lost login and then a user without rights are tried on a single
// row.
void tst_Widget_DeviceManagement::remoteConfigurationNeedsOneLoggedInDeviceAndTheRight()
{
    QVERIFY(!button("m_pBtnRemote")->isEnabled());
    QVERIFY(!button("m_pBtnModify")->isEnabled());
    QVERIFY(!button("m_pBtnDelete")->isEnabled());
    select({ QStringLiteral("Yard") });
    QVERIFY(button("m_pBtnRemote")->isEnabled());
    QVERIFY(button("m_pBtnModify")->isEnabled());
    QVERIFY(button("m_pBtnDelete")->isEnabled());
    saveShot(m_page.get(), QStringLiteral("device-page"));
    select({ QStringLiteral("Yard"), QStringLiteral("Shop") });
    QVERIFY(!button("m_pBtnRemote")->isEnabled());
    QVERIFY(!button("m_pBtnModify")->isEnabled());
    QVERIFY(button("m_pBtnDelete")->isEnabled());
    // A device that is not logged in.
    KVAdapterControl::setRecorderOnline(QStringLiteral("nvr"), false);
    // The lost connection is noticed with a delay. Any state other than DEV_LOGIN will do, and the
    // row is selected again afterwards so that the buttons are judged against the new state.
    QTRY_VERIFY(Client::device(QStringLiteral("Yard"))->status() != DEV_LOGIN);
    select({ QStringLiteral("Yard") });
    QVERIFY(!button("m_pBtnRemote")->isEnabled());
    // An operator without rights on the device.
    Client::logIn(KVUserType_Operator, 77);
    // Shop's recorder was left online, so the disabled buttons come from the operator's rights and
    // not from the device's state.
    select({ QStringLiteral("Shop") });
    QVERIFY(!button("m_pBtnRemote")->isEnabled());
    QVERIFY(!button("m_pBtnModify")->isEnabled());
    QVERIFY(!button("m_pBtnDelete")->isEnabled());
}

void tst_Widget_DeviceManagement::remoteConfigurationOpensOnlyForALoggedInDevice()
{
    // Collects the devices passed to the opener, which stands in for the real configuration
    // window.
    QList<KVDevice*> opened;
    Widget_DeviceManagement::setRemoteConfigOpener([&opened](KVDevice* device) { opened << device; });
    select({ QStringLiteral("Shop") });
    button("m_pBtnRemote")->click();
    QCOMPARE(opened, QList<KVDevice*>({ Client::device(QStringLiteral("Shop")) }));
    KVAdapterControl::setRecorderOnline(QStringLiteral("dvr"), false);
    QTRY_VERIFY(Client::device(QStringLiteral("Shop"))->status() != DEV_LOGIN);
    // Calling the method directly goes past the button's enabled state, so the refusal has to come
    // from the method itself: the list stays at one entry and a note appears.
    m_page->remoteConfiguration();
    QCOMPARE(opened.size(), 1);
    QVERIFY(shownNotes().contains(KVLanguage::text(941)));
}

// A login report sets the remote button by its argument alone. Two rows are selected, which had
// disabled the button, yet true enables it and false disables it again.
void tst_Widget_DeviceManagement::loginReportDecidesWhateverRowIsSelected()
{
    select({ QStringLiteral("Yard"), QStringLiteral("Shop") });
    QVERIFY(!button("m_pBtnRemote")->isEnabled());
    m_page->deviceLoginStatus(true);
    QVERIFY(button("m_pBtnRemote")->isEnabled());
    m_page->deviceLoginStatus(false);
    QVERIFY(!button("m_pBtnRemote")->isEnabled());
}

void tst_Widget_DeviceManagement::addedDeviceEnablesRemoteConfigurationWhenItLogsIn()
{
    // With these timings Gate's login is still outstanding when the add dialog has closed; the
    // check for a disabled button below depends on that gap.
    KVAdapterControl::setTiming(150, 20, 80, 2);
    select({ QStringLiteral("Shop") });
    QVERIFY(button("m_pBtnRemote")->isEnabled());
    onNextDialog<Widget_Device_Add>([](Widget_Device_Add* body, Dialog_Base* shell) {
        saveShot(shell, QStringLiteral("add-dialog"));
        part<QLineEdit>(body, QStringLiteral("NknlineEdit"))->setText(QStringLiteral("Gate"));
        part<QLineEdit>(body, QStringLiteral("IpAddresslineEdit"))->setText(QStringLiteral("10.4.0.5"));
        part<QLineEdit>(body, QStringLiteral("PortlineEdit"))->setText(QStringLiteral("9000"));
        part<QLineEdit>(body, QStringLiteral("UserNamelineEdit"))->setText(QStringLiteral("admin"));
        part<QLineEdit>(body, QStringLiteral("PassWordlineEdit"))->setText(QStringLiteral("Gate-pass1"));
        // Return in the password field submits the form, which covers the keyboard path; other
        // tests call addDevice() instead.
        QTest::keyClick(part<QLineEdit>(body, QStringLiteral("PassWordlineEdit")), Qt::Key_Return);
    });
    button("m_pBtnAdd")->click();
    KVDevice* gate = Client::device(QStringLiteral("Gate"));
    // Guards the gate->status() call below: the lookup result must not be null before it is used.
    QVERIFY(gate);
    QCOMPARE(Client::devices()->rowCount(), 3);
    // Adding a device switches the button off even though the selected Shop is logged in. It stays
    // off until the new device reports.
    QVERIFY(!button("m_pBtnRemote")->isEnabled());
    // Shop is still the selected row; Gate's login decides.
    QTRY_COMPARE_WITH_TIMEOUT(int(gate->status()), int(DEV_LOGIN), 15000);
    QVERIFY(button("m_pBtnRemote")->isEnabled());
    QCOMPARE(m_client.neighbours->count(QStringLiteral("writeAddDeviceLog:Gate")), 1);
}

void tst_Widget_DeviceManagement::userChangeClearsTheSelection()
{
    select({ QStringLiteral("Yard") });
    QVERIFY(button("m_pBtnModify")->isEnabled());
    // The super user holds the rights, so the three buttons disabled below are due to the emptied
    // selection; Add, which needs no selection, stays enabled.
    Client::logIn(KVUserType_Super, 1);
    emit Model_ServiceLocator::usersModel()->curUserChangeSingal();
    QVERIFY(!m_page->deviceTable()->selectionModel()->hasSelection());
    QVERIFY(!button("m_pBtnModify")->isEnabled());
    QVERIFY(!button("m_pBtnDelete")->isEnabled());
    QVERIFY(!button("m_pBtnRemote")->isEnabled());
    QVERIFY(button("m_pBtnAdd")->isEnabled());
    Client::logIn(KVUserType_Operator, 77);
    // For the operator Add and Online Device go off as well: they depend on rights and not on
    // selected rows.
    emit Model_ServiceLocator::usersModel()->curUserChangeSingal();
    QVERIFY(!button("m_pBtnAdd")->isEnabled());
    QVERIFY(!button("m_pBtnOnlineDevice")->isEnabled());
}

void tst_Widget_DeviceManagement::withoutDeviceRightsNothingChanges()
{
    Client::logIn(KVUserType_Operator, 77);
    // A second page, built after the operator has logged in, so its initial button state has to
    // come from the current user without any change signal.
    Widget_DeviceManagement page;
    QVERIFY(!part<QPushButton>(&page, QStringLiteral("m_pBtnAdd"))->isEnabled());
    QVERIFY(!part<QPushButton>(&page, QStringLiteral("m_pBtnOnlineDevice"))->isEnabled());
    // Gives modifyDevice() a current device, so the refusal cannot be put down to an empty
    // selection.
    page.deviceTable()->setCurrentIndex(page.deviceTable()->model()->index(0, 1));
    // A double-click still reaches modify: refused with a note, no dialog.
    page.modifyDevice();
    QVERIFY(shownNotes().contains(KVLanguage::text(937)));
}

void tst_Widget_DeviceManagement::oneFoundDeviceIsAddedWithItsAddressAndPort()
{
    onNextDialog<Widget_Device_Online>([](Widget_Device_Online* search, Dialog_Base*) {
        // The search runs asynchronously and the rows are complete only when it ends.
        QTRY_VERIFY_WITH_TIMEOUT(!search->isSearching(), 15000);
        QAbstractItemModel* rows = search->tableView()->model();
        for (int row = 0; row < rows->rowCount(); ++row) {
            // The row is found by its address in column 2, so the order in which devices answered
            // does not matter.
            if (rows->index(row, 2).data().toString() == QLatin1String("10.4.0.5"))
                search->tableView()->selectRow(row);
        }
        // Queued from inside the search dialog's handler, just before select() opens the add
        // dialog on top of it.
        onNextDialog<Widget_Device_Add>([](Widget_Device_Add* body, Dialog_Base*) {
            auto* address = part<QLineEdit>(body, QStringLiteral("IpAddresslineEdit"));
            auto* port = part<QLineEdit>(body, QStringLiteral("PortlineEdit"));
            QCOMPARE(address->text(), QStringLiteral("10.4.0.5"));
            // Address and port come from the search result and are locked; name and account are
            // left for the user to fill in.
            QVERIFY(!address->isEnabled());
            QCOMPARE(port->text(), QStringLiteral("9000"));
            QVERIFY(!port->isEnabled());
            QCOMPARE(part<QLineEdit>(body, QStringLiteral("ChanelsEdit"))->text(), QStringLiteral("4"));
            part<QLineEdit>(body, QStringLiteral("NknlineEdit"))->setText(QStringLiteral("Gate"));
            part<QLineEdit>(body, QStringLiteral("UserNamelineEdit"))->setText(QStringLiteral("admin"));
            part<QLineEdit>(body, QStringLiteral("PassWordlineEdit"))->setText(QStringLiteral("Gate-pass1"));
            body->addDevice();
        });
        search->select();
    });
    button("m_pBtnOnlineDevice")->click();
    KVDevice* gate = Client::device(QStringLiteral("Gate"));
    QVERIFY(gate);
    QCOMPARE(gate->Address, QStringLiteral("10.4.0.5"));
    QCOMPARE(unsigned(gate->ChannelNum), 4u);
    QTRY_COMPARE_WITH_TIMEOUT(int(gate->status()), int(DEV_LOGIN), 15000);
    // The whole path from search to stored device costs a single search call.
    QCOMPARE(KVAdapterControl::callsOf(QStringLiteral("QKVAdapterSearchDev")).size(), 1);
}

void tst_Widget_DeviceManagement::severalFoundDevicesAreNamedAddressAndPort()
{
    // Four found, two of them (Yard and Shop) held already; the fourth does not answer logins.
    KVAdapterControl::addLanAnnouncement(announcement("10.4.0.6", 9000, 4));
    onNextDialog<Widget_Device_Online>([](Widget_Device_Online* search, Dialog_Base*) {
        QTRY_VERIFY_WITH_TIMEOUT(!search->isSearching(), 15000);
        // In this mode each selectRow() adds to the selection; otherwise a later call could
        // replace the earlier row.
        search->tableView()->setSelectionMode(QAbstractItemView::MultiSelection);
        for (int row = 0; row < 4; ++row)
            search->tableView()->selectRow(row);
        onNextDialog<Widget_Device_Add>([](Widget_Device_Add* body, Dialog_Base*) {
            // With several devices there is no single name, address or port to edit, so these
            // fields are locked and the focus starts at the user name. The one account entered is
            // used for every device added.
            QVERIFY(!part<QLineEdit>(body, QStringLiteral("NknlineEdit"))->isEnabled());
            QVERIFY(!part<QLineEdit>(body, QStringLiteral("IpAddresslineEdit"))->isEnabled());
            QVERIFY(!part<QLineEdit>(body, QStringLiteral("PortlineEdit"))->isEnabled());
            QCOMPARE(body->focusWidget(), part<QLineEdit>(body, QStringLiteral("UserNamelineEdit")));
            part<QLineEdit>(body, QStringLiteral("UserNamelineEdit"))->setText(QStringLiteral("admin"));
            part<QLineEdit>(body, QStringLiteral("PassWordlineEdit"))->setText(QStringLiteral("Gate-pass1"));
            body->addDevice();
        });
        search->select();
    });
    // Created after init() has finished, so refreshes from the start of the fleet are not counted.
    QSignalSpy refreshed(Client::devices(), &KVDevicesModel::refresh);
    button("m_pBtnOnlineDevice")->click();
    QStringList names;
    for (KVDevice* device : Client::devices()->devices())
        names << device->Name;
    QCOMPARE(names, QStringList({ "Yard", "Shop", "10.4.0.5:9000", "10.4.0.6:9000" }));
    QVERIFY(shownNotes().isEmpty());
    // Added together: one announcement of both.
    int together = 0;
    // Logins may announce refreshes too, so just those of kind DevicesChanged carrying two devices
    // count. Adding one at a time would give two lists of one device and leave the total at 0.
    for (const QList<QVariant>& arguments : std::as_const(refreshed)) {
        if (arguments.at(1).toInt() == KVDevicesModel::DevicesChanged
            && arguments.at(0).value<QList<KVDevice*>>().size() == 2)
            ++together;
    }
    QCOMPARE(together, 1);
    // Waits for this device alone, because the other one never completes a login.
    QTRY_COMPARE_WITH_TIMEOUT(
        int(Client::device(QStringLiteral("10.4.0.5:9000"))->status()), int(DEV_LOGIN), 15000);
}

void tst_Widget_DeviceManagement::modifyRenamesAndKeepsRemoteConfiguration()
{
    select({ QStringLiteral("Yard") });
    QVERIFY(button("m_pBtnRemote")->isEnabled());
    // Changes the name and leaves the other fields as the dialog filled them.
    onNextDialog<Widget_Device_Add>([](Widget_Device_Add* body, Dialog_Base*) {
        part<QLineEdit>(body, QStringLiteral("NknlineEdit"))->setText(QStringLiteral("Yard North"));
        body->addDevice();
    });
    m_page->modifyDevice();
    KVDevice* yard = Client::device(QStringLiteral("Yard North"));
    QVERIFY(yard);
    // Read back from the table by ID, which shows that the existing record was renamed and not
    // just the object in memory.
    QCOMPARE(DeviceListTest::text(QStringLiteral("SELECT Name FROM TDevice WHERE ID = ?"), { yard->ID }),
        QStringLiteral("Yard North"));
    // Checked without waiting: a rename that dropped the login, even briefly, would show up here.
    QVERIFY(button("m_pBtnRemote")->isEnabled());
    QCOMPARE(int(yard->status()), int(DEV_LOGIN));
}

void tst_Widget_DeviceManagement::deleteAsksOnceAndAgainPerBusyDevice()
{
    // Makes Shop count as busy, which brings up a question of its own on top of the page's.
    m_client.neighbours->busyNames = { QStringLiteral("Shop") };
    select({ QStringLiteral("Yard"), QStringLiteral("Shop") });
    int asked = 0;
    // Yes to the page's question, no to the busy device's.
    answerNextQuestion(
        true, [&asked] { answerNextQuestion(false, {}, &asked); }, &asked);
    // The page's question is answered yes, making asked 1, and its callback queues the no for the
    // next one. Yard goes without further asking; Shop's question makes asked 2 and the no keeps
    // it.
    button("m_pBtnDelete")->click();
    QCOMPARE(asked, 2);
    QStringList names;
    for (KVDevice* device : Client::devices()->devices())
        names << device->Name;
    QCOMPARE(names, QStringList({ "Shop" }));

    // Cancelled at the page's question: nothing goes.
    select({ QStringLiteral("Shop") });
    asked = 0;
    answerNextQuestion(false, {}, &asked);
    button("m_pBtnDelete")->click();
    // One question, not two: after a no at the page's question the busy device is not asked about
    // at all.
    QCOMPARE(asked, 1);
    QCOMPARE(Client::devices()->rowCount(), 1);
}

void tst_Widget_DeviceManagement::sortedRowsMapBackToTheirDevices()
{
    KvTableView* table = m_page->deviceTable();
    // Before any click the rows keep the device list's order.
    QCOMPARE(table->model()->index(0, 1).data().toString(), QStringLiteral("Yard"));
    // Sorts by name as a header click would: "Shop" comes before "Yard", so Shop moves from row 1
    // to row 0.
    table->horizontalHeader()->setSortIndicator(1, Qt::AscendingOrder);
    QCOMPARE(table->model()->index(0, 1).data().toString(), QStringLiteral("Shop"));
    table->selectionModel()->setCurrentIndex(
        table->model()->index(0, 1), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Row 0 of the view is now row 1 of the device list. Using the view's row unmapped would
    // return Yard here, and the delete below would remove the wrong device.
    QCOMPARE(m_page->currentDevice(), Client::device(QStringLiteral("Shop")));
    answerNextQuestion(true);
    m_page->deleteDevice();
    QCOMPARE(Client::devices()->rowCount(), 1);
    QVERIFY(Client::device(QStringLiteral("Yard")));
}

void tst_Widget_DeviceManagement::userAddsModifiesAndDeletesARecorderOfTheDemoFleet()
{
    // init() has already started the usual fleet; it is taken down in the same order as in
    // cleanup(), page first.
    m_page.reset();
    m_client.stop();
    QFile demo(QStringLiteral(KV_DEMO_FLEET));
    QVERIFY(demo.open(QIODevice::ReadOnly));
    // No store function is passed, so the device table starts empty and the rows counted below
    // come from this test's own actions.
    QVERIFY(m_client.start({}, demo.readAll()));
    // Keeps the login pending long enough to read the icon from before it further down.
    KVAdapterControl::setTiming(150, 20, 80, 2);
    // The timing is shared by later tests, so a guard restores it even when a failed check returns
    // early.
    const auto quickAgain = qScopeGuard([] { KVAdapterControl::setTiming(2, 20, 80, 2); });
    m_page = std::make_unique<Widget_DeviceManagement>();
    m_page->resize(921, 510);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    // Sends a real mouse click to the middle of the row's column 2 cell. It goes to the viewport,
    // because visualRect() is in viewport coordinates and item views take their mouse events
    // there.
    auto clickRow = [](QAbstractItemView* view, int row) {
        const QRect cell = view->visualRect(view->model()->index(row, 2));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    };

    // Add Online Devices: pick the shop recorder, give its account.
    onNextDialog<Widget_Device_Online>([clickRow](Widget_Device_Online* search, Dialog_Base*) {
        QTRY_VERIFY_WITH_TIMEOUT(!search->isSearching(), 15000);
        QAbstractItemModel* rows = search->tableView()->model();
        for (int row = 0; row < rows->rowCount(); ++row) {
            if (rows->index(row, 2).data().toString() == QLatin1String("192.168.1.21"))
                clickRow(search->tableView(), row);
        }
        onNextDialog<Widget_Device_Add>([](Widget_Device_Add* body, Dialog_Base*) {
            QTest::keyClicks(part<QLineEdit>(body, QStringLiteral("NknlineEdit")), QStringLiteral("Shop"));
            QTest::keyClicks(
                part<QLineEdit>(body, QStringLiteral("UserNamelineEdit")), QStringLiteral("admin"));
            QTest::keyClicks(
                part<QLineEdit>(body, QStringLiteral("PassWordlineEdit")), QStringLiteral("shop1234"));
            QTest::mouseClick(part<QPushButton>(body, QStringLiteral("m_pBtnAdd")), Qt::LeftButton);
        });
        QTest::mouseClick(part<QPushButton>(search, QStringLiteral("m_pBtnSelect")), Qt::LeftButton);
    });
    QTest::mouseClick(button("m_pBtnOnlineDevice"), Qt::LeftButton);
    QAbstractItemModel* table = m_page->deviceTable()->model();
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(table->index(0, 1).data().toString(), QStringLiteral("Shop"));
    QCOMPARE(table->index(0, 2).data().toString(), QStringLiteral("192.168.1.21"));
    // The state icon turns to logged in.
    const qint64 before = table->index(0, 0).data(Qt::DecorationRole).value<QIcon>().cacheKey();
    QTRY_COMPARE_WITH_TIMEOUT(int(Client::device(QStringLiteral("Shop"))->status()), int(DEV_LOGIN), 15000);
    // A separate wait, since the row's icon may follow the status a moment later.
    QTRY_VERIFY(table->index(0, 0).data(Qt::DecorationRole).value<QIcon>().cacheKey() != before);
    QCOMPARE(table->index(0, 4).data().toInt(), 4);

    // Modify its name.
    clickRow(m_page->deviceTable(), 0);
    onNextDialog<Widget_Device_Add>([](Widget_Device_Add* body, Dialog_Base*) {
        auto* name = part<QLineEdit>(body, QStringLiteral("NknlineEdit"));
        // Typing then replaces the old name; without it the new text would be inserted into
        // "Shop".
        name->selectAll();
        QTest::keyClicks(name, QStringLiteral("Shop front"));
        QTest::keyClick(name, Qt::Key_Return);
    });
    QTest::mouseClick(button("m_pBtnModify"), Qt::LeftButton);
    QCOMPARE(table->index(0, 1).data().toString(), QStringLiteral("Shop front"));
    QVERIFY(button("m_pBtnRemote")->isEnabled());

    // Delete it.
    answerNextQuestion(true);
    QTest::mouseClick(button("m_pBtnDelete"), Qt::LeftButton);
    QCOMPARE(table->rowCount(), 0);
    // The record has to leave the database as well, not just the view.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM TDevice")), 0);
}

QTEST_MAIN(tst_Widget_DeviceManagement)
#include "tst_widget_devicemanagement.moc"
