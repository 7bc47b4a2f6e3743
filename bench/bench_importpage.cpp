// The import page of a large installation: 256 recorders of 16 channels each. Measured: opening
// the page (cards for every device, the group tree, laid out and painted) and Import All of
// every device into one new group (4 096 channels stored and shown in the tree). Goals: the page
// in under 500 ms, Import All in under 2 s. Prints the cold first run beside the median; exits
// non-zero when a goal is missed or the import placed fewer channels than it should.
//
// KV_BENCH_TREE_ONLY set: the devices are imported through the group tree directly, without
// the page, to tell the tree's share from the page's.
//
// Runs offscreen in a temporary HOME of its own; nothing of the user's settings or database is
// touched. The recorders are never connected: what is measured is the page and the tree.

#include "benchgoal.h"
#include "benchhome.h"
#include "common/kvdatabase.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devicemanagement/groupview.h"
#include "devicemanagement/widget_device_items.h"
#include "devicemanagement/widget_wizard_importgroup.h"
#include "devices/kvdevicesmodel.h"
#include "devices/kvgroupsmodel.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"
#include "users/kvuser.h"
#include "users/kvusersservices.h"
#include "widgets/model_msghelper.h"
#include "widgets/widget_popup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int Devices = 256;
constexpr int ChannelsPerDevice = 16;
constexpr int Runs = 5;
constexpr double PageGoalMs = 500.0;
constexpr double ImportGoalMs = 2000.0;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool storeRecorders()
{
    KVDatabase db;
    QSqlQuery& query = db.query();
    if (!query.exec(QStringLiteral("BEGIN")))
        return false;
    query.prepare(QStringLiteral("INSERT INTO TDevice(Name, Address, Port, User, Password, ChannelNum) "
                                 "VALUES(?, ?, 9000, 'admin', 'x', ?)"));
    for (int i = 0; i < Devices; ++i) {
        query.addBindValue(QStringLiteral("Recorder %1").arg(i + 1));
        query.addBindValue(QStringLiteral("10.30.%1.%2").arg(i / 250).arg(i % 250 + 1));
        query.addBindValue(ChannelsPerDevice);
        if (!query.exec())
            return false;
    }
    return query.exec(QStringLiteral("COMMIT"));
}

int storedChannels()
{
    KVDatabase db;
    QSqlQuery& query = db.query();
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM TGroupChannel")) || !query.next())
        return -1;
    return query.value(0).toInt();
}

void closeNotes()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<Widget_Popup*>(widget))
            delete widget;
    }
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!KvBench::useOffscreenHome(home))
        return 2;
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    if (!KvBench::installFactoryDatabase() || !storeRecorders())
        return 2;
    KVLanguage::create(QCoreApplication::applicationDirPath() + QStringLiteral("/Language/ENU.xml"));

    QKVAdapterInit();
    KVAdapterControl::loadFleetJson(R"({"recorders": []})");
    Model_MsgHelper::registerService();
    KVDevicesModel::registerService();
    KVGroupsModel::registerService();
    KVUsersServices::registerServices();
    KVDevicesModel::setConnectionsStartLater(true);
    Model_ServiceLocator locator;
    locator.createLoginServices();
    auto* superUser = new KVUser;
    superUser->ID = 1;
    superUser->Type = KVUserType_Super;
    Model_ServiceLocator::setCurUser(superUser);
    locator.createServices();
    KVGroupsModel* groups = Model_ServiceLocator::groupsModel();

    std::vector<double> pages;
    std::vector<double> imports;
    int placed = -1;
    for (int run = 0; run < Runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        auto page = std::make_unique<Widget_Wizard_ImportGroup>();
        page->resize(985, 700);
        page->show();
        QCoreApplication::processEvents(); // layout and first paint
        pages.push_back(timer.nsecsElapsed() / 1e6);
        if (page->deviceItems()->items().size() != Devices) {
            std::fprintf(stderr, "the page shows %d cards\n", int(page->deviceItems()->items().size()));
            return 1;
        }

        // A new group per run, so that every run places every channel.
        groups->addGroup(QStringLiteral("Run %1").arg(run + 1));
        const QModelIndex target = groups->index(int(groups->groups().size()) - 1, 0);
        page->groupView()->setCurrentIndex(target);
        const int before = storedChannels();
        timer.restart();
        if (qEnvironmentVariableIsSet("KV_BENCH_TREE_ONLY")) {
            for (KVDevice* device : Model_ServiceLocator::devicesModel()->devices())
                groups->importDevice(device, target);
        } else {
            page->importAll();
        }
        QCoreApplication::processEvents(); // the tree shows the new rows
        imports.push_back(timer.nsecsElapsed() / 1e6);
        const int added = storedChannels() - before;
        if (run == 0)
            placed = added;
        else
            placed = std::min(placed, added);
        closeNotes();
        page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    Model_ServiceLocator::setCurUser(nullptr);
    QKVAdapterRelease();

    const double page = median(pages);
    const double import = median(imports);
    const int expected = Devices * ChannelsPerDevice;
    std::printf("import page over %d devices x %d channels: first %.1f ms\n", Devices, ChannelsPerDevice,
        pages.front());
    std::printf("Import All of %d channels into one group: first %.1f ms\n", expected, imports.front());
    KvBench::Goals goals;
    goals.below("import page, median", page, PageGoalMs, "ms");
    goals.below("Import All, median", import, ImportGoalMs, "ms");
    goals.atLeast("channels placed by Import All", placed, expected, "channels");
    return goals.exitCode();
}
