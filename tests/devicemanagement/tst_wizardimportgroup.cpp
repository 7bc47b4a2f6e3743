/*
 * Drives the import page with real clicks against a stored fleet and judges the outcome by the
 * database rows, the cards and the popup notes. A test calls startPage(), which starts the client
 * on its stored rows and then builds the page; the edition test builds its own page, because the
 * edition flags must be set first. Dialogs block the click that opens them, so their answers are
 * registered beforehand and run inside the dialog's own event loop. After each test cleanup()
 * destroys the page before it stops the client.
 */
#include "devicepagefixture.h"

#include "devicemanagement/groupview.h"
#include "devicemanagement/widget_device_add.h"
#include "devicemanagement/widget_device_add_virtual.h"
#include "devicemanagement/widget_device_item.h"
#include "devicemanagement/widget_device_items.h"
#include "devicemanagement/widget_device_online.h"
#include "devicemanagement/widget_wizard_importgroup.h"
#include "users/kvusersmodel.h"
#include "widgets/kvtableview.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

using namespace DevicePage;

namespace {

// Pictures for a person to look at, only when KV_SHOTS_DIR names a folder.
void shot(QWidget* widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("KV_SHOTS_DIR");
    if (folder.isEmpty())
        return;
    // mkpath() creates missing parent folders and also succeeds when the folder exists, so the
    // variable may name a new path.
    QDir().mkpath(folder);
    widget->grab().save(QDir(folder).filePath(QStringLiteral("h1-%1.png").arg(name)));
}

// The texts of the popup notes on screen (a note's picture label has none).
QStringList notes()
{
    QStringList texts = shownNotes();
    // An empty QString equals a null one, so this drops both kinds. Tests that compare the notes
    // with a one-element list depend on it.
    texts.removeAll(QString());
    return texts;
}

// Uses count() as a plain reader: it returns the first column of the first row, here the ID, and
// -1 when no device has that name.
qint64 idOf(const QString& name)
{
    return count(QStringLiteral("SELECT ID FROM TDevice WHERE Name = ?"), { name });
}

// The order matters: Mixed takes its members from Shop and Yard through idOf(), so both rows must
// be stored before it. Yard has 8 channels and Shop has 4, and the expected counts in the data
// tables below rest on these numbers.
void storeFleet()
{
    storeDevice("Yard", "10.4.0.3", 9000, "admin", "Nvr-pass1", 8);
    storeDevice("Shop", "10.4.0.4", 9000, "admin", "Dvr-pass1", 4);
    const qint64 mixed = storeDevice("Mixed", QString(), 0, QString(), QString(), 2, {}, 0, true);
    // RowNo orders the members. Row 0 is channel 2 of Shop and row 1 is channel 1 of Yard, so
    // clicking row 1 on the card of Mixed means Yard, although Shop was bound first.
    exec(QStringLiteral("INSERT INTO TVirtualChannel(VirtualDeviceID, RealDeviceID, ChannelNo, RowNo) "
                        "VALUES(?, ?, 2, 0), (?, ?, 1, 1)"),
        { mixed, idOf(QStringLiteral("Shop")), mixed, idOf(QStringLiteral("Yard")) });
}

// Only a recorder that never reported a channel.
void storeEmptyRecorder()
{
    storeDevice("Ghost", "10.9.9.9", 9000, "admin", "x", 0);
}

// An operator with the given base rights, stored so that the rights load at login.
qint64 storeOperator(bool deviceOp, bool groupOp)
{
    // The name carries the two rights: a device right without a group right gives "op10". The four
    // combinations therefore get four different names.
    exec(
        QStringLiteral("INSERT INTO TUser(Name, Password, Type, ParentUserID, LoginTimes, DeviceOP, GroupOP) "
                       "VALUES(?, 'x', 2, 1, 1, ?, ?)"),
        { QStringLiteral("op%1%2").arg(int(deviceOp)).arg(int(groupOp)), int(deviceOp), int(groupOp) });
    // The row just inserted has the highest ID, so it must be read before anything else adds a
    // user.
    return count(QStringLiteral("SELECT MAX(ID) FROM TUser"));
}

// Answers the next virtual device dialog: its title is recorded, then it is cancelled. Stopped
// (and so never left behind for a later test) when it goes out of scope.
class VirtualDialogWatch
{
public:
    // The timer fires inside the modal dialog's event loop, which is how a dialog gets answered
    // while the call that opened it is still blocked. The lambda captures this without a context
    // object; that holds because the timer is a member and its connection ends with it.
    VirtualDialogWatch()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* shell = qobject_cast<Dialog_Base*>(QApplication::activeModalWidget());
            auto* body = shell ? shell->findChild<Widget_Device_Add_Virtual*>() : nullptr;
            // A cancelled dialog can still be the active one at the next tick, so a dialog that
            // was answered is skipped and its title is not recorded twice. The list holds
            // QPointers, which turn null when a dialog is deleted, so a later dialog at the same
            // address still counts as new.
            if (!body || !shell->isVisible() || m_answered.contains(shell))
                return;
            m_answered.append(shell);
            // The title is read before OnCancel(), while the dialog is certainly still open.
            titles << shell->windowTitle();
            body->OnCancel();
        });
        m_timer.start();
    }

    // Titles in the order in which the dialogs were answered; an empty list means that no virtual
    // device dialog was seen.
    QStringList titles;

