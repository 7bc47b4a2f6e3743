/*
 * Runs one tile of the local playback: it plays a channel's record files through the QKVAdapter
 * functions and offers capture, recording, sound and digital zoom on that play. The page sets the
 * channel first; play() then builds the file entries from the channel's play slot and gets the
 * handle and port that the other operations test before they call the library. The transport
 * methods store the new mode in m_playMode, send it and let updateControlState derive the buttons
 * and menu actions from it. m_synchronous tells who leads: a tile that plays alone runs its own
 * position timer and stops itself at the end of the files, while a synchronous one leaves both to
 * the page. Events of the play come back through customEvent.
 */
#include "localplayback/widget_local_playback_video.h"

#include "common/filesearch.h"
#include "common/filesearchrecovery.h"
#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/devmsgdistributor.h"
#include "devices/filesearchchannelpaths.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvtilerecordnotice.h"
#include "devices/kvtilesound.h"
#include "liveview/mimedata.h"
#include "localplayback/kvlocalindexobject.h"
#include "localplayback/widget_localplayback_timectrl.h"
#include "localplayback/widget_localvideo_controlbar.h"
#include "localrecord/kvtreemodel.h"
#include "localrecord/playslot.h"
#include "platform/adapter/qkvosadapter.h"
#include "playback/kvplaybackrules.h"
#include "playback/kvtilefiles.h"
#include "users/kvcuruserright.h"
#include "widgets/kvtilezoom.h"
#include "widgets/model_msghelper.h"
#include "widgets/widget_video.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QDrag>
#include <QEnterEvent>
#include <QFile>
#include <QLoggingCategory>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QToolButton>

#include <cstring>

Q_LOGGING_CATEGORY(lcLocalTile, "kv.localplayback")

namespace {

// Texts of the language file.
constexpr int TextPreScreen = 565;
constexpr int TextNextScreen = 567;
constexpr int TextFullScreenExit = 1224;
constexpr int TextFullScreen = 1225;
constexpr int TextRecordStop = 1226;
constexpr int TextRecordStart = 1227;
constexpr int TextZoom = 1228;
constexpr int TextCapture = 1229;
constexpr int TextRecord = 1230;
constexpr int TextSound = 1231;
constexpr int TextPlay = 1232;
constexpr int TextPause = 1233;
constexpr int TextStop = 1234;
constexpr int TextSlow = 1235;
constexpr int TextFast = 1236;
constexpr int TextSingle = 1237;
constexpr int TextSoundOn = 1238;
constexpr int TextSoundOff = 1239;
constexpr int TextCaptureRefused = 1242;
constexpr int TextNoPictureToCapture = 1243;
constexpr int TextCaptureFailed = 1244;
constexpr int TextRecordRefused = 1245;
constexpr int TextNoPictureToRecord = 1246;
constexpr int TextRecordStarted = 1247;
constexpr int TextRecordFailed = 1248;
constexpr int TextPathTooLong = 1951;

constexpr int PictureCode = 8; // a flagged picture of the stream
constexpr int CaptureCode = 0x2000; // local playback capture
constexpr int RecordCode = 0x4001; // local playback record
// Goes with the mode, time, volume, capture and record requests of this tile alike.
constexpr int AdapterTileForm = 256;
// Milliseconds between two readings of the played time, so the position moves about once a second.
constexpr int PositionInterval = 1000;
constexpr int FlagsAlone = 64;
constexpr int FlagsSynchronous = 128;

// The selector carries the object name set in the constructor, so the border is drawn on the
// tile's own frame and not on its child widgets. Renaming the object would lose both borders.
const QString NormalBorder
    = QStringLiteral("QFrame#ui_Widget_local_Playback_Video{border:1px solid rgb(0,0,0);}");
const QString CurrentBorder
    = QStringLiteral("QFrame#ui_Widget_local_Playback_Video{border:1px solid rgb(255,255,0);}");

QIcon themedIcon(const QString& name)
{
    return QIcon(Model_ServiceLocator::iconPath(name));
}

using KvTileFiles::fitsPathField;

} // namespace

// Shared by the start of a drag, dragEnterEvent and dropEvent; the three must use the same format.
const QString Widget_local_Playback_Video::DragFormat = QStringLiteral("Local-preview-video-drag");

// The page, the index object and the time control are only referred to, not deleted here. The time
// control may be null, and its uses test for that.
Widget_local_Playback_Video::Widget_local_Playback_Video(
    QWidget* page, KvLocalIndexObject* indexObject, widget_Localplayback_timectrl* timeCtrl)
    : QFrame(page)
    , m_indexObject(indexObject)
    , m_timeCtrl(timeCtrl)
    , m_page(page)
{
    setObjectName(QStringLiteral("ui_Widget_local_Playback_Video"));
    // Qt holds back the resize event of a hidden widget until it is shown, so resizeEvent, which
    // reads m_controlBar, does not run here before the bar exists.
    resize(400, 269);
    setStyleSheet(QString());
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);
    setWindowTitle(QStringLiteral("Frame"));
    setAcceptDrops(true);
    // Moves without a pressed button arrive too, and mouseMoveEvent lets them go on to the page.
    setMouseTracking(true);

    m_video = new Widget_Video(this);
    m_video->setObjectName(QStringLiteral("video"));
    m_video->setMouseTracking(true);
    // eventFilter follows the mouse on the picture through this while the zoom is on.
    m_video->installEventFilter(this);

    buildControls();
    // Needs the buttons and actions that buildControls has just made, as it switches both.
    updateControlState(KVPlayStopped, false);

    // Not started here: play() starts it for a tile that plays alone, and stop() ends it.
    m_positionTimer = new QTimer(this);
    m_positionTimer->setInterval(PositionInterval);
    connect(m_positionTimer, &QTimer::timeout, this, &Widget_local_Playback_Video::SetTitelTime);
}

