/*
 * Tests which answers KVCurUserRight gives for each type of user, and that they follow the records
 * held in its lists. The become helper stores a user with every right or none and makes it
 * current; the tests then ask curUserRight() about devices and channels that exist only as bare
 * objects with an ID. The rule tests run one table of named checks against the user types. The
 * others edit the channel record list directly and compare the answers with the first matching
 * record.
 */
#include "common/kvdatabase.h"
#include "common/model_servicelocator.h"
#include "devices/kvdevice.h"
#include "devices/kvgroupchannel.h"
#include "users/kvcuruserright.h"
#include "users/kvuser.h"
#include "users/kvuserbaseright.h"
#include "users/kvuserrighttable.h"
#include "userstestenv.h"

#include <QRandomGenerator>
#include <QTest>

#include <memory>

#include <functional>

using namespace UsersTestEnv;

namespace {

using Check = std::function<bool(const KVCurUserRight&, const KVDevice*, const KVGroupChannel*)>;

// The table is shared by the data function, which makes a row for each key, and by checkRules,
// which looks the function up by that key. A new check added here gets its three rows by itself,
// but its expected values come from the conditions in checkRules_data.
const QMap<QString, Check>& checks()
{
    // Each entry takes the same three arguments and ignores those it has no use for, so one call
    // fits them all. The rights object arrives as const, so only const methods can be listed.
    static const QMap<QString, Check> table {
        { "canDeviceOP", [](auto& r, auto, auto) { return r.canDeviceOP(); } },
        { "canGroupOP", [](auto& r, auto, auto) { return r.canGroupOP(); } },
        { "canLogOP", [](auto& r, auto, auto) { return r.canLogOP(); } },
        { "canEmapOP", [](auto& r, auto, auto) { return r.canEmapOP(); } },
        { "canLocalRecordSchuOP", [](auto& r, auto, auto) { return r.canLocalRecordSchuOP(); } },
        { "canAlarmConfig", [](auto& r, auto, auto) { return r.canAlarmConfig(); } },
        { "canDeviceConfig", [](auto& r, auto d, auto) { return r.canDeviceConfig(d); } },
        { "canDualtalk", [](auto& r, auto d, auto) { return r.canDualtalk(d); } },
        { "canLiveView", [](auto& r, auto, auto c) { return r.canLiveView(c); } },
        { "canPTZControl", [](auto& r, auto, auto c) { return r.canPTZControl(c); } },
        { "canCapture", [](auto& r, auto, auto c) { return r.canCapture(c); } },
        { "canRecord", [](auto& r, auto, auto c) { return r.canRecord(c); } },
        { "canPlayback", [](auto& r, auto, auto c) { return r.canPlayback(c); } },
        { "canDownloadRecord", [](auto& r, auto, auto c) { return r.canDownloadRecord(c); } },
        { "canRemoteRecord", [](auto& r, auto, auto c) { return r.canRemoteRecord(c); } },
        { "canLocalPlayBack", [](auto& r, auto, auto c) { return r.canLocalPlayBack(c); } },
        { "canAddUser", [](auto& r, auto, auto) { return r.canAddUser(); } },
        { "canDeleteUser", [](auto& r, auto, auto) { return r.canDeleteUser(); } },
        { "isSuperUser", [](auto& r, auto, auto) { return r.isSuperUser(); } },
    };
    return table;
}

} // namespace

class tst_CurUserRight : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void checkRules_data();
    void checkRules();
    void firstOfTwoRecordsDecides();
    void removedChannelRightFailsForOperatorOnly();
    void nullObjectsFailForAllButSuperUser();
    void recordsAreFoundWhateverTheListWentThrough_data();
    void recordsAreFoundWhateverTheListWentThrough();

private:
    // Logs in a user of the type; "full" stores every right for it (base, device, channel),
    // "none" stores nothing.
    void become(int type, bool full);

    qint64 m_deviceId = -1;
    qint64 m_channelId = -1;
};

void tst_CurUserRight::initTestCase()
{
    QString error;
    QVERIFY2(setUp(&error), qPrintable(error));
}

void tst_CurUserRight::init()
{
    reset();
}