private:
    QTimer m_timer;
    QList<QPointer<Dialog_Base>> m_answered;
};

} // namespace

// The import page over the simulated fleet: cards, group tree, Import and Import All, adding
// devices, rights, and keeping the cards in step with the device list.
class tst_WizardImportGroup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void defaultGroupIsCreatedOnce();
    void importTakesTheCardsDeviceOrChannel_data();
    void importTakesTheCardsDeviceOrChannel();
    void virtualChannelImportPointsToTheRealChannel();
    void importAllDependsOnTheTarget_data();
    void importAllDependsOnTheTarget();
    void channelClickInTheTreeSelectsItsDevicesCard();
    void oneFoundDeviceIsPrefilledAndReadOnly();
    void severalFoundDevicesShareOneAccount();
    void refusedDeviceLeavesNoCard();
    void refreshFollowsTheDeviceList_data();
    void refreshFollowsTheDeviceList();
    void rightsEnableTheButtons_data();
    void rightsEnableTheButtons();
    void virtualDeviceButtonOnlyInTwoEditions_data();
    void virtualDeviceButtonOnlyInTwoEditions();
    void virtualDeviceNeedsARealDeviceWithChannels();
    void modifyRequestsTitleOnlyTheirOwnDialog();

private:
    // The functions passed here write the database rows that the client starts with. Tests that
    // need something other than the usual fleet pass their own.
    void startPage(const QList<std::function<void()>>& storeRows = { storeFleet });
    QPushButton* button(const char* name) const
    {
        return part<QPushButton>(m_page.get(), QLatin1String(name));
    }
    // Goes from the name through the device list to the card. It gives nullptr when the list has
    // no such device, so callers check the result before using it.
    Widget_Device_Item* card(const QString& name) const
    {
        KVDevice* device = Client::device(name);
        return device ? m_page->deviceItems()->itemById(device->ID) : nullptr;
    }
    // Walks over the whole list instead of asking itemById(), because a lookup would hide a second
    // card for the same device. Two cards for one ID give 2 here.
    int cardsOf(qint64 id) const
    {
        int cards = 0;
        for (Widget_Device_Item* item : m_page->deviceItems()->items())
            cards += item->device() && item->device()->ID == id ? 1 : 0;
        return cards;
    }
    // Chooses a channel row of a card with the mouse, as the user does.
    void clickChannel(Widget_Device_Item* item, int row)
    {
        // The card must be visible before the click. The row's rectangle is in viewport
        // coordinates, so the click goes to the viewport and not to the list widget itself.
        item->show();
        QListWidget* list = item->channelList();
        QTest::mouseClick(
            list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    }
    // The first top-level row of the shared tree. Tests use it as the import target and rely on
    // the default group being the only group.
    QModelIndex groupIndex() const { return Model_ServiceLocator::groupsModel()->index(0, 0); }

    // Declared before m_page, so that even without cleanup() the page would be destroyed first and
    // the client after it.
    Client m_client;
    std::unique_ptr<Widget_Wizard_ImportGroup> m_page;
};

void tst_WizardImportGroup::initTestCase()
{
    QVERIFY(Client::setUpOnce());
    // The shared group tree, as the program registers it.
    KVGroupsModel::registerService();
}

