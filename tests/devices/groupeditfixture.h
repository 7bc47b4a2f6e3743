#pragma once

// Shared by the group editing and move tests: recorders the tree links its placements to, the
// neighbours of the device-list tests with the editing log and rights recorded too, and what
// the tables hold.

#include "devicelistfixture.h"

#include "devices/kvgroup.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgrouptreedevicelookup.h"
#include "devices/kvvirtualchannel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <memory>

namespace GroupEditTest {

using namespace DeviceListTest;

class Devices : public KVGroupTreeDeviceLookup
{
public:
    Devices() { install(this); }
    ~Devices() override
    {
        install(nullptr);
        qDeleteAll(byId);
    }
    KVDevice* deviceById(qint64 id) const override { return byId.value(id, nullptr); }
    // A stored recorder and its device object.
    KVDevice* addRecorder(const QString& name, const QString& address, int port, unsigned channels)
    {
        const qint64 id
            = storeDevice(name, address, port, QStringLiteral("admin"), QStringLiteral("x"), channels);
        auto* device = new KVDevice;
        device->ID = id;
        device->Name = name;
        device->Address = address;
        device->Port = quint16(port);
        device->ChannelNum = channels;
        byId.insert(id, device);
        return device;
    }
    QHash<qint64, KVDevice*> byId;
};

// The neighbours, also writing down the editing entries of the log and the rights granted.
class EditNeighbours : public Neighbours
{
public:
    void writeAddGroupLog(QObject*) override { calls << QStringLiteral("writeAddGroupLog"); }
    void writeModifyGroupLog(QObject*) override { calls << QStringLiteral("writeModifyGroupLog"); }
    void writeAddGroupDeviceLog(QObject*) override { calls << QStringLiteral("writeAddGroupDeviceLog"); }
    void writeAddChannelLog(QObject*) override { calls << QStringLiteral("writeAddChannelLog"); }
    void grantAddedChannel(qint64 channelId) override
    {
        calls << QStringLiteral("grantAddedChannel:%1").arg(channelId);
    }
    void dropChannel(KVGroupChannel* channel) override
    {
        Neighbours::dropChannel(channel);
        // The recorder's lock is held whenever a channel is taken from it.
        if (recorder.tryLock()) {
            recorder.unlock();
            recorderFreeAtDrop = true;
        }
    }
    bool recorderFreeAtDrop = false;
};

// The texts of the popup notes on screen (a note's picture label has none).
inline QStringList notes()
{
    QStringList texts = shownNotes();
    texts.removeAll(QString());
    return texts;
}

// Names of the tree's groups, in display order.
inline QStringList groupNames(const KVGroupsModel& tree)
{
    QStringList names;
    for (const KVGroup* group : tree.groups())
        names << group->Name;
    return names;
}

inline QStringList placementNames(const KVGroup* group)
{
    QStringList names;
    for (const KVGroupDevice* groupDevice : group->groupDevices())
        names << groupDevice->Name;
    return names;
}

inline QStringList channelNames(const KVGroupDevice* groupDevice)
{
    QStringList names;
    for (const KVGroupChannel* channel : groupDevice->channels())
        names << channel->Name;
    return names;
}

inline QList<int> channelNumbers(const KVGroupDevice* groupDevice)
{
    QList<int> numbers;
    for (const KVGroupChannel* channel : groupDevice->channels())
        numbers << channel->NO;
    return numbers;
}

// Names of a table's rows as the next start reads them (by OrderNum), one parent at a time.
inline QStringList storedNames(const QString& statement, const QVariantList& values = {})
{
    KVDatabase db;
    QSqlQuery query(db);
    query.prepare(statement);
    for (const QVariant& value : values)
        query.addBindValue(value);
    QStringList names;
    if (!query.exec())
        return { query.lastError().text() };
    while (query.next())
        names << query.value(0).toString();
    return names;
}

inline QStringList storedGroups()
{
    return storedNames(QStringLiteral("SELECT Name FROM TGroup ORDER BY OrderNum"));
}

inline QStringList storedPlacements(qint64 groupId)
{
    return storedNames(
        QStringLiteral("SELECT Name FROM TGroupDevice WHERE GroupID = ? ORDER BY OrderNum"), { groupId });
}

inline QStringList storedChannels(qint64 groupDeviceId)
{
    return storedNames(
        QStringLiteral("SELECT Name FROM TGroupChannel WHERE GroupDeviceID = ? ORDER BY OrderNum"),
        { groupDeviceId });
}

inline std::unique_ptr<KVGroupsModel> loadTree()
{
    auto tree = std::make_unique<KVGroupsModel>();
    new QAbstractItemModelTester(
        tree.get(), QAbstractItemModelTester::FailureReportingMode::QtTest, tree.get());
    return tree;
}

} // namespace GroupEditTest
