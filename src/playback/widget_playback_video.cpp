/*
 * Runs one tile of remote playback: it plays a channel's recordings into a video surface and
 * offers speed, capture, local recording, sound and zoom on that stream. Channel, date, record
 * type and the tile's ruler row must be set before play(), which stores the stream's handle,
 * connection and mode. Later actions work on those three until stop() clears the handles, and
 * updateControls() turns the mode into button and menu states. The stream reports back through
 * customEvent(), while a timer reads the played time. In synchronous playback m_synchronous leaves
 * the timer, ruler pointer and stopping to the page.
 */
#include "playback/widget_playback_video.h"

#include "common/filesearch.h"
#include "common/filesearchrecovery.h"
#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/devmsgdistributor.h"
#include "devices/filesearchchannelpaths.h"
#include "devices/kvdevice.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvtilerecordnotice.h"
#include "devices/kvtilesound.h"
#include "log/kvlog.h"
#include "platform/adapter/qkvosadapter.h"
#include "playback/kvindexobject.h"
#include "playback/kvplaybackrules.h"
#include "playback/kvtilefiles.h"
#include "playback/widget_playback_timectrl.h"
#include "users/kvcuruserright.h"
#include "widgets/kvtilezoom.h"
#include "widgets/model_msghelper.h"
#include "widgets/widget_video.h"
#include "widgets/widget_video_controlbar.h"

#include <QAction>
#include <QCursor>
#include <QEnterEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSpacerItem>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdlib>

Q_LOGGING_CATEGORY(lcPlaybackTile, "kv.playback")

namespace {

// Texts of the language file.
constexpr int TextFullScreenExit = 1139;
constexpr int TextFullScreen = 1140;
constexpr int TextRecordStop = 1141;
constexpr int TextRecordStart = 1142;
constexpr int TextZoom = 1143;
constexpr int TextCapture = 1144;
constexpr int TextRecord = 1145;
constexpr int TextSound = 1146;
constexpr int TextDownload = 1147;
constexpr int TextPlay = 1148;
constexpr int TextPause = 1149;
constexpr int TextStop = 1150;
constexpr int TextSlow = 1151;
constexpr int TextFast = 1152;
constexpr int TextSingle = 1153;
constexpr int TextSoundMenu = 1154;
constexpr int TextDownloadRefused = 1158;
constexpr int TextPlaybackRefused = 1159;
constexpr int TextDeviceUnusable = 1160;
constexpr int TextCaptureRefused = 1161;
constexpr int TextCaptureFailed = 1162;
constexpr int TextPlayFailed = 1163;
constexpr int TextRecordRefused = 1164;
constexpr int TextRecordFailed = 1165;
constexpr int TextSoundOn = 1238;
constexpr int TextSoundOff = 1239;
constexpr int TextPathTooLong = 1951;

using KvTileFiles::fitsPathField;

// Used both for the path that capture() builds and for pictures arriving as events in
// customEvent(), so the two ways of capturing are filed under one code.
constexpr int PictureCode = 8;
constexpr int RecordCode = 0x11;
// Devices of this type may carry a status table per channel; deviceUsable() then asks the table
// instead of the login state.
constexpr int DeviceKindWithStatus = 3;
constexpr quint8 CameraOnline = 2;
// Byte position inside KVDeviceInfo that play() reads into m_frameSkip. It depends on the exact
// layout of that structure, so a change there has to be followed here.
constexpr int FrameSkipOffset = 282;
// Milliseconds; the time label shows whole seconds, so one reading a second is enough.
constexpr int TitleInterval = 1000;

const QString EmptyTime = QStringLiteral("0000-00-00 00:00:00");
// The selector names the tile's object name, so the border stays off the labels inside, which are
// QFrames too.
const QString NormalBorder = QStringLiteral("QFrame#Widget_Playback_Video{border:1px solid rgb(0,0,0);}");
const QString CurrentBorder
    = QStringLiteral("QFrame#Widget_Playback_Video{border:1px solid rgb(255,255,0);}");

// One opener shared by all tiles. While it is null, fileDownload() ends without opening anything.
Widget_Playback_Video::DownloadOpener g_downloadOpener = nullptr;

QIcon themedIcon(const QString& name)
{
    return QIcon(Model_ServiceLocator::iconPath(name));
}

// Chooses the slow icon for both the button and the menu; without settings the plain icon is used.
bool slowIconOfSky()
{
    const KVAppSettings* settings = Model_ServiceLocator::appSettings();
    return settings && (settings->isNimbi || settings->isPexa);
}

} // namespace

// The order matters: updateControls() touches the buttons and actions, so it runs after
// buildControls(). The title timer is only created here; play() starts it for a tile playing
// alone.
Widget_Playback_Video::Widget_Playback_Video(
    QWidget* page, KvIndexObject* indexObject, Widget_Playback_TimeCtrl* timeCtrl)
    : QFrame(page)
    , m_page(page)
    , m_indexObject(indexObject)
    , m_timeCtrl(timeCtrl)
{
    buildForm();
    buildControls();
    m_titleTimer = new QTimer(this);
    m_titleTimer->setInterval(TitleInterval);
    connect(m_titleTimer, &QTimer::timeout, this, &Widget_Playback_Video::SetTitelTime);
    setMouseTracking(true);
    updateControls(false);
}

Widget_Playback_Video::~Widget_Playback_Video()
{
    // The page may be half gone (its index part is destroyed before its widget part frees the
    // tiles), so a dying tile neither asks it anything nor signals it; the page's pointer to the
    // current tile clears itself.
    blockSignals(true);
    // With the index object gone isCurrent() answers false, so the updateControls() call inside
    // stop() does not reach the page.
    m_indexObject = nullptr;
    // A tile playing alone ends its stream before the surface the library draws into goes;
    // synchronous streams are the page's to stop.
    if (m_playHandle && !m_synchronous)
        stop();
    // The surface is a child that the base destructor frees later; from here on its events no
    // longer pass through this tile's eventFilter().
    m_video->removeEventFilter(this);
}

