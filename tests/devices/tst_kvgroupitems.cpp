/*
 * Drives the tree of groups, group devices (placements) and channels without a window, and checks
 * how states travel through it. Check marks climb from a channel to its placement and group and
 * are also pushed down; device states, online masks and account rights decide how a channel looks.
 * The helpers build real trees around KVDevice objects, while the two fakes stand in for the alarm
 * and recording services and keep what they were handed. Those services are installed globally, so
 * a test that installs a fake removes it again before its result checks.
 */
#include "devices/kvdevice.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgrouptreealarmservice.h"
#include "devices/kvgrouptreerecordservice.h"
#include "devices/kvvirtualchannel.h"

#include <QMutex>
#include <QSignalSpy>
#include <QTest>

namespace {

// Records what the tree hands to the alarm area.
class FakeAlarms : public KVGroupTreeAlarmService
{
public:
    void addAlarm(KVGroupDevice* groupDevice, KVAlarmRecord* record, int kind) override
    {
        alarms.append({ groupDevice, record, kind });
    }
    // Keeps the ID instead of the pointer, because removeAllChannels() deletes the channels before
    // the test reads this list.
    void stopChannelAlarmActions(KVGroupChannel* channel) override { stopped.append(channel->ID); }
    // The strategy calls report success so that the interface is complete; they record nothing.
    bool deleteAllChannelStrategies() override { return true; }
    bool insertChannelStrategy(qint64, qint64) override { return true; }

    struct Alarm
    {
        KVGroupDevice* groupDevice;
        KVAlarmRecord* record;
        int kind;
    };
    QList<Alarm> alarms;
    QList<qint64> stopped;
};

// Checks that channels leave recording only while the recorder's lock is held.
class FakeRecorder : public KVGroupTreeRecordService
{
public:
    // Hands out the same mutex that dropChannel() probes, so a lock taken by the code under test
    // is visible there.
    QMutex* recorderMutex() override { return &mutex; }
    void dropChannel(KVGroupChannel* channel) override
    {
        // The mutex is not recursive, so tryLock() fails even when the calling thread itself holds
        // it. A failure therefore proves that the lock is held at this moment.
        const bool locked = !mutex.tryLock();
        // A probe that succeeded has taken the lock itself and must give it back, or the next
        // caller to lock the mutex would block.
        if (!locked)
            mutex.unlock();
        dropped.append({ channel->ID, locked });
    }
    void removeFromStrategy(KVLocalRecordStrategy* strategy, KVGroupChannel* channel) override
    {
        // The strategy is kept as a bare pointer and compared by identity; tests pass made-up
        // addresses, so it must not be dereferenced here.
        leftStrategy.append({ strategy, channel->ID });
    }
    qint64 strategyId(const KVLocalRecordStrategy*) const override { return 1; }
    bool deleteAllSchedules() override { return true; }
    bool insertSchedule(qint64, qint64, bool, bool) override { return true; }
    void clearStrategies() override { }

    QMutex mutex;
    // Channel ID, and whether the lock was held when the channel was dropped.
    QList<QPair<qint64, bool>> dropped;
    QList<QPair<KVLocalRecordStrategy*, qint64>> leftStrategy;
};

// Appends a channel with the zero-based number no; the visible name counts from one, so number 0
// becomes "ch1". The number is free of the list position, which lets tests build gaps and numbers
// beyond 31.
KVGroupChannel* addChannel(KVGroupDevice* groupDevice, ushort no, KVDevice* device, qint64 id = -1)
{
    // The position argument is the list size before the append, so the first channel gets 0 and
    // the second gets 1.
    auto* channel = new KVGroupChannel(QStringLiteral("ch%1").arg(no + 1), no, groupDevice->ID,
        ushort(groupDevice->channels().size()), groupDevice);
    channel->ID = id;
    // A channel carries its own device. In a virtual placement this is the member's recorder,
    // which differs from the device of the placement.
    channel->device = device;
    groupDevice->channels().append(channel);
    return channel;
}

// Places a device, which may be null, at the end of the group and gives it channels numbered 0 to
// channels - 1. With 0 channels the caller adds its own through addChannel().
KVGroupDevice* addGroupDevice(KVGroup* group, KVDevice* device, int channels)
{
    auto* groupDevice = new KVGroupDevice(device, ushort(group->groupDevices().size()), group);
    // Connected before channels are added or marks set, so that changes of the placement's check
    // state reach the group, whose own checkState the tests compare.
    QObject::connect(
        groupDevice, &KVGroupDevice::checkStateChange, group, &KVGroup::checkStateChangeResponse);
    group->groupDevices().append(groupDevice);
    for (int i = 0; i < channels; ++i)
        addChannel(groupDevice, ushort(i), device);
    return groupDevice;
}

// Makes the device virtual and places it in the group, without channels: its members are
// added one by one.
KVGroupDevice* addVirtualPlacement(KVGroup* group, KVDevice* virtualDevice)
{
    // Virtual is marked twice, on the device and on the placement; both are set before a member is
    // added.
    virtualDevice->IsVirtualDevice = true;
    KVGroupDevice* placement = addGroupDevice(group, virtualDevice, 0);
    placement->setVirtual(true);
    return placement;
}

// A recorder (ID 1) serving the members of a virtual device (ID 2) placed alone in a group.
struct VirtualSite
{
    // Takes both login states so that a test can start the virtual device in a state other than
    // the expected one and thereby see the change.
    VirtualSite(DEV_LOGIN_STATE_E recorderState, DEV_LOGIN_STATE_E virtualState)
    {
        recorder.ID = 1;
        recorder.loginState = recorderState;
        virtualDevice.ID = 2;
        virtualDevice.loginState = virtualState;
        placement = addVirtualPlacement(&group, &virtualDevice);
    }

