/*
 * Drives a KVTreeModel, shown in a QTreeView through KVLoaclPlayBackDelege, and checks the nodes
 * it builds and how their check state changes. Before each test a super user is logged in and an
 * empty model and delegate are made; a test then fills the model from record rows, mostly through
 * one helper that also shows the view. From there it works on model indexes or sends mouse events
 * to the view's viewport, and reads the results back through item roles and signals. The record
 * rows belong to the fixture, which frees them after the model that was given their pointers.
 */
#include "kvtestsupport.h"
#include "onedevicegroups.h"

#include "common/filesearch.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupsmodel.h"
#include "localplayback/kvloaclplaybackdelege.h"
#include "localplayback/widget_localplayback_timectrl.h"
#include "localrecord/kvlocalrecordfileinfo.h"
#include "localrecord/kvtreemodel.h"
#include "platform/adapter/kvvideofilewriter.h"
#include "users/kvuser.h"
#include "users/kvusersservices.h"
#include "widgets/kvdragitemlookup.h"
#include "widgets/kvitemroles.h"
#include "widgets/model_msghelper.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <memory>

namespace {

// A group tree of one group (ID 5) holding device 9 with channels 100 "Front" and 101 "Back".
class FakeGroups : public LocalPlaybackTest::OneDeviceGroups
{
public:
    // The two names become channels 100 and 101 in this order, so the tests can expect "Front" for
    // 100 and "Back" for 101.
    FakeGroups()
        : OneDeviceGroups({ QStringLiteral("Front"), QStringLiteral("Back") })
    {
    }
};

} // namespace

// The local playback channel tree: its nodes made from record rows, the check of its channel
// rows through the delegate, and what a check may not do.

class tst_LocalPlaybackTree : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void deletedDeviceGroupsItsChannels();
    void groupAndDeviceRowsHaveNoBox();
    void delegateTogglesAtThePress_data();
    void delegateTogglesAtThePress();
    void rightClickPassesKeysAreEaten();
    void thirtyThirdCheckIsRefusedButSignalled();
    void noRightNoCheck();
    void renamesFollowTheGroupTree();
    void dragIdentifiersNameTheNodes();
    void presentDevicesAreCopiedFromTheGroupTree();
    void screenshot();

private:
    // Fills the model with one row for each channel, numbered from 100, and shows it in a fresh
    // view. Call it before asking for an index or a box position.
    void rows(int channels, qint64 device = 9);
    QModelIndex channelIndex(int row) const;
    QPoint boxCentre(const QModelIndex& index) const;
    void logInAs(int type);

    // Made once for the whole run and kept across the tests, unlike the model, view and delegate
    // below.
    std::unique_ptr<Model_ServiceLocator> m_locator;
    std::unique_ptr<KVTreeModel> m_model;
    // A QTreeView owns neither its model nor its delegate, so it has to go before both of them.
    std::unique_ptr<QTreeView> m_view;
    std::unique_ptr<KVLoaclPlayBackDelege> m_delegate;
    // Owned here. A test appends each row as soon as it has made it, so cleanup frees it even if a
    // later check ends the test early.
    QList<KVLocalRecordFileInfo*> m_rows;
};

// Runs once, before the first test. The language file is loaded here because the tests build their
// expected texts with KVLanguage::text, and the message helper is registered here because one test
// waits for a visible note.
void tst_LocalPlaybackTree::initTestCase()
{
    QVERIFY(KvTest::setUpClient());
    QString databaseError;
    QVERIFY2(KvTest::freshDatabase(&databaseError), qPrintable(databaseError));
    KVLanguage::create(QDir(KvTest::programFolder()).absoluteFilePath(QStringLiteral("Language/ENU.xml")));
    Model_MsgHelper::registerService();
    KVUsersServices::registerServices();
    m_locator = std::make_unique<Model_ServiceLocator>();
    m_locator->createLoginServices();
}

// The login comes first because a check needs a right: without a current user the model refuses to
// set one. A test that wants no rights takes the user away again itself.
void tst_LocalPlaybackTree::init()
{
    logInAs(KVUserType_Super);
    m_model = std::make_unique<KVTreeModel>();
    m_delegate = std::make_unique<KVLoaclPlayBackDelege>();
}