// Replaces the opener for tiles that already exist as well, since they look it up at the moment of
// the click.
void Widget_Playback_Video::installDownloadOpener(DownloadOpener opener)
{
    g_downloadOpener = opener;
}

// ---------------------------------------------------------------------------------------------
// Form and controls

void Widget_Playback_Video::buildForm()
{
    // NormalBorder and CurrentBorder select by this name; a tile named otherwise would not take
    // either border.
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("Widget_Playback_Video"));
    // The tile is still hidden, so Qt holds the resize event back until it is shown. resizeEvent()
    // uses m_controlBar, which does not exist yet at this point.
    resize(400, 269);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);
    setWindowTitle(QStringLiteral("Frame"));

    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    auto* titlebar = new QWidget(this);
    titlebar->setObjectName(QStringLiteral("titlebar"));
    titlebar->setFixedHeight(20);
    auto* horizontalLayout = new QHBoxLayout(titlebar);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(5, 0, 5, 0);
    m_titleLabel = new QLabel(QStringLiteral("Window01"), titlebar);
    m_titleLabel->setObjectName(QStringLiteral("window"));
    horizontalLayout->addWidget(m_titleLabel);
    // The expanding spacer pushes the title to the left end and the played time to the right end.
    horizontalLayout->addItem(new QSpacerItem(233, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_timeLabel = new QLabel(EmptyTime, titlebar);
    m_timeLabel->setObjectName(QStringLiteral("datetime"));
    horizontalLayout->addWidget(m_timeLabel);
    verticalLayout->addWidget(titlebar);

    m_video = new Widget_Video(this);
    m_video->setObjectName(QStringLiteral("video"));
    // Mouse events on the picture go to the surface, not to the tile; the filter lets
    // eventFilter() follow a zoom drag there.
    m_video->installEventFilter(this);
    // The stretch gives the picture all height beyond the 20 pixels of the title bar.
    verticalLayout->addWidget(m_video, 1);
}

QToolButton* Widget_Playback_Video::makeButton(const QString& icon, int tooltip)
{
    auto* button = new QToolButton(this);
    button->setIconSize(QSize(20, 20));
    button->setIcon(themedIcon(icon));
    button->setToolTip(KVLanguage::text(tooltip));
    return button;
}

// Appends to m_menu, so the menu must exist first and the order of the calls is the order of its
// entries.
QAction* Widget_Playback_Video::makeAction(const QString& icon, int text)
{
    return m_menu->addAction(themedIcon(icon), KVLanguage::text(text));
}

void Widget_Playback_Video::setButtonIcon(QToolButton* button, const QString& icon)
{
    button->setIcon(themedIcon(icon));
}

// Builds each function twice, as a button of the hover bar and as an entry of the context menu.
// setPlayControls() relies on these pairs to enable and disable both together.
void Widget_Playback_Video::buildControls()
{
    const QString slowIcon
        = slowIconOfSky() ? QStringLiteral("playback-back_sky") : QStringLiteral("playback-back");
    // Icon names do not always follow the function: pause shows playback-stop and stop shows
    // playback-exit, here and in the menu below.
    m_playBtn = makeButton(QStringLiteral("mainview-play"), TextPlay);
    m_pauseBtn = makeButton(QStringLiteral("playback-stop"), TextPause);
    m_stopBtn = makeButton(QStringLiteral("playback-exit"), TextStop);
    m_slowBtn = makeButton(slowIcon, TextSlow);
    m_fastBtn = makeButton(QStringLiteral("playback-forward"), TextFast);
    m_singleBtn = makeButton(QStringLiteral("playback-ff"), TextSingle);
    m_zoomBtn = makeButton(QStringLiteral("playback-zoomout"), TextZoom);
    m_captureBtn = makeButton(QStringLiteral("playback-capture"), TextCapture);
    m_recordBtn = makeButton(QStringLiteral("playback-record"), TextRecord);
    m_soundBtn = makeButton(QStringLiteral("playback-sound_off"), TextSound);
    m_downloadBtn = makeButton(QStringLiteral("playback-download"), TextDownload);

    // play needs qOverload because it also exists with a stream handle as argument. The sound
    // button is left out of the table, as sound() selects the tile itself.
    const std::pair<QToolButton*, void (Widget_Playback_Video::*)()> wiring[] = {
        { m_playBtn, qOverload<>(&Widget_Playback_Video::play) },
        { m_pauseBtn, &Widget_Playback_Video::pause },
        { m_stopBtn, &Widget_Playback_Video::stop },
        { m_slowBtn, &Widget_Playback_Video::slow },
        { m_fastBtn, &Widget_Playback_Video::fast },
        { m_singleBtn, &Widget_Playback_Video::single },
        { m_zoomBtn, &Widget_Playback_Video::zoom },
        { m_captureBtn, &Widget_Playback_Video::capture },
        { m_recordBtn, &Widget_Playback_Video::record },
        { m_downloadBtn, &Widget_Playback_Video::fileDownload },
    };
    // A click makes the tile current before the button acts.
    for (const auto& [button, slot] : wiring) {
        // Qt calls directly connected slots in the order they were connected, so this line has to
        // stay above the next one. The overload without argument is needed: clicked carries false
        // for a button that is not checkable, and setSelected(bool) would take that as a
        // deselection.
        connect(button, &QToolButton::clicked, this, qOverload<>(&Widget_Playback_Video::setSelected));
        connect(button, &QToolButton::clicked, this, slot);
    }
    // sound() selects the tile after switching, and returns before that when nothing is playing.
    connect(m_soundBtn, &QToolButton::clicked, this, &Widget_Playback_Video::sound);

    m_controlBar = new Widget_Video_Controlbar(this,
        { m_playBtn, m_pauseBtn, m_stopBtn, m_slowBtn, m_fastBtn, m_singleBtn },
        { m_zoomBtn, m_captureBtn, m_recordBtn, m_soundBtn, m_downloadBtn });
    // Stays hidden until the mouse enters a tile that has recordings; see enterEvent().
    m_controlBar->hide();

    m_menu = new QMenu(this);
    m_playAct = makeAction(QStringLiteral("mainview-play"), TextPlay);
    m_pauseAct = makeAction(QStringLiteral("playback-stop"), TextPause);
    m_stopAct = makeAction(QStringLiteral("playback-exit"), TextStop);
    m_fastAct = makeAction(QStringLiteral("playback-forward"), TextFast);
    m_slowAct = makeAction(slowIcon, TextSlow);
    m_singleAct = makeAction(QStringLiteral("playback-ff"), TextSingle);
    m_menu->addSeparator();
    m_zoomAct = makeAction(QStringLiteral("playback-zoomout"), TextZoom);
    m_captureAct = makeAction(QStringLiteral("playback-capture"), TextCapture);
    m_recordAct = makeAction(QStringLiteral("playback-record"), TextRecord);
    m_soundAct = makeAction(QStringLiteral("playback-sound_off"), TextSoundMenu);
    m_downloadAct = makeAction(QStringLiteral("playback-download"), TextDownload);
    m_menu->addSeparator();
    m_fullScreenAct = makeAction(QStringLiteral("mainview-fullscreen"), TextFullScreen);

    // The menu actions need no selecting slot: the mouse press that opens the menu has already
    // made the tile current.
    connect(m_playAct, &QAction::triggered, this, qOverload<>(&Widget_Playback_Video::play));
    connect(m_pauseAct, &QAction::triggered, this, &Widget_Playback_Video::pause);
    // Queued: the stop may free what the menu's own event handling still uses.
    connect(m_stopAct, &QAction::triggered, this, &Widget_Playback_Video::stop, Qt::QueuedConnection);
    connect(m_fastAct, &QAction::triggered, this, &Widget_Playback_Video::fast);
    connect(m_slowAct, &QAction::triggered, this, &Widget_Playback_Video::slow);
    connect(m_singleAct, &QAction::triggered, this, &Widget_Playback_Video::single);
    connect(m_zoomAct, &QAction::triggered, this, &Widget_Playback_Video::zoom);
    connect(m_captureAct, &QAction::triggered, this, &Widget_Playback_Video::capture);
    connect(m_recordAct, &QAction::triggered, this, &Widget_Playback_Video::record);
    connect(m_soundAct, &QAction::triggered, this, &Widget_Playback_Video::sound);
    connect(m_downloadAct, &QAction::triggered, this, &Widget_Playback_Video::fileDownload);
    connect(m_fullScreenAct, &QAction::triggered, this, [this] {
        if (m_indexObject)
            m_indexObject->FullScreen();
    });
}

// The index is also the tile's row in the ruler and goes into the play target and the capture
// request, so it has to match the row that holds this tile's entries.
void Widget_Playback_Video::setIndex(int index)
{
    m_index = index;
}

void Widget_Playback_Video::setTitle(const QString& title)
{
    m_titleLabel->setText(title);
}

// Stores the pointer only. A running stream is not stopped or restarted, and while the channel is
// null play(), stop() and capture() return at once.
void Widget_Playback_Video::setChannel(KVGroupChannel* channel)
{
    m_channel = channel;
}

// The date is the day asked for by play() and also the day changePlayTime() jumps within, so
// changing it during playback moves the target of the next jump to another day.
void Widget_Playback_Video::setDate(const QDate& date)
{
    m_date = date;
}

void Widget_Playback_Video::setRecordType(int recordType)
{
    m_recordType = recordType;
}

// Affects three things: the download controls in every mode, the play controls while the tile is
// stopped, and whether the hover bar appears. Passing m_synchronous back keeps the kind of
// playback unchanged.
void Widget_Playback_Video::setRecordsPresent(bool present)
{
    m_recordsPresent = present;
    updateControls(m_synchronous);
}

// A playing tile keeps its channel and its ruler row, because stop() returns early without a
// channel and the stream would then stay open. The controls are not refreshed here;
// setRecordsPresent() does that.
void Widget_Playback_Video::clearRecords()
{
    if (m_playHandle)
        return;
    if (m_timeCtrl)
        m_timeCtrl->clearRow(m_index);
    m_channel = nullptr;
}

Widget_Playback_TimeCtrl* Widget_Playback_Video::timeCtrl() const
{
    return m_timeCtrl.data();
}

bool Widget_Playback_Video::isTitleTimerActive() const
{
    return m_titleTimer->isActive();
}

QString Widget_Playback_Video::playedTimeText() const
{
    return m_timeLabel->text();
}

ViewAreaRect Widget_Playback_Video::dragRect() const
{
    const KvDigitalZoom::Rect band = m_digitalZoom.band();
    return { band.x1, band.y1, band.x2, band.y2 };
}

bool Widget_Playback_Video::isDragging() const
{
    return m_digitalZoom.isDragging();
}

// One of the three states a control takes: -1 leaves it as it is.
void Widget_Playback_Video::setPlayControls(
    int play, int pause, int stop, int fast, int slow, int single, int tools)
{
    // Button and menu entry of one function change together, so neither can offer what the other
    // refuses.
    auto apply = [](int state, QToolButton* button, QAction* action) {
        if (state < 0)
            return;
        button->setEnabled(state != 0);
        action->setEnabled(state != 0);
    };
    apply(play, m_playBtn, m_playAct);
    apply(pause, m_pauseBtn, m_pauseAct);
    apply(stop, m_stopBtn, m_stopAct);
    apply(fast, m_fastBtn, m_fastAct);
    apply(slow, m_slowBtn, m_slowAct);
    apply(single, m_singleBtn, m_singleAct);
    // The one tools state drives zoom, capture, record and sound. Download is absent because it
    // depends on the recordings found, not on the play mode, and is set in updateControls().
    apply(tools, m_zoomBtn, m_zoomAct);
    apply(tools, m_captureBtn, m_captureAct);
    apply(tools, m_recordBtn, m_recordAct);
    apply(tools, m_soundBtn, m_soundAct);
}

// Single place where the mode becomes visible. It also stores its argument in m_synchronous, so a
// call with another value switches the tile into or out of synchronous playback; callers that want
// no switch pass m_synchronous itself.
void Widget_Playback_Video::updateControls(bool synchronous)
{
    m_downloadBtn->setEnabled(m_recordsPresent);
    m_downloadAct->setEnabled(m_recordsPresent);
    m_synchronous = synchronous;
    const int m = m_mode;
    // The range tests rely on the slow modes having consecutive values from KVPlaySlow2 to
    // KVPlaySlow16, and the fast ones likewise; a mode inserted between them would count as slow
    // or fast.
    const bool slowOrFast
        = (m >= KVPlaySlow2 && m <= KVPlaySlow16) || (m >= KVPlayFast2 && m <= KVPlayFast16);
    // In synchronous playback the tile's own play controls are all off, since the page drives the
    // streams together. The tools are on while the picture runs and off when stopped or paused; in
    // single frame mode the -1 keeps whatever state the mode before it left.
    if (synchronous) {
        if (m == KVPlayNormal || slowOrFast)
            setPlayControls(0, 0, 0, 0, 0, 0, 1);
        else if (m == KVPlayStopped || m == KVPlayPause)
            setPlayControls(0, 0, 0, 0, 0, 0, 0);
        else
            setPlayControls(0, 0, 0, 0, 0, 0, -1);
    } else if (m == KVPlayNormal) {
        setPlayControls(0, 1, 1, 1, 1, 1, 1);
    } else if (m == KVPlayStopped) {
        // The one case where play depends on the recordings: a stopped tile with none has every
        // play control off.
        setPlayControls(m_recordsPresent ? 1 : 0, 0, 0, 0, 0, 0, 0);
    } else if (m == KVPlayPause) {
        // Paused: play resumes, so only pause itself is off.
        setPlayControls(1, 0, 1, 1, 1, 1, 1);
    } else if (slowOrFast || m == KVPlaySingleFrame) {
        setPlayControls(1, 1, 1, 1, 1, 1, 1);
    }
    // Other tiles change mode silently; setSelected() sends their mode when they become current.
    if (isCurrent())
        emit speedStatusChanged(m_mode, m_synchronous);
}

// ---------------------------------------------------------------------------------------------
// Device and messages

KVDevice* Widget_Playback_Video::device() const
{
    // Null without a channel, which is why callers test the device before using it.
    return m_channel ? m_channel->device : nullptr;
}

KVAdapterHandle Widget_Playback_Video::deviceHandle() const
{
    KVDevice* d = device();
    return d ? d->handle() : nullptr;
}

// Decides whether a stream may start and whether the title time is read. The channel needs no test
// of its own, because device() is null without one.
bool Widget_Playback_Video::deviceUsable() const
{
    KVDevice* d = device();
    if (!d)
        return false;
    // With a status table the login state is not looked at: a logged-in device whose channel has
    // no entry, or an entry with connectionState other than 2, is unusable. A device of this type
    // without a table falls through to the login test.
    if (d->deviceType == DeviceKindWithStatus && d->hasStatusTable()) {
        const KVChannelStatusEntry* entry = d->statusEntry(m_channel->NO);
        return entry && entry->connectionState == CameraOnline;
    }
    return d->loginState == DEV_LOGIN;
}

void Widget_Playback_Video::showText(int number)
{
    KvTileFiles::showText(number);
}

void Widget_Playback_Video::showRefusal(int actionText)
{
    KvTileFiles::showRefusal(m_channel, actionText);
}

// False when there is no index object; the destructor relies on this.
bool Widget_Playback_Video::isCurrent() const
{
    return m_indexObject && m_indexObject->currentVideo() == this;
}

// ---------------------------------------------------------------------------------------------
// Playing

void Widget_Playback_Video::play()
{
    // A stream handle of 0 means the tile plays alone.
    play(0);
}

// Starts the stream, or brings a running one back to normal speed. A nonzero sysPlayID makes the
// tile part of synchronous playback. On any early return before the stream exists, the mode and
// handles stay as they were, so the call can be repeated.
void Widget_Playback_Video::play(QPlayHandle sysPlayID)
{
    // Without entries in the tile's ruler row there is nothing to play, and no message is shown.
    if (!m_channel || !m_timeCtrl || m_timeCtrl->entryCount(m_index) == 0)
        return;
    const KVCurUserRight* rights = Model_ServiceLocator::curUserRight();
    if (rights && !rights->canPlayback(m_channel)) {
        showText(TextPlaybackRefused);
        return;
    }
    // Read afresh for each start: a capability left from another recorder would thin wrongly.
    m_frameSkip = 0;
    KVDevice* d = device();
    if (d) {
        // A result of 0 means the query succeeded; otherwise m_frameSkip stays at the 0 set above.
        KVDeviceInfo info {};
        if (d->queryDeviceInfo(d->handle(), &info) == 0)
            m_frameSkip = reinterpret_cast<const quint8*>(&info)[FrameSkipOffset];
    }
    if (!deviceUsable()) {
        showText(TextDeviceUnusable);
        return;
    }
    // A stream already exists, paused or at another speed. Only its mode changes, no second stream
    // is opened, and the fresh m_frameSkip is already in place for changeMode().
    if (m_mode != KVPlayStopped) {
        qCDebug(lcPlaybackTile) << "QPLAY_MODE_NORMAL";
        changeMode(KVPlayNormal);
        return;
    }

    const KVRecordPlayRequest request
        = KVPlaybackRules::playRequest(m_channel->NO, m_recordType, m_date, this);
    const KVRecordPlayTarget target = KVPlaybackRules::playTarget(m_video, sysPlayID, m_index);
    const KVAdapterHandle connection = d->handle();
    KVAdapterHandle handle = QKVAdapterStartNetRecordPlay(connection, &request, &target);
    // Nothing has been stored yet, so a failed start leaves the tile stopped.
    if (!handle)
        return;
    m_playHandle = handle;
    // Kept apart from deviceHandle(), so that later calls for this stream use the connection it
    // was started on even if the device has another handle by then.
    m_playConnection = connection;
    m_mode = KVPlayNormal;
    m_thinned = false;
    // The surface gets its own copy of connection and stream id, and the flag lets the library's
    // repaint run; stop() takes the flag back.
    m_video->m_deviceHandle = connection;
    m_video->m_streamId = kvAdapterHandleId(handle);
    m_video->m_adapterRepaint = true;
    m_channel->setPlaybackState(2, true);
    KVLog::writeStartPlaybackLog(m_channel);
    // Alone, the tile runs its own clock and lights its own ruler row. In synchronous playback the
    // page looks after both.
    if (sysPlayID == 0) {
        m_synchronous = false;
        m_titleTimer->start();
        if (m_timeCtrl)
            m_timeCtrl->setRowPlaying(m_index, true, false);
    } else {
        m_synchronous = true;
    }
    // Runs after m_mode and m_synchronous are set, because it reads the mode and writes back the
    // flag it is given.
    updateControls(m_synchronous);
    emit playStatusChanged(true);
}

// Sends the mode to the stream only; callers set m_mode and refresh the controls themselves.
void Widget_Playback_Video::sendPlayMode(int mode, int stepValue)
{
    QKVAdapterSetPlayMode(m_playConnection, playId(), mode, 1, 0, stepValue);
}

void Widget_Playback_Video::applyThinning(int newMode)
{
    // Synchronous playback thins nothing; its fast modes carry only the step value.
    if (m_synchronous)
        return;
    // The rules compare the present state with the new mode and answer three things: whether the
    // stream is thinned afterwards, whether a control must be sent, and whether the position must
    // be set again.
    const KVPlaybackRules::ThinningChange change
        = KVPlaybackRules::thinningChange(m_thinned, newMode, m_frameSkip);
    m_thinned = change.thinned;
    if (!change.send)
        return;
    QKVAdapterReqRecordPlayCtrol(m_playConnection, m_playHandle, change.control);
    if (!change.reseek)
        return;
    // The whole stream comes back from where the thinned one had got to.
    const QDateTime played = KVPlaybackRules::playedDateTime(
        quint64(QKVAdapterGetCurPlayedTime(m_playConnection, playId(), 0, 0)));
    // Without a valid played time the stream is left at the position it has.
    if (!played.isValid())
        return;
    changePlayTime(played.time().hour(), played.time().minute(), played.time().second());
}

// Path of all speed changes. Thinning is settled first, then the mode is stored and sent, and the
// controls are refreshed last because they read m_mode.
void Widget_Playback_Video::changeMode(int mode)
{
    applyThinning(mode);
    m_mode = mode;
    sendPlayMode(mode, KVPlaybackRules::stepValue(mode, m_frameSkip));
    updateControls(m_synchronous);
}

// Bypasses changeMode(), so a thinned stream stays thinned while paused; m_thinned keeps that fact
// until play(), fast() or slow() goes through applyThinning() again.
void Widget_Playback_Video::pause()
{
    if (!m_channel || !m_playHandle || !device())
        return;
    m_mode = KVPlayPause;
    sendPlayMode(KVPlayPause, 0);
    updateControls(m_synchronous);
}

void Widget_Playback_Video::single()
{
    if (!m_channel || !m_playHandle || !device())
        return;
    // The controls stay enabled in this mode, so the call can be repeated and sends the mode each
    // time.
    m_mode = KVPlaySingleFrame;
    sendPlayMode(KVPlaySingleFrame, 0);
    updateControls(m_synchronous);
}

// The next mode is worked out from the present one, so repeated calls go up step by step as far as
// the rules allow.
void Widget_Playback_Video::fast()
{
    if (!m_channel || !device() || !m_playHandle)
        return;
    changeMode(KVPlaybackRules::fasterMode(m_mode));
}

void Widget_Playback_Video::slow()
{
    if (!m_channel || !device() || !m_playHandle)
        return;
    changeMode(KVPlaybackRules::slowerMode(m_mode));
}

// Jumps to a time of day on m_date, for example 13, 5, 0 for five past one in the afternoon. It
// does not touch m_mode or the controls; without a stream it does nothing.
void Widget_Playback_Video::changePlayTime(int hour, int minute, int second)
{
    if (!m_playHandle)
        return;
    qCDebug(lcPlaybackTile) << "ChangePlayTime";
    const KVRepositionPair position = KVPlaybackRules::repositionPair(m_date, hour, minute, second);
    QKVAdapterReposRecordData(m_playConnection, m_playHandle, &position);
}

void Widget_Playback_Video::stop()
{
    // Makes a second call harmless: the first one has cleared m_playHandle.
    if (!m_channel || !m_playHandle || !device())
        return;
    // record() and zoom() are toggles, so each is called only while its function is on. Both, and
    // closeSound(), return at once without m_playHandle, so they have to run before the stream is
    // stopped and the handle cleared.
    if (m_recording)
        record();
    if (m_zoomOn)
        zoom();
    // Also clears m_soundWanted, so the next playback starts silent.
    closeSound();
    QKVAdapterStopNetRecordPlay(m_playConnection, m_playHandle, 0);
    KVLog::writeStopPlaybackLog(m_channel);
    m_mode = KVPlayStopped;
    m_timeLabel->setText(EmptyTime);
    m_playHandle = nullptr;
    m_playConnection = nullptr;
    // The surface keeps its own paint engine; only the library's repaint stops.
    m_video->m_adapterRepaint = false;
    KVDevice* d = device();
    // Playback state 0 for an offline device, 1 for any other; play() sets 2 while the stream
    // runs.
    m_channel->setPlaybackState(d && d->loginState == DEV_OFFLINE ? 0 : 1, true);
    // In synchronous playback the timer and the pointer are not this tile's, so they stay
    // untouched.
    if (!m_synchronous) {
        m_titleTimer->stop();
        if (m_timeCtrl) {
            m_timeCtrl->setRowPlaying(m_index, false, false);
            m_timeCtrl->setPointerTime(m_index, 0, 0, 0, false);
        }
    }
    // m_synchronous is kept, so a tile stopped in synchronous playback has its play controls off
    // until updateControls() is called with false.
    updateControls(m_synchronous);
    m_thinned = false;
    update();
    m_video->update();
    // Sent last, so that receivers find the tile already stopped.
    emit playStatusChanged(false);
}

void Widget_Playback_Video::SetTitelTime()
{
    if (!m_playHandle || !m_channel || !deviceUsable())
        return;
    // A played time of 0 means there is none to show; the label and pointer then keep their last
    // values.
    const qint64 played = QKVAdapterGetCurPlayedTime(m_playConnection, playId(), 1, 0);
    if (played == 0)
        return;
    const QDateTime at = KVPlaybackRules::playedDateTime(quint64(played));
    const QDate day = at.date();
    const QTime time = at.time();
    // Zero padding keeps the shape of EmptyTime: hour 9, minute 7, second 2 reads 09:07:02.
    m_timeLabel->setText(QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", day.year(), day.month(),
        day.day(), time.hour(), time.minute(), time.second()));
    // The row's own pointer moves only for a tile playing alone; synchronous playback draws one
    // shared pointer.
    if (!m_synchronous && m_timeCtrl)
        m_timeCtrl->setPointerTime(m_index, time.hour(), time.minute(), time.second(), false);
}