    KVDevice recorder;
    KVDevice virtualDevice;
    // Declared after the devices, so it is destroyed first, while the devices its placement refers
    // to still exist.
    KVGroup group { QStringLiteral("g"), 0 };
    KVGroupDevice* placement = nullptr;
};

// Right masks of the account block: live view at 4, playback at 8, fourth kind at 12, PTZ at
// 16; their valid bytes at 20, 21, 22 and 23.
void setRight(KVDevice* device, int maskOffset, int validOffset, quint32 mask, quint8 valid)
{
    // Points into the device's own block: the writes take effect at once for placements already
    // built on this device.
    quint8* block = device->accountRights();
    // Bit n of the mask stands for channel n, so 0x5 grants channels 0 and 2. Copying bytes avoids
    // writing through a cast pointer into a byte array.
    memcpy(block + maskOffset, &mask, sizeof mask);
    // With a valid byte of 0 the mask counts for nothing, even when all of its bits are set.
    block[validOffset] = valid;
}

} // namespace

// Qt Test runs the private slots as tests; a slot ending in _data fills the rows for the slot of
// the same name, which then runs once per row. Trees are built anew inside each test, so no marks
// or states carry over.
class tst_KVGroupItems : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void twoOfThreeChannelsMakePartlyChecked();
    void emptyGroupDeviceNeverKeepsGroupFromChecked();
    void checkingEmptyGroupDeviceIsRefused();
    void groupCheckReachesEveryChannel();

    void applyDeviceStateFollowsTable_data();
    void applyDeviceStateFollowsTable();
    void openChannelSurvivesReconnectButNotLogout();
    void placementWithoutDeviceCountsAsOffline();
    void placementKnowsItsGroup();

    void maskSetsChannelsByNumber();
    void maskNeverAliasesChannelsBeyond32();
    void singleChannelStateFindsChannelByNumber();
    void channelsBeyondRightsNeverLookOpenable_data();
    void channelsBeyondRightsNeverLookOpenable();
    void virtualDeviceIgnoresChannelsBeyondRights();
    void channelsBeyondRightsTakeNoCheckMark();

    void virtualDeviceFollowsMemberChannels();
    void virtualDeviceIsNeverOffline();
    void virtualChannelStateChangesOnlyThatChannel();

    void hasChannelRightReadsMaskAndValidByte_data();
    void hasChannelRightReadsMaskAndValidByte();
    void hasChannelRightRefusesChannelsBeyondBlock();
    void hasChannelRightWithoutDeviceIsFalse();

    void alarmsPassOnlySubscribedPlacements();
    void analyticsMarkOnlyReportingRecorderOfVirtualPlacement();

    void removeAllChannelsDetachesUnderRecorderLock();
    void conflictsSkipTheItemItself();
};

// Check states are 0 for none, 1 for some and 2 for all. Two of three channels at 2 give the
// placement 1, and the group follows; the third channel raises both to 2.
void tst_KVGroupItems::twoOfThreeChannelsMakePartlyChecked()
{
    KVDevice device;
    KVGroup group(QStringLiteral("g"), 0);
    KVGroupDevice* placement = addGroupDevice(&group, &device, 3);

    placement->channels().at(0)->setCheckState(2);
    placement->channels().at(1)->setCheckState(2);
    QCOMPARE(placement->checkState, quint8(1));
    QCOMPARE(group.checkState, quint8(1));

    placement->channels().at(2)->setCheckState(2);
    QCOMPARE(placement->checkState, quint8(2));
    QCOMPARE(group.checkState, quint8(2));

    for (KVGroupChannel* channel : placement->channels())
        channel->setCheckState(0);
    QCOMPARE(placement->checkState, quint8(0));
    QCOMPARE(group.checkState, quint8(0));
}

// A placement without channels stays at 0. If the group counted it, two checked channels in the
// other placement would leave the group at 1 instead of 2.
void tst_KVGroupItems::emptyGroupDeviceNeverKeepsGroupFromChecked()
{
    KVDevice device;
    KVGroup group(QStringLiteral("g"), 0);
    addGroupDevice(&group, &device, 0);
    KVGroupDevice* full = addGroupDevice(&group, &device, 2);

    for (KVGroupChannel* channel : full->channels())
        channel->setCheckState(2);
    QCOMPARE(group.checkState, quint8(2));

    // One of two channels is now checked, so the placement is partial and the group becomes
    // partial with it.
    full->channels().first()->setCheckState(0);
    QCOMPARE(group.checkState, quint8(1));
}

