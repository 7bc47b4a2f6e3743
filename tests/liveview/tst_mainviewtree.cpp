/*
 * Exercises one MainViewTree over a real database and model, reading its state back through
 * actions, menus and recorded drags. The database rows and services are made once, while the
 * groups, the model and the shown tree are rebuilt around each test, so the device, the current
 * user and the app settings outlive a test and have to be put back. Menu tests write a state
 * straight into the device, placement and channels, then call prepareMenu and look at which
 * actions are enabled, visible or ticked. Drag tests send mouse events to the viewport, and
 * DragTree resolves the payload at once instead of running the drag.
 */
#include "../devices/devicelistfixture.h"

#include "devices/kvgroup.h"
#include "devices/kvgroupdevice.h"
#include "liveview/mainviewtree.h"
#include "users/kvcuruserright.h"
#include "users/kvdeviceright.h"
#include "users/kvuser.h"
#include "users/kvusersservices.h"
#include "widgets/kvitemroles.h"

#include <QAction>
#include <QActionGroup>
#include <QDrag>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QScopeGuard>

#include <cstring>
#include <memory>

// The live-view channel tree: its context menus by item kind, device state and the user's
// rights, and the drags it starts.

using namespace DeviceListTest;

namespace {

using Entry = MainViewTree::Entry;

// Users of the rights dimension.
enum class Rights {
    Super, // passes every check
    Nobody, // an operator without any right
    ConfigAndTalk, // an operator with the device's configuration and talk rights, no device operation
    All, // an operator with every right the device menu asks
};

// Operators are stored users, so that their device-operation right comes from their row.
void storeUsers()
{
    // Super has no row here: setUser gives it its type directly. The IDs are 7000 plus the enum
    // value, so Nobody is 7001 and All is 7003, and only All gets DeviceOP 1.
    for (Rights rights : { Rights::Nobody, Rights::ConfigAndTalk, Rights::All }) {
        exec(QStringLiteral("INSERT OR REPLACE INTO TUser(ID, Name, Type, DeviceOP) VALUES(?, ?, ?, ?)"),
            { 7000 + int(rights), QStringLiteral("viewer%1").arg(int(rights)), int(KVUserType_Operator),
                rights == Rights::All ? 1 : 0 });
    }
}

// Makes a user with the same ID and name as the row from storeUsers current, so ConfigAndTalk
// becomes 7002, "viewer2". The device right is added afterwards, because the rights object is
// fetched once the user is set.
void setUser(Rights rights, qint64 deviceId)
{
    auto* user = new KVUser;
    user->ID = 7000 + int(rights);
    user->Name = QStringLiteral("viewer%1").arg(int(rights));
    user->Type = quint8(rights == Rights::Super ? KVUserType_Super : KVUserType_Operator);
    Model_ServiceLocator::setCurUser(user);
    KVCurUserRight* current = Model_ServiceLocator::curUserRight();
    // Super and Nobody stop here without a device right. A missing rights object ends the function
    // as well instead of being dereferenced.
    if (!current || rights == Rights::Super || rights == Rights::Nobody)
        return;
    // ConfigAndTalk and All receive the same device right. They differ only in the DeviceOP column
    // of their rows, which is what the two configuration rows of deviceMenu_data depend on.
    auto* device = new KVDeviceRight;
    device->DeviceID = deviceId;
    device->DeviceConfig = true;
    device->Dualtalk = true;
    current->deviceRights().append(device);
}

// A tree whose drags are noted instead of run.
class DragTree : public MainViewTree
{
public:
    using MainViewTree::MainViewTree;
    // Starts at zero for each test, since init builds a new tree. The tests compare it with
    // exactly 0 or 1.
    int drags = 0;
    QModelIndex dropped;
    QPixmap picture;

protected:
    // Stands in for the blocking drag loop. The payload is resolved here, as a drop target would
    // do it, while the mime data and source are still attached to the drag. No drag loop runs that
    // would dispose of the object, so it is deleted later, which leaves it valid for the caller
    // until control returns to the event loop.
    void execDrag(QDrag* drag) override
    {
        ++drags;
        dropped = droppedIndex(drag->mimeData(), drag->source());
        picture = drag->pixmap();
        drag->deleteLater();
    }
};

// Lists the enabled entries in the order they are passed in, so an expected list must use that
// same order. The short names repeat between group, device and channel entries ("main" stands for
// three of them), so one call should ask about one kind of menu only. An enabled entry without a
// name here adds an empty string and makes the comparison fail.
QStringList enabledEntries(const MainViewTree& tree, const QList<Entry>& entries)
{
    static const QMap<Entry, QString> names {
        { MainViewTree::DeviceOpenAll, QStringLiteral("open") },
        { MainViewTree::DeviceCloseAll, QStringLiteral("close") },
        { MainViewTree::DeviceMainStreamAll, QStringLiteral("main") },
        { MainViewTree::DeviceSubStreamAll, QStringLiteral("sub") },
        { MainViewTree::DeviceMobileStreamAll, QStringLiteral("mobile") },
        { MainViewTree::DeviceAlarmSubscription, QStringLiteral("alarm") },
        { MainViewTree::DeviceRemoteConfig, QStringLiteral("config") },
        { MainViewTree::DeviceTalk, QStringLiteral("talk") },
        { MainViewTree::GroupMainStreamAll, QStringLiteral("main") },
        { MainViewTree::GroupSubStreamAll, QStringLiteral("sub") },
        { MainViewTree::ChannelMainStream, QStringLiteral("main") },
        { MainViewTree::ChannelSubStream, QStringLiteral("sub") },
        { MainViewTree::ChannelMobileStream, QStringLiteral("mobile") },
    };
    QStringList enabled;
    for (Entry entry : entries) {
        if (tree.action(entry)->isEnabled())
            enabled << names.value(entry);
    }
    return enabled;
}

// Turns a row's digits into stream types: "0122" gives 0, 1, 2, 2 and an empty text gives an empty
// list. A character that is no digit would give -1.
QList<int> streams(const QString& text)
{
    QList<int> values;
    for (QChar c : text)
        values << c.digitValue();
    return values;
}

} // namespace

