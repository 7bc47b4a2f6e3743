/*
 * Tests how a window layout is saved to and read back from an INI settings file. Tests that need a
 * well-formed file save the sample layout through a QSettings object in an inner scope, then open
 * the path again to compare the records, the raw keys or the file permissions. The others feed
 * handwritten or damaged text through loadContent and check either the exact records that come
 * back or just their bounds. Two helpers support the bound checks: one counts records over all
 * levels, the other names the first limit exceeded.
 */
#include "kvlayoutfixture.h"
#include "kvtestsupport.h"
#include "mainwindow/windowstatus.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <climits>

using KvTest::sampleLayout;

namespace {

// Adds up records at all levels: windows, pages, live views, maps and tiles. One window with one
// page, one live view and four tiles counts 1 + 1 + 1 + 4 = 7. The total is what
// LayoutFileLimits::elements is compared with.
int elementCount(const QList<WindowStatus>& windows)
{
    int count = int(windows.size());
    for (const WindowStatus& window : windows) {
        count += int(window.views.size());
        for (const ViewStatus& view : window.views) {
            count += int(view.mainViews.size() + view.emapIds.size());
            for (const MainViewStatus& mainView : view.mainViews)
                count += int(mainView.streams.size());
        }
    }
    return count;
}

// Empty when every array and the whole stay within what the reader promises.
QString limitBroken(const QList<WindowStatus>& windows)
{
    // Returns at the first limit exceeded, outermost array first, so the text names a single array
    // and its actual size. Callers compare the result with an empty string, which puts that text
    // into the failure message.
    if (windows.size() > LayoutFileLimits::windows)
        return QStringLiteral("%1 windows").arg(windows.size());
    for (const WindowStatus& window : windows) {
        if (window.views.size() > LayoutFileLimits::viewsPerWindow)
            return QStringLiteral("%1 views").arg(window.views.size());
        for (const ViewStatus& view : window.views) {
            if (view.mainViews.size() > LayoutFileLimits::mainViewsPerView)
                return QStringLiteral("%1 live views").arg(view.mainViews.size());
            if (view.emapIds.size() > LayoutFileLimits::emapIdsPerView)
                return QStringLiteral("%1 maps").arg(view.emapIds.size());
            for (const MainViewStatus& mainView : view.mainViews) {
                if (mainView.streams.size() > LayoutFileLimits::streamsPerMainView)
                    return QStringLiteral("%1 tiles").arg(mainView.streams.size());
            }
        }
    }
    // The whole needs its own check: arrays that each keep within their limit can still multiply
    // to more than the total allows.
    if (elementCount(windows) > LayoutFileLimits::elements)
        return QStringLiteral("%1 elements").arg(elementCount(windows));
    return QString();
}

// A file in which every array, at every level and in every element the limits let the reader
// reach, claims the largest count there is.
QByteArray everyCountAtItsLargest()
{
    // 2147483647 is the largest 32-bit int. The text holds nothing but size keys, so whatever
    // records the reader creates from it have default fields.
    QByteArray ini = "[window_status]\nsize=2147483647\n";
    // Settings arrays number their elements from 1, so the loops run from 1 up to and including
    // the limit. Starting at 0 would write keys that no array element reads.
    for (int w = 1; w <= LayoutFileLimits::windows; ++w) {
        const QByteArray window = QByteArray::number(w) + "\\view_status\\";
        ini += window + "size=2147483647\n";
        for (int v = 1; v <= LayoutFileLimits::viewsPerWindow; ++v) {
            const QByteArray view = window + QByteArray::number(v) + "\\";
            ini += view + "Emap_status\\size=2147483647\n";
            ini += view + "mainview_status\\size=2147483647\n";
            for (int m = 1; m <= LayoutFileLimits::mainViewsPerView; ++m)
                ini += view + "mainview_status\\" + QByteArray::number(m)
                    + "\\stream_status\\size=2147483647\n";
        }
    }
    return ini;
}

} // namespace

class tst_WindowStatus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this slot once before the others, and runs none of them if it fails.
    void initTestCase();
    void roundTripKeepsEveryField();
    void fileLaysTheRecordsOutInNestedArrays();
    void saveRewritesTheFileFromScratch();
    void missingKeysGiveDefaults();
    void layoutFileIsTheUsersAlone();

    // Qt Test pairs a slot with the one of the same name plus _data: the latter fills the table,
    // then the test runs once for each row. Renaming one without the other breaks the pair.
    void hostileCountsStayBounded_data();
    void hostileCountsStayBounded();
    void damagedFilesGiveWhatTheyHold_data();
    void damagedFilesGiveWhatTheyHold();
    void everyTruncationOfASavedFileLoads();
    void everyDamagedByteOfASavedFileLoads();