void tst_KVGroupItems::checkingEmptyGroupDeviceIsRefused()
{
    KVDevice device;
    KVGroup group(QStringLiteral("g"), 0);
    KVGroupDevice* empty = addGroupDevice(&group, &device, 0);
    // Must exist before the call below, since a spy counts only what is emitted after its
    // creation.
    QSignalSpy changes(empty, &KVGroupDevice::checkStateChange);

    QVERIFY(!empty->setCheckState(2));
    QCOMPARE(empty->checkState, quint8(0));
    QCOMPARE(changes.count(), 0);
}

void tst_KVGroupItems::groupCheckReachesEveryChannel()
{
    KVDevice device;
    KVGroup group(QStringLiteral("g"), 0);
    KVGroupDevice* a = addGroupDevice(&group, &device, 2);
    // Stands between the two filled placements on purpose: its refusal must neither stop the walk
    // before b nor make the group's call return false.
    KVGroupDevice* empty = addGroupDevice(&group, &device, 0);
    KVGroupDevice* b = addGroupDevice(&group, &device, 3);

    QVERIFY(group.setCheckState(2));
    QCOMPARE(group.checkState, quint8(2));
    QCOMPARE(a->checkState, quint8(2));
    QCOMPARE(b->checkState, quint8(2));
    QCOMPARE(empty->checkState, quint8(0));
    for (KVGroupDevice* placement : { a, b }) {
        for (KVGroupChannel* channel : placement->channels())
            QCOMPARE(channel->checkState, quint8(2));
    }
}

void tst_KVGroupItems::applyDeviceStateFollowsTable_data()
{
    QTest::addColumn<int>("now");
    QTest::addColumn<int>("deviceState");
    QTest::addColumn<int>("expected");

    // Rows are the channel's present state, columns the device state 0 to 2. Column 0 turns 3 back
    // into 2 and 0 into 1, column 1 gives 0 from every row, and column 2 turns 2 into 3 but 1 into
    // 0.
    const int table[4][3] = { { 1, 0, 0 }, { 1, 0, 0 }, { 2, 0, 3 }, { 2, 0, 3 } };
    for (int now = 0; now < 4; ++now) {
        for (int arg = 0; arg < 3; ++arg)
            QTest::addRow("%d after %d", now, arg) << now << arg << table[now][arg];
        // The value 7 has no column in the table, so the channel is expected to keep the state it
        // had.
        QTest::addRow("%d after unknown", now) << now << 7 << now;
    }
}

void tst_KVGroupItems::applyDeviceStateFollowsTable()
{
    QFETCH(int, now);
    QFETCH(int, deviceState);
    QFETCH(int, expected);

    KVGroupChannel channel;
    // Both states start from the same value, so one expected number serves for preview and
    // playback, which are kept separately but follow the same table.
    channel.setPreviewState(now, false);
    channel.setPlaybackState(now, false);
    channel.applyDeviceState(deviceState);
    QCOMPARE(channel.previewState(), expected);
    QCOMPARE(channel.playbackState(), expected);
}

// Follows one open channel through offline, login, logout and login, next to an idle one. Going
// offline remembers that the channel was open; logging out forgets it.
void tst_KVGroupItems::openChannelSurvivesReconnectButNotLogout()
{
    KVDevice device;
    KVGroup group(QStringLiteral("g"), 0);
    KVGroupDevice* placement = addGroupDevice(&group, &device, 2);
    KVGroupChannel* open = placement->channels().at(0);
    KVGroupChannel* idle = placement->channels().at(1);

    device.loginState = DEV_LOGIN;
    placement->updateChannelStates();
    open->setPreviewState(KVGroupChannel::Open, false);
    QCOMPARE(idle->previewState(), int(KVGroupChannel::Available));

    // The idle channel drops to Unavailable, while the open one turns into OpenWhileOffline. That
    // separate state is what lets the next login restore Open.
    device.loginState = DEV_OFFLINE;
    placement->updateChannelStates();
    QCOMPARE(open->previewState(), int(KVGroupChannel::OpenWhileOffline));
    QCOMPARE(idle->previewState(), int(KVGroupChannel::Unavailable));

    device.loginState = DEV_LOGIN;
    placement->updateChannelStates();
    QCOMPARE(open->previewState(), int(KVGroupChannel::Open));
    QCOMPARE(idle->previewState(), int(KVGroupChannel::Available));

    device.loginState = DEV_LOGOUT;
    placement->updateChannelStates();
    QCOMPARE(open->previewState(), int(KVGroupChannel::Unavailable));
    QCOMPARE(open->playbackState(), int(KVGroupChannel::Unavailable));

    // After the logout nothing is left to restore, so the same login that brought Open back
    // earlier now gives just Available.
    device.loginState = DEV_LOGIN;
    placement->updateChannelStates();
    QCOMPARE(open->previewState(), int(KVGroupChannel::Available));
}

void tst_KVGroupItems::placementWithoutDeviceCountsAsOffline()
{
    KVGroup group(QStringLiteral("g"), 0);
    KVGroupDevice* placement = addGroupDevice(&group, nullptr, 1);
    KVGroupChannel* channel = placement->channels().first();
    // An open channel is needed here: an idle one would become Unavailable after a logout as well,
    // and the test could not tell the two cases apart.
    channel->setPreviewState(KVGroupChannel::Open, false);

    QCOMPARE(placement->deviceStatus(), int(DEV_OFFLINE));
    QCOMPARE(placement->deviceHandle(), nullptr);
    placement->updateChannelStates();
    QCOMPARE(channel->previewState(), int(KVGroupChannel::OpenWhileOffline));
}