// Qt Test runs init and cleanup around every data row, not just around every function, so no row
// sees the tree or model of the row before it.
class tst_MainViewTree : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void constructionStates();
    void deviceTimeOnlyInTheGalvoEdition_data();
    void deviceTimeOnlyInTheGalvoEdition();
    void groupMenu_data();
    void groupMenu();
    void deviceMenu_data();
    void deviceMenu();
    void talkEntryOnceShownStaysShown();
    void placementWithoutDeviceHasNoMenu();
    void channelMenu_data();
    void channelMenu();
    void dragCarriesTheItem_data();
    void dragCarriesTheItem();
    void dragNeedsTheDistanceAndAnItem_data();
    void dragNeedsTheDistanceAndAnItem();
    void dropsFromElsewhereNameNothing();

private:
    QModelIndex at(const QString& path) const;
    KVGroupDevice* dvrPlacement() const;
    void pressAndMove(const QPoint& from, int distance);

    // Members are destroyed in reverse order, so the tree goes before the model it shows, and both
    // go before the services.
    std::unique_ptr<Model_ServiceLocator> m_locator;
    std::unique_ptr<KVGroupsModel> m_model;
    std::unique_ptr<DragTree> m_tree;
    // Database ID of the stored device, valid once initTestCase has stored it. The placements and
    // the device rights refer to it.
    qint64 m_dvr = -1;
};

// The rows, the service registrations and the current user are all in place before createServices
// runs. Groups are left out, because init writes them and builds its own model for each test.
void tst_MainViewTree::initTestCase()
{
    prepareProgram(m_locator);
    KVLanguage::create(QDir(KvTest::programFolder()).filePath(QStringLiteral("Language/ENU.xml")));
    // Proves that the language file was loaded. Without it the text comparisons in
    // constructionStates could pass by comparing empty with empty.
    QVERIFY(!KVLanguage::text(290).isEmpty());
    clearTables();
    // Never connected: the tests set the login state themselves.
    m_dvr = storeDevice(QStringLiteral("DVR"), QStringLiteral("10.6.0.2"), 9000, QStringLiteral("admin"),
        QStringLiteral("Dvr-pass1"), 4);
    storeUsers();
    KVUsersServices::registerServices();
    KVDevicesModel::registerService();
    setUser(Rights::Super, m_dvr);
    m_locator->createServices();
    QVERIFY(Model_ServiceLocator::devicesModel());
}

void tst_MainViewTree::cleanupTestCase()
{
    // The services go first, while the user they were created with is still the current one.
    m_locator.reset();
    Model_ServiceLocator::setCurUser(nullptr);
}

