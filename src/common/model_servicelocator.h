#pragma once

#include <QObject>
#include <QString>

#include <functional>

class KVAppSettings;
class KVUsersModel;
class Model_MsgHelper;
class KVLogTimer;
class DevMsgDistributor;
class Model_Alarms;
class Model_Events;
class KVDevicesModel;
class KVOnlineDevicesModel;
class KVGroupsModel;
class KVEMapsModel;
class KVLocalRecordFileInfosMng;
class KVUser;
class KVCurUserRight;
class QWidget;

// Creates the shared services in two stages around the login, owns them as its children and
// hands them out through static getters (null before a service's stage). It also keeps the
// logged-in user and that user's rights.
//
// The services belong to later areas, which this one cannot include. Each creating area
// registers how its service is made (registerFactory<T>), and the executable has every area
// register before main constructs the locator; a service without a factory stays null.
class Model_ServiceLocator : public QObject
{
    Q_OBJECT

public:
    // In creation order: the first three are the login stage, the rest the second stage.
    enum class Service {
        UsersModel,
        MsgHelper,
        LogTimer,
        DevMsgDistributor,
        AlarmsModel,
        EventsModel,
        DevicesModel,
        OnlineDevicesModel,
        GroupsModel,
        EMapsModel,
        LocalRecordFileInfosMng,
        Count
    };
    template <typename T>
    struct ServiceOf;

    explicit Model_ServiceLocator(QObject* parent = nullptr);
    ~Model_ServiceLocator() override;

    static KVAppSettings* appSettings();
    static Model_MsgHelper* msgHelper();
    static KVUsersModel* usersModel();
    static KVLogTimer* logTimer();
    static DevMsgDistributor* devMsgDistributor();
    static Model_Alarms* alarmsModel();
    static Model_Events* eventsModel();
    static KVDevicesModel* devicesModel();
    static KVOnlineDevicesModel* onlineDevicesModel();
    // Reloads the online-device model's column titles from the text table first.
    static KVOnlineDevicesModel* onlineDevicesModelRetranslated();
    static KVGroupsModel* groupsModel();
    static KVEMapsModel* eMapsModel();
    static KVLocalRecordFileInfosMng* localRecordFileInfosMng();
    static KVUser* curUser();
    static KVCurUserRight* curUserRight();

    // Stage 1, before the login: users model, message helper, log timer.
    void createLoginServices();
    // Stage 2, after the login: distributor, alarm and event models, device list, online
    // devices, group tree, e-map model, local record file manager.
    void createServices();
    // Hands the main window to the alarm model; nothing while the alarm model does not exist.
    void setMainWindow(QWidget* window);

    // Replaces the current user and its rights (the old ones are deleted); the new user is
    // not owned by the locator. The rights object is made by the factory the users area
    // registers with registerCurUserRightFactory.
    static void setCurUser(KVUser* user);

    static QString iconPath(const QString& name);
    static QString iconResourcePath(const QString& name);

    // --- Registration, by the areas that own the services -----------------------------
    // create(QObject* parent) returns a new T with that parent.
    template <typename T, typename Create>
    static void registerFactory(Create create)
    {
        registerFactoryImpl(ServiceOf<T>::value, [create](QObject* parent) -> Handle {
            T* service = create(parent);
            return {static_cast<QObject*>(service), static_cast<void*>(service)};
        });
    }
    // receive(Model_Alarms*, QWidget*) stores the main window in the alarm model.
    template <typename Receive, typename Alarms = Model_Alarms>
    static void registerMainWindowReceiver(Receive receive)
    {
        setMainWindowReceiver([receive](void* alarms, QWidget* window) {
            receive(static_cast<Alarms*>(alarms), window);
        });
    }
    // retranslate(KVOnlineDevicesModel*) reloads the model's column titles.
    template <typename Retranslate, typename Model = KVOnlineDevicesModel>
    static void registerOnlineDevicesRetranslator(Retranslate retranslate)
    {
        setOnlineDevicesRetranslator(
            [retranslate](void* model) { retranslate(static_cast<Model*>(model)); });
    }
    // create(KVUser*) returns a new parentless KVCurUserRight loaded for that user.
    template <typename Create, typename User = KVUser, typename Right = KVCurUserRight>
    static void registerCurUserRightFactory(Create create)
    {
        setCurUserHooks(
            [](void* user) -> QObject* { return static_cast<User*>(user); },
            [create](void* user) -> Model_ServiceLocator::Handle {
                Right* right = create(static_cast<User*>(user));
                return {static_cast<QObject*>(right), static_cast<void*>(right)};
            });
    }
    // Forgets every registration (for tests that plug in fakes).
    static void clearRegistrations();

    // A created object seen both as QObject (ownership) and as its own type (the getters).
    struct Handle
    {
        QObject* object = nullptr;
        void* typed = nullptr;
    };
    using Factory = std::function<Handle(QObject* parent)>;

private:

    static void registerFactoryImpl(Service service, Factory factory);
    static void setMainWindowReceiver(std::function<void(void*, QWidget*)> receive);
    static void setOnlineDevicesRetranslator(std::function<void(void*)> retranslate);
    static void setCurUserHooks(std::function<QObject*(void*)> userObject,
                                std::function<Handle(void*)> rightFactory);
    static void* service(Service service);
    void create(Service service);
};

template <> struct Model_ServiceLocator::ServiceOf<KVUsersModel> { static constexpr Service value = Service::UsersModel; };
template <> struct Model_ServiceLocator::ServiceOf<Model_MsgHelper> { static constexpr Service value = Service::MsgHelper; };
template <> struct Model_ServiceLocator::ServiceOf<KVLogTimer> { static constexpr Service value = Service::LogTimer; };
template <> struct Model_ServiceLocator::ServiceOf<DevMsgDistributor> { static constexpr Service value = Service::DevMsgDistributor; };
template <> struct Model_ServiceLocator::ServiceOf<Model_Alarms> { static constexpr Service value = Service::AlarmsModel; };
template <> struct Model_ServiceLocator::ServiceOf<Model_Events> { static constexpr Service value = Service::EventsModel; };
template <> struct Model_ServiceLocator::ServiceOf<KVDevicesModel> { static constexpr Service value = Service::DevicesModel; };
template <> struct Model_ServiceLocator::ServiceOf<KVOnlineDevicesModel> { static constexpr Service value = Service::OnlineDevicesModel; };
template <> struct Model_ServiceLocator::ServiceOf<KVGroupsModel> { static constexpr Service value = Service::GroupsModel; };
template <> struct Model_ServiceLocator::ServiceOf<KVEMapsModel> { static constexpr Service value = Service::EMapsModel; };
template <> struct Model_ServiceLocator::ServiceOf<KVLocalRecordFileInfosMng> { static constexpr Service value = Service::LocalRecordFileInfosMng; };