void tst_CurUserRight::become(int type, bool full)
{
    // The type is part of the names, so a test can call become twice with different types: type 2
    // stores root2 and user2, type 0 then stores root0.
    const qint64 root = addUserRow(QStringLiteral("root%1").arg(type), 0, -1);
    const qint64 id = type == 0 ? root : addUserRow(QStringLiteral("user%1").arg(type), type, root);
    QVERIFY(id > 0);
    // Administrators are granted rows by the triggers; start from none.
    KVDatabase db;
    db.query().exec(QStringLiteral("DELETE FROM TDeviceRight"));
    db.query().exec(QStringLiteral("DELETE FROM TChannelRight"));
    m_deviceId = addDeviceWithChannel(&m_channelId);
    // Storing the device can grant rows to the administrator added above, so both tables are
    // emptied again. Without this the "no records" rows for administrators would start with
    // records.
    db.query().exec(QStringLiteral("DELETE FROM TDeviceRight"));
    db.query().exec(QStringLiteral("DELETE FROM TChannelRight"));

    auto* user = new KVUser;
    user->ID = id;
    user->Type = quint8(type);
    user->ParentUserID = -1;
    // The rights are stored through the same classes that the client uses, in three parts: the
    // base flags, one device record and one channel record.
    if (full) {
        KVUserBaseRight base;
        base.DeviceOP = base.GroupOP = base.LogOP = base.EmapOP = base.LocalRecordSchuOP = base.AlarmConfig
            = true;
        QVERIFY(KVUserRightTable().saveUserRights(user, &base));
        KVDeviceRight device;
        device.grantAll(id, m_deviceId);
        QVERIFY(user->saveDeviceRights({ &device }));
        KVChannelRight channel;
        channel.grantAll(id, m_channelId);
        QVERIFY(user->saveChannelRights({ &channel }));
    }
    // Made current only after the rows are stored, so that the rights read for this user include
    // them.
    Model_ServiceLocator::setCurUser(user);
    QVERIFY(Model_ServiceLocator::curUserRight());
}

void tst_CurUserRight::checkRules_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("full");
    QTest::addColumn<QString>("check");
    QTest::addColumn<bool>("expected");

    for (auto it = checks().cbegin(); it != checks().cend(); ++it) {
        // The super user passes everything without a single record.
        QTest::addRow("super, no records, %s", qPrintable(it.key())) << 0 << false << it.key() << true;
    }
    for (auto it = checks().cbegin(); it != checks().cend(); ++it) {
        const bool userManagement = it.key() == "canAddUser" || it.key() == "canDeleteUser";
        // With every right stored an operator passes all but three checks. For canLogOP both
        // conditions leave true; isSuperUser is false by this line; canAddUser and canDeleteUser
        // are turned false below, as no stored right gives an operator user management.
        const bool expected = it.key() == "isSuperUser" ? false : true;
        QTest::addRow("operator, every right, %s", qPrintable(it.key()))
            << 2 << true << it.key() << (userManagement ? false : expected);
    }
    for (auto it = checks().cbegin(); it != checks().cend(); ++it) {
        // An administrator needs no record for managing users or for local playback; every other
        // check depends on a record and fails here.
        const bool expected
            = it.key() == "canAddUser" || it.key() == "canDeleteUser" || it.key() == "canLocalPlayBack";
        QTest::addRow("administrator, no records, %s", qPrintable(it.key()))
            << 1 << false << it.key() << expected;
    }
}

void tst_CurUserRight::checkRules()
{
    QFETCH(int, type);
    QFETCH(bool, full);
    QFETCH(QString, check);
    QFETCH(bool, expected);
    become(type, full);
    // Only the IDs are filled in, which is all the checks need to find the matching records.
    KVDevice device;
    device.ID = m_deviceId;
    KVGroupChannel channel;
    channel.ID = m_channelId;
    QCOMPARE(checks().value(check)(*Model_ServiceLocator::curUserRight(), &device, &channel), expected);
}

void tst_CurUserRight::firstOfTwoRecordsDecides()
{
    become(2, false);
    KVCurUserRight* rights = Model_ServiceLocator::curUserRight();
    auto* first = new KVChannelRight;
    first->clearAll(Model_ServiceLocator::curUser()->ID, m_channelId);
    auto* second = new KVChannelRight;
    second->grantAll(Model_ServiceLocator::curUser()->ID, m_channelId);
    // Two records for one channel that contradict each other: the first denies everything, the
    // second grants everything.
    rights->channelRights() << first << second;
    KVGroupChannel channel;
    channel.ID = m_channelId;
    QVERIFY(!rights->canLiveView(&channel));
    // Drops just the first of the two records, so the second one now decides and the answer turns
    // to true.
    rights->removeChannelRight(&channel);
    QVERIFY(rights->canLiveView(&channel));
}

void tst_CurUserRight::removedChannelRightFailsForOperatorOnly()
{
    become(2, true);
    KVGroupChannel channel;
    channel.ID = m_channelId;
    QVERIFY(Model_ServiceLocator::curUserRight()->canPTZControl(&channel));
    Model_ServiceLocator::curUserRight()->removeChannelRight(&channel);
    QVERIFY(!Model_ServiceLocator::curUserRight()->canPTZControl(&channel));

    // The super user has no channel record to remove, and the check passes all the same, because
    // it does not look for one.
    become(0, false);
    Model_ServiceLocator::curUserRight()->removeChannelRight(&channel);
    QVERIFY(Model_ServiceLocator::curUserRight()->canPTZControl(&channel));
}

