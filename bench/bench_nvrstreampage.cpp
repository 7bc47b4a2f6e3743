// The newer recorders' main-stream page against a 64-channel simulated recorder: opening the
// dialog and loading the page, and a switch from one channel to the next.
//
//   bench_nvrstreampage [rounds=20]
//
// Budgets: dialog and page under 300 ms, a channel switch under 16 ms (median of the rounds).

#include "benchgoal.h"
#include "benchhome.h"
#include "benchrecorder.h"
#include "common/kvlanguage.h"
#include "devices/kvdevice.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"
#include "remoteconfig/frame/remoteconfigdialogbase.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/frame/remotesetwidget.h"
#include "remoteconfig/nvrpages/newnvrmainstreampage.h"
#include "widgets/kvcombobox.h"
#include "widgets/model_msghelper.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// Logs in to one simulated 64-channel recorder, then in each round builds a new configuration
// dialog, opens its main-stream page and steps through eight channels. Each opening and each
// switch is one sample, and the medians are judged. The fleet has to run before the login, and the
// device has to stay connected until the last dialog is gone.
const QByteArray kFleet = R"({"recorders": [
  {"id": "big", "profile": "nvr", "channels": 64, "address": "10.9.0.1", "port": 9000,
   "accounts": [{"user": "admin", "password": "Big-pass1", "rights": "all"}]}
]})";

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
    NewNVRMainStreamPage::install();
    if (!KvBench::startFleet(kFleet))
        return 1;

    KVDevice device;
    if (!KvBench::loginAdmin(device, QStringLiteral("10.9.0.1"), QStringLiteral("Big-pass1")))
        return 1;

    QList<double> opening;
    QList<double> switching;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        // A new dialog each round, so every sample includes building it; its destruction at the
        // end of the round is not timed.
        RemoteConfigDialogBase dialog(&device);
        RemoteSetWidget* frame = dialog.body();
        frame->pageButton(MainStream)->click();
        auto* page = qobject_cast<NewNVRMainStreamPage*>(frame->page(MainStream));
        // Checked right after the click with no events processed between, so the page has to load
        // all 64 records within the click itself.
        if (!page || page->records().size() != 64) {
            std::fprintf(stderr, "the main-stream page did not load\n");
            return 1;
        }
        opening.append(timer.nsecsElapsed() / 1e6);
        for (int step = 1; step <= 8; ++step) {
            timer.restart();
            // Round 0 visits rows 1 to 8, round 1 rows 2 to 9, wrapping at the end of the list.
            // Neighbouring steps differ, so each one is a real switch.
            page->channelList()->setCurrentIndex((round + step) % page->channelList()->count());
            switching.append(timer.nsecsElapsed() / 1e6);
        }
        // Delivers what the switches have queued while the dialog still exists, outside the timed
        // parts.
        QCoreApplication::processEvents();
    }
    // The connection is closed before the adapter that carries it is released.
    device.closeConnection(true);
    QKVAdapterRelease();

    const double open = KvBench::median(opening);
    const double change = KvBench::median(switching);
    std::printf("main-stream page of 64 channels, %d rounds\n", rounds);
    KvBench::Goals goals;
    goals.below("open dialog and main-stream page, median", open, 300, "ms");
    goals.below("channel switch, median", change, 16, "ms");
    return goals.exitCode();
}