// Tears down from the user to the used: first the view, then the delegate and model it points to,
// and last the rows whose pointers the model was given. Freeing the rows earlier would leave a
// living model with dangling pointers.
void tst_LocalPlaybackTree::cleanup()
{
    m_view.reset();
    m_delegate.reset();
    m_model.reset();
    qDeleteAll(m_rows);
    m_rows.clear();
    Model_ServiceLocator::setCurUser(nullptr);
}

void tst_LocalPlaybackTree::logInAs(int type)
{
    auto* user = new KVUser;
    user->ID = 1;
    // The type is cut to eight bits, so only values from 0 to 255 arrive unchanged.
    user->Type = quint8(type);
    Model_ServiceLocator::setCurUser(user);
}

// With channels = 2 the rows get the channel IDs 100 and 101, both under the same device. A failed
// check in here only returns from this helper; the calling test goes on.
void tst_LocalPlaybackTree::rows(int channels, qint64 device)
{
    for (int c = 0; c < channels; ++c) {
        auto* row = new KVLocalRecordFileInfo;
        row->GroupDevId = device;
        row->ChannelId = 100 + c;
        // These tests need only the IDs, so the path does not have to lead to a file.
        row->filePath = QStringLiteral("/nowhere/%1.264").arg(c);
        m_rows.append(row);
    }
    m_model->initFromRows(m_rows);
    m_view = std::make_unique<QTreeView>();
    m_view->setModel(m_model.get());
    m_view->setItemDelegate(m_delegate.get());
    // The channel rows lie two levels below the top, and a collapsed parent would give them an
    // empty visual rectangle, leaving no place to click.
    m_view->expandAll();
    m_view->resize(300, 400);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
}

// Goes down through the first group and its first device, so it fits only a tree where the wanted
// channel is below these. The row counts from 0: row 1 is channel 101 after rows(2).
QModelIndex tst_LocalPlaybackTree::channelIndex(int row) const
{
    return m_model->index(row, 0, m_model->index(0, 0, m_model->index(0, 0)));
}

// Asks the style where it would put the check box, so the clicks hit it under whichever style is
// running. The point is in viewport coordinates, like the visual rectangle it is worked out from,
// and so must be sent to the viewport.
QPoint tst_LocalPlaybackTree::boxCentre(const QModelIndex& index) const
{
    QStyleOptionViewItem option;
    option.initFrom(m_view.get());
    option.rect = m_view->visualRect(index);
    // Without this feature the style reserves no room for a box and the rectangle comes back
    // empty.
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    option.widget = m_view.get();
    return m_view->style()
        ->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, m_view.get())
        .center();
}

// No group tree is set here, so device 9 cannot be looked up and the names are made up: a fixed
// one for the group, and texts holding the ID for the device and its channels. Two rows of the
// same device must share one group node and one device node.
void tst_LocalPlaybackTree::deletedDeviceGroupsItsChannels()
{
    rows(2, 9);
    QCOMPARE(m_model->rowCount(), 1);
    const QModelIndex group = m_model->index(0, 0);
    QCOMPARE(group.data().toString(), QStringLiteral("AlreadyDeletedGroup"));
    QCOMPARE(m_model->rowCount(group), 1);
    QCOMPARE(m_model->index(0, 0, group).data().toString(), KVLanguage::text(538).arg(9));
    QCOMPARE(channelIndex(0).data().toString(), KVLanguage::text(539).arg(100));
    QCOMPARE(channelIndex(1).data().toString(), KVLanguage::text(539).arg(101));
    QCOMPARE(m_model->itemType(group), OBJECT_GROUP);
    QCOMPARE(m_model->itemType(channelIndex(1)), OBJECT_CHANNEL);
    // Going from index to channel and back must end at the same index.
    QCOMPARE(m_model->indexOfChannel(m_model->channelOfIndex(channelIndex(1))), channelIndex(1));
}