void tst_CurUserRight::nullObjectsFailForAllButSuperUser()
{
    // This operator holds every right, so the two failures below come from the null object alone.
    become(2, true);
    const KVDevice* noDevice = nullptr;
    const KVGroupChannel* noChannel = nullptr;
    QVERIFY(!Model_ServiceLocator::curUserRight()->canDeviceConfig(noDevice));
    QVERIFY(!Model_ServiceLocator::curUserRight()->canLocalPlayBack(noChannel));
    become(0, false);
    QVERIFY(Model_ServiceLocator::curUserRight()->canDeviceConfig(noDevice));
    QVERIFY(Model_ServiceLocator::curUserRight()->canLocalPlayBack(noChannel));
}

void tst_CurUserRight::recordsAreFoundWhateverTheListWentThrough_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("ids"); // how many different ids the records use: few means repeats

    // The seeds are fixed, so each run repeats the same steps and a reported step number can be
    // reached again. Two of the five cases append, which makes about 600 appends in 1500 steps:
    // some 1.5 per id with 400 ids, but about 100 per id with 6.
    QTest::newRow("one record per id") << 1u << 400;
    QTest::newRow("some ids repeated") << 2u << 40;
    QTest::newRow("many repeats") << 3u << 6;
    QTest::newRow("another mix") << 4u << 25;
}

// Grants appended from outside (as the device list and the group tree do), records dropped by
// id, records taken out of the list by hand, and lookups in between: every check answers as
// the first record of the id in the list as it stands.
void tst_CurUserRight::recordsAreFoundWhateverTheListWentThrough()
{
    QFETCH(quint32, seed);
    QFETCH(int, ids);

    become(2, false);
    KVCurUserRight* rights = Model_ServiceLocator::curUserRight();
    const qint64 user = Model_ServiceLocator::curUser()->ID;
    QRandomGenerator random(seed);
    // The offset of 100000 has to be the same here, in expected and in the final loop, or the
    // lookups would ask for ids that no record has.
    const auto channelOf = [](int id) {
        auto channel = std::make_unique<KVGroupChannel>();
        channel->ID = 100000 + id;
        return channel;
    };
    // The reference answer: a plain walk through the list from the front. The first record of the
    // id decides, and no record means no right. std::as_const keeps the loop from detaching the
    // list it reads.
    const auto expected = [&](int id) {
        for (const KVChannelRight* right : std::as_const(rights->channelRights())) {
            if (right->GroupChannelID == 100000 + id)
                return right->LiveView;
        }
        return false;
    };
    for (int step = 0; step < 1500; ++step) {
        const int id = int(random.bounded(ids));
        const auto channel = channelOf(id);
        // Of the five equally likely values two append, one removes by id and one may take a
        // record out by hand. The last changes nothing, so that lookups also follow each other
        // without a change in between.
        switch (random.bounded(5)) {
        case 0:
        case 1: {
            auto* right = new KVChannelRight;
            // Records either grant or deny everything at random, so repeated ids often disagree
            // and a wrong pick among them shows in the answer.
            if (random.bounded(2))
                right->grantAll(user, channel->ID);
            else
                right->clearAll(user, channel->ID);
            rights->channelRights().append(right);
            break;
        }
        case 2:
            rights->removeChannelRight(channel.get());
            break;
        case 3:
            // Happens in about one step out of twenty, so the list still grows. The list is
            // changed here without a call to the rights object, and the next lookup must still be
            // right. A record taken out by hand has to be deleted by hand.
            if (!rights->channelRights().isEmpty() && random.bounded(4) == 0)
                delete rights->channelRights().takeAt(random.bounded(rights->channelRights().size()));
            break;
        default:
            break;
        }
        // Drawn separately from the id changed above, so ids that the step did not touch are
        // checked too.
        const int asked = int(random.bounded(ids));
        QVERIFY2(rights->canLiveView(channelOf(asked).get()) == expected(asked),
            qPrintable(QStringLiteral("step %1, id %2").arg(step).arg(asked)));
    }
    // Dropping every id leaves nothing behind, and nothing else is dropped on the way.
    for (int id = 0; id < ids; ++id) {
        // A call removes one record, so a repeated id needs as many calls as it has records.
        while (rights->findChannelRightById(100000 + id))
            rights->removeChannelRight(channelOf(id).get());
    }
    QVERIFY(rights->channelRights().isEmpty());
}

QTEST_MAIN(tst_CurUserRight)
#include "tst_curuserright.moc"
