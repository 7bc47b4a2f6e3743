/*
 * Drives the dialog that builds virtual devices from channels of real recorders, and follows an
 * edit through its stages: marks on the stored devices while the dialog is open, a list of devices
 * handed over on Yes, and the database, device list and cards once applyVirtualDevices() has run.
 * A test fills the database, starts the client and only then opens the dialog, since the dialog
 * shows the devices it finds. Name dialogs and questions are modal, so their answers are set up
 * before the call that opens them. The list from pressYes() belongs to the test, including the
 * devices left in it.
 */
#include "devicepagefixture.h"

#include "devicemanagement/widget_device_add_virtual.h"
#include "devicemanagement/widget_device_group_input.h"
#include "devicemanagement/widget_device_item.h"
#include "devicemanagement/widget_device_items.h"
#include "devices/kvvirtualchannel.h"

#include <QLineEdit>
#include <QListWidget>
#include <QScopeGuard>
#include <QSignalSpy>

using namespace DevicePage;

namespace {

// Recorders the simulated LAN does not answer: they keep the channel count of their row.
void storeOfflineFleet()
{
    // 84 channels in all, more than the 64 a virtual device can take. Either big recorder fits
    // alone, but after one of them only 24 channels of the other do.
    storeDevice("Four", "10.9.9.1", 9000, "admin", "x", 4);
    storeDevice("BigA", "10.9.9.2", 9000, "admin", "x", 40);
    storeDevice("BigB", "10.9.9.3", 9000, "admin", "x", 40);
}

// A stored virtual device made of the given channels of Four, in that order.
void storeVirtual(const QString& name, const QList<int>& channels)
{
    // Looked up by name because IDs are given out on storing; Four has to be stored before this
    // runs.
    const qint64 four = count(QStringLiteral("SELECT ID FROM TDevice WHERE Name = 'Four'"));
    const qint64 id
        = storeDevice(name, QString(), 0, QString(), QString(), unsigned(channels.size()), {}, 0, true);
    // The position in the list becomes RowNo, while ChannelNo counts from 0: channel 0 is shown as
    // "Channel(Four_1)".
    for (int i = 0; i < channels.size(); ++i) {
        exec(QStringLiteral("INSERT INTO TVirtualChannel(VirtualDeviceID, RealDeviceID, ChannelNo, RowNo) "
                            "VALUES(?, ?, ?, ?)"),
            { id, four, channels.at(i), i });
    }
}

// A stored virtual device made of the given (device name, channel) pairs, in that order.
void storeVirtualOf(const QString& name, const QList<QPair<QString, int>>& members)
{
    const qint64 id
        = storeDevice(name, QString(), 0, QString(), QString(), unsigned(members.size()), {}, 0, true);
    // The recorder is looked up for each member, so one virtual device can mix channels of several
    // recorders.
    for (int i = 0; i < members.size(); ++i) {
        const qint64 real
            = count(QStringLiteral("SELECT ID FROM TDevice WHERE Name = ?"), { members.at(i).first });
        exec(QStringLiteral("INSERT INTO TVirtualChannel(VirtualDeviceID, RealDeviceID, ChannelNo, RowNo) "
                            "VALUES(?, ?, ?, ?)"),
            { id, real, members.at(i).second, i });
    }
}

// The texts of the popup notes on screen (a note's picture label has none).
QStringList notes()
{
    QStringList texts = shownNotes();
    texts.removeAll(QString());
    return texts;
}

QString note(int number)
{
    return KVLanguage::text(number);
}

// A null item gives an empty list, so the result of a failed topItem() can be passed straight in.
QStringList childTexts(QTreeWidgetItem* item)
{
    QStringList texts;
    for (int i = 0; item && i < item->childCount(); ++i)
        texts << item->child(i)->text(0);
    return texts;
}

// Searches the top level only and returns the first match, or null when there is none.
QTreeWidgetItem* topItem(QTreeWidget* tree, const QString& name)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->text(0) == name)
            return tree->topLevelItem(i);
    }
    return nullptr;
}

// Answers the next name dialog with the text.
void answerName(const QString& name)
{
    // Has to be called before the action that opens the dialog, because that action does not
    // return until the dialog is closed. The name is captured by value, as the answer is given
    // after this function has returned.
    onNextDialog<Widget_Device_Group_Input>([name](Widget_Device_Group_Input* body, Dialog_Base*) {
        body->findChild<QLineEdit*>()->setText(name);
        body->yes();
    });
}

