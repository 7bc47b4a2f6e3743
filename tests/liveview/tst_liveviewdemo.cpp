/*
 * Runs the live view end to end against simulated recorders: it stores devices and groups, logs
 * the devices in, opens previews in four frames and checks frame counts, overlay texts and menu
 * states. The set-up fills the database before the services and the group model are built on it,
 * and the clean-up takes things down from the window back to the adapter. Logins and video frames
 * arrive while the event loop runs, so the test polls for them with a timeout. The last check is
 * that no preview stays open.
 */
#include "../devices/devicelistfixture.h"

#include "devices/kvgroup.h"
#include "devices/kvgroupdevice.h"
#include "liveview/mainviewtree.h"
#include "liveview/previewvideo.h"
#include "liveview/previewvideoframe.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "users/kvuser.h"
#include "users/kvusersservices.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>

#include <memory>

// The channel tree beside a 2 x 2 of tile frames, against the demo fleet laid out beside the
// program: the tree shows the stored group, each frame previews a channel of the shop recorder,
// the device menu follows the open channels. With KV_LIVEVIEW_SHOT_DIR set, pictures of the
// window and the device menu are written there.

using namespace DeviceListTest;

// The window, model and services are members, not locals, because a failed check returns from the
// test function at once; cleanupTestCase can then still release them in order.
class tst_LiveViewDemo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void treeAndFramesAgainstTheDemoFleet();

private:
    std::unique_ptr<Model_ServiceLocator> m_locator;
    std::unique_ptr<KVGroupsModel> m_model;
    std::unique_ptr<QWidget> m_window;
    // Database ids of the stored devices, -1 until the set-up has stored them.
    qint64 m_shop = -1;
    qint64 m_warehouse = -1;
};

void tst_LiveViewDemo::initTestCase()
{
    prepareProgram(m_locator);
    KVLanguage::create(QDir(KvTest::programFolder()).filePath(QStringLiteral("Language/ENU.xml")));
    // Set ahead of the adapter's start, so the variable is in place from its first call on.
    qputenv("QKV_ADAPTER_DATA", QDir(KvTest::homePath()).filePath(QStringLiteral("recorders")).toLocal8Bit());
    QCOMPARE(QKVAdapterInit(), 0);
    KVAdapterControl::setFreedHandlesKept(false); // a handle read after its stop is then reported
    QString error;
    QVERIFY2(KVAdapterControl::loadFleet(KvTest::programFolder() + QStringLiteral("/kvfleet.json"), &error),
        qPrintable(error));
    KVDevice::setReconnectDelay(-1);
    // Emptied first, so that the group and row positions used by the test depend only on what is
    // stored below.
    clearTables();
    m_shop = storeDevice(QStringLiteral("Shop DVR"), QStringLiteral("192.168.1.21"), 9000,
        QStringLiteral("admin"), QStringLiteral("shop1234"), 4);
    m_warehouse = storeDevice(QStringLiteral("Warehouse DVR"), QStringLiteral("192.168.1.22"), 9000,
        QStringLiteral("admin"), QStringLiteral("store5678"), 16);
    const qint64 group = storeGroup(QStringLiteral("Shop floor"), 0);
    // The test later finds the shop device at row 0 of this group and the warehouse at row 1,
    // matching the order of these two calls.
    storePlacement(group, m_shop, QStringLiteral("Shop DVR"), 4);
    storePlacement(group, m_warehouse, QStringLiteral("Warehouse DVR"), 4);
    // A second group without devices; it makes the model's top level two rows long.
    storeGroup(QStringLiteral("Car park"), 1);
    // Both registrations and the current user come before createServices, which builds the
    // services from what is registered.
    KVUsersServices::registerServices();
    KVDevicesModel::registerService();
    auto* user = new KVUser;
    user->ID = 1;
    user->Name = QStringLiteral("super");
    user->Type = KVUserType_Super;
    Model_ServiceLocator::setCurUser(user);
    m_locator->createServices();
    QVERIFY(Model_ServiceLocator::devicesModel());
}

void tst_LiveViewDemo::cleanupTestCase()
{
    // The window goes first because its tree shows m_model and its frames hold channels reached
    // through that model. The adapter is released last, after the connections that use it are
    // closed.
    m_window.reset();
    m_model.reset();
    // There may be no devices model if the set-up stopped early, hence the check.
    if (KVDevicesModel* devices = Model_ServiceLocator::devicesModel()) {
        for (KVDevice* device : devices->devices())
            device->closeConnection(true);
    }
    m_locator.reset();
    Model_ServiceLocator::setCurUser(nullptr);
    QKVAdapterRelease();
}

