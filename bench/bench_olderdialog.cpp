// The configuration dialog of a 64-channel older recorder with every page this build has: the
// dialog opens, then each page is shown once, loaded from the simulated recorder (the privacy
// page with its live preview). Pages without a build of their own (placeholders) are skipped.
//
//   bench_olderdialog [rounds=5]
//
// Budgets: the whole dialog under 1 s, every page under 100 ms (medians over the rounds), and
// every page loaded in every round: a page counts as loaded only once it shows and its load has
// finished without failing; a page that does not load fails the benchmark.

#include "app/kvremoteconfigopeners.h"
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
#include <QMap>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

const QByteArray kFleet = R"({"recorders": [
  {"id": "older64", "profile": "older", "channels": 64, "address": "10.9.0.7", "port": 9000,
   "accounts": [{"user": "admin", "password": "Old-pass1", "rights": "all"}]}
]})";

double msSince(const QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    KvBench::useHome(home);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = KvBench::rounds(argc, argv, 5);
    if (!KvBench::prepareClient())
        return 1;
    if (!KvBench::startFleet(kFleet))
        return 1;
    installRemoteConfigOpeners();
    QList<int> built;
    for (int index = 0; index < RemoteConfigPageCount; ++index) {
        if (RemoteSetWidget::pageFactory(index))
            built.append(index);
    }


    KVDevice device;
    if (!KvBench::loginAdmin(device, QStringLiteral("10.9.0.7"), QStringLiteral("Old-pass1")))
        return 1;

    QList<double> totals;
    QList<double> openings;
    QMap<int, QList<double>> perPage;
    QMap<int, bool> loaded;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer total;
        total.start();
        {
            RemoteConfigDialogBase dialog(&device);
            RemoteSetWidget* frame = dialog.body();
            dialog.show();
            openings.append(msSince(total));
            for (int index : std::as_const(built)) {
                QPushButton* button = frame->pageButton(index);
                if (!button || button->isHidden())
                    continue;
                QElapsedTimer page;
                page.start();
                button->click();
                QCoreApplication::processEvents();
                perPage[index].append(msSince(page));
                const bool done = frame->shownPageIndex() == index && !frame->isLoadPending(index);
                loaded[index] = loaded.value(index, true) && done;
            }
            frame->stopPreview();
        }
        QCoreApplication::processEvents();
        totals.append(msSince(total));
    }
    device.closeConnection(true);
    QKVAdapterRelease();

    std::printf("older recorder, 64 channels, %d rounds\n", rounds);
    std::printf("  open dialog: median %.2f ms\n", KvBench::median(openings));
    KvBench::Goals goals;
    for (auto it = perPage.cbegin(); it != perPage.cend(); ++it) {
        const QByteArray time = QStringLiteral("page %1, median").arg(it.key(), 2).toUtf8();
        const QByteArray load = QStringLiteral("page %1 loaded in every round").arg(it.key(), 2).toUtf8();
        goals.below(time.constData(), KvBench::median(it.value()), 100, "ms");
        goals.holds(load.constData(), loaded.value(it.key(), false));
    }
    goals.below("whole dialog, median", KvBench::median(totals), 1000, "ms");
    return goals.exitCode();
}
