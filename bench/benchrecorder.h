#pragma once

// What the configuration benchmarks share: the median of their rounds, and one simulated
// recorder of a fleet file logged in through the client's own device object.

#include "benchhome.h"
#include "common/kvlanguage.h"
#include "devices/kvdevice.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"
#include "widgets/model_msghelper.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>

#include <algorithm>
#include <cstdio>

namespace KvBench {

inline double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// The rounds asked for on the command line (first argument), else `fallback`.
inline int rounds(int argc, char** argv, int fallback)
{
    return argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : fallback;
}

// What a configuration dialog needs of the client: the factory database, the texts and the
// message boxes. False when the database cannot be installed.
inline bool prepareClient()
{
    if (!installFactoryDatabase())
        return false;
    KVLanguage::create(QCoreApplication::applicationDirPath() + QStringLiteral("/Language/ENU.xml"));
    Model_MsgHelper::registerService();
    return true;
}

// Starts the stand-in with `fleet` and quick answers. False, said on stderr, when it fails.
inline bool startFleet(const QByteArray& fleet)
{
    if (QKVAdapterInit() != 0 || !KVAdapterControl::loadFleetJson(fleet)) {
        std::fprintf(stderr, "the stand-in did not start\n");
        return false;
    }
    KVAdapterControl::setTiming(1, 20, 80);
    return true;
}

// Logs `device` in as "admin" with `password` at `address`:9000. False, said on stderr, when the
// login does not come within ten seconds.
inline bool loginAdmin(KVDevice& device, const QString& address, const QString& password)
{
    device.Address = address;
    device.Port = 9000;
    device.User = QStringLiteral("admin");
    device.Password = password;
    device.openConnection();
    QElapsedTimer wait;
    wait.start();
    while (device.status() != DEV_LOGIN && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (device.status() != DEV_LOGIN) {
        std::fprintf(stderr, "the recorder did not log in\n");
        return false;
    }
    return true;
}

} // namespace KvBench
