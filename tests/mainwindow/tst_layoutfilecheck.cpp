/*
 * Checks that a saved window layout survives both damage and interruption. The damage rows write
 * INI text, load it through the fixture, pass it to LayoutFileCheck::checked and compare the whole
 * result with an expected list of WindowStatus. The save tests write with saveLayoutFile and read
 * back with loadLayoutFile, one of them breaking off the save through the static hook
 * s_beforeReplace. That hook is shared by the tests, so cleanup() clears it after each of them.
 */
#include "kvlayoutfixture.h"
#include "kvtestsupport.h"
#include "mainwindow/layoutfilecheck.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using KvTest::sampleLayout;

namespace {

// Has to differ from sampleLayout(): the save tests tell the new file from the old one by
// comparing with these two layouts, and equal ones would pass whichever was on disk.
QList<WindowStatus> otherLayout()
{
    // Filled by position: page type, a flag, order, page states, map ids. A field added in the
    // middle of ViewStatus shifts the values here and in the helpers below.
    const ViewStatus log { ViewStatus::ViewTypeLog, true, 0, {}, {} };
    return { { QRect(10, 20, 1024, 768), false, true, true, 0, { log } } };
}

// One main window holding one page, the page's lines given after "1\view_status\1\".
QByteArray onePage(const QByteArray& pageLines)
{
    QByteArray ini = "[window_status]\nsize=1\n1\\isMainWindow=true\n1\\view_status\\size=1\n";
    // Text that ends in a newline splits into a last empty piece: "viewType=4\n" gives
    // "viewType=4" and "". Skipping it keeps a bare prefix without a key out of the file.
    for (const QByteArray& line : pageLines.split('\n')) {
        if (!line.isEmpty())
            ini += "1\\view_status\\1\\" + line + "\n";
    }
    return ini;
}

// A live-view page whose page state has the lines given after "mainview_status\1\".
QByteArray liveViewPage(const QByteArray& stateLines)
{
    // The prefixes nest: "screenIndex=40" becomes "mainview_status\1\screenIndex=40" here and gets
    // "1\view_status\1\" in front from onePage(). QSettings arrays count from 1 and are read by
    // their size line.
    QByteArray page = "viewType=1\nmainview_status\\size=1\n";
    for (const QByteArray& line : stateLines.split('\n')) {
        if (!line.isEmpty())
            page += "mainview_status\\1\\" + line + "\n";
    }
    return onePage(page);
}

// The null rectangle and the 0 are what a file without windowGeometry and maxTabIndex lines must
// load as.
WindowStatus mainWindowWith(const QList<ViewStatus>& views)
{
    return { QRect(), false, false, true, 0, views };
}

ViewStatus liveViewWith(const MainViewStatus& state)
{
    return { ViewStatus::ViewTypeMainView, false, 0, { state }, {} };
}

// The page state of a page that saved nothing but its defaults.
MainViewStatus defaultState()
{
    // The interval is the one default not written as 0: a page without that line starts at
    // firstSwitchInterval, as does a page whose saved interval is refused.
    return { 0, 0, 0, LayoutFileCheck::firstSwitchInterval, 0, 0, {} };
}

// A type of its own, so that the catch in the save test takes nothing but the throw from the hook.
struct DiedWhileSaving
{
};

} // namespace

class tst_LayoutFileCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void savedLayoutPassesUnchanged();
    void damagedFilesAreCheckedOnLoad_data();
    void damagedFilesAreCheckedOnLoad();
    void tabsComeBackInTheirSavedOrder_data();
    void tabsComeBackInTheirSavedOrder();
    void clientDyingWhileSavingLeavesThePreviousLayout();
    void saveReplacesTheLayoutWhole();

private:
    QList<WindowStatus> loadChecked(const QByteArray& content);
    static QString layoutPath();

    KvTest::LayoutFiles m_files;
};

// A failed check here makes Qt Test skip the test functions, so none of them runs on an invalid
// m_files.
void tst_LayoutFileCheck::initTestCase()
{
    KvTest::setUpIdentity();
    QVERIFY(m_files.isValid());
}

void tst_LayoutFileCheck::cleanup()
{
    // The hook captures a local of its test by reference. Qt Test calls cleanup() after a failed
    // test too, so a later save cannot run a hook whose test has already returned.
    LayoutFileSave::s_beforeReplace = nullptr;
}

QString tst_LayoutFileCheck::layoutPath()
{
    // Has to name the place saveLayoutFile() writes to; if the two part, the directory listing in
    // saveReplacesTheLayoutWhole() fails.
    return QDir(KvTest::homePath()).absoluteFilePath(".config/kelvomar/Orvik/statusConfig.ini");
}