Widget_local_Playback_Video::~Widget_local_Playback_Video()
{
    // A recording must not stay open on a play that goes on without its tile.
    if (m_recording && m_playHandle)
        stopRecording();
    // The child widgets and the timer still exist at this point, because QWidget deletes its
    // children after this destructor, so stop() can use them. It also ends the zoom, which leaves
    // only the synchronous play for the branch below.
    if (m_playPort != 0 && !m_synchronous) {
        stop();
    } else if (m_zoomMode && m_playHandle) {
        // The page keeps a synchronous play running: its callback must not reach a dead tile.
        QKVAdapterPlayRegisterDrawFun(m_playHandle, m_playPort, nullptr, this, m_video);
        m_zoomMode = false;
    }
    // For a synchronous play stop() has not run, so the sound may still be open and the tile still
    // listening for requests to be silent.
    if (m_soundOpen)
        KvTileSound::hearSilenceRequest(this, false);
}

// Makes each of the ten tools twice, as a button and as a menu action, and stores both under the
// same Tool index, so that setControls can switch them together. The previous, next and full
// screen entries exist only in the menu and are handed to m_indexObject.
void Widget_local_Playback_Video::buildControls()
{
    struct ButtonSpec
    {
        Tool tool;
        QString icon;
        int tooltip;
        // play and setSelected are overloaded, so qOverload picks the version without arguments,
        // which fits this pointer type.
        void (Widget_local_Playback_Video::*slot)();
    };
    // Made in this order; handed to the bar as transport and tool lists below.
    const ButtonSpec specs[] = {
        { Zoom, QStringLiteral("playback-zoomout"), TextZoom, &Widget_local_Playback_Video::zoom },
        { Capture, QStringLiteral("playback-capture"), TextCapture, &Widget_local_Playback_Video::capture },
        { Record, QStringLiteral("playback-record"), TextRecord, &Widget_local_Playback_Video::record },
        { Sound, QStringLiteral("playback-sound_off"), TextSound, &Widget_local_Playback_Video::sound },
        { Play, QStringLiteral("mainview-play"), TextPlay, qOverload<>(&Widget_local_Playback_Video::play) },
        { Pause, QStringLiteral("playback-stop"), TextPause, &Widget_local_Playback_Video::pause },
        { Stop, QStringLiteral("playback-exit"), TextStop, &Widget_local_Playback_Video::stop },
        { Slow, KVPlaybackRules::slowerButtonIcon(), TextSlow, &Widget_local_Playback_Video::slow },
        { Fast, QStringLiteral("playback-forward"), TextFast, &Widget_local_Playback_Video::fast },
        { Single, QStringLiteral("playback-ff"), TextSingle, &Widget_local_Playback_Video::single },
    };
    for (const ButtonSpec& spec : specs) {
        auto* button = new QToolButton(this);
        const int side = spec.tool == Zoom ? 20 : 16;
        button->setIconSize(QSize(side, side));
        button->setFixedSize(side, side);
        button->setIcon(themedIcon(spec.icon));
        button->setToolTip(KVLanguage::text(spec.tooltip));
        connect(button, &QToolButton::clicked, this, spec.slot);
        // Qt calls the slots in the order they were connected: the tool acts first, then the tile
        // is selected. A speedStatusChanged sent by setSelected thus carries the mode the click
        // has just set.
        connect(button, &QToolButton::clicked, this, qOverload<>(&Widget_local_Playback_Video::setSelected));
        m_buttons[spec.tool] = button;
    }
    const QList<QWidget*> transport { m_buttons[Play], m_buttons[Pause], m_buttons[Stop], m_buttons[Slow],
        m_buttons[Fast], m_buttons[Single] };
    const QList<QWidget*> tools { m_buttons[Zoom], m_buttons[Capture], m_buttons[Record], m_buttons[Sound] };
    m_controlBar = new Widget_LocalVideo_Controlbar(this, transport, tools);
    // Stays hidden until the mouse enters a tile that has a channel and is playable.
    m_controlBar->hide();

    m_menu = new QMenu(this);
    // The connection type is a parameter because Stop needs another one than the rest. The texts
    // given here for Record and Sound are replaced in mousePressEvent each time before the menu
    // opens.
    auto makeAction = [this](Tool tool, const QString& icon, int text, auto slot, Qt::ConnectionType type) {
        auto* action = new QAction(themedIcon(icon), KVLanguage::text(text), this);
        connect(action, &QAction::triggered, this, slot, type);
        m_actions[tool] = action;
        return action;
    };
    m_menu->addAction(makeAction(Play, QStringLiteral("mainview-play"), TextPlay,
        qOverload<>(&Widget_local_Playback_Video::play), Qt::AutoConnection));
    m_menu->addAction(makeAction(Pause, QStringLiteral("playback-stop"), TextPause,
        &Widget_local_Playback_Video::pause, Qt::AutoConnection));
    // Queued: stopping from the menu of the tile being stopped must not run inside the menu.
    m_menu->addAction(makeAction(Stop, QStringLiteral("playback-exit"), TextStop,
        &Widget_local_Playback_Video::stop, Qt::QueuedConnection));
    m_menu->addAction(makeAction(Fast, QStringLiteral("playback-forward"), TextFast,
        &Widget_local_Playback_Video::fast, Qt::AutoConnection));
    m_menu->addAction(makeAction(Slow, KVPlaybackRules::slowerButtonIcon(), TextSlow,
        &Widget_local_Playback_Video::slow, Qt::AutoConnection));
    m_menu->addAction(makeAction(Single, QStringLiteral("playback-ff"), TextSingle,
        &Widget_local_Playback_Video::single, Qt::AutoConnection));
    m_preScreenAct = new QAction(
        themedIcon(QStringLiteral("local_playback_pre")), KVLanguage::text(TextPreScreen), this);
    connect(m_preScreenAct, &QAction::triggered, this, [this] {
        if (m_indexObject)
            m_indexObject->OnPreScreen();
    });
    m_nextScreenAct = new QAction(
        themedIcon(QStringLiteral("local_playback_next")), KVLanguage::text(TextNextScreen), this);
    connect(m_nextScreenAct, &QAction::triggered, this, [this] {
        if (m_indexObject)
            m_indexObject->OnNextScreen();
    });
    m_menu->addAction(m_preScreenAct);
    m_menu->addAction(m_nextScreenAct);
    m_menu->addSeparator();
    m_menu->addAction(makeAction(Zoom, QStringLiteral("playback-zoomout"), TextZoom,
        &Widget_local_Playback_Video::zoom, Qt::AutoConnection));
    m_menu->addAction(makeAction(Capture, QStringLiteral("playback-capture"), TextCapture,
        &Widget_local_Playback_Video::capture, Qt::AutoConnection));
    m_menu->addAction(makeAction(Record, QStringLiteral("playback-record"), TextRecord,
        &Widget_local_Playback_Video::record, Qt::AutoConnection));
    m_menu->addAction(makeAction(Sound, QStringLiteral("playback-sound_off"), TextSoundOn,
        &Widget_local_Playback_Video::sound, Qt::AutoConnection));
    m_menu->addSeparator();
    m_fullScreenAct = new QAction(
        themedIcon(QStringLiteral("mainview-fullscreen")), KVLanguage::text(TextFullScreen), this);
    connect(m_fullScreenAct, &QAction::triggered, this, [this] {
        if (m_indexObject)
            m_indexObject->FullScreen();
    });
    m_menu->addAction(m_fullScreenAct);
}