void tst_WizardImportGroup::cleanupTestCase()
{
    QKVAdapterRelease();
}

// Stays empty because the tests start from different rows: each one starts the client itself,
// through startPage() or directly.
void tst_WizardImportGroup::init() { }

void tst_WizardImportGroup::startPage(const QList<std::function<void()>>& storeRows)
{
    // The client comes first, since the page is built on the services and rows that it sets up.
    // The page is then shown and waited for, because the mouse clicks in the tests need a laid-out
    // window on screen.
    QVERIFY(m_client.start(storeRows));
    m_page = std::make_unique<Widget_Wizard_ImportGroup>();
    m_page->resize(985, 440);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
}

void tst_WizardImportGroup::cleanup()
{
    // The page goes before the client whose services and devices it uses. A test may have dropped
    // the page already; resetting an empty pointer does nothing.
    m_page.reset();
    m_client.stop();
}

// Building the page on a database without groups creates one, named by a language text. A second
// page on the same database finds that group and must leave both the table and the shared tree at
// one entry.
void tst_WizardImportGroup::defaultGroupIsCreatedOnce()
{
    startPage();
    const QString statement = QStringLiteral("SELECT Name FROM TGroup");
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM TGroup")), 1);
    QCOMPARE(text(statement), KVLanguage::text(1207));
    Widget_Wizard_ImportGroup second;
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM TGroup")), 1);
    QCOMPARE(Model_ServiceLocator::groupsModel()->groups().size(), 1);
    shot(m_page.get(), QStringLiteral("import-page"));
}

// An empty device name means that no card is chosen, and row -1 means that no channel is clicked.
// The note column is the number of the language text expected as the only note, and placedChannels
// is the row count of TGroupChannel afterwards.
void tst_WizardImportGroup::importTakesTheCardsDeviceOrChannel_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("toGroup");
    QTest::addColumn<int>("note");
    QTest::addColumn<int>("placedChannels");

    // No channel is chosen, so all 8 channels of Yard are placed.
    QTest::newRow("card without channel row: whole device") << "Yard" << -1 << true << 1200 << 8;
    QTest::newRow("card with channel row: that channel") << "Yard" << 3 << true << 1199 << 1;
    QTest::newRow("virtual device's channel") << "Mixed" << 1 << true << 1199 << 1;
    QTest::newRow("no card") << QString() << -1 << true << 1201 << 0;
    QTest::newRow("no target in the tree") << "Yard" << -1 << false << 1201 << 0;
}

void tst_WizardImportGroup::importTakesTheCardsDeviceOrChannel()
{
    QFETCH(QString, device);
    QFETCH(int, row);
    QFETCH(bool, toGroup);
    QFETCH(int, note);
    QFETCH(int, placedChannels);

    startPage();
    if (!device.isEmpty()) {
        Widget_Device_Item* item = card(device);
        QVERIFY(item);
        item->select();
        if (row >= 0)
            clickChannel(item, row);
        // Checked after the channel click too: choosing a channel must leave its card the current
        // one, since Import works from the current card.
        QCOMPARE(m_page->deviceItems()->currentItem(), item);
    }
    // An invalid index clears the current row of the tree, which is the case without a target.
    m_page->groupView()->setCurrentIndex(toGroup ? groupIndex() : QModelIndex());
    button("m_pImportBtn")->click();
    // Compares the whole list, so a second note fails the test just as a wrong one does.
    QCOMPARE(notes(), QStringList { KVLanguage::text(note) });
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM TGroupChannel")), placedChannels);
    // One row is stored in this case, so the query can read its NO directly. For a real device the
    // list row is the channel number: row 3 must be stored as NO 3. The rows of a virtual device
    // follow its members instead, which the next test looks at.
    if (row >= 0 && device == QLatin1String("Yard"))
        QCOMPARE(count(QStringLiteral("SELECT NO FROM TGroupChannel")), row);
}