// The rows of a virtual device: (ChannelNo, RowNo) in RowNo order.
QList<QPair<int, int>> rowsOf(const QString& name)
{
    // Reads the database rather than the device list, so it shows what was really stored. An
    // unknown name gives an empty list.
    KVDatabase db;
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT ChannelNo, RowNo FROM TVirtualChannel WHERE VirtualDeviceID = "
                                 "(SELECT ID FROM TDevice WHERE Name = ?) ORDER BY RowNo"));
    query.addBindValue(name);
    query.exec();
    QList<QPair<int, int>> rows;
    while (query.next())
        rows << qMakePair(query.value(0).toInt(), query.value(1).toInt());
    return rows;
}

} // namespace

// The virtual device dialog over a device list of recorders that stay offline.
class tst_VirtualDeviceDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void withoutVirtualDevicesOneNewDeviceIsOffered();
    void importReports_data();
    void importReports();
    void importAllReports_data();
    void importAllReports();
    void namesTakenOrEmptyAreRefused_data();
    void namesTakenOrEmptyAreRefused();
    void deletingTheLastChannelRemovesTheDevice();
    void busyDeviceOrChannelIsAskedAbout_data();
    void busyDeviceOrChannelIsAskedAbout();
    void cancelLeavesStoredDevicesAsTheyWere();
    void yesStoresNewAndEditedDevices();
    void editedDeviceWithoutCardIsStillApplied();
    void refusedEditStoresNothing_data();
    void refusedEditStoresNothing();
    void memberAfterAGapIsRemovedItself();

private:
    // Each inner list becomes one stored virtual device, named V1, V2 and so on, made of those
    // channels of Four.
    void start(const QList<QList<int>>& virtuals = {});
    // Imports into the current virtual device; a negative channel stands for the whole real
    // device.
    void import(const QString& device, int channel);
    // Presses Yes: the devices the dialog hands over once, null when it handed over none or
    // more than once.
    std::unique_ptr<QList<KVDevice*>> pressYes();

    Client m_client;
    // Works on the client's devices, so it must be gone before m_client stops.
    std::unique_ptr<Widget_Device_Add_Virtual> m_body;
};

void tst_VirtualDeviceDialog::initTestCase()
{
    QVERIFY(Client::setUpOnce());
}

void tst_VirtualDeviceDialog::cleanupTestCase()
{
    QKVAdapterRelease();
}

// The dialog goes first, while the devices it refers to still exist. The busy checks are static
// and may hold references to locals of the finished test, so they are cleared before another
// deletion can call them.
void tst_VirtualDeviceDialog::cleanup()
{
    m_body.reset();
    KVVirtualDeviceTree::setBusyChecks({}, {});
    m_client.stop();
}

void tst_VirtualDeviceDialog::start(const QList<QList<int>>& virtuals)
{
    // The order matters: storeVirtual() looks up the ID of Four, so the fleet has to be stored
    // first.
    QList<std::function<void()>> rows { storeOfflineFleet };
    for (int i = 0; i < virtuals.size(); ++i) {
        const QList<int> channels = virtuals.at(i);
        // Captured by value, since the functions run only after the loop has ended. V1 comes from
        // index 0.
        rows << [i, channels] { storeVirtual(QStringLiteral("V%1").arg(i + 1), channels); };
    }
    QVERIFY(m_client.start(rows));
    // Opened last, because the trees are filled from the devices the client has by then.
    m_body = std::make_unique<Widget_Device_Add_Virtual>();
}

void tst_VirtualDeviceDialog::import(const QString& device, int channel)
{
    QTreeWidgetItem* item = topItem(m_body->realTree(), device);
    QVERIFY(item);
    // Children are in channel order, so the channel number doubles as the child index.
    m_body->realTree()->setCurrentItem(channel < 0 ? item : item->child(channel));
    m_body->OnImport();
}

// The caller owns the returned list. The unique_ptr frees only the list itself; the devices in it
// need qDeleteAll() as well.
std::unique_ptr<QList<KVDevice*>> tst_VirtualDeviceDialog::pressYes()
{
    QSignalSpy done(m_body.get(), &Widget_DialogBase::doneRequest);
    m_body->OnYes();
    if (done.size() != 1)
        return nullptr;
    // The signal carries the list's address as a QObject pointer although the list is no QObject.
    // It may only be cast back to the list type, never used as an object.
    return std::unique_ptr<QList<KVDevice*>>(
        reinterpret_cast<QList<KVDevice*>*>(done.at(0).at(1).value<QObject*>()));
}

