#include "common/model_servicelocator.h"

#include "common/kvappsettings.h"

#include <QLoggingCategory>

#include <array>

namespace {

Q_LOGGING_CATEGORY(lcLocator, "kv.common")

constexpr int kServiceCount = static_cast<int>(Model_ServiceLocator::Service::Count);

const char* const kServiceNames[kServiceCount] = {
    "KVUsersModel",  "Model_MsgHelper", "KVLogTimer",     "DevMsgDistributor",
    "Model_Alarms",  "Model_Events",    "KVDevicesModel", "KVOnlineDevicesModel",
    "KVGroupsModel", "KVEMapsModel",    "KVLocalRecordFileInfosMng"};

struct ServiceSlot
{
    Model_ServiceLocator::Factory factory;
    Model_ServiceLocator::Handle handle;
};

// Process-wide state. Services, user and rights are created and replaced on the GUI thread;
// the getters are plain pointer reads.
struct LocatorState
{
    std::array<ServiceSlot, kServiceCount> services;
    std::function<void(void*, QWidget*)> mainWindowReceiver;
    std::function<void(void*)> onlineDevicesRetranslator;
    std::function<QObject*(void*)> userObject;
    std::function<Model_ServiceLocator::Handle(void*)> rightFactory;
    void* curUser = nullptr;
    Model_ServiceLocator::Handle curUserRight;
};

LocatorState& state()
{
    static LocatorState s;
    return s;
}

ServiceSlot& slot(Model_ServiceLocator::Service service)
{
    return state().services[static_cast<size_t>(service)];
}

} // namespace

Model_ServiceLocator::Model_ServiceLocator(QObject* parent)
    : QObject(parent)
{
}

Model_ServiceLocator::~Model_ServiceLocator()
{
    // Later services lean on earlier ones (the group tree on the device list, the device
    // list on the distributor), so they go in reverse order of creation, each pointer
    // cleared as its object goes; a service being destroyed still reaches those made before it.
    for (int i = kServiceCount - 1; i >= 0; --i) {
        ServiceSlot& s = state().services[static_cast<size_t>(i)];
        if (s.handle.object && s.handle.object->parent() == this)
            delete s.handle.object;
    }
}

KVAppSettings* Model_ServiceLocator::appSettings()
{
    return KVAppSettings::instance();
}

void* Model_ServiceLocator::service(Service service)
{
    return slot(service).handle.typed;
}

Model_MsgHelper* Model_ServiceLocator::msgHelper()
{
    return static_cast<Model_MsgHelper*>(service(Service::MsgHelper));
}

KVUsersModel* Model_ServiceLocator::usersModel()
{
    return static_cast<KVUsersModel*>(service(Service::UsersModel));
}

KVLogTimer* Model_ServiceLocator::logTimer()
{
    return static_cast<KVLogTimer*>(service(Service::LogTimer));
}

DevMsgDistributor* Model_ServiceLocator::devMsgDistributor()
{
    return static_cast<DevMsgDistributor*>(service(Service::DevMsgDistributor));
}

Model_Alarms* Model_ServiceLocator::alarmsModel()
{
    return static_cast<Model_Alarms*>(service(Service::AlarmsModel));
}

Model_Events* Model_ServiceLocator::eventsModel()
{
    return static_cast<Model_Events*>(service(Service::EventsModel));
}

KVDevicesModel* Model_ServiceLocator::devicesModel()
{
    return static_cast<KVDevicesModel*>(service(Service::DevicesModel));
}

KVOnlineDevicesModel* Model_ServiceLocator::onlineDevicesModel()
{
    return static_cast<KVOnlineDevicesModel*>(service(Service::OnlineDevicesModel));
}

KVOnlineDevicesModel* Model_ServiceLocator::onlineDevicesModelRetranslated()
{
    void* model = service(Service::OnlineDevicesModel);
    if (model && state().onlineDevicesRetranslator)
        state().onlineDevicesRetranslator(model);
    return static_cast<KVOnlineDevicesModel*>(model);
}

KVGroupsModel* Model_ServiceLocator::groupsModel()
{
    return static_cast<KVGroupsModel*>(service(Service::GroupsModel));
}

KVEMapsModel* Model_ServiceLocator::eMapsModel()
{
    return static_cast<KVEMapsModel*>(service(Service::EMapsModel));
}