// ---------------------------------------------------------------------------------------------
// Events of the stream

void Widget_Playback_Video::customEvent(QEvent* event)
{
    // Handles three kinds of event: news about the playback, news about the local record file, and
    // captured pictures. Other types go to the base class.
    const int type = int(event->type());
    if (type == KVEventPlayInfo) {
        qCDebug(lcPlaybackTile) << "PlaybackInfoEvent";
        const int code = KVPlaybackRules::playInfoCode(event);
        // At the end of the recordings a tile playing alone stops itself. A synchronous one only
        // reports the end, because its stream is the page's to stop.
        if (code == KVPlayInfoEnd) {
            if (m_synchronous)
                emit filePlayEnd();
            else
                stop();
        } else if (code == KVPlayInfoFailed) {
            showText(TextPlayFailed);
            // A failure is handed to the page's stopPlayback() instead of this tile's stop().
            if (m_indexObject)
                m_indexObject->stopPlayback();
        }
        return;
    }
    if (type == KVEventRecordNotice) {
        // The library closed a record file it could not write on: the recording ends here.
        if (!m_recording || !KvTileRecordNotice::isWriteFailure(event, m_playHandle))
            return;
        qint64 first = 0;
        qint64 last = 0;
        // Unlike in record(), the result is not looked at: the file is already closed, so the
        // recording counts as ended either way.
        QKVAdapterStoplocalrecord(m_playConnection, playId(), &first, &last, 1, 0);
        m_recording = false;
        setButtonIcon(m_recordBtn, QStringLiteral("playback-record"));
        // The file is finished as after a normal stop, but the user is told of the write failure
        // instead of getting the usual record notice.
        KvTileFiles::finishRecordFile(m_recordPath);
        KvTileRecordNotice::tellWriteFailure(m_recordPath);
        return;
    }
    if (type != KVEventCapturedPicture) {
        QFrame::customEvent(event);
        return;
    }
    // The cast relies on the type test just above; only a KVEventCapturedPicture may reach this
    // line.
    KvTileFiles::keepCapturedPicture(
        static_cast<QRGBImageEvent*>(event), m_channel, PictureCode, KVLanguage::text(TextCaptureFailed));
}