void tst_VirtualDeviceDialog::withoutVirtualDevicesOneNewDeviceIsOffered()
{
    start();
    KVVirtualDeviceTree* tree = m_body->virtualTree();
    QCOMPARE(tree->topLevelItemCount(), 1);
    QCOMPARE(tree->topLevelItem(0)->text(0), note(581));
    // The offered device is selected from the start, so an import has a target without any click.
    QCOMPARE(tree->currentItem(), tree->topLevelItem(0));
    QCOMPARE(tree->topLevelItem(0)->childCount(), 0);
    // The real devices are listed with their channels.
    QCOMPARE(m_body->realTree()->topLevelItemCount(), 3);
    QCOMPARE(m_body->realTree()->topLevelItem(0)->childCount(), 4);

    std::unique_ptr<QList<KVDevice*>> list = pressYes();
    QVERIFY(list);
    QCOMPARE(list->size(), 1);
    QVERIFY(list->at(0)->IsVirtualDevice);
    // -1 is the ID of a device that has no row in the database yet. A device without channels is
    // handed over too.
    QCOMPARE(list->at(0)->ID, qint64(-1));
    QCOMPARE(list->at(0)->virtualChannels().size(), 0);
    qDeleteAll(*list);
}

void tst_VirtualDeviceDialog::importReports_data()
{
    QTest::addColumn<QStringList>("before"); // "device:channel" imported first
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("members");
    // Channel -1 imports the whole device. If all its channels are there already, the message is
    // 591, even when just one channel was asked for; 592 is for a single channel of a device that
    // is only partly there.
    QTest::newRow("whole device present") << QStringList { "Four:-1" } << "Four" << -1 << note(591) << 4;
    QTest::newRow("one channel of a whole device present")
        << QStringList { "Four:-1" } << "Four" << 2 << note(591) << 4;
    QTest::newRow("channel present") << QStringList { "Four:1" } << "Four" << 1 << note(592) << 1;
    QTest::newRow("one added") << QStringList {} << "Four" << 1 << note(593) << 1;
    // Only the missing channels are added and counted: one of four is there, so the message says
    // 3.
    QTest::newRow("all added") << QStringList { "Four:0" } << "Four" << -1 << QString("3" + note(594)) << 4;
    // 40 channels of BigA leave 64 - 40 = 24 places, so the import takes 24 channels of BigB and
    // reports that number.
    QTest::newRow("stops at the maximum")
        << QStringList { "BigA:-1" } << "BigB" << -1 << QString("24" + note(594)) << 64;
    // The two imports fill the device with 40 + 24 = 64 channels, after which even a single one is
    // refused.
    QTest::newRow("full") << QStringList { "BigA:-1", "BigB:-1" } << "Four" << 0
                          << QString(note(589) + "64" + note(590)) << 64;
}

void tst_VirtualDeviceDialog::importReports()
{
    QFETCH(QStringList, before);
    QFETCH(QString, device);
    QFETCH(int, channel);
    QFETCH(QString, message);
    QFETCH(int, members);
    start();
    for (const QString& step : before)
        import(step.section(':', 0, 0), step.section(':', 1).toInt());
    // Each preparing import leaves a note of its own; they are closed so that only the last
    // import's message is compared.
    closeNotes();
    import(device, channel);
    QCOMPARE(notes(), QStringList { message });
    QTreeWidgetItem* target = m_body->virtualTree()->topLevelItem(0);
    QCOMPARE(target->childCount(), members);
    // The tree and the device behind it have to agree on the number of members.
    QCOMPARE(m_body->virtualTree()->devices().at(0)->virtualChannels().size(), members);
}

void tst_VirtualDeviceDialog::importAllReports_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("members");
    // Message 595 appears only when there was no room to begin with. If at least something could
    // be added, it is 596, even though the device fills up on the way.
    QTest::newRow("full from the start") << QStringList { "BigA:-1", "BigB:-1" } << note(595) << 64;
    QTest::newRow("fills up during the run") << QStringList { "BigA:-1" } << note(596) << 64;
    // The device starts empty, but the fleet offers 84 channels, so this run ends at the maximum
    // of 64 as well.
    QTest::newRow("room for all") << QStringList {} << note(596) << 64;
}

void tst_VirtualDeviceDialog::importAllReports()
{
    QFETCH(QStringList, before);
    QFETCH(QString, message);
    QFETCH(int, members);
    start();
    for (const QString& step : before)
        import(step.section(':', 0, 0), step.section(':', 1).toInt());
    closeNotes();
    m_body->OnImportAll();
    QCOMPARE(notes(), QStringList { message });
    QCOMPARE(m_body->virtualTree()->topLevelItem(0)->childCount(), members);
}

