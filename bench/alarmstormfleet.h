#pragma once

// The simulated fleet and the measuring helpers both alarm-storm benchmarks share: recorders of
// 16 channels each, placed in groups of ten and subscribed to alarms, the fleet file that
// serves them, the resident memory, and a bounded wait that keeps the event loop running.

#include "devices/kvdevice.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupsmodel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

namespace KvStorm {

constexpr int ChannelsPerRecorder = 16;
constexpr int RecordersPerGroup = 10;

// Every recorder placed once, subscribed to alarms, in groups of ten.
class Tree : public KVGroupsModel
{
public:
    void place(const QList<KVDevice*>& devices)
    {
        beginResetModel();
        KVGroup* group = nullptr;
        for (int i = 0; i < devices.size(); ++i) {
            if (i % RecordersPerGroup == 0) {
                group = new KVGroup(
                    QStringLiteral("Site %1").arg(groupList.size() + 1), ushort(groupList.size()), this);
                groupList << group;
            }
            KVDevice* device = devices.at(i);
            auto* placement = new KVGroupDevice(device, ushort(group->groupDevices().size()), group);
            placement->setAlarmSubscribed(true);
            group->groupDevices() << placement;
            for (int n = 0; n < ChannelsPerRecorder; ++n) {
                auto* channel = new KVGroupChannel(
                    QStringLiteral("CH%1").arg(n + 1), ushort(n), -1, ushort(n), placement);
                channel->device = device;
                placement->channels() << channel;
            }
        }
        endResetModel();
    }
};

inline qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

inline QByteArray fleetJson(int recorders)
{
    QJsonArray list;
    for (int i = 0; i < recorders; ++i) {
        QJsonObject account { { QStringLiteral("user"), QStringLiteral("admin") },
            { QStringLiteral("password"), QStringLiteral("Storm-pass1") },
            { QStringLiteral("rights"), QStringLiteral("all") } };
        list.append(QJsonObject { { QStringLiteral("id"), QStringLiteral("r%1").arg(i) },
            { QStringLiteral("profile"), QStringLiteral("older") },
            { QStringLiteral("channels"), ChannelsPerRecorder },
            { QStringLiteral("address"), QStringLiteral("10.40.%1.%2").arg(i / 200).arg(i % 200 + 1) },
            { QStringLiteral("port"), 9000 }, { QStringLiteral("accounts"), QJsonArray { account } } });
    }
    return QJsonDocument(QJsonObject { { QStringLiteral("recorders"), list } })
        .toJson(QJsonDocument::Compact);
}

// The client's device objects of the fleet that fleetJson serves, not yet connected.
inline QList<KVDevice*> fleetDevices(int recorders)
{
    QList<KVDevice*> devices;
    for (int i = 0; i < recorders; ++i) {
        auto* device = new KVDevice;
        device->ID = i + 1;
        device->Name = QStringLiteral("r%1").arg(i);
        device->Address = QStringLiteral("10.40.%1.%2").arg(i / 200).arg(i % 200 + 1);
        device->Port = 9000;
        device->User = QStringLiteral("admin");
        device->Password = QStringLiteral("Storm-pass1");
        device->ChannelNum = ChannelsPerRecorder;
        devices << device;
    }
    return devices;
}

inline bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace KvStorm