// ---------------------------------------------------------------------------------------------
// Capture and local recording

void Widget_Playback_Video::capture()
{
    if (!m_playHandle || !m_channel || !device())
        return;
    const KVCurUserRight* rights = Model_ServiceLocator::curUserRight();
    if (rights && !rights->canCapture(m_channel)) {
        showRefusal(TextCaptureRefused);
        return;
    }
    // The picture is named after the moment in the recording, not the present time. With 0 there
    // is no such moment, and nothing is captured.
    const qint64 played = QKVAdapterGetCurPlayedTime(m_playConnection, playId(), 1, 0);
    if (played == 0)
        return;
    const QString path = FileSearch::pictureFilePath(
        KVPlaybackRules::playedDateTime(quint64(played)), m_channel, PictureCode);
    // The request holds the path in an array of fixed size, so a longer path is refused here. An
    // empty path passes this test and gets the failure text below.
    if (!path.isEmpty() && !fitsPathField(path, int(sizeof(KVCaptureRequest::path)))) {
        showText(TextPathTooLong);
        return;
    }
    const KVCaptureRequest request = KVPlaybackRules::captureRequest(path, m_index);
    // Three outcomes: no path, so only the text is shown; a result of 0, so the written file is
    // kept; any other result, so the user is told that this path was not saved.
    if (path.isEmpty()) {
        showText(TextCaptureFailed);
    } else if (QKVAdapterCapture(m_playConnection, &request, 1, playId()) == 0) {
        KvTileFiles::keepWrittenFile(path, Model_MsgHelper::PictureNotice);
    } else {
        KvTileFiles::tellPictureNotSaved(KVLanguage::text(TextCaptureFailed), path);
    }
}