// Alarms and map marks walk from a placement up to its group, whichever constructor made it.
void tst_KVGroupItems::placementKnowsItsGroup()
{
    KVDevice device;
    KVGroup group(QStringLiteral("g"), 0);
    QCOMPARE(addGroupDevice(&group, &device, 1)->group(), &group);
    QCOMPARE(addGroupDevice(&group, nullptr, 1)->group(), &group);
}

void tst_KVGroupItems::maskSetsChannelsByNumber()
{
    KVDevice device;
    device.loginState = DEV_LOGIN;
    KVGroup group(QStringLiteral("g"), 0);
    KVGroupDevice* placement = addGroupDevice(&group, &device, 3);
    // Display order need not be channel order: the mask bit belongs to the channel number.
    placement->channels().move(0, 2); // NO 1, 2, 0

    // 0x5 sets bits 0 and 2. By number, channels 0 and 2 become available and 1 does not; by
    // position, the moved list would give channels 1 and 0 instead.
    placement->updateChannelStatesFromMask(0x5);
    for (KVGroupChannel* channel : placement->channels()) {
        const int expected = channel->NO == 1 ? KVGroupChannel::Unavailable : KVGroupChannel::Available;
        QCOMPARE(channel->previewState(), expected);
    }
}

// A shift by 33 that wraps at 32 bits would land on bit 1, because 33 - 32 = 1. Channels 1 and 33
// are paired so that such a mix-up would show.
void tst_KVGroupItems::maskNeverAliasesChannelsBeyond32()
{
    KVDevice device;
    // Logged out, yet channel 1 becomes available below: the mask decides here, not the login
    // state.
    device.loginState = DEV_LOGOUT;
    KVGroup group(QStringLiteral("g"), 0);
    KVGroupDevice* placement = addGroupDevice(&group, &device, 0);
    KVGroupChannel* one = addChannel(placement, 1, &device);
    KVGroupChannel* thirtyThree = addChannel(placement, 33, &device);

    // Bit 1 is channel 1's; channel 33 does not borrow it.
    placement->updateChannelStatesFromMask(0x2);
    QCOMPARE(one->previewState(), int(KVGroupChannel::Available));
    QCOMPARE(thirtyThree->previewState(), int(KVGroupChannel::Unavailable));

    // The reverse case: with the device logged in and an empty mask, channel 33 must not fall back
    // to the device's state and look available.
    device.loginState = DEV_LOGIN;
    placement->updateChannelStatesFromMask(0x0);
    QCOMPARE(one->previewState(), int(KVGroupChannel::Unavailable));
    QCOMPARE(thirtyThree->previewState(), int(KVGroupChannel::Unavailable));
}

void tst_KVGroupItems::singleChannelStateFindsChannelByNumber()
{
    KVDevice device;
    KVGroup group(QStringLiteral("g"), 0);
    // Number 7 sits at position 0 and number 5 at position 1, so neither number equals a list
    // position.
    KVGroupDevice* placement = addGroupDevice(&group, &device, 0);
    KVGroupChannel* seven = addChannel(placement, 7, &device);
    KVGroupChannel* five = addChannel(placement, 5, &device);

    // The device names the channel by its number, whatever its place in the list.
    placement->updateChannelState(5, 2);
    QCOMPARE(five->previewState(), int(KVGroupChannel::Available));
    QCOMPARE(seven->previewState(), int(KVGroupChannel::Unavailable));

    // Only the state 2 means online.
    placement->updateChannelState(5, 1);
    QCOMPARE(five->previewState(), int(KVGroupChannel::Unavailable));

    // A number that no channel of the placement has changes nothing, the list length included.
    placement->updateChannelState(int(placement->channels().size()), 2);
    // 0 is the list position of channel 7 but no channel's number, so treating it as an index
    // would wrongly make that channel available.
    placement->updateChannelState(0, 2);
    QCOMPARE(five->previewState(), int(KVGroupChannel::Unavailable));
    QCOMPARE(seven->previewState(), int(KVGroupChannel::Unavailable));
}

// The rights block describes channels 0-31 only, so a channel from 32 on can never be opened:
// whatever its recorder reports, it must not look available.
void tst_KVGroupItems::channelsBeyondRightsNeverLookOpenable_data()
{
    QTest::addColumn<QString>("update");
    QTest::newRow("device logged in") << "login";
    QTest::newRow("channel mask") << "mask";
    QTest::newRow("channel state") << "state";
    // Handled by the final else of the test, so a new row needs its own branch there or it would
    // run the virtual case.
    QTest::newRow("virtual placement") << "virtual";
}