KVLocalRecordFileInfosMng* Model_ServiceLocator::localRecordFileInfosMng()
{
    return static_cast<KVLocalRecordFileInfosMng*>(service(Service::LocalRecordFileInfosMng));
}

KVUser* Model_ServiceLocator::curUser()
{
    return static_cast<KVUser*>(state().curUser);
}

KVCurUserRight* Model_ServiceLocator::curUserRight()
{
    return static_cast<KVCurUserRight*>(state().curUserRight.typed);
}

void Model_ServiceLocator::create(Service which)
{
    ServiceSlot& s = slot(which);
    if (s.handle.typed)
        return;
    if (!s.factory) {
        qCWarning(lcLocator) << "no factory registered for" << kServiceNames[static_cast<int>(which)];
        return;
    }
    s.handle = s.factory(this);
    if (!s.handle.object)
        return;
    // A service that dies early (or with the locator) must not leave a dangling pointer.
    connect(s.handle.object, &QObject::destroyed, this, [which, object = s.handle.object] {
        ServiceSlot& dead = slot(which);
        if (dead.handle.object == object)
            dead.handle = {};
    }, Qt::DirectConnection);
}

void Model_ServiceLocator::createLoginServices()
{
    create(Service::UsersModel);
    create(Service::MsgHelper);
    create(Service::LogTimer);
}

void Model_ServiceLocator::createServices()
{
    // The device list loads and connects every stored device as it is made, so the
    // distributor must exist before it.
    create(Service::DevMsgDistributor);
    create(Service::AlarmsModel);
    // No area of this program provides a separate events list (the alarm model keeps the
    // events): it is made only where one is registered, without a warning at every start.
    if (slot(Service::EventsModel).factory)
        create(Service::EventsModel);
    create(Service::DevicesModel);
    create(Service::OnlineDevicesModel);
    create(Service::GroupsModel);
    create(Service::EMapsModel);
    create(Service::LocalRecordFileInfosMng);
}

void Model_ServiceLocator::setMainWindow(QWidget* window)
{
    void* alarms = service(Service::AlarmsModel);
    if (alarms && state().mainWindowReceiver)
        state().mainWindowReceiver(alarms, window);
}

void Model_ServiceLocator::setCurUser(KVUser* user)
{
    LocatorState& st = state();
    // The same user logging in again keeps its object; only the rights are reloaded.
    if (st.curUser && st.curUser != user) {
        if (QObject* old = st.userObject ? st.userObject(st.curUser) : nullptr) {
            old->setParent(nullptr);
            delete old;
        }
    }
    st.curUser = nullptr;
    if (QObject* oldRight = st.curUserRight.object) {
        oldRight->setParent(nullptr);
        delete oldRight;
    }
    st.curUserRight = {};

    st.curUser = user;
    if (user) {
        if (st.rightFactory)
            st.curUserRight = st.rightFactory(user);
        else
            qCWarning(lcLocator) << "no factory registered for KVCurUserRight";
    }
}

QString Model_ServiceLocator::iconPath(const QString& name)
{
    return QLatin1String(":/icons/") + QLatin1String("res/") + QLatin1String("gray1/") + name
           + QLatin1String(".png");
}

QString Model_ServiceLocator::iconResourcePath(const QString& name)
{
    return QLatin1String(":/icons/") + name;
}

void Model_ServiceLocator::registerFactoryImpl(Service service, Factory factory)
{
    slot(service).factory = std::move(factory);
}

void Model_ServiceLocator::setMainWindowReceiver(std::function<void(void*, QWidget*)> receive)
{
    state().mainWindowReceiver = std::move(receive);
}

void Model_ServiceLocator::setOnlineDevicesRetranslator(std::function<void(void*)> retranslate)
{
    state().onlineDevicesRetranslator = std::move(retranslate);
}

void Model_ServiceLocator::setCurUserHooks(std::function<QObject*(void*)> userObject,
                                           std::function<Handle(void*)> rightFactory)
{
    state().userObject = std::move(userObject);
    state().rightFactory = std::move(rightFactory);
}

void Model_ServiceLocator::clearRegistrations()
{
    LocatorState& st = state();
    for (ServiceSlot& s : st.services)
        s.factory = nullptr;
    st.mainWindowReceiver = nullptr;
    st.onlineDevicesRetranslator = nullptr;
    st.userObject = nullptr;
    st.rightFactory = nullptr;
}