private:
    QString newPath();
    QList<WindowStatus> loadContent(const QByteArray& content);
    QByteArray savedSample();

    // Shared by the whole run; initTestCase checks that it is valid before a test asks it for a
    // path.
    KvTest::LayoutFiles m_files;
};

void tst_WindowStatus::initTestCase()
{
    KvTest::setUpIdentity();
    QVERIFY(m_files.isValid());
}

QString tst_WindowStatus::newPath()
{
    return m_files.newPath();
}

QList<WindowStatus> tst_WindowStatus::loadContent(const QByteArray& content)
{
    return m_files.load(content);
}

// Gives the raw bytes of a saved sample layout, for tests that cut or alter them. If the file
// can't be opened the result is empty, so callers must check for that before looping over it.
QByteArray tst_WindowStatus::savedSample()
{
    const QString path = newPath();
    {
        // Leaving this scope destroys the settings object, which writes out pending changes. QFile
        // reads the disk directly and would miss anything still held in memory.
        QSettings settings(path, QSettings::IniFormat);
        saveLayoutFile(settings, sampleLayout());
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void tst_WindowStatus::roundTripKeepsEveryField()
{
    const QString path = newPath();
    {
        QSettings settings(path, QSettings::IniFormat);
        saveLayoutFile(settings, sampleLayout());
    }
    QSettings settings(path, QSettings::IniFormat);
    QCOMPARE(loadLayoutFile(settings), sampleLayout());
}

// Pins the key names and nesting themselves. A round trip alone would still pass if writer and
// reader changed a key together, while files saved earlier would no longer load.
void tst_WindowStatus::fileLaysTheRecordsOutInNestedArrays()
{
    const QString path = newPath();
    {
        QSettings settings(path, QSettings::IniFormat);
        saveLayoutFile(settings, sampleLayout());
    }
    QSettings file(path, QSettings::IniFormat);
    QCOMPARE(file.value("window_status/size").toInt(), 2);
    QCOMPARE(file.value("window_status/1/windowGeometry").toRect(), QRect(448, 156, 1024, 768));
    // Compared as text, because toBool would also accept other spellings such as 1.
    QCOMPARE(file.value("window_status/2/isFullScreen").toString(), QStringLiteral("true"));
    QCOMPARE(file.value("window_status/2/isMainWindow").toString(), QStringLiteral("false"));
    QCOMPARE(file.value("window_status/1/maxTabIndex").toInt(), 2);
    QCOMPARE(file.value("window_status/1/view_status/size").toInt(), 3);
    QCOMPARE(file.value("window_status/1/view_status/2/viewType").toInt(), 1);
    QCOMPARE(file.value("window_status/1/view_status/2/mainview_status/1/screenIndex").toInt(), 15);
    QCOMPARE(file.value("window_status/1/view_status/2/mainview_status/1/stream_status/size").toInt(), 2);
    // 1099511627781 is 2^40 + 5, so it does not fit in 32 bits; cut down to an int it would come
    // back as 5. Comparing the text shows that all digits reach the file.
    QCOMPARE(file.value("window_status/1/view_status/2/mainview_status/1/stream_status/1/groupChannelID")
                 .toString(),
        QStringLiteral("1099511627781"));
    QCOMPARE(file.value("window_status/1/view_status/3/Emap_status/1/emapIDIndex").toInt(), -1);
    // Every page carries both nested arrays, empty where its kind has no such state.
    QVERIFY(file.contains("window_status/2/view_status/1/mainview_status/size"));
    QCOMPARE(file.value("window_status/2/view_status/1/mainview_status/size").toInt(), 0);
    QVERIFY(file.contains("window_status/2/view_status/1/Emap_status/size"));
    QCOMPARE(file.value("window_status/2/view_status/1/Emap_status/size").toInt(), 0);
}

// Seeds the file with leftovers, saves over them and checks that they are gone. The sample has two
// windows, so the third one must vanish along with the unrelated key.
void tst_WindowStatus::saveRewritesTheFileFromScratch()
{
    const QString path = newPath();
    {
        QSettings older(path, QSettings::IniFormat);
        older.setValue("old/key", 1);
        older.setValue("window_status/size", 3);
        older.setValue("window_status/3/isMainWindow", true);
        // This key sits inside a page that the new save writes as well, so overwriting keys one by
        // one would leave it behind.
        older.setValue("window_status/1/view_status/1/oldKey", 5);
    }
    {
        QSettings settings(path, QSettings::IniFormat);
        saveLayoutFile(settings, sampleLayout());
    }
    QSettings file(path, QSettings::IniFormat);
    QVERIFY(!file.contains("old/key"));
    QVERIFY(!file.contains("window_status/3/isMainWindow"));
    QVERIFY(!file.contains("window_status/1/view_status/1/oldKey"));
    QCOMPARE(loadLayoutFile(file), sampleLayout());
}

// The text gives just the four array sizes, each 1. That yields one window, page, live view and
// tile, with all their fields missing and thus at their defaults.
void tst_WindowStatus::missingKeysGiveDefaults()
{
    const QList<WindowStatus> windows
        = loadContent("[window_status]\nsize=1\n1\\view_status\\size=1\n"
                      "1\\view_status\\1\\mainview_status\\size=1\n"
                      "1\\view_status\\1\\mainview_status\\1\\stream_status\\size=1\n");
    QCOMPARE(windows.size(), 1);
    const WindowStatus& window = windows.first();
    QVERIFY(!window.windowGeometry.isValid());
    QCOMPARE(window,
        (WindowStatus { QRect(), false, false, false, 0,
            { ViewStatus {
                0, false, 0, { MainViewStatus { 0, 0, 0, 0, 0, 0, { StreamStatus {} } } }, {} } } }));
}

// Uses the overloads without a settings argument, which choose the file themselves. The path built
// here must match their choice, or the permission checks would look at the wrong file.
void tst_WindowStatus::layoutFileIsTheUsersAlone()
{
    const QString path = QDir(KvTest::homePath()).absoluteFilePath(".config/kelvomar/Orvik/statusConfig.ini");
    // A file left by an earlier test or run would make the next check, that a missing file loads
    // as an empty list, fail.
    QFile::remove(path);
    QVERIFY(loadLayoutFile().isEmpty());

    // A file that others could read, as an older client may have left it.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    {
        QFile older(path);
        QVERIFY(older.open(QIODevice::WriteOnly));
        older.write("[old]\nkey=1\n");
    }
    // Adds the read bits explicitly, since the process umask may have withheld them when the file
    // was created. Without them the later check could pass even if saving never narrowed the
    // permissions.
    QVERIFY(QFile::setPermissions(
        path, QFile::permissions(path) | QFileDevice::ReadGroup | QFileDevice::ReadOther));

    saveLayoutFile(sampleLayout());
    // Has to come before the permission check: a missing file reports no permissions at all and
    // would pass it.
    QVERIFY(QFile::exists(path));
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(QFile::permissions(path) & others, QFileDevice::Permissions());
    QCOMPARE(loadLayoutFile(), sampleLayout());
}

void tst_WindowStatus::hostileCountsStayBounded_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("windows");
    // The total as elementCount gives it, windows included. A row expecting one window and no
    // pages therefore has 1 here, not 0.
    QTest::addColumn<int>("elements");

    // No window has a page count, so each of them is empty and the total equals the number of
    // windows.
    QTest::newRow("window count beyond the limit") << QByteArray("[window_status]\nsize=2147483647\n")
                                                   << LayoutFileLimits::windows << LayoutFileLimits::windows;
    // The first window's pages alone claim more than the whole file may hold.
    QTest::newRow("every count beyond its limit")
        << everyCountAtItsLargest() << 1 << LayoutFileLimits::elements;
    // The 3 stands for the window, the page and the live view around the tiles; the claimed 100000
    // tiles are cut to the limit.
    QTest::newRow("tile count beyond the limit") << QByteArray(
        "[window_status]\nsize=1\n1\\view_status\\size=1\n1\\view_status\\1\\mainview_status\\size=1\n"
        "1\\view_status\\1\\mainview_status\\1\\stream_status\\size=100000\n")
                                                 << 1 << 3 + LayoutFileLimits::streamsPerMainView;
    QTest::newRow("negative window count") << QByteArray("[window_status]\nsize=-1\n") << 0 << 0;
    QTest::newRow("smallest int as count") << QByteArray("[window_status]\nsize=-2147483648\n") << 0 << 0;
    QTest::newRow("negative nested count")
        << QByteArray("[window_status]\nsize=1\n1\\view_status\\size=-5\n") << 1 << 1;
    // The settings class wraps a number past int instead of refusing it.
    QTest::newRow("count past int") << QByteArray("[window_status]\nsize=99999999999\n")
                                    << LayoutFileLimits::windows << LayoutFileLimits::windows;
    // 4294967295 is 2^32 - 1, which wraps to -1 and counts as none. The 99999999999 above wraps to
    // 1215752191 instead, still positive and far past the limit, so that row fills up to the
    // limit.
    QTest::newRow("count wrapping to -1") << QByteArray("[window_status]\nsize=4294967295\n") << 0 << 0;
    QTest::newRow("count in exponent form") << QByteArray("[window_status]\nsize=1e9\n") << 0 << 0;
    QTest::newRow("count is a word") << QByteArray("[window_status]\nsize=many\n") << 0 << 0;
    // QSettings splits an unquoted value at commas, so this arrives as a list of strings, which
    // converts to 0 rather than to 3.
    QTest::newRow("count is a list") << QByteArray("[window_status]\nsize=3, 4\n") << 0 << 0;
}

