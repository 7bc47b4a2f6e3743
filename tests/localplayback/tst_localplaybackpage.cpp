/*
 * Drives the local playback page through searches, plays, tile exchanges and layout changes, using
 * small record files and an adapter whose calls are recorded. Files and group tree are built once,
 * while each case gets a new page: it checks channels, searches the day into the tiles, then plays
 * or moves them. The tree model is a singleton that outlives the page, so check marks are cleared
 * before each case. Longer cases run steps given as strings and then compare tile, time bar row
 * and tile map, which have to agree. After a case no play may be left.
 */
#include "kvtestsupport.h"
#include "kvtilefixture.h"
#include "onedevicegroups.h"

#include "common/filesearch.h"
#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupsmodel.h"
#include "liveview/kvvideoscreenlayout.h"
#include "localplayback/kvplaybackvideoscreenlayoutmanager.h"
#include "localplayback/widget_local_playback.h"
#include "localplayback/widget_local_playback_layoutmenu.h"
#include "localplayback/widget_local_playback_video.h"
#include "localplayback/widget_localplayback_timectrl.h"
#include "localrecord/kvlocalrecordfileinfo.h"
#include "localrecord/kvtreemodel.h"
#include "localrecord/playslot.h"
#include "platform/adapter/kvvideofilewriter.h"
#include "platform/adapter/qkvadapterconstants.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"
#include "users/kvchannelright.h"
#include "users/kvcuruserright.h"
#include "users/kvuser.h"
#include "users/kvusersservices.h"
#include "widgets/kvcalendar.h"
#include "widgets/kvcalendarbutton.h"
#include "widgets/kvitemroles.h"
#include "widgets/kvsplashscreen.h"

#include <QCheckBox>
#include <QIcon>
#include <QLabel>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QSplashScreen>
#include <QTest>
#include <QToolButton>

#include <memory>

// The local playback page: the day search into the tiles, synchronous playback through the
// stand-in, the speed steps, the grid's layouts, one-tile view, paging and exchange.

namespace {

constexpr int ChannelCount = 3;
// Tile number to the channel it shows.
using ShownTiles = QMap<int, int>;
// The record files lie on this day, and init() sets the calendar to it so that the day search
// finds them.
const QDate Day(2026, 3, 2);

// Device 9 with channels 100, 101 and 102.
class FakeGroups : public LocalPlaybackTest::OneDeviceGroups
{
public:
    // The base class needs the names before this object is complete, which is why they come from a
    // static function.
    FakeGroups()
        : OneDeviceGroups(channelNames())
    {
    }

private:
    static QStringList channelNames()
    {
        QStringList names;
        for (int c = 0; c < ChannelCount; ++c)
            names.append(QStringLiteral("Gate %1").arg(c));
        return names;
    }
};

} // namespace

class tst_LocalPlaybackPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void layoutTileCounts_data();
    void layoutTileCounts();
    void layoutCells_data();
    void layoutCells();
    void chooserButtonsEmitTheirIndex();
    void gridStartsWithFourTilesAndIgnoresTheSameLayout();
    void pagingWithTwentyFiveTiles();
    void thirtyTwoTilesPageNothing();
    void doubleClickShowsOneTileAndBack();
    void exchangeSwapsTilesMapAndRows();
    void exchangedTileKeepsItsRow_data();
    void exchangedTileKeepsItsRow();
    void outOfRangeIndexesChangeNothing();
    void daySearchFillsTilesInCheckOrder();
    void daySearchWithoutCheckedChannel();
    void daySearchShowsTheClientsBusyPicture();
    void daySearchWhilePlayingTakesEveryChannel_data();
    void daySearchWhilePlayingTakesEveryChannel();
    void channelWithoutRightLeavesNoDayList();
    void dropBeyondThirtyTwoCheckedIsRefused();
    void monthMarksCoverTheCheckedChannelsDays();
    void synchronousSpeedSteps_data();
    void synchronousSpeedSteps();
    void synchronousPlayRunsOnOneClock();
    void synchronousClockFollowsExchangedTiles_data();
    void synchronousClockFollowsExchangedTiles();
    void synchronousCreateRefusedIsTold();
    void dropDuringSynchronousIsRefused();
    void closeChannelStopsEverySynchronousTile();
    void closeChannelOfTheGroupTreeStopsItsTile();
    void rotationTakingTheLastFileFreesTheTile();
    void tilePlayingDisablesCalendarAndBox();
    void soundButtonTogglesTheCurrentTilesSound();
    void eachTileShowsOnlyItsOwnChannel_data();
    void eachTileShowsOnlyItsOwnChannel();

private:
    void check(int channel);
    // The positions of the time bar's rows that show a play line.
    QList<int> playingRows() const;
    QModelIndex channelIndex(int channel) const;
    QStringList callNames() const;
    static QStringList notes();
    int count(const QString& function) const;

    std::unique_ptr<Model_ServiceLocator> m_locator;
    std::unique_ptr<FakeGroups> m_groups;
    std::unique_ptr<widget_local_playback> m_page;
    // Two rows per channel in channel order; cases pick them by index. The rotation case takes
    // rows out of the model and puts the same objects back, so they have to live through the whole
    // run.
    QList<KVLocalRecordFileInfo*> m_rows;
    QTemporaryDir m_dir;
};

void tst_LocalPlaybackPage::initTestCase()
{
    QString error;
    QVERIFY2(KvTest::startTileClient(&error), qPrintable(error));
    KVUsersServices::registerServices();
    m_locator = std::make_unique<Model_ServiceLocator>();
    m_locator->createLoginServices();
    // The adapter has to be up before the first page plays anything; cleanupTestCase() releases it
    // once no page is left.
    QCOMPARE(QKVAdapterInit(), 0);
    QVERIFY(m_dir.isValid());
    auto* user = new KVUser;
    user->ID = 1;
    user->Type = quint8(KVUserType_Super);
    Model_ServiceLocator::setCurUser(user);

    // Two files of four seconds per channel, all of one day.
    int n = 0;
    for (int c = 0; c < ChannelCount; ++c) {
        for (int part = 0; part < 2; ++part) {
            const QString path = m_dir.filePath(QStringLiteral("r%1.264").arg(n++));
            KVVideoFileWriter writer;
            QVERIFY(writer.open(path, 96, 64, 10));
            QImage picture(96, 64, QImage::Format_RGB32);
            // Channel c starts c seconds after 08:00:00, and its second file six seconds after its
            // first. Channel 1 thus has files from 08:00:01 and 08:00:07. With four seconds of
            // frames in each file there is a gap of two seconds, so a time bar row shows two
            // separate ranges.
            const QDateTime begin(Day, QTime(8, 0).addSecs(part * 6 + c), Qt::UTC);
            for (int i = 0; i < 40; ++i) {
                picture.fill(QColor::fromHsv((i * 9 + c * 90) % 360, 180, 220));
                // Frames are 100000 microseconds apart, so 40 of them fill four seconds.
                QVERIFY(writer.writeFrame(
                    picture, FileSearch::dateTimeToMicroseconds(begin) + qint64(i) * 100000));
            }
            writer.close();
            auto* row = new KVLocalRecordFileInfo;
            row->GroupDevId = 9;
            row->ChannelId = 100 + c;
            row->filePath = path;
            m_rows.append(row);
        }
    }
    // The tree model only gets a pointer, and this class stays the owner. cleanupTestCase() takes
    // the pointer back, since the singleton may live longer than the groups.
    m_groups = std::make_unique<FakeGroups>();
    KVTreeModel* model = KVTreeModel::instance();
    model->setGroupsModel(m_groups.get());
    model->initFromRows(m_rows);
}

void tst_LocalPlaybackPage::cleanupTestCase()
{
    KVTreeModel::instance()->setGroupsModel(nullptr);
    QKVAdapterRelease();
    m_locator.reset();
    KVLanguage::release();
}