void Widget_Playback_Video::record()
{
    // A toggle: while m_recording is set the call ends the recording, otherwise it starts one. The
    // button icon follows the flag in each case.
    if (!m_playHandle || !m_channel)
        return;
    const KVCurUserRight* rights = Model_ServiceLocator::curUserRight();
    if (rights && !rights->canRecord(m_channel)) {
        showRefusal(TextRecordRefused);
        return;
    }
    if (!device())
        return;
    if (m_recording) {
        qint64 first = 0;
        qint64 last = 0;
        // If the library refuses to stop, m_recording stays set and the icon unchanged, so the
        // next call tries to stop again instead of starting a second file.
        if (QKVAdapterStoplocalrecord(m_playConnection, playId(), &first, &last, 1, 0) != 0) {
            qCDebug(lcPlaybackTile) << "record stop failed \n";
            return;
        }
        m_recording = false;
        setButtonIcon(m_recordBtn, QStringLiteral("playback-record"));
        KvTileFiles::finishRecordFile(m_recordPath);
        KvTileFiles::keepWrittenFile(m_recordPath, Model_MsgHelper::RecordNotice);
        return;
    }
    // The member keeps the final path for the whole recording, because the stop here and the write
    // failure in customEvent() both need it.
    m_recordPath = FileSearch::recordFilePathNow(m_channel, RecordCode);
    const QString snapshot = FileSearch::snapshotPathForRecord(m_recordPath);
    // The library writes to this path, not to m_recordPath; finishRecordFile() is called with the
    // final path once recording has ended.
    const QString writing = FileSearch::writingPathFor(m_recordPath);
    if (!m_recordPath.isEmpty() && !KvTileFiles::recordPathsFit(writing, snapshot)) {
        showText(TextPathTooLong);
        return;
    }
    const KVLocalRecordRequest request = KVPlaybackRules::localRecordRequest(writing, snapshot);
    // The empty path is tested first, so the library is not asked to record without a file and the
    // failure text appears instead.
    if (!m_recordPath.isEmpty() && QKVAdapterStartlocalrecordEx(m_playConnection, playId(), &request) == 0) {
        m_recording = true;
        setButtonIcon(m_recordBtn, QStringLiteral("playback-record_r"));
    } else {
        m_recording = false;
        showText(TextRecordFailed);
    }
}

