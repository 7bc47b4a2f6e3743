// Cost of one check-box click in the group tree as the user sees it: setData on the model (or
// the items' setCheckState, which the checkable channel tree's setData calls), in the tree of the
// page that offers the check (the playback page's for the playback checks and the items, the
// alarm linkage page's for the alarm strategies), with its delegate, the application's style
// sheet, every row expanded and the clicked row in view, until the view has handled the change
// and repainted. 10 000 channels: 5 groups of 125 recorders of 16 channels.
// Goals: a channel or a device under 1 ms, a group under 5 ms. Prints the cold first click
// beside the median of the clicks after it; exits non-zero when a goal is missed.
//
// Runs in a temporary HOME of its own; nothing of the user's settings or database is touched.

#include "alarm/widget_alarmconfig.h"
#include "benchgoal.h"
#include "benchhome.h"
#include "benchusers.h"
#include "common/kvappinfo.h"
#include "common/kvdatabase.h"
#include "common/model_servicelocator.h"
#include "devices/kvdevice.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupsmodel.h"
#include "devices/kvgrouptreealarmservice.h"
#include "devices/kvgrouptreedevicelookup.h"
#include "playback/widget_playback.h"
#include "users/kvuser.h"
#include "users/kvusersservices.h"
#include "widgets/kvtreeview.h"
#include "widgets/model_msghelper.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr int Groups = 5;
constexpr int DevicesPerGroup = 125;
constexpr int ChannelsPerDevice = 16;
constexpr int Clicks = 21;

class Devices : public KVGroupTreeDeviceLookup
{
public:
    ~Devices() override { qDeleteAll(m_devices); }
    KVDevice* deviceById(qint64 id) const override { return m_devices.value(id, nullptr); }
    void add(qint64 id)
    {
        auto* device = new KVDevice;
        device->ID = id;
        m_devices.insert(id, device);
    }

private:
    QHash<qint64, KVDevice*> m_devices;
};

// The alarm page's right to change alarm strategies, granted.
class Alarms : public KVGroupTreeAlarmService
{
public:
    void addAlarm(KVGroupDevice*, KVAlarmRecord*, int) override { }
    void stopChannelAlarmActions(KVGroupChannel*) override { }
    bool deleteAllChannelStrategies() override { return true; }
    bool insertChannelStrategy(qint64, qint64) override { return true; }
    bool mayConfigureAlarms() const override { return true; }
};

bool fill(Devices& devices)
{
    KVDatabase db;
    if (!db.beginTransaction())
        return false;
    QSqlQuery device(db), group(db), placement(db), channel(db);
    device.prepare(QStringLiteral("INSERT INTO TDevice(ID, Name, Address, Port, ChannelNum, IsVirtualDevice) "
                                  "VALUES(?, ?, ?, 9000, ?, 0)"));
    group.prepare(QStringLiteral("INSERT INTO TGroup(ID, Name, OrderNum) VALUES(?, ?, ?)"));
    placement.prepare(QStringLiteral(
        "INSERT INTO TGroupDevice(ID, Name, DeviceID, GroupID, OrderNum) VALUES(?, ?, ?, ?, ?)"));
    channel.prepare(
        QStringLiteral("INSERT INTO TGroupChannel(Name, GroupDeviceID, NO, StreamType, StreamContent, "
                       "StreamProtocol, OrderNum, VirtualChID) VALUES(?, ?, ?, 1, 1, 1, ?, 0)"));
    int id = 0;
    for (int g = 0; g < Groups; ++g) {
        group.addBindValue(g + 1);
        group.addBindValue(QStringLiteral("Site %1").arg(g + 1));
        group.addBindValue(g);
        if (!group.exec())
            return false;
        for (int d = 0; d < DevicesPerGroup; ++d) {
            ++id;
            device.addBindValue(id);
            device.addBindValue(QStringLiteral("NVR %1").arg(id));
            device.addBindValue(QStringLiteral("10.70.%1.%2").arg(id / 250).arg(id % 250 + 1));
            device.addBindValue(ChannelsPerDevice);
            if (!device.exec())
                return false;
            placement.addBindValue(id);
            placement.addBindValue(QStringLiteral("NVR %1").arg(id));
            placement.addBindValue(id);
            placement.addBindValue(g + 1);
            placement.addBindValue(d);
            if (!placement.exec())
                return false;
            devices.add(id);
            for (int n = 0; n < ChannelsPerDevice; ++n) {
                channel.addBindValue(QStringLiteral("CH%1").arg(n + 1));
                channel.addBindValue(id);
                channel.addBindValue(n);
                channel.addBindValue(n);
                if (!channel.exec())
                    return false;
            }
        }
    }
    return db.commitTransaction();
}