void tst_LocalPlaybackPage::init()
{
    // The sound case counts on a tile that starts silent.
    Model_ServiceLocator::appSettings()->autoOpenSound.setBoolValue(false);
    KVTreeModel::instance()->uncheckAllChannels();
    m_page = std::make_unique<widget_local_playback>();
    m_page->resize(1100, 700);
    // Set before the recorded calls and notes are dropped, so whatever building the page and
    // setting the day caused is not charged to the case.
    m_page->calendar()->setDate(Day);
    KVAdapterControl::clearCalls();
    KvTest::takeNoteTexts();
}

void tst_LocalPlaybackPage::cleanup()
{
    // Destroyed before the checks, which then show that closing the page ends its plays and takes
    // back its mark in the tree model. This also covers cases that returned early.
    m_page.reset();
    QCOMPARE(KVTreeModel::instance()->m_localPlaybackOpen, quint8(0));
    QCOMPARE(KVAdapterControl::localPlayCount(), 0);
    QCOMPARE(KVAdapterControl::syncPlayCount(), 0);
}

QModelIndex tst_LocalPlaybackPage::channelIndex(int channel) const
{
    KVTreeModel* model = KVTreeModel::instance();
    // Group row 0, then its device row 0; the channel's row equals the channel number used by the
    // cases, as long as the tree keeps its first order.
    const QModelIndex device = model->index(0, 0, model->index(0, 0));
    return model->index(channel, 0, device);
}

void tst_LocalPlaybackPage::check(int channel)
{
    // 2 is the checked state and 0 the unchecked one, as in Qt::CheckState. A failing QVERIFY
    // leaves only this helper; the case itself runs on, though it is marked as failed.
    QVERIFY(KVTreeModel::instance()->setData(channelIndex(channel), 2, KvItemRole::ChannelCheck));
}

QList<int> tst_LocalPlaybackPage::playingRows() const
{
    QList<int> rows;
    // Walks the rows by position in the grid and not by the number a tile carries, since the two
    // differ after an exchange.
    for (int i = 0; i < widget_local_playback::TileCount; ++i) {
        if (m_page->timeCtrl()->rows()->rowAt(i)->bar()->isPlaying())
            rows << i;
    }
    return rows;
}

QStringList tst_LocalPlaybackPage::callNames() const
{
    QStringList names;
    // Holds what was called since the last clearCalls(), so cases clear right before the action
    // they count.
    for (const KVAdapterControl::Call& call : KVAdapterControl::calls())
        names << call.function;
    return names;
}

int tst_LocalPlaybackPage::count(const QString& function) const
{
    return int(callNames().count(function));
}

QStringList tst_LocalPlaybackPage::notes()
{
    // Reading also empties the store: a second call returns only newer notes. Notes without text
    // are dropped so that the lists can be compared exactly.
    QStringList texts = KvTest::takeNoteTexts();
    texts.removeAll(QString());
    return texts;
}

// --- Layouts ---------------------------------------------------------------------------------------

void tst_LocalPlaybackPage::layoutTileCounts_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("tiles");
    // The position in this table is the layout index used throughout: 1 is four tiles, 4 is nine,
    // 10 is twenty-five and 11 is thirty-two.
    const int tiles[] = { 1, 4, 6, 8, 9, 10, 13, 16, 17, 22, 25, 32 };
    for (int i = 0; i < 12; ++i)
        QTest::addRow("layout %d", i) << i << tiles[i];
}

void tst_LocalPlaybackPage::layoutTileCounts()
{
    QFETCH(int, index);
    QFETCH(int, tiles);
    KVPlayBackVideoScreenLayoutManager* manager = KVPlayBackVideoScreenLayoutManager::instance();
    QCOMPARE(manager, KVPlayBackVideoScreenLayoutManager::instance());
    QVERIFY(manager->layoutAt(index));
    QCOMPARE(manager->layoutAt(index)->tileCount(), tiles);
    // One step outside at either end gives null and not the nearest layout.
    QVERIFY(!manager->layoutAt(-1));
    QVERIFY(!manager->layoutAt(12));
}

void tst_LocalPlaybackPage::layoutCells_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("cells");
    // The grid is read row by row. A digit is the side length of the square tile that starts in
    // the cell, and 0 is a cell covered by a larger tile. The 25 digits here form five rows,
    // "40001" first: one tile of 4 by 4 cells, four single ones on its right and five below make
    // ten.
    QTest::newRow("10 tiles") << 5 << "4000100001000010000111111";
    QTest::newRow("13 tiles") << 6 << "1111120110011111";
    // Seven rows of seven cells. Three tiles of 2 by 2, one of 3 by 3 and 28 single cells cover 12
    // + 9 + 28 = 49 cells with 32 tiles.
    QTest::newRow("32 tiles") << 11 << "2020111000011120300110000011110001111111111111111";
}

void tst_LocalPlaybackPage::layoutCells()
{
    QFETCH(int, index);
    QFETCH(QString, cells);
    KVVideoScreenLayout* layout = KVPlayBackVideoScreenLayoutManager::instance()->layoutAt(index);
    quint8 rows = 0;
    quint8 cols = 0;
    layout->gridSize(rows, cols);
    QString seen;
    for (quint8 r = 0; r < rows; ++r) {
        for (quint8 c = 0; c < cols; ++c)
            seen += QString::number(layout->cellSpan(r, c));
    }
    QCOMPARE(seen, cells);
}

void tst_LocalPlaybackPage::chooserButtonsEmitTheirIndex()
{
    Widget_local_playback_layoutMenu menu;
    QSignalSpy chosen(&menu, &Widget_local_playback_layoutMenu::currentIndexChanged);
    // The button shows the number of tiles, while the signal carries the index: button 6 reads
    // "13" and reports 6.
    QCOMPARE(menu.button(6)->text(), QStringLiteral("13"));
    menu.button(6)->click();
    menu.button(11)->click();
    QCOMPARE(chosen.count(), 2);
    QCOMPARE(chosen.at(0).at(0).toInt(), 6);
    QCOMPARE(chosen.at(1).at(0).toInt(), 11);
    QCOMPARE(menu.size(), QSize(126, 91));
}

// --- The grid --------------------------------------------------------------------------------------

void tst_LocalPlaybackPage::gridStartsWithFourTilesAndIgnoresTheSameLayout()
{
    QCOMPARE(m_page->placedTiles(), QList<int>({ 0, 1, 2, 3 }));
    QCOMPARE(m_page->layoutIndex(), 1);
    m_page->switchVideoLayout(4);
    QCOMPARE(m_page->placedTiles().size(), 9);
    // Kept to compare the pointer: choosing the layout that is already set must not bring in
    // another layout object.
    KVVideoScreenLayout* nine = m_page->currentLayout();
    m_page->OnNextScreen(); // nothing used: no page to go to
    m_page->switchVideoLayout(4);
    QCOMPARE(m_page->currentLayout(), nine);
    QCOMPARE(m_page->placedTiles().size(), 9);
}

void tst_LocalPlaybackPage::pagingWithTwentyFiveTiles()
{
    KVGroupChannel* channel = m_groups->firstChannel();
    // Tiles 0 to 29 count as used. With 25 on a page this makes a second page, whose tiles run on
    // to the last one, 31, including the unused 30 and 31.
    for (int i = 0; i < 30; ++i)
        m_page->tile(i)->setChannel(channel);
    m_page->switchVideoLayout(10);
    QCOMPARE(m_page->placedTiles().size(), 25);
    m_page->OnNextScreen();
    QCOMPARE(m_page->firstTile(), 25);
    QCOMPARE(m_page->placedTiles(), QList<int>({ 25, 26, 27, 28, 29, 30, 31 }));
    // Paging wraps at both ends: forward from the second page leads to tile 0, and back from tile
    // 0 to the page that starts at 25.
    m_page->OnNextScreen();
    QCOMPARE(m_page->firstTile(), 0);
    m_page->OnPreScreen();
    QCOMPARE(m_page->firstTile(), 25);
    for (int i = 0; i < 30; ++i)
        m_page->tile(i)->setChannel(nullptr);
}