void tst_WizardImportGroup::virtualChannelImportPointsToTheRealChannel()
{
    startPage();
    Widget_Device_Item* mixed = card(QStringLiteral("Mixed"));
    QVERIFY(mixed);
    mixed->select();
    // The second member: channel 1 of Yard.
    clickChannel(mixed, 1);
    m_page->groupView()->setCurrentIndex(groupIndex());
    button("m_pImportBtn")->click();
    // The placement hangs under the virtual device, while VirtualChID leads to the member row that
    // names the real device and channel. The first check follows the one path and the next two
    // follow the other, so a channel filed directly under Yard would fail. The int() casts are
    // there because QCOMPARE wants equal types on both sides.
    QCOMPARE(count(QStringLiteral("SELECT d.DeviceID FROM TGroupChannel c "
                                  "JOIN TGroupDevice d ON d.ID = c.GroupDeviceID")),
        int(idOf(QStringLiteral("Mixed"))));
    QCOMPARE(count(QStringLiteral("SELECT v.RealDeviceID FROM TGroupChannel c "
                                  "JOIN TVirtualChannel v ON v.ID = c.VirtualChID")),
        int(idOf(QStringLiteral("Yard"))));
    QCOMPARE(count(QStringLiteral("SELECT v.ChannelNo FROM TGroupChannel c "
                                  "JOIN TVirtualChannel v ON v.ID = c.VirtualChID")),
        1);
    QCOMPARE(count(QStringLiteral("SELECT NO FROM TGroupChannel")), 1);
}

// Shop is placed before the click in all three cases. With a channel or nothing as the target it
// stays the only placed device; with the group as the target, Mixed and Yard join it.
void tst_WizardImportGroup::importAllDependsOnTheTarget_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("note");
    QTest::addColumn<QStringList>("placed");

    QTest::newRow("a channel") << "channel" << 1202 << QStringList { "Shop" };
    QTest::newRow("nothing") << "none" << 1203 << QStringList { "Shop" };
    QTest::newRow("the group") << "group" << 1203 << QStringList { "Mixed", "Shop", "Yard" };
}

void tst_WizardImportGroup::importAllDependsOnTheTarget()
{
    QFETCH(QString, target);
    QFETCH(int, note);
    QFETCH(QStringList, placed);

    startPage();
    KVGroupsModel* groups = Model_ServiceLocator::groupsModel();
    // Shop is in the group already, so that a channel can be the target.
    QCOMPARE(groups->importDevice(Client::device(QStringLiteral("Shop")), groupIndex()), 1);
    // Removes any notes that the direct import above raised, so that only those of the button
    // click are read below.
    closeNotes();
    const QModelIndex shopPlacement = groups->index(0, 0, groupIndex());
    // Stays invalid for "none", which clears the target. The tree has three levels, group, placed
    // device and channel, so the channel target is the first child of Shop's placement.
    QModelIndex index;
    if (target == QLatin1String("channel"))
        index = groups->index(0, 0, shopPlacement);
    else if (target == QLatin1String("group"))
        index = groupIndex();
    m_page->groupView()->setCurrentIndex(index);
    QCOMPARE(m_page->groupView()->currentIndex(), index);

    button("m_pImporAllBtn")->click();
    // The tree may add notes of its own (Shop is placed already); the page adds exactly one.
    const QStringList shown = notes();
    QVERIFY2(shown.contains(KVLanguage::text(note)), qPrintable(shown.join(QLatin1Char('|'))));
    // Each contains() gives 0 or 1, so a sum of 1 means that one of the two page notes is shown
    // and the other is not.
    QCOMPARE(int(shown.contains(KVLanguage::text(1202))) + int(shown.contains(KVLanguage::text(1203))), 1);
    // The names are sorted by the query, so the expected lists must be alphabetical. A device
    // placed twice would be listed twice and fail the comparison.
    QStringList names;
    KVDatabase db;
    QSqlQuery query(db);
    query.exec(QStringLiteral(
        "SELECT t.Name FROM TGroupDevice g JOIN TDevice t ON t.ID = g.DeviceID ORDER BY t.Name"));
    while (query.next())
        names << query.value(0).toString();
    QCOMPARE(names, placed);
}