void Widget_local_Playback_Video::setButtonIcon(Tool tool, const QString& icon)
{
    m_buttons[tool]->setIcon(themedIcon(icon));
}

// ---------------------------------------------------------------------------------------------
// What the page sets

void Widget_local_Playback_Video::setWndIndex(int index)
{
    // Goes to the library as the tile's number, names its row of the time bar and is what a drag
    // carries. It must be unique within a page, because siblingTile returns the first tile that
    // matches.
    m_iWndIndex = index;
}

// Takes the play slot the tree model has for the channel at this moment; a null channel clears
// both. A running play is not touched. The slot belongs to the model and can change later, which
// is why play() compares its channelId before using it.
void Widget_local_Playback_Video::setChannel(KVGroupChannel* channel)
{
    m_channel = channel;
    KVTreeModel* model = channel ? KVTreeModel::instance() : nullptr;
    m_playSlot = model ? model->playSlotOfChannel(channel) : nullptr;
}

void Widget_local_Playback_Video::releaseChannelIfIdle()
{
    // An open port means that a play still runs, and pause, capture and record need the channel
    // for it, so a playing tile keeps it.
    if (m_channel && m_playPort == 0) {
        m_channel = nullptr;
        m_playSlot = nullptr;
    }
}

void Widget_local_Playback_Video::setPlayable(bool playable)
{
    // Decides whether Play is enabled on a stopped tile and whether enterEvent shows the control
    // bar.
    m_playable = playable;
    updateControlState(0, m_synchronous);
}

// Each of play, the other five transport controls and the tools: 1 enabled, 0 disabled, -1 as
// it is.
void Widget_local_Playback_Video::setControls(int play, int others, int tools)
{
    auto apply = [this](int state, Tool tool) {
        if (state < 0)
            return;
        m_buttons[tool]->setEnabled(state != 0);
        m_actions[tool]->setEnabled(state != 0);
    };
    apply(play, Play);
    for (Tool tool : { Pause, Stop, Fast, Slow, Single })
        apply(others, tool);
    for (Tool tool : { Zoom, Capture, Record, Sound })
        apply(tools, tool);
}

// Works from m_playMode and ignores its first argument, so a caller has to store the new mode
// before the call. The second argument is kept as m_synchronous, which other methods then go by;
// pass the present value where that should not change.
void Widget_local_Playback_Video::updateControlState(int, bool synchronous)
{
    m_synchronous = synchronous;
    const int m = m_playMode;
    // In a synchronous playback the transport controls are off in every mode, since the page
    // drives the tiles. The tools are on while the play moves, off when it is stopped or paused,
    // and stay as they are in another mode, such as single frame.
    if (synchronous) {
        if (m == KVPlayNormal || KVPlaybackRules::isSpeedMode(m))
            setControls(0, 0, 1);
        else if (m == KVPlayStopped || m == KVPlayPause)
            setControls(0, 0, 0);
        else
            setControls(0, 0, -1);
    } else if (m == KVPlayNormal) {
        setControls(0, 1, 1);
    } else if (m == KVPlayStopped) {
        setControls(m_playable ? 1 : 0, 0, 0);
    } else if (m == KVPlayPause) {
        // Pause is switched on here with the rest of its group and taken back by the next two
        // lines: a paused tile can play, stop, step and change speed, but not pause again.
        setControls(1, 1, 1);
        m_buttons[Pause]->setEnabled(false);
        m_actions[Pause]->setEnabled(false);
    } else if (KVPlaybackRules::isSpeedMode(m) || m == KVPlaySingleFrame) {
        setControls(1, 1, 1);
    }
    // Only the current tile reports its mode from here; a tile that becomes current later reports
    // it from setSelected.
    if (isCurrent())
        Q_EMIT speedStatusChanged(m_playMode, m_synchronous);
}