void tst_VirtualDeviceDialog::namesTakenOrEmptyAreRefused_data()
{
    QTest::addColumn<bool>("modify");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("message");
    // A device's own name counts as taken too, so confirming the dialog unchanged is refused like
    // a clash with another device.
    QTest::newRow("rename to its own name") << true << "V1" << 583;
    QTest::newRow("rename to another's name") << true << "V2" << 583;
    QTest::newRow("rename to nothing") << true << "" << 953;
    QTest::newRow("add with a taken name") << false << "V2" << 583;
    QTest::newRow("add without a name") << false << "" << 953;
}

void tst_VirtualDeviceDialog::namesTakenOrEmptyAreRefused()
{
    QFETCH(bool, modify);
    QFETCH(QString, name);
    QFETCH(int, message);
    start({ { 0 }, { 1 } });
    KVVirtualDeviceTree* tree = m_body->virtualTree();
    // OnModify() renames the current item, so V1 is selected explicitly.
    tree->setCurrentItem(tree->topLevelItem(0));
    closeNotes();
    answerName(name);
    if (modify)
        tree->OnModify();
    else
        tree->OnAddDev();
    QCOMPARE(notes(), QStringList { note(message) });
    QCOMPARE(tree->topLevelItemCount(), 2);
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("V1"));
    QCOMPARE(tree->devices().at(0)->Name, QStringLiteral("V1"));
    // A refused name must not leave a mark on the stored device either, or a later Yes could take
    // it for a rename.
    QVERIFY(!Client::device(QStringLiteral("V1"))->renamePending);
}

// Removing the only channel takes the whole virtual device out of the tree. A device made in this
// dialog simply goes, while a stored one stays in the device list with marks on it.
void tst_VirtualDeviceDialog::deletingTheLastChannelRemovesTheDevice()
{
    start({ { 2 } });
    KVVirtualDeviceTree* tree = m_body->virtualTree();
    // A new device with one channel, and the stored one with its single channel.
    answerName(QStringLiteral("Fresh"));
    tree->OnAddDev();
    // The added device becomes the current one, so the import that follows goes into Fresh and not
    // into V1.
    QCOMPARE(tree->currentItem()->text(0), QStringLiteral("Fresh"));
    import(QStringLiteral("Four"), 3);
    QTreeWidgetItem* fresh = topItem(tree, QStringLiteral("Fresh"));
    tree->setCurrentItem(fresh->child(0));
    tree->OnDelete();
    QVERIFY(!topItem(tree, QStringLiteral("Fresh")));

    tree->setCurrentItem(topItem(tree, QStringLiteral("V1"))->child(0));
    tree->OnDelete();
    QCOMPARE(tree->topLevelItemCount(), 0);
    QVERIFY(tree->devices().isEmpty());
    // Nothing is deleted yet: both the device and its channel are only marked, which lets Cancel
    // take it back.
    KVDevice* stored = Client::device(QStringLiteral("V1"));
    QVERIFY(stored->pendingDelete);
    QVERIFY(stored->virtualChannelAt(0)->markedForRemoval);
}

void tst_VirtualDeviceDialog::busyDeviceOrChannelIsAskedAbout_data()
{
    QTest::addColumn<bool>("channel");
    QTest::addColumn<bool>("yes");
    QTest::newRow("device, refused") << false << false;
    QTest::newRow("device, confirmed") << false << true;
    QTest::newRow("channel, refused") << true << false;
    QTest::newRow("channel, confirmed") << true << true;
}