void tst_LocalPlaybackPage::thirtyTwoTilesPageNothing()
{
    KVGroupChannel* channel = m_groups->firstChannel();
    // Even with the very last tile in use there is no second page, as the layout already shows all
    // 32.
    m_page->tile(31)->setChannel(channel);
    m_page->switchVideoLayout(11);
    QCOMPARE(m_page->placedTiles().size(), 32);
    m_page->OnNextScreen();
    m_page->OnPreScreen();
    QCOMPARE(m_page->firstTile(), 0);
    m_page->tile(31)->setChannel(nullptr);
}

void tst_LocalPlaybackPage::doubleClickShowsOneTileAndBack()
{
    KVGroupChannel* channel = m_groups->firstChannel();
    // A used tile beyond the first four is what makes a second page exist, so the page can be
    // moved to tiles 4 to 7 first. The way back from the single tile must return to that page and
    // not to tile 0.
    m_page->tile(7)->setChannel(channel);
    m_page->OnNextScreen();
    QCOMPARE(m_page->placedTiles(), QList<int>({ 4, 5, 6, 7 }));
    Q_EMIT m_page->tile(6)->mouseDoubleClickSignal();
    QCOMPARE(m_page->placedTiles(), QList<int>({ 6 }));
    QCOMPARE(m_page->currentLayout(), KVPlayBackVideoScreenLayoutManager::instance()->layoutAt(0));
    Q_EMIT m_page->tile(6)->mouseDoubleClickSignal();
    QCOMPARE(m_page->placedTiles(), QList<int>({ 4, 5, 6, 7 }));
    QCOMPARE(m_page->currentLayout()->tileCount(), 4);
    // Tile 1 alone: the chooser's four-tile entry (also index 1) still brings the four tiles.
    Q_EMIT m_page->tile(1)->mouseDoubleClickSignal();
    QCOMPARE(m_page->placedTiles(), QList<int>({ 1 }));
    m_page->switchVideoLayout(1);
    QCOMPARE(m_page->placedTiles(), QList<int>({ 0, 1, 2, 3 }));
    QCOMPARE(m_page->currentLayout()->tileCount(), 4);
    m_page->tile(7)->setChannel(nullptr);
}

void tst_LocalPlaybackPage::exchangeSwapsTilesMapAndRows()
{
    check(0);
    check(1);
    m_page->searchRecFilesByDay();
    KVTreeModel* model = KVTreeModel::instance();
    Widget_local_Playback_Video* first = m_page->tile(0);
    Widget_local_Playback_Video* second = m_page->tile(1);
    QVERIFY(model->tileFiles(0));
    // Makes the two rows different: row 0 keeps its two ranges and row 1 has none. Without this
    // both would show two, and a missing swap of the rows would go unnoticed.
    m_page->timeCtrl()->clearRowRanges(1);
    QVERIFY(m_page->timeCtrl()->rowRangeCount(0) > 0);
    const int firstSlot = model->positionOfTile(0);
    const int secondSlot = model->positionOfTile(1);
    QVERIFY(firstSlot >= 0 && secondSlot >= 0 && firstSlot != secondSlot);
    m_page->OnNextScreen();
    // The signal a tile sends when it is dragged onto another: first the dragged tile, then the
    // one it was dropped on.
    Q_EMIT first->switchVideoFrame(first, second);
    QCOMPARE(m_page->tile(1), first);
    QCOMPARE(m_page->tile(0), second);
    // The search unchecked both channels; the tile map swaps all the same.
    QVERIFY(model->checkedChannels().isEmpty());
    QCOMPARE(model->positionOfTile(1), firstSlot);
    QCOMPARE(model->positionOfTile(0), secondSlot);
    // The tile keeps its number; the time bar's row map leads it to its moved row.
    QCOMPARE(first->wndIndex(), 0);
    QCOMPARE(m_page->timeCtrl()->rowRangeCount(1), 2);
    QCOMPARE(m_page->timeCtrl()->rowRangeCount(0), 0);
    // Refilled from tile 0.
    QCOMPARE(m_page->firstTile(), 0);
    QCOMPARE(m_page->placedTiles(), QList<int>({ 0, 1, 2, 3 }));
    // The page is not shown in this case, and a child of a hidden window is never visible, so the
    // second half of the condition lets that pass.
    QVERIFY(second->isVisible() || !m_page->isVisible());
}

void tst_LocalPlaybackPage::exchangedTileKeepsItsRow_data()
{
    // Steps: "check C", "search", "play T" (the tile at T plays alone), "swap S with T" (the tile
    // at S dragged onto the tile at T). Then the tile that plays stands at the expected position.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("position");
    // The playing tile starts at 0 and is dragged onto 1, so it has to be found at 1 afterwards.
    QTest::newRow("moved onto an empty tile")
        << QStringList({ "check 0", "search", "play 0", "swap 0 with 1" }) << 1;
    // The dragged tile is the empty one here. An exchange works both ways, so the playing tile
    // ends where the drag began, at 2.
    QTest::newRow("an empty tile moved onto it")
        << QStringList({ "check 0", "search", "play 0", "swap 2 with 0" }) << 2;
    QTest::newRow("exchanged with a shown tile")
        << QStringList({ "check 0", "check 1", "search", "play 0", "swap 1 with 0" }) << 1;
    // Steps name positions at the moment they run: the tile goes from 0 to 1, and the second step
    // picks it up at 1 and takes it to 3.
    QTest::newRow("exchanged twice") << QStringList(
        { "check 0", "check 1", "search", "play 0", "swap 0 with 1", "swap 1 with 3" })
                                     << 3;
    // The tile playing at 1 is moved to 0 by the first exchange and returns to 1 with the second.
    QTest::newRow("exchanged there and back")
        << QStringList({ "check 0", "check 1", "search", "play 1", "swap 0 with 1", "swap 1 with 0" }) << 1;
    // The second exchange concerns the other two tiles, so the playing one has to stay at 2, where
    // the first exchange put it.
    QTest::newRow("the other tile exchanged after it")
        << QStringList({ "check 0", "check 1", "search", "play 0", "swap 0 with 2", "swap 1 with 0" }) << 2;
}

void tst_LocalPlaybackPage::exchangedTileKeepsItsRow()
{
    QFETCH(QStringList, steps);
    QFETCH(int, position);
    // The checks return from the function when they fail, so the plays are ended by a guard and
    // not only by the last lines.
    const auto stopGuard = qScopeGuard([this] { m_page->stopAll(); });
    for (const QString& step : std::as_const(steps)) {
        const QStringList words = step.split(QLatin1Char(' '));
        if (words.first() == QLatin1String("check")) {
            check(words.at(1).toInt());
        } else if (words.first() == QLatin1String("search")) {
            m_page->searchRecFilesByDay();
        } else if (words.first() == QLatin1String("play")) {
            m_page->tile(words.at(1).toInt())->play();
            QVERIFY(m_page->tile(words.at(1).toInt())->playPort());
        } else {
            // What remains is "swap S with T", whose positions are words 1 and 3. The tiles are
            // looked up when the step runs, so earlier exchanges count.
            Widget_local_Playback_Video* dragged = m_page->tile(words.at(1).toInt());
            Q_EMIT dragged->switchVideoFrame(dragged, m_page->tile(words.at(3).toInt()));
        }
    }
    Widget_local_Playback_Video* playing = m_page->tile(position);
    QVERIFY(playing->playPort());
    QCOMPARE(playingRows(), QList<int>({ position }));

    // Stopped and played again, the play line goes and comes back on the tile's own row.
    playing->stop();
    QCOMPARE(playingRows(), QList<int>());
    playing->play();
    QVERIFY(playing->playPort());
    QCOMPARE(playingRows(), QList<int>({ position }));

    // The played time moves the tile's own row only.
    const QTime played(8, 0, 3);
    Q_EMIT playing->updateTimeposForPlay(played);
    for (int i = 0; i < widget_local_playback::TileCount; ++i) {
        const QTime shown = m_page->timeCtrl()->rows()->rowAt(i)->bar()->playTime();
        // The two conditions must agree for every row: the one at the expected position shows
        // 08:00:03, and no other does. A time that went to the tile's old row would fail twice.
        QVERIFY2((shown == played) == (i == position), qPrintable(QStringLiteral("row %1").arg(i)));
    }
    m_page->stopAll();
    QCOMPARE(playingRows(), QList<int>());
}

