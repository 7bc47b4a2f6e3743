/*
 * Checks that alarm subscriptions are saved and restored per group device, not per recorder. Each
 * test builds a fresh GroupTree, passes its groups to the code under test and reads the outcome
 * back through subscribed().
 */
#include "devices/kvgroup.h"
#include "devices/kvgroupdevice.h"
#include "mainwindow/kvalarmsubscriptions.h"

#include <QTest>

#include <memory>
#include <vector>

// Two groups as the tree holds them; recorder 7 is placed in both, with a group device of its
// own in each (IDs 11 and 21).
class GroupTree
{
public:
    GroupTree()
    {
        m_first = add({ 10, 11, 12 });
        m_second = add({ 21, 22 });
    }

    QList<KVGroup*> groups() const { return { m_first, m_second }; }
    // Gives null for an ID that is in neither group; the tests dereference the result directly, so
    // they must ask for IDs from the constructor.
    KVGroupDevice* device(qint64 id) const
    {
        for (KVGroup* group : groups()) {
            for (KVGroupDevice* groupDevice : group->groupDevices()) {
                if (groupDevice->ID == id)
                    return groupDevice;
            }
        }
        return nullptr;
    }
    // Lists IDs in tree order, group by group, whatever order they were subscribed in, so expected
    // lists must follow that order.
    QList<qint64> subscribed() const
    {
        QList<qint64> ids;
        for (KVGroup* group : groups()) {
            for (KVGroupDevice* groupDevice : group->groupDevices()) {
                if (groupDevice->isAlarmSubscribed())
                    ids.append(groupDevice->ID);
            }
        }
        return ids;
    }

private:
    KVGroup* add(const QList<qint64>& ids)
    {
        auto* group = new KVGroup();
        // The vector owns the group from here on; m_first and m_second merely point to it.
        m_owned.emplace_back(group);
        for (qint64 id : ids) {
            auto* groupDevice = new KVGroupDevice(group);
            groupDevice->ID = id;
            // IDs 11 and 21 both get DeviceID 7; the others reuse their own ID, so 12 gets 12.
            groupDevice->DeviceID = id == 11 || id == 21 ? 7 : id;
            group->groupDevices().append(groupDevice);
        }
        return group;
    }

    std::vector<std::unique_ptr<KVGroup>> m_owned;
    KVGroup* m_first = nullptr;
    KVGroup* m_second = nullptr;
};

class tst_KvAlarmSubscriptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void deviceInTwoGroupsIsSavedTwice();
    void restoreSubscribesWhatWasSaved_data();
    void restoreSubscribesWhatWasSaved();
    void firstStartSubscribesEveryDevice();
};

void tst_KvAlarmSubscriptions::deviceInTwoGroupsIsSavedTwice()
{
    GroupTree tree;
    tree.device(11)->setAlarmSubscribed(true);
    tree.device(21)->setAlarmSubscribed(true);
    // Subscribed last but expected in the middle of the saved list, which shows that collect
    // follows the tree.
    tree.device(12)->setAlarmSubscribed(true);
    const QVariantList ids = KvAlarmSubscriptions::collect(tree.groups());
    QCOMPARE(ids, (QVariantList { qint64(11), qint64(12), qint64(21) }));

    // A second tree plays the next program start: the same IDs, with nothing subscribed until
    // apply runs.
    GroupTree next;
    KvAlarmSubscriptions::apply(next.groups(), ids);
    QCOMPARE(next.subscribed(), (QList<qint64> { 11, 12, 21 }));
}

void tst_KvAlarmSubscriptions::restoreSubscribesWhatWasSaved_data()
{
    QTest::addColumn<QVariantList>("saved");
    QTest::addColumn<QList<qint64>>("subscribed");
    QTest::newRow("nothing saved") << QVariantList() << QList<qint64>();
    // Matching by DeviceID 7 would bring back 11 as well; only 21 may return.
    QTest::newRow("one placement of the recorder in two groups")
        << QVariantList { qint64(21) } << QList<qint64> { 21 };
    // 99 and -1 match nothing and must not keep 10 from being subscribed.
    QTest::newRow("IDs of no group device")
        << QVariantList { qint64(99), qint64(-1), qint64(10) } << QList<qint64> { 10 };
    // The unusable values come first, so the row also shows that 22 after them is still handled.
    QTest::newRow("values that are no IDs")
        << QVariantList { QStringLiteral("x"), QVariant(), qint64(22) } << QList<qint64> { 22 };
    // Numbers can come back as text, so "12" has to match the numeric ID 12.
    QTest::newRow("IDs as the settings file gives them back")
        << QVariantList { QStringLiteral("12"), QStringLiteral("22") } << QList<qint64> { 12, 22 };
}

void tst_KvAlarmSubscriptions::restoreSubscribesWhatWasSaved()
{
    QFETCH(QVariantList, saved);
    QFETCH(QList<qint64>, subscribed);
    GroupTree tree;
    KvAlarmSubscriptions::apply(tree.groups(), saved);
    QCOMPARE(tree.subscribed(), subscribed);
}

void tst_KvAlarmSubscriptions::firstStartSubscribesEveryDevice()
{
    GroupTree tree;
    KvAlarmSubscriptions::subscribeAll(tree.groups());
    // Both placements of recorder 7, 11 and 21, are expected here.
    QCOMPARE(tree.subscribed(), (QList<qint64> { 10, 11, 12, 21, 22 }));
}

QTEST_GUILESS_MAIN(tst_KvAlarmSubscriptions)
#include "tst_kvalarmsubscriptions.moc"