void tst_KVGroupItems::channelsBeyondRightsNeverLookOpenable()
{
    QFETCH(QString, update);
    KVDevice device;
    // Channel 33 lies within the device's own channel count, so the count cannot be the reason why
    // it is refused.
    device.ChannelNum = 40;
    device.loginState = DEV_LOGIN;
    // All bits and the valid bytes are set for live view and playback, which leaves the channel
    // number as the only reason for a refusal.
    setRight(&device, 4, 20, 0xFFFFFFFF, 1);
    setRight(&device, 8, 21, 0xFFFFFFFF, 1);
    KVGroup group(QStringLiteral("g"), 0);
    KVGroupDevice* placement = addGroupDevice(&group, &device, 0);
    KVGroupChannel* one = addChannel(placement, 1, &device);
    KVGroupChannel* thirtyThree = addChannel(placement, 33, &device);
    QVERIFY(placement->hasChannelRight(0, one));
    QVERIFY(!placement->hasChannelRight(0, thirtyThree));
    QVERIFY(!placement->hasChannelRight(1, thirtyThree));

    if (update == QLatin1String("login")) {
        placement->updateChannelStates();
    } else if (update == QLatin1String("mask")) {
        // The cast yields -1, which has all 32 bits set, so every channel a mask can describe is
        // reported online.
        placement->updateChannelStatesFromMask(int(0xFFFFFFFFu));
    } else if (update == QLatin1String("state")) {
        placement->updateChannelState(1, 2);
        placement->updateChannelState(33, 2);
    } else {
        // A virtual placement asks the member's recorder.
        KVDevice virtualDevice;
        KVGroupDevice* virtualPlacement = addVirtualPlacement(&group, &virtualDevice);
        KVGroupChannel* memberOne = addChannel(virtualPlacement, 1, &device);
        KVGroupChannel* memberThirtyThree = addChannel(virtualPlacement, 33, &device);
        virtualPlacement->updateVirtualChannelStates(&device);
        QCOMPARE(memberOne->previewState(), int(KVGroupChannel::Available));
        QCOMPARE(memberThirtyThree->previewState(), int(KVGroupChannel::Unavailable));
        QCOMPARE(memberThirtyThree->playbackState(), int(KVGroupChannel::Unavailable));
        // Even a direct report of state 2 for channel 33, which would make a lower number
        // available, must not lift it.
        virtualPlacement->updateVirtualChannelState(&device, 33, 2);
        QCOMPARE(memberThirtyThree->previewState(), int(KVGroupChannel::Unavailable));
        // Brings the real placement up to date too, because the checks after the branches look at
        // its channels in this case as well.
        placement->updateChannelStates();
    }
    QCOMPARE(one->previewState(), int(KVGroupChannel::Available));
    QCOMPARE(one->playbackState(), int(KVGroupChannel::Available));
    QCOMPARE(thirtyThree->previewState(), int(KVGroupChannel::Unavailable));
    QCOMPARE(thirtyThree->playbackState(), int(KVGroupChannel::Unavailable));
}

// The virtual device counts as logged in once a member channel looks available. No rights are
// granted here, so it is the number, 40 against 3, that makes the difference, not a mask bit.
void tst_KVGroupItems::virtualDeviceIgnoresChannelsBeyondRights()
{
    VirtualSite site(DEV_LOGIN, DEV_LOGOUT);
    KVDevice& recorder = site.recorder;
    KVDevice& virtualDevice = site.virtualDevice;
    KVGroupDevice* placement = site.placement;
    addChannel(placement, 40, &recorder);

    // Its only channel cannot be opened: the virtual device has nothing to show.
    placement->updateVirtualChannelStates(&recorder);
    QCOMPARE(virtualDevice.status(), DEV_LOGOUT);
    placement->updateVirtualChannelState(&recorder, 40, 2);
    QCOMPARE(virtualDevice.status(), DEV_LOGOUT);

    // A member within the range is enough to log the virtual device in, although channel 40 stays
    // beside it.
    addChannel(placement, 3, &recorder);
    placement->updateVirtualChannelStates(&recorder);
    QCOMPARE(virtualDevice.status(), DEV_LOGIN);
}

void tst_KVGroupItems::channelsBeyondRightsTakeNoCheckMark()
{
    KVDevice device;
    KVGroup group(QStringLiteral("g"), 0);
    KVGroupDevice* placement = addGroupDevice(&group, &device, 0);
    KVGroupChannel* one = addChannel(placement, 1, &device);
    KVGroupChannel* thirtyThree = addChannel(placement, 33, &device);
    KVGroupDevice* onlyBeyond = addGroupDevice(&group, &device, 0);
    KVGroupChannel* forty = addChannel(onlyBeyond, 40, &device);

    QSignalSpy changes(thirtyThree, &KVGroupChannel::checkStateChange);
    QVERIFY(!thirtyThree->setCheckState(2));
    QCOMPARE(thirtyThree->checkState, quint8(0));
    QCOMPARE(changes.count(), 0);
    // Clearing is accepted even where checking is refused, so a walk that unchecks everything
    // meets no failure here.
    QVERIFY(thirtyThree->setCheckState(0));

    // The channel that can be checked decides alone, for its placement and for the group.
    QVERIFY(one->setCheckState(2));
    QCOMPARE(placement->checkState, quint8(2));
    QCOMPARE(group.checkState, quint8(2));
    // A placement whose channels are all beyond the range behaves like an empty one: it refuses
    // the mark and does not hold the group back from 2.
    QVERIFY(!onlyBeyond->setCheckState(2));
    QCOMPARE(forty->checkState, quint8(0));

    QVERIFY(group.setCheckState(2));
    QCOMPARE(thirtyThree->checkState, quint8(0));
    QCOMPARE(forty->checkState, quint8(0));
    QCOMPARE(one->checkState, quint8(2));

    // Without a device there are no rights to consult: such a channel is not refused.
    KVGroupChannel unplaced(QStringLiteral("x"), 40, -1, 0);
    QVERIFY(unplaced.setCheckState(2));
}