// ---------------------------------------------------------------------------------------------
// Playing

void Widget_local_Playback_Video::play()
{
    // An id of 0 means that the tile plays alone.
    play(0);
}

// Opens the slot's files as a new play, or returns a play that is already open to normal speed. A
// nonzero sysPlayID joins the synchronous playback of that id. Without a channel, slot or files,
// or when the library gives no handle, it returns without a signal and m_playHandle stays null.
void Widget_local_Playback_Video::play(QPlayHandle sysPlayID)
{
    if (!m_channel || !m_playSlot || !m_playSlot->files)
        return;
    // The slot may have been freed and loaded with another channel since this tile took it.
    if (m_playSlot->channelId != int(quint32(quint64(m_channel->ID))))
        return;
    // The way back from pause, single frame or a speed step: the files are not opened again and
    // sysPlayID is not looked at.
    if (m_playHandle) {
        m_playMode = KVPlayNormal;
        sendMode(m_playMode);
        updateControlState(0, false);
        return;
    }
    int count = 0;
    char* entries = KVTreeModel::buildPlayFileEntries(m_playSlot, &count);
    if (!entries)
        return;
    // The library copies the entries during the call; the array is freed on every way out.
    const std::unique_ptr<char[]> entryArray(entries);
    if (count == 0)
        return;
    LocalPlayOpenRequest open;
    // Zeroes the fields that are not set below, here and in the list request.
    std::memset(&open, 0, sizeof open);
    open.surface = m_video;
    open.syncId = sysPlayID;
    open.flags = sysPlayID != 0 ? FlagsSynchronous : FlagsAlone;
    open.tileIndex = m_iWndIndex;
    LocalFileListPlayRequest list;
    std::memset(&list, 0, sizeof list);
    list.receiver = this;
    list.context = this;
    list.entries = reinterpret_cast<const LocalPlayFileEntry*>(entryArray.get());
    list.count = count;
    m_playHandle = QKVAdapterStartLocalFileListPlay(&open, &list);
    if (!m_playHandle)
        return;

    // The controls are first set as for a tile that plays alone. The call near the end sets them
    // again once it is known whether the play is synchronous.
    m_playMode = KVPlayNormal;
    updateControlState(KVPlayNormal, false);
    setPlayable(true);
    // The request was zeroed, so this value was written by the library during the call. The rest
    // of the tile takes port 0 to mean that nothing is open.
    m_playPort = list.port;
    // The picture widget keeps its own copy of the handle and port, so stop() has to clear these
    // fields together with the tile's.
    m_video->m_deviceHandle = m_playHandle;
    m_video->m_streamId = m_playPort;
    m_video->m_adapterRepaint = true;
    // Must come after m_playPort is set, because openSound and closeSound return at once without a
    // handle and port. Without settings the tile starts silent.
    const KVAppSettings* settings = Model_ServiceLocator::appSettings();
    if (settings && settings->autoOpenSound.boolValue())
        openSound();
    else
        closeSound();

    if (sysPlayID == 0) {
        m_synchronous = false;
        m_positionTimer->start();
        if (m_timeCtrl)
            m_timeCtrl->setPlayState(m_iWndIndex, true, false);
    } else {
        // The page drives the position and the time bar of a synchronous playback.
        m_synchronous = true;
    }
    // Repeated because m_synchronous may have just become true, which turns the transport controls
    // off again.
    updateControlState(m_playMode, m_synchronous);
    Q_EMIT playStatusChanged(true);
}

// Tests nothing itself; the callers make sure that a play is open.
void Widget_local_Playback_Video::sendMode(int mode)
{
    QKVAdapterSetPlayMode(m_playHandle, m_playPort, mode, AdapterTileForm, 0, 0);
}

void Widget_local_Playback_Video::pause()
{
    if (!m_channel || m_playPort == 0)
        return;
    // Pausing keeps the handle and port, so capture, zoom and setPlayPos still pass their tests.
    // play() continues at normal speed.
    m_playMode = KVPlayPause;
    sendMode(m_playMode);
    updateControlState(0, m_synchronous);
}

void Widget_local_Playback_Video::single()
{
    if (!m_channel || !m_playHandle || m_playPort == 0)
        return;
    // The mode is sent even when it is already single frame, so that a repeated click reaches the
    // library as well.
    m_playMode = KVPlaySingleFrame;
    sendMode(m_playMode);
    updateControlState(0, m_synchronous);
}

void Widget_local_Playback_Video::slow()
{
    if (!m_channel || m_playPort == 0)
        return;
    // The next step is derived from the present mode, so repeated calls go on from where the last
    // one ended. fast() does the same with the rule for the other direction, and KVPlaybackRules
    // alone knows the order of the steps.
    m_playMode = KVPlaybackRules::slowerMode(m_playMode);
    sendMode(m_playMode);
    updateControlState(0, m_synchronous);
}

void Widget_local_Playback_Video::fast()
{
    if (!m_channel || m_playPort == 0)
        return;
    m_playMode = KVPlaybackRules::fasterMode(m_playMode);
    sendMode(m_playMode);
    updateControlState(0, m_synchronous);
}

