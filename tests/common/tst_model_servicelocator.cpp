/*
 * Checks how Model_ServiceLocator builds services from registered factories, owns them and hands
 * them out through static getters. Fake service classes log their construction in s_created, and
 * the tests compare that list with the expected order. Registrations and the current user are
 * static and would carry over from one test to the next, so init() registers everything afresh and
 * cleanup() takes it away again. Tests that need a gap in the registrations clear them first and
 * put back a smaller set.
 */
#include "common/model_servicelocator.h"

#include <QPointer>
#include <QTest>
#include <QWidget>

// Fakes under the real service names: the locator only knows them as forward declarations,
// so the test executable may define them as it likes.
static QStringList s_created;

// #Name turns the class name into text, which is used twice: s_created shows when a service was
// built, and the object name tells the destruction test which one is going.
#define KV_FAKE_SERVICE(Name)                                                                      \
    class Name : public QObject                                                                    \
    {                                                                                              \
    public:                                                                                        \
        explicit Name(QObject* parent)                                                             \
            : QObject(parent)                                                                      \
        {                                                                                          \
            s_created.append(QStringLiteral(#Name));                                               \
            setObjectName(QStringLiteral(#Name));                                                  \
        }                                                                                          \
    };

// QObject is the sole base of these fakes, so a wrong cast inside the locator would go unnoticed
// with them; KVOnlineDevicesModel below covers that case.
KV_FAKE_SERVICE(KVUsersModel)
KV_FAKE_SERVICE(Model_MsgHelper)
KV_FAKE_SERVICE(KVLogTimer)
KV_FAKE_SERVICE(DevMsgDistributor)
KV_FAKE_SERVICE(Model_Events)
KV_FAKE_SERVICE(KVDevicesModel)
KV_FAKE_SERVICE(KVGroupsModel)
KV_FAKE_SERVICE(KVEMapsModel)
KV_FAKE_SERVICE(KVLocalRecordFileInfosMng)

// The test's stand-in for the alarm model, with the member the main window is handed to.
class Model_Alarms : public QObject
{
public:
    // Unlike the macro's classes this one sets no object name, so it turns up as an empty string
    // in the list of destroyed services.
    explicit Model_Alarms(QObject* parent)
        : QObject(parent)
    {
        s_created.append(QStringLiteral("Model_Alarms"));
    }
    // Null until the receiver from registerAll() writes it, so a test can tell whether the
    // handover took place.
    QWidget* mainWindow = nullptr;
};

// A model with a second base before QObject, so that its QObject part lives at another
// address than the object itself.
struct ExtraBase
{
    virtual ~ExtraBase() = default;
    // A pattern to read back: through a pointer shifted by the size of this base, padding[3] would
    // not be expected to give 4.
    int padding[4] = {1, 2, 3, 4};
};
// ExtraBase stands first in the base list, and that is what moves the QObject part. Going from
// QObject* to this type without the compiler's pointer adjustment, for instance by way of void*,
// would give a pointer into the middle of the object.
class KVOnlineDevicesModel : public ExtraBase, public QObject
{
public:
    explicit KVOnlineDevicesModel(QObject* parent)
        : QObject(parent)
    {
        s_created.append(QStringLiteral("KVOnlineDevicesModel"));
    }
    // Counts the runs of the registered retranslator; the plain getter must leave it alone.
    int retranslations = 0;
};

// The parent is optional so that tests can hand over both a user that belongs to another object
// and a free one.
class KVUser : public QObject
{
public:
    explicit KVUser(QObject* parent = nullptr)
        : QObject(parent)
    {
    }
};

class KVCurUserRight : public QObject
{
public:
    KVCurUserRight(KVUser* user, QObject* parent)
        : QObject(parent)
        , user(user)
    {
    }
    // Shows a test which user the rights were made for. The user is not owned here.
    KVUser* user;
};

class tst_Model_ServiceLocator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void stagesCreateInOrderWithLocatorAsParent();
    void secondCreateMakesNothingNew();
    void missingFactoryLeavesServiceNull();
    void eventsListWithoutProviderIsSkippedQuietly();
    void setMainWindowNeedsAlarmModel();
    void retranslatedGetterReloadsTitles();
    void servicesGoWithLocatorInReverseOrder();
    void setCurUserReplacesUserAndRights();
    void iconPaths();

private:
    static void registerAll(bool withEvents = true);
};

// Each factory passes on the parent it is given, which is how the locator becomes the owner. With
// withEvents false just the events factory is left out. Nothing is removed here, so a caller who
// wants that gap has to call clearRegistrations() first.
void tst_Model_ServiceLocator::registerAll(bool withEvents)
{
    using L = Model_ServiceLocator;
    L::registerFactory<KVUsersModel>([](QObject* p) { return new KVUsersModel(p); });
    L::registerFactory<Model_MsgHelper>([](QObject* p) { return new Model_MsgHelper(p); });
    L::registerFactory<KVLogTimer>([](QObject* p) { return new KVLogTimer(p); });
    L::registerFactory<DevMsgDistributor>([](QObject* p) { return new DevMsgDistributor(p); });
    L::registerFactory<Model_Alarms>([](QObject* p) { return new Model_Alarms(p); });
    if (withEvents)
        L::registerFactory<Model_Events>([](QObject* p) { return new Model_Events(p); });
    L::registerFactory<KVDevicesModel>([](QObject* p) { return new KVDevicesModel(p); });
    L::registerFactory<KVOnlineDevicesModel>([](QObject* p) { return new KVOnlineDevicesModel(p); });
    L::registerFactory<KVGroupsModel>([](QObject* p) { return new KVGroupsModel(p); });
    L::registerFactory<KVEMapsModel>([](QObject* p) { return new KVEMapsModel(p); });
    L::registerFactory<KVLocalRecordFileInfosMng>([](QObject* p) { return new KVLocalRecordFileInfosMng(p); });
    // This callback and the next one use the model without a null check, so the locator may run
    // them only when the model exists. Two tests below depend on that.
    L::registerMainWindowReceiver([](Model_Alarms* alarms, QWidget* w) { alarms->mainWindow = w; });
    L::registerOnlineDevicesRetranslator([](KVOnlineDevicesModel* m) { ++m->retranslations; });
    // The rights get no parent, so no QObject tree deletes them; the locator has to do it when the
    // user changes.
    L::registerCurUserRightFactory([](KVUser* user) { return new KVCurUserRight(user, nullptr); });
}

void tst_Model_ServiceLocator::init()
{
    // Names left by the previous test would otherwise stand at the front of the list and break the
    // order comparisons.
    s_created.clear();
    registerAll();
}

void tst_Model_ServiceLocator::cleanup()
{
    // The current user does not belong to a test's local locator, so it has to be given up
    // separately. setCurUserReplacesUserAndRights() starts by expecting none.
    Model_ServiceLocator::setCurUser(nullptr);
    Model_ServiceLocator::clearRegistrations();
}

// Constructing the locator creates nothing; three services come with the first call and eight with
// the second. The lists are compared whole, so a missing, extra or swapped service fails the test.
void tst_Model_ServiceLocator::stagesCreateInOrderWithLocatorAsParent()
{
    Model_ServiceLocator locator;
    QVERIFY(!Model_ServiceLocator::usersModel());
    locator.createLoginServices();
    QCOMPARE(s_created, QStringList({"KVUsersModel", "Model_MsgHelper", "KVLogTimer"}));
    QVERIFY(Model_ServiceLocator::usersModel());
    QCOMPARE(Model_ServiceLocator::usersModel()->parent(), &locator);
    QCOMPARE(Model_ServiceLocator::msgHelper()->parent(), &locator);
    QCOMPARE(Model_ServiceLocator::logTimer()->parent(), &locator);
    // Between the stages only the login services exist.
    QVERIFY(!Model_ServiceLocator::devicesModel());
    QVERIFY(!Model_ServiceLocator::devMsgDistributor());
    QVERIFY(!Model_ServiceLocator::alarmsModel());

    locator.createServices();
    // The list runs on from the first stage, 3 + 8 = 11 names, so it also shows that the login
    // services were not built a second time.
    QCOMPARE(s_created,
             QStringList({"KVUsersModel", "Model_MsgHelper", "KVLogTimer", "DevMsgDistributor",
                          "Model_Alarms", "Model_Events", "KVDevicesModel", "KVOnlineDevicesModel",
                          "KVGroupsModel", "KVEMapsModel", "KVLocalRecordFileInfosMng"}));
    QCOMPARE(Model_ServiceLocator::devMsgDistributor()->parent(), &locator);
    QCOMPARE(Model_ServiceLocator::alarmsModel()->parent(), &locator);
    QCOMPARE(Model_ServiceLocator::eventsModel()->parent(), &locator);
    QCOMPARE(Model_ServiceLocator::devicesModel()->parent(), &locator);
    QCOMPARE(static_cast<QObject*>(Model_ServiceLocator::onlineDevicesModel())->parent(), &locator);
    QCOMPARE(Model_ServiceLocator::groupsModel()->parent(), &locator);
    QCOMPARE(Model_ServiceLocator::eMapsModel()->parent(), &locator);
    QCOMPARE(Model_ServiceLocator::localRecordFileInfosMng()->parent(), &locator);
    // The typed getter must give the object itself, not its QObject part.
    QCOMPARE(Model_ServiceLocator::onlineDevicesModel()->padding[3], 4);
}

void tst_Model_ServiceLocator::secondCreateMakesNothingNew()
{
    Model_ServiceLocator locator;
    locator.createLoginServices();
    locator.createServices();
    KVDevicesModel* devices = Model_ServiceLocator::devicesModel();
    // Eleven after both stages; repeating them must leave the count there, and the getter must
    // still return the same object.
    const int count = s_created.size();
    locator.createLoginServices();
    locator.createServices();
    QCOMPARE(s_created.size(), count);
    QCOMPARE(Model_ServiceLocator::devicesModel(), devices);
}

void tst_Model_ServiceLocator::missingFactoryLeavesServiceNull()
{
    // init() has already registered every factory, so they are cleared before one is put back.
    Model_ServiceLocator::clearRegistrations();
    Model_ServiceLocator::registerFactory<KVUsersModel>([](QObject* p) { return new KVUsersModel(p); });
    Model_ServiceLocator locator;
    // ignoreMessage() also expects the message: the test fails if it never comes. Each missing
    // login factory must therefore be reported by name, and creation must go on after the first
    // gap to reach KVLogTimer.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no factory.*Model_MsgHelper"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no factory.*KVLogTimer"));
    locator.createLoginServices();
    QVERIFY(Model_ServiceLocator::usersModel());
    QVERIFY(!Model_ServiceLocator::msgHelper());
    QVERIFY(!Model_ServiceLocator::logTimer());
}

// The program registers no events list: a start says nothing about it.
void tst_Model_ServiceLocator::eventsListWithoutProviderIsSkippedQuietly()
{
    Model_ServiceLocator::clearRegistrations();
    registerAll(false);
    // Set before the create calls, since only warnings that come later are caught. The pattern is
    // the common part of the warnings expected in the test above.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("no factory")));
    Model_ServiceLocator locator;
    locator.createLoginServices();
    locator.createServices();
    QVERIFY(!Model_ServiceLocator::eventsModel());
    QVERIFY(Model_ServiceLocator::devicesModel());
    QVERIFY(!s_created.contains(QStringLiteral("Model_Events")));
}

void tst_Model_ServiceLocator::setMainWindowNeedsAlarmModel()
{
    // Declared before the locator and so destroyed after it; the pointer kept by the alarm model
    // never outlives the window.
    QWidget window;
    Model_ServiceLocator locator;
    locator.createLoginServices();
    locator.setMainWindow(&window); // no alarm model yet: nothing happens, nothing faults
    locator.createServices();
    // The early call is not remembered: once the model exists, the window has to be handed over
    // again.
    QCOMPARE(Model_ServiceLocator::alarmsModel()->mainWindow, nullptr);
    locator.setMainWindow(&window);
    QCOMPARE(Model_ServiceLocator::alarmsModel()->mainWindow, &window);
}

void tst_Model_ServiceLocator::retranslatedGetterReloadsTitles()
{
    // Without a locator there is no model, and the retranslator must not run, as it would count
    // through a null pointer.
    QCOMPARE(Model_ServiceLocator::onlineDevicesModelRetranslated(), nullptr);
    Model_ServiceLocator locator;
    locator.createServices();
    QCOMPARE(Model_ServiceLocator::onlineDevicesModel()->retranslations, 0);
    // Two calls in a row must give a count of 2: the titles are reloaded on every call, not just
    // on the first.
    Model_ServiceLocator::onlineDevicesModelRetranslated();
    KVOnlineDevicesModel* model = Model_ServiceLocator::onlineDevicesModelRetranslated();
    QCOMPARE(model, Model_ServiceLocator::onlineDevicesModel());
    QCOMPARE(model->retranslations, 2);
}

void tst_Model_ServiceLocator::servicesGoWithLocatorInReverseOrder()
{
    // Declared outside the inner block because the lambdas write to it while the locator is being
    // destroyed at the end of that block.
    QStringList destroyed;
    {
        Model_ServiceLocator locator;
        locator.createLoginServices();
        locator.createServices();
        for (QObject* child : locator.children()) {
            // The name is copied into the lambda beforehand, so nothing has to be asked of an
            // object that is already being destroyed.
            connect(child, &QObject::destroyed, this, [&destroyed, name = child->objectName()] {
                destroyed.append(name);
            });
        }
        // A service that goes early clears its own getter.
        delete Model_ServiceLocator::eMapsModel();
        QVERIFY(!Model_ServiceLocator::eMapsModel());
        // Drops the entry of the early delete, so that the rest of the list comes from the
        // locator's own teardown.
        destroyed.clear();
    }
    // Last made, first gone: a service can still reach those created before it while it is being
    // destroyed.
    QCOMPARE(destroyed.first(), QStringLiteral("KVLocalRecordFileInfosMng"));
    QCOMPARE(destroyed.last(), QStringLiteral("KVUsersModel"));
    QVERIFY(destroyed.indexOf("KVGroupsModel") < destroyed.indexOf("KVDevicesModel"));
    QVERIFY(destroyed.indexOf("KVDevicesModel") < destroyed.indexOf("DevMsgDistributor"));
    QVERIFY(!Model_ServiceLocator::usersModel());
    QVERIFY(!Model_ServiceLocator::devicesModel());
    QVERIFY(!Model_ServiceLocator::groupsModel());
}

void tst_Model_ServiceLocator::setCurUserReplacesUserAndRights()
{
    // No locator is built in this test; user and rights work through static functions alone.
    QVERIFY(!Model_ServiceLocator::curUser());
    QVERIFY(!Model_ServiceLocator::curUserRight());

    QObject model;
    auto* first = new KVUser(&model); // users may arrive with a parent: it is detached
    Model_ServiceLocator::setCurUser(first);
    QCOMPARE(Model_ServiceLocator::curUser(), first);
    // A QPointer becomes null when its object is deleted, which lets the test see the deletion
    // after the switch.
    QPointer<KVCurUserRight> firstRight = Model_ServiceLocator::curUserRight();
    QVERIFY(firstRight);
    QCOMPARE(firstRight->user, first);
    QCOMPARE(firstRight->parent(), nullptr);

    QPointer<KVUser> firstGuard = first;
    auto* second = new KVUser;
    Model_ServiceLocator::setCurUser(second);
    QVERIFY(!firstGuard);
    QVERIFY(!firstRight);
    QVERIFY(model.children().isEmpty());
    QCOMPARE(Model_ServiceLocator::curUser(), second);
    QCOMPARE(Model_ServiceLocator::curUserRight()->user, second);

    // Logging the same user in again keeps the object and renews only the rights.
    QPointer<KVUser> secondGuard = second;
    // Guarding the old rights proves that they were deleted. Comparing addresses could mislead, as
    // the new object may be placed where the old one was.
    QPointer<KVCurUserRight> secondRight = Model_ServiceLocator::curUserRight();
    Model_ServiceLocator::setCurUser(second);
    QVERIFY(secondGuard);
    QVERIFY(!secondRight);
    QCOMPARE(Model_ServiceLocator::curUserRight()->user, second);
}

void tst_Model_ServiceLocator::iconPaths()
{
    // iconPath() puts the name between a fixed folder and ".png", and an empty name gets no
    // special treatment. iconResourcePath() only adds the prefix, so the caller supplies folder
    // and extension.
    QCOMPARE(Model_ServiceLocator::iconPath(QStringLiteral("Start")), QStringLiteral(":/icons/res/gray1/Start.png"));
    QCOMPARE(Model_ServiceLocator::iconPath(QString()), QStringLiteral(":/icons/res/gray1/.png"));
    QCOMPARE(Model_ServiceLocator::iconResourcePath(QStringLiteral("x/y.png")), QStringLiteral(":/icons/x/y.png"));
}

// QTEST_MAIN rather than the guiless form, because one test creates a QWidget and that needs a
// QApplication.
QTEST_MAIN(tst_Model_ServiceLocator)
#include "tst_model_servicelocator.moc"