// ---------------------------------------------------------------------------------------------
// Sound

void Widget_Playback_Video::openSound()
{
    // Two flags describe the sound: m_soundWanted is the choice made on the tile, m_soundOpen
    // whether sound is open now. This method and closeSound() change the choice; the two switching
    // methods below change only the second.
    if (!m_channel || !device() || !m_playHandle)
        return;
    // An open sound would hear its own request to silence the others.
    KvTileSound::hearSilenceRequest(this, false);
    KvTileSound::startPlaying(this, m_playConnection, playId(), 1, &m_soundOpen);
    m_soundWanted = true;
    setButtonIcon(m_soundBtn, QStringLiteral("playback-sound_on"));
    emit soundStateChanged();
}

// Does nothing once the play handle is gone, so stop() calls it while the stream is still open.
void Widget_Playback_Video::closeSound()
{
    if (!m_channel || !device() || !m_playHandle)
        return;
    setButtonIcon(m_soundBtn, QStringLiteral("playback-sound_off"));
    KvTileSound::stopPlaying(this, m_playConnection, playId(), 1, &m_soundOpen);
    m_soundWanted = false;
    emit soundStateChanged();
}

// Reopens the sound of a tile that wants it but had it closed by closeSoundSwitchVideo(). A tile
// that does not want sound, or already has it open, is left alone.
void Widget_Playback_Video::openSoundSwitchVideo()
{
    if (!m_channel || !m_playHandle || !m_soundWanted || m_soundOpen)
        return;
    KvTileSound::startPlaying(this, m_playConnection, playId(), 1, &m_soundOpen);
    emit soundStateChanged();
}