// Both checks report everything as busy, so the deletion has to ask. Refusing leaves tree and
// marks alone; confirming acts as for an idle device.
void tst_VirtualDeviceDialog::busyDeviceOrChannelIsAskedAbout()
{
    QFETCH(bool, channel);
    QFETCH(bool, yes);
    start({ { 0, 1 } });
    KVDevice* stored = Client::device(QStringLiteral("V1"));
    QList<QString> asked;
    // The checks note what they were asked. IDs are not known beforehand, so they are compared and
    // the result is written as 1 or 0: "channel 1 1 1" means the right virtual device, the right
    // recorder and channel number 1.
    KVVirtualDeviceTree::setBusyChecks(
        [&](qint64 id) {
            asked << QStringLiteral("device %1").arg(id == stored->ID);
            return true;
        },
        [&](qint64 id, qint64 realId, int number) {
            asked << QStringLiteral("channel %1 %2 %3")
                         .arg(id == stored->ID)
                         .arg(realId == Client::device(QStringLiteral("Four"))->ID)
                         .arg(number);
            return true;
        });
    KVVirtualDeviceTree* tree = m_body->virtualTree();
    QTreeWidgetItem* item = tree->topLevelItem(0);
    tree->setCurrentItem(channel ? item->child(1) : item);
    int questions = 0;
    QString question;
    // Set up before OnDelete(), which blocks while the question is open. The callback collects the
    // label texts during that time, as they are gone with the dialog.
    answerNextQuestion(
        yes,
        [&question] {
            auto* shell = qobject_cast<Dialog_Base*>(QApplication::activeModalWidget());
            for (QLabel* label : shell->findChildren<QLabel*>())
                question += label->text();
        },
        &questions);
    tree->OnDelete();
    QCOMPARE(questions, 1);
    QVERIFY(question.contains(note(channel ? 586 : 585)));
    // Exactly one check is consulted: the device check for a device, the channel check for a
    // channel.
    QCOMPARE(
        asked, QList<QString> { channel ? QStringLiteral("channel 1 1 1") : QStringLiteral("device 1") });
    if (channel) {
        QCOMPARE(tree->topLevelItem(0)->childCount(), yes ? 1 : 2);
        // The mark on the stored member follows the answer: set on yes, absent on no.
        QCOMPARE(stored->virtualChannelAt(1)->markedForRemoval, yes);
    } else {
        QCOMPARE(tree->topLevelItemCount(), yes ? 0 : 1);
        QCOMPARE(stored->pendingDelete, yes);
    }
}

// Makes one change of each kind, removing a channel, renaming, deleting a device and adding one,
// and then expects Cancel to undo them all.
void tst_VirtualDeviceDialog::cancelLeavesStoredDevicesAsTheyWere()
{
    start({ { 0, 1, 2 }, { 3 } });
    KVVirtualDeviceTree* tree = m_body->virtualTree();
    tree->setCurrentItem(tree->topLevelItem(0)->child(1));
    tree->OnDelete();
    tree->setCurrentItem(tree->topLevelItem(0));
    answerName(QStringLiteral("Renamed"));
    tree->OnModify();
    tree->setCurrentItem(tree->topLevelItem(1));
    tree->OnDelete();
    answerName(QStringLiteral("Fresh"));
    tree->OnAddDev();
    // A QPointer becomes null when its object is deleted, which shows later that the dialog
    // cleaned up its working device.
    QPointer<KVDevice> fresh = tree->devices().last();
    KVDevice* first = Client::device(QStringLiteral("V1"));
    KVDevice* second = Client::device(QStringLiteral("V2"));
    // The marks are on the stored devices as soon as the edit is made, before Yes or Cancel.
    QVERIFY(first->renamePending && first->virtualChannelAt(1)->markedForRemoval && second->pendingDelete);

    // Cancel: the dialog goes, and with it every mark and working device.
    QSignalSpy done(m_body.get(), &Widget_DialogBase::doneRequest);
    m_body->OnCancel();
    QCOMPARE(done.at(0).at(0).value<ResultType>(), Cancel);
    m_body.reset();
    QVERIFY(!fresh);
    QVERIFY(!first->renamePending && !first->pendingDelete && !second->pendingDelete);
    for (KVVirtualChannel* member : first->virtualChannels())
        QVERIFY(!member->markedForRemoval);
    // A rename is only pending while the dialog is open; the stored device's Name has not changed
    // at any point checked here.
    QCOMPARE(first->Name, QStringLiteral("V1"));

    // The next opening shows the stored devices as they were.
    m_body = std::make_unique<Widget_Device_Add_Virtual>();
    tree = m_body->virtualTree();
    QCOMPARE(tree->topLevelItemCount(), 2);
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("V1"));
    QCOMPARE(childTexts(tree->topLevelItem(0)),
        (QStringList { "Channel(Four_1)", "Channel(Four_2)", "Channel(Four_3)" }));
    QCOMPARE(childTexts(tree->topLevelItem(1)), QStringList { "Channel(Four_4)" });
    QCOMPARE(rowsOf(QStringLiteral("V1")).size(), 3);
}

