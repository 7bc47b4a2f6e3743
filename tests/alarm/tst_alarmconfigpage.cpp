/*
 * Runs the alarm linkage page against a real database and device tree and checks what it shows,
 * what Save and Delete store, and how refusals are reported. The fleet is stored once and loaded
 * into the services; before each test, strategies, links and sound flags are cleared again. The
 * tests build a page, call its methods directly and compare places that have to agree: the records
 * held by the manager, the strategy ids on the tree's channels, the sound flags of the device and
 * the rows in the database. Database failures are provoked with triggers that abort a chosen
 * statement.
 */
#include "alarm/kvalarmconfig.h"
#include "alarm/kvalarmconfigmodelmng.h"
#include "alarm/kvalarmconfigstrategy.h"
#include "alarm/model_alarms.h"
#include "alarm/widget_alarmconfig.h"
#include "alarmtestsupport.h"
#include "common/kvdatabase.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/devmsgdistributor.h"
#include "devices/kvdevice.h"
#include "devices/kvdevicesmodel.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupsmodel.h"
#include "kvtestsupport.h"
#include "users/kvuser.h"
#include "users/kvusersservices.h"
#include "widgets/kvfilecombobox.h"
#include "widgets/model_msghelper.h"

#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QToolTip>
#include <QTreeView>

#include <memory>

namespace {

using KvTest::drawnIn;

// Number of the note shown when a channel or placement is ticked while the tree has no current
// strategy.
constexpr int NoStrategyToLinkText = 9987;

} // namespace

// The alarm linkage page on a stored fleet of one placed device with four channels, listed in
// reverse number order.

class tst_AlarmConfigPage : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Model_ServiceLocator> locator;
    // Each test builds its own page, and cleanup drops it before the next init empties the tables
    // under it.
    std::unique_ptr<Widget_AlarmConfig> page;
    // Borrowed from the groups model once the services exist; the tests never delete it.
    KVGroupDevice* placement = nullptr;

    // Asked for anew on each call, since a pointer kept across resetForTests might refer to an
    // instance that is gone.
    KVAlarmConfigModelMng* manager() const { return KVAlarmConfigModelMng::instance(); }
    KVGroupsModel* tree() const { return Model_ServiceLocator::groupsModel(); }
    // Finds a channel by its NO, because its place in the list says something else here: channel 0
    // sits at position 3. Gives null when no channel has the number.
    KVGroupChannel* channelNumbered(int no) const
    {
        for (KVGroupChannel* c : placement->channels()) {
            if (c->NO == no)
                return c;
        }
        return nullptr;
    }
    static QString text(int number) { return KVLanguage::text(number); }

    // Any type but the super user gets the id 77, so the two kinds of user also differ by id. The
    // object is handed to the locator and not deleted here.
    void becomeUser(int type)
    {
        auto* user = new KVUser;
        user->ID = type == KVUserType_Super ? 1 : 77;
        user->Type = type;
        user->ParentUserID = -1;
        Model_ServiceLocator::setCurUser(user);
    }

    // Runs one statement on a handle of its own and tells whether it passed. The tests use it to
    // clear tables and to set up and drop their triggers.
    static bool exec(const QString& statement)
    {
        KVDatabase db;
        return db.query().exec(statement);
    }

    void fill(QLineEdit* edit, const QString& value) { edit->setText(value); }

    // Reads the links from the table, not from the tree, and sorts them so that two readings can
    // be compared as lists. A failed query gives an empty list.
    static QList<qint64> linkedChannels()
    {
        KVDatabase db;
        QList<qint64> channels;
        if (db.query().exec(
                QStringLiteral("SELECT ChannelID FROM TChannelAlarmStrategy ORDER BY ChannelID"))) {
            while (db.query().next())
                channels.append(db.query().value(0).toLongLong());
        }
        return channels;
    }