// Closes the sound but keeps m_soundWanted and the button icon, so openSoundSwitchVideo() can
// bring it back.
void Widget_Playback_Video::closeSoundSwitchVideo()
{
    if (!m_channel || !m_playHandle || !m_soundWanted || !m_soundOpen)
        return;
    KvTileSound::stopPlaying(this, m_playConnection, playId(), 1, &m_soundOpen);
    emit soundStateChanged();
}

void Widget_Playback_Video::sound()
{
    if (!m_playHandle)
        return;
    // Goes by the wish, not by whether sound is open: a click on a tile silenced by a switch turns
    // the wish off.
    if (m_soundWanted)
        closeSound();
    else
        openSound();
    setSelected(true);
}

// ---------------------------------------------------------------------------------------------
// Selection and mouse

void Widget_Playback_Video::setSelected()
{
    setSelected(true);
}

// Changes only the look; which tile is current is decided in setSelected().
void Widget_Playback_Video::setBorderHighlighted(bool highlighted)
{
    setStyleSheet(highlighted ? CurrentBorder : NormalBorder);
}

void Widget_Playback_Video::setSelected(bool bSelect)
{
    // False means there is no change to announce. Otherwise the mode is sent along, so that a
    // display of the speed shows this tile's and not the former one's.
    if (!KVPlaybackRules::moveCurrentTile(m_indexObject, this, bSelect))
        return;
    emit curIndexChanged();
    emit speedStatusChanged(m_mode, m_synchronous);
}