// Takes the play down in a fixed order. Recording, zoom and sound end first, because they need the
// handle and port: zoom() and closeSound() would return at once without them. Then the library
// stops the play, and only after that are the fields cleared. A second call finds no handle and
// does nothing.
void Widget_local_Playback_Video::stop()
{
    if (!m_playHandle)
        return;
    // The recording's file is kept; leaving it open would bind it to a play that is gone.
    if (m_recording)
        stopRecording();
    // zoom() is a toggle; with m_zoomMode set, this call takes the branch that ends the zoom.
    if (m_zoomMode)
        zoom();
    if (m_soundOn)
        closeSound();
    QKVAdapterStopLocalPlayHandle(m_playHandle);
    // Hands the painting back to Qt; the update() calls at the end then ask for a repaint of the
    // tile and the picture.
    m_video->setAttribute(Qt::WA_PaintOnScreen, false);
    m_video->m_adapterRepaint = false;
    m_video->m_deviceHandle = nullptr;
    m_video->m_streamId = 0;
    m_playMode = KVPlayStopped;
    m_playHandle = nullptr;
    m_playPort = 0;
    // In a synchronous playback the timer was not started and the time bar row is the page's
    // business. m_synchronous keeps its value beyond the stop.
    if (!m_synchronous) {
        m_positionTimer->stop();
        if (m_timeCtrl)
            m_timeCtrl->setPlayState(m_iWndIndex, false, false);
    }
    updateControlState(m_playMode, m_synchronous);
    Q_EMIT playStatusChanged(false);
    update();
    m_video->update();
}

// Runs on each tick of m_positionTimer and passes the time of day on, without the date. A played
// time of 0 counts as no position yet, so nothing is sent and the time bar stays where it is.
void Widget_local_Playback_Video::SetTitelTime()
{
    if (m_playPort == 0 || !m_channel || !m_playHandle)
        return;
    const qint64 played = QKVAdapterGetCurPlayedTime(m_playHandle, m_playPort, AdapterTileForm, 0);
    if (played == 0)
        return;
    const QDateTime time = FileSearch::microsecondsToDateTime(played);
    if (m_timeCtrl && !m_synchronous)
        Q_EMIT updateTimeposForPlay(time.time());
}

// The library gets date and time together in microseconds, so t must carry the day of the files
// and not just a time of day. An invalid t, or a tile without a play, changes nothing.
void Widget_local_Playback_Video::setPlayPos(const QDateTime& t)
{
    if (t.isNull() || !t.isValid() || !m_playHandle || m_playPort == 0)
        return;
    QKVAdapterSetPlayTimePosEx(m_playHandle, m_playPort, FileSearch::dateTimeToMicroseconds(t));
}

// Sends the same signal as SetTitelTime but neither reads the library nor tests m_synchronous, so
// it also works for a synchronous tile, for which SetTitelTime stays silent.
void Widget_local_Playback_Video::notifyPlayTime(const QDateTime& t)
{
    Q_EMIT updateTimeposForPlay(t.time());
}

// ---------------------------------------------------------------------------------------------
// Events of the play

void Widget_local_Playback_Video::customEvent(QEvent* event)
{
    // Three event types are handled here: the end of the files, a failed recording and a captured
    // picture. Others go to the base class. The casts below rely on the type having been compared
    // first.
    const int type = int(event->type());
    if (type == KVEventPlayInfo) {
        qCDebug(lcLocalTile) << "videoStop"
                             << "PlaybackInfoEvent";
        if (static_cast<KVDeviceEvent*>(event)->code() != KVPlayInfoEnd)
            return;
        // The recording of what was played ends with the files.
        if (m_recording)
            stopRecording();
        // A synchronous tile only reports its end and keeps its handle open; what happens to the
        // playback is decided by whoever receives filePlayEnd.
        if (m_synchronous)
            Q_EMIT filePlayEnd();
        else
            stop();
        return;
    }
    if (type == KVEventRecordNotice) {
        // The library closed a record file it could not write on: the recording ends here.
        if (!m_recording || !KvTileRecordNotice::isWriteFailure(event, m_playHandle))
            return;
        // Ended before the user is told, so the button and the file are in order by the time the
        // message appears. A notice that arrives after the recording has ended, or that does not
        // fit this play, was dropped above.
        stopRecording();
        KvTileRecordNotice::tellWriteFailure(m_recordPath);
        return;
    }
    if (type != KVEventCapturedPicture) {
        QFrame::customEvent(event);
        return;
    }
    KvTileFiles::keepCapturedPicture(
        static_cast<QRGBImageEvent*>(event), m_channel, PictureCode, KVLanguage::text(TextCaptureFailed));
}

// ---------------------------------------------------------------------------------------------
// Capture and local recording

void Widget_local_Playback_Video::showText(int number, const QString& argument)
{
    KvTileFiles::showText(number, argument);
}

void Widget_local_Playback_Video::showRefusal(int actionText)
{
    KvTileFiles::showRefusal(m_channel, actionText);
}

// Saves the picture the play shows now. The played time becomes part of the request for a file
// name, so a play that has not reached any time yet is turned down with a message.
void Widget_local_Playback_Video::capture()
{
    if (m_playPort == 0 || !m_channel)
        return;
    const KVCurUserRight* rights = Model_ServiceLocator::curUserRight();
    if (rights && !rights->canCapture(m_channel)) {
        showRefusal(TextCaptureRefused);
        return;
    }
    const qint64 played = QKVAdapterGetCurPlayedTime(m_playHandle, m_playPort, AdapterTileForm, 0);
    if (played == 0) {
        showText(TextNoPictureToCapture);
        return;
    }
    const QString path
        = FileSearch::pictureFilePath(FileSearch::microsecondsToDateTime(played), m_channel, CaptureCode);
    // No folder: the user was told already, and the library gets nothing to write to.
    if (path.isEmpty())
        return;
    // The request holds the path in a char array of fixed size, so a path that does not fit is
    // refused with a message and nothing is captured.
    if (!fitsPathField(path, int(sizeof(CaptureRequest::path)))) {
        showText(TextPathTooLong);
        return;
    }
    CaptureRequest request;
    std::memset(&request, 0, sizeof request);
    FileSearch::fillCharBuffer(request.path, QDir::toNativeSeparators(path), int(sizeof request.path));
    request.windowIndex = m_iWndIndex;
    request.mode = AdapterTileForm;
    // A result of 0 means success; only then is the file kept and announced.
    if (QKVAdapterCapture(m_playHandle, &request, 1, m_playPort) == 0) {
        KvTileFiles::keepWrittenFile(path, Model_MsgHelper::PictureNotice);
    } else {
        KvTileFiles::tellPictureNotSaved(KVLanguage::text(TextCaptureFailed), path);
    }
}