QList<WindowStatus> tst_LayoutFileCheck::loadChecked(const QByteArray& content)
{
    return LayoutFileCheck::checked(m_files.load(content));
}

void tst_LayoutFileCheck::savedLayoutPassesUnchanged()
{
    // The other direction of the check: values that are in range must come out as they went in, or
    // a good layout would change at each load.
    QCOMPARE(LayoutFileCheck::checked(sampleLayout()), sampleLayout());
}

void tst_LayoutFileCheck::damagedFilesAreCheckedOnLoad_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QList<WindowStatus>>("expected");

    // Of three pages typed 40, 4 and -1 only the second is known. The page state saved with the
    // first must go with it and not slip over to the page that stays.
    const ViewStatus log { ViewStatus::ViewTypeLog, false, 0, {}, {} };
    QTest::newRow("unknown view type left out")
        << QByteArray("[window_status]\nsize=1\n1\\isMainWindow=true\n1\\view_status\\size=3\n"
                      "1\\view_status\\1\\viewType=40\n1\\view_status\\1\\mainview_status\\size=1\n"
                      "1\\view_status\\2\\viewType=4\n1\\view_status\\3\\viewType=-1\n")
        << QList<WindowStatus> { mainWindowWith({ log }) };

    // 17 is the last layout kept; 18 and 40 both become noGridLayout. The page itself stays, so a
    // bad layout number does not cost the operator the tab.
    MainViewStatus noLayout = defaultState();
    noLayout.screenIndex = LayoutFileCheck::noGridLayout;
    QTest::newRow("layout 40") << liveViewPage("screenIndex=40\n")
                               << QList<WindowStatus> { mainWindowWith({ liveViewWith(noLayout) }) };
    QTest::newRow("layout 18") << liveViewPage("screenIndex=18\n")
                               << QList<WindowStatus> { mainWindowWith({ liveViewWith(noLayout) }) };
    MainViewStatus lastLayout = defaultState();
    lastLayout.screenIndex = 17;
    QTest::newRow("layout 17 kept") << liveViewPage("screenIndex=17\n")
                                    << QList<WindowStatus> { mainWindowWith({ liveViewWith(lastLayout) }) };

    // The stream values are channel, tile, selected, sound. 127 is the last tile kept; an entry
    // with tile 2147483647 or -1 is dropped whole, not moved to a tile inside the range.
    MainViewStatus oneTile = defaultState();
    oneTile.streams = { { 77, 127, 0, 0 } };
    QTest::newRow("huge tile index left out")
        << liveViewPage("stream_status\\size=3\nstream_status\\1\\groupChannelID=5\n"
                        "stream_status\\1\\videoIndex=2147483647\nstream_status\\2\\groupChannelID=6\n"
                        "stream_status\\2\\videoIndex=-1\nstream_status\\3\\groupChannelID=77\n"
                        "stream_status\\3\\videoIndex=127\n")
        << QList<WindowStatus> { mainWindowWith({ liveViewWith(oneTile) }) };
    // 128 is one past the last tile and goes back to 0, not down to 127.
    QTest::newRow("page start beyond the grid") << liveViewPage(
        "screenBeginIndex=128\n") << QList<WindowStatus> { mainWindowWith({ liveViewWith(defaultState()) }) };

    QTest::newRow("interval 9") << liveViewPage("autoSwitchInterval=9\n")
                                << QList<WindowStatus> { mainWindowWith({ liveViewWith(defaultState()) }) };
    MainViewStatus lastInterval = defaultState();
    lastInterval.autoSwitchInterval = 5;
    QTest::newRow("interval 5 kept") << liveViewPage(
        "autoSwitchInterval=5\n") << QList<WindowStatus> { mainWindowWith({ liveViewWith(lastInterval) }) };

    // Values other than 0, such as 7, -1 and 2, all become 1. A page has one selected tile, so the
    // first entry keeps its mark and the second loses it, while sound may stay on for both.
    MainViewStatus flags = defaultState();
    flags.isScreenEnlarge = 1;
    flags.autoSwitchIndependent = 1;
    flags.autoSwitchIsOn = 1;
    flags.streams = { { 8, 0, 1, 1 }, { 9, 1, 0, 1 } };
    QTest::newRow("flags other than 0 and 1, two selected tiles")
        << liveViewPage("isScreenEnlarge=7\nautoSwitchIndependent=-1\nautoSwitchIsOn=2\n"
                        "stream_status\\size=2\nstream_status\\1\\groupChannelID=8\n"
                        "stream_status\\1\\isCurSelected=3\nstream_status\\1\\isSoundOn=9\n"
                        "stream_status\\2\\groupChannelID=9\nstream_status\\2\\videoIndex=1\n"
                        "stream_status\\2\\isCurSelected=1\nstream_status\\2\\isSoundOn=1\n")
        << QList<WindowStatus> { mainWindowWith({ liveViewWith(flags) }) };

    // Channels 8 and 9 both claim tile 2: the first in the file keeps it. The third entry has tile
    // 3 to itself but channel 0, so it goes as well.
    MainViewStatus firstOfTile = defaultState();
    firstOfTile.streams = { { 8, 2, 0, 0 } };
    QTest::newRow("one tile twice, a tile of no channel")
        << liveViewPage("stream_status\\size=3\nstream_status\\1\\groupChannelID=8\n"
                        "stream_status\\1\\videoIndex=2\nstream_status\\2\\groupChannelID=9\n"
                        "stream_status\\2\\videoIndex=2\nstream_status\\3\\groupChannelID=0\n"
                        "stream_status\\3\\videoIndex=3\n")
        << QList<WindowStatus> { mainWindowWith({ liveViewWith(firstOfTile) }) };

    // Page states belong to live-view pages and map ids to map pages; on a log page both lists
    // must come out empty, whatever the file holds.
    QTest::newRow("page state and map on a log page") << onePage(
        "viewType=4\nmainview_status\\size=1\nEmap_status\\size=1\nEmap_status\\1\\emapIDIndex=3\n")
                                                      << QList<WindowStatus> { mainWindowWith({ log }) };
    const ViewStatus map { ViewStatus::ViewTypeEmap, false, 0, {}, { 3 } };
    QTest::newRow("map page with two maps") << onePage(
        "viewType=8\nEmap_status\\size=2\nEmap_status\\1\\emapIDIndex=3\n"
        "Emap_status\\2\\emapIDIndex=4\n") << QList<WindowStatus> { mainWindowWith({ map }) };
    // -1 is the lowest map id and the fallback. Text that is no number must also end there, not as
    // the 0 a failed conversion returns, nor as the 3 that "3rd floor" begins with.
    const ViewStatus mapList { ViewStatus::ViewTypeEmap, false, 0, {}, { -1 } };
    QTest::newRow("map id below the list's")
        << onePage("viewType=8\nEmap_status\\size=1\nEmap_status\\1\\emapIDIndex=-40\n")
        << QList<WindowStatus> { mainWindowWith({ mapList }) };
    QTest::newRow("map id that is not a number")
        << onePage("viewType=8\nEmap_status\\size=1\nEmap_status\\1\\emapIDIndex=3rd floor\n")
        << QList<WindowStatus> { mainWindowWith({ mapList }) };
    QTest::newRow("empty map id")
        << onePage("viewType=8\nEmap_status\\size=1\nEmap_status\\1\\emapIDIndex=\n")
        << QList<WindowStatus> { mainWindowWith({ mapList }) };
    // A lone page can stand at position 0 only, so the smallest and the largest int both end
    // there.
    const ViewStatus firstTab { ViewStatus::ViewTypeLog, false, 0, {}, {} };
    QTest::newRow("order outside every window")
        << onePage("viewType=4\norder=-2147483648\n") << QList<WindowStatus> { mainWindowWith({ firstTab }) };
    QTest::newRow("order beyond the last tab")
        << onePage("viewType=4\norder=2147483647\n") << QList<WindowStatus> { mainWindowWith({ firstTab }) };

    // maxTabIndex is an index, hence the limit less one. The rectangle's right edge comes to
    // -2147483648 + 2147483647 - 1 = -2; the window loses its geometry altogether and is expected
    // with a null rectangle.
    WindowStatus farAway = mainWindowWith({});
    farAway.maxTabIndex = LayoutFileLimits::viewsPerWindow - 1;
    QTest::newRow("window beyond every screen, tab count past the limit")
        << QByteArray("[window_status]\nsize=1\n1\\isMainWindow=true\n1\\maxTabIndex=2147483647\n"
                      "1\\windowGeometry=@Rect(-2147483648 -2147483648 2147483647 2147483647)\n")
        << QList<WindowStatus> { farAway };
    // The count -9 comes up to -1, not to 0. The window ends at x = -1900 + 1280 - 1 = -621, left
    // of a primary screen that starts at 0.
    WindowStatus noTabs = mainWindowWith({});
    noTabs.maxTabIndex = -1;
    // Saved on a screen left of the primary one that is gone now: it comes back onto the primary
    // screen's work area, its title bar where the operator can grab it.
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    // Only the position changes; the saved size stays. The corner is asked of the screen at run
    // time, so the row holds on displays with another size or panel.
    noTabs.windowGeometry = QRect(work.topLeft(), QSize(1280, 1024));
    QTest::newRow("window left of the primary screen, negative tab count") << QByteArray(
        "[window_status]\nsize=1\n1\\isMainWindow=true\n1\\maxTabIndex=-9\n"
        "1\\windowGeometry=@Rect(-1900 0 1280 1024)\n") << QList<WindowStatus> { noTabs };
}

