/*
 * Writes one-byte files into dated folders below a temporary directory and compares which of them
 * FileSearch lists, and in which order. Device id, channel id and time stamp are carried by the
 * file names alone, so the contents play no part. Each test that writes files uses a subfolder of
 * its own, which keeps its results free of the others' files. Only the last test fills the
 * database and creates the services, because it compares the files on disk with the devices and
 * channels of a loaded group tree.
 */
#include "kvdbexec.h"
#include "kvtestsupport.h"

#include "common/filesearch.h"
#include "common/kvdatabase.h"
#include "common/model_servicelocator.h"
#include "devices/filesearchlists.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupsmodel.h"
#include "widgets/model_msghelper.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The searches over the date folders of local files: day windows, names read from the right,
// roots in order, and the files of devices and channels that left the group tree.

namespace {

// Many names below spell this date out as 20310314, so a change here has to be made in those
// literals too.
const QDate Day1(2031, 3, 14);
const QStringList RecordFilter { QStringLiteral("*.264") };

// Builds a name in the shape the searches read: fileName(4, 40, "20310314100000") gives "Yard_Cam
// 1_5_4_40_20310314100000.264". The default for the leading part contains an underscore on
// purpose, so counting fields from the left would find the wrong ids.
QString fileName(qint64 deviceId, qint64 channelId, const QString& stamp,
    const QString& names = QStringLiteral("Yard_Cam 1"))
{
    return QStringLiteral("%1_5_%2_%3_%4.264").arg(names).arg(deviceId).arg(channelId).arg(stamp);
}

// Creates the root as well when it is absent, since mkpath() makes all parents and succeeds on an
// existing folder. The folder comes from the day passed in, not from the stamp in the name, so
// callers must keep the two in step.
bool touch(const QString& root, const QDate& day, const QString& name)
{
    const QString folder = QDir(root).filePath(day.toString(QStringLiteral("yyyyMMdd")));
    if (!QDir().mkpath(folder))
        return false;
    QFile file(QDir(folder).filePath(name));
    return file.open(QIODevice::WriteOnly) && file.write("x", 1) == 1;
}

// Keeps order and duplicates, so comparing the result also checks the order of the search.
QStringList names(const QStringList& paths)
{
    QStringList result;
    for (const QString& path : paths)
        result.append(QFileInfo(path).fileName());
    return result;
}

using KvDbTest::exec;

} // namespace

class tst_FileSearchLists : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void dayWindows_data();
    void dayWindows();
    void nullEndSearchesUpToNow();
    void deviceAndChannelSelect();
    void listedNames_data();
    void listedNames();
    void foldersListNamesFromTheRight();
    void rootsInTheirOrder();
    // Declared last and therefore run last, as Qt Test calls the slots in the order of
    // declaration. The tests above run before this one loads a tree.
    void unlistedFilesFollowTheTree();

private:
    QTemporaryDir m_root;
    // Empty until the last test creates the services; resetting it without that test having run
    // does nothing.
    std::unique_ptr<Model_ServiceLocator> m_locator;
};

void tst_FileSearchLists::initTestCase()
{
    QVERIFY(KvTest::setUpClient());
    QString error;
    QVERIFY2(KvTest::freshDatabase(&error), qPrintable(error));
    QVERIFY(m_root.isValid());
    // The day-window files: two on day 1, two on day 2, three on day 3.
    const struct
    {
        // Counted from Day1, so 0 is the day called day 1 above and 2 is day 3.
        int day;
        const char* time;
        const char* label;
    } files[] = { { 0, "080000", "a" }, { 0, "200000", "b" }, { 1, "000000", "c" }, { 1, "120000", "d" },
        { 2, "000000", "e" }, { 2, "000001", "f" }, { 2, "120000", "g" } };
    for (const auto& file : files) {
        const QDate day = Day1.addDays(file.day);
        // The entry { 1, "000000", "c" } becomes Yard_c_5_1_1_20310315000000.264 in the folder
        // 20310315. The label takes a fixed place in the name, from which dayWindows() reads it.
        const QString stamp = day.toString(QStringLiteral("yyyyMMdd")) + QLatin1String(file.time);
        QVERIFY(touch(m_root.filePath(QStringLiteral("days")), day,
            fileName(1, 1, stamp, QStringLiteral("Yard_%1").arg(QLatin1String(file.label)))));
    }
}

void tst_FileSearchLists::cleanupTestCase()
{
    m_locator.reset();
}