void tst_WizardImportGroup::channelClickInTheTreeSelectsItsDevicesCard()
{
    startPage();
    KVGroupsModel* groups = Model_ServiceLocator::groupsModel();
    QCOMPARE(groups->importDevice(Client::device(QStringLiteral("Yard")), groupIndex()), 1);
    // Shop's card is current with a channel row chosen.
    Widget_Device_Item* shop = card(QStringLiteral("Shop"));
    shop->select();
    clickChannel(shop, 1);
    QCOMPARE(shop->channelList()->currentRow(), 1);

    GroupView* view = m_page->groupView();
    // A row under a collapsed parent has no rectangle to click, and one outside the visible area
    // cannot be hit. The tree is therefore expanded and scrolled before the click position is
    // taken.
    view->expandAll();
    // The third channel of Yard: the inner index is Yard's placement, the only child of the group
    // here.
    const QModelIndex yardChannel = groups->index(2, 0, groups->index(0, 0, groupIndex()));
    QVERIFY(yardChannel.isValid());
    view->scrollTo(yardChannel);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(yardChannel).center());

    Widget_Device_Item* yard = card(QStringLiteral("Yard"));
    // The click in the tree moves the current card to Yard but chooses no channel on it, and it
    // also clears the row chosen earlier on Shop.
    QCOMPARE(m_page->deviceItems()->currentItem(), yard);
    QCOMPARE(yard->channelList()->currentRow(), -1);
    QCOMPARE(shop->channelList()->currentRow(), -1);
    // So Import now places the whole device, not a channel.
    QVERIFY(!yard->selectedChannel());
}

void tst_WizardImportGroup::oneFoundDeviceIsPrefilledAndReadOnly()
{
    startPage();
    // The handlers are nested in the order of the dialogs. The one for the add dialog is
    // registered before search->select(), so it is already waiting when that dialog opens.
    onNextDialog<Widget_Device_Online>([](Widget_Device_Online* search, Dialog_Base* shell) {
        QCOMPARE(shell->windowTitle(), KVLanguage::text(1204));
        QTRY_VERIFY_WITH_TIMEOUT(!search->isSearching(), 15000);
        QAbstractItemModel* rows = search->tableView()->model();
        // Column 2 holds the address. The row is searched by address, so the test does not depend
        // on the order in which devices were found.
        for (int row = 0; row < rows->rowCount(); ++row) {
            if (rows->index(row, 2).data().toString() == QLatin1String("10.4.0.5"))
                search->tableView()->selectRow(row);
        }
        onNextDialog<Widget_Device_Add>([](Widget_Device_Add* body, Dialog_Base* addShell) {
            QCOMPARE(addShell->windowTitle(), KVLanguage::text(1193));
            auto* address = part<QLineEdit>(body, QStringLiteral("IpAddresslineEdit"));
            auto* port = part<QLineEdit>(body, QStringLiteral("PortlineEdit"));
            auto* channels = part<QLineEdit>(body, QStringLiteral("ChanelsEdit"));
            QCOMPARE(address->text(), QStringLiteral("10.4.0.5"));
            QCOMPARE(port->text(), QStringLiteral("9000"));
            QCOMPARE(channels->text(), QStringLiteral("4"));
            QVERIFY(!address->isEnabled());
            QVERIFY(!port->isEnabled());
            QVERIFY(!channels->isEnabled() || channels->isReadOnly());
            // Name, user and password are the fields that the search cannot fill in, so they are
            // entered here.
            part<QLineEdit>(body, QStringLiteral("NknlineEdit"))->setText(QStringLiteral("Gate"));
            part<QLineEdit>(body, QStringLiteral("UserNamelineEdit"))->setText(QStringLiteral("admin"));
            part<QLineEdit>(body, QStringLiteral("PassWordlineEdit"))->setText(QStringLiteral("Gate-pass1"));
            body->addDevice();
        });
        search->select();
    });
    button("m_pShowOnlineDev")->click();
    // Reached when click() has returned, so both dialogs are done and the new device must already
    // be in the list.
    KVDevice* gate = Client::device(QStringLiteral("Gate"));
    QVERIFY(gate);
    QCOMPARE(gate->Address, QStringLiteral("10.4.0.5"));
    QCOMPARE(cardsOf(gate->ID), 1);
    QCOMPARE(m_page->deviceItems()->items().size(), Client::devices()->devices().size());
    // The login finishes after the device is added, so the status is polled for up to 15 seconds
    // instead of being read once.
    QTRY_COMPARE_WITH_TIMEOUT(int(gate->status()), int(DEV_LOGIN), 15000);
}