// Ends the recording whatever the library answers, for the cases where it cannot go on: end of the
// files, write failure, stop() and the destructor. Unlike the second click in record(), it shows
// no notice about the file. It must run while the handle and port are still valid.
void Widget_local_Playback_Video::stopRecording()
{
    qint64 first = 0;
    qint64 last = 0;
    if (QKVAdapterStoplocalrecord(m_playHandle, m_playPort, &first, &last, AdapterTileForm, 0) != 0)
        qCDebug(lcLocalTile) << "record stop failed \n";
    // Stopping the play closes the file in any case; the tile no longer records.
    m_recording = false;
    setButtonIcon(Record, QStringLiteral("playback-record"));
    // The library wrote under the name that writingPathFor made from this path, so the file is
    // finished only after the library has let go of it.
    KvTileFiles::finishRecordFile(m_recordPath);
}

// Works as a toggle: the first call starts a recording at the played time, the next one ends it
// and announces the file.
void Widget_local_Playback_Video::record()
{
    if (m_playPort == 0 || !m_channel)
        return;
    const KVCurUserRight* rights = Model_ServiceLocator::curUserRight();
    if (rights && !rights->canRecord(m_channel)) {
        showRefusal(TextRecordRefused);
        return;
    }
    if (m_recording) {
        qint64 first = 0;
        qint64 last = 0;
        // When the library refuses to stop, m_recording stays set, so the user can click again.
        // stopRecording() clears it in the same case, because there the play itself is ending.
        if (QKVAdapterStoplocalrecord(m_playHandle, m_playPort, &first, &last, AdapterTileForm, 0) != 0) {
            qCDebug(lcLocalTile) << "record stop failed \n";
            return;
        }
        m_recording = false;
        setButtonIcon(Record, QStringLiteral("playback-record"));
        KvTileFiles::finishRecordFile(m_recordPath);
        KvTileFiles::keepWrittenFile(m_recordPath, Model_MsgHelper::RecordNotice);
        return;
    }
    const qint64 played = QKVAdapterGetCurPlayedTime(m_playHandle, m_playPort, AdapterTileForm, 0);
    if (played == 0) {
        showText(TextNoPictureToRecord);
        return;
    }
    const QString path
        = FileSearch::recordFilePath(FileSearch::microsecondsToDateTime(played), m_channel, RecordCode);
    // No folder: the user was told already, and the library gets nothing to write to.
    if (path.isEmpty())
        return;
    // Both names are derived from the final path and each goes into its own fixed array of the
    // request, so both are tested for length before anything starts.
    const QString snapshot = FileSearch::snapshotPathForRecord(path);
    const QString writing = FileSearch::writingPathFor(path);
    if (!KvTileFiles::recordPathsFit(writing, snapshot)) {
        showText(TextPathTooLong);
        return;
    }
    // Holds the final name, not the one being written. It is read only while m_recording is set or
    // just after, so a start that fails leaves nothing behind that matters.
    m_recordPath = path;
    LocalRecordRequest request;
    std::memset(&request, 0, sizeof request);
    request.options[0] = 1;
    request.options[2] = AdapterTileForm;
    FileSearch::fillCharBuffer(
        request.recordPath, QDir::toNativeSeparators(writing), int(sizeof request.recordPath));
    FileSearch::fillCharBuffer(
        request.picturePath, QDir::toNativeSeparators(snapshot), int(sizeof request.picturePath));
    if (QKVAdapterStartlocalrecordEx(m_playHandle, m_playPort, &request) == 0) {
        // Set only after a successful start, since it decides what the next click does and whether
        // stop() has a recording to end.
        m_recording = true;
        setButtonIcon(Record, QStringLiteral("playback-record_r"));
        showText(TextRecordStarted);
    } else {
        m_recording = false;
        showText(TextRecordFailed);
    }
}

// ---------------------------------------------------------------------------------------------
// Sound

void Widget_local_Playback_Video::openSound()
{
    // Two flags are at work here: m_soundOn is the choice made for the tile, and m_soundOpen,
    // handed to KvTileSound by pointer, tells whether the sound is open now. The two SwitchVideo
    // methods change only the second.
    if (!m_playHandle || m_playPort == 0)
        return;
    // An open sound would hear its own request to silence the others.
    KvTileSound::hearSilenceRequest(this, false);
    KvTileSound::startPlaying(this, m_playHandle, m_playPort, 1, &m_soundOpen);
    m_soundOn = true;
    setButtonIcon(Sound, QStringLiteral("playback-sound_on"));
    Q_EMIT soundStateChanged();
}

void Widget_local_Playback_Video::closeSound()
{
    if (!m_playHandle || m_playPort == 0)
        return;
    // Closing also withdraws the choice, so openSoundSwitchVideo will not bring this sound back
    // later.
    setButtonIcon(Sound, QStringLiteral("playback-sound_off"));
    KvTileSound::stopPlaying(this, m_playHandle, m_playPort, 1, &m_soundOpen);
    m_soundOn = false;
    Q_EMIT soundStateChanged();
}