// Each row gives a window and the labels expected from it. The files lie at and around the window
// limits, so an error of one second or one day changes the string.
void tst_FileSearchLists::dayWindows_data()
{
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<QString>("found"); // labels of the files, in search order

    const auto at = [](int day, int h, int m, int s) { return QDateTime(Day1.addDays(day), QTime(h, m, s)); };
    QTest::newRow("same day: the two times") << at(0, 7, 0, 0) << at(0, 9, 0, 0) << QStringLiteral("a");
    QTest::newRow("same day, both ends included")
        << at(0, 8, 0, 0) << at(0, 20, 0, 0) << QStringLiteral("ab");
    // On the first day 08:00 is too early and 20:00 fits, giving b. The middle day gives c and d
    // in full. On the last day 00:00:00 and 00:00:01 fit and 12:00 is too late, giving e and f.
    QTest::newRow("several days: start to end of day, whole days, day start to end")
        << at(0, 12, 0, 0) << at(2, 6, 0, 0) << QStringLiteral("bcdef");
    // The last day still counts with its very first second: e at 00:00:00 is found, f one second
    // later is not.
    QTest::newRow("end at 00:00:00 on a later day")
        << at(0, 12, 0, 0) << at(2, 0, 0, 0) << QStringLiteral("bcde");
    // A reversed range finds nothing; the ends are not swapped, although files lie between them.
    QTest::newRow("start after end") << at(2, 0, 0, 0) << at(0, 23, 0, 0) << QString();
    // Missing date folders are passed over and leave the list empty.
    QTest::newRow("days without folders") << at(5, 0, 0, 0) << at(9, 0, 0, 0) << QString();
}

void tst_FileSearchLists::dayWindows()
{
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    QFETCH(QString, found);
    QStringList out;
    // With neither device nor channel given, the files are chosen by time and filter alone.
    FileSearch::searchChannelFiles(
        out, nullptr, nullptr, { m_root.filePath(QStringLiteral("days")) }, start, end, RecordFilter);
    QString labels;
    for (const QString& path : out) {
        QVERIFY(QFileInfo(path).isAbsolute());
        // "Yard_" fills the positions 0 to 4, so the label is at 5. Joining the labels checks
        // selection and order in one comparison.
        labels += QFileInfo(path).fileName().at(5); // "Yard_<label>_..."
    }
    QCOMPARE(labels, found);
}

// A null end stands for the current moment in both searches. The test needs one file shortly
// before now and one after it in the same date folder, so it is skipped around midnight.
void tst_FileSearchLists::nullEndSearchesUpToNow()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QTime time = now.time();
    if (time < QTime(0, 2) || time > QTime(23, 50))
        QSKIP("too close to midnight for a file before and one after now on the same day");
    const QString root = m_root.filePath(QStringLiteral("today"));
    const QString past = fileName(1, 1, now.addSecs(-60).toString(QStringLiteral("yyyyMMddhhmmss")));
    // Ten minutes ahead leaves room for a slow run: the file must still lie in the future when the
    // searches read the clock.
    const QString future = fileName(1, 1, now.addSecs(600).toString(QStringLiteral("yyyyMMddhhmmss")));
    QVERIFY(touch(root, now.date(), past));
    QVERIFY(touch(root, now.date(), future));
    QVERIFY(touch(root, now.date().addDays(-1),
        fileName(
            1, 1, now.date().addDays(-1).toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("120000"))));
    QStringList out;
    FileSearch::searchChannelFiles(out, nullptr, nullptr, { root },
        QDateTime(now.date().addDays(-1), QTime(0, 0)), QDateTime(), RecordFilter);
    // Two files are yesterday's and the one from a minute ago. The later one comes last, and the
    // future file is left out.
    QCOMPARE(out.size(), 2);
    QCOMPARE(QFileInfo(out.last()).fileName(), past);

    out.clear();
    // Starts today, so yesterday's file drops out. No device or channel in a loaded tree claims
    // the remaining files, which makes them unlisted.
    FileSearch::searchUnlistedFiles(
        out, { root }, QDateTime(now.date(), QTime(0, 0)), QDateTime(), RecordFilter);
    QCOMPARE(names(out), QStringList { past });
}

