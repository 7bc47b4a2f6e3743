/*
 * Runs the download dialog against a simulated recorder and checks row statuses, labels, notes to
 * the operator and the files left on disk. Before each case, init builds a page with a ruler and
 * one tile, logs a recorder in and clears the recorded adapter calls. A case then gives the same
 * recordings to the ruler and the recorder, opens a dialog, starts a download and waits in the
 * event loop until the dialog is no longer busy. Statuses are read from the ruler rather than the
 * dialog, so they outlive it. A low download rate holds a transfer in flight while a case
 * interferes, and cleanup waits until no transfer is left.
 */
#include "kvtestsupport.h"
#include "kvtilefixture.h"

#include "common/filesearch.h"
#include "common/filesearchrecovery.h"
#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/filesearchlists.h"
#include "devices/kvdevice.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvviewpages.h"
#include "platform/adapter/kvdeviceevent.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"
#include "playback/kvindexobject.h"
#include "playback/kvplaybackrules.h"
#include "playback/kvrecordentry.h"
#include "playback/widget_playback.h"
#include "playback/widget_playback_filedownload.h"
#include "playback/widget_playback_timectrl.h"
#include "playback/widget_playback_video.h"
#include "users/kvusersservices.h"
#include "widgets/dialog_base.h"
#include "widgets/kvdatetimeedit.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTest>

extern "C" {
#include <libavformat/avformat.h>
}

#include <memory>

// The record download dialog of a playback tile: the by-date plan, the by-files queue, stops,
// refusals and failures, with the simulated recorder writing the files.

namespace {

const QByteArray kFleet = R"({"recorders": [
  {"id": "dvr", "name": "Yard DVR", "profile": "older", "channels": 4, "address": "10.5.0.1", "port": 9000,
   "accounts": [{"user": "admin", "password": "pw"}]}
]})";

// The stamps and day folders expected in file names, such as 20240219100000 and /20240219/, come
// from this date, so changing it means changing the tables too.
const QDate Day(2024, 2, 19);
constexpr quint32 MiB = 1u << 20;

// One object that is both a widget and an index object, so the tile can be handed it in both
// roles. The playback functions do nothing because the cases here only exercise downloads.
class FakePage : public QWidget, public KvIndexObject
{
public:
    void stopPlayback() override { }
    void FullScreen() override { }
    bool isFullScreen() const override { return false; }
};

// One recording of the day: from, to, size, status kept by earlier downloads.
struct Rec
{
    QTime from;
    QTime to;
    // A single recording's size fits 32 bits, but sums over several rows may not;
    // sizesAboveFourGibibytesAreShown depends on that.
    quint32 size = 10 * MiB;
    // 0 is not queued, 1 queued, 2 being transferred and 3 done. A stopped transfer goes back to
    // 1, a failed one to 0.
    int status = 0;
};

// The frames a recorded second of the simulated recorder's main stream downloads to.
constexpr int FramesPerSecond = 25;

// Counts the packets of a media file to prove that the whole span arrived, not merely that a file
// exists. Gives -1 when the file cannot be opened and 0 when no stream information is found, so
// neither can pass for a real length. Streams are not told apart: the count equals the frames as
// long as the file holds one video stream.
int packetsIn(const QString& path)
{
    AVFormatContext* format = nullptr;
    const QByteArray name = QFile::encodeName(path);
    // On failure FFmpeg frees the context itself and leaves the pointer null, so the early return
    // has nothing to release.
    if (avformat_open_input(&format, name.constData(), nullptr, nullptr) < 0)
        return -1;
    int packets = 0;
    if (avformat_find_stream_info(format, nullptr) >= 0) {
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(format, packet) >= 0) {
            ++packets;
            // Each packet read holds a reference to its data; without the unref, memory would grow
            // with the length of the recording.
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    avformat_close_input(&format);
    return packets;
}

QString text(int number)
{
    return KVLanguage::text(number);
}

// With KV_SHOTS set, a picture of the dialog goes to that folder for a look by eye.
void keepShot(QWidget* dialog, const QString& name)
{
    // An unset variable reads as an empty string, so ordinary runs return here and write no
    // picture.
    const QString folder = qEnvironmentVariable("KV_SHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    dialog->grab().save(QDir(folder).filePath(name));
}

} // namespace

// Lets a test table carry a whole list of recordings in one column. The macro has to stand at
// global scope, outside the unnamed namespace that holds Rec.
Q_DECLARE_METATYPE(QList<Rec>)

class tst_Widget_Playback_FileDownload : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // Qt Test calls the slot with the _data suffix first and then runs the case once for each row
    // it added. init and cleanup surround every such row, so rows share no dialog, tile or files
    // list.
    void byDatePlan_data();
    void byDatePlan();
    void byDateDownloadFetchesTheSpan_data();
    void byDateDownloadFetchesTheSpan();
    void otherDayIsRefusedBeforeAnythingIsQueued();
    void fileFormatFollowsTheSettingByFilesOnly_data();
    void fileFormatFollowsTheSettingByFilesOnly();
    void stopRequeuesTheFileAndDownloadFetchesItAgain();
    void finishAfterStopChangesNothing();
    void uncheckingAQueuedRowDuringABatchKeepsItQueued();
    void reopenedDialogShowsEarlierStatuses();
    void progressAboveHundredShowsHundred();
    void byDateProgressCountsTheFiles();
    void sizesAboveFourGibibytesAreShown();
    void refusedStartAndFailureMoveTheQueueOn_data();
    void refusedStartAndFailureMoveTheQueueOn();
    void channelGoneMidBatchEndsTheBatch();
    void unfinishedDownloadIsNeverListed();
    void downloadAgainInALaterRunGetsANameOfItsOwn_data();
    void downloadAgainInALaterRunGetsANameOfItsOwn();
    void nameTakenDuringTheTransferIsToldAndTheRowIsNotDone();
    void tileKeepsOneDialogAndTheStopperReachesIt();
    void remotePlaybackNoticeStopsTheBusyDialog();

private:
    void giveRecords(const QList<Rec>& records);
    Widget_Playback_FileDownload* openDialog();
    void setSpan(const QTime& from, const QTime& to);
    QList<int> statuses() const;
    QStringList recordFiles() const;
    void check(int row, bool on);
    int startCalls() const;
    QList<qint64> lastStartArguments() const;

    std::unique_ptr<Model_ServiceLocator> m_locator;
    std::unique_ptr<FakePage> m_page;
    // The ruler and the tile belong to m_page and go with it; cleanup just sets these pointers
    // back to null.
    Widget_Playback_TimeCtrl* m_ruler = nullptr;
    Widget_Playback_Video* m_tile = nullptr;
    // Deleted by openDialog before it makes another and by cleanup. It stays null in the cases
    // that open their dialog through openForTile.
    Widget_Playback_FileDownload* m_dialog = nullptr;
    KvTest::TileFleet m_fleet;
    // Valid from init until m_fleet.clear() in cleanup; init sets it again for the next case.
    KVGroupDevice* m_dvr = nullptr;
};