void Widget_local_Playback_Video::openSoundSwitchVideo()
{
    // Brings back a sound that closeSoundSwitchVideo silenced. A tile whose sound was switched
    // off, or is open already, is left alone.
    if (!m_playHandle || m_playPort == 0 || !m_soundOn || m_soundOpen)
        return;
    KvTileSound::startPlaying(this, m_playHandle, m_playPort, 1, &m_soundOpen);
    Q_EMIT soundStateChanged();
}

void Widget_local_Playback_Video::closeSoundSwitchVideo()
{
    // Silences the tile for a while: m_soundOn and the icon stay, so that openSoundSwitchVideo can
    // undo it.
    if (!m_playHandle || m_playPort == 0 || !m_soundOn || !m_soundOpen)
        return;
    KvTileSound::stopPlaying(this, m_playHandle, m_playPort, 1, &m_soundOpen);
    Q_EMIT soundStateChanged();
}

void Widget_local_Playback_Video::sound()
{
    if (m_playPort == 0)
        return;
    // openSound and closeSound set the flag to this same value again, because play() and stop()
    // also call them directly.
    m_soundOn = !m_soundOn;
    if (m_soundOn)
        openSound();
    else
        closeSound();
    setSelected(true);
}

void Widget_local_Playback_Video::setSoundValue(int value)
{
    // Values outside 0 to 100 are dropped, not clamped: 101 leaves the volume as it was. The value
    // is not remembered, so one that arrives while the sound is off has no effect later.
    if (value < 0 || value > 100)
        return;
    if (m_playHandle && m_playPort != 0 && m_soundOn)
        QKVAdapterSetPlayVolume(m_playHandle, m_playPort, value, AdapterTileForm, 0);
}

// ---------------------------------------------------------------------------------------------
// Digital zoom

void Widget_local_Playback_Video::zoom()
{
    // Works as a toggle and needs an open play in both directions, which is why stop() calls it
    // before it gives up the handle.
    if (!m_playHandle || m_playPort == 0)
        return;
    if (!m_zoomMode) {
        if (!KvTileZoom::start(
                m_playHandle, m_playPort, m_video, &Widget_local_Playback_Video::zoomDrawCallback, this))
            return;
        // Only set when the start succeeded, because eventFilter, the drag in mouseMoveEvent and
        // the destructor go by this flag.
        m_zoomMode = true;
        return;
    }
    KvTileZoom::stop(m_playHandle, m_playPort, m_video, this, ViewAreaRect { 0, 0, -1, -1 }, &m_zoom);
    m_zoomMode = false;
}

ViewAreaRect Widget_local_Playback_Video::zoomRect() const
{
    const KvDigitalZoom::Rect band = m_zoom.band();
    return { band.x1, band.y1, band.x2, band.y2 };
}

void Widget_local_Playback_Video::zoomDrawCallback(QPainter* dc, int, int, void* user, int, int)
{
    // The pointer is the tile that was given to KvTileZoom::start. The callback must therefore be
    // withdrawn before the tile is deleted, which stop() or the destructor does.
    static_cast<Widget_local_Playback_Video*>(user)->drawZoomRect(dc);
}

void Widget_local_Playback_Video::drawZoomRect(QPainter* dc)
{
    KvTileZoom::drawDraggedBand(dc, m_zoom);
}