// Channel id 40 occurs under the devices 4 and 5, so filtering by device, by channel and by both
// gives three different results. All stamps are equal, which leaves the ids as the only
// difference.
void tst_FileSearchLists::deviceAndChannelSelect()
{
    const QString root = m_root.filePath(QStringLiteral("select"));
    const QString stamp = QStringLiteral("20310314100000");
    const QStringList all
        = { fileName(4, 40, stamp), fileName(4, 41, stamp), fileName(5, 40, stamp), fileName(5, 50, stamp) };
    for (const QString& name : all)
        QVERIFY(touch(root, Day1, name));
    KVGroupDevice device;
    device.ID = 4;
    KVGroupChannel channel(QStringLiteral("Cam"), 40, &device);
    channel.ID = 40;
    const QDateTime start(Day1, QTime(0, 0));
    const QDateTime end(Day1, QTime(23, 59, 59));

    QStringList out;
    FileSearch::searchChannelFiles(out, &device, nullptr, { root }, start, end, RecordFilter);
    QCOMPARE(names(out), (QStringList { all.at(0), all.at(1) }));
    out.clear();
    FileSearch::searchChannelFiles(out, &device, &channel, { root }, start, end, RecordFilter);
    QCOMPARE(names(out), QStringList { all.at(0) });
    out.clear();
    // Without a device the channel id alone decides, so the files of channel 40 are found under
    // both devices.
    FileSearch::searchChannelFiles(out, nullptr, &channel, { root }, start, end, RecordFilter);
    QCOMPARE(names(out), (QStringList { all.at(0), all.at(2) }));
    // The caller's list is appended to, never emptied.
    FileSearch::searchChannelFiles(out, nullptr, &channel, { root }, start, end, RecordFilter);
    // The same two files are added a second time: 2 + 2 = 4, with no removal of duplicates.
    QCOMPARE(out.size(), 4);
}

// Rows that are not listed carry zeros and a null time only to fill the columns; listedNames()
// doesn't compare them.
void tst_FileSearchLists::listedNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<qint64>("deviceId");
    QTest::addColumn<qint64>("channelId");
    QTest::addColumn<QTime>("time");

    // Read from the right, the parts are the stamp, then channel 7, then device 42. Whatever
    // stands before them may have any shape.
    QTest::newRow("plain") << QStringLiteral("Yard_Cam 1_5_42_7_20310314081530.264") << true << qint64(42)
                           << qint64(7) << QTime(8, 15, 30);
    // A counter may follow the stamp. The last field is then 001, and the stamp is the field
    // before it.
    QTest::newRow("counter suffix") << QStringLiteral("Yard_Cam 1_5_42_7_20310314081530_001.264") << true
                                    << qint64(42) << qint64(7) << QTime(8, 15, 30);
    // Dots and underscores in the leading part must not shift the ids; the last dot begins the
    // extension. The .png ending also shows that reading a name doesn't depend on the record
    // filter.
    QTest::newRow("names with '_' and '.'") << QStringLiteral("Door_A.1_Gate_B_5_9_123_20310314235959.png")
                                            << true << qint64(9) << qint64(123) << QTime(23, 59, 59);
    QTest::newRow("under 21 characters")
        << QStringLiteral("a_5_1_2_123456789.264") << false << qint64(0) << qint64(0) << QTime();
    QTest::newRow("no dot") << QStringLiteral("Yard_Cam 1_5_42_7_20310314081530") << false << qint64(0)
                            << qint64(0) << QTime();
    QTest::newRow("no underscore") << QStringLiteral("YardCam1542720310314081530.264") << false << qint64(0)
                                   << qint64(0) << QTime();
    QTest::newRow("letter in the stamp") << QStringLiteral("Yard_Cam 1_5_42_7_2031031408153x.264") << false
                                         << qint64(0) << qint64(0) << QTime();
    // Only ten digits, where the stamp needs fourteen for date and time.
    QTest::newRow("short stamp") << QStringLiteral("Yard_Cam 1_5_42_7_0314081530.264") << false << qint64(0)
                                 << qint64(0) << QTime();
    // Fourteen digits are not enough: they must also form a valid time, and hours end at 23.
    QTest::newRow("hour 24") << QStringLiteral("Yard_Cam 1_5_42_7_20310314240000.264") << false << qint64(0)
                             << qint64(0) << QTime();
    // The stamp is valid, but a single field stands before it, so device and channel can't both be
    // read.
    QTest::newRow("only a stamp and one id")
        << QStringLiteral("nameless7_20310314081530.264") << false << qint64(0) << qint64(0) << QTime();
    // The only dot is the first character, so no extension follows the stamp.
    QTest::newRow("dot at the start")
        << QStringLiteral(".Yard_Cam_5_42_7_20310314081530") << false << qint64(0) << qint64(0) << QTime();
}