void tst_VirtualDeviceDialog::yesStoresNewAndEditedDevices()
{
    start({ { 0, 1, 2, 3 } });
    KVVirtualDeviceTree* tree = m_body->virtualTree();
    // The stored device loses its second member and is renamed.
    tree->setCurrentItem(tree->topLevelItem(0)->child(1));
    tree->OnDelete();
    tree->setCurrentItem(tree->topLevelItem(0));
    answerName(QStringLiteral("Edited"));
    tree->OnModify();
    // A new device gets channels 4 and 2 of Four, in that order.
    answerName(QStringLiteral("Fresh"));
    // Fresh becomes the current device, so both imports go into it. Channel numbers start at 0,
    // hence 3 and 1 for channels 4 and 2.
    tree->OnAddDev();
    import(QStringLiteral("Four"), 3);
    import(QStringLiteral("Four"), 1);

    Widget_Device_Items cards;
    // Cards for the four devices known so far: three recorders and V1. Fresh is still missing here
    // and makes the fifth card later.
    cards.addDeviceItems(Client::devices()->devices());
    saveShot(m_body.get(), QStringLiteral("virtualdialog"));
    std::unique_ptr<QList<KVDevice*>> list = pressYes();
    QVERIFY(list);
    // The list outlives the dialog: the devices handed over no longer depend on it.
    m_body.reset();
    QSignalSpy announced(Client::devices(), &KVDevicesModel::refresh);
    cards.applyVirtualDevices(*list);
    QCOMPARE(list->size(), 1); // the edited copy; the new device went to the device list
    // The new device is announced, so other open pages (an import tab) give it a card too.
    QCOMPARE(announced.size(), 1);
    const auto announcedDevices = announced.at(0).at(0).value<QList<KVDevice*>>();
    QCOMPARE(announcedDevices.size(), 1);
    QCOMPARE(announcedDevices.first()->Name, QStringLiteral("Fresh"));
    // Only the edited copy is left in the list by now. Fresh belongs to the device list and must
    // not be deleted here.
    qDeleteAll(*list);

    QCOMPARE(rowsOf(QStringLiteral("Fresh")), (QList<QPair<int, int>> { { 3, 0 }, { 1, 1 } }));
    // Members keep their order and are renumbered without a gap: with channel 1 gone, channel 2
    // moves from row 2 to row 1 and channel 3 from row 3 to row 2.
    QCOMPARE(rowsOf(QStringLiteral("Edited")), (QList<QPair<int, int>> { { 0, 0 }, { 2, 1 }, { 3, 2 } }));
    QCOMPARE(cards.items().size(), 5);
    QCOMPARE(cards.items().last()->device()->Name, QStringLiteral("Fresh"));
    KVDevice* edited = Client::device(QStringLiteral("Edited"));
    QVERIFY(edited);
    QVERIFY(!edited->renamePending);
    QCOMPARE(int(edited->ChannelNum), 3);
    QCOMPARE(cards.itemById(edited->ID)->channelList()->count(), 3);
    QCOMPARE(text(QStringLiteral("SELECT Name FROM TDevice WHERE ID = ?"), { edited->ID }),
        QStringLiteral("Edited"));
}

// The database and the device list have to be updated even where no card shows the device, so
// storing must not hang on finding a card.
void tst_VirtualDeviceDialog::editedDeviceWithoutCardIsStillApplied()
{
    start({ { 0, 1, 2 } });
    KVVirtualDeviceTree* tree = m_body->virtualTree();
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    tree->OnDelete();
    tree->setCurrentItem(tree->topLevelItem(0));
    answerName(QStringLiteral("Solo"));
    tree->OnModify();
    std::unique_ptr<QList<KVDevice*>> list = pressYes();
    QVERIFY(list);
    m_body.reset();

    // A page that shows no card of the device.
    Widget_Device_Items cards;
    // No cards were added before this call. The removal of channel 0 still moves channels 1 and 2
    // up to rows 0 and 1.
    cards.applyVirtualDevices(*list);
    qDeleteAll(*list);
    QVERIFY(cards.items().isEmpty());
    KVDevice* solo = Client::device(QStringLiteral("Solo"));
    QVERIFY(solo);
    QVERIFY(!solo->renamePending);
    QCOMPARE(int(solo->ChannelNum), 2);
    QCOMPARE(rowsOf(QStringLiteral("Solo")), (QList<QPair<int, int>> { { 1, 0 }, { 2, 1 } }));
}