void Widget_Playback_Video::mousePressEvent(QMouseEvent* event)
{
    // Any button selects the tile, so the menu opened below acts on the current one.
    setSelected(true);
    if (event->button() != Qt::RightButton)
        return;
    const bool fullScreen = m_indexObject && m_indexObject->isFullScreen();
    // Texts are set on each opening, because full screen, recording and sound may have changed
    // since the last one.
    m_fullScreenAct->setText(KVLanguage::text(fullScreen ? TextFullScreenExit : TextFullScreen));
    m_recordAct->setText(KVLanguage::text(m_recording ? TextRecordStop : TextRecordStart));
    // The entry names what a click will do, so with sound wanted it offers to turn it off.
    if (m_soundWanted) {
        m_soundAct->setText(KVLanguage::text(TextSoundOff));
        m_soundAct->setIcon(themedIcon(QStringLiteral("playback-sound_off")));
    } else {
        m_soundAct->setText(KVLanguage::text(TextSoundOn));
        m_soundAct->setIcon(themedIcon(QStringLiteral("playback-sound_on")));
    }
    // popup() returns at once; the chosen action arrives later through its triggered signal.
    m_menu->popup(event->globalPosition().toPoint());
}

void Widget_Playback_Video::mouseDoubleClickEvent(QMouseEvent* /*event*/)
{
    emit mouseDoubleClickSignal();
}

void Widget_Playback_Video::enterEvent(QEnterEvent* event)
{
    // Without recordings there is nothing to control, so the bar stays hidden. It lies over the
    // picture and therefore has to be raised.
    if (m_recordsPresent) {
        m_controlBar->show();
        m_controlBar->raise();
    }
    QFrame::enterEvent(event);
}

void Widget_Playback_Video::leaveEvent(QEvent* event)
{
    // A leave event can come while the cursor is still over the tile, for instance when a popup
    // opens; the bar is hidden only when the cursor is really outside.
    if (!rect().contains(mapFromGlobal(QCursor::pos()))) {
        m_controlBar->hide();
        m_controlBar->hideMenu();
    }
    QFrame::leaveEvent(event);
}

void Widget_Playback_Video::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    const int barHeight = m_controlBar->height();
    // The bar lies along the lower edge, inside the border. For a tile of 400 by 269 and a bar 30
    // high this gives x 2, y 238 and width 396.
    m_controlBar->setGeometry(2, height() - barHeight - 1, width() - 4, barHeight);
}

// Needs a channel but no running stream, so a stopped tile can download too.
void Widget_Playback_Video::fileDownload()
{
    if (!m_channel)
        return;
    const KVCurUserRight* rights = Model_ServiceLocator::curUserRight();
    if (rights && !rights->canDownloadRecord(m_channel)) {
        showRefusal(TextDownloadRefused);
        return;
    }
    if (g_downloadOpener)
        g_downloadOpener(this);
}

// ---------------------------------------------------------------------------------------------
// Digital zoom

void Widget_Playback_Video::zoom()
{
    if (!m_playHandle || !m_channel || !device())
        return;
    if (!m_zoomOn) {
        // The tile is passed along as the user pointer of zoomCallback(), so zoom has to be off
        // before the tile goes; stop() sees to that. If the start fails, m_zoomOn stays false.
        if (!KvTileZoom::start(
                m_playConnection, playId(), m_video, &Widget_Playback_Video::zoomCallback, this))
            return;
        m_zoomOn = true;
        return;
    }
    KvTileZoom::stop(
        m_playConnection, playId(), m_video, this, ViewAreaRect { 0, 0, -1, -1 }, &m_digitalZoom);
    m_zoomOn = false;
}

bool Widget_Playback_Video::eventFilter(QObject* watched, QEvent* event)
{
    // With zoom off, or for another object, events pass through untouched. With zoom on they are
    // only observed: the result is still that of the base class.
    if (watched != m_video || !m_zoomOn)
        return QFrame::eventFilter(watched, event);
    // followDrag() sees every event first; the release is handled here only when it did not take
    // it.
    if (!KvTileZoom::followDrag(event, m_playConnection, playId(), m_video, &m_digitalZoom)
        && event->type() == QEvent::MouseButtonRelease) {
        // A click without a band shows the whole picture again.
        KvTileZoom::showBand(m_playConnection, playId(), m_video, m_digitalZoom.release());
        QKVAdapterPlayNSynchroRePaint(m_playConnection, playId());
        m_video->update();
    }
    return QFrame::eventFilter(watched, event);
}

// Static, as the library calls it through a plain function pointer; user is the tile that zoom()
// handed over, and the band drawn is that tile's own.
void Widget_Playback_Video::zoomCallback(QPainter* dc, int, int, void* user, int, int)
{
    KvTileZoom::drawDraggedBand(dc, static_cast<Widget_Playback_Video*>(user)->m_digitalZoom);
}
