/*
 * Runs Qt Test cases that drive PreviewVideoFrame widgets and compare four views of the outcome:
 * the frame's own state, its signals, the operation log and the calls recorded at the adapter. The
 * locator, services and adapter are set up once for the run, while the fleet, user and window are
 * renewed before a test. A typical case places a device, waits for its login, creates frames
 * inside m_window and binds channels to them. Log records arrive in m_logs through a signal
 * connection; the lists of logs and calls are cleared just before the step under test, so what
 * they hold afterwards comes from that step. Teardown deletes the frames before the devices whose
 * channels they show.
 */
#include "kvtestsupport.h"
#include "kvtilefixture.h"

#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/devmsgdistributor.h"
#include "devices/kvdevice.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvlivepreviewlookup.h"
#include "devices/kvlivetile.h"
#include "liveview/mimedata.h"
#include "liveview/previewregistry.h"
#include "liveview/previewvideo.h"
#include "liveview/previewvideoframe.h"
#include "log/kvlog.h"
#include "log/kvlogtypes.h"
#include "log/kvoperationlog.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"
#include "users/kvchannelright.h"
#include "users/kvcuruserright.h"
#include "users/kvuser.h"
#include "users/kvusersservices.h"
#include "widgets/model_msghelper.h"

#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QMimeData>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <cstddef>
#include <cstring>
#include <memory>

// The tile frame against the simulated recorders: binding keeps a channel in one frame and logs
// every start and stop, commands need the user's rights, the status letters are measured on the
// frame and sent only to a running preview, and a picture dragged onto another frame asks for a
// swap.

using namespace KVAdapterControl;

namespace {

// placeDevice repeats the id and address given here, so the two have to change together. The tests
// use channel indexes 0 to 3, which needs all four channels.
const QByteArray kFleet = R"({"recorders": [
  {"id": "dvr", "name": "Yard DVR", "profile": "older", "channels": 4, "address": "10.3.0.1", "port": 9000,
   "streams": {"main": {"width": 352, "height": 288, "fps": 10}},
   "accounts": [{"user": "admin", "password": "Dvr-pass1", "rights": "all"}]}
]})";

// Reduces an operation log record to the three values the tests compare, so that a whole sequence,
// order included, can be checked with one QCOMPARE of two lists.
struct LogEntry
{
    int type;
    int content;
    qint64 channelId;
    // Comparing two QList<LogEntry> needs this operator for the elements.
    bool operator==(const LogEntry& other) const
    {
        return type == other.type && content == other.content && channelId == other.channelId;
    }
};

// Found by QTest through argument-dependent lookup, so that a failed comparison prints the
// differing entries. QTest frees the returned string.
char* toString(const LogEntry& entry)
{
    return QTest::toString(
        QStringLiteral("(%1, %2, %3)").arg(entry.type).arg(entry.content).arg(entry.channelId));
}

// Builds the entry expected when a channel is bound, in the same field order as the writeLog
// handler in initTestCase fills it.
LogEntry startLog(qint64 channelId)
{
    return { KVOperationLogType_LiveView, KVOperationLogSubType_Start, channelId };
}

LogEntry stopLog(qint64 channelId)
{
    return { KVOperationLogType_LiveView, KVOperationLogSubType_Stop, channelId };
}

// Also called with the result dropped, where a test or the fixture wants earlier notes out of the
// way before it acts.
QStringList takeNotes()
{
    return KvTest::takeNoteTexts();
}

// Replaces the current user by a new one of the given type. ID and name are derived from the type,
// so two types never share them: type 2 would give ID 902 and the name user2.
void setUser(int type)
{
    auto* user = new KVUser;
    user->ID = 900 + type;
    user->Name = QStringLiteral("user%1").arg(type);
    user->Type = quint8(type);
    Model_ServiceLocator::setCurUser(user);
}

// A frame whose picture drags are noted instead of run.
class DragFrame : public PreviewVideoFrame
{
public:
    using PreviewVideoFrame::PreviewVideoFrame;
    using PreviewVideoFrame::takePictureDrop;

    // Counts how often the frame got as far as starting a drag; 0 proves that it held the drag
    // back.
    int drags = 0;
    // The frame that dragSource finds from the drag's data and source widget together, not just
    // the widget that started it.
    PreviewVideoFrame* draggedFrame = nullptr;
    // The payload of the last drag, which droppedPictureAsksForASwap reuses to build its own
    // drops.
    QByteArray dragBytes;

protected:
    // Stands in for running the drag, which would block in a nested loop until a real mouse button
    // is released. Everything of interest is copied out here, because the drag and its mime data
    // do not outlive the test's next steps.
    void execDrag(QDrag* drag) override
    {
        ++drags;
        draggedFrame = dragSource(drag->mimeData(), drag->source());
        dragBytes = drag->mimeData()->data(dragFormat());
        // The drag is never executed, so it has to be disposed of by hand. Deferred deletion keeps
        // it valid until the calling event handler has returned.
        drag->deleteLater();
    }
};

} // namespace