void tst_WindowStatus::hostileCountsStayBounded()
{
    QFETCH(QByteArray, content);
    QFETCH(int, windows);
    QFETCH(int, elements);
    const QList<WindowStatus> loaded = loadContent(content);
    QCOMPARE(loaded.size(), windows);
    QCOMPARE(elementCount(loaded), elements);
    // The total can be right while a single array is too long, so the limits of the separate
    // arrays are checked too.
    QCOMPARE(limitBroken(loaded), QString());
}

void tst_WindowStatus::damagedFilesGiveWhatTheyHold_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QList<WindowStatus>>("expected");

    QTest::newRow("empty file") << QByteArray() << QList<WindowStatus>();
    QTest::newRow("only white space") << QByteArray("\n\n   \n") << QList<WindowStatus>();
    QTest::newRow("no array") << QByteArray("[General]\nfoo=bar\n") << QList<WindowStatus>();
    QTest::newRow("section cut short") << QByteArray("[window_st") << QList<WindowStatus>();

    // Indexes are handed on as the file holds them; whoever uses one judges it.
    QTest::newRow("negative indexes")
        << QByteArray("[window_status]\nsize=1\n1\\maxTabIndex=-9\n1\\view_status\\size=1\n"
                      "1\\view_status\\1\\viewType=-3\n1\\view_status\\1\\order=-2147483648\n"
                      "1\\view_status\\1\\mainview_status\\size=1\n"
                      "1\\view_status\\1\\mainview_status\\1\\screenIndex=-7\n"
                      "1\\view_status\\1\\mainview_status\\1\\screenBeginIndex=-128\n"
                      "1\\view_status\\1\\mainview_status\\1\\stream_status\\size=1\n"
                      "1\\view_status\\1\\mainview_status\\1\\stream_status\\1\\videoIndex=-1\n"
                      "1\\view_status\\1\\mainview_status\\1\\stream_status\\1\\groupChannelID=-5\n")
        << QList<WindowStatus> { { QRect(), false, false, false, -9,
               { { -3, false, INT_MIN, { { -7, -128, 0, 0, 0, 0, { { -5, -1, 0, 0 } } } }, {} } } } };
    QTest::newRow("indexes past every range")
        << QByteArray("[window_status]\nsize=1\n1\\view_status\\size=1\n1\\view_status\\1\\viewType=12\n"
                      "1\\view_status\\1\\mainview_status\\size=1\n"
                      "1\\view_status\\1\\mainview_status\\1\\screenIndex=18\n"
                      "1\\view_status\\1\\mainview_status\\1\\autoSwitchInterval=2147483647\n"
                      "1\\view_status\\1\\mainview_status\\1\\stream_status\\size=1\n"
                      "1\\view_status\\1\\mainview_status\\1\\stream_status\\1\\videoIndex=2147483647\n")
        << QList<WindowStatus> { { QRect(), false, false, false, 0,
               { { 12, false, 0, { { 18, 0, 0, INT_MAX, 0, 0, { { 0, INT_MAX, 0, 0 } } } }, {} } } } };
    // With a size of 1 only element 1 is read. Its maxTabIndex of 1 must survive, and the 4, 5 and
    // 6 under the indexes 0, -1 and 2 must not show up.
    QTest::newRow("elements outside the count") << QByteArray(
        "[window_status]\nsize=1\n0\\maxTabIndex=4\n1\\maxTabIndex=1\n-1\\maxTabIndex=5\n"
        "2\\maxTabIndex=6\n") << QList<WindowStatus> { { QRect(), false, false, false, 1, {} } };
    QTest::newRow("values that are no numbers")
        << QByteArray("[window_status]\nsize=1\n1\\windowGeometry=wide\n1\\maxTabIndex=seven\n")
        << QList<WindowStatus> { { QRect(), false, false, false, 0, {} } };
    // The right edge is x + width - 1, here -2147483648 + 2147483647 - 1 = -2, so even these
    // extremes stay within int.
    QTest::newRow("rectangle at the ends of int")
        << QByteArray("[window_status]\nsize=1\n1\\windowGeometry=@Rect(-2147483648 -2147483648 2147483647 "
                      "2147483647)\n")
        << QList<WindowStatus> { { QRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX), false, false, false, 0, {} } };
    // Without the closing bracket the text is no rectangle to QSettings but a plain string, which
    // converts to the default QRect.
    QTest::newRow("rectangle cut short")
        << QByteArray("[window_status]\nsize=1\n1\\windowGeometry=@Rect(10 20")
        << QList<WindowStatus> { { QRect(), false, false, false, 0, {} } };
    // A serialised value that claims a list of four billion elements and holds none.
    QTest::newRow("variant claiming a huge list")
        << QByteArray(
               "[window_status]\nsize=1\n1\\windowGeometry=@Variant(\\0\\0\\0\\t\\0\\xff\\xff\\xff\\xf0)\n")
        << QList<WindowStatus> { { QRect(), false, false, false, 0, {} } };
    static const char withNuls[] = "[window_status]\nsize=1\n\0\0\0\n1\\maxTabIndex=3\n\0=\0\n";
    // The length is passed explicitly because a plain C string would end at the first NUL. The - 1
    // drops the terminator that the compiler adds to the literal.
    QTest::newRow("NUL bytes") << QByteArray(withNuls, sizeof withNuls - 1)
                               << QList<WindowStatus> { { QRect(), false, false, false, 3, {} } };
}