void tst_VirtualDeviceDialog::refusedEditStoresNothing_data()
{
    // What the database refuses: a statement through a trigger, or the commit itself through a
    // deferred link that the trigger leaves dangling.
    QTest::addColumn<QString>("refusal");
    // All triggers share one name, so a single DROP in the test removes whichever row's trigger is
    // in place. Each one hits another statement of the same edit.
    QTest::newRow("removal refused") << "CREATE TRIGGER TTestRefuse BEFORE DELETE ON TVirtualChannel BEGIN "
                                        "SELECT RAISE(ABORT, 'refused'); END";
    QTest::newRow("new member refused") << "CREATE TRIGGER TTestRefuse BEFORE INSERT ON TVirtualChannel BEGIN "
                                           "SELECT RAISE(ABORT, 'refused'); END";
    QTest::newRow("new order refused") << "CREATE TRIGGER TTestRefuse BEFORE UPDATE ON TVirtualChannel BEGIN "
                                          "SELECT RAISE(ABORT, 'refused'); END";
    QTest::newRow("new name refused") << "CREATE TRIGGER TTestRefuse BEFORE UPDATE ON TDevice BEGIN "
                                         "SELECT RAISE(ABORT, 'refused'); END";
    // The member itself is stored without complaint. No device has the ID -1, but the reference is
    // checked only at the commit, so every statement succeeds and the failure comes last.
    QTest::newRow("commit refused") << "CREATE TRIGGER TTestRefuse AFTER INSERT ON TVirtualChannel BEGIN "
                                       "INSERT INTO TTestCommitGuard VALUES (-1); END";
}

// The dialog's edit of a stored virtual device (a member removed, so the next one moves up, a
// member added and a new name) is stored whole or not at all; a refusal is told and leaves the
// device, its card and the dialog's copy as they were.
void tst_VirtualDeviceDialog::refusedEditStoresNothing()
{
    QFETCH(QString, refusal);
    start({ { 0, 1, 2 } });
    KVDevice* stored = Client::device(QStringLiteral("V1"));
    // IDs are kept for comparison because channels alone would not reveal members that were
    // removed and added again.
    QList<qint64> ids;
    for (const KVVirtualChannel* member : stored->virtualChannels())
        ids << member->ID;
    KVVirtualDeviceTree* tree = m_body->virtualTree();
    // The edit needs each kind of statement the triggers refuse: channel 1 is deleted, channel 2
    // changes its row, channel 3 is inserted and the device gets a new name.
    tree->setCurrentItem(tree->topLevelItem(0)->child(1));
    tree->OnDelete();
    tree->setCurrentItem(tree->topLevelItem(0));
    import(QStringLiteral("Four"), 3);
    answerName(QStringLiteral("Edited"));
    tree->OnModify();
    std::unique_ptr<QList<KVDevice*>> list = pressYes();
    QVERIFY(list);
    m_body.reset();
    QCOMPARE(list->size(), 1);
    KVDevice* copy = list->at(0);
    // A failed check returns from the test at once; the guard deletes the handed-over copy on that
    // path too.
    const auto dropCopy = qScopeGuard([&list] { qDeleteAll(*list); });

    Widget_Device_Items cards;
    cards.addDeviceItems(Client::devices()->devices());
    // Used only by the trigger of the commit row. The foreign key is deferred, so a bad value is
    // accepted until the transaction ends.
    QVERIFY(exec(QStringLiteral("CREATE TABLE TTestCommitGuard (Ref INTEGER REFERENCES TDevice (ID) "
                                "DEFERRABLE INITIALLY DEFERRED)")));
    QVERIFY(exec(refusal));
    // Lifts the refusal however the test ends. The trigger is dropped before the table it may
    // write to.
    const auto allow = qScopeGuard([] {
        exec(QStringLiteral("DROP TRIGGER IF EXISTS TTestRefuse"));
        exec(QStringLiteral("DROP TABLE IF EXISTS TTestCommitGuard"));
    });
    // The import above left a note, which would otherwise be counted with the refusal.
    closeNotes();
    cards.applyVirtualDevices(*list);

    // One note for the whole edit, and it names the device as it is still stored, not with the
    // refused name.
    QCOMPARE(notes(), QStringList { QStringLiteral("V1") + note(9531) });
    // A refusal must also close its transaction; one left open would swallow later writes.
    QCOMPARE(KVDatabase::transactionDepth(), 0);
    QCOMPARE(rowsOf(QStringLiteral("V1")), (QList<QPair<int, int>> { { 0, 0 }, { 1, 1 }, { 2, 2 } }));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM TDevice WHERE Name = 'Edited'")), 0);
    QCOMPARE(stored->Name, QStringLiteral("V1"));
    QCOMPARE(int(stored->ChannelNum), 3);
    QList<qint64> idsAfter;
    QList<int> channelsAfter;
    for (const KVVirtualChannel* member : stored->virtualChannels()) {
        idsAfter << member->ID;
        channelsAfter << member->ChannelNo;
        // The members in memory are numbered 0, 1, 2 again, so the move of channel 2 to row 1 has
        // been taken back as well.
        QCOMPARE(member->RowNo, channelsAfter.size() - 1);
        QVERIFY(!member->markedForRemoval);
    }
    QCOMPARE(idsAfter, ids);
    QCOMPARE(channelsAfter, (QList<int> { 0, 1, 2 }));
    QVERIFY(!stored->renamePending);
    QCOMPARE(cards.itemById(stored->ID)->channelList()->count(), 3);
    // The copy still holds the edit, its new member unstored.
    QList<int> copyChannels;
    for (const KVVirtualChannel* member : copy->virtualChannels())
        copyChannels << member->ChannelNo;
    QCOMPARE(copyChannels, (QList<int> { 0, 2, 3 }));
    // A new member gets its ID on storing, so -1 shows that the refused insert left no ID behind
    // in the copy.
    QCOMPARE(copy->virtualChannelAt(2)->ID, qint64(-1));
}