// QTest runs the private slots in the order of declaration. The four fixture slots are called
// around them, and a slot ending in _data supplies the rows for the test of the same name.
class tst_PreviewVideoFrame : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void bindingAChannelPlayingElsewhereEmptiesThatFrameFirst();
    void bindingTheShownChannelAgainDoesNothing();
    void emptyingAnUnstartedFrameLetsTheChannelGo();
    void theDistributorStopsThroughTheFrame();
    void commandsNeedTheUsersRight_data();
    void commandsNeedTheUsersRight();
    void commandsOfAnEmptyFrameDoNothing();
    void letterRecordLayout();
    void letterByFrameSize_data();
    void letterByFrameSize();
    void letterColourByState_data();
    void letterColourByState();
    void letterIsIgnoredOrKeptBack_data();
    void letterIsIgnoredOrKeptBack();
    void removingALetterClearsItsSlot();
    void fostrelResizeSendsTheDistributorsLettersAgain();
    void pictureDragNeedsAChannelTheDistanceAndNoZoom_data();
    void pictureDragNeedsAChannelTheDistanceAndNoZoom();
    void droppedPictureAsksForASwap_data();
    void droppedPictureAsksForASwap();
    void tileCoversTheFrameInsideItsBorder();
    void emptyFrameShowsItsBorderOnTheGrid();

private:
    KVGroupDevice* placeDevice(const char* password);
    DragFrame* newFrame(int width = 400, int height = 300);
    // Waits until the frame's preview shows pictures.
    bool waitForPicture(PreviewVideoFrame* frame);
    // Presses the left button on the frame and moves it that far to the right.
    void dragPicture(PreviewVideoFrame* frame, int distance = QApplication::startDragDistance());

    // Lives for the whole run: made in initTestCase and released in cleanupTestCase after the
    // adapter.
    std::unique_ptr<Model_ServiceLocator> m_locator;
    // Parent of the frames made by newFrame, so resetting it deletes them; the tests hold plain
    // pointers and delete nothing themselves.
    std::unique_ptr<QWidget> m_window;
    // The devices placed by the running test. They have to stay until m_window is gone, since the
    // frames point at their channels.
    KvTest::TileFleet m_fleet;
    // Grows with each operation log record in the order it was written; init empties it, and some
    // tests do so again before the step they check.
    QList<LogEntry> m_logs;
    // Kept so that cleanupTestCase can cut the log off before it takes the services down.
    QMetaObject::Connection m_logConnection;
};

// Sets up in dependency order: the services are registered before the locator creates them, and a
// current user is set between the login services and the remaining ones. The check of curUserRight
// confirms that rights exist for that user before a test relies on them.
void tst_PreviewVideoFrame::initTestCase()
{
    QString error;
    QVERIFY2(KvTest::startTileClient(&error), qPrintable(error));
    // commandsNeedTheUsersRight looks for this text among the notes. If it were empty, that search
    // would prove nothing.
    QVERIFY(!KVLanguage::text(1474).isEmpty());
    KVUsersServices::registerServices();
    m_locator = std::make_unique<Model_ServiceLocator>();
    m_locator->createLoginServices();
    setUser(KVUserType_Super);
    m_locator->createServices();
    QVERIFY(Model_ServiceLocator::curUserRight());
    QVERIFY(KvTest::startTileAdapter(-1));
    // Gives the log a constant current user ID, which does not follow the users that setUser
    // installs. cleanupTestCase takes the source away again.
    KVLog::setCurrentUserIdSource([]() -> std::optional<qint64> { return 1; });
    // The writer only queues on this thread; the entries are read as they are made.
    m_logConnection = connect(KVLog::instance(), &KVLog::writeLog, this, [this](KVLogStruct* record) {
        // writeLog passes the base type, so the cast picks out the operation logs and lets other
        // kinds of record go by. The values are copied, so m_logs does not depend on how long the
        // record lives.
        if (const auto* log = qobject_cast<const KVOperationLog*>(record))
            m_logs.append({ log->LogType, int(log->Content), log->GroupChannelID });
    });
}

// Disconnects the log first, so nothing that the shutdown writes reaches m_logs, and releases the
// adapter while the services still exist. The user and the language texts go last.
void tst_PreviewVideoFrame::cleanupTestCase()
{
    disconnect(m_logConnection);
    KVLog::setCurrentUserIdSource({});
    QKVAdapterRelease();
    m_locator.reset();
    Model_ServiceLocator::setCurUser(nullptr);
    KVLanguage::release();
}

// Undoes what an earlier test may have changed, such as the Fostrel flag or a switch to an
// operator. Logs and notes are emptied at the end, so that the setup itself leaves no trace in
// them.
void tst_PreviewVideoFrame::init()
{
    QString error;
    QVERIFY2(KvTest::installFleet(kFleet, &error), qPrintable(error));
    Model_ServiceLocator::appSettings()->isFostrel = false;
    setUser(KVUserType_Super);
    m_window = std::make_unique<QWidget>();
    m_window->resize(900, 700);
    m_window->show();
    m_logs.clear();
    takeNotes();
}

void tst_PreviewVideoFrame::cleanup()
{
    // Deletes the frames while the channels they are bound to still exist; clearing the fleet
    // first would leave the frames with dangling pointers.
    m_window.reset();
    m_fleet.clear();
    // With the frames gone, no tile may be registered and no preview may be running. A leftover is
    // charged to the test that caused it instead of disturbing the next one.
    QCOMPARE(PreviewRegistry::count(), 0);
    QCOMPARE(livePreviewCount(), 0);
    Model_ServiceLocator::appSettings()->isFostrel = false;
    takeNotes();
}

// Places the fleet's one recorder; the password alone decides whether it logs in. Login finishes
// later, so callers that need it wait with QTRY_COMPARE for DEV_LOGIN before binding a channel.
KVGroupDevice* tst_PreviewVideoFrame::placeDevice(const char* password)
{
    return m_fleet.placeDevice(
        QStringLiteral("dvr"), QStringLiteral("10.3.0.1"), QString::fromLatin1(password));
}