// The virtual device has no connection of its own to follow: its status is logged in while a
// member of some recorder is available. Here A comes, B comes, A goes and B goes, and only the
// last step logs it out.
void tst_KVGroupItems::virtualDeviceFollowsMemberChannels()
{
    KVDevice recorderA;
    KVDevice recorderB;
    recorderA.ID = 1;
    recorderB.ID = 2;
    KVDevice virtualDevice;
    virtualDevice.ID = 3;
    KVGroup group(QStringLiteral("g"), 0);
    KVGroupDevice* placement = addVirtualPlacement(&group, &virtualDevice);
    KVGroupChannel* fromA = addChannel(placement, 0, &recorderA);
    KVGroupChannel* fromB = addChannel(placement, 4, &recorderB);

    recorderA.loginState = DEV_LOGIN;
    // Updates only the members served by the recorder passed in, which is why the channel from B
    // is still unavailable.
    placement->updateVirtualChannelStates(&recorderA);
    QCOMPARE(virtualDevice.status(), DEV_LOGIN);
    QCOMPARE(fromA->previewState(), int(KVGroupChannel::Available));
    QCOMPARE(fromB->previewState(), int(KVGroupChannel::Unavailable));

    recorderB.loginState = DEV_LOGIN;
    placement->updateVirtualChannelStates(&recorderB);
    recorderA.loginState = DEV_LOGOUT;
    placement->updateVirtualChannelStates(&recorderA);
    QCOMPARE(virtualDevice.status(), DEV_LOGIN); // B still shows a channel
    QCOMPARE(fromA->previewState(), int(KVGroupChannel::Unavailable));
    QCOMPARE(fromB->previewState(), int(KVGroupChannel::Available));

    recorderB.loginState = DEV_LOGOUT;
    placement->updateVirtualChannelStates(&recorderB);
    QCOMPARE(virtualDevice.status(), DEV_LOGOUT);
    QVERIFY(placement->usesDevice(&recorderA));
    QVERIFY(placement->usesDevice(&recorderB));
    // The question is answered from the members' recorders; the virtual device the placement
    // itself stands for does not count.
    QVERIFY(!placement->usesDevice(&virtualDevice));
}

void tst_KVGroupItems::virtualDeviceIsNeverOffline()
{
    // The virtual device starts logged in, so that ending at DEV_LOGOUT proves a change.
    VirtualSite site(DEV_LOGOUT, DEV_LOGIN);
    KVDevice& recorder = site.recorder;
    KVDevice& virtualDevice = site.virtualDevice;
    KVGroupDevice* placement = site.placement;
    KVGroupChannel* channel = addChannel(placement, 0, &recorder);
    channel->setPreviewState(KVGroupChannel::Open, false);

    // The recorder's offline state reaches the member channel, which keeps its open mark, but the
    // virtual device reports a logout instead.
    recorder.loginState = DEV_OFFLINE;
    placement->updateVirtualChannelStates(&recorder);
    QCOMPARE(virtualDevice.status(), DEV_LOGOUT);
    QCOMPARE(channel->previewState(), int(KVGroupChannel::OpenWhileOffline));
}

void tst_KVGroupItems::virtualChannelStateChangesOnlyThatChannel()
{
    VirtualSite site(DEV_LOGIN, DEV_LOGOUT);
    KVDevice& recorder = site.recorder;
    KVGroupDevice* placement = site.placement;
    KVGroupChannel* zero = addChannel(placement, 0, &recorder);
    KVGroupChannel* three = addChannel(placement, 3, &recorder);
    // Brings both channels to Available first, so that the single update below has a neighbour
    // whose state it could wrongly change.
    placement->updateVirtualChannelStates(&recorder);
    QCOMPARE(zero->previewState(), int(KVGroupChannel::Available));

    placement->updateVirtualChannelState(&recorder, 3, 0);
    QCOMPARE(three->previewState(), int(KVGroupChannel::Unavailable));
    QCOMPARE(zero->previewState(), int(KVGroupChannel::Available));
    placement->updateVirtualChannelState(&recorder, 3, 2);
    QCOMPARE(three->previewState(), int(KVGroupChannel::Available));
}

// Types do not follow the order of the offsets: type 2 reads its mask at 16 and type 3 at 12. A
// formula such as 4 + 4 * type would swap the two, giving 12 for type 2.
void tst_KVGroupItems::hasChannelRightReadsMaskAndValidByte_data()
{
    QTest::addColumn<unsigned>("type");
    QTest::addColumn<int>("maskOffset");
    QTest::addColumn<int>("validOffset");

    QTest::newRow("live view") << 0u << 4 << 20;
    QTest::newRow("playback") << 1u << 8 << 21;
    QTest::newRow("ptz") << 2u << 16 << 23;
    QTest::newRow("fourth") << 3u << 12 << 22;
}