private Q_SLOTS:
    void initTestCase()
    {
        AlarmTest::prepareTexts();
        QVERIFY(KvTest::setUpClient());
        QString error;
        QVERIFY2(KvTest::freshDatabase(&error), qPrintable(error));
        using AlarmTest::insertRow;
        const qint64 device
            = insertRow(QStringLiteral("INSERT INTO TDevice(Name, Address, DeviceID, IDType, Port,"
                                       " User, Password, ChannelNum, IsVirtualDevice)"
                                       " VALUES('Hall', '10.6.0.9', '', 0, 9000, 'admin', 'x', 4, 0)"),
                {});
        const qint64 group
            = insertRow(QStringLiteral("INSERT INTO TGroup(Name, OrderNum) VALUES('Lobby', 0)"), {});
        const qint64 groupDevice = insertRow(
            QStringLiteral(
                "INSERT INTO TGroupDevice(Name, DeviceID, GroupID, OrderNum) VALUES('Hall', ?, ?, 0)"),
            { device, group });
        // OrderNum runs against NO: the channels 0, 1, 2, 3 get 3, 2, 1, 0. Code that takes a list
        // position for a channel number then hits the wrong channel, and a test can see it.
        for (int no = 0; no < 4; ++no) {
            QVERIFY(insertRow(QStringLiteral("INSERT INTO TGroupChannel(Name, GroupDeviceID, NO, StreamType,"
                                             " StreamContent, StreamProtocol, OrderNum, VirtualChID)"
                                             " VALUES(?, ?, ?, 0, 0, 0, ?, 0)"),
                        { QStringLiteral("Door %1").arg(no + 1), groupDevice, no, 3 - no })
                > 0);
        }
        Model_MsgHelper::registerService();
        KVUsersServices::registerServices();
        DevMsgDistributor::registerService();
        Model_Alarms::registerService();
        KVDevicesModel::registerService();
        KVGroupsModel::registerService();
        locator = std::make_unique<Model_ServiceLocator>();
        locator->createLoginServices();
        // The fleet has to be in the tables and the services registered by now. Without the stored
        // rows groups().first() below would have nothing to return.
        locator->createServices();
        placement = tree()->groups().first()->groupDevices().first();
        QCOMPARE(placement->channels().size(), 4);
        // Answers the question asked before a deletion, so that delStraTegy runs through without
        // waiting for a person.
        Widget_AlarmConfig::setDeleteConfirmer([](QWidget*) { return true; });
    }

    void init()
    {
        becomeUser(KVUserType_Super);
        // The manager is reset so that it does not go on holding strategies whose rows are deleted
        // next. Links and records carry a StrategyID and therefore go before the strategies they
        // name.
        KVAlarmConfigModelMng::resetForTests();
        QVERIFY(exec(QStringLiteral("DELETE FROM TChannelAlarmStrategy")));
        QVERIFY(exec(QStringLiteral("DELETE FROM TAlarmConfig")));
        QVERIFY(exec(QStringLiteral("DELETE FROM TAlarmConfigStrategy")));
        // The tree and its devices live through the whole run, so links and sound flags left by an
        // earlier test have to be taken back by hand.
        for (KVGroupChannel* c : placement->channels())
            c->alarmStrategyId = -1;
        placement->device()->alarmSoundFlags.fill(0);
    }

    // Qt Test calls this after a failed test too, so a page left by an early return is dropped as
    // well.
    void cleanup() { page.reset(); }

    void cleanupTestCase()
    {
        Widget_AlarmConfig::setDeleteConfirmer({});
        KVAlarmConfigModelMng::resetForTests();
        locator.reset();
    }

    void aFirstOpeningCreatesTheFirstStrategy()
    {
        // The tables are empty at this point, so building the page has to create a strategy,
        // select its row and show its three records.
        page = std::make_unique<Widget_AlarmConfig>();
        QCOMPARE(page->listWidget->count(), 1);
        QCOMPARE(page->listWidget->currentItem()->text(), text(858).arg(0));
        QCOMPARE(page->shownConfigs.size(), 3);
        QCOMPARE(page->motion.recordTime->text(), QStringLiteral("1"));
        QCOMPARE(page->alarmInput.popupTime->text(), QStringLiteral("1"));
        QVERIFY(!page->motion.capture->isChecked());
        // The time can be edited only while its action is ticked, and a new record has nothing
        // ticked.
        QVERIFY(!page->motion.recordTime->isEnabled());
        // The page has not been shown yet, so isVisible would be false for each of its children.
        // isHidden is true only for a widget that was hidden on purpose.
        QVERIFY(page->motion.soundFile->isHidden());
        QVERIFY(page->alarmInput.pictureCount->isHidden());
        page->resize(900, 600);
        const QImage picture = page->grab().toImage();
        // The strategy's row is written and marked as the current one; the list is empty below.
        QListWidget* list = page->listWidget;
        // The item's rectangle is in the viewport's coordinates and the picture is of the whole
        // page, so the corner is mapped across. The area below is three rows high; bottomLeft is
        // still inside the row, hence the extra pixel.
        const QRect row = list->visualItemRect(list->item(0));
        const QRect rowShown(list->viewport()->mapTo(page.get(), row.topLeft()), row.size());
        const QRect belowShown(rowShown.bottomLeft() + QPoint(0, 1), QSize(row.width(), 3 * row.height()));
        QVERIFY(!row.isEmpty());
        // Guards the checks that follow: if the three rows of empty space did not fit into the
        // viewport, they would look at pixels outside the list.
        QVERIFY(list->viewport()->rect().contains(row.translated(0, 3 * row.height())));
        QVERIFY(drawnIn(picture, rowShown));
        QVERIFY(!drawnIn(picture, belowShown));
        // Two pixels from the right end the row shows its background, not its text. A colour other
        // than that of the empty space means the row is marked.
        QVERIFY(
            picture.pixel(rowShown.right() - 2, rowShown.center().y()) != picture.pixel(belowShown.center()));
        QVERIFY(KvTest::saveShot(picture, QStringLiteral("h1-alarmconfig.png")));
    }

    void saveChecksInOrder_data()
    {
        // Edits: alarm-input popup, motion popup, motion record, picture count, alarm-input
        // record; a trailing "+" ticks the edit's box.
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<int>("refusal"); // 0: saved
        QTest::addColumn<int>("failingEdit");

        // A refused row gives the number of the expected text and the index of the edit at fault.
        // Several rows leave later edits wrong too, so the number shows which check comes first:
        // five times "x" stops at edit 0 with 845.
        QTest::newRow("all fine") << QStringList { "2", "3", "4", "1", "5" } << 0 << -1;
        QTest::newRow("input popup first") << QStringList { "x", "x", "x", "x", "x" } << 845 << 0;
        QTest::newRow("input popup range") << QStringList { "11+", "x", "1", "1", "1" } << 846 << 0;
        // The same 11 as above, but unticked: it passes, and the check goes on to the "x" of edit
        // 1 and gives 845. The range counts only for a ticked action, while text that is no number
        // is refused either way.
        QTest::newRow("input popup range unticked") << QStringList { "11", "x", "1", "1", "1" } << 845 << 1;
        QTest::newRow("motion popup range") << QStringList { "1", "0+", "x", "1", "1" } << 846 << 1;
        // The value has to be a whole number: 1.5 gets the 842 of an unreadable value, not the 843
        // of one out of range.
        QTest::newRow("motion record") << QStringList { "1", "1", "1.5", "1", "1" } << 842 << 2;
        QTest::newRow("motion record range") << QStringList { "1", "1", "0+", "x", "1" } << 843 << 2;
        QTest::newRow("unticked zero saves") << QStringList { "1", "1", "0", "1", "1" } << 0 << -1;
        // The picture count is checked before the alarm-input record time, whose "x" would have
        // given 842.
        QTest::newRow("picture count") << QStringList { "1", "1", "1", "", "x" } << 855 << 3;
        QTest::newRow("input record") << QStringList { "1", "1", "1", "1", "" } << 842 << 4;
        QTest::newRow("input record range") << QStringList { "1", "1", "1", "1", "12+" } << 843 << 4;
    }

    void saveChecksInOrder()
    {
        QFETCH(QStringList, values);
        QFETCH(int, refusal);
        QFETCH(int, failingEdit);

        page = std::make_unique<Widget_AlarmConfig>();
        page->show();
        // Focus is checked further down, and that needs a window that is really on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        const QList<QLineEdit*> edits { page->alarmInput.popupTime, page->motion.popupTime,
            page->motion.recordTime, page->alarmInput.pictureCount, page->alarmInput.recordTime };
        // Both lists follow the order of the values, so an index means the same edit in each. The
        // picture count has no box of its own, hence the null.
        const QList<QCheckBox*> boxes { page->alarmInput.popup, page->motion.popup, page->motion.record,
            nullptr, page->alarmInput.record };
        for (int i = 0; i < edits.size(); ++i) {
            QString value = values.at(i);
            const bool ticked = value.endsWith(QLatin1Char('+'));
            if (ticked)
                value.chop(1);
            if (boxes.at(i))
                boxes.at(i)->setChecked(ticked);
            // With the validator gone, the checks inside SaveConcreteStrategy alone decide about
            // the text.
            edits[i]->setValidator(nullptr);
            fill(edits.at(i), value);
        }
        // Kept as a plain number, because the reset below lets go of the record it is read from.
        const int motionRecordBefore = page->shownConfigs.first()->TriggerRecordTime;
        page->SaveConcreteStrategy();
        if (refusal == 0) {
            QTRY_VERIFY(AlarmTest::noteTexts().contains(text(840)));
            // Makes the manager read the tables again, so the loop sees what was stored and not
            // what the page changed in memory. Type 0 is the motion record, whose time came from
            // values.at(2).
            KVAlarmConfigModelMng::resetForTests();
            for (KVAlarmConfig* config : manager()->configs) {
                if (config->AlarmType == 0)
                    QCOMPARE(config->TriggerRecordTime, values.at(2).toInt());
            }
            return;
        }
        QCOMPARE(QToolTip::text(), text(refusal));
        // A disabled edit (box unticked) or a hidden one (picture count) cannot take the focus.
        if (edits.at(failingEdit)->isEnabled() && edits.at(failingEdit)->isVisible())
            QCOMPARE(QApplication::focusWidget(), edits.at(failingEdit));
        KVAlarmConfigModelMng::resetForTests();
        for (KVAlarmConfig* config : manager()->configs) {
            if (config->AlarmType == 0)
                QCOMPARE(config->TriggerRecordTime, motionRecordBefore);
        }
    }

    void newFollowsTheLargestNumber()
    {
        manager()->createStrategy(text(858).arg(0));
        manager()->createStrategy(text(858).arg(1));
        // The numbers in use are 0, 1 and 3, so the next one is 4: one past the largest, not the
        // free 2. "Lobby" carries no number and does not count.
        manager()->createStrategy(text(858).arg(3));
        manager()->createStrategy(QStringLiteral("Lobby"));
        page = std::make_unique<Widget_AlarmConfig>();
        page->addStrategy();
        QCOMPARE(page->listWidget->count(), 5);
        QCOMPARE(page->listWidget->currentItem()->text(), text(858).arg(4));
        QCOMPARE(page->shownConfigs.size(), 3);
        // The new strategy also becomes the one that a channel ticked in the tree is linked to.
        QCOMPARE(tree()->currentAlarmStrategyId, manager()->strategies.last()->ID);
    }

    void newFollowsNamesStoredWithoutTheSpace()
    {
        manager()->createStrategy(QStringLiteral("Strategy 2"));
        // The largest number stands in the name without the space. Were only the spaced form read,
        // the next name would be "Strategy 3" and not "Strategy 4".
        manager()->createStrategy(QStringLiteral("Strategy3"));
        page = std::make_unique<Widget_AlarmConfig>();
        page->addStrategy();
        QCOMPARE(page->listWidget->currentItem()->text(), QStringLiteral("Strategy 4"));
    }

    void deleteUnlinksTheCurrentRowsStrategy()
    {
        KVAlarmConfigStrategy* shown = manager()->createStrategy(QStringLiteral("A"));
        KVAlarmConfigStrategy* current = manager()->createStrategy(QStringLiteral("B"));
        const qint64 shownId = shown->ID;
        const qint64 currentId = current->ID;
        page = std::make_unique<Widget_AlarmConfig>();
        channelNumbered(0)->alarmStrategyId = shownId;
        channelNumbered(1)->alarmStrategyId = currentId;
        // The keyboard moves the current row without showing its strategy.
        page->listWidget->setCurrentRow(1);
        QCOMPARE(page->shownConfigs.first()->StrategyID, shownId);
        // Delete goes by the list's current row, which is B, although the panels still show A.
        // Only the channel of B may lose its link.
        page->delStraTegy();
        QCOMPARE(channelNumbered(1)->alarmStrategyId, qint64(-1));
        QCOMPARE(channelNumbered(0)->alarmStrategyId, shownId);
        QCOMPARE(manager()->strategies.size(), 1);
        QCOMPARE(manager()->strategies.first()->ID, shownId);
        QCOMPARE(page->listWidget->count(), 1);
    }

    void deleteOfTheShownStrategyUnlinksAtOnce()
    {
        page = std::make_unique<Widget_AlarmConfig>();
        const qint64 id = page->shownConfigs.first()->StrategyID;
        channelNumbered(2)->alarmStrategyId = id;
        // The link is stored as well, so the strategy is deleted while a row in the link table
        // still names it.
        tree()->saveChannelAlarmStrategies();
        page->delStraTegy();
        QCOMPARE(channelNumbered(2)->alarmStrategyId, qint64(-1));
        // That was the only strategy. Deleting it leaves the page empty; a new first strategy is
        // not made in its place.
        QVERIFY(page->shownConfigs.isEmpty());
        QCOMPARE(page->listWidget->count(), 0);
    }

    void deleteHandsTheTreeTheStrategyLeft()
    {
        manager()->createStrategy(QStringLiteral("A"));
        const qint64 leftId = manager()->createStrategy(QStringLiteral("B"))->ID;
        page = std::make_unique<Widget_AlarmConfig>();
        // Moving the current row does not show its strategy, itemClickRes does. Both together put
        // the page on A as a click would.
        page->listWidget->setCurrentRow(0);
        page->itemClickRes(page->listWidget->item(0));
        page->delStraTegy();
        QCOMPARE(page->listWidget->count(), 1);
        // Ticks in the tree use this id. If it still named A, the next tick would link a channel
        // to a deleted strategy.
        QCOMPARE(tree()->currentAlarmStrategyId, leftId);
        QCOMPARE(page->shownConfigs.first()->StrategyID, leftId);
        // A channel ticked now is linked to a strategy that exists.
        QVERIFY(
            tree()->setData(tree()->indexOfItem(channelNumbered(1)), Qt::Checked, AlarmStrategyCheckRole));
        QCOMPARE(channelNumbered(1)->alarmStrategyId, leftId);

        page->delStraTegy();
        QCOMPARE(page->listWidget->count(), 0);
        QCOMPARE(tree()->currentAlarmStrategyId, qint64(-1));
        // With no strategy left a tick has nothing to link to: it is refused and said so.
        const qsizetype toldBefore = AlarmTest::noteTexts().count(text(NoStrategyToLinkText));
        const QModelIndex ticked = tree()->indexOfItem(channelNumbered(2));
        QVERIFY(!tree()->setData(ticked, Qt::Checked, AlarmStrategyCheckRole));
        QCOMPARE(channelNumbered(2)->alarmStrategyId, qint64(-1));
        QCOMPARE(tree()->data(ticked, AlarmStrategyCheckRole).toInt(), 0);
        // Compared with the count from before, since notes of earlier tests may still be in the
        // list. One refused tick must give exactly one note.
        QTRY_COMPARE(AlarmTest::noteTexts().count(text(NoStrategyToLinkText)), toldBefore + 1);
    }

    void aTickWithoutStrategyIsRefused_data()
    {
        QTest::addColumn<bool>("onPlacement");
        QTest::addColumn<int>("value");
        QTest::newRow("channel ticked") << false << int(Qt::Checked);
        QTest::newRow("placement ticked") << true << int(Qt::Checked);
        // A partly ticked value is not an untick, so it has to be refused like a full tick.
        QTest::newRow("placement partly ticked") << true << int(Qt::PartiallyChecked);
    }

    void aTickWithoutStrategyIsRefused()
    {
        QFETCH(bool, onPlacement);
        QFETCH(int, value);
        // A strategy is created and then deleted to get a page without one. Opening the page on
        // empty tables would not do, because it makes a first strategy by itself.
        manager()->createStrategy(QStringLiteral("Only"));
        page = std::make_unique<Widget_AlarmConfig>();
        page->listWidget->setCurrentRow(0);
        page->delStraTegy();
        QCOMPARE(page->listWidget->count(), 0);
        QCOMPARE(tree()->currentAlarmStrategyId, qint64(-1));
        // A channel of another strategy, whose link a tick must not take away either.
        channelNumbered(3)->alarmStrategyId = 4242;

        const qsizetype toldBefore = AlarmTest::noteTexts().count(text(NoStrategyToLinkText));
        const QModelIndex ticked
            = onPlacement ? tree()->indexOfItem(placement) : tree()->indexOfItem(channelNumbered(1));
        QVERIFY(!tree()->setData(ticked, value, AlarmStrategyCheckRole));
        QTRY_COMPARE(AlarmTest::noteTexts().count(text(NoStrategyToLinkText)), toldBefore + 1);
        QCOMPARE(tree()->data(ticked, AlarmStrategyCheckRole).toInt(), 0);
        // Channel 3 does have a link, but not to the tree's current strategy, so it must not make
        // the placement look partly ticked.
        QCOMPARE(tree()->data(tree()->indexOfItem(placement), AlarmStrategyCheckRole).toInt(), 0);
        for (int no = 0; no < 3; ++no)
            QCOMPARE(channelNumbered(no)->alarmStrategyId, qint64(-1));
        // A tick on the placement is meant for its channels together, so this link would be
        // overwritten if the refusal came too late or covered the unlinked channels only.
        QCOMPARE(channelNumbered(3)->alarmStrategyId, qint64(4242));
        channelNumbered(3)->alarmStrategyId = -1;
    }

    void anUntickWithoutStrategyLeavesThePlacementUnticked()
    {
        manager()->createStrategy(QStringLiteral("Only"));
        page = std::make_unique<Widget_AlarmConfig>();
        page->listWidget->setCurrentRow(0);
        page->delStraTegy();
        QCOMPARE(tree()->currentAlarmStrategyId, qint64(-1));
        // Unlinked channels use no strategy, whatever the tree's current one is.
        QVERIFY(
            tree()->setData(tree()->indexOfItem(channelNumbered(1)), Qt::Unchecked, AlarmStrategyCheckRole));
        // The unlinked channels and the tree's current strategy both hold -1 here. Comparing the
        // two ids alone would take them for a match and show the placement as ticked.
        QCOMPARE(tree()->data(tree()->indexOfItem(placement), AlarmStrategyCheckRole).toInt(), 0);
    }

    void doubleClickShowsTheChannelsStrategy()
    {
        KVAlarmConfigStrategy* other = manager()->createStrategy(QStringLiteral("Other"));
        manager()->createStrategy(QStringLiteral("Before"));
        page = std::make_unique<Widget_AlarmConfig>();
        channelNumbered(3)->alarmStrategyId = other->ID;
        // Called directly in place of a real double click. The channel's strategy id decides the
        // list row, the records in the panels and the tree's current strategy, and the three have
        // to move together.
        page->clickTreeItemRes(tree()->indexOfItem(channelNumbered(3)));
        QCOMPARE(page->listWidget->currentItem()->text(), QStringLiteral("Other"));
        QCOMPARE(page->shownConfigs.first()->StrategyID, other->ID);
        QCOMPARE(tree()->currentAlarmStrategyId, other->ID);

        // A placement is not a channel and has no single strategy to show, so the page answers
        // with a note.
        page->clickTreeItemRes(tree()->indexOfItem(placement));
        QTRY_VERIFY(AlarmTest::noteTexts().contains(text(848)));
    }

    void saveSetsSoundBitsByChannelNumber()
    {
        page = std::make_unique<Widget_AlarmConfig>();
        const qint64 id = page->shownConfigs.first()->StrategyID;
        KVGroupChannel* first = channelNumbered(0);
        first->alarmStrategyId = id;
        // Listed last in its placement: its position is not its number.
        QCOMPARE(placement->channels().indexOf(first), 3);
        page->motion.sound->setChecked(true);
        page->SaveConcreteStrategy();
        KVDevice* device = placement->device();
        // The flag belongs in slot 0, the channel's NO. Slot 3, its position in the list, has to
        // stay 0. The motion sound alone gives the flag the value 1.
        QCOMPARE(device->alarmSoundFlag(0), 1);
        QCOMPARE(device->alarmSoundFlag(3), 0);
        page->motion.sound->setChecked(false);
        // Saving again with the box unticked must take the bit away, not only leave out setting
        // it.
        page->SaveConcreteStrategy();
        QCOMPARE(device->alarmSoundFlag(0), 0);
    }

    void aFailedUpdateIsReported()
    {
        page = std::make_unique<Widget_AlarmConfig>();
        // A "saved" note of an earlier test may still be listed, so the test watches the count and
        // not just whether such a note exists.
        const qsizetype savedBefore = AlarmTest::noteTexts().count(text(840));
        QVERIFY(exec(QStringLiteral("CREATE TRIGGER refuse_update BEFORE UPDATE ON TAlarmConfig BEGIN SELECT "
                                    "RAISE(ABORT, 'refused'); END")));
        page->SaveConcreteStrategy();
        // The trigger goes before the checks, because a failed check leaves the test at once and
        // the database is shared with the tests that follow.
        QVERIFY(exec(QStringLiteral("DROP TRIGGER refuse_update")));
        QTRY_VERIFY(AlarmTest::noteTexts().contains(text(839)));
        // Older notes may have gone in the meantime, so the count may fall, but it must not rise.
        QVERIFY(AlarmTest::noteTexts().count(text(840)) <= savedBefore);
    }

    void aFailedLinkRewriteKeepsTheStoredLinks()
    {
        page = std::make_unique<Widget_AlarmConfig>();
        const qint64 id = page->shownConfigs.first()->StrategyID;
        channelNumbered(0)->alarmStrategyId = id;
        QVERIFY(tree()->saveChannelAlarmStrategies());
        const QList<qint64> before = linkedChannels();
        QCOMPARE(before, { channelNumbered(0)->ID });

        // A second linked channel whose row the database refuses: the rewrite must not leave the
        // table emptied or half-written.
        channelNumbered(1)->alarmStrategyId = id;
        // Only the row of channel 1 is refused; the one of channel 0 would go in. A rewrite
        // without a transaction would therefore lose or change what was stored.
        QVERIFY(exec(QStringLiteral("CREATE TRIGGER refuse_link BEFORE INSERT ON TChannelAlarmStrategy "
                                    "WHEN NEW.ChannelID = %1 BEGIN SELECT RAISE(ABORT, 'refused'); END")
                         .arg(channelNumbered(1)->ID)));
        const qsizetype failedBefore = AlarmTest::noteTexts().count(text(839));
        // Save stores the tree's links together with the records, so one refused link makes the
        // whole Save fail with the text 839.
        page->SaveConcreteStrategy();
        QVERIFY(exec(QStringLiteral("DROP TRIGGER refuse_link")));
        QTRY_VERIFY(AlarmTest::noteTexts().count(text(839)) > failedBefore);
        QCOMPARE(linkedChannels(), before);
    }

    void aRefusedDeleteKeepsTheChannelsLinked()
    {
        page = std::make_unique<Widget_AlarmConfig>();
        const qint64 id = page->shownConfigs.first()->StrategyID;
        channelNumbered(2)->alarmStrategyId = id;
        QVERIFY(tree()->saveChannelAlarmStrategies());
        // The abort comes at the strategy's own row. Anything deleted or unlinked on the way there
        // has to be put back.
        QVERIFY(exec(QStringLiteral("CREATE TRIGGER refuse_delete BEFORE DELETE ON TAlarmConfigStrategy "
                                    "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        page->delStraTegy();
        QVERIFY(exec(QStringLiteral("DROP TRIGGER refuse_delete")));
        QTRY_VERIFY(AlarmTest::noteTexts().contains(text(430)));
        QCOMPARE(manager()->strategies.size(), 1);
        QCOMPARE(page->listWidget->count(), 1);
        // The strategy stays, and so do its channels, in the tree and in what it stores next.
        QCOMPARE(channelNumbered(2)->alarmStrategyId, id);
        QCOMPARE(tree()->data(tree()->indexOfItem(channelNumbered(2)), AlarmStrategyCheckRole).toInt(),
            int(Qt::Checked));
        // Writes the links again from the tree. Had the refused delete cleared the channel's id in
        // memory, its row would be missing afterwards.
        QVERIFY(tree()->saveChannelAlarmStrategies());
        QCOMPARE(linkedChannels(), { channelNumbered(2)->ID });
    }

    void aRefusedSaveStoresNothing_data()
    {
        QTest::addColumn<QString>("refusal");
        // Only the record of type 1 is refused. Records written one by one without a transaction
        // would leave the other types changed.
        QTest::newRow("second record refused")
            << "CREATE TRIGGER refuse_save BEFORE UPDATE ON TAlarmConfig WHEN NEW.AlarmType = 1 "
               "BEGIN SELECT RAISE(ABORT, 'refused'); END";
        // Here the records can be written and the links cannot, so the failure comes from the
        // other half of the Save.
        QTest::newRow("links refused") << "CREATE TRIGGER refuse_save BEFORE INSERT ON TChannelAlarmStrategy "
                                          "BEGIN SELECT RAISE(ABORT, 'refused'); END";
        // Every statement passes; the dangling reference the trigger leaves is checked at the commit.
        QTest::newRow("commit refused") << "CREATE TRIGGER refuse_save AFTER UPDATE ON TAlarmConfig "
                                           "BEGIN INSERT INTO TTestCommitGuard VALUES (-1); END";
    }

    // Save stores the three records and the links whole or not at all; until it has stored them
    // the alarm actions and the alarm sounds go on with the values stored before.
    void aRefusedSaveStoresNothing()
    {
        QFETCH(QString, refusal);
        page = std::make_unique<Widget_AlarmConfig>();
        const qint64 id = page->shownConfigs.first()->StrategyID;
        channelNumbered(0)->alarmStrategyId = id;
        QVERIFY(tree()->saveChannelAlarmStrategies());
        const QList<qint64> linksBefore = linkedChannels();
        // Channel 0 is linked in the tree and in the table, channel 1 in the tree alone. A refused
        // Save must leave one stored link, and a good one makes it two.
        channelNumbered(1)->alarmStrategyId = id;
        // Adds up the capture and sound flags in the stored rows. COALESCE turns the null sum of
        // no rows into -1, and a failed query gives -2, so neither passes for the expected 0.
        const auto storedFlags = [id] {
            KVDatabase db;
            QSqlQuery query(db);
            query.prepare(QStringLiteral("SELECT COALESCE(SUM(TriggerCapture + TriggerSound), -1) FROM "
                                         "TAlarmConfig WHERE StrategyID = ?"));
            query.addBindValue(id);
            return query.exec() && query.next() ? query.value(0).toInt() : -2;
        };
        // The same sum over the records the manager holds. They must not take on the edits before
        // the database has them.
        const auto heldFlags = [this] {
            int set = 0;
            for (const KVAlarmConfig* config : manager()->configsOfRow(0))
                set += int(config->TriggerCapture) + int(config->TriggerSound);
            return set;
        };
        QCOMPARE(storedFlags(), 0);
        // Two captures and three sounds are ticked, which makes the sum of 5 after the second
        // Save.
        page->motion.capture->setChecked(true);
        page->motion.sound->setChecked(true);
        page->alarmInput.capture->setChecked(true);
        page->alarmInput.sound->setChecked(true);
        page->videoLoss.sound->setChecked(true);

        // The deferred reference puts the check off until the commit. The -1 that the trigger
        // inserts names no group, so each UPDATE passes and the COMMIT is what fails. The other
        // two cases do not use the table.
        QVERIFY(exec(QStringLiteral("CREATE TABLE TTestCommitGuard (Ref INTEGER REFERENCES TGroup (ID) "
                                    "DEFERRABLE INITIALLY DEFERRED)")));
        QVERIFY(exec(refusal));
        const qsizetype failedBefore = AlarmTest::noteTexts().count(text(839));
        page->SaveConcreteStrategy();
        // Dropped before the checks, so that a failed one does not leave them to the next data
        // row. The trigger goes first because in one case it writes to the table.
        QVERIFY(exec(QStringLiteral("DROP TRIGGER refuse_save")));
        QVERIFY(exec(QStringLiteral("DROP TABLE TTestCommitGuard")));
        QTRY_VERIFY(AlarmTest::noteTexts().count(text(839)) > failedBefore);
        // Any other depth would mean that the refused Save left its transaction open, and the
        // second Save would then run inside it.
        QCOMPARE(KVDatabase::transactionDepth(), 0);
        QCOMPARE(storedFlags(), 0);
        QCOMPARE(heldFlags(), 0);
        QCOMPARE(linkedChannels(), linksBefore);
        KVDevice* device = placement->device();
        // The sounds follow what is stored, so the ticked boxes must not have reached the device
        // yet.
        QCOMPARE(device->alarmSoundFlag(0), 0);
        QCOMPARE(device->alarmSoundFlag(1), 0);

        // The panels still hold the edit: the next Save stores it.
        page->SaveConcreteStrategy();
        QCOMPARE(storedFlags(), 5);
        QCOMPARE(heldFlags(), 5);
        QCOMPARE(linkedChannels().size(), 2);
        // Each alarm type has its own bit, and the sound is ticked for the three types: 1 | 2 | 4
        // = 7. Channel 1 gets the same flag, because its link was stored in this Save too.
        QCOMPARE(device->alarmSoundFlag(0), 1 | 2 | 4);
        QCOMPARE(device->alarmSoundFlag(1), 1 | 2 | 4);
    }

    void withoutTheRightNothingEdits()
    {
        // A user who is not the super user and for whom the page has to lock its editing controls.
        becomeUser(2);
        page = std::make_unique<Widget_AlarmConfig>();
        for (QWidget* control : std::initializer_list<QWidget*> { page->motion.capture, page->motion.record,
                 page->motion.recordTime, page->motion.popup, page->motion.sound, page->videoLoss.sound,
                 page->alarmInput.capture, page->alarmInput.popupTime, page->m_pNewStartrgy,
                 page->m_pDelStrategy, page->m_strategySave })
            QVERIFY(!control->isEnabled());
        // The list and the tree stay usable, so such a user can still look through the strategies.
        QVERIFY(page->listWidget->isEnabled());
        QVERIFY(page->m_pTreeView->isEnabled());
        becomeUser(KVUserType_Super);
        // The handler is called by hand, so that the existing page takes up the new user's right
        // without being built again.
        page->curUserChangeRes();
        QVERIFY(page->m_strategySave->isEnabled());
        QVERIFY(page->motion.record->isEnabled());
    }
};

QTEST_MAIN(tst_AlarmConfigPage)
#include "tst_alarmconfigpage.moc"