// The style sheet the client applies at start.
bool applyClientStyleSheet(QApplication& app)
{
    QFile file(QStringLiteral(":/qss/res/gray1/Kelvomar_gray1.qss"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QTextStream stream(&file);
    app.setStyleSheet(stream.readAll());
    return !app.styleSheet().isEmpty();
}

// The page's tree with every row open and `row` in view.
void showRow(QTreeView* view, const QModelIndex& row)
{
    view->expandAll();
    view->scrollTo(row, QAbstractItemView::PositionAtCenter);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

struct Case
{
    const char* name;
    double goalMs;
    QTreeView* view; // the page's tree the click is made in
    QModelIndex row; // the row clicked
    // Clicks number n: checks on even n, unchecks on odd n.
    std::function<void(int n)> click;
};

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!KvBench::useOffscreenHome(home))
        return 2;
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\nkv.*.warning=false"));
    KvBench::Goals goals;
    if (!goals.holds("the client's style sheet applied", applyClientStyleSheet(app)))
        return goals.exitCode();

    if (!KvBench::installFactoryDatabase())
        return 2;

    Devices devices;
    KVGroupTreeDeviceLookup::install(&devices);
    Alarms alarms;
    KVGroupTreeAlarmService::install(&alarms);
    if (!fill(devices)) {
        std::fprintf(stderr, "could not fill the database\n");
        return 2;
    }

    Model_MsgHelper::registerService();
    KVGroupsModel::registerService();
    KVUsersServices::registerServices();
    Model_ServiceLocator locator;
    KvBench::createServicesAsSuperUser(locator);
    KVGroupsModel* model = Model_ServiceLocator::groupsModel();
    if (!goals.holds("the group tree loaded", model && model->groups().size() == Groups))
        return goals.exitCode();
    model->setCurrentAlarmStrategy(1);

    // The two pages at the main window's size.
    auto playback = std::make_unique<Widget_Playback>();
    playback->resize(1280, 800);
    playback->show();
    auto linkage = std::make_unique<Widget_AlarmConfig>();
    linkage->resize(1280, 800);
    model->setCurrentAlarmStrategy(1);
    QTreeView* playbackTree = playback->tree();
    QTreeView* linkageTree = linkage->m_pTreeView;

    // The middle group, its middle recorder, its middle channel.
    KVGroup* group = model->groups().at(Groups / 2);
    KVGroupDevice* placement = group->groupDevices().at(DevicesPerGroup / 2);
    KVGroupChannel* channel = placement->channels().at(ChannelsPerDevice / 2);
    const QModelIndex groupIndex = model->indexOfGroup(group);
    const QModelIndex placementIndex = model->indexOfGroupDevice(placement);
    const QModelIndex channelIndex = model->indexOfChannel(channel);
    const auto state = [](int n) { return n % 2 == 0 ? 2 : 0; };

    const QList<Case> cases = {
        { "playback check, channel", 1.0, playbackTree, channelIndex,
            [&](int n) { model->setData(channelIndex, state(n), ChannelCheckRole); } },
        { "alarm strategy, channel", 1.0, linkageTree, channelIndex,
            [&](int n) { model->setData(channelIndex, state(n), AlarmStrategyCheckRole); } },
        { "alarm strategy, device", 1.0, linkageTree, placementIndex,
            [&](int n) { model->setData(placementIndex, state(n), AlarmStrategyCheckRole); } },
        { "alarm strategy, group", 5.0, linkageTree, groupIndex,
            [&](int n) { model->setData(groupIndex, state(n), AlarmStrategyCheckRole); } },
        { "item check, channel", 1.0, playbackTree, channelIndex,
            [&](int n) { channel->setCheckState(quint8(state(n))); } },
        { "item check, device", 1.0, playbackTree, placementIndex,
            [&](int n) { placement->setCheckState(quint8(state(n))); } },
        { "item check, group", 5.0, playbackTree, groupIndex,
            [&](int n) { group->setCheckState(quint8(state(n))); } },
    };

    std::printf("check toggles, %d channels, every row expanded, the clicked row in view:\n",
        Groups * DevicesPerGroup * ChannelsPerDevice);
    for (const Case& each : cases) {
        // Only the page the click is made on is shown, as only one page shows at a time.
        QWidget* page = each.view == playbackTree ? static_cast<QWidget*>(playback.get()) : linkage.get();
        QWidget* other = page == playback.get() ? static_cast<QWidget*>(linkage.get()) : playback.get();
        other->hide();
        page->show();
        showRow(each.view, each.row);
        QList<double> times;
        double cold = 0;
        for (int n = 0; n <= Clicks; ++n) {
            QElapsedTimer timer;
            timer.start();
            each.click(n);
            // What the view does with the change, repaint included.
            QCoreApplication::processEvents();
            const double ms = double(timer.nsecsElapsed()) / 1e6;
            if (n == 0)
                cold = ms;
            else
                times.append(ms);
        }
        std::sort(times.begin(), times.end());
        const double median = times.at(times.size() / 2);
        const bool inView = each.view->visualRect(each.row).intersects(each.view->viewport()->rect());
        std::printf("  %-26s cold %7.3f ms over %d clicks, row %s\n", each.name, cold, int(times.size()),
            inView ? "in view" : "NOT IN VIEW");
        const QByteArray figure = QByteArray(each.name) + ", median";
        goals.holds((QByteArray(each.name) + ", the row in view").constData(), inView);
        goals.below(figure.constData(), median, each.goalMs, "ms");
    }

    playback.reset();
    linkage.reset();
    KVGroupTreeAlarmService::install(nullptr);
    KVGroupTreeDeviceLookup::install(nullptr);
    Model_ServiceLocator::setCurUser(nullptr);
    return goals.exitCode();
}
