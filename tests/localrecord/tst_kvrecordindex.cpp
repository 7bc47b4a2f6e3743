/*
 * Drives KVTreeModel from rows made in memory and small files in a temporary directory, without a
 * database. A test usually creates rows, hands them to initFromRows(), looks up a channel node,
 * checks it with addCheckedChannel() and loads a day; the files then appear under a tile through
 * the channel's play slot. The model works on the test's own row objects, so those must outlive
 * their place in the index. Other tests call the static list and array builders directly, and one
 * removes rows on a second thread while the first keeps reading.
 */
#include "kvtestsupport.h"

#include "common/filesearch.h"
#include "common/filesearchrecovery.h"
#include "common/kvlanguage.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgrouptreefileindex.h"
#include "localrecord/kvlocalrecordfileinfo.h"
#include "localrecord/kvtreemodel.h"
#include "localrecord/playslot.h"
#include "platform/adapter/kvvideofilewriter.h"
#include "platform/adapter/qkvadapterrecords.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cstring>
#include <memory>

// The local record index: rows by channel, the days and day lists built from them, the checked
// channels with their play slots and tiles, and the file array of a list play.

namespace {

// UTC keeps the expected times independent of the time zone and clock changes of the machine that
// runs the tests.
QDateTime at(const QDate& day, int h, int m, int s = 0)
{
    return QDateTime(day, QTime(h, m, s), Qt::UTC);
}

const QDate Day(2026, 3, 14);

} // namespace

class tst_KVRecordIndex : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void insertKeepsBeginOrder();
    void insertRefusesAFileInsideAnother_data();
    void insertRefusesAFileInsideAnother();
    void fileArrayHasItsStride();
    void fileClosedSinceTheSearchPlaysUnderItsOwnName();
    void lastRowOfAChannelTakesItsTreeRows();
    void rowNotInTheListLeavesItAlone();
    void wideChannelIdIsIndexedOnlyAtRunTime();
    void rowsWithoutTimesAreProbed();
    void fileCutByAKillIsListedWithTheTimesItHolds();
    void goneOrUnreadableFilesAreLeftOut();
    void sameDayLoadsOnceOtherDayClears();
    void slotsFollowTheirChannels();
    void tileArgumentsOutsideTheTilesAreRefused_data();
    void tileArgumentsOutsideTheTilesAreRefused();
    void removedNodeLeavesTheCheckedList();
    void groupTreeReadsTheIndex();
    void rotationOnItsThreadWhileDaysAreRead();
    void dayBoundsSpanTheLoadedFiles();

private:
    // Without times the row stands for a recording whose begin and end were never stored, so the
    // model has to probe the file.
    KVLocalRecordFileInfo* row(qint64 groupDevId, qint64 channelId, const QString& path,
        const QDateTime& begin = {}, const QDateTime& end = {});
    QString touch(const QString& name);
    QString standInFile(const QString& name, const QDateTime& first, int frames);
    KVGroupChannel* channelNode(int channelId) const;
    QList<PlayFileItem*>* onlyDayOfChannel70();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<KVTreeModel> m_model;
    // Owned by the test, not by the model. A test that deletes rows itself must take them out of
    // this list first, or cleanup() deletes them again.
    QList<KVLocalRecordFileInfo*> m_rows;
};

void tst_KVRecordIndex::initTestCase()
{
    QVERIFY(KvTest::setUpClient());
    // The expected names of deleted devices and channels are built from KVLanguage texts, so the
    // language has to be loaded before the first tree is compared.
    KVLanguage::create(QDir(KvTest::programFolder()).absoluteFilePath(QStringLiteral("Language/ENU.xml")));
}

void tst_KVRecordIndex::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_model = std::make_unique<KVTreeModel>();
}

void tst_KVRecordIndex::cleanup()
{
    // The model goes first because it still refers to the rows, and the directory last because
    // rows and model name files in it.
    m_model.reset();
    qDeleteAll(m_rows);
    m_rows.clear();
    m_dir.reset();
}

KVLocalRecordFileInfo* tst_KVRecordIndex::row(
    qint64 groupDevId, qint64 channelId, const QString& path, const QDateTime& begin, const QDateTime& end)
{
    auto* made = new KVLocalRecordFileInfo;
    // IDs count up from 1 and stay unique as long as a test only appends to m_rows.
    made->ID = m_rows.size() + 1;
    made->GroupDevId = groupDevId;
    made->ChannelId = channelId;
    made->filePath = path;
    made->SaveTime = begin;
    made->StartTime = begin;
    made->EndTime = end;
    // Both ends are needed: a row with a begin but no end still counts as having no stored times.
    made->timesSaved = begin.isValid() && end.isValid();
    m_rows.append(made);
    return made;
}