void tst_FileSearchLists::listedNames()
{
    QFETCH(QString, name);
    QFETCH(bool, listed);
    FileSearch::ListedName parts;
    QCOMPARE(FileSearch::readListedName(name, &parts), listed);
    // A rejected name has no parts to compare, and its remaining columns are fillers.
    if (!listed)
        return;
    QTEST(parts.deviceId, "deviceId");
    QTEST(parts.channelId, "channelId");
    QTEST(parts.timeOfDay, "time");
    QCOMPARE(parts.date, Day1);
}

void tst_FileSearchLists::foldersListNamesFromTheRight()
{
    const QString root = m_root.filePath(QStringLiteral("shapes"));
    const QStringList kept = { QStringLiteral("Door_A_Cam_5_42_7_20310314080000.264"),
        QStringLiteral("Door_A_Cam_5_42_7_20310314080000_001.264") };
    // Each name fails for one reason: a stamp of four digits, a letter in the stamp, no
    // underscores, or an extension outside the filter.
    const QStringList skipped
        = { QStringLiteral("a_5_42_7_0800.264"), QStringLiteral("Door_A_Cam_5_42_7_2031031408000x.264"),
              QStringLiteral("DoorACam54272031031408000000.264"),
              QStringLiteral("Door_A_Cam_5_42_7_20310314080000.png") };
    for (const QString& name : kept + skipped)
        QVERIFY(touch(root, Day1, name));
    // The skipped names were written for device 42 as well, so a wrong device is not what keeps
    // them out.
    KVGroupDevice device;
    device.ID = 42;
    QStringList out;
    // Works on a single date folder, which the caller passes in, and takes times of day instead of
    // full dates.
    FileSearch::collectChannelFiles(out, &device, nullptr,
        QDir(QDir(root).filePath(QStringLiteral("20310314"))), QTime(0, 0), QTime(23, 59, 59), RecordFilter);
    QCOMPARE(names(out), kept);
}

// The day comes first and the order of the roots second. Within a day the files of one root stay
// together and are not merged by time with those of the next.
void tst_FileSearchLists::rootsInTheirOrder()
{
    const QString first = m_root.filePath(QStringLiteral("first"));
    const QString second = m_root.filePath(QStringLiteral("second"));
    const QString late = fileName(1, 1, QStringLiteral("20310314230000"));
    const QString early = fileName(1, 1, QStringLiteral("20310314010000"));
    QVERIFY(touch(first, Day1, late));
    QVERIFY(touch(second, Day1, early));
    QVERIFY(touch(second, Day1.addDays(-1), fileName(1, 1, QStringLiteral("20310313120000"))));
    QStringList out;
    // The missing root between the two others must neither end the search nor add anything.
    FileSearch::searchChannelFiles(out, nullptr, nullptr,
        { first, m_root.filePath(QStringLiteral("missing")), second },
        QDateTime(Day1.addDays(-1), QTime(0, 0)), QDateTime(Day1, QTime(23, 59, 59)), RecordFilter);
    // The previous day's file leads although it lies in the second root. On Day1 the 23:00 file of
    // the first root comes before the 01:00 file of the second.
    QCOMPARE(names(out), (QStringList { fileName(1, 1, QStringLiteral("20310313120000")), late, early }));
    // Names don't show which root a file came from, so the path is checked too.
    QVERIFY(out.at(1).startsWith(QDir(first).absolutePath()));
}