// Frames of one test lie on top of each other at the window's corner. That does no harm, because
// mouse events are sent straight to a frame and not found by position. The default width of 400
// falls in the wide layout of the status letters.
DragFrame* tst_PreviewVideoFrame::newFrame(int width, int height)
{
    auto* frame = new DragFrame(m_window.get());
    frame->setGeometry(0, 0, width, height);
    frame->show();
    return frame;
}

// Without a preview handle no picture can come, so it fails at once rather than using up the whole
// waiting time.
bool tst_PreviewVideoFrame::waitForPicture(PreviewVideoFrame* frame)
{
    PreviewVideo* tile = frame->previewVideo();
    if (!tile->previewHandle())
        return false;
    return QTest::qWaitFor([&] { return previewFrameCount(tile->port()) > 0; });
}

// Sends a press and one move, without a release. The move is purely horizontal, so its length
// equals the distance: with 10 it goes from (50,50) to (60,50).
void tst_PreviewVideoFrame::dragPicture(PreviewVideoFrame* frame, int distance)
{
    const QPoint from(50, 50);
    const QPoint to = from + QPoint(distance, 0);
    // Pressed on the frame itself: its tile covers all but the border.
    QMouseEvent press(QEvent::MouseButtonPress, from, frame->mapToGlobal(from), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame, &press);
    // No button changes during a move, hence NoButton; the held left button appears in the second,
    // the buttons argument, as in a real drag.
    QMouseEvent move(
        QEvent::MouseMove, to, frame->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame, &move);
}

// ---------------------------------------------------------------------------------------------
// Binding