void tst_LiveViewDemo::treeAndFramesAgainstTheDemoFleet()
{
    for (KVDevice* device : Model_ServiceLocator::devicesModel()->devices())
        device->openConnection();
    m_model = std::make_unique<KVGroupsModel>();
    QCOMPARE(m_model->rowCount(), 2);
    // First child of the first group, which is the shop recorder.
    const QModelIndex shopIndex = m_model->index(0, 0, m_model->index(0, 0));
    auto* shop = qobject_cast<KVGroupDevice*>(m_model->itemFromIndex(shopIndex));
    QVERIFY(shop);
    // The login completes some time after openConnection, so the status is polled while events are
    // processed.
    QTRY_COMPARE(shop->deviceStatus(), int(DEV_LOGIN));

    m_window = std::make_unique<QWidget>();
    m_window->setWindowTitle(QStringLiteral("Live view"));
    m_window->setStyleSheet(QStringLiteral("QWidget { background-color: rgb(58, 56, 67); color: white; }"));
    // The layout belongs to the window, and widgets added to it or to the grid inside it become
    // the window's children. Resetting m_window therefore deletes the tree and all four frames.
    auto* columns = new QHBoxLayout(m_window.get());
    columns->setContentsMargins(4, 4, 4, 4);
    auto* tree = new MainViewTree;
    tree->setModel(m_model.get());
    tree->setHeaderHidden(true);
    tree->setFixedWidth(230);
    columns->addWidget(tree);
    auto* grid = new QGridLayout;
    grid->setSpacing(0);
    // Stretch 1 gives the grid the width that the fixed 230 pixels of the tree leave over.
    columns->addLayout(grid, 1);
    QList<PreviewVideoFrame*> frames;
    for (int i = 0; i < 4; ++i) {
        auto* frame = new PreviewVideoFrame;
        frame->setStyleSheet(QStringLiteral(".PreviewVideoFrame { border: 1px solid rgb(0, 0, 0); }"));
        // Fills row by row: frame 2 lands at row 1, column 0.
        grid->addWidget(frame, i / 2, i % 2);
        frames << frame;
    }
    m_window->resize(1000, 560);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    tree->expandAll();

    // Three channels of the shop recorder and one of the warehouse.
    auto* warehouse
        = qobject_cast<KVGroupDevice*>(m_model->itemFromIndex(m_model->index(1, 0, m_model->index(0, 0))));
    QVERIFY(warehouse);
    QTRY_COMPARE(warehouse->deviceStatus(), int(DEV_LOGIN));
    const QList<KVGroupChannel*> channels = shop->channels();
    // One of the shop's four channels stays closed on purpose; the menu check further down depends
    // on it.
    for (int i = 0; i < 3; ++i)
        frames[i]->setChannel(channels[i]);
    frames[3]->setChannel(warehouse->channels().at(0));
    frames[0]->setStyleSheet(QStringLiteral(".PreviewVideoFrame { border: 1px solid rgb(255, 255, 0); }"));
    for (PreviewVideoFrame* frame : std::as_const(frames)) {
        QVERIFY(frame->previewVideo()->isPreviewing());
        const int port = frame->previewVideo()->port();
        // A preview that has started may not have delivered a picture yet, so each port must reach
        // three frames before the test goes on.
        QTRY_VERIFY(KVAdapterControl::previewFrameCount(port) >= 3);
    }
    // The two calls on this frame differ in their first argument and must leave two texts, so the
    // second does not replace the first.
    frames[1]->setOsdStatus(191, true, 3, 0);
    frames[1]->setOsdStatus(213, true, 0, 0);
    frames[2]->setOsdStatus(192, true, 2, 1);
    QCOMPARE(KVAdapterControl::osdTexts(frames[1]->previewVideo()->port()).size(), 2);

    // Three of the shop's four channels are open: the device menu offers both open-all and
    // close-all.
    QMenu* menu = tree->prepareMenu(shopIndex);
    QVERIFY(menu);
    // The actions are read after prepareMenu, so their states belong to the menu made for the shop
    // device.
    QVERIFY(tree->action(MainViewTree::DeviceOpenAll)->isEnabled());
    QVERIFY(tree->action(MainViewTree::DeviceCloseAll)->isEnabled());

    const QString shots = qEnvironmentVariable("KV_LIVEVIEW_SHOT_DIR");
    if (!shots.isEmpty()) {
        // Waits for two frames beyond the current count, 7 to 9 for instance, so the picture is
        // taken after video has arrived that is newer than the overlay calls.
        const quint64 from = KVAdapterControl::previewFrameCount(frames[1]->previewVideo()->port());
        QTRY_VERIFY(KVAdapterControl::previewFrameCount(frames[1]->previewVideo()->port()) >= from + 2);
        QVERIFY(m_window->grab().save(QDir(shots).filePath(QStringLiteral("h1-liveview.png"))));
        // The menu is never popped up here, so it is given the size of its contents before being
        // drawn.
        menu->adjustSize();
        QVERIFY(menu->grab().save(QDir(shots).filePath(QStringLiteral("h1-devicemenu.png"))));
    }

    for (PreviewVideoFrame* frame : std::as_const(frames))
        frame->stopPreview();
    // Counts across the whole adapter, so a single frame that fails to stop its preview is enough
    // to fail the test.
    QCOMPARE(KVAdapterControl::livePreviewCount(), 0);
}

QTEST_MAIN(tst_LiveViewDemo)
#include "tst_liveviewdemo.moc"