// A file is unlisted when its device and channel are not found together in the tree. The test
// starts from a tree that matches all files, then takes a channel and later a device out of it.
void tst_FileSearchLists::unlistedFilesFollowTheTree()
{
    QVERIFY(exec(QStringLiteral("INSERT INTO TGroup(ID, Name, OrderNum) VALUES(1, 'Site', 0)")));
    // Devices and their placements share the ids 11 and 12. The channel rows get their ids from
    // the database, so the file names below read them from the loaded tree.
    for (const int id : { 11, 12 }) {
        QVERIFY(
            exec(QStringLiteral("INSERT INTO TDevice(ID, Name, Address, Port, ChannelNum, IsVirtualDevice) "
                                "VALUES(?, ?, '10.9.0.1', 9000, 2, 0)"),
                { id, QStringLiteral("dvr %1").arg(id) }));
        QVERIFY(exec(QStringLiteral("INSERT INTO TGroupDevice(ID, Name, DeviceID, GroupID, OrderNum) "
                                    "VALUES(?, ?, ?, 1, ?)"),
            { id, QStringLiteral("dvr %1").arg(id), id, id }));
        for (int no = 0; no < 2; ++no)
            QVERIFY(exec(QStringLiteral("INSERT INTO TGroupChannel(Name, GroupDeviceID, NO, StreamType, "
                                        "StreamContent, StreamProtocol, OrderNum, VirtualChID) "
                                        "VALUES(?, ?, ?, 1, 1, 1, ?, 0)"),
                { QStringLiteral("ch %1").arg(no + 1), id, no, no }));
    }
    // The rows have to be in place before the services are created, as the model is expected to
    // hold the group right afterwards. Registration likewise comes before creation.
    Model_ServiceLocator::clearRegistrations();
    Model_MsgHelper::registerService();
    KVGroupsModel::registerService();
    m_locator = std::make_unique<Model_ServiceLocator>();
    m_locator->createLoginServices();
    m_locator->createServices();
    KVGroupsModel* model = Model_ServiceLocator::groupsModel();
    QVERIFY(model);
    QCOMPARE(model->groups().size(), 1);
    KVGroup* group = model->groups().first();
    QCOMPARE(group->groupDevices().size(), 2);

    const QString root = m_root.filePath(QStringLiteral("unlisted"));
    const QString stamp = QStringLiteral("20310314100000");
    QStringList treeFiles;
    for (const KVGroupDevice* device : group->groupDevices()) {
        for (const KVGroupChannel* channel : device->channels()) {
            treeFiles.append(fileName(device->ID, channel->ID, stamp));
            QVERIFY(touch(root, Day1, treeFiles.last()));
        }
    }
    const QDateTime start(Day1, QTime(0, 0));
    const QDateTime end(Day1, QTime(23, 59, 59));
    QStringList out;
    FileSearch::searchUnlistedFiles(out, { root }, start, end, RecordFilter);
    QCOMPARE(out, QStringList());

    // A channel deleted while its device stays.
    KVGroupDevice* device = group->groupDevices().first();
    // takeLast() only removes the pointer from the list and destroys nothing, so the channel's id
    // can still be read and the channel put back later.
    KVGroupChannel* channel = device->channels().takeLast();
    const QString deletedChannelFile = fileName(device->ID, channel->ID, stamp);
    // The list needs no clearing here, since the comparison before has just shown it to be empty.
    FileSearch::searchUnlistedFiles(out, { root }, start, end, RecordFilter);
    QCOMPARE(names(out), QStringList { deletedChannelFile });
    device->channels().append(channel);

    // A device deleted with its channels, and a file whose device is gone but whose channel id is
    // still some channel's.
    KVGroupDevice* second = group->groupDevices().takeLast();
    // Device 77 is in no group, but the channel id belongs to the first device. The file must
    // still be reported, so a matching channel id alone doesn't count.
    const QString stray = fileName(77, device->channels().first()->ID, stamp);
    QVERIFY(touch(root, Day1, stray));
    out.clear();
    FileSearch::searchUnlistedFiles(out, { root }, start, end, RecordFilter);
    // Put back before the comparison, because a failing QCOMPARE returns at once and would leave
    // the tree without its device.
    group->groupDevices().append(second);
    QStringList expected = { stray };
    for (const QString& name : treeFiles) {
        // Picks the two files of the removed device by its id field, "_5_12_" for device 12,
        // whatever channel ids the database gave out.
        if (name.contains(QStringLiteral("_5_%1_").arg(second->ID)))
            expected.append(name);
    }
    // The search lists names in this order. The stray was put in first, but "_5_77_" sorts after
    // "_5_12_", so it ends up last.
    expected.sort(Qt::CaseInsensitive);
    QCOMPARE(names(out), expected);

    // The range applies to the full stamp.
    out.clear();
    // All files are stamped 10:00:00 and the range starts one second later. Their folder's day is
    // inside the range, yet none may be listed.
    FileSearch::searchUnlistedFiles(out, { root }, QDateTime(Day1, QTime(10, 0, 1)), end, RecordFilter);
    QCOMPARE(out, QStringList());
}

QTEST_MAIN(tst_FileSearchLists)
#include "tst_filesearchlists.moc"
