// Remote configuration against a 64-channel simulated recorder: how long the dialog takes to
// open on its first page, and one callback query of a per-channel parameter for every channel.
//
//   bench_remoteconfig [rounds=20]
//
// Budgets: opening under 300 ms, the query under 1 ms (median of the rounds).

#include "benchgoal.h"
#include "benchhome.h"
#include "benchrecorder.h"
#include "common/kvlanguage.h"
#include "devices/kvdevice.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"
#include "remoteconfig/frame/remoteconfigdialogbase.h"
#include "remoteconfig/frame/remotesetwidget.h"
#include "widgets/model_msghelper.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

const QByteArray kFleet = R"({"recorders": [
  {"id": "big", "profile": "nvr", "channels": 64, "address": "10.9.0.1", "port": 9000,
   "accounts": [{"user": "admin", "password": "Big-pass1", "rights": "all"}]}
]})";

int g_items = 0;

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    KvBench::useHome(home);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = KvBench::rounds(argc, argv, 20);
    if (!KvBench::prepareClient())
        return 1;
    if (!KvBench::startFleet(kFleet))
        return 1;
    for (int channel = 0; channel < 64; ++channel)
        KVAdapterControl::setChannelState(QStringLiteral("big"), channel, 2, 0, 0xFFFFFFFFu);

    KVDevice device;
    if (!KvBench::loginAdmin(device, QStringLiteral("10.9.0.1"), QStringLiteral("Big-pass1")))
        return 1;

    QList<double> opening;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        {
            RemoteConfigDialogBase dialog(&device);
            if (dialog.body()->shownPageIndex() < 0) {
                std::fprintf(stderr, "no first page\n");
                return 1;
            }
            opening.append(timer.nsecsElapsed() / 1e6);
        }
        QCoreApplication::processEvents();
    }

    QList<double> query;
    const ParamSelector all { 8, 0xFFFFFFFFu };
    for (int round = 0; round < rounds * 10; ++round) {
        g_items = 0;
        const ParamAsyncRequest request { 570, &all, 0, nullptr, 124, [](const void*, void*) { ++g_items; },
            nullptr, 0 };
        QElapsedTimer timer;
        timer.start();
        const int result = QKVAdapterQueryParam(device.handle(), &request);
        query.append(timer.nsecsElapsed() / 1e6);
        if (result != 0 || g_items != 64) {
            std::fprintf(stderr, "query answered %d with %d items\n", result, g_items);
            return 1;
        }
    }
    device.closeConnection(true);
    QKVAdapterRelease();

    const double open = KvBench::median(opening);
    const double ask = KvBench::median(query);
    std::printf("64 channels, %d rounds\n", rounds);
    KvBench::Goals goals;
    goals.below("open dialog, median", open, 300, "ms");
    goals.below("per-channel query, median", ask, 1, "ms");
    return goals.exitCode();
}