void tst_KVGroupItems::hasChannelRightReadsMaskAndValidByte()
{
    QFETCH(unsigned, type);
    QFETCH(int, maskOffset);
    QFETCH(int, validOffset);

    KVDevice device;
    KVGroup group(QStringLiteral("g"), 0);
    KVGroupDevice* placement = addGroupDevice(&group, &device, 3);
    setRight(&device, maskOffset, validOffset, 0x5, 1);

    QVERIFY(placement->hasChannelRight(type, placement->channels().at(0)));
    QVERIFY(!placement->hasChannelRight(type, placement->channels().at(1)));
    QVERIFY(placement->hasChannelRight(type, placement->channels().at(2)));
    // Types run from 0 to 3; a type beyond them is refused rather than read from some other place
    // in the block.
    QVERIFY(!placement->hasChannelRight(4, placement->channels().at(0)));

    // A device that reports no valid byte for the kind refuses it on every channel.
    setRight(&device, maskOffset, validOffset, 0xFFFFFFFF, 0);
    for (KVGroupChannel* channel : placement->channels())
        QVERIFY(!placement->hasChannelRight(type, channel));
}

void tst_KVGroupItems::hasChannelRightRefusesChannelsBeyondBlock()
{
    KVDevice device;
    KVGroup group(QStringLiteral("g"), 0);
    KVGroupDevice* placement = addGroupDevice(&group, &device, 0);
    KVGroupChannel* one = addChannel(placement, 1, &device);
    KVGroupChannel* thirtyThree = addChannel(placement, 33, &device);
    // 0x2 has bit 1 set, the bit a wrapped shift by 33 would also hit; channel 1 must get the
    // right and channel 33 must not.
    setRight(&device, 4, 20, 0x2, 1);

    QVERIFY(placement->hasChannelRight(0, one));
    QVERIFY(!placement->hasChannelRight(0, thirtyThree));
}

void tst_KVGroupItems::hasChannelRightWithoutDeviceIsFalse()
{
    KVGroup group(QStringLiteral("g"), 0);
    KVGroupDevice* placement = addGroupDevice(&group, nullptr, 1);
    QVERIFY(!placement->hasChannelRight(0, placement->channels().first()));
    QVERIFY(!placement->hasChannelRight(0, nullptr));

    // A virtual placement asks the member's own recorder.
    KVDevice recorder;
    KVDevice virtualDevice;
    // The right is given to the virtual device first, as a decoy: the answer stays false until the
    // member's recorder grants the same bit.
    setRight(&virtualDevice, 4, 20, 0x1, 1);
    KVGroupDevice* virtualPlacement = addVirtualPlacement(&group, &virtualDevice);
    KVGroupChannel* member = addChannel(virtualPlacement, 0, &recorder);
    QVERIFY(!virtualPlacement->hasChannelRight(0, member));
    setRight(&recorder, 4, 20, 0x1, 1);
    QVERIFY(virtualPlacement->hasChannelRight(0, member));
    // Without a recorder the member loses the right; the placement does not fall back on the
    // virtual device's block, which still grants bit 0.
    member->device = nullptr;
    QVERIFY(!virtualPlacement->hasChannelRight(0, member));
}

void tst_KVGroupItems::alarmsPassOnlySubscribedPlacements()
{
    FakeAlarms alarms;
    KVGroupTreeAlarmService::install(&alarms);
    KVDevice device;
    KVGroup group(QStringLiteral("g"), 0);
    KVGroupDevice* subscribed = addGroupDevice(&group, &device, 1);
    // Shares the device with the subscribed placement, which shows that the subscription belongs
    // to the placement and not to the device.
    KVGroupDevice* quiet = addGroupDevice(&group, &device, 1);
    subscribed->setAlarmSubscribed(true);

    // A made-up address that serves only as an identity to compare; nothing may read through it.
    auto* record = reinterpret_cast<KVAlarmRecord*>(quintptr(0x1000));
    subscribed->dispatchAlarm(record, 1);
    quiet->dispatchAlarm(record, 1);
    // Removed before the comparisons, because a failing QCOMPARE returns at once and would leave
    // the service pointing at a local object that is gone.
    KVGroupTreeAlarmService::install(nullptr);

    QCOMPARE(alarms.alarms.size(), 1);
    QCOMPARE(alarms.alarms.first().groupDevice, subscribed);
    QCOMPARE(alarms.alarms.first().record, record);
    QCOMPARE(alarms.alarms.first().kind, 1);

    // Without the alarm area nothing happens at all.
    subscribed->dispatchAlarm(record, 0);
    QCOMPARE(alarms.alarms.size(), 1);
}