// Builds the layout that the paths in the tests rely on: "0" is G0, "0/0" the DVR placement,
// "0/0/0" to "0/0/3" its channels and "1" the empty G1.
void tst_MainViewTree::init()
{
    exec(QStringLiteral("DELETE FROM TGroup"));
    // G0: DVR with 4 channels; G1: empty.
    const qint64 g0 = storeGroup(QStringLiteral("G0"), 0);
    storeGroup(QStringLiteral("G1"), 1);
    storePlacement(g0, m_dvr, QStringLiteral("DVR"), 4);
    m_model = std::make_unique<KVGroupsModel>();
    m_tree = std::make_unique<DragTree>();
    m_tree->setModel(m_model.get());
    m_tree->resize(300, 400);
    // Expanding comes after the model is set, since there is nothing to expand before. The drag
    // tests need the channels laid out and the window exposed, or visualRect would give them no
    // usable point to press.
    m_tree->expandAll();
    m_tree->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_tree.get()));
    setUser(Rights::Super, m_dvr);
    KVDevice* device = dvrPlacement()->device();
    QVERIFY(device);
    // The base state is logged in, kind 0, no talk. The menu tests overwrite these fields on a
    // device that is not rebuilt with the tree, so they are set again before each row.
    device->loginState = DEV_LOGIN;
    device->deviceType = 0;
    device->infoFlag = false;
    device->talkHandle = nullptr;
}

void tst_MainViewTree::cleanup()
{
    // The device is reached through the model, so its fields are cleared before the model is
    // destroyed. The checks cover an init that failed before there was a model or a placement.
    if (KVGroupDevice* placement = dvrPlacement()) {
        if (KVDevice* device = placement->device()) {
            device->talkHandle = nullptr;
            device->loginState = DEV_LOGOUT;
        }
    }
    // The view is destroyed before the model it points to.
    m_tree.reset();
    m_model.reset();
    Model_ServiceLocator::appSettings()->isGalvo = false;
}

// Walks down one row number per step, so "0/0/3" is row 0, its row 0, then row 3. An invalid index
// means the root, so if a step in the middle yields one, the next step starts again at the top
// level instead of failing.
QModelIndex tst_MainViewTree::at(const QString& path) const
{
    QModelIndex index;
    for (const QString& step : path.split(QLatin1Char('/')))
        index = m_model->index(step.toInt(), 0, index);
    return index;
}

// Gives null when there is no model or when the item at "0/0" is not a device placement. cleanup
// counts on that, while the tests use the result directly.
KVGroupDevice* tst_MainViewTree::dvrPlacement() const
{
    return m_model ? qobject_cast<KVGroupDevice*>(m_model->itemFromIndex(at(QStringLiteral("0/0"))))
                   : nullptr;
}

// Presses, moves straight down and releases. With no sideways part, the length of the move is
// exactly the given distance, which lets the tests hit the drag threshold to the pixel.
void tst_MainViewTree::pressAndMove(const QPoint& from, int distance)
{
    QWidget* viewport = m_tree->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
    const QPoint to = from + QPoint(0, distance);
    // The event is built by hand so that it reports the left button as held, and sendEvent
    // delivers it before returning. A drag it starts is therefore already recorded when the
    // release follows.
    QMouseEvent move(
        QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, to);
}

// ---------------------------------------------------------------------------------------------
// Menus