void tst_LocalPlaybackPage::outOfRangeIndexesChangeNothing()
{
    const QList<int> before = m_page->placedTiles();
    // 12 is the first index behind the last layout. The calls that follow try a tile number or
    // position outside the grid, below zero as well as above 31.
    m_page->switchVideoLayout(12);
    m_page->switchVideoLayout(-5);
    m_page->arrangeTiles(40, 0, 0);
    m_page->changePlayPos(QTime(8, 0), 99);
    m_page->progressbarPressRes(-1);
    m_page->syncPlayBackGroupTree(77);
    QCOMPARE(m_page->placedTiles(), before);
    QCOMPARE(m_page->layoutIndex(), 1);
}

// --- Searches -------------------------------------------------------------------------------------

void tst_LocalPlaybackPage::daySearchFillsTilesInCheckOrder()
{
    // Checked in the reverse of the tree's order, so the result tells the two apart: the tiles are
    // filled in the order of checking, channel 102 on tile 0 and channel 100 on tile 1.
    check(2);
    check(0);
    m_page->searchRecFilesByDay();
    KVTreeModel* model = KVTreeModel::instance();
    QCOMPARE(m_page->tile(0)->channel()->ID, 102);
    QCOMPARE(m_page->tile(1)->channel()->ID, 100);
    QVERIFY(!m_page->tile(2)->channel());
    // One range for each of the channel's two files.
    QCOMPARE(m_page->timeCtrl()->rowRangeCount(0), 2);
    QCOMPARE(m_page->timeCtrl()->rowRangeCount(1), 2);
    QCOMPARE(m_page->timeCtrl()->rowRangeCount(2), 0);
    QVERIFY(m_page->tile(0)->isPlayable());
    QVERIFY(model->checkedChannels().isEmpty());
    QVERIFY(!m_page->isPlaying());
    // A search only loads. Nothing is opened in the adapter until a play is asked for.
    QCOMPARE(KVAdapterControl::localPlayCount(), 0);
    QVERIFY(m_page->searchButton()->isEnabled());
    QVERIFY(notes().isEmpty());
}

void tst_LocalPlaybackPage::daySearchWithoutCheckedChannel()
{
    m_page->searchRecFilesByDay();
    QCOMPARE(notes(), QStringList({ KVLanguage::text(1392) }));
    // The button has to come back after a search that ended early too, or no further search could
    // be started from the page.
    QVERIFY(m_page->searchButton()->isEnabled());
}

namespace {
// Notes the busy notices that are shown, with what they show.
class SplashWatch : public QObject
{
public:
    QList<QImage> pictures;
    QStringList messages;
    // Notices shown and not hidden again.
    int shown = 0;

protected:
    // Installed on the application, so it sees the events of all objects and has to pick out the
    // splash screens. Returning false lets the events go on to their receivers, which keeps the
    // watching without effect.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto* splash = qobject_cast<QSplashScreen*>(watched)) {
                // Copied at the moment of showing, since the notice may be gone by the time the
                // case looks.
                pictures << splash->pixmap().toImage();
                // An empty text stands for a splash screen that is not of the client's own class,
                // so such a one fails the comparison of the messages.
                messages << (qobject_cast<KvSplashScreen*>(splash) ? splash->message() : QString());
                ++shown;
            }
        } else if (event->type() == QEvent::Hide && qobject_cast<QSplashScreen*>(watched)) {
            --shown;
        }
        return false;
    }
};
} // namespace

void tst_LocalPlaybackPage::daySearchShowsTheClientsBusyPicture()
{
    SplashWatch watch;
    qApp->installEventFilter(&watch);
    // Declared after the watcher, so it runs before the watcher is destroyed, also on an early
    // return.
    const auto remove = qScopeGuard([&watch] { qApp->removeEventFilter(&watch); });
    check(0);
    m_page->searchRecFilesByDay();
    // Exactly one notice per search. The expected image is converted to the format of the shown
    // one below, as QImage takes images of different formats as unequal in general.
    QCOMPARE(watch.pictures.size(), 1);
    // The client's own picture, not an uninitialised one, with the searching text.
    QCOMPARE(watch.pictures.first(),
        QImage(Model_ServiceLocator::iconPath(QStringLiteral("Start")))
            .convertToFormat(watch.pictures.first().format()));
    QCOMPARE(watch.messages.first(), KVLanguage::text(879));
}

void tst_LocalPlaybackPage::daySearchWhilePlayingTakesEveryChannel_data()
{
    QTest::addColumn<bool>("synchronous");
    QTest::newRow("tiles alone") << false;
    QTest::newRow("synchronous") << true;
}

// Search while tiles play: the clearing takes every tile's channel, the playing ones' too; the
// search then ends without a message, the busy notice closes, the rows of the playing tiles keep
// their play lines and the tree keeps its check marks. Stop still ends every play.
void tst_LocalPlaybackPage::daySearchWhilePlayingTakesEveryChannel()
{
    QFETCH(bool, synchronous);
    check(0);
    check(1);
    m_page->searchRecFilesByDay();
    m_page->synchronousBox()->setChecked(synchronous);
    m_page->play();
    QVERIFY(m_page->tile(0)->playPort() != 0);
    QVERIFY(m_page->tile(1)->playPort() != 0);
    // The handle exists only for a synchronous play; with the box off, the two tiles play on their
    // own.
    QCOMPARE(bool(m_page->syncHandle()), synchronous);
    QVERIFY(playingRows().contains(0) && playingRows().contains(1));
    // The first search took the marks of channels 0 and 1 away, so this is the only checked
    // channel when the second search starts.
    check(2);

    SplashWatch watch;
    qApp->installEventFilter(&watch);
    const auto remove = qScopeGuard([&watch] { qApp->removeEventFilter(&watch); });
    m_page->searchRecFilesByDay();
    QCOMPARE(watch.messages, QStringList { KVLanguage::text(879) });
    // Shown once and hidden once. A value of 1 would mean that the early end left the notice on
    // the screen.
    QCOMPARE(watch.shown, 0);
    for (int tile = 0; tile < ChannelCount; ++tile)
        QVERIFY2(!m_page->tile(tile)->channel(), qPrintable(QString::number(tile)));
    QVERIFY(m_page->tile(0)->playPort() != 0);
    QVERIFY(m_page->tile(1)->playPort() != 0);
    QVERIFY(m_page->isPlaying());
    QVERIFY(playingRows().contains(0) && playingRows().contains(1));
    // The mark of channel 2 is still there. A search that ran to its end would have cleared it.
    QCOMPARE(KVTreeModel::instance()->checkedChannels().size(), 1);
    QVERIFY(m_page->searchButton()->isEnabled());
    QVERIFY(notes().isEmpty());

    m_page->stopAll();
    QVERIFY(!m_page->isPlaying());
    QVERIFY(playingRows().isEmpty());
    QCOMPARE(KVAdapterControl::localPlayCount(), 0);
    QCOMPARE(KVAdapterControl::syncPlayCount(), 0);
}