// Sets up once what all cases share: client, texts, services and adapter. The user services are
// registered before the locator creates its own, and the adapter starts last, when everything it
// may report to exists.
void tst_Widget_Playback_FileDownload::initTestCase()
{
    qRegisterMetaType<QList<Rec>>();
    QString error;
    QVERIFY2(KvTest::startTileClient(&error), qPrintable(error));
    // Many checks compare a cell or label with text(1127). Were the texts not loaded, both sides
    // could be empty and the checks would prove nothing.
    QVERIFY(!text(1127).isEmpty());
    KVUsersServices::registerServices();
    m_locator = std::make_unique<Model_ServiceLocator>();
    m_locator->createLoginServices();
    m_locator->createServices();
    QVERIFY(KvTest::startTileAdapter(50));
}

// Takes things down in the reverse order of initTestCase: first the adapter, then the services,
// then the texts.
void tst_Widget_Playback_FileDownload::cleanupTestCase()
{
    QKVAdapterRelease();
    m_locator.reset();
    KVLanguage::release();
}

void tst_Widget_Playback_FileDownload::init()
{
    // The stamps of a run remember their seconds; each case starts afresh so that its files
    // carry their recordings' times without counters.
    FileSearch::forgetTimeStamps();
    QString error;
    QVERIFY2(KvTest::installFleet(kFleet, &error), qPrintable(error));
    KvTest::freshMediaFolders();
    // 0 gives elementary .264 files; fileFormatFollowsTheSettingByFilesOnly sets 1 for .avi.
    KVAppSettings::setValue(QStringLiteral("file/RecordType"), 0);
    // The fast rate for cases that wait for the end. Cases that must catch a transfer in flight
    // lower it to 20 or 40 and often raise it again, so each case has to start from a known value.
    KVAdapterControl::setDownloadRate(1200);
    // Sets the recorder's clock to noon of the day after Day, so that every recording used here
    // lies in its past. The clock takes microseconds, hence the factor 1000 on the milliseconds.
    QVERIFY(KVAdapterControl::setRecorderClock(
        QStringLiteral("dvr"), QDateTime(Day.addDays(1), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch() * 1000));
    m_page = std::make_unique<FakePage>();
    m_page->resize(900, 700);
    m_ruler = new Widget_Playback_TimeCtrl(m_page.get());
    m_ruler->setGeometry(0, 560, 900, Widget_Playback_TimeCtrl::FixedHeight);
    m_tile = new Widget_Playback_Video(m_page.get(), m_page.get(), m_ruler);
    // Row 0 of the ruler is this tile's row; giveRecords and statuses rely on the same index.
    m_tile->setIndex(0);
    m_tile->setGeometry(0, 0, 400, 269);
    m_dvr = m_fleet.placeDevice(QStringLiteral("dvr"), QStringLiteral("10.5.0.1"), QStringLiteral("pw"));
    // Login completes through the event loop, so the channel is given to the tile once the device
    // reports it is logged in.
    QTRY_COMPARE(m_dvr->device()->status(), DEV_LOGIN);
    m_tile->setChannel(m_dvr->channels().at(0));
    m_tile->setDate(Day);
    // Calls made during login or by an earlier case would otherwise be found by startCalls and
    // lastStartArguments. The notes are dropped for the same reason, since several cases demand
    // that there be none.
    KVAdapterControl::clearCalls();
    KvTest::takeNoteTexts();
}

void tst_Widget_Playback_FileDownload::cleanup()
{
    // The dialog goes before the page, because it was built on the tile that the page destroys.
    delete m_dialog;
    m_dialog = nullptr;
    m_page.reset();
    m_tile = nullptr;
    m_ruler = nullptr;
    m_fleet.clear();
    // Waits until the simulated recorder has ended its transfers, so that a slow one from this
    // case cannot write into the folders of the next.
    QTRY_COMPARE(KVAdapterControl::downloadCount(), 0);
    KvTest::takeNoteTexts();
}

// Gives the same recordings to both sides: the ruler, from which the dialog's rows and statuses
// come, and the recorder, which serves the data. Row 0 is cleared first, so a second call replaces
// the recordings and their statuses instead of adding to them. A failed check at the end marks the
// case as failed but returns from this helper alone.
void tst_Widget_Playback_FileDownload::giveRecords(const QList<Rec>& records)
{
    QList<KVRecordSegment> segments;
    m_ruler->clearRow(0);
    for (const Rec& r : records) {
        KVRecordSegment s = KVAdapterControl::recordSegment(Day, r.from, r.to, 1, r.size);
        segments.append(s);
        KVRecordEntry entry = KVRecordEntry::fromSegment(s);
        entry.status = r.status;
        // The status goes to the ruler entry and not to the segment: the recorder knows nothing of
        // earlier downloads.
        m_ruler->addEntry(0, entry);
    }
    QVERIFY(KVAdapterControl::setRecordings(QStringLiteral("dvr"), 0, Day, segments));
}

// Replaces any dialog from before, which lets a case reopen it and see what the ruler has kept.
// Pointers taken from the earlier dialog, such as its table, are dead after this call.
Widget_Playback_FileDownload* tst_Widget_Playback_FileDownload::openDialog()
{
    delete m_dialog;
    m_dialog = new Widget_Playback_FileDownload(m_dvr->channels().at(0), m_tile);
    return m_dialog;
}

// Switches the open dialog to by-date mode and fills in both ends of the span on Day. It needs
// m_dialog, and it queues no download by itself; that takes the download button.
void tst_Widget_Playback_FileDownload::setSpan(const QTime& from, const QTime& to)
{
    m_dialog->button("downdateButton")->click();
    m_dialog->durationBox()->click();
    m_dialog->startEdit()->setDateTime(QDateTime(Day, from));
    m_dialog->endEdit()->setDateTime(QDateTime(Day, to));
}

// Reads the ruler's row 0, not the dialog's table, so it shows what the dialog has written back
// and still works with no dialog open. It does not serve a tile on another page.
QList<int> tst_Widget_Playback_FileDownload::statuses() const
{
    QList<int> out;
    for (const KVRecordEntry& entry : m_ruler->rowEntries(0))
        out.append(entry.status);
    return out;
}

// Lists everything under the video folder, subfolders included, sorted by full path. Files still
// being written are in the list too, which the cases on unfinished downloads make use of.
QStringList tst_Widget_Playback_FileDownload::recordFiles() const
{
    QStringList files;
    const QString root = KVAppSettings::value(QStringLiteral("file/video")).toString();
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    files.sort();
    return files;
}

// Column 0 holds the row's check mark; column 4, read in many cases, holds its status text or
// percentage.
void tst_Widget_Playback_FileDownload::check(int row, bool on)
{
    m_dialog->fileTable()->item(row, 0)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

int tst_Widget_Playback_FileDownload::startCalls() const
{
    int n = 0;
    for (const KVAdapterControl::Call& call : KVAdapterControl::calls())
        n += call.function == QLatin1String("QKVAdapterStartDownloadRecord") ? 1 : 0;
    return n;
}

// Each match overwrites the one before, so the last start wins. With no start the list is empty,
// and value(i) on it gives 0 instead of asserting. Index 1 is the file format and index 2 the
// size.
QList<qint64> tst_Widget_Playback_FileDownload::lastStartArguments() const
{
    QList<qint64> arguments;
    for (const KVAdapterControl::Call& call : KVAdapterControl::calls()) {
        if (call.function == QLatin1String("QKVAdapterStartDownloadRecord"))
            arguments = call.arguments;
    }
    return arguments;
}

// ---------------------------------------------------------------------------------------------

void tst_Widget_Playback_FileDownload::byDatePlan_data()
{
    // Each row gives the recordings and the span, then the expected size text, file count, note
    // number (0 for no note) and statuses after planning.
    QTest::addColumn<QList<Rec>>("records");
    QTest::addColumn<QTime>("from");
    QTest::addColumn<QTime>("to");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("count");
    QTest::addColumn<int>("note");
    QTest::addColumn<QList<int>>("after");

    // 50 minutes hold 10 MiB. The span from 10:00 to 10:30 takes 30 of them, so the plan shows 10
    // * 30 / 50 = 6.00M.
    const QList<Rec> one { { QTime(9, 50), QTime(10, 40), 10 * MiB } };
    QTest::newRow("span inside one record") << one << QTime(10, 0) << QTime(10, 30) << "6.00M"
                                            << "0 / 1" << 0 << QList<int> { 1 };
    QTest::newRow("records inside the span")
        << QList<Rec> { { QTime(10, 0), QTime(10, 10), 2 * MiB }, { QTime(10, 20), QTime(10, 25), 3 * MiB } }
        << QTime(9, 0) << QTime(11, 0) << "5.00M"
        << "0 / 2" << 0 << QList<int> { 1, 1 };
    // Here 30 of 40 minutes are wanted: 8 MiB * 30 / 40 = 6.00M. The next row cuts off the front
    // instead of the end and must reach the same figure.
    QTest::newRow("starts at the span's start, ends after it")
        << QList<Rec> { { QTime(10, 0), QTime(10, 40), 8 * MiB } } << QTime(10, 0) << QTime(10, 30) << "6.00M"
        << "0 / 1" << 0 << QList<int> { 1 };
    QTest::newRow("starts before the span, ends at its end")
        << QList<Rec> { { QTime(9, 50), QTime(10, 30), 8 * MiB } } << QTime(10, 0) << QTime(10, 30) << "6.00M"
        << "0 / 1" << 0 << QList<int> { 1 };
    // The one recording in the span has status 3, so nothing is left to plan. It keeps that
    // status, and the note differs from the one for a span with no recordings.
    QTest::newRow("only whole records already done")
        << QList<Rec> { { QTime(10, 0), QTime(10, 10), 2 * MiB, 3 } } << QTime(9, 55) << QTime(10, 20)
        << "0.00M"
        << "0/0" << 1130 << QList<int> { 3 };
    QTest::newRow("end before start") << one << QTime(10, 30) << QTime(10, 0) << "0.00M"
                                      << "0/0" << 1128 << QList<int> { 0 };
    QTest::newRow("outside the day's recordings") << one << QTime(12, 0) << QTime(13, 0) << "0.00M"
                                                  << "0/0" << 1129 << QList<int> { 0 };
    QTest::newRow("no recordings") << QList<Rec> {} << QTime(10, 0) << QTime(10, 30) << "0.00M"
                                   << "0/0" << 1129 << QList<int> {};
}

void tst_Widget_Playback_FileDownload::byDatePlan()
{
    QFETCH(QList<Rec>, records);
    QFETCH(QTime, from);
    QFETCH(QTime, to);
    QFETCH(QString, size);
    QFETCH(QString, count);
    QFETCH(int, note);
    QFETCH(QList<int>, after);

    giveRecords(records);
    openDialog();
    setSpan(from, to);
    // Announces the chosen end time to the dialog. Size, count and statuses must follow from this
    // alone, without a press of the download button, and the dialog must not become busy.
    m_dialog->endEdit()->currentDateTimeChanged(QDateTime(Day, to));
    QCOMPARE(m_dialog->label("sfsizedisplay")->text(), size);
    QCOMPARE(m_dialog->label("label_downNo")->text(), count);
    QCOMPARE(statuses(), after);
    const QStringList notes = KvTest::takeNoteTexts();
    if (note)
        QVERIFY2(KvTest::notesContain(notes, text(note)), qPrintable(notes.join('|')));
    else
        QVERIFY2(notes.isEmpty(), qPrintable(notes.join('|')));
    QVERIFY(!m_dialog->isBusy());
}

void tst_Widget_Playback_FileDownload::byDateDownloadFetchesTheSpan_data()
{
    QTest::addColumn<QList<Rec>>("records");
    QTest::addColumn<QTime>("from");
    QTest::addColumn<QTime>("to");
    QTest::addColumn<QStringList>("stamps");
    QTest::addColumn<QList<int>>("seconds");
    QTest::addColumn<qint64>("lastSize");

    // The recorder is asked for the share of the size that the span covers, 6 MiB of 10, while the
    // file is named after the start of the span, 10:00, and not after the recording's start at
    // 9:50.
    QTest::newRow("span inside one record")
        << QList<Rec> { { QTime(9, 50), QTime(10, 40), 10 * MiB } } << QTime(10, 0) << QTime(10, 30)
        << QStringList { "20240219100000" } << QList<int> { 1800 } << qint64(6 * MiB);
    // File names never go back in time within a run: the rows come in time order.
    QTest::newRow("whole records named at their start")
        << QList<Rec> { { QTime(11, 0), QTime(11, 1), MiB }, { QTime(11, 5), QTime(11, 7), 2 * MiB } }
        << QTime(10, 50) << QTime(11, 20) << QStringList { "20240219110000", "20240219110500" }
        << QList<int> { 60, 120 } << qint64(2 * MiB);
    QTest::newRow("starts at the span's start, ends after it")
        << QList<Rec> { { QTime(12, 0), QTime(12, 40), 8 * MiB } } << QTime(12, 0) << QTime(12, 30)
        << QStringList { "20240219120000" } << QList<int> { 1800 } << qint64(6 * MiB);
    QTest::newRow("starts before the span, ends at its end")
        << QList<Rec> { { QTime(12, 50), QTime(13, 30), 8 * MiB } } << QTime(13, 0) << QTime(13, 30)
        << QStringList { "20240219130000" } << QList<int> { 1800 } << qint64(6 * MiB);
}

void tst_Widget_Playback_FileDownload::byDateDownloadFetchesTheSpan()
{
    QFETCH(QList<Rec>, records);
    QFETCH(QTime, from);
    QFETCH(QTime, to);
    QFETCH(QStringList, stamps);
    QFETCH(QList<int>, seconds);
    QFETCH(qint64, lastSize);

    giveRecords(records);
    openDialog();
    setSpan(from, to);
    m_dialog->button("downloadButton")->click();
    QVERIFY(m_dialog->isBusy());
    // The wait keeps the event loop running; progress and completion reach the dialog through it,
    // so a plain sleep would never see the download end.
    QTRY_VERIFY_WITH_TIMEOUT(!m_dialog->isBusy(), 90000);
    QVERIFY2(KvTest::takeNoteTexts().isEmpty(), "no refusal");
    for (int status : statuses())
        QCOMPARE(status, 3);
    QCOMPARE(m_dialog->label("label_downNo")->text(), text(1127));
    QCOMPARE(m_dialog->durationBar()->value(), 100);
    QCOMPARE(lastStartArguments().value(2), lastSize);
    const QStringList files = recordFiles();
    QCOMPARE(files.size(), stamps.size());
    for (int i = 0; i < stamps.size(); ++i) {
        // Files are found by their time stamp and not by their position, so the case does not
        // depend on how the rest of the name sorts.
        const auto match = std::find_if(files.cbegin(), files.cend(),
            [&](const QString& f) { return f.contains(stamps[i]) && f.endsWith(QLatin1String(".264")); });
        QVERIFY2(match != files.cend(), qPrintable(files.join('|')));
        QVERIFY(match->contains(QLatin1String("/20240219/")));
        // The packet count proves that the file was cut to the span: 30 minutes give 1800 * 25 =
        // 45000 packets, whereas the whole 50-minute recording would give 75000.
        QCOMPARE(packetsIn(*match), seconds[i] * FramesPerSecond);
    }
}

void tst_Widget_Playback_FileDownload::otherDayIsRefusedBeforeAnythingIsQueued()
{
    giveRecords({ { QTime(9, 50), QTime(10, 40) } });
    openDialog();
    setSpan(QTime(10, 0), QTime(10, 30));
    // Moves the start to the day before while the end stays on Day. The status must still be 0
    // afterwards: a row left at 1 would show as queued the next time the dialog opens.
    m_dialog->startEdit()->setDateTime(QDateTime(Day.addDays(-1), QTime(10, 0)));
    m_dialog->button("downloadButton")->click();
    QVERIFY(KvTest::notesContain(KvTest::takeNoteTexts(), text(1753)));
    QCOMPARE(statuses(), QList<int> { 0 });
    QVERIFY(!m_dialog->isBusy());
    QCOMPARE(startCalls(), 0);
}

void tst_Widget_Playback_FileDownload::fileFormatFollowsTheSettingByFilesOnly_data()
{
    QTest::addColumn<int>("recordType");
    QTest::addColumn<bool>("byDate");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("format");
    // The last row sets the .avi type and still expects .264 and format 1, because by-date
    // downloads ignore the setting.
    QTest::newRow("by files, elementary") << 0 << false << ".264" << 1;
    QTest::newRow("by files, avi") << 1 << false << ".avi" << 2;
    QTest::newRow("by date keeps elementary") << 1 << true << ".264" << 1;
}

void tst_Widget_Playback_FileDownload::fileFormatFollowsTheSettingByFilesOnly()
{
    QFETCH(int, recordType);
    QFETCH(bool, byDate);
    QFETCH(QString, suffix);
    QFETCH(int, format);
    KVAppSettings::setValue(QStringLiteral("file/RecordType"), recordType);
    giveRecords({ { QTime(10, 0), QTime(10, 2) } });
    openDialog();
    if (byDate) {
        setSpan(QTime(9, 0), QTime(11, 0));
    } else {
        check(0, true);
    }
    m_dialog->button("downloadButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!m_dialog->isBusy(), 90000);
    QCOMPARE(statuses(), QList<int> { 3 });
    QCOMPARE(lastStartArguments().value(1), qint64(format));
    const QStringList files = recordFiles();
    QCOMPARE(files.size(), 1);
    QVERIFY2(files.first().endsWith(suffix), qPrintable(files.first()));
    // Two minutes give 120 * 25 = 3000 packets in either container, so the format must not change
    // how much is fetched.
    QCOMPARE(packetsIn(files.first()), 120 * FramesPerSecond);
}

void tst_Widget_Playback_FileDownload::stopRequeuesTheFileAndDownloadFetchesItAgain()
{
    KVAdapterControl::setDownloadRate(20);
    giveRecords({ { QTime(10, 0), QTime(10, 30) } });
    openDialog();
    check(0, true);
    m_dialog->button("downloadButton")->click();
    QTRY_COMPARE(statuses(), QList<int> { 2 });
    // Waits for a percentage in the status cell, so that the stop comes after progress has been
    // shown and has to put the queued text back in its place.
    QTRY_VERIFY(m_dialog->fileTable()->item(0, 4)->text().endsWith('%'));
    m_dialog->button("stopButton")->click();
    QCOMPARE(statuses(), QList<int> { 1 });
    QCOMPARE(m_dialog->fileTable()->item(0, 0)->checkState(), Qt::Checked);
    QCOMPARE(m_dialog->fileTable()->item(0, 4)->text(), text(1125));
    QVERIFY(!m_dialog->isBusy());
    // Checked without waiting: by the time the stop button's click returns, the partial file has
    // to be gone.
    QVERIFY(recordFiles().isEmpty());

    KVAdapterControl::setDownloadRate(1200);
    m_dialog->button("downloadButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!m_dialog->isBusy(), 90000);
    QCOMPARE(statuses(), QList<int> { 3 });
    QCOMPARE(m_dialog->fileTable()->item(0, 0)->checkState(), Qt::Unchecked);
    QCOMPARE(m_dialog->fileTable()->item(0, 4)->text(), text(1127));
    const QStringList files = recordFiles();
    QCOMPARE(files.size(), 1);
    // 1800 * 25 = 45000 packets mean that the second attempt fetched the recording from its
    // beginning and not just the part missing at the stop.
    QCOMPARE(packetsIn(files.first()), 1800 * FramesPerSecond);
}

void tst_Widget_Playback_FileDownload::finishAfterStopChangesNothing()
{
    KVAdapterControl::setDownloadRate(20);
    giveRecords({ { QTime(10, 0), QTime(10, 30) } });
    openDialog();
    check(0, true);
    m_dialog->button("downloadButton")->click();
    QTRY_COMPARE(statuses(), QList<int> { 2 });
    m_dialog->stopdownload();
    // A completion already on its way when the stop came looks like this. sendEvent delivers it at
    // once and does not take ownership, so the event may live on the stack. The row must stay
    // queued, since its file was not finished.
    KVDeviceEvent finished(KVEventDownloadProgress, KVDownloadComplete, m_dialog);
    QCoreApplication::sendEvent(m_dialog, &finished);
    QCOMPARE(statuses(), QList<int> { 1 });
    QCOMPARE(m_dialog->fileTable()->item(0, 4)->text(), text(1125));
}

void tst_Widget_Playback_FileDownload::uncheckingAQueuedRowDuringABatchKeepsItQueued()
{
    KVAdapterControl::setDownloadRate(20);
    giveRecords(
        { { QTime(10, 0), QTime(10, 30) }, { QTime(11, 0), QTime(11, 1) }, { QTime(12, 0), QTime(12, 1) } });
    openDialog();
    check(0, true);
    check(1, true);
    m_dialog->button("downloadButton")->click();
    QTRY_COMPARE(statuses(), (QList<int> { 2, 1, 0 }));
    // The batch was fixed when it started: unchecking does not dequeue, checking does not enqueue.
    check(1, false);
    check(2, true);
    // Raised after the two changes, so that both are made while the first row is still in
    // transfer. The expected 3, 3, 0 then shows the unchecked row fetched and the newly checked
    // one left alone.
    KVAdapterControl::setDownloadRate(1200);
    QTRY_VERIFY_WITH_TIMEOUT(!m_dialog->isBusy(), 90000);
    QCOMPARE(statuses(), (QList<int> { 3, 3, 0 }));
}

void tst_Widget_Playback_FileDownload::reopenedDialogShowsEarlierStatuses()
{
    giveRecords({ { QTime(10, 0), QTime(10, 1) }, { QTime(11, 0), QTime(11, 1), MiB, 1 },
        { QTime(12, 0), QTime(12, 1) } });
    openDialog();
    // Row 1 comes with status 1 from the ruler, so it opens already checked, and one checked row
    // of three leaves the box for all rows partially checked.
    QCOMPARE(m_dialog->fileTable()->item(1, 0)->checkState(), Qt::Checked);
    QCOMPARE(m_dialog->checkAllBox()->checkState(), Qt::PartiallyChecked);
    // With no batch running, unchecking does dequeue: the row goes from 1 to 0 and is not fetched,
    // unlike in the case above.
    check(1, false);
    check(0, true);
    m_dialog->button("downloadButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!m_dialog->isBusy(), 90000);
    QCOMPARE(statuses(), (QList<int> { 3, 0, 0 }));

    openDialog();
    QCOMPARE(m_dialog->fileTable()->item(0, 0)->checkState(), Qt::Unchecked);
    QCOMPARE(m_dialog->fileTable()->item(0, 4)->text(), text(1127));
    QCOMPARE(m_dialog->fileTable()->item(1, 4)->text(), text(1124));
    keepShot(m_dialog, QStringLiteral("h2-download-by-files.png"));
}

void tst_Widget_Playback_FileDownload::progressAboveHundredShowsHundred()
{
    KVAdapterControl::setDownloadRate(20);
    giveRecords({ { QTime(10, 0), QTime(10, 30) } });
    openDialog();
    check(0, true);
    m_dialog->button("downloadButton")->click();
    QTRY_COMPARE(statuses(), QList<int> { 2 });
    // Sends a value of 150 while the row is in transfer. Sending and reading follow each other
    // without the event loop in between, so no progress from the recorder can overwrite the cell
    // first.
    KVDeviceEvent progress(KVEventDownloadProgress, KVDownloadProgress, m_dialog, QByteArray(), 150);
    QCoreApplication::sendEvent(m_dialog, &progress);
    QCOMPARE(m_dialog->fileTable()->item(0, 4)->text(), QStringLiteral("100%"));
}

void tst_Widget_Playback_FileDownload::byDateProgressCountsTheFiles()
{
    KVAdapterControl::setDownloadRate(40);
    QList<Rec> records;
    for (int i = 0; i < 5; ++i)
        records.append({ QTime(10, i * 2), QTime(10, i * 2 + 1) });
    giveRecords(records);
    openDialog();
    setSpan(QTime(9, 0), QTime(11, 0));
    m_dialog->button("downloadButton")->click();
    // Read straight after the click, before the event loop runs again, so the label still counts
    // none of the five files.
    QCOMPARE(m_dialog->label("label_downNo")->text(), QStringLiteral("0 / 5"));
    QTRY_COMPARE_WITH_TIMEOUT(m_dialog->startedCount(), 2, 90000);
    QTRY_COMPARE(m_dialog->label("label_downNo")->text(), QStringLiteral("2 / 5"));
    keepShot(m_dialog, QStringLiteral("h2-download-by-date.png"));
    // The remaining files are not needed; stopping here lets cleanup see the transfer count fall
    // to 0.
    m_dialog->stopdownload();
}

void tst_Widget_Playback_FileDownload::sizesAboveFourGibibytesAreShown()
{
    const quint32 big = 0xF0000000u; // 3840 MiB
    giveRecords({ { QTime(1, 0), QTime(2, 0), big }, { QTime(3, 0), QTime(4, 0), big },
        { QTime(5, 0), QTime(6, 0), big } });
    openDialog();
    m_dialog->checkAllBox()->click();
    // 3 * 3840 = 11520 MiB. A sum kept in 32 bits would wrap twice at 4096 MiB and show 3328.00M.
    QCOMPARE(m_dialog->label("sfsizedisplay")->text(), QStringLiteral("11520.00M"));
    // By date the sum of the plan is as wide.
    setSpan(QTime(0, 30), QTime(7, 0));
    m_dialog->endEdit()->currentDateTimeChanged(QDateTime(Day, QTime(7, 0)));
    QCOMPARE(m_dialog->label("sfsizedisplay")->text(), QStringLiteral("11520.00M"));
}

void tst_Widget_Playback_FileDownload::refusedStartAndFailureMoveTheQueueOn_data()
{
    QTest::addColumn<QString>("trouble");
    // The first two columns of trouble differ in reach: a refused start or a failed transfer costs
    // one row, while a missing folder or device stops every row.
    QTest::newRow("library refuses") << "refused";
    QTest::newRow("no record folder") << "no path";
    QTest::newRow("channel's device gone") << "no device";
    QTest::newRow("transfer fails midway") << "failure";
}

void tst_Widget_Playback_FileDownload::refusedStartAndFailureMoveTheQueueOn()
{
    QFETCH(QString, trouble);
    giveRecords({ { QTime(10, 0), QTime(10, 30) }, { QTime(11, 0), QTime(11, 1) } });
    openDialog();
    check(0, true);
    check(1, true);
    // Makes just the next start call return 0, so the first row is refused and the second must
    // still be fetched.
    if (trouble == QLatin1String("refused"))
        KVAdapterControl::failNextCall(QStringLiteral("QKVAdapterStartDownloadRecord"), 0);
    if (trouble == QLatin1String("no path"))
        KVAppSettings::setValue(QStringLiteral("file/video"), QString());
    if (trouble == QLatin1String("failure"))
        KVAdapterControl::setDownloadRate(20);
    KVGroupChannel* channel = m_dvr->channels().at(0);
    KVDevice* device = channel->device;
    // Puts the device back even when a failed check returns early; otherwise the fleet would be
    // cleared with a channel that has lost its device.
    const auto restore = qScopeGuard([channel, device]() { channel->device = device; });
    if (trouble == QLatin1String("no device"))
        channel->device = nullptr;
    m_dialog->button("downloadButton")->click();
    if (trouble == QLatin1String("failure")) {
        // The failure has to arrive while row 0 is in transfer. The rate is raised only after it,
        // so that row 0 cannot complete first.
        QTRY_COMPARE(statuses().value(0), 2);
        KVDeviceEvent failed(KVEventDownloadProgress, KVDownloadFailed, m_dialog);
        QCoreApplication::sendEvent(m_dialog, &failed);
        KVAdapterControl::setDownloadRate(1200);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!m_dialog->isBusy(), 90000);
    const bool nothingFetched = trouble == QLatin1String("no path") || trouble == QLatin1String("no device");
    // Row 0 ends at 0 in all four cases. Row 1 ends at 3 where the trouble hit a single transfer
    // and at 0 where it remains for the whole batch.
    const QList<int> expected { 0, nothingFetched ? 0 : 3 };
    QCOMPARE(statuses(), expected);
    QVERIFY(m_dialog->fileTable()->item(0, 4)->text() != text(1127));
    QVERIFY(!m_dialog->isBatchActive());
    const QStringList notes = KvTest::takeNoteTexts();
    if (trouble == QLatin1String("failure")) {
        // The operator learns where the file could not be written.
        const QString folder = KVAppSettings::value(QStringLiteral("file/video")).toString();
        // The note has its placeholder filled in, so only the part of the text before the first
        // percent sign can be looked for. Exactly one note may match: the failure is told once.
        QVERIFY2(notes.filter(text(9773).section(QLatin1Char('%'), 0, 0)).size() == 1
                && notes.join(QString()).contains(QDir::toNativeSeparators(folder)),
            qPrintable(notes.join(QLatin1Char('|'))));
    }
}

void tst_Widget_Playback_FileDownload::channelGoneMidBatchEndsTheBatch()
{
    KVAdapterControl::setDownloadRate(20);
    giveRecords(
        { { QTime(10, 0), QTime(10, 5) }, { QTime(11, 0), QTime(11, 1) }, { QTime(12, 0), QTime(12, 1) } });
    openDialog();
    check(0, true);
    check(1, true);
    check(2, true);
    m_dialog->button("downloadButton")->click();
    QTRY_COMPARE(statuses(), (QList<int> { 2, 1, 1 }));
    QCOMPARE(startCalls(), 1);

    // The recorder now reports fewer channels: the dialog's channel is deleted mid-batch.
    KVGroupChannel* gone = m_dvr->channels().takeAt(0);
    m_tile->setChannel(m_dvr->channels().at(0));
    delete gone;
    KVAdapterControl::setDownloadRate(1200);
    QTRY_VERIFY_WITH_TIMEOUT(!m_dialog->isBusy(), 90000);
    QVERIFY(!m_dialog->isBatchActive());
    // Row 0 was already in transfer, so its outcome is left open here. The rows behind it must go
    // back to 0, and no second start may be made for a channel that is gone.
    QCOMPARE(statuses().mid(1), (QList<int> { 0, 0 }));
    QCOMPARE(startCalls(), 1);

    // A fresh attempt from the same dialog must also end at once: it is not busy right after the
    // click, and the start count stays at 1.
    check(1, true);
    m_dialog->button("downloadButton")->click();
    QVERIFY(!m_dialog->isBusy());
    QCOMPARE(startCalls(), 1);
}

void tst_Widget_Playback_FileDownload::unfinishedDownloadIsNeverListed()
{
    KVAdapterControl::setDownloadRate(20);
    giveRecords({ { QTime(10, 0), QTime(10, 5) } });
    openDialog();
    check(0, true);
    m_dialog->button("downloadButton")->click();
    QTRY_COMPARE(statuses(), QList<int> { 2 });
    // What a kill would leave behind: a file the file lists pass over.
    QTRY_COMPARE(recordFiles().size(), 1);
    const QString writing = QFileInfo(recordFiles().first()).fileName();
    // The name used during writing must not parse as a listed name. Passing null for the parts is
    // enough when just the yes or no is wanted.
    QVERIFY2(!FileSearch::readListedName(writing, nullptr), qPrintable(writing));

    KVAdapterControl::setDownloadRate(1200);
    QTRY_VERIFY_WITH_TIMEOUT(!m_dialog->isBusy(), 90000);
    QCOMPARE(statuses(), QList<int> { 3 });
    const QStringList files = recordFiles();
    QCOMPARE(files.size(), 1);
    FileSearch::ListedName parts;
    QVERIFY2(
        FileSearch::readListedName(QFileInfo(files.first()).fileName(), &parts), qPrintable(files.first()));
    // After completion there is still a single file, now under a name that parses and carries the
    // recording's start, with 300 * 25 = 7500 packets for its five minutes.
    QCOMPARE(parts.timeOfDay, QTime(10, 0));
    QCOMPARE(packetsIn(files.first()), 300 * FramesPerSecond);
}

void tst_Widget_Playback_FileDownload::downloadAgainInALaterRunGetsANameOfItsOwn_data()
{
    QTest::addColumn<bool>("byDate");
    QTest::newRow("by files") << false;
    QTest::newRow("by time, same start second") << true;
}

// Fetches the same start second twice, forgetting the stamps in between as a new process would.
// The second name must therefore differ because of what already lies in the folder, not because of
// anything remembered.
void tst_Widget_Playback_FileDownload::downloadAgainInALaterRunGetsANameOfItsOwn()
{
    QFETCH(bool, byDate);
    giveRecords({ { QTime(10, 0), QTime(10, 2) } });
    for (int run = 0; run < 2; ++run) {
        // A new run knows none of the stamps the first one gave.
        FileSearch::forgetTimeStamps();
        openDialog();
        if (byDate) {
            setSpan(QTime(10, 0), QTime(10, 1));
        } else {
            m_dialog->fileTable()->item(0, 0)->setCheckState(Qt::Checked);
        }
        m_dialog->button("downloadButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!m_dialog->isBusy(), 90000);
        QCOMPARE(statuses(), QList<int> { 3 });
        QVERIFY2(KvTest::takeNoteTexts().isEmpty(), "nothing to tell");
        // The ruler keeps the status; the next run searches afresh.
        giveRecords({ { QTime(10, 0), QTime(10, 2) } });
    }
    const QStringList files = recordFiles();
    QCOMPARE(files.size(), 2);
    for (const QString& file : files) {
        FileSearch::ListedName parts;
        QVERIFY2(FileSearch::readListedName(QFileInfo(file).fileName(), &parts), qPrintable(files.join('|')));
        // Both names must still read as 10:00:00; keeping them apart may not shift the time the
        // file lists show.
        QCOMPARE(parts.timeOfDay, QTime(10, 0));
    }
}

void tst_Widget_Playback_FileDownload::nameTakenDuringTheTransferIsToldAndTheRowIsNotDone()
{
    KVAdapterControl::setDownloadRate(20);
    giveRecords({ { QTime(10, 0), QTime(10, 5) } });
    openDialog();
    check(0, true);
    m_dialog->button("downloadButton")->click();
    QTRY_COMPARE(recordFiles().size(), 1);
    const QString writing = recordFiles().first();
    QVERIFY(FileSearch::isWritingPath(writing));
    // Works out the final name in advance and puts a foreign file there while the transfer runs,
    // so the clash appears when the download is about to take its name.
    const QString finished = FileSearch::finishedPathFor(writing);
    QFile other(finished);
    QVERIFY(other.open(QIODevice::WriteOnly));
    QVERIFY(other.write("another file") > 0);
    // Closing writes the content out before the rate goes up, so the file is complete when the
    // download finishes.
    other.close();

    KVAdapterControl::setDownloadRate(1200);
    QTRY_VERIFY_WITH_TIMEOUT(!m_dialog->isBusy(), 90000);
    QCOMPARE(statuses(), QList<int> { 0 });
    QCOMPARE(m_dialog->fileTable()->item(0, 4)->text(), text(1124));
    QVERIFY(
        KvTest::notesContain(KvTest::takeNoteTexts(), text(9981).arg(QDir::toNativeSeparators(finished))));
    // The foreign file is the single one left: the download's own file is removed, and the content
    // read below shows that nothing was overwritten.
    QCOMPARE(recordFiles(), QStringList { finished });
    QFile kept(finished);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("another file"));
}

void tst_Widget_Playback_FileDownload::tileKeepsOneDialogAndTheStopperReachesIt()
{
    KVAdapterControl::setDownloadRate(20);
    giveRecords({ { QTime(10, 0), QTime(10, 30) } });
    m_page->show();
    m_tile->show();
    Widget_Playback_FileDownload::openForTile(m_tile);
    // QPointer turns null when its object is destroyed, which lets the check after the second
    // opening prove that the closed dialog was deleted and not kept hidden.
    QPointer<Widget_Playback_FileDownload> first = Widget_Playback_FileDownload::dialogOf(m_tile);
    QVERIFY(first);
    QVERIFY(first->window()->isVisible());
    first->window()->close();
    Widget_Playback_FileDownload::openForTile(m_tile);
    QVERIFY(!first);
    Widget_Playback_FileDownload* dialog = Widget_Playback_FileDownload::dialogOf(m_tile);
    QVERIFY(dialog);
    QCOMPARE(m_tile->findChildren<Widget_Playback_FileDownload*>().size(), 1);
    dialog->fileTable()->item(0, 0)->setCheckState(Qt::Checked);
    dialog->download();
    QTRY_COMPARE(statuses(), QList<int> { 2 });
    // Reaches the dialog through its tile alone. The effect is the same as that of the stop
    // button: not busy on return, and the row back in the queue at 1.
    Widget_Playback_FileDownload::stopBusyDownloadOf(m_tile);
    QVERIFY(!dialog->isBusy());
    QCOMPARE(statuses(), QList<int> { 1 });
    QTRY_COMPARE(KVAdapterControl::downloadCount(), 0);
}

void tst_Widget_Playback_FileDownload::remotePlaybackNoticeStopsTheBusyDialog()
{
    // The playback page as the main window lists it to the device message distributor.
    struct Pages : KVViewPages
    {
        QList<QObject*> list;
        QList<QObject*> pages() const override { return list; }
    } pages;
    KVViewPages* const before = KVViewPages::instance();
    KVViewPages::setInstance(&pages);
    // The list of pages lives on this function's stack, so the former instance has to come back on
    // every way out, failed checks included, or a dangling pointer would stay behind.
    const auto restore = qScopeGuard([before]() { KVViewPages::setInstance(before); });
    // Gives the playback page the function it calls to stop a tile's download; it is the same one
    // the case above calls directly.
    Widget_Playback::installDownloadStopper(&Widget_Playback_FileDownload::stopBusyDownloadOf);

    auto page = std::make_unique<Widget_Playback>();
    page->setObjectName(QStringLiteral("playback"));
    pages.list = { page.get() };
    // Uses the page's second tile, with its own ruler and row. Statuses are therefore read through
    // page->timeCtrl() and tile->index(), as statuses() looks at m_ruler's row 0.
    Widget_Playback_Video* tile = page->videos().at(1);
    KVRecordSegment segment = KVAdapterControl::recordSegment(Day, QTime(10, 0), QTime(10, 30), 1, MiB);
    QVERIFY(KVAdapterControl::setRecordings(QStringLiteral("dvr"), 0, Day, { segment }));
    page->timeCtrl()->addEntry(tile->index(), KVRecordEntry::fromSegment(segment));
    tile->setChannel(m_dvr->channels().at(0));
    tile->setDate(Day);
    KVAdapterControl::setDownloadRate(20);

    Widget_Playback_FileDownload::openForTile(tile);
    Widget_Playback_FileDownload* dialog = Widget_Playback_FileDownload::dialogOf(tile);
    QVERIFY(dialog);
    dialog->fileTable()->item(0, 0)->setCheckState(Qt::Checked);
    dialog->download();
    QTRY_COMPARE(page->timeCtrl()->rowEntries(tile->index()).value(0).status, 2);

    QCOMPARE(KVAdapterControl::postNotice(QStringLiteral("dvr"), KVNoticeStopRemotePlayback), 1);
    // The notice travels through the event loop, so the stop has to be waited for. The row then
    // reads 1, queued again, just as after a stop by hand.
    QTRY_VERIFY(!dialog->isBusy());
    QCOMPARE(page->timeCtrl()->rowEntries(tile->index()).value(0).status, 1);
    QTRY_COMPARE(KVAdapterControl::downloadCount(), 0);
    // Locals are destroyed in reverse order, the page before the guard restores the former list,
    // so the list must let go of the page first.
    pages.list.clear();
}

// Supplies main with an application object for the widgets. The include after it brings in the
// generated meta-object code, which is needed here because the Q_OBJECT class is declared in a
// source file.
QTEST_MAIN(tst_Widget_Playback_FileDownload)
#include "tst_widget_playback_filedownload.moc"