void tst_MainViewTree::constructionStates()
{
    // A tree without a model that has prepared no menu yet, so these are the states the
    // constructor leaves.
    const MainViewTree tree;
    QVERIFY(tree.action(MainViewTree::DeviceAlarmSubscription)->isCheckable());
    QVERIFY(tree.action(MainViewTree::DeviceAlarmSubscription)->isChecked());
    QVERIFY(tree.action(MainViewTree::DeviceTalk)->isCheckable());
    QVERIFY(tree.action(MainViewTree::DeviceTalk)->isChecked());
    // Talk is ticked while hidden. That is why deviceMenu compares the tick only when the entry
    // shows.
    QVERIFY(!tree.action(MainViewTree::DeviceTalk)->isVisible());
    QVERIFY(!tree.action(MainViewTree::DeviceMobileStreamAll)->isVisible());
    QVERIFY(!tree.action(MainViewTree::ChannelMobileStream)->isVisible());
    QCOMPARE(tree.action(MainViewTree::DeviceOpenAll)->text(), KVLanguage::text(287));
    QCOMPARE(tree.action(MainViewTree::ChannelMobileStream)->text(), KVLanguage::text(1778));
    // The stream and open entries are plain commands, none excludes another.
    for (Entry entry : { MainViewTree::GroupMainStreamAll, MainViewTree::DeviceOpenAll,
             MainViewTree::DeviceSubStreamAll, MainViewTree::ChannelMainStream }) {
        QVERIFY(!tree.action(entry)->isCheckable());
        QVERIFY(tree.action(entry)->actionGroup());
        QVERIFY(!tree.action(entry)->actionGroup()->isExclusive());
    }
    // The header is checked on the tree from init, because section 0 exists only with a model. The
    // column takes the width of its contents and is not stretched to the view.
    QCOMPARE(m_tree->header()->sectionResizeMode(0), QHeaderView::ResizeToContents);
    QVERIFY(!m_tree->header()->stretchLastSection());
}

void tst_MainViewTree::deviceTimeOnlyInTheGalvoEdition_data()
{
    QTest::addColumn<bool>("galvo");
    QTest::newRow("Galvo") << true;
    QTest::newRow("other editions") << false;
}

void tst_MainViewTree::deviceTimeOnlyInTheGalvoEdition()
{
    QFETCH(bool, galvo);
    // Set before the tree is built, as no menu is prepared before the check. cleanup turns it off
    // again, which also covers a failed comparison.
    Model_ServiceLocator::appSettings()->isGalvo = galvo;
    MainViewTree tree;
    QCOMPARE(tree.action(MainViewTree::GroupDeviceTime)->isVisible(), galvo);
}

// A stream entry is disabled when every channel already uses that stream. "0000" leaves only sub,
// "1111" only main, and one differing channel, as in "0100", enables both. With "2222" neither
// main nor sub is in use, so both stay enabled. A group without channels is treated like one that
// is all main.
void tst_MainViewTree::groupMenu_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("streams"); // one digit per channel of G0's DVR
    QTest::addColumn<QStringList>("enabled");
    QTest::newRow("no channels") << "1"
                                 << "" << QStringList { "sub" };
    QTest::newRow("all main") << "0"
                              << "0000" << QStringList { "sub" };
    QTest::newRow("all sub") << "0"
                             << "1111" << QStringList { "main" };
    QTest::newRow("mixed") << "0"
                           << "0100" << QStringList { "main", "sub" };
    QTest::newRow("all mobile") << "0"
                                << "2222" << QStringList { "main", "sub" };
}

void tst_MainViewTree::groupMenu()
{
    QFETCH(QString, group);
    QFETCH(QString, streams);
    QFETCH(QStringList, enabled);
    const QList<KVGroupChannel*> channels = dvrPlacement()->channels();
    // The local variable made by QFETCH hides the helper of the same name, hence the leading "::".
    const QList<int> types = ::streams(streams);
    // Runs over the digits and not the channels, so the row for the empty group, which has no
    // digits, leaves the DVR of G0 as it is.
    for (int i = 0; i < types.size(); ++i)
        channels[i]->StreamType = ushort(types[i]);

    QMenu* menu = m_tree->prepareMenu(at(group));
    QVERIFY(menu);
    QVERIFY(menu->actions().contains(m_tree->action(MainViewTree::GroupMainStreamAll)));
    QCOMPARE(enabledEntries(*m_tree, { MainViewTree::GroupMainStreamAll, MainViewTree::GroupSubStreamAll }),
        enabled);
}

