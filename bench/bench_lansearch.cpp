// The LAN search dialog on a large network: 1 000 recorders answer a search. A new dialog shows
// no rows while its first search runs and all of them once the search has ended. Measured: from
// the arrival of the end-of-search event until the table holds every row and has been laid out
// and painted. Goal: under 300 ms. Prints the cold first run beside the median; exits non-zero
// when the goal is missed.
//
// Runs in a temporary HOME of its own; nothing of the user's settings or database is touched.

#include "benchgoal.h"
#include "benchhome.h"
#include "common/model_servicelocator.h"
#include "devicemanagement/widget_device_online.h"
#include "devices/kvdevicesmodel.h"
#include "platform/adapter/kvdeviceevent.h"
#include "platform/adapter/qkvadapterconstants.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"
#include "widgets/kvtableview.h"
#include "widgets/model_msghelper.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr int Announcements = 1000;
constexpr int Runs = 5;
constexpr qint64 GoalMs = 300;

FoundDeviceInfo announcement(int n)
{
    FoundDeviceInfo found;
    std::memset(&found, 0, sizeof found);
    const QByteArray address = QStringLiteral("10.40.%1.%2").arg(n / 250).arg(n % 250 + 1).toLatin1();
    std::memcpy(found.address, address.constData(), size_t(address.size()));
    std::strcpy(found.netMask, "255.255.0.0");
    std::strcpy(found.gateway, "10.40.0.254");
    std::strcpy(found.name, "Recorder");
    std::strcpy(found.mac, "02:4B:56:00:00:00");
    found.mediaPort = 9000;
    found.webPort = 80;
    found.mode = 2;
    found.channelCount = 16;
    return found;
}

// Notes when the end of the search reaches the dialog, before the dialog handles it.
class EndWatch : public QObject
{
public:
    QElapsedTimer sinceEnd;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Type(KVEventLanSearch)) {
            auto* answer = dynamic_cast<KVDeviceEvent*>(event);
            if (answer && !answer->payload())
                sinceEnd.start();
        }
        return false;
    }
};

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    KvBench::useHome(home);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    if (!KvBench::installFactoryDatabase())
        return 2;

    Model_MsgHelper::registerService();
    KVDevicesModel::registerService();
    Model_ServiceLocator locator;
    locator.createLoginServices();
    locator.createServices();

    QKVAdapterInit();
    QString error;
    if (!KVAdapterControl::loadFleetJson(R"({"recorders": []})", &error)) {
        std::fprintf(stderr, "fleet refused: %s\n", qPrintable(error));
        return 2;
    }
    KVAdapterControl::setTiming(2, 20, 80, 0);
    for (int n = 0; n < Announcements; ++n)
        KVAdapterControl::addLanAnnouncement(announcement(n));

    QList<qint64> shown;
    qint64 cold = -1;
    int rows = 0;
    for (int run = 0; run < Runs; ++run) {
        EndWatch watch;
        Widget_Device_Online dialog;
        dialog.installEventFilter(&watch);
        dialog.show();
        QElapsedTimer limit;
        limit.start();
        // The end is handled inside this loop; then the table is filled, laid out and painted.
        while (!(watch.sinceEnd.isValid() && dialog.tableView()->model()) && limit.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
        dialog.tableView()->grab();
        const qint64 ms = watch.sinceEnd.isValid() ? watch.sinceEnd.elapsed() : -1;
        if (run == 0) {
            cold = ms;
            rows = dialog.tableView()->model() ? dialog.tableView()->model()->rowCount() : 0;
        } else {
            shown.append(ms);
        }
        dialog.stopSearch();
    }
    QKVAdapterRelease();

    std::sort(shown.begin(), shown.end());
    const qint64 median = shown.at(shown.size() / 2);
    const bool complete = rows == Announcements && cold >= 0 && median >= 0;
    std::printf("LAN search: %d of %d found recorders shown after the end of the search: cold %lld ms, "
                "over %d runs\n",
        rows, Announcements, static_cast<long long>(cold), int(shown.size()));
    KvBench::Goals goals;
    goals.holds("every found recorder shown", complete);
    goals.below("LAN search shown, median", double(median), double(GoalMs), "ms");
    return goals.exitCode();
}