void tst_WizardImportGroup::severalFoundDevicesShareOneAccount()
{
    startPage();
    // Announces one more recorder before the search starts, so that two devices new to the list
    // are found beside Yard and Shop.
    KVAdapterControl::addLanAnnouncement(announcement("10.4.0.6", 9000, 4));
    onNextDialog<Widget_Device_Online>([](Widget_Device_Online* search, Dialog_Base*) {
        QTRY_VERIFY_WITH_TIMEOUT(!search->isSearching(), 15000);
        // In this mode selectRow() adds to the selection; with single selection each call would
        // replace the row before it.
        search->tableView()->setSelectionMode(QAbstractItemView::MultiSelection);
        // Yard and Shop among them: held already.
        for (int row = 0; row < 4; ++row)
            search->tableView()->selectRow(row);
        onNextDialog<Widget_Device_Add>([](Widget_Device_Add* body, Dialog_Base*) {
            // Name, address and port differ from device to device, so these fields are locked and
            // only the account is entered for all of them.
            QVERIFY(!part<QLineEdit>(body, QStringLiteral("NknlineEdit"))->isEnabled());
            QVERIFY(!part<QLineEdit>(body, QStringLiteral("IpAddresslineEdit"))->isEnabled());
            QVERIFY(!part<QLineEdit>(body, QStringLiteral("PortlineEdit"))->isEnabled());
            part<QLineEdit>(body, QStringLiteral("UserNamelineEdit"))->setText(QStringLiteral("admin"));
            part<QLineEdit>(body, QStringLiteral("PassWordlineEdit"))->setText(QStringLiteral("Gate-pass1"));
            body->addDevice();
        });
        search->select();
    });
    button("m_pShowOnlineDev")->click();
    QStringList names;
    for (KVDevice* device : Client::devices()->devices())
        names << device->Name;
    QCOMPARE(names, QStringList({ "Yard", "Shop", "Mixed", "10.4.0.5:9000", "10.4.0.6:9000" }));
    for (KVDevice* device : Client::devices()->devices())
        QCOMPARE(cardsOf(device->ID), 1);
    QCOMPARE(m_page->deviceItems()->items().size(), names.size());
    QCOMPARE(Client::device(QStringLiteral("10.4.0.6:9000"))->User, QStringLiteral("admin"));
}