void tst_LayoutFileCheck::damagedFilesAreCheckedOnLoad()
{
    QFETCH(QByteArray, content);
    QFETCH(QList<WindowStatus>, expected);
    QCOMPARE(loadChecked(content), expected);
}

void tst_LayoutFileCheck::tabsComeBackInTheirSavedOrder_data()
{
    QTest::addColumn<QList<int>>("orders");
    QTest::addColumn<QList<int>>("sorted");
    QTest::newRow("in order") << QList<int> { 0, 1, 2 } << QList<int> { 0, 1, 2 };
    QTest::newRow("reversed") << QList<int> { 2, 1, 0 } << QList<int> { 0, 1, 2 };
    // Sorting moves the pages and leaves their order values alone: 3, 0, 5 becomes 0, 3, 5 and is
    // not renumbered to 0, 1, 2.
    QTest::newRow("rotated") << QList<int> { 1, 2, 0 } << QList<int> { 0, 1, 2 };
    // A position no page claims keeps what stands there.
    QTest::newRow("gap") << QList<int> { 3, 0, 5 } << QList<int> { 0, 3, 5 };
    QTest::newRow("same order twice") << QList<int> { 1, 1, 0 } << QList<int> { 0, 1, 1 };
}

void tst_LayoutFileCheck::tabsComeBackInTheirSavedOrder()
{
    QFETCH(QList<int>, orders);
    QFETCH(QList<int>, sorted);
    QList<ViewStatus> views;
    for (int order : orders)
        views.append(ViewStatus { ViewStatus::ViewTypeLog, false, order, {}, {} });
    LayoutFileCheck::sortByOrder(views);
    QList<int> result;
    for (const ViewStatus& view : views)
        result.append(view.order);
    QCOMPARE(result, sorted);
}