// Creates a file of one byte, enough to exist on disk but not a readable recording. Rows using it
// need explicit times, unless the test wants probing to fail. Returns an empty path if the file
// cannot be created.
QString tst_KVRecordIndex::touch(const QString& name)
{
    const QString path = m_dir->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("x");
    return path;
}

// Writes a real recording that can be probed. The pictures lie 200000 microseconds apart, matching
// the 5 per second given to open(), so n frames span (n - 1) * 0.2 seconds from first.
QString tst_KVRecordIndex::standInFile(const QString& name, const QDateTime& first, int frames)
{
    const QString path = m_dir->filePath(name);
    KVVideoFileWriter writer;
    if (!writer.open(path, 64, 48, 5))
        return {};
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    for (int i = 0; i < frames; ++i)
        writer.writeFrame(picture, FileSearch::dateTimeToMicroseconds(first) + qint64(i) * 200000);
    writer.close();
    return path;
}

// The index built from the rows, channel 70 checked and Day searched: tile 0's files. Null
// when the channel is missing, lists another day than Day alone, or cannot be checked.
QList<PlayFileItem*>* tst_KVRecordIndex::onlyDayOfChannel70()
{
    m_model->initFromRows(m_rows);
    KVGroupChannel* channel = channelNode(70);
    // The comparison is with the whole list, so a second day, for example from a wrongly probed
    // time, fails here just as a missing one does.
    if (!channel || m_model->recordDaysOfChannel(channel) != QList<QDate>({ Day })
        || !m_model->addCheckedChannel(channel))
        return nullptr;
    m_model->loadChannelDayFiles(channel, Day, 0);
    return m_model->tileFiles(0);
}

// Searches the groups of the model for the channel, so it finds nothing before initFromRows(). The
// node belongs to the model and leaves the tree with the channel's last row; do not keep the
// pointer past that.
KVGroupChannel* tst_KVRecordIndex::channelNode(int channelId) const
{
    for (KVGroup* group : std::as_const(m_model->m_groups)) {
        for (KVGroupDevice* device : group->groupDevices()) {
            if (KVGroupChannel* channel = m_model->findChannelNode(device, channelId))
                return channel;
        }
    }
    return nullptr;
}