// A trigger makes each insert into TDevice fail, then the same input is repeated without it, which
// shows that the refusal came from the trigger alone. A temporary trigger exists only on the
// connection that created it, so the test relies on the device list writing through the same
// connection.
void tst_WizardImportGroup::refusedDeviceLeavesNoCard()
{
    startPage();
    const int before = int(m_page->deviceItems()->items().size());
    // The device row cannot be written: the device list refuses the device.
    QVERIFY(exec(QStringLiteral("CREATE TEMP TRIGGER refuseDevices BEFORE INSERT ON TDevice "
                                "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    // Registers the answer for a single add dialog, so it has to be called again before each
    // click.
    const auto fill = [](const QString& name, const QString& address) {
        onNextDialog<Widget_Device_Add>([name, address](Widget_Device_Add* body, Dialog_Base* shell) {
            QCOMPARE(shell->windowTitle(), KVLanguage::text(1193));
            part<QLineEdit>(body, QStringLiteral("NknlineEdit"))->setText(name);
            part<QLineEdit>(body, QStringLiteral("IpAddresslineEdit"))->setText(address);
            part<QLineEdit>(body, QStringLiteral("PortlineEdit"))->setText(QStringLiteral("9000"));
            part<QLineEdit>(body, QStringLiteral("UserNamelineEdit"))->setText(QStringLiteral("admin"));
            part<QLineEdit>(body, QStringLiteral("PassWordlineEdit"))->setText(QStringLiteral("Gate-pass1"));
            body->addDevice();
        });
    };
    fill(QStringLiteral("Gate"), QStringLiteral("10.4.0.5"));
    button("Add_dev_Btn")->click();
    QVERIFY(!Client::device(QStringLiteral("Gate")));
    QCOMPARE(int(m_page->deviceItems()->items().size()), before);
    // Looks for a card that still points to a refused device. The pointers are only compared, not
    // followed.
    for (Widget_Device_Item* item : m_page->deviceItems()->items())
        QVERIFY(Client::devices()->devices().contains(item->device()));

    QVERIFY(exec(QStringLiteral("DROP TRIGGER refuseDevices")));
    fill(QStringLiteral("Gate"), QStringLiteral("10.4.0.5"));
    button("Add_dev_Btn")->click();
    KVDevice* gate = Client::device(QStringLiteral("Gate"));
    QVERIFY(gate);
    QCOMPARE(cardsOf(gate->ID), 1);
    QCOMPARE(int(m_page->deviceItems()->items().size()), before + 1);
}

// refresh() is called `times` times with a new device, with Yard, or with both. newCards and
// yardCards are the numbers of cards expected for the two afterwards.
void tst_WizardImportGroup::refreshFollowsTheDeviceList_data()
{
    QTest::addColumn<int>("flag");
    QTest::addColumn<bool>("withYard");
    QTest::addColumn<int>("times");
    QTest::addColumn<int>("newCards");
    QTest::addColumn<int>("yardCards");

    QTest::newRow("-1 changes nothing") << -1 << false << 1 << 0 << 1;
    QTest::newRow("-4 changes nothing") << -4 << false << 1 << 0 << 1;
    QTest::newRow("-3 removes the card") << int(KVDevicesModel::DevicesRemoved) << true << 1 << 0 << 0;
    // The same new device is reported twice and must still get one card.
    QTest::newRow("new device gets one card") << int(KVDevicesModel::DevicesChanged) << false << 2 << 1 << 1;
    QTest::newRow("shown and new together") << int(KVDevicesModel::DevicesChanged) << true << 1 << 1 << 1;
    QTest::newRow("channel count report") << 3 << false << 1 << 1 << 1;
}

void tst_WizardImportGroup::refreshFollowsTheDeviceList()
{
    QFETCH(int, flag);
    QFETCH(bool, withYard);
    QFETCH(int, times);
    QFETCH(int, newCards);
    QFETCH(int, yardCards);

    startPage();
    const qint64 yardId = Client::device(QStringLiteral("Yard"))->ID;
    // A device that the list does not hold, as another page would have just stored it.
    KVDevice fresh;
    // This ID must differ from those of the stored devices, because cardsOf() tells cards apart by
    // ID.
    fresh.ID = 9999;
    fresh.Name = QStringLiteral("Fresh");
    fresh.ChannelNum = 2;
    // The cards must not outlive the test's device.
    const auto dropPage = qScopeGuard([this] { m_page.reset(); });
    QList<KVDevice*> devices;
    if (withYard)
        devices << Client::device(QStringLiteral("Yard"));
    // The removal case passes Yard alone, as a device that never had a card has nothing to remove.
    if (flag != KVDevicesModel::DevicesRemoved)
        devices << &fresh;
    for (int i = 0; i < times; ++i)
        m_page->refresh(devices, flag);
    QCOMPARE(cardsOf(fresh.ID), newCards);
    QCOMPARE(cardsOf(yardId), yardCards);
}

void tst_WizardImportGroup::rightsEnableTheButtons_data()
{
    QTest::addColumn<bool>("deviceOp");
    QTest::addColumn<bool>("groupOp");

    QTest::newRow("no rights") << false << false;
    QTest::newRow("device right only") << true << false;
    QTest::newRow("group right only") << false << true;
    QTest::newRow("both rights") << true << true;
}

void tst_WizardImportGroup::rightsEnableTheButtons()
{
    QFETCH(bool, deviceOp);
    QFETCH(bool, groupOp);

    startPage();
    // Stored after startPage(), since the row has to go into the database that the client was
    // started on. The operator is logged in only afterwards, with the page already open.
    const qint64 id = storeOperator(deviceOp, groupOp);
    const QStringList deviceButtons { "Add_VirtualDev_Btn", "Add_dev_Btn", "m_pShowOnlineDev" };
    const QStringList groupButtons { "AddGroup_Btn", "ModifyGroup_Btn", "DeleteGroup_Btn", "m_pImportBtn",
        "m_pImporAllBtn" };
    // Expects Modify and Delete to follow the group right while no selection has been made yet. It
    // has to run before the selection steps below, because clearing a selection disables Modify
    // even for a user with the right.
    const auto check = [&](Widget_Wizard_ImportGroup* page) {
        for (const QString& name : deviceButtons)
            QVERIFY2(part<QPushButton>(page, name)->isEnabled() == deviceOp, qPrintable(name));
        for (const QString& name : groupButtons)
            QVERIFY2(part<QPushButton>(page, name)->isEnabled() == groupOp, qPrintable(name));
    };
    // A page that was open when the user changed, and one built for the new user.
    Client::logIn(KVUserType_Operator, id);
    emit Model_ServiceLocator::usersModel()->curUserChangeSingal();
    check(m_page.get());
    Widget_Wizard_ImportGroup built;
    check(&built);

    // One selected row in the tree enables Modify and Delete with the group right only.
    built.groupView()->selectionModel()->select(
        groupIndex(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QCOMPARE(part<QPushButton>(&built, QStringLiteral("ModifyGroup_Btn"))->isEnabled(), groupOp);
    QCOMPARE(part<QPushButton>(&built, QStringLiteral("DeleteGroup_Btn"))->isEnabled(), groupOp);
    built.groupView()->selectionModel()->clearSelection();
    QVERIFY(!part<QPushButton>(&built, QStringLiteral("ModifyGroup_Btn"))->isEnabled());
}

void tst_WizardImportGroup::virtualDeviceButtonOnlyInTwoEditions_data()
{
    QTest::addColumn<QString>("edition");
    QTest::addColumn<bool>("shown");

    QTest::newRow("Obrant") << "Obrant" << true;
    QTest::newRow("Tamsel") << "Tamsel" << true;
    QTest::newRow("Galvo") << "Galvo" << false;
    QTest::newRow("no edition") << "" << false;
}

void tst_WizardImportGroup::virtualDeviceButtonOnlyInTwoEditions()
{
    QFETCH(QString, edition);
    QFETCH(bool, shown);

    // Starts the client without a page, because the flags have to be set before the page is built.
    QVERIFY(m_client.start({ storeFleet }));
    KVAppSettings* settings = Model_ServiceLocator::appSettings();
    // The settings object is shared, so the old flags are put back by a guard that also runs when
    // a check returns early.
    const bool obrant = settings->isObrant;
    const bool tamsel = settings->isTamsel;
    const bool galvo = settings->isGalvo;
    const auto restore = qScopeGuard([&] {
        settings->isObrant = obrant;
        settings->isTamsel = tamsel;
        settings->isGalvo = galvo;
    });
    // At most one flag becomes true; for "no edition" all three are false.
    settings->isObrant = edition == QLatin1String("Obrant");
    settings->isTamsel = edition == QLatin1String("Tamsel");
    settings->isGalvo = edition == QLatin1String("Galvo");
    Widget_Wizard_ImportGroup page;
    // The page itself is not shown, so isVisible() would be false for each button. isVisibleTo()
    // tells whether the button would appear once the page does.
    QCOMPARE(part<QPushButton>(&page, QStringLiteral("Add_VirtualDev_Btn"))->isVisibleTo(&page), shown);
    QVERIFY(part<QPushButton>(&page, QStringLiteral("Add_dev_Btn"))->isVisibleTo(&page));
    QVERIFY(!page.findChild<QComboBox*>(QStringLiteral("Device_comboBox"))->isVisibleTo(&page));
}

void tst_WizardImportGroup::virtualDeviceNeedsARealDeviceWithChannels()
{
    // The only stored device has 0 channels, so there is nothing to build a virtual device from.
    // The page must answer with a note, and the watch must not have seen a dialog.
    startPage({ storeEmptyRecorder });
    VirtualDialogWatch watch;
    m_page->addVirtualDevice();
    QCOMPARE(notes(), QStringList { KVLanguage::text(1205) });
    QVERIFY(watch.titles.isEmpty());
}

void tst_WizardImportGroup::modifyRequestsTitleOnlyTheirOwnDialog()
{
    startPage();
    VirtualDialogWatch watch;
    // Two modify requests in a row, both cancelled by the watch, must each open a dialog with the
    // modify title. The state must be cleared afterwards, so that the add request that follows
    // gets its own title and not the one for modifying.
    m_page->modifyVirtualDeviceRequest();
    m_page->modifyVirtualDeviceRequest();
    QVERIFY(!m_page->isModifyingVirtualDevice());
    m_page->addVirtualDevice();
    QCOMPARE(watch.titles,
        QStringList({ KVLanguage::text(1206), KVLanguage::text(1206), KVLanguage::text(1192) }));
    QVERIFY(notes().isEmpty());
}

// The class with Q_OBJECT is defined in a .cpp file, so the generated moc source has to be
// included after it.
QTEST_MAIN(tst_WizardImportGroup)
#include "tst_wizardimportgroup.moc"