void tst_LayoutFileCheck::clientDyingWhileSavingLeavesThePreviousLayout()
{
    // The previous layout must be on disk and readable first, or there would be nothing for the
    // broken save to leave intact.
    saveLayoutFile(sampleLayout());
    QCOMPARE(loadLayoutFile(), sampleLayout());

    bool reached = false;
    // A failing QCOMPARE in here returns from the lambda only. The throw is then not reached, the
    // save goes on, and the check of died below fails the test too.
    LayoutFileSave::s_beforeReplace = [&reached](const QString& newPath, const QString&) {
        reached = true;
        // The new layout is complete on disk, the previous one untouched beside it.
        QSettings written(newPath, QSettings::IniFormat);
        QCOMPARE(loadLayoutFile(written), otherLayout());
        QCOMPARE(loadLayoutFile(), sampleLayout());
        // Stands for the end of the process: the code after the hook does not run. Destructors
        // still do, as the exception unwinds through saveLayoutFile().
        throw DiedWhileSaving();
    };
    bool died = false;
    try {
        saveLayoutFile(otherLayout());
    } catch (const DiedWhileSaving&) {
        died = true;
    }
    QVERIFY(reached);
    QVERIFY(died);
    QCOMPARE(loadLayoutFile(), sampleLayout());

    // The next save completes over what the dead one left.
    LayoutFileSave::s_beforeReplace = nullptr;
    saveLayoutFile(otherLayout());
    QCOMPARE(loadLayoutFile(), otherLayout());
}

// Two saves in a row, since the second has to replace the file and not add to it: a key of the
// first layout left behind would show in the comparison or in a later load.
void tst_LayoutFileCheck::saveReplacesTheLayoutWhole()
{
    saveLayoutFile(sampleLayout());
    saveLayoutFile(otherLayout());
    QCOMPARE(loadLayoutFile(), otherLayout());
    const QFileInfo layout(layoutPath());
    // Nothing of the save is left beside the layout file.
    QCOMPARE(QDir(layout.absolutePath()).entryList(QDir::Files), QStringList { layout.fileName() });
    // The mask drops the owner's bits and leaves the six others to be zero: mode 0600 passes, 0640
    // fails with ReadGroup left over.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(QFile::permissions(layout.absoluteFilePath()) & others, QFileDevice::Permissions());
}

// The test class is defined in this source file, so its moc output has to be included below it,
// where the class is complete.
QTEST_MAIN(tst_LayoutFileCheck)
#include "tst_layoutfilecheck.moc"