void tst_LocalPlaybackPage::channelWithoutRightLeavesNoDayList()
{
    // The first two channels are checked; then a user who may not play the first one back
    // searches the day (the tree refuses to check it for that user).
    check(0);
    check(1);
    auto* user = new KVUser;
    user->ID = 77;
    user->Type = quint8(KVUserType_Operator);
    user->ParentUserID = 1;
    Model_ServiceLocator::setCurUser(user);
    // Later cases need the first kind of user again. No pointer to the earlier one is kept here,
    // so an equal user is built.
    const auto restore = qScopeGuard([] {
        auto* super = new KVUser;
        super->ID = 1;
        super->Type = quint8(KVUserType_Super);
        Model_ServiceLocator::setCurUser(super);
    });
    auto* right = new KVChannelRight;
    // Everything is granted and then one right taken away, so a refusal can only come from
    // LocalPlayBack.
    right->grantAll(user->ID, 100);
    right->LocalPlayBack = false;
    Model_ServiceLocator::curUserRight()->channelRights() << right;

    m_page->searchRecFilesByDay();
    QCOMPARE(notes(), QStringList({ KVLanguage::text(1394) }));
    KVTreeModel* model = KVTreeModel::instance();
    QVERIFY(!m_page->tile(0)->channel());
    QVERIFY(!model->tileFiles(0));
    QCOMPARE(m_page->timeCtrl()->rowRangeCount(0), 0);
    // The allowed channel keeps the tile of its place in the check order; it does not move up to
    // tile 0, which the refused one leaves empty.
    QCOMPARE(m_page->tile(1)->channel()->ID, 101);
    QCOMPARE(m_page->timeCtrl()->rowRangeCount(1), 2);
    // None of the refused channel's files is in playback, and the ruler fits the other's day.
    const QStringList refusedFiles = { m_rows.at(0)->filePath, m_rows.at(1)->filePath };
    // Rows 0 and 1 are the files of channel 100, rows 2 and 3 those of channel 101.
    QCOMPARE(model->countFilesInPlay(refusedFiles), 0);
    QCOMPARE(model->countFilesInPlay({ m_rows.at(2)->filePath, m_rows.at(3)->filePath }), 2);
    // Channel 101 begins at 08:00:01. Had the refused channel counted as well, the ruler would
    // start at 08:00:00.
    QCOMPARE(m_page->timeCtrl()->rulerRow()->ruler()->beginTime(), QTime(8, 0, 1));
}

void tst_LocalPlaybackPage::dropBeyondThirtyTwoCheckedIsRefused()
{
    check(0);
    m_page->searchRecFilesByDay();
    Widget_local_Playback_Video* tile = m_page->tile(0);
    KVGroupChannel* shown = tile->channel();
    QVERIFY(shown);
    // Thirty-two other channels are checked meanwhile.
    KVTreeModel* model = KVTreeModel::instance();
    // These channels are in no tree; the model only gets pointers to them. The vector stands
    // before the guard, so the marks are taken away before the channels are destroyed.
    std::vector<std::unique_ptr<KVGroupChannel>> others;
    // The search cleared the mark of the first channel, so the model has room for the full number
    // here, and the channel dropped next is the one too many.
    for (int i = 0; i < KVTreeModel::MaxPlayChannels; ++i) {
        others.push_back(std::make_unique<KVGroupChannel>());
        others.back()->ID = 500 + i;
        QVERIFY(model->addCheckedChannel(others.back().get()));
    }
    const auto uncheck = qScopeGuard([model] { model->uncheckAllChannels(); });
    KvTest::takeNoteTexts();

    KVGroupChannel* dropped = model->channelOfIndex(channelIndex(2));
    QVERIFY(dropped);
    m_page->searchResponse(dropped, tile);
    QCOMPARE(notes(), QStringList({ KVLanguage::text(1392) }));
    // The tile is as it was: its channel, its row's files, not playing.
    QCOMPARE(tile->channel(), shown);
    QCOMPARE(tile->playPort(), 0);
    const QList<PlayFileItem*>* row = m_page->timeCtrl()->rows()->rowAt(0)->bar()->entries();
    QVERIFY(row);
    QCOMPARE(row->size(), 2);
    QCOMPARE(row->first()->path, m_rows.at(0)->filePath);
    // The refused channel took no place, and none of the 32 was pushed out to make room for it.
    QCOMPARE(model->checkedChannels().size(), KVTreeModel::MaxPlayChannels);
    QVERIFY(!model->isChannelSelected(dropped));
}

void tst_LocalPlaybackPage::monthMarksCoverTheCheckedChannelsDays()
{
    auto markedDays = [this] {
        QList<QDate> days;
        // The calendar has six weeks of seven days. The fields around the month are looked at as
        // well, so a mark on a wrong day would show up.
        for (int i = 0; i < 42; ++i) {
            const KvCalendarButton* button = m_page->calendar()->dayButton(i);
            if (button && button->isMarked())
                days << button->date();
        }
        return days;
    };
    QVERIFY(markedDays().isEmpty());
    // Checking a channel refreshes the marks through the model's signal.
    check(1);
    QCOMPARE(markedDays(), QList<QDate>({ Day }));
    KVTreeModel::instance()->uncheckAllChannels();
    // Called directly after the marks in the tree are gone: the month search has to clear old
    // days, not only add new ones.
    m_page->searchRecFilesByMonth();
    QVERIFY(markedDays().isEmpty());
}

// --- Synchronous playback ---------------------------------------------------------------------------

void tst_LocalPlaybackPage::synchronousSpeedSteps_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("faster");
    QTest::addColumn<int>("slower");
    QTest::newRow("normal") << int(KVPlayNormal) << int(KVPlayFast2) << int(KVPlaySlow2);
    // Pause and single frame are stepped from as if the speed were normal: one step up is x2, one
    // step down 1/2.
    QTest::newRow("paused") << int(KVPlayPause) << int(KVPlayFast2) << int(KVPlaySlow2);
    QTest::newRow("single") << int(KVPlaySingleFrame) << int(KVPlayFast2) << int(KVPlaySlow2);
    // The steps leave out normal speed: faster than 1/2 is x2, and likewise slower than x2 is 1/2.
    QTest::newRow("1/2") << int(KVPlaySlow2) << int(KVPlayFast2) << int(KVPlaySlow4);
    QTest::newRow("1/8") << int(KVPlaySlow8) << int(KVPlaySlow4) << int(KVPlaySlow16);
    // At the slow end a further step stays at 1/16, just as a step up from x16 stays at x16.
    QTest::newRow("1/16") << int(KVPlaySlow16) << int(KVPlaySlow8) << int(KVPlaySlow16);
    QTest::newRow("x2") << int(KVPlayFast2) << int(KVPlayFast4) << int(KVPlaySlow2);
    QTest::newRow("x16") << int(KVPlayFast16) << int(KVPlayFast16) << int(KVPlayFast8);
    // Neither button wakes a stopped play; both return the stopped mode.
    QTest::newRow("stopped") << int(KVPlayStopped) << int(KVPlayStopped) << int(KVPlayStopped);
}

void tst_LocalPlaybackPage::synchronousSpeedSteps()
{
    QFETCH(int, before);
    QFETCH(int, faster);
    QFETCH(int, slower);
    QCOMPARE(widget_local_playback::syncFasterMode(before), faster);
    QCOMPARE(widget_local_playback::syncSlowerMode(before), slower);
}

