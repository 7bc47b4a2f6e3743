#pragma once

// What the remote playback benchmarks share: a headless start unless a display is there, the
// client's database and first services, and the stand-in started over a fleet of their own.

#include "benchhome.h"

#include "common/kvdatabase.h"
#include "devices/kvdevice.h"
#include "devices/kvdevicetable.h"

#include "devices/devmsgdistributor.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"
#include "widgets/model_msghelper.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QSqlQuery>

#include <cstdio>
#include <functional>

namespace KvBench {

// Before the application object: offscreen unless a display or a platform was chosen.
inline void headlessWithoutDisplay()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Quiet logs, the factory database, and the message helper and distributor registered with the
// service locator. False, said on stderr, when the database is not there.
inline bool preparePlaybackClient()
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\nqt.*.warning=false"));
    if (!installFactoryDatabase())
        return false;
    Model_MsgHelper::registerService();
    DevMsgDistributor::registerService();
    return true;
}

// The stand-in with quick connection timing over the fleet. False, said on stderr, when the
// fleet is refused.
inline bool startFleet(const QByteArray& fleet)
{
    QKVAdapterInit();
    KVAdapterControl::setTiming(1, 20, 200);
    QString error;
    if (!KVAdapterControl::loadFleetJson(fleet, &error)) {
        std::fprintf(stderr, "fleet refused: %s\n", qPrintable(error));
        return false;
    }
    return true;
}

// A recorder of the fleet (port 9000, the account admin / Bench-pass1) stored as a device and placed
// with its channels in a group of its own.
inline bool storePlacedRecorder(const QString& name, const QString& address, int channels)
{
    KVDevice device;
    device.Name = name;
    device.Address = address;
    device.Port = 9000;
    device.User = QStringLiteral("admin");
    device.Password = QStringLiteral("Bench-pass1");
    device.ChannelNum = channels;
    if (KVDeviceTable().addDevice(&device) != 0)
        return false;
    KVDatabase db;
    QSqlQuery query(db);
    query.prepare(QStringLiteral("INSERT INTO TGroup(Name, OrderNum) VALUES(?, 0)"));
    query.addBindValue(device.Name);
    if (!query.exec())
        return false;
    const qint64 group = query.lastInsertId().toLongLong();
    query.prepare(
        QStringLiteral("INSERT INTO TGroupDevice(Name, DeviceID, GroupID, OrderNum) VALUES(?, ?, ?, 0)"));
    query.addBindValue(device.Name);
    query.addBindValue(device.ID);
    query.addBindValue(group);
    if (!query.exec())
        return false;
    const qint64 placement = query.lastInsertId().toLongLong();
    for (int n = 0; n < channels; ++n) {
        query.prepare(
            QStringLiteral("INSERT INTO TGroupChannel(Name, GroupDeviceID, NO, StreamType, StreamContent, "
                           "StreamProtocol, OrderNum, VirtualChID) VALUES(?, ?, ?, 0, 1, 1, ?, 0)"));
        query.addBindValue(QStringLiteral("CH%1").arg(n + 1));
        query.addBindValue(placement);
        query.addBindValue(n);
        query.addBindValue(n);
        if (!query.exec())
            return false;
    }
    return true;
}

// Runs the event loop until done() holds; false when ms passed first.
inline bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace KvBench
