#pragma once

// What the remote playback benchmarks share: a headless start unless a display is there, the
// client's database and first services, and the stand-in started over a fleet of their own.

#include "benchhome.h"

#include "devices/devmsgdistributor.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"
#include "widgets/model_msghelper.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>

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