void tst_KVRecordIndex::insertKeepsBeginOrder()
{
    QList<PlayFileItem*> list;
    QVERIFY(KVTreeModel::insertPlayFileItem(&list, { QStringLiteral("a"), at(Day, 10, 0), at(Day, 10, 5) }));
    // Begins at the same moment as a: equal begins keep the order of insertion, so b lands behind
    // a whatever their ends are.
    QVERIFY(KVTreeModel::insertPlayFileItem(&list, { QStringLiteral("b"), at(Day, 10, 0), at(Day, 10, 7) }));
    // Comes last but begins first, so it must move to the front rather than be appended.
    QVERIFY(KVTreeModel::insertPlayFileItem(&list, { QStringLiteral("c"), at(Day, 9, 0), at(Day, 9, 5) }));
    QStringList order;
    for (const PlayFileItem* item : std::as_const(list))
        order.append(item->path);
    QCOMPARE(order, QStringList({ QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b") }));
    // The list holds heap items made by insertPlayFileItem(), and its caller frees them.
    qDeleteAll(list);
}

void tst_KVRecordIndex::insertRefusesAFileInsideAnother_data()
{
    QTest::addColumn<QTime>("begin");
    QTest::addColumn<QTime>("end");
    QTest::addColumn<bool>("accepted");
    // The outer file runs from 10:00 to 10:30. Only a file that begins after it and ends before it
    // is refused; a shared begin or an end past 10:30 is accepted.
    QTest::newRow("strictly inside") << QTime(10, 10) << QTime(10, 20) << false;
    QTest::newRow("same begin") << QTime(10, 0) << QTime(10, 20) << true;
    QTest::newRow("overlapping the end") << QTime(10, 20) << QTime(10, 40) << true;
}

void tst_KVRecordIndex::insertRefusesAFileInsideAnother()
{
    QFETCH(QTime, begin);
    QFETCH(QTime, end);
    QFETCH(bool, accepted);
    QList<PlayFileItem*> list;
    KVTreeModel::insertPlayFileItem(&list, { QStringLiteral("outer"), at(Day, 10, 0), at(Day, 10, 30) });
    QCOMPARE(KVTreeModel::insertPlayFileItem(&list,
                 { QStringLiteral("inner"), QDateTime(Day, begin, Qt::UTC), QDateTime(Day, end, Qt::UTC) }),
        accepted);
    QCOMPARE(list.size(), accepted ? 2 : 1);
    qDeleteAll(list);
}

void tst_KVRecordIndex::fileArrayHasItsStride()
{
    PlaySlot slot;
    // Starts at -1 to prove that the count is written even when the slot has no file list and null
    // is returned.
    int count = -1;
    QCOMPARE(KVTreeModel::buildPlayFileEntries(&slot, &count), nullptr);
    QCOMPARE(count, 0);

    slot.files = new QList<PlayFileItem*>;
    for (int i = 0; i < 3; ++i) {
        slot.files->append(new PlayFileItem {
            QStringLiteral("/rec/file%1.264").arg(i), at(Day, 10 + i, 0), at(Day, 10 + i, 30) });
    }
    // The array comes from new[], so the holder must be of the char[] form to release it with
    // delete[].
    std::unique_ptr<char[]> array(KVTreeModel::buildPlayFileEntries(&slot, &count));
    QVERIFY(array);
    QCOMPARE(count, 3);
    for (int i = 0; i < 3; ++i) {
        LocalPlayFileEntry entry;
        // Entries start every 296 bytes, at 0, 296 and 592, although 300 are allocated for each.
        // Stepping by 300 would misread everything after the first entry.
        std::memcpy(&entry, array.get() + i * 296, sizeof(entry));
        QCOMPARE(QString::fromUtf8(entry.path), QStringLiteral("/rec/file%1.264").arg(i));
        QCOMPARE(entry.begin, FileSearch::dateTimeToMicroseconds(at(Day, 10 + i, 0)));
        QCOMPARE(entry.end, FileSearch::dateTimeToMicroseconds(at(Day, 10 + i, 30)));
    }
    // The array is three records of 300 bytes; what lies past the last entry stays zero.
    for (int i = 2 * 296 + 296; i < 900; ++i)
        QCOMPARE(array[i], '\0');
    qDeleteAll(*slot.files);
    delete slot.files;
}

void tst_KVRecordIndex::fileClosedSinceTheSearchPlaysUnderItsOwnName()
{
    // The day was searched while the recorder wrote one file (listed under its writing name) and
    // still writes another; the first has closed since and carries its own name.
    const QString closed = touch(QStringLiteral("closed.264"));
    // This file exists under its writing name, so that name has to be kept.
    const QString stillWritten = touch(FileSearch::writingPathFor(QStringLiteral("open.264")));
    PlaySlot slot;
    slot.files = new QList<PlayFileItem*> {
        new PlayFileItem { FileSearch::writingPathFor(closed), at(Day, 9, 0), at(Day, 9, 30) },
        new PlayFileItem { stillWritten, at(Day, 10, 0), at(Day, 10, 30) },
    };
    // Frees the items even when a failing QCOMPARE returns early.
    const auto freeFiles = qScopeGuard([&slot] {
        qDeleteAll(*slot.files);
        delete slot.files;
    });
    int count = 0;
    std::unique_ptr<char[]> array(KVTreeModel::buildPlayFileEntries(&slot, &count));
    QCOMPARE(count, 2);
    LocalPlayFileEntry entry;
    std::memcpy(&entry, array.get(), sizeof(entry));
    QCOMPARE(QString::fromUtf8(entry.path), closed);
    std::memcpy(&entry, array.get() + 296, sizeof(entry));
    QCOMPARE(QString::fromUtf8(entry.path), stillWritten);
}

void tst_KVRecordIndex::lastRowOfAChannelTakesItsTreeRows()
{
    // No group tree: every device counts as deleted.
    KVLocalRecordFileInfo* a1 = row(7, 70, touch(QStringLiteral("a1")), at(Day, 1, 0), at(Day, 1, 5));
    KVLocalRecordFileInfo* a2 = row(7, 70, touch(QStringLiteral("a2")), at(Day, 2, 0), at(Day, 2, 5));
    KVLocalRecordFileInfo* b1 = row(7, 71, touch(QStringLiteral("b1")), at(Day, 3, 0), at(Day, 3, 5));
    m_model->initFromRows(m_rows);
    // Checks the model's signals and indexes on each change from here on, so a removal announced
    // wrongly fails even if the final row counts are right.
    QAbstractItemModelTester tester(m_model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);

    QCOMPARE(m_model->rowCount(), 1);
    const QModelIndex group = m_model->index(0, 0);
    QCOMPARE(group.data().toString(), QStringLiteral("AlreadyDeletedGroup"));
    QCOMPARE(m_model->rowCount(group), 1);
    const QModelIndex device = m_model->index(0, 0, group);
    QCOMPARE(device.data().toString(), KVLanguage::text(538).arg(7));
    QCOMPARE(m_model->rowCount(device), 2);
    QCOMPARE(m_model->index(0, 0, device).data().toString(), KVLanguage::text(539).arg(70));
    QCOMPARE(m_model->index(1, 0, device).data().toString(), KVLanguage::text(539).arg(71));

    // Channel 70 still has a2, so neither the index nor the tree may drop it yet.
    m_model->delRecordFile(a1);
    QVERIFY(m_model->hasRecordFiles(70));
    QCOMPARE(m_model->rowCount(device), 2);
    // With its last row gone the channel leaves the tree at once, since the call comes from the
    // model's own thread. Channel 71 moves up to row 0, while the device index stays usable
    // because its own row has not moved.
    m_model->delRecordFile(a2);
    QVERIFY(!m_model->hasRecordFiles(70));
    QCOMPARE(m_model->rowCount(device), 1);
    QCOMPARE(m_model->index(0, 0, device).data().toString(), KVLanguage::text(539).arg(71));

    m_model->delRecordFile(b1);
    QVERIFY(!m_model->hasRecordFiles(71));
    QCOMPARE(m_model->rowCount(), 1);
    // The device went with its last channel but the group stays, now empty. The group index is
    // fetched anew rather than reused after the removals.
    QCOMPARE(m_model->rowCount(m_model->index(0, 0)), 0);
}

void tst_KVRecordIndex::rowNotInTheListLeavesItAlone()
{
    row(7, 70, touch(QStringLiteral("a1")), at(Day, 1, 0), at(Day, 1, 5));
    m_model->initFromRows(m_rows);
    // Made after initFromRows(), so the index has never seen it, although it names the same
    // channel as a known row.
    KVLocalRecordFileInfo* stranger
        = row(7, 70, touch(QStringLiteral("other")), at(Day, 2, 0), at(Day, 2, 5));
    m_model->delRecordFile(stranger);
    m_model->delRecordFile(nullptr);
    QVERIFY(m_model->hasRecordFiles(70));
    // Still one entry: an unknown row must not take a neighbour with the same channel along, and a
    // null row is ignored.
    QCOMPARE(m_model->m_channelId2Path.value(70).size(), 1);
}

void tst_KVRecordIndex::wideChannelIdIsIndexedOnlyAtRunTime()
{
    // 2^32 + 5 has 5 as its low 32 bits, so a narrowed ID looks like channel 5.
    const qint64 wide = (qint64(1) << 32) + 5;
    row(7, wide, touch(QStringLiteral("w1")), at(Day, 1, 0), at(Day, 1, 5));
    m_model->initFromRows(m_rows);
    // Building from rows leaves out an ID that does not fit, whereas addRecordFile() below files
    // the row under its narrowed ID, 5. The two paths differ, and this test pins both.
    QVERIFY(!m_model->hasRecordFiles(5));
    m_model->addRecordFile(row(7, wide, touch(QStringLiteral("w2")), at(Day, 2, 0), at(Day, 2, 5)));
    QVERIFY(m_model->hasRecordFiles(5));
}

void tst_KVRecordIndex::rowsWithoutTimesAreProbed()
{
    // Six pictures at 0.2 seconds apart put the last one exactly one second after the first, hence
    // the expected end of 08:15:01.
    const QString path = standInFile(QStringLiteral("probe.264"), at(Day, 8, 15, 0), 6);
    QVERIFY(!path.isEmpty());
    KVLocalRecordFileInfo* unknown = row(7, 70, path);
    m_model->initFromRows(m_rows);

    KVGroupChannel* channel = channelNode(70);
    QVERIFY(channel);
    QCOMPARE(m_model->recordDaysOfChannel(channel), QList<QDate>({ Day }));
    QCOMPARE(unknown->StartTime, at(Day, 8, 15, 0));
    QCOMPARE(unknown->EndTime, at(Day, 8, 15, 1));
    // Probed times stay in memory; the row still says they were never stored.
    QVERIFY(!unknown->timesSaved);
}

// A scheduled recording cut by a kill (in the middle of its last picture) keeps its name, and
// its row never got its times: the day search lists it from its first picture, and never past
// the last whole one (at 08:15:02.8, 08:15:03 once rounded).
void tst_KVRecordIndex::fileCutByAKillIsListedWithTheTimesItHolds()
{
    // Picture 15 of 0 to 15 would lie at 08:15:03.0. Cutting bytes from the end spoils it and
    // leaves picture 14, at 2.8 seconds, as the last whole one.
    const QString path = standInFile(QStringLiteral("cut.264"), at(Day, 8, 15, 0), 16);
    QVERIFY(!path.isEmpty());
    {
        QFile file(path);
        QVERIFY(file.resize(file.size() - 40));
    }
    KVLocalRecordFileInfo* cut = row(7, 70, path);
    QList<PlayFileItem*>* files = onlyDayOfChannel70();
    QVERIFY(files);
    QCOMPARE(files->size(), 1);
    QCOMPARE(files->first()->begin, at(Day, 8, 15, 0));
    // A range rather than one value, since the end may be given exactly or rounded to the second.
    QVERIFY2(files->first()->end >= at(Day, 8, 15, 2) && files->first()->end <= at(Day, 8, 15, 3),
        qPrintable(files->first()->end.toString()));
    QVERIFY(!cut->timesSaved);
}

void tst_KVRecordIndex::goneOrUnreadableFilesAreLeftOut()
{
    // Its content is no recording either, but its times are known, so it is listed without being
    // probed.
    row(7, 70, touch(QStringLiteral("known")), at(Day, 9, 0), at(Day, 9, 10));
    KVLocalRecordFileInfo* gone
        = row(7, 70, m_dir->filePath(QStringLiteral("gone.264")), at(Day, 10, 0), at(Day, 10, 10));
    // Exists but has no times, and probing its single byte yields none, so it cannot be placed on
    // a day.
    KVLocalRecordFileInfo* garbage = row(7, 70, touch(QStringLiteral("garbage.264")));
    QList<PlayFileItem*>* files = onlyDayOfChannel70();
    QVERIFY(files);
    QCOMPARE(files->size(), 1);
    QCOMPARE(files->first()->path, m_dir->filePath(QStringLiteral("known")));
    // A failed probe leaves the row without times instead of inventing some, and a missing file
    // does not wipe the times its row already had.
    QVERIFY(!garbage->StartTime.isValid());
    QCOMPARE(gone->StartTime, at(Day, 10, 0));
}

void tst_KVRecordIndex::sameDayLoadsOnceOtherDayClears()
{
    row(7, 70, touch(QStringLiteral("a")), at(Day, 9, 0), at(Day, 9, 10));
    m_model->initFromRows(m_rows);
    KVGroupChannel* channel = channelNode(70);
    QVERIFY(m_model->addCheckedChannel(channel));
    m_model->loadChannelDayFiles(channel, Day, 0);
    QList<PlayFileItem*>* first = m_model->tileFiles(0);
    QVERIFY(first);
    m_model->loadChannelDayFiles(channel, Day, 5);
    // The same pointer, not just equal contents: the second request for the day maps tile 5 to the
    // slot already loaded, so both tiles share one list.
    QCOMPARE(m_model->tileFiles(5), first);

    // A different day drops the earlier mappings, so tiles 0 and 5 answer -1 and only tile 1 is
    // mapped.
    m_model->loadChannelDayFiles(channel, Day.addDays(1), 1);
    QCOMPARE(m_model->positionOfTile(0), -1);
    QCOMPARE(m_model->positionOfTile(5), -1);
    // A day without files gives an empty list, which is not the same as null, the answer for an
    // unmapped tile.
    QVERIFY(m_model->tileFiles(1));
    QVERIFY(m_model->tileFiles(1)->isEmpty());
}

void tst_KVRecordIndex::slotsFollowTheirChannels()
{
    for (int c = 0; c < 3; ++c)
        row(7, 70 + c, touch(QStringLiteral("f%1").arg(c)), at(Day, 9 + c, 0), at(Day, 9 + c, 10));
    m_model->initFromRows(m_rows);
    QList<KVGroupChannel*> channels;
    for (int c = 0; c < 3; ++c) {
        channels.append(channelNode(70 + c));
        QVERIFY(m_model->addCheckedChannel(channels.last()));
    }
    // Maps tiles in the order of checking: tile 0 to channel 70, tile 1 to 71 and tile 2 to 72.
    m_model->loadDayFiles(Day);
    QSignalSpy changes(m_model.get(), &KVTreeModel::LocalRecordChannleCheckBoxChange);
    QVERIFY(m_model->removeTileChannel(0, channels.at(0)));
    QCOMPARE(changes.count(), 1);

    // The former second channel now stands first; its slot, still its own, holds its files.
    PlaySlot* slot = m_model->playSlotOfChannel(channels.at(1));
    // Slot 1, although the channel is now at position 0 of the checked list. A slot must be found
    // by its channel; indexing by list position would return the slot of the channel just removed.
    QCOMPARE(slot, m_model->m_playSlots.at(1));
    QCOMPARE(slot->channelId, 71);
    QVERIFY(slot->files);
    QCOMPARE(slot->files->first()->path, m_dir->filePath(QStringLiteral("f1")));
    // Tiles 1 and 2 still show their channels' files.
    QCOMPARE(m_model->tileFiles(1)->first()->path, m_dir->filePath(QStringLiteral("f1")));
    QCOMPARE(m_model->tileFiles(2)->first()->path, m_dir->filePath(QStringLiteral("f2")));
    QCOMPARE(m_model->tileFiles(0), nullptr);
    // The channel is no longer checked, so a second removal reports false.
    QVERIFY(!m_model->removeTileChannel(0, channels.at(0)));
}

void tst_KVRecordIndex::tileArgumentsOutsideTheTilesAreRefused_data()
{
    QTest::addColumn<int>("tile");
    QTest::addColumn<int>("position");
    // Tiles and positions both run from 0 to 31. The rows try the values just outside each end,
    // with the other argument valid so that only one can cause the refusal.
    QTest::newRow("tile -1") << -1 << 0;
    QTest::newRow("tile 32") << 32 << 0;
    QTest::newRow("tile 33") << 33 << 0;
    QTest::newRow("position -1") << 0 << -1;
    QTest::newRow("position 32") << 0 << 32;
}

void tst_KVRecordIndex::tileArgumentsOutsideTheTilesAreRefused()
{
    QFETCH(int, tile);
    QFETCH(int, position);
    m_model->mapTileToChannel(tile, position);
    m_model->addTileMapping(tile, position);
    // A refused call must leave no entry behind, not even one that tileFiles() would hide.
    QVERIFY(m_model->m_tileSlots.isEmpty());
    QCOMPARE(m_model->tileFiles(tile), nullptr);
}

void tst_KVRecordIndex::removedNodeLeavesTheCheckedList()
{
    KVLocalRecordFileInfo* only = row(7, 70, touch(QStringLiteral("a")), at(Day, 9, 0), at(Day, 9, 10));
    row(7, 71, touch(QStringLiteral("b")), at(Day, 9, 0), at(Day, 9, 10));
    m_model->initFromRows(m_rows);
    KVGroupChannel* leaving = channelNode(70);
    KVGroupChannel* staying = channelNode(71);
    QVERIFY(m_model->addCheckedChannel(leaving));
    QVERIFY(m_model->addCheckedChannel(staying));
    m_model->loadDayFiles(Day);
    QSignalSpy changes(m_model.get(), &KVTreeModel::LocalRecordChannleCheckBoxChange);

    // This is the last row of channel 70, so its node leaves the tree. The checked list must let
    // go of it too, or it would keep a pointer to a removed node.
    m_model->delRecordFile(only);
    QCOMPARE(m_model->checkedChannels(), QList<KVGroupChannel*>({ staying }));
    QCOMPARE(changes.count(), 1);
    QCOMPARE(m_model->tileFiles(0), nullptr);
    // Tile 1 keeps channel 71 even though that channel is now first in the checked list.
    QCOMPARE(m_model->tileFiles(1)->first()->path, m_dir->filePath(QStringLiteral("b")));
}

void tst_KVRecordIndex::groupTreeReadsTheIndex()
{
    row(7, 70, touch(QStringLiteral("a")), at(Day, 9, 0), at(Day, 9, 10));
    m_model->initFromRows(m_rows);
    // Makes the model reachable through KVGroupTreeFileIndex::instance(), which the group tree can
    // ask without knowing the model.
    m_model->installFileIndex();
    KVGroupTreeFileIndex* index = KVGroupTreeFileIndex::instance();
    QVERIFY(index);
    QVERIFY(index->hasRecordFiles(70));
    QVERIFY(!index->hasRecordFiles(71));
    KVGroupChannel* channel = channelNode(70);
    QVERIFY(!index->isChannelSelected(channel));
    m_model->addCheckedChannel(channel);
    QVERIFY(index->isChannelSelected(channel));
    // Destroying the model has to withdraw the instance, otherwise later callers would reach a
    // dead object. cleanup() copes with the pointer already being null.
    m_model.reset();
    QCOMPARE(KVGroupTreeFileIndex::instance(), nullptr);
}

void tst_KVRecordIndex::rotationOnItsThreadWhileDaysAreRead()
{
    constexpr int Files = 400;
    // The hours wrap at 24, so all 400 files stay on the same day, and files sharing an hour also
    // share their begin, which the day list accepts.
    for (int i = 0; i < Files; ++i)
        row(7, 70, touch(QStringLiteral("r%1").arg(i)), at(Day, i % 24, 0), at(Day, i % 24, 10));
    m_model->initFromRows(m_rows);
    KVGroupChannel* channel = channelNode(70);
    QVERIFY(m_model->addCheckedChannel(channel));

    // The rotation drops the rows one by one on its own thread and frees each right after.
    std::atomic<bool> done { false };
    QList<KVLocalRecordFileInfo*> doomed = m_rows;
    // From here the thread deletes the rows, so cleanup() must not find them again.
    m_rows.clear();
    std::unique_ptr<QThread> rotation(KvTest::createThread([this, doomed, &done] {
        for (KVLocalRecordFileInfo* doomedRow : doomed) {
            m_model->delRecordFile(doomedRow);
            // Once delRecordFile() returns, no reader may still use the row. If the reading calls
            // below kept a pointer to it outside the model's lock, this delete would turn it into
            // a use of freed memory.
            delete doomedRow;
        }
        done = true;
    }));
    rotation->start();
    // The loop does not return to the event loop, so the queued removal of the channel's node
    // waits until after it and channel remains valid throughout.
    while (!done) {
        m_model->recordDaysOfChannel(channel);
        m_model->loadDayFiles(Day);
        m_model->clearTileFiles();
    }
    QVERIFY(KvTest::join(rotation.get()));
    // The tree step of the last row runs on this thread, queued.
    QTRY_COMPARE(m_model->rowCount(m_model->index(0, 0)), 0);
    QVERIFY(m_model->checkedChannels().isEmpty());
}

void tst_KVRecordIndex::dayBoundsSpanTheLoadedFiles()
{
    m_model->updateDayTimeBounds();
    // With nothing loaded the bounds stand at opposite extremes, start after end, so the first
    // file can only pull the start down and the end up.
    QCOMPARE(m_model->m_dayStartTime, QTime(23, 59, 59));
    QCOMPARE(m_model->m_dayEndTime, QTime(0, 0, 0));
    row(7, 70, touch(QStringLiteral("a")), at(Day, 8, 15), at(Day, 9, 0));
    row(7, 70, touch(QStringLiteral("b")), at(Day, 10, 0), at(Day, 10, 40));
    m_model->initFromRows(m_rows);
    QVERIFY(m_model->addCheckedChannel(channelNode(70)));
    m_model->loadDayFiles(Day);
    m_model->updateDayTimeBounds();
    // The earliest begin and the latest end come from different files; the gap from 09:00 to 10:00
    // does not matter.
    QCOMPARE(m_model->m_dayStartTime, QTime(8, 15));
    QCOMPARE(m_model->m_dayEndTime, QTime(10, 40));
    // Of the two paths only a is among the loaded files, so x adds nothing to the count.
    QCOMPARE(m_model->countFilesInPlay({ m_dir->filePath(QStringLiteral("a")), QStringLiteral("x") }), 1);
}

// The test class is declared in this source file, so its moc output has to be included below,
// where the class is already defined.
QTEST_MAIN(tst_KVRecordIndex)
#include "tst_kvrecordindex.moc"