// Each row lists its enabled entries in the order in which deviceMenu asks for them. Open needs a
// login and at least one channel not yet open; close needs only an open channel. The stream
// entries ignore the login, while alarm, config and talk require it.
void tst_MainViewTree::deviceMenu_data()
{
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("streams"); // one digit per channel
    QTest::addColumn<int>("open"); // channels 0..open-1 show in a tile
    QTest::addColumn<bool>("alarmSubscribed");
    QTest::addColumn<bool>("isVirtual");
    QTest::addColumn<bool>("talkFlag");
    QTest::addColumn<bool>("talking");
    QTest::addColumn<int>("rights"); // Rights
    QTest::addColumn<QStringList>("enabled");
    QTest::addColumn<bool>("mobileShown");
    QTest::addColumn<bool>("talkShown");
    QTest::addColumn<bool>("talkChecked");

    const int super = int(Rights::Super);
    const int nobody = int(Rights::Nobody);
    const int configOnly = int(Rights::ConfigAndTalk);
    const int all = int(Rights::All);
    // State of the device and its channels.
    QTest::newRow("logged in, nothing open")
        << true << 0 << "0000" << 0 << true << false << false << false << super
        << QStringList { "open", "sub", "alarm", "config" } << false << false << false;
    // Two of four channels are open, so there is something left to open and something to close.
    // The missing alarm subscription only clears the tick, the entry itself stays enabled.
    QTest::newRow("logged in, some open")
        << true << 0 << "0000" << 2 << false << false << false << false << super
        << QStringList { "open", "close", "sub", "alarm", "config" } << false << false << false;
    QTest::newRow("logged in, all open")
        << true << 0 << "0000" << 4 << true << false << false << false << super
        << QStringList { "close", "sub", "alarm", "config" } << false << false << false;
    // Closing stays possible without a login, so a channel still showing can be taken out of its
    // tile. Open, alarm and config drop out.
    QTest::newRow("logged out, one still open")
        << false << 0 << "0000" << 1 << true << false << false << false << super
        << QStringList { "close", "sub" } << false << false << false;
    QTest::newRow("logged out, nothing open") << false << 0 << "0000" << 0 << false << false << false << false
                                              << super << QStringList { "sub" } << false << false << false;
    // Streams of a device of another kind.
    QTest::newRow("kind 0, all sub") << true << 0 << "1111" << 0 << true << false << false << false << super
                                     << QStringList { "open", "main", "alarm", "config" } << false << false
                                     << false;
    QTest::newRow("kind 0, mixed") << true << 0 << "0111" << 0 << true << false << false << false << super
                                   << QStringList { "open", "main", "sub", "alarm", "config" } << false
                                   << false << false;
    // Kind 4 gets no mobile entry in the device menu, although channelMenu_data expects one for a
    // single channel of that kind.
    QTest::newRow("kind 4, all sub") << true << 4 << "1111" << 0 << true << false << false << false << super
                                     << QStringList { "open", "main", "alarm", "config" } << false << false
                                     << false;
    // Streams of a kind-3 device, which has the mobile stream.
    QTest::newRow("kind 3, all main")
        << true << 3 << "0000" << 0 << true << false << false << false << super
        << QStringList { "open", "sub", "mobile", "alarm", "config" } << true << false << false;
    QTest::newRow("kind 3, all sub") << true << 3 << "1111" << 0 << true << false << false << false << super
                                     << QStringList { "open", "main", "mobile", "alarm", "config" } << true
                                     << false << false;
    // Shown and enabled are separate: the mobile entry is visible for kind 3, yet disabled here
    // because all four channels are on that stream already.
    QTest::newRow("kind 3, all mobile")
        << true << 3 << "2222" << 0 << true << false << false << false << super
        << QStringList { "open", "main", "sub", "alarm", "config" } << true << false << false;
    QTest::newRow("kind 3, mixed") << true << 3 << "0122" << 0 << true << false << false << false << super
                                   << QStringList { "open", "main", "sub", "mobile", "alarm", "config" }
                                   << true << false << false;
    // Remote configuration by placement and rights.
    QTest::newRow("virtual placement") << true << 0 << "0000" << 0 << true << true << false << false << super
                                       << QStringList { "open", "sub", "alarm" } << false << false << false;
    QTest::newRow("no rights") << true << 0 << "0000" << 0 << true << false << false << false << nobody
                               << QStringList { "open", "sub", "alarm" } << false << false << false;
    // The device right alone is not enough for the configuration entry. The next row has the same
    // device right plus device operation, and there the entry is enabled.
    QTest::newRow("configuration without device operation")
        << true << 0 << "0000" << 0 << true << false << false << false << configOnly
        << QStringList { "open", "sub", "alarm" } << false << false << false;
    QTest::newRow("configuration and device operation")
        << true << 0 << "0000" << 0 << true << false << false << false << all
        << QStringList { "open", "sub", "alarm", "config" } << false << false << false;
    // Two-way talk.
    QTest::newRow("talk, talking") << true << 0 << "0000" << 0 << true << false << true << true << super
                                   << QStringList { "open", "sub", "alarm", "config", "talk" } << false
                                   << true << true;
    QTest::newRow("talk, not talking")
        << true << 0 << "0000" << 0 << true << false << true << false << super
        << QStringList { "open", "sub", "alarm", "config", "talk" } << false << true << false;
    QTest::newRow("talk without the talk right")
        << true << 0 << "0000" << 0 << true << false << true << false << nobody
        << QStringList { "open", "sub", "alarm" } << false << true << false;
    // Talk works without device operation, while configuration does not: the same operator gets
    // the one entry and not the other.
    QTest::newRow("talk right of an operator")
        << true << 0 << "0000" << 0 << true << false << true << true << configOnly
        << QStringList { "open", "sub", "alarm", "talk" } << false << true << true;
    // The handle is set but the device is logged out, so the entry is shown, disabled and not
    // ticked.
    QTest::newRow("talk, logged out") << false << 0 << "0000" << 0 << true << false << true << true << super
                                      << QStringList { "sub" } << false << true << false;
}