void tst_LocalPlaybackTree::groupAndDeviceRowsHaveNoBox()
{
    rows(1);
    const QModelIndex group = m_model->index(0, 0);
    const QModelIndex device = m_model->index(0, 0, group);
    QCOMPARE(group.data(KvItemRole::ChannelCheck).toString(), KvItemRole::unShowCheckBox());
    QCOMPARE(device.data(KvItemRole::ChannelCheck).toString(), KvItemRole::unShowCheckBox());
    // Clicks where a box would be on the device row; neither its marker value nor the list of
    // checked channels may change.
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, boxCentre(device));
    QCOMPARE(device.data(KvItemRole::ChannelCheck).toString(), KvItemRole::unShowCheckBox());
    QVERIFY(m_model->checkedChannels().isEmpty());
}

// State 2 is checked and 0 unchecked. The press alone must already check the box, and the release
// must not switch it back. In the last row the click takes the state from 0 to 2 and the double
// click after it takes it back to 0.
void tst_LocalPlaybackTree::delegateTogglesAtThePress_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<int>("state");
    QTest::newRow("press") << QStringLiteral("press") << 2;
    QTest::newRow("press and release") << QStringLiteral("click") << 2;
    QTest::newRow("double click") << QStringLiteral("double") << 0;
}

void tst_LocalPlaybackTree::delegateTogglesAtThePress()
{
    QFETCH(QString, gesture);
    QFETCH(int, state);
    rows(1);
    const QModelIndex channel = channelIndex(0);
    const QPoint box = boxCentre(channel);
    if (gesture == QLatin1String("press")) {
        QTest::mousePress(m_view->viewport(), Qt::LeftButton, {}, box);
    } else if (gesture == QLatin1String("click")) {
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, box);
    } else {
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, box);
        QTest::mouseDClick(m_view->viewport(), Qt::LeftButton, {}, box);
    }
    QCOMPARE(channel.data(KvItemRole::ChannelCheck).toInt(), state);
    QCOMPARE(m_model->checkedChannels().size(), state == 2 ? 1 : 0);
}

// Calls the delegate directly because its return value is the point: false leaves the right click
// to others, true stops the key there. The space key would otherwise be a usual way to toggle an
// item, so the state is checked to be still 0.
void tst_LocalPlaybackTree::rightClickPassesKeysAreEaten()
{
    rows(1);
    const QModelIndex channel = channelIndex(0);
    QStyleOptionViewItem option;
    option.initFrom(m_view.get());
    option.rect = m_view->visualRect(channel);
    option.widget = m_view.get();
    const QPoint box = boxCentre(channel);
    QMouseEvent right(QEvent::MouseButtonPress, box, m_view->viewport()->mapToGlobal(box), Qt::RightButton,
        Qt::RightButton, {});
    QVERIFY(!m_delegate->editorEvent(&right, m_model.get(), option, channel));
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, {}, QStringLiteral(" "));
    QVERIFY(m_delegate->editorEvent(&space, m_model.get(), option, channel));
    QCOMPARE(channel.data(KvItemRole::ChannelCheck).toInt(), 0);
}

// Up to 32 channels can be checked. For the one after that setData still returns true and the
// change signal is sent, but the state stays 0 and the list stays at 32.
void tst_LocalPlaybackTree::thirtyThirdCheckIsRefusedButSignalled()
{
    rows(33);
    for (int c = 0; c < 32; ++c)
        QVERIFY(m_model->setData(channelIndex(c), 2, KvItemRole::ChannelCheck));
    // Set up after the first 32 checks so that it counts the refused one alone.
    QSignalSpy changes(m_model.get(), &KVTreeModel::LocalRecordChannleCheckBoxChange);
    QVERIFY(m_model->setData(channelIndex(32), 2, KvItemRole::ChannelCheck));
    QCOMPARE(changes.count(), 1);
    QCOMPARE(channelIndex(32).data(KvItemRole::ChannelCheck).toInt(), 0);
    QCOMPARE(m_model->checkedChannels().size(), 32);
    // Through the side door of a drop as well.
    QVERIFY(!m_model->addCheckedChannel(m_model->channelOfIndex(channelIndex(32))));
    // The count is still 1: this refusal returns false and sends no signal, unlike the one through
    // setData.
    QCOMPARE(changes.count(), 1);
}