// A real device's members leave a virtual device without the others moving up, so the numbers
// have a gap until the next save; removing a member after the gap removes that member.
void tst_VirtualDeviceDialog::memberAfterAGapIsRemovedItself()
{
    // Calls the client directly instead of start(), which would open the dialog at once; the gap
    // has to exist before that. The member from BigA sits in row 1, between channels of Four.
    QVERIFY(m_client.start({ storeOfflineFleet, [] {
                                storeVirtualOf(QStringLiteral("V1"),
                                    { { "Four", 0 }, { "BigA", 0 }, { "Four", 1 }, { "Four", 2 } });
                            } }));
    {
        Widget_Device_Items cards;
        cards.addDeviceItems(Client::devices()->devices());
        // Removes the cards of devices that leave the list, which is announced with flag -3. With
        // cards as the context object, the connection ends together with the block.
        connect(Client::devices(), &KVDevicesModel::refresh, &cards,
            [&cards](QList<KVDevice*> devices, int flag) {
                if (flag == -3)
                    cards.removeDeviceItems(devices);
            });
        QList<KVDevice*> removed { Client::device(QStringLiteral("BigA")) };
        Client::devices()->removeDevices(&removed, true);
    }
    QVERIFY(!Client::device(QStringLiteral("BigA")));
    // Row 1 went with BigA and the others kept their numbers, so rows 0, 2 and 3 remain.
    QCOMPARE(rowsOf(QStringLiteral("V1")), (QList<QPair<int, int>> { { 0, 0 }, { 1, 2 }, { 2, 3 } }));

    m_body = std::make_unique<Widget_Device_Add_Virtual>();
    KVVirtualDeviceTree* tree = m_body->virtualTree();
    QTreeWidgetItem* device = topItem(tree, QStringLiteral("V1"));
    QVERIFY(device);
    QCOMPARE(childTexts(device), (QStringList { "Channel(Four_1)", "Channel(Four_2)", "Channel(Four_3)" }));
    // The second child is channel 1 of Four, at position 1 but with RowNo 2. Taking the position
    // for a row number would miss it.
    tree->setCurrentItem(device->child(1));
    tree->OnDelete();
    QCOMPARE(childTexts(device), (QStringList { "Channel(Four_1)", "Channel(Four_3)" }));
    KVDevice* stored = Client::device(QStringLiteral("V1"));
    QStringList marked;
    for (const KVVirtualChannel* member : stored->virtualChannels())
        marked << QStringLiteral("%1:%2").arg(member->ChannelNo).arg(int(member->markedForRemoval));
    // Each entry is the channel number and its mark: only channel 1 is to be removed, and its
    // neighbours stay unmarked.
    QCOMPARE(marked, (QStringList { "0:0", "1:1", "2:0" }));

    std::unique_ptr<QList<KVDevice*>> list = pressYes();
    QVERIFY(list);
    m_body.reset();
    Widget_Device_Items cards;
    cards.addDeviceItems(Client::devices()->devices());
    cards.applyVirtualDevices(*list);
    qDeleteAll(*list);
    // Saving closes the gap: channels 0 and 2 now have rows 0 and 1.
    QCOMPARE(rowsOf(QStringLiteral("V1")), (QList<QPair<int, int>> { { 0, 0 }, { 2, 1 } }));
    QList<int> channels;
    // The pointer taken before the save is still used here, as the stored device is updated in
    // place and not replaced by the copy.
    for (const KVVirtualChannel* member : stored->virtualChannels())
        channels << member->ChannelNo;
    QCOMPARE(channels, (QList<int> { 0, 2 }));
}

QTEST_MAIN(tst_VirtualDeviceDialog)
#include "tst_virtualdevicedialog.moc"
