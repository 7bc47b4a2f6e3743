/*
 * Checks what the installed switch views tell the users model about open previews. They report no
 * busy groups while there is no distributor, busy ones while a tile shows an open channel, and
 * none again after closing. Tree builds the device, group and channel by hand, and OneTile plays
 * both the preview tile and the lookup that finds it.
 */
#include "common/model_servicelocator.h"
#include "devices/devmsgdistributor.h"
#include "devices/kvdevice.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupsmodel.h"
#include "devices/kvlivepreviewlookup.h"
#include "devices/kvlivetile.h"
#include "users/kvdistributorswitchviews.h"
#include "users/kvusersmodel.h"
#include "userstestenv.h"

#include <QTest>

// A user switch asks the distributor about open views: the busy groups, and closing them.

namespace {

class Tree : public KVGroupsModel
{
public:
    // Builds one group holding the device with a single channel, inside a model reset so that
    // attached views never see a half-built tree. The group number is the list size before
    // appending, so the first group gets 0.
    KVGroupChannel* addChannel(KVDevice* device)
    {
        beginResetModel();
        auto* group = new KVGroup(device->Name, ushort(groupList.size()), this);
        groupList << group;
        auto* groupDevice = new KVGroupDevice(device, 0, group);
        group->groupDevices() << groupDevice;
        auto* channel = new KVGroupChannel(QStringLiteral("CH1"), 0, -1, 0, groupDevice);
        channel->device = device;
        groupDevice->channels() << channel;
        endResetModel();
        return channel;
    }
};

class OneTile : public KVLiveTile, public KVLivePreviewLookup
{
public:
    // Registers itself as the lookup and takes itself out again on destruction, so no pointer to a
    // dead tile remains. Only one such tile can be registered at a time.
    OneTile() { setInstance(this); }
    ~OneTile() override { setInstance(nullptr); }
    KVGroupChannel* shown = nullptr;
    KVGroupChannel* channel() const override { return shown; }
    // The channel's state is put back before the pointer is dropped, as the channel cannot be
    // reached through the tile afterwards. A second call does nothing.
    void stopPreview() override
    {
        if (shown)
            shown->setPreviewState(KVGroupChannel::Available, false);
        shown = nullptr;
    }
    void setOsdStatus(int, bool, int, int) override { }
    KVLiveTile* findPreview(KVGroupChannel* channel) const override
    {
        return channel == shown ? const_cast<OneTile*>(this) : nullptr;
    }
};

} // namespace

class tst_KVDistributorSwitchViews : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void busyGroupsAreReportedAndClosed();
};

void tst_KVDistributorSwitchViews::initTestCase()
{
    QString error;
    QVERIFY2(UsersTestEnv::setUp(&error), qPrintable(error));
}

void tst_KVDistributorSwitchViews::busyGroupsAreReportedAndClosed()
{
    KVDistributorSwitchViews::install();
    KVUserSwitchViews* views = Model_ServiceLocator::usersModel()->switchViews();
    QVERIFY(views);
    QVERIFY(!views->hasBusyGroups()); // no distributor yet

    // The distributor is registered before createServices(), which then provides it. Both come
    // after the first busy check, which needs it to be absent.
    DevMsgDistributor::registerService();
    Model_ServiceLocator locator;
    locator.createServices();
    QVERIFY(Model_ServiceLocator::devMsgDistributor());

    Tree tree;
    KVDevice device;
    device.Name = QStringLiteral("dvr");
    KVGroupChannel* channel = tree.addChannel(&device);
    OneTile tile;
    tile.shown = channel;
    channel->setPreviewState(KVGroupChannel::Open, false);
    QVERIFY(views->hasBusyGroups());
    views->closeBusyGroupViews();
    QVERIFY(!tile.shown);
    QVERIFY(!views->hasBusyGroups());
}

QTEST_MAIN(tst_KVDistributorSwitchViews)
#include "tst_kvdistributorswitchviews.moc"