void tst_PreviewVideoFrame::bindingAChannelPlayingElsewhereEmptiesThatFrameFirst()
{
    KVGroupDevice* dvr = placeDevice("Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    KVGroupChannel* channel = dvr->channels().at(1);
    PreviewVideoFrame* first = newFrame();
    PreviewVideoFrame* second = newFrame();
    // Both spies are created before any binding, so a stray signal from the second frame would be
    // counted too.
    QSignalSpy firstStopped(first, &PreviewVideoFrame::previewStoped);
    QSignalSpy secondStopped(second, &PreviewVideoFrame::previewStoped);

    first->setChannel(channel);
    QVERIFY(first->previewVideo()->isPreviewing());
    second->setChannel(channel);

    QCOMPARE(first->channel(), nullptr);
    QCOMPARE(first->previewVideo()->channel(), nullptr);
    // The signal comes exactly once and carries the frame that was emptied, so a listener serving
    // many frames can tell which one it was.
    QCOMPARE(firstStopped.count(), 1);
    QCOMPARE(firstStopped.at(0).at(0).value<PreviewVideoFrame*>(), first);
    QCOMPARE(secondStopped.count(), 0);
    QCOMPARE(second->channel(), channel);
    QVERIFY(second->previewVideo()->isPreviewing());
    QCOMPARE(PreviewRegistry::findPreview(channel), second->previewVideo());
    // The stop lies between the two starts: the first frame lets go before the second begins.
    // Starting first would give start, start, stop.
    QCOMPARE(
        m_logs, (QList<LogEntry> { startLog(channel->ID), stopLog(channel->ID), startLog(channel->ID) }));
    QCOMPARE(livePreviewCount(), 1);
}

void tst_PreviewVideoFrame::bindingTheShownChannelAgainDoesNothing()
{
    KVGroupDevice* dvr = placeDevice("Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    KVGroupChannel* channel = dvr->channels().at(0);
    PreviewVideoFrame* frame = newFrame();
    frame->setChannel(channel);
    const KVAdapterHandle handle = frame->previewVideo()->previewHandle();
    QVERIFY(handle);
    // Drops the entries of the first binding; together with clearCalls this makes the empty lists
    // below speak for the second setChannel alone.
    m_logs.clear();
    clearCalls();
    QSignalSpy stopped(frame, &PreviewVideoFrame::previewStoped);

    frame->setChannel(channel);

    // An unchanged handle, together with no stop or start call, shows that the picture keeps
    // running without a restart.
    QCOMPARE(frame->previewVideo()->previewHandle(), handle);
    QVERIFY(m_logs.isEmpty());
    QVERIFY(callsOf(QStringLiteral("QKVAdapterStopPreview")).isEmpty());
    QVERIFY(callsOf(QStringLiteral("QKVAdapterStartPreview")).isEmpty());
    QCOMPARE(stopped.count(), 0);

    // Null empties it: stop log and the signal, once.
    frame->setChannel(nullptr);
    // The frame is already empty at this point, so this second way of emptying it must add neither
    // a signal nor a log entry.
    frame->stopPreview();
    QCOMPARE(frame->channel(), nullptr);
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(m_logs, (QList<LogEntry> { stopLog(channel->ID) }));
}

// Covers a frame that holds a channel without a running preview. Binding still registers the tile
// and logs a start, so emptying it has to undo both, even though there is no preview handle to
// stop.
void tst_PreviewVideoFrame::emptyingAnUnstartedFrameLetsTheChannelGo()
{
    // A wrong password: the device never logs in, so no preview starts.
    KVGroupDevice* dvr = placeDevice("wrong");
    QVERIFY(dvr->deviceStatus() != int(DEV_LOGIN));
    KVGroupChannel* channel = dvr->channels().at(2);
    PreviewVideoFrame* first = newFrame();
    PreviewVideoFrame* second = newFrame();
    QSignalSpy firstStopped(first, &PreviewVideoFrame::previewStoped);

    first->setChannel(channel);
    QVERIFY(!first->previewVideo()->previewHandle());
    first->stopPreview();
    QCOMPARE(firstStopped.count(), 1);
    QCOMPARE(first->previewVideo()->channel(), nullptr);
    QCOMPARE(PreviewRegistry::findPreview(channel), nullptr);

    // The emptied frame is not emptied again when the channel is bound elsewhere.
    second->setChannel(channel);
    QCOMPARE(firstStopped.count(), 1);
    QCOMPARE(PreviewRegistry::findPreview(channel), second->previewVideo());
    // The log follows the binding and not the playing: a start and a stop are recorded for the
    // first frame although it never had a preview handle.
    QCOMPARE(
        m_logs, (QList<LogEntry> { startLog(channel->ID), stopLog(channel->ID), startLog(channel->ID) }));
}

void tst_PreviewVideoFrame::theDistributorStopsThroughTheFrame()
{
    KVGroupDevice* dvr = placeDevice("Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    KVGroupChannel* channel = dvr->channels().at(3);
    PreviewVideoFrame* frame = newFrame();
    frame->setChannel(channel);
    QSignalSpy stopped(frame, &PreviewVideoFrame::previewStoped);
    m_logs.clear();

    // Fetches the tile by channel through the lookup and stops it there, without touching the
    // frame. The frame still has to drop its channel, emit its signal once and log one stop, just
    // as if it had been told itself.
    KVLiveTile* tile = KVLivePreviewLookup::instance()->findPreview(channel);
    QVERIFY(tile);
    tile->stopPreview();

    QCOMPARE(frame->channel(), nullptr);
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(m_logs, (QList<LogEntry> { stopLog(channel->ID) }));
    QCOMPARE(livePreviewCount(), 0);
}

// ---------------------------------------------------------------------------------------------
// Commands

void tst_PreviewVideoFrame::commandsNeedTheUsersRight_data()
{
    QTest::addColumn<bool>("capture");
    QTest::addColumn<bool>("granted");
    // Name of the call expected once when the right is granted and not at all when it is refused.
    QTest::addColumn<QString>("adapterCall");
    QTest::newRow("capture granted") << true << true << "QKVAdapterCapture";
    QTest::newRow("capture refused") << true << false << "QKVAdapterCapture";
    QTest::newRow("record granted") << false << true << "QKVAdapterStartlocalrecordEx";
    QTest::newRow("record refused") << false << false << "QKVAdapterStartlocalrecordEx";
}

// Binds and starts as super user and only then switches to an operator, so that the right under
// test affects the command and not the start of the preview.
void tst_PreviewVideoFrame::commandsNeedTheUsersRight()
{
    QFETCH(bool, capture);
    QFETCH(bool, granted);
    QFETCH(QString, adapterCall);
    KVGroupDevice* dvr = placeDevice("Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    KVGroupChannel* channel = dvr->channels().at(0);
    PreviewVideoFrame* frame = newFrame();
    frame->setChannel(channel);
    QVERIFY(waitForPicture(frame));
    // A first picture is not enough here: the commands are given once the port also reports a
    // played time other than zero.
    QVERIFY(QTest::qWaitFor([&] {
        return QKVAdapterGetCurPlayedTime(dvr->deviceHandle(), frame->previewVideo()->port(), 0, 0) != 0;
    }));

    setUser(KVUserType_Operator);
    KVCurUserRight* rights = Model_ServiceLocator::curUserRight();
    QVERIFY(rights);
    // The entry exists in the refused rows as well, with both flags off, so a refusal comes from
    // the flag and not from a missing entry.
    auto* right = new KVChannelRight;
    right->GroupChannelID = channel->ID;
    // Turns on just the right that the row is about. For "record granted" Capture is false and
    // Record true; for "capture refused" both are false.
    right->Capture = capture && granted;
    right->Record = !capture && granted;
    rights->channelRights().append(right);
    takeNotes();
    clearCalls();

    if (capture)
        frame->capture();
    else
        frame->record();

    QCOMPARE(callsOf(adapterCall).size(), granted ? 1 : 0);
    const QStringList notes = takeNotes();
    // The note has to appear exactly when the command is refused; a granted command must not leave
    // it.
    QCOMPARE(notes.contains(KVLanguage::text(1474)), !granted);
    if (!capture && granted)
        frame->record(); // ends the record it started
}

void tst_PreviewVideoFrame::commandsOfAnEmptyFrameDoNothing()
{
    // An operator without an entry for any channel: a command that looked at the rights before
    // looking for a channel would leave a note and fail the last check.
    setUser(KVUserType_Operator);
    PreviewVideoFrame* frame = newFrame();
    clearCalls();
    QSignalSpy stopped(frame, &PreviewVideoFrame::previewStoped);
    frame->capture();
    frame->record();
    frame->switchRecord();
    frame->toggleSound();
    frame->setSound(true);
    frame->setSoundSelected(true);
    frame->toggleDisplayScale();
    frame->stopPreview();
    // Checks the complete call list, not single names, so any adapter call from any of the
    // commands above fails the test.
    QVERIFY(calls().isEmpty());
    QCOMPARE(frame->previewVideo()->displayScale(), 0);
    QCOMPARE(stopped.count(), 0);
    QVERIFY(m_logs.isEmpty());
    // Not even the missing right is reported for an empty frame.
    QVERIFY(takeNotes().isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Status letters

void tst_PreviewVideoFrame::letterRecordLayout()
{
    // Checks the record byte by byte, because its layout is fixed: the text starts at byte 52 and
    // holds 64 characters of 16 bits, and 52 + 128 = 180. Inserting or reordering a field would
    // move the offsets used below.
    KVGroupDevice* dvr = placeDevice("Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    PreviewVideoFrame* frame = newFrame(400, 300);
    frame->setChannel(dvr->channels().at(0));
    frame->setOsdStatus(191, true, 3, 0);

    const OsdTextRecord record = frame->osdRecord(3);
    QCOMPARE(sizeof record, std::size_t(180));
    const auto* bytes = reinterpret_cast<const quint8*>(&record);
    // The explicit length of 6 takes the terminating zero into the comparison. The rest of the
    // face name, up to byte 27, has to be zero as well.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(bytes), 6), QByteArray("Arial\0", 6));
    for (int i = 6; i < 28; ++i)
        QCOMPARE(bytes[i], quint8(0));
    qint32 word = 0;
    // Copied out rather than read through a cast pointer, which would break the aliasing rules.
    std::memcpy(&word, bytes + 28, 4);
    QCOMPARE(word, 22);
    // Red, green and blue, followed by a byte that stays zero. Code 191 in state 0 is green, as
    // letterColourByState_data lists it.
    QCOMPARE(QList<int>({ bytes[32], bytes[33], bytes[34], bytes[35] }), QList<int>({ 0, 255, 0, 0 }));
    // The letter in 16-bit characters at 52, zero-terminated, the rest of the text zero.
    QCOMPARE(int(bytes[52] | bytes[53] << 8), int(u'M'));
    for (int i = 54; i < 180; ++i)
        QCOMPARE(bytes[i], quint8(0));
    // And the stream shows it in its slot.
    QCOMPARE(osdTexts(frame->previewVideo()->port()), (QMap<int, QString> { { 3, QStringLiteral("M") } }));
}

// In these rows the letters stand from left to right as R, M, I, H, P, A, O, with H centred,
// although their slots run 1, 3, 2, 0, 4, 5, 6. The vertical position depends on the height alone:
// y2 is the bottom row minus 50 and y1 lies 22 above it, so a height of 200 gives 199 - 50 = 149
// and 127, even with the smaller font.
void tst_PreviewVideoFrame::letterByFrameSize_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("letter");
    QTest::addColumn<int>("fontSize");
    QTest::addColumn<QRect>("box"); // x1, y1, x2, y2 as QRect(QPoint, QPoint)

    // Wide: cell 30, W/2 - e/2 = 200 - 15 = 185 for 400; bottom 299: y 227..249.
    QTest::newRow("R wide") << 212 << 400 << 300 << 1 << "R" << 22
                            << QRect(QPoint(95, 227), QPoint(2 * 95 + 30 - 1, 249));
    // Two cells left of H: 185 - 2 * 30 = 125, and one cell width further is 155.
    QTest::newRow("M wide") << 191 << 400 << 300 << 3 << "M" << 22
                            << QRect(QPoint(125, 227), QPoint(155, 249));
    QTest::newRow("I wide") << 192 << 400 << 300 << 2 << "I" << 22
                            << QRect(QPoint(155, 227), QPoint(185, 249));
    // The middle cell: half of 400 minus half a cell is 185, which puts the letter evenly around
    // 200.
    QTest::newRow("H wide") << 213 << 400 << 300 << 0 << "H" << 22
                            << QRect(QPoint(185, 227), QPoint(215, 249));
    QTest::newRow("P wide") << 194 << 400 << 300 << 4 << "P" << 22
                            << QRect(QPoint(215, 227), QPoint(245, 249));
    QTest::newRow("A wide") << 195 << 400 << 300 << 5 << "A" << 22
                            << QRect(QPoint(245, 227), QPoint(275, 249));
    // Three cells right of H: 185 + 3 * 30 = 275.
    QTest::newRow("O wide") << 204 << 400 << 300 << 6 << "O" << 22
                            << QRect(QPoint(275, 227), QPoint(305, 249));
    // 211 wide is still wide: 105 - 15 - 30 = 60.
    QTest::newRow("I at 211") << 192 << 211 << 200 << 2 << "I" << 22
                              << QRect(QPoint(60, 127), QPoint(90, 149));
    // 140 wide: size 14, cell 140/7 - 2 = 18, halves 70 and 9.
    QTest::newRow("I at 140") << 192 << 140 << 200 << 2 << "I" << 14
                              << QRect(QPoint(43, 127), QPoint(61, 149));
    // Three narrow cells right of the middle one: 70 - 9 + 3 * 18 = 115, ending at 133.
    QTest::newRow("O at 140") << 204 << 140 << 200 << 6 << "O" << 14
                              << QRect(QPoint(115, 127), QPoint(133, 149));
    // 210 is narrow: cell 28, halves 105 and 14.
    QTest::newRow("M at 210") << 191 << 210 << 200 << 3 << "M" << 14
                              << QRect(QPoint(35, 127), QPoint(63, 149));
}

// The frame gets its size before the letter is set, so the box is worked out once, for that size.
// The same numbers are then checked twice: in the record the frame keeps and in the call that
// reached the adapter.
void tst_PreviewVideoFrame::letterByFrameSize()
{
    QFETCH(int, code);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, slot);
    QFETCH(QString, letter);
    QFETCH(int, fontSize);
    QFETCH(QRect, box);
    KVGroupDevice* dvr = placeDevice("Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    PreviewVideoFrame* frame = newFrame(width, height);
    frame->setChannel(dvr->channels().at(0));
    clearCalls();

    frame->setOsdStatus(code, true, unsigned(slot), 0);

    const OsdTextRecord record = frame->osdRecord(unsigned(slot));
    QCOMPARE(record.fontSize, fontSize);
    // Read without a length, so it stops at the first zero character and also proves that the text
    // is terminated.
    QCOMPARE(QString::fromUtf16(reinterpret_cast<const char16_t*>(record.text)), letter);
    QCOMPARE(QRect(QPoint(record.x1, record.y1), QPoint(record.x2, record.y2)), box);
    const QList<Call> sent = callsOf(QStringLiteral("QKVAdapterSetOsdString"));
    QCOMPARE(sent.size(), 1);
    // Port, slot, x1, y1, x2, y2, first character.
    QCOMPARE(sent[0].arguments.mid(1),
        (QList<qint64> { slot, box.left(), box.top(), box.right(), box.bottom(), letter.at(0).unicode() }));
    QCOMPARE(sent[0].handle, dvr->deviceHandle());
}

void tst_PreviewVideoFrame::letterColourByState_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("state");
    QTest::addColumn<QColor>("colour");
    const QColor red(255, 0, 0);
    const QColor green(0, 255, 0);
    QTest::newRow("R") << 212 << 0 << red;
    QTest::newRow("H") << 213 << 0 << red;
    QTest::newRow("M 0") << 191 << 0 << green;
    QTest::newRow("M 1") << 191 << 1 << red;
    QTest::newRow("I 1") << 192 << 1 << red;
    QTest::newRow("I 2") << 192 << 2 << green;
    QTest::newRow("I 0") << 192 << 0 << green;
    QTest::newRow("P 0") << 194 << 0 << QColor(255, 255, 0);
    QTest::newRow("P 1") << 194 << 1 << red;
    QTest::newRow("A 0") << 195 << 0 << QColor(0, 0, 255);
    QTest::newRow("A 1") << 195 << 1 << red;
    QTest::newRow("O 0") << 204 << 0 << green;
    QTest::newRow("O 1") << 204 << 1 << red;
}

void tst_PreviewVideoFrame::letterColourByState()
{
    QFETCH(int, code);
    QFETCH(int, state);
    QFETCH(QColor, colour);
    KVGroupDevice* dvr = placeDevice("Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    PreviewVideoFrame* frame = newFrame();
    frame->setChannel(dvr->channels().at(0));
    // Slot 2 is used whatever the code, so the colour can come from nothing but the code and the
    // state.
    frame->setOsdStatus(code, true, 2, state);
    const OsdTextRecord record = frame->osdRecord(2);
    QCOMPARE(QColor(record.red, record.green, record.blue), colour);
}

void tst_PreviewVideoFrame::letterIsIgnoredOrKeptBack_data()
{
    QTest::addColumn<bool>("bound");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("slot");
    QTest::addColumn<bool>("prepared"); // the slot's record holds the face and size
    // Valid slots run from 0 to 6, one for each of the seven letters. Slot 7 is out of range, so
    // the record that comes back has font size 0.
    QTest::newRow("slot above 6") << true << 191 << 7 << false;
    // Nothing is sent without a channel, yet the slot's record already has its font size.
    QTest::newRow("empty frame") << false << 191 << 3 << true;
    QTest::newRow("unknown code") << true << 300 << 3 << true;
}

void tst_PreviewVideoFrame::letterIsIgnoredOrKeptBack()
{
    QFETCH(bool, bound);
    QFETCH(int, code);
    QFETCH(int, slot);
    QFETCH(bool, prepared);
    KVGroupDevice* dvr = placeDevice("Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    PreviewVideoFrame* frame = newFrame();
    if (bound)
        frame->setChannel(dvr->channels().at(0));
    clearCalls();

    frame->setOsdStatus(code, true, unsigned(slot), 0);

    const OsdTextRecord record = frame->osdRecord(unsigned(slot));
    // 22 is the size for the default frame width of 400.
    QCOMPARE(record.fontSize, prepared ? 22 : 0);
    QCOMPARE(record.text[0], quint16(0));
    if (bound && code == 300) {
        // An unknown code sends an empty, red letter without a rectangle.
        QCOMPARE(QList<int>({ record.red, record.green, record.blue }), QList<int>({ 255, 0, 0 }));
        // These are the corners of a null QRect, whose right and bottom lie one below its left and
        // top.
        QCOMPARE(QList<int>({ record.x1, record.y1, record.x2, record.y2 }), QList<int>({ 0, 0, -1, -1 }));
        QCOMPARE(callsOf(QStringLiteral("QKVAdapterSetOsdString")).size(), 1);
    } else {
        QVERIFY(callsOf(QStringLiteral("QKVAdapterSetOsdString")).isEmpty());
    }
}

void tst_PreviewVideoFrame::removingALetterClearsItsSlot()
{
    KVGroupDevice* dvr = placeDevice("Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    PreviewVideoFrame* frame = newFrame();
    frame->setChannel(dvr->channels().at(0));
    const int port = frame->previewVideo()->port();
    frame->setOsdStatus(212, true, 1, 0);
    // A second letter in another slot, to show that removing the first one leaves it on the
    // stream.
    frame->setOsdStatus(213, true, 0, 0);
    clearCalls();
    frame->setOsdStatus(212, false, 1, 0);
    QCOMPARE(callsOf(QStringLiteral("QKVAdapterRemoveOsdstring")).size(), 1);
    // Port and slot are enough to remove a letter; the code is not passed on.
    QCOMPARE(callsOf(QStringLiteral("QKVAdapterRemoveOsdstring"))[0].arguments, (QList<qint64> { port, 1 }));
    QCOMPARE(osdTexts(port), (QMap<int, QString> { { 0, QStringLiteral("H") } }));
}

void tst_PreviewVideoFrame::fostrelResizeSendsTheDistributorsLettersAgain()
{
    KVGroupDevice* dvr = placeDevice("Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    KVGroupChannel* channel = dvr->channels().at(0);
    PreviewVideoFrame* frame = newFrame(400, 300);
    frame->setChannel(channel);
    // The distributor reaches the tile, and the letters the frame keeps.
    KVLiveTile* tile = KVLivePreviewLookup::instance()->findPreview(channel);
    QVERIFY(tile);
    // State 1 makes this letter red, unlike its state 0. That lets the test tell, after the
    // resize, whether the state was kept or reset.
    tile->setOsdStatus(191, true, 3, 1);
    tile->setOsdStatus(204, true, 6, 0);
    QCOMPARE(frame->osdRecord(3).x1, 125);

    // Switched on only after the letters are set, so that the resize alone causes the calls
    // counted below.
    Model_ServiceLocator::appSettings()->isFostrel = true;
    clearCalls();
    frame->resize(140, 200);

    const QList<Call> sent = callsOf(QStringLiteral("QKVAdapterSetOsdString"));
    // Of the seven slots two hold a shown letter and are sent again; the other five account for
    // the remove calls checked further down.
    QCOMPARE(sent.size(), 2);
    const OsdTextRecord m = frame->osdRecord(3);
    QCOMPARE(m.fontSize, 14);
    // Half the width, minus half a cell, minus two cells of 18: 25. The letter in slot 6 goes the
    // other way, to 115.
    QCOMPARE(m.x1, 70 - 9 - 36);
    QCOMPARE(QColor(m.red, m.green, m.blue), QColor(255, 0, 0)); // its state came along
    QCOMPARE(frame->osdRecord(6).x1, 70 + 9 + 36);
    // The five hidden letters are removed again.
    QCOMPARE(callsOf(QStringLiteral("QKVAdapterRemoveOsdstring")).size(), 5);

    // Other editions leave the letters where they are.
    Model_ServiceLocator::appSettings()->isFostrel = false;
    clearCalls();
    frame->resize(400, 300);
    QVERIFY(callsOf(QStringLiteral("QKVAdapterSetOsdString")).isEmpty());
    // A width of 400 would call for size 22, so 14 shows that the record was not worked out anew.
    QCOMPARE(frame->osdRecord(3).fontSize, 14);
}

// ---------------------------------------------------------------------------------------------
// Dragging

void tst_PreviewVideoFrame::pictureDragNeedsAChannelTheDistanceAndNoZoom_data()
{
    QTest::addColumn<bool>("bound");
    QTest::addColumn<bool>("zoom");
    QTest::addColumn<int>("distance"); // in start-drag distances, 0 for one pixel short
    QTest::addColumn<bool>("dragged");
    QTest::newRow("bound, far enough") << true << false << 1 << true;
    QTest::newRow("bound, one pixel short") << true << false << 0 << false;
    QTest::newRow("zoom on") << true << true << 1 << false;
    QTest::newRow("empty frame") << false << false << 1 << false;
}

void tst_PreviewVideoFrame::pictureDragNeedsAChannelTheDistanceAndNoZoom()
{
    QFETCH(bool, bound);
    QFETCH(bool, zoom);
    QFETCH(int, distance);
    QFETCH(bool, dragged);
    KVGroupDevice* dvr = placeDevice("Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    DragFrame* frame = newFrame();
    if (bound)
        frame->setChannel(dvr->channels().at(0));
    if (zoom) {
        frame->previewVideo()->zoom();
        QVERIFY(frame->previewVideo()->isZoomOn());
    }
    // The limit is inclusive: with a start distance of 10, a move of 10 pixels starts the drag and
    // one of 9 does not.
    dragPicture(frame, distance ? QApplication::startDragDistance() : QApplication::startDragDistance() - 1);

    QCOMPARE(frame->drags, dragged ? 1 : 0);
    // QCOMPARE wants the same type on both sides, hence the cast to the base class.
    if (dragged)
        QCOMPARE(frame->draggedFrame, static_cast<PreviewVideoFrame*>(frame));
}

void tst_PreviewVideoFrame::droppedPictureAsksForASwap_data()
{
    QTest::addColumn<QString>("source"); // "other", "own", "foreign" (no source widget), "forged"
    QTest::addColumn<bool>("swap");
    // Whether the drop was accepted as a picture, apart from whether it leads to a swap. Data in
    // the drag format is taken in these rows even when no swap follows.
    QTest::addColumn<bool>("taken");
    QTest::newRow("from another frame") << "other" << true << true;
    QTest::newRow("onto its own frame") << "own" << false << true;
    // Qt reports no source object for a drag that began in another application, so bytes that
    // match a local frame are not enough.
    QTest::newRow("from another process") << "foreign" << false << true;
    // The bytes name one frame while the source widget is another; a swap needs both to agree.
    QTest::newRow("number of another frame") << "forged" << false << true;
    QTest::newRow("no picture at all") << "none" << false << false;
}

void tst_PreviewVideoFrame::droppedPictureAsksForASwap()
{
    QFETCH(QString, source);
    QFETCH(bool, swap);
    QFETCH(bool, taken);
    KVGroupDevice* dvr = placeDevice("Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    DragFrame* target = newFrame();
    DragFrame* other = newFrame();
    // Never bound or dragged; it only serves as the source that does not match the bytes.
    DragFrame* third = newFrame();
    target->setChannel(dvr->channels().at(0));
    other->setChannel(dvr->channels().at(1));
    // The bytes each frame's own drag carries.
    for (DragFrame* frame : { target, other }) {
        // The payload comes from a real drag of the frame, so the test does not need to know how
        // the number in it is formed.
        dragPicture(frame);
        QCOMPARE(frame->drags, 1);
        QCOMPARE(frame->dragBytes.size(), int(sizeof(qint64)));
    }
    // Were the bytes equal, the "own" and "forged" rows could not tell one frame from another.
    QVERIFY(target->dragBytes != other->dragBytes);

    QMimeData data;
    // Stays null for the "foreign" row, which sets the data but no source.
    const QObject* from = nullptr;
    if (source == QLatin1String("other")) {
        data.setData(PreviewVideoFrame::dragFormat(), other->dragBytes);
        from = other;
    } else if (source == QLatin1String("own")) {
        data.setData(PreviewVideoFrame::dragFormat(), target->dragBytes);
        from = target;
    } else if (source == QLatin1String("foreign")) {
        data.setData(PreviewVideoFrame::dragFormat(), other->dragBytes);
    } else if (source == QLatin1String("forged")) {
        data.setData(PreviewVideoFrame::dragFormat(), other->dragBytes);
        from = third;
    } else {
        data.setData(QStringLiteral("text/plain"), QByteArray("frame"));
        from = other;
    }
    QSignalSpy swaps(target, &PreviewVideoFrame::switchVideoFrame);

    QCOMPARE(target->takePictureDrop(&data, from), taken);

    QCOMPARE(swaps.count(), swap ? 1 : 0);
    if (swap) {
        // The dragged frame comes first and the one it was dropped on second; a receiver relies on
        // that order.
        QCOMPARE(swaps.at(0).at(0).value<PreviewVideoFrame*>(), static_cast<PreviewVideoFrame*>(other));
        QCOMPARE(swaps.at(0).at(1).value<PreviewVideoFrame*>(), static_cast<PreviewVideoFrame*>(target));
    }
}

void tst_PreviewVideoFrame::tileCoversTheFrameInsideItsBorder()
{
    PreviewVideoFrame* frame = newFrame(300, 200);
    // The border takes one pixel on each side, so 300 by 200 leaves 298 by 198, starting at (1,
    // 1).
    QCOMPARE(frame->previewVideo()->geometry(), QRect(1, 1, 298, 198));
    frame->resize(120, 90);
    QCOMPARE(frame->previewVideo()->geometry(), QRect(1, 1, 118, 88));
    QVERIFY(frame->acceptDrops());
}

void tst_PreviewVideoFrame::emptyFrameShowsItsBorderOnTheGrid()
{
    // On the grid's black ground, as the live view lays its tiles out.
    QWidget grid;
    QPalette black = grid.palette();
    black.setColor(QPalette::All, QPalette::Window, Qt::black);
    grid.setPalette(black);
    grid.setAutoFillBackground(true);
    grid.resize(200, 160);
    auto* frame = new PreviewVideoFrame(&grid);
    frame->setGeometry(10, 10, 180, 140);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QVERIFY(!frame->channel());
    const QImage picture = grid.grab().toImage();
    // The middle of the frame: 10 + 180 / 2 = 100 and 10 + 140 / 2 = 80, well inside the tile.
    const QColor ground = picture.pixelColor(100, 80);
    // Every pixel of the frame's outermost ring differs from the black tile inside it.
    const QRect ring = frame->geometry();
    // right() and bottom() of a QRect are the last column and row inside it, here 189 and 149, so
    // the loops include them. The corners are listed twice, which does no harm.
    QList<QPoint> edge;
    for (int x = ring.left(); x <= ring.right(); ++x)
        edge << QPoint(x, ring.top()) << QPoint(x, ring.bottom());
    for (int y = ring.top(); y <= ring.bottom(); ++y)
        edge << QPoint(ring.left(), y) << QPoint(ring.right(), y);
    for (const QPoint& point : std::as_const(edge)) {
        const QColor border = picture.pixelColor(point);
        // Lightness runs from 0 to 255. A clear gap is asked for rather than a fixed colour, so
        // the border's shade may change as long as it stays visible.
        QVERIFY2(qAbs(border.lightness() - ground.lightness()) > 40,
            qPrintable(QStringLiteral("%1,%2: %3 on %4")
                           .arg(point.x())
                           .arg(point.y())
                           .arg(border.name(), ground.name())));
    }
    // One pixel wide: the next ring in is the tile.
    QCOMPARE(picture.pixelColor(ring.left() + 1, ring.center().y()), ground);
    // Saves the picture for viewing when the variable names a directory; otherwise nothing is
    // written.
    const QString shots = qEnvironmentVariable("KV_SHOTS_DIR");
    if (!shots.isEmpty())
        QVERIFY(picture.save(QDir(shots).filePath(QStringLiteral("empty-live-tile.png"))));
}

// Supplies main with the application object that widgets need. The moc output has to be included
// after it because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(tst_PreviewVideoFrame)
#include "tst_previewvideoframe.moc"