bool Widget_local_Playback_Video::eventFilter(QObject* watched, QEvent* event)
{
    // Outside the zoom mode the picture's events pass through without being looked at.
    if (watched != m_video || !m_zoomMode)
        return QFrame::eventFilter(watched, event);
    // The mouse is watched, never taken: the tile still sees it.
    KvTileZoom::followMouse(event, m_playHandle, m_playPort, m_video, &m_zoom);
    return QFrame::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Selection, mouse, drag and drop

bool Widget_local_Playback_Video::isCurrent() const
{
    // The tile keeps no flag of its own: the index object holds the one current tile, and without
    // that object no tile is current.
    return m_indexObject && m_indexObject->currentVideo() == this;
}

void Widget_local_Playback_Video::setBorderHighlighted(bool highlighted)
{
    setStyleSheet(highlighted ? CurrentBorder : NormalBorder);
}

void Widget_local_Playback_Video::setSelected()
{
    setSelected(true);
}

// Selecting a tile without a channel is passed on as not selecting it. When moveCurrentTile
// returns false, nothing is emitted; otherwise the listeners learn of the selection first and of
// the mode last.
void Widget_local_Playback_Video::setSelected(bool bSelect)
{
    // An empty tile is never the current one.
    if (!KVPlaybackRules::moveCurrentTile(m_indexObject, this, bSelect && m_channel))
        return;
    Q_EMIT videoSelected2profressbarSel();
    Q_EMIT curIndexChanged();
    Q_EMIT speedStatusChanged(m_playMode, m_synchronous);
}

void Widget_local_Playback_Video::mousePressEvent(QMouseEvent* event)
{
    // Any button selects the tile before anything else happens, so the context menu opens on a
    // tile that has already been offered as the current one.
    setSelected(true);
    qCDebug(lcLocalTile) << "m_iWndIndex = " << m_iWndIndex;
    if (event->button() == Qt::LeftButton) {
        // Remembered so that mouseMoveEvent can measure how far the mouse has gone since the
        // press.
        m_dragPressPoint = event->position().toPoint();
        event->accept();
        return;
    }
    if (event->button() != Qt::RightButton)
        return;
    // The texts depend on states that change between two openings, so they are set each time. The
    // sound entry names and pictures what a click will do, while the tile's button shows the
    // present state.
    const bool fullScreen = m_indexObject && m_indexObject->isFullScreen();
    m_fullScreenAct->setText(KVLanguage::text(fullScreen ? TextFullScreenExit : TextFullScreen));
    m_actions[Record]->setText(KVLanguage::text(m_recording ? TextRecordStop : TextRecordStart));
    if (m_soundOpen) {
        m_actions[Sound]->setText(KVLanguage::text(TextSoundOff));
        m_actions[Sound]->setIcon(themedIcon(QStringLiteral("playback-sound_off")));
    } else {
        m_actions[Sound]->setText(KVLanguage::text(TextSoundOn));
        m_actions[Sound]->setIcon(themedIcon(QStringLiteral("playback-sound_on")));
    }
    // popup() returns at once, unlike exec(), so the press event is not held up while the menu is
    // open.
    m_menu->popup(event->globalPosition().toPoint());
}

void Widget_local_Playback_Video::mouseDoubleClickEvent(QMouseEvent* /*event*/)
{
    Q_EMIT mouseDoubleClickSignal();
}

void Widget_local_Playback_Video::mouseMoveEvent(QMouseEvent* event)
{
    // Left unaccepted so that the page sees every move too.
    event->ignore();
    // While the zoom is on, a drag with the left button marks the zoom area and must not start
    // moving the tile.
    if (!(event->buttons() & Qt::LeftButton) || !m_channel || m_zoomMode)
        return;
    // Small movements during a click are not a drag. With a start distance of 10, a press at (10,
    // 10) and a move to (14, 13) give 4 + 3 = 7 and nothing happens; a move to (16, 15) gives 11
    // and the drag starts.
    if ((event->position().toPoint() - m_dragPressPoint).manhattanLength()
        < QApplication::startDragDistance())
        return;
    // The drag carries the tile's index; the drop resolves it among its own page's tiles.
    auto* data = new MimeData<qint32>;
    data->setValue(DragFormat, qint32(m_iWndIndex));
    // The drag takes ownership of the data and Qt deletes the drag object afterwards, so neither
    // is deleted here.
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    const QPixmap icon(Model_ServiceLocator::iconPath(QStringLiteral("channel-preview")));
    if (!icon.isNull())
        drag->setPixmap(icon.scaledToHeight(30));
    drag->setHotSpot(QPoint(20, 13));
    // Returns only when the tile was dropped or the drag was given up, so the target's dropEvent
    // has already run by then.
    drag->exec(Qt::MoveAction);
}

// The search goes through all levels below the page, so tiles inside inner containers are found
// too. The comparison of m_page leaves out a tile that belongs to another page. Null if the tile
// has no page or no tile has the index.
Widget_local_Playback_Video* Widget_local_Playback_Video::siblingTile(int index) const
{
    if (!m_page)
        return nullptr;
    const auto tiles = m_page->findChildren<Widget_local_Playback_Video*>();
    for (Widget_local_Playback_Video* tile : tiles) {
        if (tile->m_page == m_page && tile->m_iWndIndex == index)
            return tile;
    }
    return nullptr;
}

void Widget_local_Playback_Video::dragEnterEvent(QDragEnterEvent* event)
{
    // Only the format is tested here. A tile of another page has the same format, so the full test
    // has to wait for dropEvent.
    if (event->mimeData()->hasFormat(DragFormat)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void Widget_local_Playback_Video::dropEvent(QDropEvent* event)
{
    bool ok = false;
    const qint32 index = MimeData<qint32>::valueOf(event->mimeData(), DragFormat, &ok);
    auto* source = qobject_cast<Widget_local_Playback_Video*>(event->source());
    // Only a tile of this page may be dropped here, and it must be the tile the data names.
    Widget_local_Playback_Video* dragged = ok ? siblingTile(index) : nullptr;
    // If tile 3 of another page is dropped here, index 3 finds this page's own tile 3, but the
    // source is the other one, so the drop is refused. A tile dropped on itself passes, and
    // switchVideoFrame then names the same tile twice.
    if (!dragged || dragged != source) {
        event->ignore();
        return;
    }
    // The tile changes nothing itself; the exchange is left to the receiver of the signal.
    Q_EMIT switchVideoFrame(dragged, this);
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

// ---------------------------------------------------------------------------------------------
// Layout

void Widget_local_Playback_Video::resizeEvent(QResizeEvent* event)
{
    // Leaves one pixel free for the border and lays the bar over the lower edge of the picture.
    // For a tile of 400 by 269 and a bar 30 high, the picture gets (1, 1, 398, 267) and the bar
    // (2, 238, 396, 30).
    QFrame::resizeEvent(event);
    const int w = width();
    const int h = height();
    const int barHeight = m_controlBar->height();
    m_controlBar->setGeometry(2, h - barHeight - 1, w - 4, barHeight);
    m_video->setGeometry(1, 1, w - 2, h - 2);
}

void Widget_local_Playback_Video::enterEvent(QEnterEvent* event)
{
    QFrame::enterEvent(event);
    if (!m_channel)
        return;
    const int w = width();
    const int h = height();
    const int barHeight = m_controlBar->height();
    m_video->setGeometry(1, 1, w - 2, h - 2);
    m_controlBar->setGeometry(1, h - barHeight - 2, w - 2, barHeight);
    // The bar is raised because it shares its area with the picture, which would otherwise be able
    // to cover it.
    if (m_playable) {
        m_controlBar->show();
        m_controlBar->raise();
    }
}

void Widget_local_Playback_Video::leaveEvent(QEvent* event)
{
    QFrame::leaveEvent(event);
    // A leave event can also come while the cursor is still within the tile, for example when a
    // popup opens over it. The real cursor position decides, so the bar does not vanish under the
    // mouse.
    if (!rect().contains(mapFromGlobal(QCursor::pos()))) {
        m_controlBar->hide();
        m_controlBar->hideMenu();
    }
    m_video->setGeometry(1, 1, width() - 2, height() - 2);
}