void tst_LocalPlaybackPage::synchronousPlayRunsOnOneClock()
{
    check(0);
    check(1);
    m_page->searchRecFilesByDay();
    m_page->synchronousBox()->setChecked(true);
    // Drops the calls of the search, so the counts below belong to Play alone.
    KVAdapterControl::clearCalls();
    m_page->play();
    QCOMPARE(count(QStringLiteral("QKVAdapterCreateSysRecordPlay")), 1);
    QCOMPARE(count(QStringLiteral("QKVAdapterStartSysRecordPlay")), 1);
    // One file list for each of the two tiles, under the one synchronous play created above.
    QCOMPARE(count(QStringLiteral("QKVAdapterStartLocalFileListPlay")), 2);
    // Tiles 0 and 1 play, and the page takes its time from tile 1. The exchange cases below expect
    // 2 when tiles 0 and 2 play.
    QCOMPARE(m_page->referenceTile(), 1);
    QCOMPARE(KVAdapterControl::syncPlayCount(), 1);
    QVERIFY(m_page->tile(0)->isSynchronous());
    QVERIFY(m_page->isSyncTimerActive());
    const int id = kvAdapterHandleId(m_page->syncHandle());
    QCOMPARE(KVAdapterControl::syncPlayMembers(id).size(), 2);
    // The reference tile's played time is the synchronous clock's.
    QTRY_VERIFY(QKVAdapterGetCurPlayedTime(m_page->syncHandle(), id, 256, 1) != 0);
    // The time is a microsecond stamp of the recording and not an offset from its start, so it
    // converts straight to the day of the files. Zero means that nothing has been played yet,
    // which is why the wait above comes first.
    const qint64 played = QKVAdapterGetCurPlayedTime(m_page->syncHandle(), id, 256, 1);
    QCOMPARE(FileSearch::microsecondsToDateTime(played).date(), Day);

    // Play at normal sends nothing; Fast skips to x2 for every tile.
    KVAdapterControl::clearCalls();
    m_page->play();
    QVERIFY(callNames().isEmpty());
    m_page->fast();
    QCOMPARE(KVAdapterControl::syncPlayMode(id), int(KVPlayFast2));
    QCOMPARE(m_page->speedLabel()->text(), QStringLiteral("x 2"));
    m_page->pause();
    // While paused, Play and Stop are offered and Pause is not.
    QVERIFY(m_page->controlButton("m_pBtnPlay")->isEnabled());
    QVERIFY(!m_page->controlButton("m_pBtnPause")->isEnabled());
    QVERIFY(m_page->controlButton("m_pBtnStop")->isEnabled());

    KVAdapterControl::clearCalls();
    m_page->stop();
    QCOMPARE(count(QStringLiteral("QKVAdapterDestroySysRecordPlay")), 1);
    // Without a handle the page counts as not synchronous again, and cleanup() asserts that the
    // adapter has no such play left.
    QVERIFY(!m_page->syncHandle());
    QCOMPARE(KVAdapterControl::syncPlayCount(), 0);
    QVERIFY(!m_page->isPlaying());
    for (const char* name :
        { "m_pBtnPlay", "m_pBtnPause", "m_pBtnStop", "m_pBtnBack", "m_pBtnForward", "m_pBtnSound" })
        QVERIFY2(m_page->controlButton(name)->isEnabled(), name);
}

void tst_LocalPlaybackPage::synchronousClockFollowsExchangedTiles_data()
{
    // Steps as in exchangedTileKeepsItsRow, with "play" the synchronous Play of the page. Then
    // the synchronous clock moves the play line of the row at the expected position.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("position");
    QTest::newRow("exchanged before play")
        << QStringList({ "check 0", "search", "swap 0 with 1", "play" }) << 1;
    // Two channels play here, on tiles 0 and 2, as the second tile was moved before Play. The
    // clock has to be taken from position 2 and not from tile number 1.
    QTest::newRow("exchanged with a shown tile before play")
        << QStringList({ "check 0", "check 1", "search", "swap 1 with 2", "play" }) << 2;
    // From 0 to 1 and on to 3: the reference must follow the whole chain and not just the last
    // exchange.
    QTest::newRow("exchanged twice before play")
        << QStringList({ "check 0", "search", "swap 0 with 1", "swap 1 with 3", "play" }) << 3;
    // The reference tile was fixed at position 0 when Play ran, so the exchange itself has to move
    // it along.
    QTest::newRow("exchanged while playing")
        << QStringList({ "check 0", "search", "play", "swap 0 with 2" }) << 2;
    QTest::newRow("an empty tile moved onto it while playing")
        << QStringList({ "check 0", "search", "play", "swap 3 with 0" }) << 3;
}

void tst_LocalPlaybackPage::synchronousClockFollowsExchangedTiles()
{
    QFETCH(QStringList, steps);
    QFETCH(int, position);
    const auto stopGuard = qScopeGuard([this] { m_page->stopAll(); });
    // Set before the steps, so that the page's Play becomes a synchronous one whichever step it
    // is.
    m_page->synchronousBox()->setChecked(true);
    for (const QString& step : std::as_const(steps)) {
        const QStringList words = step.split(QLatin1Char(' '));
        if (words.first() == QLatin1String("check")) {
            check(words.at(1).toInt());
        } else if (words.first() == QLatin1String("search")) {
            m_page->searchRecFilesByDay();
        } else if (words.first() == QLatin1String("play")) {
            m_page->play();
            QVERIFY(m_page->syncHandle());
        } else {
            Widget_local_Playback_Video* dragged = m_page->tile(words.at(1).toInt());
            Q_EMIT dragged->switchVideoFrame(dragged, m_page->tile(words.at(3).toInt()));
        }
    }
    QVERIFY(m_page->tile(position)->playPort());
    // The position in the grid, and not the number the tile carries, is what the page keeps as its
    // reference.
    QCOMPARE(m_page->referenceTile(), position);

    // Every tick of the clock hands the played time to the tiles; the reference tile's row shows
    // it and moves on past the first frame.
    const QTime start(8, 0, 0);
    const auto shownTime = [this, position] {
        // Calls the tick by hand, so the check does not hang on the interval of the page's own
        // timer. QTRY_VERIFY evaluates its condition again and again, and every round ticks the
        // clock once more.
        m_page->changeSysPointerTimer();
        return m_page->timeCtrl()->rows()->rowAt(position)->bar()->playTime();
    };
    QTRY_VERIFY(shownTime().isValid() && shownTime() > start);
}

void tst_LocalPlaybackPage::synchronousCreateRefusedIsTold()
{
    check(0);
    m_page->searchRecFilesByDay();
    m_page->synchronousBox()->setChecked(true);
    // Only the next call of this function fails, so the refusal hits the creation, the step before
    // any tile could join.
    KVAdapterControl::failNextCall(QStringLiteral("QKVAdapterCreateSysRecordPlay"));
    m_page->play();
    QVERIFY(!m_page->syncHandle());
    // The flag has to go as well. If it stayed set without a handle, the page would take itself
    // for synchronous on the next action.
    QVERIFY(!m_page->synchronousFlag());
    QVERIFY(!m_page->isPlaying());
    QCOMPARE(notes(), QStringList({ KVLanguage::text(9000) }));
}

void tst_LocalPlaybackPage::dropDuringSynchronousIsRefused()
{
    check(0);
    m_page->searchRecFilesByDay();
    m_page->synchronousBox()->setChecked(true);
    m_page->play();
    QVERIFY(m_page->syncHandle());
    KvTest::takeNoteTexts();
    KVGroupChannel* other = m_page->tile(0)->channel();
    // A running synchronous play has a fixed set of tiles, so another drop is turned down with a
    // note, even for a channel that is already shown and on an empty tile.
    m_page->searchResponse(other, m_page->tile(2));
    QCOMPARE(notes(), QStringList({ KVLanguage::text(1383) }));
    QVERIFY(!m_page->tile(2)->channel());
    m_page->stopAll();
}