void tst_KVGroupItems::analyticsMarkOnlyReportingRecorderOfVirtualPlacement()
{
    KVDevice recorderA;
    KVDevice recorderB;
    KVDevice virtualDevice;
    KVGroup group(QStringLiteral("g"), 0);
    KVGroupDevice* placement = addVirtualPlacement(&group, &virtualDevice);
    KVGroupChannel* fromA = addChannel(placement, 0, &recorderA);
    // Both members have number 0, so only the recorder can tell them apart when an alarm is
    // marked.
    KVGroupChannel* fromB = addChannel(placement, 0, &recorderB);

    placement->markAnalyticsAlarm(&recorderA, 566);
    QVERIFY(fromA->peaShapesChanged);
    QVERIFY(!fromB->peaShapesChanged);
    QVERIFY(!fromA->oscShapesChanged);

    // Neither flag is expected for 567, even on the channel of the recorder that reports it.
    placement->markAnalyticsAlarm(&recorderB, 567);
    QVERIFY(!fromB->peaShapesChanged && !fromB->oscShapesChanged);

    KVGroupDevice* real = addGroupDevice(&group, &recorderA, 2);
    // The overload without a recorder marks all channels of a real placement; 568 raises the other
    // flag than 566 does.
    real->markAnalyticsAlarm(568);
    for (KVGroupChannel* channel : real->channels())
        QVERIFY(channel->oscShapesChanged && !channel->peaShapesChanged);
}

void tst_KVGroupItems::removeAllChannelsDetachesUnderRecorderLock()
{
    FakeAlarms alarms;
    FakeRecorder recorder;
    KVGroupTreeAlarmService::install(&alarms);
    KVGroupTreeRecordService::install(&recorder);

    KVDevice device;
    KVGroup group(QStringLiteral("g"), 0);
    KVGroupDevice* placement = addGroupDevice(&group, &device, 0);
    addChannel(placement, 0, &device, 10);
    KVGroupChannel* scheduled = addChannel(placement, 1, &device, 11);
    auto* strategy = reinterpret_cast<KVLocalRecordStrategy*>(quintptr(0x2000));
    // Only this channel has a strategy, so exactly one removal from a strategy is expected against
    // two drops.
    scheduled->localRecordStrategy = strategy;
    // Becomes null when the channel is destroyed. No event loop runs in between, so a null pointer
    // below means the channel was deleted within the call.
    QPointer<KVGroupChannel> watch(scheduled);

    const QList<int> ids = placement->removeAllChannels();
    KVGroupTreeAlarmService::install(nullptr);
    KVGroupTreeRecordService::install(nullptr);

    // Channels are taken from the end of the list, so ID 11, added last, comes first; the alarm
    // area is told in the same order.
    QCOMPARE(ids, (QList<int> { 11, 10 }));
    QVERIFY(placement->channels().isEmpty());
    QVERIFY(watch.isNull());
    QCOMPARE(recorder.dropped.size(), 2);
    for (const auto& drop : recorder.dropped)
        QVERIFY2(drop.second, "channel dropped without the recorder's lock");
    QCOMPARE(recorder.leftStrategy.size(), 1);
    QCOMPARE(recorder.leftStrategy.first().first, strategy);
    QCOMPARE(recorder.leftStrategy.first().second, 11);
    QCOMPARE(alarms.stopped, (QList<qint64> { 11, 10 }));
    // Succeeds only if the removal has released the lock. It is unlocked again because a locked
    // QMutex must not be destroyed.
    QVERIFY(recorder.mutex.tryLock());
    recorder.mutex.unlock();
}

void tst_KVGroupItems::conflictsSkipTheItemItself()
{
    KVDevice device;
    KVGroup group(QStringLiteral("g"), 0);
    KVGroupDevice* placement = addGroupDevice(&group, &device, 2);

    // Collides in two ways: its name "ch2" is that of channel 1 and its number 0 is that of
    // channel 0. The kinds 3 and 2 asked for below give the different results 2 and 1.
    KVGroupChannel outsider(QStringLiteral("ch2"), 0, placement->ID, 0);
    QCOMPARE(placement->findChannelConflict(&outsider, 3), 2);
    QCOMPARE(placement->findChannelConflict(&outsider, 2), 1);
    // The channel would match its own name and number; 0, meaning no conflict, shows that it is
    // left out of the search.
    QCOMPARE(placement->findChannelConflict(placement->channels().at(1), 3), 0);
    QCOMPARE(placement->findChannelConflict(&outsider, 9), 0);

    device.Address = QStringLiteral("10.0.0.5");
    device.Port = 9000;
    // A separate device object with equal address and port: the conflict must come from the
    // values, not from a shared pointer.
    KVDevice twin;
    twin.Address = device.Address;
    twin.Port = device.Port;
    KVGroupDevice* second = addGroupDevice(&group, &twin, 0);
    QCOMPARE(group.findGroupDeviceConflict(second, 0), 1);
    // A different port alone ends the conflict, although the address is still the same.
    twin.Port = 9001;
    QCOMPARE(group.findGroupDeviceConflict(second, 0), 0);
    // With the addresses now distinct, the equal name is what the next search has to find, and it
    // gives 2 where the shared address gave 1.
    second->Name = placement->Name;
    QCOMPARE(group.findGroupDeviceConflict(second, 1), 2);
    QVERIFY(second->previousSibling() == placement);
    QVERIFY(placement->previousSibling() == nullptr);
}

// Creates a core application without a GUI, so the tests need no display. The moc output is
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_KVGroupItems)
#include "tst_kvgroupitems.moc"
