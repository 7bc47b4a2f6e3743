// The import page's card list for a large installation: 256 recorders of 16 channels each.
// Measured: building the list (one card per device, channels filled, state shown) and one
// device's refresh after its state changed, the way the page handles the device list's report.
// Goals: the list in under 300 ms, a refresh in under 5 ms. Prints the cold first run beside
// the median; judges both through KvBench::Goals.
//
// Runs offscreen in a temporary HOME of its own; no database or settings are touched.

#include "benchgoal.h"
#include "benchhome.h"
#include "devicemanagement/widget_device_item.h"
#include "devicemanagement/widget_device_items.h"
#include "devices/kvdevice.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int Devices = 256;
constexpr int ChannelsPerDevice = 16;
constexpr int Runs = 7;
constexpr double ListGoalMs = 300.0;
constexpr double RefreshGoalMs = 5.0;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!KvBench::useOffscreenHome(home))
        return 2;
    QApplication app(argc, argv);

    std::vector<std::unique_ptr<KVDevice>> devices;
    QList<KVDevice*> list;
    for (int i = 0; i < Devices; ++i) {
        auto device = std::make_unique<KVDevice>();
        device->ID = i + 1;
        device->Name = QStringLiteral("Recorder %1").arg(i + 1);
        device->Address = QStringLiteral("10.30.%1.%2").arg(i / 250).arg(i % 250 + 1);
        device->Port = 9000;
        device->ChannelNum = ChannelsPerDevice;
        device->loginState = i % 2 ? DEV_LOGIN : DEV_LOGOUT;
        list.append(device.get());
        devices.push_back(std::move(device));
    }

    std::vector<double> builds;
    std::vector<double> refreshes;
    for (int run = 0; run < Runs; ++run) {
        QScrollArea window;
        window.setWidgetResizable(true);
        auto* cards = new Widget_Device_Items;
        window.setWidget(cards);
        window.resize(460, 700);
        window.show();
        QCoreApplication::processEvents();

        QElapsedTimer timer;
        timer.start();
        cards->addDeviceItems(list);
        QCoreApplication::processEvents(); // layout and first paint of the visible cards
        builds.push_back(timer.nsecsElapsed() / 1e6);

        Widget_Device_Item* card = cards->itemById(Devices / 2);
        KVDevice* device = card->device();
        std::vector<double> one;
        for (int i = 0; i < 20; ++i) {
            device->loginState = device->loginState == DEV_LOGIN ? DEV_OFFLINE : DEV_LOGIN;
            timer.restart();
            card->refresh();
            one.push_back(timer.nsecsElapsed() / 1e6);
        }
        refreshes.push_back(median(one));
        cards->clearItems();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    const double build = median(builds);
    const double refresh = median(refreshes);
    std::printf(
        "card list of %d devices x %d channels: first %.1f ms\n", Devices, ChannelsPerDevice, builds.front());
    std::printf("refresh of one device: first %.3f ms\n", refreshes.front());
    KvBench::Goals goals;
    goals.below("card list, median", build, ListGoalMs, "ms");
    goals.below("refresh of one device, median", refresh, RefreshGoalMs, "ms");
    return goals.exitCode();
}