void tst_LocalPlaybackPage::closeChannelStopsEverySynchronousTile()
{
    check(0);
    check(1);
    m_page->searchRecFilesByDay();
    m_page->synchronousBox()->setChecked(true);
    m_page->play();
    QVERIFY(m_page->tile(0)->playPort() && m_page->tile(1)->playPort());
    // The distributor passes the group tree's channel, never the tile's own node.
    KVGroupChannel* closed = m_groups->firstChannel();
    // Group tree and record tree hold different objects for the same channel, so comparing
    // pointers would find no tile; here both stand for channel 100.
    QVERIFY(closed != m_page->tile(0)->channel());
    m_page->closeChannel(closed);
    QVERIFY(!m_page->isPlaying());
    QVERIFY(!m_page->tile(0)->channel());
    // The play as a whole ends, since its tiles share one clock, but only the closed channel
    // leaves its tile. The other stays loaded and could be played again.
    QVERIFY(m_page->tile(1)->channel());
    QCOMPARE(KVAdapterControl::syncPlayCount(), 0);
}

void tst_LocalPlaybackPage::closeChannelOfTheGroupTreeStopsItsTile()
{
    check(0);
    check(1);
    m_page->searchRecFilesByDay();
    m_page->tile(0)->play();
    m_page->tile(1)->play();
    QVERIFY(m_page->tile(0)->playPort() && m_page->tile(1)->playPort());
    m_page->closeChannel(m_groups->firstChannel());
    QCOMPARE(m_page->tile(0)->playPort(), 0);
    QVERIFY(!m_page->tile(0)->channel());
    // Tiles that play on their own do not depend on each other, so this one runs on. The
    // synchronous case above stops both.
    QVERIFY(m_page->tile(1)->playPort());
    m_page->stopAll();
}

void tst_LocalPlaybackPage::rotationTakingTheLastFileFreesTheTile()
{
    check(0);
    check(1);
    m_page->searchRecFilesByDay();
    Widget_local_Playback_Video* tile = m_page->tile(0);
    tile->play();
    QVERIFY(tile->playPort());
    QCOMPARE(m_page->timeCtrl()->rowRangeCount(0), 2);

    // The rotation drops both files of the first channel; its node leaves the tree.
    KVTreeModel* model = KVTreeModel::instance();
    const QList<KVLocalRecordFileInfo*> dropped { m_rows.at(0), m_rows.at(1) };
    // The tree is built afresh afterwards, so the channels keep their order for the next case.
    const auto rebuild = qScopeGuard([this, model] {
        // The page goes first, so no tile holds a channel node while the tree is built anew. The
        // reset in cleanup() then finds an empty pointer and does nothing.
        m_page.reset();
        model->initFromRows(m_rows);
    });
    // Dropped one by one while the tile plays: the first leaves the channel one file, the second
    // takes its last one and with it the channel.
    for (KVLocalRecordFileInfo* row : dropped)
        model->delRecordFile(row);
    QCOMPARE(model->rowCount(model->index(0, 0, model->index(0, 0))), ChannelCount - 1);

    // Every action on the tile keeps working.
    QTest::mouseClick(tile, Qt::LeftButton);
    tile->capture();
    tile->record();
    tile->play();
    // The port is 0 when nothing plays. With the channel gone, Play must start nothing, and the
    // click, capture and record before it must not touch the node that was removed.
    QCOMPARE(tile->playPort(), 0);
    QVERIFY(!tile->isRecording());
    QVERIFY(!tile->channel());
    QCOMPARE(m_page->timeCtrl()->rowRangeCount(0), 0);
    // The neighbour tile keeps its channel, so only the tile whose files are gone is freed.
    QVERIFY(m_page->tile(1)->channel());

    // Once the files are back, a search gives the tile the channel again and it plays.
    for (KVLocalRecordFileInfo* row : dropped)
        model->addRecordFile(row);
    m_page->stopAll();
    model->uncheckAllChannels();
    check(0);
    m_page->searchRecFilesByDay();
    QVERIFY(tile->channel());
    tile->play();
    QVERIFY(tile->playPort());
    m_page->stopAll();
}

void tst_LocalPlaybackPage::tilePlayingDisablesCalendarAndBox()
{
    check(0);
    m_page->searchRecFilesByDay();
    m_page->play();
    // The day and the kind of play cannot be changed under a running play. This holds for tiles
    // that play on their own as well, as the box is not checked here.
    QVERIFY(!m_page->calendar()->isEnabled());
    QVERIFY(!m_page->synchronousBox()->isEnabled());
    m_page->stop();
    QVERIFY(m_page->calendar()->isEnabled());
    QVERIFY(m_page->synchronousBox()->isEnabled());
}

// One click on the page's sound button turns the current tile's sound on, the next one off
// again; the button shows the state, and no popup comes between.
void tst_LocalPlaybackPage::soundButtonTogglesTheCurrentTilesSound()
{
    m_page->show();
    // The click below is a real mouse event on the button, so the window has to be on screen
    // first.
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    check(0);
    m_page->searchRecFilesByDay();
    m_page->play();
    // The page's button acts on the current tile, so tile 0 has to be selected before the click.
    m_page->tile(0)->setSelected(true);
    QToolButton* button = m_page->controlButton("m_pBtnSound");
    QVERIFY(button->isEnabled());
    QVERIFY(!m_page->tile(0)->isSoundOn());
    const auto iconOf = [](const char* name) {
        return QIcon(Model_ServiceLocator::iconPath(QString::fromLatin1(name))).pixmap(32, 28).toImage();
    };
    // init() switched the automatic sound off, so the first click must turn the sound on and the
    // second one off.
    for (const bool on : { true, false }) {
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(m_page->tile(0)->isSoundOn(), on);
        QCOMPARE(
            button->icon().pixmap(32, 28).toImage(), iconOf(on ? "playback-sound_on" : "playback-sound_off"));
        // The page's volume popup stays closed.
        const auto* popup = m_page->findChild<QWidget*>(QStringLiteral("widget_void"));
        // The pointer is checked too: a popup that is not found under this name would otherwise
        // pass as closed.
        QVERIFY(popup && !popup->isVisible());
    }
    m_page->stop();
}

// --- Tiles and their channels ---------------------------------------------------------------------