// Here, unlike at the limit of 32, setData itself returns false, and the user is told why in a
// note.
void tst_LocalPlaybackTree::noRightNoCheck()
{
    // Nobody logged in: no rights at all.
    Model_ServiceLocator::setCurUser(nullptr);
    rows(1);
    QVERIFY(!m_model->setData(channelIndex(0), 2, KvItemRole::ChannelCheck));
    QCOMPARE(channelIndex(0).data(KvItemRole::ChannelCheck).toInt(), 0);
    // Polls instead of checking once, as the note may become visible only after the event loop has
    // run.
    QTRY_VERIFY(!KvTest::visibleNotes().isEmpty());
    bool told = false;
    for (QWidget* note : KvTest::visibleNotes()) {
        for (QLabel* label : note->findChildren<QLabel*>())
            told = told || label->text().contains(KVLanguage::text(1474));
    }
    QVERIFY(told);
}

// A rename finds its node by kind and ID together. The channel and the device are found and each
// give one dataChanged; group 12345 is not in the tree, so the count ends at 2.
void tst_LocalPlaybackTree::renamesFollowTheGroupTree()
{
    rows(2);
    QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
    m_model->modifyItemResponse(OBJECT_CHANNEL, 101, QStringLiteral("Gate"));
    QCOMPARE(channelIndex(1).data().toString(), QStringLiteral("Gate"));
    m_model->modifyItemResponse(OBJECT_GROUP_DEVICE, 9, QStringLiteral("Yard"));
    QCOMPARE(m_model->index(0, 0, m_model->index(0, 0)).data().toString(), QStringLiteral("Yard"));
    m_model->modifyItemResponse(OBJECT_GROUP, 12345, QStringLiteral("None"));
    QCOMPARE(changed.count(), 2);
}

// The ID a row offers for dragging must lead back to the very same channel node, and an ID without
// a node, such as 555, must give null.
void tst_LocalPlaybackTree::dragIdentifiersNameTheNodes()
{
    rows(2);
    const QModelIndex channel = channelIndex(1);
    QCOMPARE(channel.data(KvItemRole::ItemId).toLongLong(), 101);
    KvDragItemLookup* lookup = KvDragItemLookup::forModel(m_model.get());
    QVERIFY(lookup);
    QCOMPARE(lookup->dragItem(OBJECT_CHANNEL, 101), m_model->channelOfIndex(channel));
    QCOMPARE(lookup->dragItem(OBJECT_CHANNEL, 555), nullptr);
}

// With a group tree set, the names come from it instead of being made up from IDs. Only channel
// 100 has a file at first, so "Back" gets its row when a file of channel 101 arrives.
void tst_LocalPlaybackTree::presentDevicesAreCopiedFromTheGroupTree()
{
    FakeGroups groups;
    m_model->setGroupsModel(&groups);
    auto* front = new KVLocalRecordFileInfo;
    front->GroupDevId = 9;
    front->ChannelId = 100;
    m_rows.append(front);
    m_model->initFromRows(m_rows);
    QCOMPARE(m_model->rowCount(), 1);
    const QModelIndex group = m_model->index(0, 0);
    QCOMPARE(group.data().toString(), QStringLiteral("Yard"));
    const QModelIndex device = m_model->index(0, 0, group);
    QCOMPARE(device.data().toString(), QStringLiteral("Gate camera"));
    QCOMPARE(m_model->index(0, 0, device).data().toString(), QStringLiteral("Front"));
    // The node is a copy: the group tree keeps its own items.
    QVERIFY(m_model->channelOfIndex(m_model->index(0, 0, device))
        != groups.groups().first()->groupDevices().first()->channels().first());

    // A first file of another channel of the device adds its row at run time.
    auto* back = new KVLocalRecordFileInfo;
    back->GroupDevId = 9;
    back->ChannelId = 101;
    m_rows.append(back);
    QSignalSpy inserted(m_model.get(), &QAbstractItemModel::rowsInserted);
    m_model->addRecordFile(back);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(m_model->index(1, 0, device).data().toString(), QStringLiteral("Back"));

    // A device the group tree no longer has gets no row at run time.
    auto* stray = new KVLocalRecordFileInfo;
    stray->GroupDevId = 77;
    stray->ChannelId = 700;
    m_rows.append(stray);
    m_model->addRecordFile(stray);
    QCOMPARE(m_model->rowCount(), 1);
    // The file is still recorded under its channel, although the tree shows no row for it.
    QVERIFY(m_model->hasRecordFiles(700));
    // The group tree is a local object and the model lives on until cleanup, so the model has to
    // let go of it before the test returns.
    m_model->setGroupsModel(nullptr);
}

