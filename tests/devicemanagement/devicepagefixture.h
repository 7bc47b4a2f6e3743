#pragma once

// The device pages over the simulated fleet: a fresh program, the super user logged in, the
// device list with its neighbours recorded by DeviceListTest::Neighbours (so a test can mark a
// device busy), and the library running with a small LAN.

#include "../devices/devicelistfixture.h"

#include "devices/kvonlinedevicesmodel.h"
#include "platform/adapter/qkvadapterrecords.h"
#include "users/kvuser.h"
#include "users/kvusersservices.h"

#include <cstring>
#include <memory>

namespace DevicePage {

using namespace DeviceListTest;

// Three recorders on the LAN; "nvr" lets its address be changed.
inline const QByteArray kFleet = R"({"recorders": [
  {"id": "nvr", "name": "Yard NVR", "profile": "nvr", "channels": 8, "address": "10.4.0.3", "port": 9000,
   "webPort": 80, "netMask": "255.255.255.0", "gateway": "10.4.0.1", "mac": "02:4B:56:00:04:03",
   "mode": 2, "firmware": "V5.0.2",
   "accounts": [{"user": "admin", "password": "Nvr-pass1", "rights": "all"}]},
  {"id": "dvr", "name": "Shop DVR", "profile": "older", "channels": 4, "address": "10.4.0.4", "port": 9000,
   "webPort": 80, "netMask": "255.255.255.0", "gateway": "10.4.0.1", "mac": "02:4B:56:00:04:04",
   "mode": 0, "accounts": [{"user": "admin", "password": "Dvr-pass1", "rights": "all"}]},
  {"id": "gate", "name": "Gate DVR", "profile": "older", "channels": 4, "address": "10.4.0.5", "port": 9000,
   "webPort": 80, "netMask": "255.255.255.0", "gateway": "10.4.0.1", "mac": "02:4B:56:00:04:05",
   "firmware": "V4.1.0 build 160302", "accounts": [{"user": "admin", "password": "Gate-pass1", "rights": "all"}]}
]})";

inline FoundDeviceInfo announcement(const char* address, quint16 port, qint32 channels, const char* name = "")
{
    FoundDeviceInfo found;
    std::memset(&found, 0, sizeof found);
    std::strncpy(found.address, address, sizeof found.address - 1);
    std::strncpy(found.name, name, sizeof found.name - 1);
    found.mediaPort = port;
    found.channelCount = channels;
    return found;
}

class Client
{
public:
    // Once per test executable.
    static bool setUpOnce()
    {
        KvTest::setUpClient();
        Model_ServiceLocator::appSettings()->setCompany(
            QStringLiteral("kelvomar"), QStringLiteral("1.0.0"), false);
        KVLanguage::create(
            QDir(KvTest::programFolder()).absoluteFilePath(QStringLiteral("Language/ENU.xml")));
        Model_MsgHelper::registerService();
        KVDevicesModel::registerService();
        KVUsersServices::registerServices();
        qputenv(
            "QKV_ADAPTER_DATA", QDir(KvTest::homePath()).filePath(QStringLiteral("recorders")).toLocal8Bit());
        if (QKVAdapterInit() != 0)
            return false;
        KVAdapterControl::setTiming(2, 20, 80, 2);
        KVDevice::setReconnectDelay(-1);
        return true;
    }

    // Fresh database, fleet and services; the stored devices are connected at once.
    // fleet: a description, or empty for the small LAN above.
    bool start(const QList<std::function<void()>>& storeRows = {}, const QByteArray& fleet = {})
    {
        KVAdapterControl::forgetStoredSettings();
        KVAdapterControl::clearLanAnnouncements();
        if (!KVAdapterControl::loadFleetJson(fleet.isEmpty() ? kFleet : fleet) || !KvTest::freshDatabase())
            return false;
        clearTables();
        for (const auto& store : storeRows)
            store();
        neighbours = std::make_unique<Neighbours>();
        m_locator = std::make_unique<Model_ServiceLocator>();
        m_locator->createLoginServices();
        logIn(KVUserType_Super);
        m_locator->createServices();
        neighbours->model = Model_ServiceLocator::devicesModel();
        KVAdapterControl::clearCalls();
        return neighbours->model != nullptr;
    }

    void stop()
    {
        closeNotes();
        Model_ServiceLocator::setCurUser(nullptr);
        m_locator.reset();
        neighbours.reset();
    }

    // Another user becomes current, as a login does.
    static void logIn(int type, qint64 id = 1)
    {
        auto* user = new KVUser;
        user->ID = id;
        user->Type = quint8(type);
        Model_ServiceLocator::setCurUser(user);
    }

    static KVDevicesModel* devices() { return Model_ServiceLocator::devicesModel(); }
    static KVDevice* device(const QString& name)
    {
        for (KVDevice* d : devices()->devices()) {
            if (d->Name == name)
                return d;
        }
        return nullptr;
    }

    std::unique_ptr<Neighbours> neighbours;

private:
    std::unique_ptr<Model_ServiceLocator> m_locator;
};

// Runs act on the next modal dialog shell that holds a Body, once it is up.
template <typename Body> void onNextDialog(std::function<void(Body*, Dialog_Base*)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
        auto* shell = qobject_cast<Dialog_Base*>(QApplication::activeModalWidget());
        Body* body = shell ? shell->findChild<Body*>() : nullptr;
        if (!body || !shell->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        act(body, shell);
    });
    timer->start();
}

// A child found by the accessible name the page gives it (the object names are style-sheet
// selectors shared by many).
template <typename Widget> Widget* part(QWidget* root, const QString& name)
{
    for (Widget* w : root->findChildren<Widget*>()) {
        if (w->accessibleName() == name)
            return w;
    }
    return nullptr;
}

// Pictures of the dialogs for a person to look at, only when KV_SHOTS_DIR names a folder.
inline void saveShot(QWidget* widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("KV_SHOTS_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    widget->grab().save(QDir(folder).filePath(QStringLiteral("h7-%1.png").arg(name)));
}

} // namespace DevicePage