void tst_MainViewTree::deviceMenu()
{
    QFETCH(bool, loggedIn);
    QFETCH(int, kind);
    QFETCH(QString, streams);
    QFETCH(int, open);
    QFETCH(bool, alarmSubscribed);
    QFETCH(bool, isVirtual);
    QFETCH(bool, talkFlag);
    QFETCH(bool, talking);
    QFETCH(int, rights);
    QFETCH(QStringList, enabled);
    QFETCH(bool, mobileShown);
    QFETCH(bool, talkShown);
    QFETCH(bool, talkChecked);

    // The whole state is written before prepareMenu is called, since that call works out the
    // enabled, visible and ticked states from it.
    KVGroupDevice* placement = dvrPlacement();
    KVDevice* device = placement->device();
    device->loginState = loggedIn ? DEV_LOGIN : DEV_LOGOUT;
    device->deviceType = kind;
    device->infoFlag = talkFlag;
    // Only compared with null here; cleanup clears it before anything could use it.
    static int talk = 0;
    device->talkHandle = talking ? reinterpret_cast<KVAdapterHandle>(&talk) : nullptr;
    placement->setAlarmSubscribed(alarmSubscribed);
    placement->setVirtual(isVirtual);
    // QVERIFY and QCOMPARE leave the function when they fail, so a guard resets the flag rather
    // than a last statement.
    const auto notVirtual = qScopeGuard([placement] { placement->setVirtual(false); });
    const QList<int> types = ::streams(streams);
    for (int i = 0; i < placement->channels().size(); ++i) {
        KVGroupChannel* channel = placement->channels()[i];
        // Runs over the channels, so every row needs at least one digit for each of the four.
        channel->StreamType = ushort(types[i]);
        // With open at 2, channels 0 and 1 count as shown in a tile, and 2 and 3 as available.
        channel->setPreviewState(i < open ? KVGroupChannel::Open : KVGroupChannel::Available, false);
    }
    setUser(Rights(rights), m_dvr);

    QMenu* menu = m_tree->prepareMenu(at(QStringLiteral("0/0")));
    QVERIFY(menu);
    QVERIFY(menu->actions().contains(m_tree->action(MainViewTree::DeviceOpenAll)));
    QCOMPARE(enabledEntries(*m_tree,
                 { MainViewTree::DeviceOpenAll, MainViewTree::DeviceCloseAll,
                     MainViewTree::DeviceMainStreamAll, MainViewTree::DeviceSubStreamAll,
                     MainViewTree::DeviceMobileStreamAll, MainViewTree::DeviceAlarmSubscription,
                     MainViewTree::DeviceRemoteConfig, MainViewTree::DeviceTalk }),
        enabled);
    QCOMPARE(m_tree->action(MainViewTree::DeviceMobileStreamAll)->isVisible(), mobileShown);
    QCOMPARE(m_tree->action(MainViewTree::DeviceTalk)->isVisible(), talkShown);
    // Rows with a hidden talk entry carry false in this column only as a filler. The real tick may
    // still be the one from construction.
    if (talkShown)
        QCOMPARE(m_tree->action(MainViewTree::DeviceTalk)->isChecked(), talkChecked);
    QCOMPARE(m_tree->action(MainViewTree::DeviceAlarmSubscription)->isChecked(), alarmSubscribed);
    // The device list is reachable from every device, whatever its state.
    QAction* deviceList = m_tree->action(MainViewTree::DeviceManagement);
    QVERIFY(menu->actions().contains(deviceList));
    QVERIFY(deviceList->isVisible() && deviceList->isEnabled());
}