// Runs the whole path from files on disk to the picture: write the files, build the tree, check
// the channels, load the day, fill the bar. It is skipped unless the environment names a folder
// for the result.
void tst_LocalPlaybackTree::screenshot()
{
    const QByteArray target = qgetenv("KV_SHOTS_DIR");
    if (target.isEmpty())
        QSKIP("KV_SHOTS_DIR names no folder for pictures");
    // Record files as the stand-in writes them, their rows without times: the index reads them.
    QTemporaryDir dir;
    const QDate day(2026, 3, 14);
    // Channel 100 has two files and the others one each. Channel 102 is not in the fake group
    // tree, yet it must get a row too, which makes three below.
    const QList<QPair<int, QTime>> files
        = { { 100, QTime(8, 15) }, { 100, QTime(9, 30) }, { 101, QTime(8, 40) }, { 102, QTime(10, 5) } };
    int n = 0;
    for (const auto& [channelId, begin] : files) {
        const QString path = dir.filePath(QStringLiteral("r%1.264").arg(n++));
        KVVideoFileWriter writer;
        QVERIFY(writer.open(path, 64, 48, 2));
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        const qint64 first = FileSearch::dateTimeToMicroseconds(QDateTime(day, begin, Qt::UTC));
        // Twenty minutes in two frames: the times are what counts here.
        QVERIFY(writer.writeFrame(picture, first));
        // 20 * 60 * 1000000 is 1200000000 microseconds, so the file that begins at 8:15 has its
        // last frame at 8:35.
        QVERIFY(writer.writeFrame(picture, first + qint64(20) * 60 * 1000000));
        writer.close();
        auto* row = new KVLocalRecordFileInfo;
        row->GroupDevId = 9;
        row->ChannelId = channelId;
        row->filePath = path;
        m_rows.append(row);
    }
    FakeGroups groups;
    m_model->setGroupsModel(&groups);
    m_model->initFromRows(m_rows);
    m_model->setGroupsModel(nullptr);

    // The layout makes the tree and the bar children of this window, which deletes them when the
    // test returns, before cleanup frees the model and the delegate they use.
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* tree = new QTreeView;
    tree->setModel(m_model.get());
    tree->setItemDelegate(m_delegate.get());
    tree->setHeaderHidden(true);
    tree->expandAll();
    tree->setFixedWidth(220);
    layout->addWidget(tree);
    // The model is set on the class, not on one bar, and is set before the bar is made.
    widget_Localplayback_timectrl::setModel(m_model.get());
    auto* bar = new widget_Localplayback_timectrl;
    layout->addWidget(bar);
    window.resize(1200, 260);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QModelIndex device = m_model->index(0, 0, m_model->index(0, 0));
    QCOMPARE(m_model->rowCount(device), 3);
    for (int c = 0; c < 3; ++c)
        QVERIFY(m_model->setData(m_model->index(c, 0, device), 2, KvItemRole::ChannelCheck));
    // The list has one entry for each file, not for each day: two files on the same day give that
    // day twice.
    QCOMPARE(m_model->recordDaysOfChannel(m_model->channelOfIndex(m_model->index(0, 0, device))),
        QList<QDate>({ day, day }));
    // Has to come before the rows are reset, since this fills the tiles' file lists that the rows
    // then show.
    m_model->loadDayFiles(day);
    for (int tile = 0; tile < 3; ++tile)
        bar->resetRow(tile);
    bar->fitToFiles();
    QCOMPARE(bar->rowRangeCount(0), 2);
    QCOMPARE(m_model->tileFiles(0)->first()->begin.time(), QTime(8, 15));
    QVERIFY(window.grab().save(
        QDir(QString::fromLocal8Bit(target)).filePath(QStringLiteral("h4-tree-timebar.png"))));
    // The class keeps this pointer beyond the test, while cleanup deletes the model.
    widget_Localplayback_timectrl::setModel(nullptr);
}

// The moc file is included below because the Q_OBJECT class is defined in this .cpp and not in a
// header.
QTEST_MAIN(tst_LocalPlaybackTree)
#include "tst_localplaybacktree.moc"