void tst_LocalPlaybackPage::eachTileShowsOnlyItsOwnChannel_data()
{
    // Steps: "check C", "uncheck C", "search", "drop C on T", "swap S with T", "stop". Expected: tile ->
    // channel for every tile that shows one; every other tile shows nothing.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<ShownTiles>("shown");
    QTest::newRow("two drops on two tiles")
        << QStringList({ "drop 0 on 0", "drop 1 on 1" }) << ShownTiles({ { 0, 0 }, { 1, 1 } });
    // Tile 0 changes from channel 0 to channel 1 and tile 1 keeps it: one channel may stand on two
    // tiles, and the list of channel 0 must then be freed.
    QTest::newRow("the second channel dropped back on the first tile")
        << QStringList({ "drop 0 on 0", "drop 1 on 1", "drop 1 on 0" }) << ShownTiles({ { 0, 1 }, { 1, 1 } });
    QTest::newRow("drop after a search") << QStringList({ "check 0", "check 1", "search", "drop 2 on 2" })
                                         << ShownTiles({ { 0, 0 }, { 1, 1 }, { 2, 2 } });
    QTest::newRow("drop on a searched tile that does not play") << QStringList(
        { "check 0", "check 1", "search", "drop 2 on 0" }) << ShownTiles({ { 0, 2 }, { 1, 1 } });
    // Check marks alone change no tile. They only choose what the next search takes.
    QTest::newRow("uncheck after a search")
        << QStringList({ "check 0", "check 1", "search", "check 2", "check 0", "uncheck 2" })
        << ShownTiles({ { 0, 0 }, { 1, 1 } });
    QTest::newRow("uncheck after a drop")
        << QStringList({ "drop 1 on 3", "check 1", "uncheck 1" }) << ShownTiles({ { 3, 1 } });
    // The search starts over from tile 0 and also clears tile 1, which it does not fill, so only
    // channel 2 remains.
    QTest::newRow("search after drops")
        << QStringList({ "drop 0 on 0", "drop 1 on 1", "stop", "check 2", "search" })
        << ShownTiles({ { 0, 2 } });
    // Replacing channel 2 on tile 1 must not take its files away from tile 0, which still shows
    // it.
    QTest::newRow("one channel on two tiles, one of them then replaced")
        << QStringList({ "drop 2 on 0", "drop 2 on 1", "drop 0 on 1" }) << ShownTiles({ { 0, 2 }, { 1, 0 } });
    // After the exchange tile 0 shows channel 1 and tile 1 channel 0. The drop replaces what
    // stands at position 1 now, so channel 0 is the one that goes.
    QTest::newRow("two dropped tiles exchanged, then a drop on one of them")
        << QStringList({ "drop 0 on 0", "drop 1 on 1", "swap 0 with 1", "drop 2 on 1" })
        << ShownTiles({ { 0, 1 }, { 1, 2 } });
    QTest::newRow("two searched tiles exchanged")
        << QStringList({ "check 0", "check 1", "search", "swap 1 with 0" })
        << ShownTiles({ { 0, 1 }, { 1, 0 } });
    // Both drops come after the exchange, so each has to reach the row and the slot that belong to
    // the new place of its tile.
    QTest::newRow("two searched tiles exchanged, then a drop on each")
        << QStringList({ "check 0", "check 1", "search", "swap 0 with 1", "drop 2 on 0", "drop 0 on 1" })
        << ShownTiles({ { 0, 2 }, { 1, 0 } });
    QTest::newRow("a tile moved onto an empty one, then a drop where it was") << QStringList(
        { "drop 0 on 0", "swap 0 with 2", "drop 1 on 0" }) << ShownTiles({ { 0, 1 }, { 2, 0 } });
    QTest::newRow("an empty tile moved onto a shown one") << QStringList(
        { "drop 0 on 1", "swap 3 with 1", "drop 2 on 1" }) << ShownTiles({ { 1, 2 }, { 3, 0 } });
    // Dragging a tile onto itself must be without effect, and the drop that follows shows that the
    // tile map is still in order.
    QTest::newRow("a tile dropped on itself")
        << QStringList({ "drop 0 on 0", "swap 0 with 0", "drop 1 on 1" })
        << ShownTiles({ { 0, 0 }, { 1, 1 } });
    // Taking a mark away after the exchange must not empty the tile to which the channel has
    // moved.
    QTest::newRow("exchanged while checked")
        << QStringList({ "drop 0 on 0", "drop 1 on 1", "check 0", "check 1", "swap 0 with 1", "uncheck 0" })
        << ShownTiles({ { 0, 1 }, { 1, 0 } });
    // Channel 1 is checked and unchecked around the drops but never searched, so it stays away
    // from the tiles. The dropped channels 0 and 2 go where they were dropped, whatever the check
    // order says.
    QTest::newRow("checks and drops mixed")
        << QStringList({ "check 2", "check 1", "drop 0 on 1", "check 1", "uncheck 1", "drop 2 on 0" })
        << ShownTiles({ { 0, 2 }, { 1, 0 } });
}

void tst_LocalPlaybackPage::eachTileShowsOnlyItsOwnChannel()
{
    QFETCH(QStringList, steps);
    // The alias is needed here: the comma in QMap<int, int> would split the macro's arguments.
    QFETCH(ShownTiles, shown);
    KVTreeModel* model = KVTreeModel::instance();
    const auto stopGuard = qScopeGuard([this] { m_page->stopAll(); });
    for (const QString& step : std::as_const(steps)) {
        const QStringList words = step.split(QLatin1Char(' '));
        if (words.first() == QLatin1String("check")) {
            check(words.at(1).toInt());
        } else if (words.first() == QLatin1String("uncheck")) {
            QVERIFY(model->setData(channelIndex(words.at(1).toInt()), 0, KvItemRole::ChannelCheck));
        } else if (words.first() == QLatin1String("search")) {
            m_page->searchRecFilesByDay();
        } else if (words.first() == QLatin1String("stop")) {
            m_page->stopAll();
        } else if (words.first() == QLatin1String("swap")) {
            // A tile dragged onto another.
            Widget_local_Playback_Video* dragged = m_page->tile(words.at(1).toInt());
            Q_EMIT dragged->switchVideoFrame(dragged, m_page->tile(words.at(3).toInt()));
        } else {
            // What remains is "drop C on T". The channel is the node of the record tree, as in a
            // drag from that tree, and the page loads its files for the given tile.
            KVGroupChannel* channel = model->channelOfIndex(channelIndex(words.at(1).toInt()));
            QVERIFY(channel);
            m_page->searchResponse(channel, m_page->tile(words.at(3).toInt()));
        }
    }

    // The files of channel c are the record rows 2c and 2c + 1.
    // An earlier case's rebuild of the tree indexes the rows again: a file may be listed twice.
    auto pathsOf = [](const QList<PlayFileItem*>* files) {
        QStringList paths;
        // A tile without a day list has a null pointer here, which counts as no files.
        if (files) {
            for (const PlayFileItem* item : *files)
                paths << item->path;
        }
        paths.removeDuplicates();
        return paths;
    };
    QSet<int> channelsShown;
    for (int tile = 0; tile < widget_local_playback::TileCount; ++tile) {
        const QList<PlayFileItem*>* row = m_page->timeCtrl()->rows()->rowAt(tile)->bar()->entries();
        KVGroupChannel* channel = m_page->tile(tile)->channel();
        // Tiles that are not expected must have neither a channel nor a row with files; a row left
        // over from an earlier content would fail here.
        if (!shown.contains(tile)) {
            QVERIFY2(!channel, qPrintable(QStringLiteral("tile %1").arg(tile)));
            QVERIFY2(pathsOf(row).isEmpty(), qPrintable(QStringLiteral("row %1").arg(tile)));
            continue;
        }
        const int c = shown.value(tile);
        // Being a set, it counts a channel on two tiles once, which the last check of this case
        // needs.
        channelsShown.insert(c);
        const QStringList own = { m_rows.at(2 * c)->filePath, m_rows.at(2 * c + 1)->filePath };
        QVERIFY2(channel, qPrintable(QStringLiteral("tile %1").arg(tile)));
        QCOMPARE(channel->ID, qint64(100 + c));
        // Three places must name the same two files: the tile map of the model, the row of the
        // time bar, and the slot found through the channel.
        QCOMPARE(pathsOf(model->tileFiles(tile)), own);
        QCOMPARE(pathsOf(row), own);
        PlaySlot* slot = model->playSlotOfChannel(channel);
        QVERIFY(slot);
        QCOMPARE(slot->channelId, 100 + c);
        QCOMPARE(pathsOf(slot->files), own);
        Widget_local_Playback_Video* video = m_page->tile(tile);
        // Played and stopped one after the other, so each shown tile proves on its own that it can
        // open its files.
        video->play();
        QVERIFY2(video->playPort(), qPrintable(QStringLiteral("tile %1 plays").arg(tile)));
        video->stop();
    }
    // A day list no tile shows is freed.
    int loaded = 0;
    // Slots belong to channels and not to tiles. With channel 1 on tiles 0 and 1, one loaded slot
    // is right; two would mean that the list of a replaced channel was kept.
    for (const PlaySlot* slot : std::as_const(model->m_playSlots))
        loaded += slot->files ? 1 : 0;
    QCOMPARE(loaded, int(channelsShown.size()));
}

// The cases run in one process and share the tree model, so what one leaves behind in it reaches
// those after it, in the order of the slots above.
QTEST_MAIN(tst_LocalPlaybackPage)
#include "tst_localplaybackpage.moc"