// Uses the same tree twice, because the rule is about what one tree remembers. The first menu
// reveals the entry, the second, for a device without the flag, only disables it. In deviceMenu
// the entry is hidden for such devices just because each row has a new tree.
void tst_MainViewTree::talkEntryOnceShownStaysShown()
{
    KVDevice* device = dvrPlacement()->device();
    device->infoFlag = true;
    m_tree->prepareMenu(at(QStringLiteral("0/0")));
    QVERIFY(m_tree->action(MainViewTree::DeviceTalk)->isVisible());
    device->infoFlag = false;
    m_tree->prepareMenu(at(QStringLiteral("0/0")));
    QAction* talk = m_tree->action(MainViewTree::DeviceTalk);
    QVERIFY(talk->isVisible());
    QVERIFY(!talk->isEnabled());
}

void tst_MainViewTree::placementWithoutDeviceHasNoMenu()
{
    // Channels and placements whose device went away.
    KVGroupChannel* channel = dvrPlacement()->channels().at(0);
    KVDevice* device = channel->device;
    // Only channel 0 loses its device. Its sibling must still get a menu, which shows that the
    // channel's own pointer decides and not the placement's.
    channel->device = nullptr;
    const auto restore = qScopeGuard([channel, device] { channel->device = device; });
    QCOMPARE(m_tree->prepareMenu(at(QStringLiteral("0/0/0"))), nullptr);
    QVERIFY(m_tree->prepareMenu(at(QStringLiteral("0/0/1"))));
    QCOMPARE(m_tree->prepareMenu(QModelIndex()), nullptr);
}

// The entry of the current stream is disabled and the others are enabled. The mobile entry shows
// for kinds 3 and 4, not for 0 and 5. Stream 7 matches no entry, so nothing is disabled on its
// account.
void tst_MainViewTree::channelMenu_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("stream");
    QTest::addColumn<QStringList>("enabled");
    QTest::addColumn<bool>("mobileShown");
    // A hidden entry is disabled as well.
    QTest::newRow("main, kind 0") << 0 << 0 << QStringList { "sub" } << false;
    QTest::newRow("sub, kind 0") << 0 << 1 << QStringList { "main" } << false;
    QTest::newRow("mobile, kind 3") << 3 << 2 << QStringList { "main", "sub" } << true;
    QTest::newRow("main, kind 3") << 3 << 0 << QStringList { "sub", "mobile" } << true;
    QTest::newRow("sub, kind 4") << 4 << 1 << QStringList { "main", "mobile" } << true;
    QTest::newRow("unknown, kind 5") << 5 << 7 << QStringList { "main", "sub" } << false;
}

void tst_MainViewTree::channelMenu()
{
    QFETCH(int, kind);
    QFETCH(int, stream);
    QFETCH(QStringList, enabled);
    QFETCH(bool, mobileShown);
    KVGroupChannel* channel = dvrPlacement()->channels().at(2);
    // The channel shares its device with the placement, so this kind also applies to the device
    // menu prepared at the end.
    channel->device->deviceType = kind;
    channel->StreamType = ushort(stream);

    QMenu* menu = m_tree->prepareMenu(at(QStringLiteral("0/0/2")));
    QVERIFY(menu);
    QVERIFY(menu->actions().contains(m_tree->action(MainViewTree::ChannelMainStream)));
    QCOMPARE(enabledEntries(*m_tree,
                 { MainViewTree::ChannelMainStream, MainViewTree::ChannelSubStream,
                     MainViewTree::ChannelMobileStream }),
        enabled);
    QCOMPARE(m_tree->action(MainViewTree::ChannelMobileStream)->isVisible(), mobileShown);
    // The device menu's mobile entry is for kind 3 only.
    m_tree->prepareMenu(at(QStringLiteral("0/0")));
    QCOMPARE(m_tree->action(MainViewTree::DeviceMobileStreamAll)->isVisible(), kind == 3);
}

// ---------------------------------------------------------------------------------------------
// Dragging