void tst_WindowStatus::damagedFilesGiveWhatTheyHold()
{
    QFETCH(QByteArray, content);
    QFETCH(QList<WindowStatus>, expected);
    QCOMPARE(loadContent(content), expected);
}

void tst_WindowStatus::everyTruncationOfASavedFileLoads()
{
    const QByteArray saved = savedSample();
    // An empty sample would let the loop below run zero times and the test pass without checking
    // anything.
    QVERIFY(!saved.isEmpty());
    QCOMPARE(loadContent(saved), sampleLayout());
    const int whole = elementCount(sampleLayout());
    // Starts with an empty file and stops one byte short of the whole, which the comparison above
    // has already covered.
    for (int length = 0; length < saved.size(); ++length) {
        const QList<WindowStatus> loaded = loadContent(saved.left(length));
        // Cutting a file short can drop digits of a count, never add any.
        QVERIFY2(elementCount(loaded) <= whole, qPrintable(QStringLiteral("cut at %1").arg(length)));
    }
}

// Loads the sample once for each position and replacement. Only the limits are checked, not the
// records, since a changed byte may rightly give another value: a count of 2 turned into 9 claims
// more elements than the sample has.
void tst_WindowStatus::everyDamagedByteOfASavedFileLoads()
{
    const QByteArray saved = savedSample();
    QVERIFY(!saved.isEmpty());
    // Characters that matter to the format or to a count: a newline splits an entry, a backslash
    // separates key levels or starts an escape, @ introduces a typed value, 9 enlarges a number
    // and - can make it negative.
    const char replacements[] = { '\0', '\n', '9', '-', '@', '\\' };
    for (int position = 0; position < saved.size(); ++position) {
        for (char replacement : replacements) {
            QByteArray damaged = saved;
            damaged[position] = replacement;
            const QString broken = limitBroken(loadContent(damaged));
            // The replacement is printed as its character code, because a NUL or newline would be
            // unreadable in the message.
            QVERIFY2(broken.isEmpty(),
                qPrintable(
                    QStringLiteral("byte %1 as %2: %3").arg(position).arg(int(replacement)).arg(broken)));
        }
    }
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc include that follows
// is required because the Q_OBJECT class is defined in this source file rather than in a header.
QTEST_GUILESS_MAIN(tst_WindowStatus)
#include "tst_windowstatus.moc"