void tst_MainViewTree::dragCarriesTheItem_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("kind");
    QTest::newRow("group") << "0" << int(OBJECT_GROUP);
    QTest::newRow("device") << "0/0" << int(OBJECT_GROUP_DEVICE);
    QTest::newRow("channel") << "0/0/3" << int(OBJECT_CHANNEL);
}

void tst_MainViewTree::dragCarriesTheItem()
{
    QFETCH(QString, path);
    QFETCH(int, kind);
    const QModelIndex index = at(path);
    // Makes sure the path leads to the intended kind of item before anything is dragged.
    QCOMPARE(m_model->itemType(index), kind);
    // A move of exactly the start distance is enough. One pixel less is not, as the next test
    // shows.
    pressAndMove(m_tree->visualRect(index).center(), QApplication::startDragDistance());
    QCOMPARE(m_tree->drags, 1);
    QCOMPARE(m_tree->dropped, QPersistentModelIndex(index));
    QVERIFY(!m_tree->picture.isNull());
    QCOMPARE(m_tree->picture.width(), 30);
}

void tst_MainViewTree::dragNeedsTheDistanceAndAnItem_data()
{
    QTest::addColumn<bool>("onItem");
    QTest::addColumn<int>("shortBy");
    QTest::newRow("one pixel short") << true << 1;
    QTest::newRow("empty area") << false << 0;
}

void tst_MainViewTree::dragNeedsTheDistanceAndAnItem()
{
    QFETCH(bool, onItem);
    QFETCH(int, shortBy);
    // The other point lies ten pixels above the bottom edge. The expanded tree has seven rows (two
    // groups, the placement and four channels), which leave that area empty in a window 400 pixels
    // high.
    const QPoint from = onItem ? m_tree->visualRect(at(QStringLiteral("0/0/1"))).center()
                               : QPoint(10, m_tree->viewport()->height() - 10);
    // Without this check a row of items reaching down to the point would turn the "empty area"
    // case into something else unnoticed.
    QVERIFY(onItem == m_tree->indexAt(from).isValid());
    // Each row breaks one condition only: the first is on an item but a pixel short, the second
    // moves the full distance but starts on no item.
    pressAndMove(from, QApplication::startDragDistance() - shortBy);
    QCOMPARE(m_tree->drags, 0);
}

void tst_MainViewTree::dropsFromElsewhereNameNothing()
{
    const QModelIndex channel = at(QStringLiteral("0/0/1"));
    pressAndMove(m_tree->visualRect(channel).center(), QApplication::startDragDistance());
    QCOMPARE(m_tree->drags, 1);
    QCOMPARE(m_tree->dropped, QPersistentModelIndex(channel));
    // The bytes again, as another process or another widget would hand them over.
    const qint64 id = channel.data(KvItemRole::ItemId).toLongLong();
    // The payload has 16 bytes: the item kind in the first four, four left at zero, then the item
    // ID in the last eight. Both numbers are copied in the machine's own byte order.
    QByteArray bytes(16, '\0');
    const qint32 kind = OBJECT_CHANNEL;
    std::memcpy(bytes.data(), &kind, 4);
    std::memcpy(bytes.data() + 8, &id, 8);
    QMimeData data;
    data.setData(MainViewTree::dragFormat(), bytes);
    // The handmade bytes have to resolve once with the right source. Otherwise the refusals that
    // follow could come from a wrong layout.
    QCOMPARE(MainViewTree::droppedIndex(&data, m_tree.get()), channel);
    // Same bytes, other source: a drop is resolved only when it comes from the tree itself. Qt
    // reports a null source for a drag from another application.
    QVERIFY(!MainViewTree::droppedIndex(&data, nullptr).isValid());
    QWidget stranger;
    QVERIFY(!MainViewTree::droppedIndex(&data, &stranger).isValid());
    // A channel that is not there, and bytes that are no payload.
    const qint64 missing = 987654;
    std::memcpy(bytes.data() + 8, &missing, 8);
    data.setData(MainViewTree::dragFormat(), bytes);
    QVERIFY(!MainViewTree::droppedIndex(&data, m_tree.get()).isValid());
    // Twelve bytes end in the middle of the ID, so only four of its eight bytes are there.
    data.setData(MainViewTree::dragFormat(), bytes.left(12));
    QVERIFY(!MainViewTree::droppedIndex(&data, m_tree.get()).isValid());
}

QTEST_MAIN(tst_MainViewTree)
#include "tst_mainviewtree.moc"
