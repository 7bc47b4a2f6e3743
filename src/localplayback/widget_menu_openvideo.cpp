/*
 * Plays recorded files from a list in one video area, with transport, seeking, sound, capture and
 * digital zoom. play(time) opens the list's current entry and stores the library's handle and
 * port, which the other operations pass on with each call; stop() undoes sound and zoom, closes
 * the handle and clears this state. While a file plays, a timer polls the position for the slider
 * and the time label, and library events come in through customEvent(). Once a file is open,
 * play() only resumes it, so switching files needs stop() first.
 */
#include "localplayback/widget_menu_openvideo.h"

#include "common/filesearch.h"
#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/devmsgdistributor.h"
#include "localrecord/filesearchsavepaths.h"
#include "playback/kvplaybackrules.h"
#include "playback/kvtilefiles.h"
#include "widgets/dialog_base.h"
#include "widgets/kvitemdelegate.h"
#include "widgets/kvtilezoom.h"
#include "widgets/model_msghelper.h"
#include "widgets/widget_video.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstring>

namespace {

Q_LOGGING_CATEGORY(lcLocalPlayer, "kv.localplayback.player")

constexpr int TextAdd = 1060;
// Like the numbers around it, this one is resolved through KVLanguage::text().
constexpr int TextDelete = 1062;
constexpr int TextClear = 1063;
constexpr int TextShowOrHide = 1064;
constexpr int TextPlay = 1065;
constexpr int TextPause = 1066;
constexpr int TextStop = 1067;
constexpr int TextSlow = 1068;
constexpr int TextFast = 1069;
constexpr int TextSingle = 1070;
constexpr int TextZoom = 1071;
constexpr int TextCapture = 1072;
constexpr int TextSound = 1073;
constexpr int TextOpenVideoFile = 1074;
constexpr int TextFileMissing = 1075;
constexpr int TextCaptureFailed = 1076;
constexpr int TextPathTooLong = 1951;

constexpr int AdapterPlayerForm = 256;
constexpr int FlagsSingleFile = 320;
// Milliseconds between two readings of the play position.
constexpr int PositionInterval = 1000;
// Play times are counted in microseconds; clockText() divides by this to get seconds.
constexpr qint64 Second = 1'000'000;
const QString ZeroTime = QStringLiteral("00:00:00/00:00:00");

// The folder of the last file added through the add button, for the whole run.
QString& lastAddFolder()
{
    // One string shared by all players of the process; it is empty until a file has been added
    // through the dialog.
    static QString folder;
    return folder;
}

QIcon themedIcon(const QString& name)
{
    return QIcon(Model_ServiceLocator::iconPath(name));
}

// Fractions of a second are dropped: 3725900000 gives 3725 s and so "01:02:05". Hours do not wrap
// at 24, and from 100 on they take more than two digits.
QString clockText(quint64 microseconds)
{
    const quint64 seconds = microseconds / quint64(Second);
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds % 3600 / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Brings different spellings of a path to one form, so that openFile() can compare entries as
// strings. It works on the text of the path; the file need not exist.
QString absolutePathOf(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

Widget_Menu_OpenVideo::Widget_Menu_OpenVideo(void* context, QWidget* parent)
    : Widget_DialogBase(context, parent)
{
    // Everything below works on the widgets made here, so the form has to come first.
    buildForm();
    m_sliderMaximum = 100;
    m_slider->setRange(0, m_sliderMaximum);
    // The filter stays installed for the dialog's whole life; eventFilter() acts on the mouse only
    // while zoom is on.
    m_video->installEventFilter(this);

    m_list->hide();
    m_deleteButton->hide();
    m_clearButton->hide();
    m_listHidden = true;
    m_showOrHideButton->setIcon(themedIcon(QStringLiteral("show")));
    m_timeLabel->setText(ZeroTime);

    // Only the starting value: sound() overwrites it with the user's last choice.
    if (const KVAppSettings* settings = Model_ServiceLocator::appSettings())
        m_openSound = settings->autoOpenSound.boolValue();

    m_timer = new QTimer(this);
    m_timer->setInterval(PositionInterval);
    m_playMode = KVPlayStopped;
    updateControls(m_playMode);

    connect(m_timer, &QTimer::timeout, this, &Widget_Menu_OpenVideo::OnTimer);
    connect(m_showOrHideButton, &QToolButton::clicked, this, &Widget_Menu_OpenVideo::hideListWidget);
    connect(m_slider, &QSlider::sliderPressed, this, &Widget_Menu_OpenVideo::videoSliderPressed);
    connect(m_slider, &QSlider::sliderReleased, this, &Widget_Menu_OpenVideo::videoSliderReleased);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &Widget_Menu_OpenVideo::itemDoubleClicked);
    // play exists with and without a start time; qOverload picks the one without, which starts at
    // 0.
    connect(m_playButton, &QToolButton::clicked, this, qOverload<>(&Widget_Menu_OpenVideo::play));
    connect(m_pauseButton, &QToolButton::clicked, this, &Widget_Menu_OpenVideo::pause);
    connect(m_stopButton, &QToolButton::clicked, this, &Widget_Menu_OpenVideo::stop);
    connect(m_slowButton, &QToolButton::clicked, this, &Widget_Menu_OpenVideo::slow);
    connect(m_fastButton, &QToolButton::clicked, this, &Widget_Menu_OpenVideo::fast);
    connect(m_singleButton, &QToolButton::clicked, this, &Widget_Menu_OpenVideo::single_step);
    connect(m_captureButton, &QToolButton::clicked, this, &Widget_Menu_OpenVideo::capture);
    connect(m_deleteButton, &QToolButton::clicked, this, &Widget_Menu_OpenVideo::deleteOneItem);
    connect(m_clearButton, &QToolButton::clicked, this, &Widget_Menu_OpenVideo::clearAllItems);
    connect(m_soundButton, &QToolButton::clicked, this, &Widget_Menu_OpenVideo::sound);
    connect(m_zoomButton, &QToolButton::clicked, this, &Widget_Menu_OpenVideo::zoom);
    connect(m_addButton, &QToolButton::clicked, this, &Widget_Menu_OpenVideo::addNewFile);
}

Widget_Menu_OpenVideo::~Widget_Menu_OpenVideo()
{
    // Neither the play nor its draw callback may outlive the dialog.
    stop();
    // stop() returns early when no file is open, so the connection to the distributor is dropped
    // here in its own right.
    connectSoundRequest(false);
}

void Widget_Menu_OpenVideo::buildForm()
{
    setObjectName(QStringLiteral("Widget_Menu_OpenVideo"));
    resize(866, 547);

    m_video = new Widget_Video(this);
    m_video->setObjectName(QStringLiteral("widget"));
    m_video->setMinimumSize(704, 470);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("listWidget"));
    m_list->setMinimumWidth(160);
    m_list->setMaximumWidth(200);
    m_list->setAlternatingRowColors(true);

    // The panel must exist before the first makeButton() call, which creates its button as a child
    // of it.
    m_buttonPanel = new QWidget(this);
    m_buttonPanel->setObjectName(QStringLiteral("buttonPanel"));

    m_slider = new QSlider(Qt::Horizontal, m_buttonPanel);
    m_slider->setObjectName(QStringLiteral("videoSlider"));
    m_slider->setPageStep(1);
    m_slider->setTracking(false);
    m_slider->setMinimumWidth(330);

    m_addButton = makeButton("addRecFile", TextAdd, QStringLiteral("add16"));
    m_deleteButton = makeButton("deleteRecFile", TextDelete, QStringLiteral("minus16"));
    m_clearButton = makeButton("ClearRecFiles", TextClear, QStringLiteral("del16"));
    m_showOrHideButton = makeButton("showOrHideBtn", TextShowOrHide, QStringLiteral("show"));
    m_playButton = makeButton("playBtn", TextPlay, QStringLiteral("mainview-play"));
    m_pauseButton = makeButton("pauseBtn", TextPause, QStringLiteral("playback-stop"));
    m_stopButton = makeButton("stopBtn", TextStop, QStringLiteral("playback-exit"));
    m_slowButton = makeButton("slowBtn", TextSlow, KVPlaybackRules::slowerButtonIcon());
    m_fastButton = makeButton("fastBtn", TextFast, QStringLiteral("playback-forward"));
    m_singleButton = makeButton("single_stepBtn", TextSingle, QStringLiteral("playback-ff"));
    m_zoomButton = makeButton("zoomBtn", TextZoom, QStringLiteral("playback-zoomout"));
    m_captureButton = makeButton("captureBtn", TextCapture, QStringLiteral("playback-capture"));
    m_soundButton = makeButton("soundBtn", TextSound, QStringLiteral("playback-sound_off"));

    m_speedLabel = new QLabel(m_buttonPanel);
    m_speedLabel->setObjectName(QStringLiteral("Speed"));
    m_speedLabel->setFixedWidth(30);
    m_timeLabel = new QLabel(m_buttonPanel);
    m_timeLabel->setObjectName(QStringLiteral("label"));

    auto* sliderRow = new QHBoxLayout;
    sliderRow->addWidget(m_slider, 1);
    sliderRow->addWidget(m_timeLabel);

    auto* buttonRow = new QHBoxLayout;
    for (QWidget* button : { m_addButton, m_deleteButton, m_clearButton, m_showOrHideButton })
        buttonRow->addWidget(button);
    buttonRow->addStretch(1);
    for (QWidget* button :
        { m_playButton, m_pauseButton, m_stopButton, m_slowButton, m_fastButton, m_singleButton })
        buttonRow->addWidget(button);
    buttonRow->addWidget(m_speedLabel);
    buttonRow->addStretch(1);
    for (QWidget* button : { m_zoomButton, m_captureButton, m_soundButton })
        buttonRow->addWidget(button);

    auto* panelLayout = new QVBoxLayout(m_buttonPanel);
    panelLayout->setContentsMargins(4, 2, 4, 2);
    panelLayout->addLayout(sliderRow);
    panelLayout->addLayout(buttonRow);

    auto* videoRow = new QHBoxLayout;
    videoRow->setContentsMargins(0, 0, 0, 0);
    videoRow->addWidget(m_video, 1);
    videoRow->addWidget(m_list);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(videoRow, 1);
    layout->addWidget(m_buttonPanel);
}

// Takes a text number for the tool tip and an icon name, which themedIcon() turns into a path. The
// caller still has to put the button into a layout.
QToolButton* Widget_Menu_OpenVideo::makeButton(const char* name, int tip, const QString& icon)
{
    auto* button = new QToolButton(m_buttonPanel);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(KVLanguage::text(tip));
    button->setIcon(themedIcon(icon));
    button->setIconSize(QSize(20, 20));
    return button;
}

bool Widget_Menu_OpenVideo::isTimerRunning() const
{
    return m_timer->isActive();
}

// --- Tables --------------------------------------------------------------------------------------

// The player steps as the playback pages do, except that a mode without a step of its own
// (stopped, x 32, unknown) starts over at the first step.
int Widget_Menu_OpenVideo::slowerMode(int mode)
{
    const int slower = KVPlaybackRules::slowerMode(mode);
    // An unchanged mode means that the rules offer no slower step. KVPlaySlow16 is the end of the
    // scale and stays; for another such mode, KVPlayStopped for instance, the scale is entered at
    // KVPlaySlow2.
    return slower == mode && mode != KVPlaySlow16 ? int(KVPlaySlow2) : slower;
}

int Widget_Menu_OpenVideo::fasterMode(int mode)
{
    const int faster = KVPlaybackRules::fasterMode(mode);
    // The mirror of slowerMode(): KVPlayFast16 stays where it is, and other modes without a faster
    // step go to KVPlayFast2.
    return faster == mode && mode != KVPlayFast16 ? int(KVPlayFast2) : faster;
}

// The three flags are play, pause and all other controls. The default case serves the slow, fast
// and single-frame modes, where play leads back to normal speed and pause is possible too, so both
// stay enabled.
Widget_Menu_OpenVideo::ControlState Widget_Menu_OpenVideo::controlsOf(int mode)
{
    switch (mode) {
    case KVPlayNormal:
        return { false, true, true };
    case KVPlayStopped:
        return { true, false, false };
    case KVPlayPause:
        return { true, false, true };
    default:
        return { true, true, true };
    }
}

QString Widget_Menu_OpenVideo::speedText(int mode)
{
    // The player has no x 32 step.
    return mode == KVPlayFast32 ? QString() : KVPlaybackRules::speedLabel(mode);
}

void Widget_Menu_OpenVideo::updateControls(int mode)
{
    const ControlState state = controlsOf(mode);
    m_playButton->setEnabled(state.play);
    m_pauseButton->setEnabled(state.pause);
    // The casts give the list one element type, since it mixes tool buttons with the slider.
    for (QWidget* control : { static_cast<QWidget*>(m_stopButton), static_cast<QWidget*>(m_slowButton),
             static_cast<QWidget*>(m_fastButton), static_cast<QWidget*>(m_singleButton),
             static_cast<QWidget*>(m_zoomButton), static_cast<QWidget*>(m_captureButton),
             static_cast<QWidget*>(m_soundButton), static_cast<QWidget*>(m_slider) })
        control->setEnabled(state.others);
    m_speedLabel->setText(speedText(mode));
}

// Sends to the current handle and port without a test of its own; its callers check hasOpenFile()
// first and store the mode in m_playMode.
void Widget_Menu_OpenVideo::sendMode(int mode)
{
    QKVAdapterSetPlayMode(m_playHandle, m_playPort, mode, AdapterPlayerForm, 0, 0);
}

void Widget_Menu_OpenVideo::showText(int number)
{
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showFileMessage(KVLanguage::text(number), Model_MsgHelper::TextNotice);
}

// --- Files ---------------------------------------------------------------------------------------

void Widget_Menu_OpenVideo::openFile(const QString& path, quint64 start)
{
    // Without this, play() below would resume the file already open and ignore the new entry.
    if (hasOpenFile())
        stop();
    // Callers pass absolute paths; the entries keep theirs in the tool tip.
    const QString wanted = absolutePathOf(path);
    QListWidgetItem* found = nullptr;
    for (int row = 0; row < m_list->count() && !found; ++row) {
        // The tool tip identifies an entry, so opening a listed file again selects its entry
        // instead of adding a second one.
        if (absolutePathOf(m_list->item(row)->toolTip()) == wanted)
            found = m_list->item(row);
    }
    if (!found) {
        found = new QListWidgetItem(QFileInfo(path).fileName());
        // play() takes the path from here; the visible text is just the file name.
        found->setToolTip(wanted);
        m_list->addItem(found);
    }
    // play() opens the list's current item, so the selection has to be made before the call.
    m_list->setCurrentItem(found);
    play(start);
}

void Widget_Menu_OpenVideo::addNewFile()
{
    QString filter;
    for (const QString& suffix : FileSearch::recordSuffixes())
        filter += QStringLiteral("*.") + suffix + QLatin1Char(' ');
    // The start folder is the one last added from, else the configured video folder; without
    // settings it stays empty.
    QString folder = lastAddFolder();
    if (folder.isEmpty()) {
        if (const KVAppSettings* settings = Model_ServiceLocator::appSettings())
            folder = settings->videoPath.stringValue();
    }
    auto* dialog = new QFileDialog(nullptr, QString(), folder, filter);
    dialog->setFileMode(QFileDialog::ExistingFile);
    // Views do not own their delegate. This one is declared outside the block below, so it
    // outlives the dialog and its views, which go with the shell.
    KvItemDelegate delegate;
    const auto views = dialog->findChildren<QAbstractItemView*>();
    for (QAbstractItemView* view : views)
        view->setItemDelegate(&delegate);
    QStringList chosen;
    int result = 0;
    {
        // The shell owns the file dialog and deletes it with itself, after the choice was read.
        Dialog_Base shell(dialog, KVLanguage::text(TextOpenVideoFile), nullptr);
        result = shell.exec();
        chosen = dialog->selectedFiles();
    }
    // 1 is the accepted result of a dialog. After a cancel the running file, the list and the
    // remembered folder stay as they were.
    if (result != 1 || chosen.isEmpty())
        return;
    openFile(chosen.first(), 0);
    lastAddFolder() = QFileInfo(chosen.first()).absolutePath();
}

void Widget_Menu_OpenVideo::deleteOneItem()
{
    QListWidgetItem* current = m_list->currentItem();
    if (!current)
        return;
    // stop() resets the icon through m_playingItem, so it has to run while the item still exists;
    // afterwards the pointer is null.
    if (current == m_playingItem)
        stop();
    // takeItem() gives the item up to the caller, so it must be deleted here.
    delete m_list->takeItem(m_list->row(current));
}

void Widget_Menu_OpenVideo::clearAllItems()
{
    // As with a single entry, the play ends before the items are deleted, so that m_playingItem
    // never points to a deleted one.
    stop();
    m_list->clear();
}

void Widget_Menu_OpenVideo::itemDoubleClicked()
{
    // Closes the running file first, so that play() opens the entry clicked instead of resuming.
    stop();
    play(0);
}

void Widget_Menu_OpenVideo::hideListWidget()
{
    // Delete and clear act on the list and are hidden along with it. The icon names what the next
    // click does: "show" while the list is hidden.
    m_listHidden = !m_listHidden;
    m_list->setVisible(!m_listHidden);
    m_deleteButton->setVisible(!m_listHidden);
    m_clearButton->setVisible(!m_listHidden);
    m_showOrHideButton->setIcon(themedIcon(m_listHidden ? QStringLiteral("show") : QStringLiteral("hide")));
}

void Widget_Menu_OpenVideo::closeRsp()
{
    stop();
}

// --- Transport -----------------------------------------------------------------------------------

void Widget_Menu_OpenVideo::play()
{
    play(0);
}

// With a file open this returns to normal speed and ignores the time. Otherwise it opens the
// current entry, and a time other than 0 is passed on as the position to start from. Each failure
// before the handle is stored leaves the player stopped.
void Widget_Menu_OpenVideo::play(quint64 time)
{
    if (hasOpenFile()) {
        m_playMode = KVPlayNormal;
        sendMode(m_playMode);
        updateControls(m_playMode);
        // pause() halts the timer, so resuming has to start it again; a timer still running keeps
        // its rhythm.
        if (!m_timer->isActive())
            m_timer->start();
        return;
    }
    QListWidgetItem* current = m_list->currentItem();
    if (!current)
        return;
    // Copied out before the entry may be deleted below; capture() also derives its picture names
    // from this path later.
    m_currentPath = current->toolTip();
    if (!QFileInfo::exists(m_currentPath)) {
        delete m_list->takeItem(m_list->row(current));
        showText(TextFileMissing);
        return;
    }
    // A cut path would have the library play another file, or none, without a word.
    if (!KvTileFiles::fitsPathField(m_currentPath, int(sizeof(LocalPlayFileRequest::path)))) {
        showText(TextPathTooLong);
        return;
    }

    LocalPlayOpenRequest open;
    // Both requests are zeroed first, so that fields not set here reach the library as 0 instead
    // of stack leftovers.
    std::memset(&open, 0, sizeof open);
    open.surface = m_video;
    open.syncId = 0;
    open.flags = FlagsSingleFile;
    open.tileIndex = 0;
    LocalPlayFileRequest file;
    std::memset(&file, 0, sizeof file);
    file.receiver = this;
    file.context = this;
    FileSearch::fillCharBuffer(file.path, QDir::toNativeSeparators(m_currentPath), int(sizeof file.path));
    m_playHandle = QKVAdapterStartLocalPlayHandle(&open, &file);
    if (!m_playHandle) {
        qCDebug(lcLocalPlayer) << "the library could not play" << m_currentPath;
        return;
    }
    m_playingItem = current;
    // The port is read back from the request after the start call. Later calls need it together
    // with the handle, so both are stored before the seek and the sound calls below.
    m_playPort = file.port;
    if (time != 0)
        QKVAdapterSetPlayTimePos(m_playHandle, m_playPort, qint64(time));
    m_playMode = KVPlayNormal;
    updateControls(m_playMode);

    m_video->m_deviceHandle = m_playHandle;
    m_video->m_streamId = m_playPort;
    m_video->m_adapterRepaint = true;

    // Both functions return at once without a handle and a port, so this can only follow their
    // assignment. The else branch also sets the button to its off icon.
    if (m_openSound)
        openSound();
    else
        closeSound();

    m_playingItem->setIcon(themedIcon(QStringLiteral("mainview-play")));
    // Start and end are kept because positions are reported on the same scale: OnTimer() subtracts
    // the start to get the time elapsed, and a seek adds it back.
    QKVAdapterGetPlayTimeRange(m_playHandle, m_playPort, &m_startTime, &m_endTime);
    m_duration = m_endTime - m_startTime;
    m_timer->start();
}

void Widget_Menu_OpenVideo::pause()
{
    if (!hasOpenFile())
        return;
    m_playMode = KVPlayPause;
    // The position stands still now, so polling ends until play() starts the timer again. The
    // handle stays open, which is what lets play() resume.
    m_timer->stop();
    sendMode(m_playMode);
    updateControls(m_playMode);
}

void Widget_Menu_OpenVideo::stop()
{
    if (!hasOpenFile())
        return;
    // Zoom and sound go first, as both calls need the handle and port that are cleared further
    // down. zoom() is a toggle and switches off here because m_zoomOn is set.
    if (m_zoomOn)
        zoom();
    // This clears m_soundOn but leaves m_openSound alone, so the next file starts with sound again
    // if the user had it on.
    if (m_soundOn)
        closeSound();
    QKVAdapterStopLocalPlayHandle(m_playHandle);
    if (m_playingItem)
        m_playingItem->setIcon(QIcon());
    m_playingItem = nullptr;
    m_video->setAttribute(Qt::WA_PaintOnScreen, false);
    // The video widget holds its own copies of handle and port; they are cleared too, so that it
    // does not go on using a closed play.
    m_video->m_adapterRepaint = false;
    m_video->m_deviceHandle = nullptr;
    m_video->m_streamId = 0;
    m_playMode = KVPlayStopped;
    m_playHandle = nullptr;
    m_playPort = 0;
    m_startTime = 0;
    m_endTime = 0;
    m_duration = 0;
    m_timeLabel->setText(ZeroTime);
    m_slider->setValue(0);
    updateControls(m_playMode);
    update();
    m_video->update();
}

void Widget_Menu_OpenVideo::slow()
{
    if (!hasOpenFile())
        return;
    m_playMode = slowerMode(m_playMode);
    sendMode(m_playMode);
    updateControls(m_playMode);
}

void Widget_Menu_OpenVideo::fast()
{
    if (!hasOpenFile())
        return;
    m_playMode = fasterMode(m_playMode);
    sendMode(m_playMode);
    updateControls(m_playMode);
}

void Widget_Menu_OpenVideo::single_step()
{
    if (!hasOpenFile())
        return;
    // Each click sends the same mode again; play() leads back to normal speed.
    m_playMode = KVPlaySingleFrame;
    sendMode(m_playMode);
    updateControls(m_playMode);
}

// --- Position ------------------------------------------------------------------------------------

void Widget_Menu_OpenVideo::OnTimer()
{
    // stop() does not halt the timer, so a tick can come with no file open and must do nothing.
    if (!hasOpenFile())
        return;
    const qint64 now = QKVAdapterGetCurPlayedTime(m_playHandle, m_playPort, AdapterPlayerForm, 0);
    // 0 is taken as no position to show: label and slider keep their last state.
    if (now == 0)
        return;
    const qint64 elapsed = now - m_startTime;
    m_timeLabel->setText(clockText(quint64(elapsed)) + QLatin1Char('/') + clockText(quint64(m_duration)));
    // 15 s into a file of 60 s gives the label "00:00:15/00:01:00" and the slider value 0.25 * 100
    // = 25. A duration of 0 would divide by zero, so the slider is left alone then.
    if (m_duration != 0)
        m_slider->setValue(int(double(quint64(elapsed)) / double(quint64(m_duration)) * m_sliderMaximum));
}

void Widget_Menu_OpenVideo::videoSliderPressed()
{
    // Otherwise the next tick would move the slider while the user holds it.
    m_timer->stop();
}

void Widget_Menu_OpenVideo::videoSliderReleased()
{
    if (!hasOpenFile())
        return;
    // The inverse of the sum in OnTimer(): value 25 of 100 in a file of 60 s gives the start time
    // plus 15 s.
    const qint64 target
        = m_startTime + qint64(double(m_slider->value()) / double(m_sliderMaximum) * double(m_duration));
    QKVAdapterSetPlayTimePos(m_playHandle, m_playPort, target);
    m_timer->start();
}

// --- Sound ---------------------------------------------------------------------------------------

void Widget_Menu_OpenVideo::connectSoundRequest(bool on)
{
    DevMsgDistributor* distributor = Model_ServiceLocator::devMsgDistributor();
    if (!distributor)
        return;
    // openSound() may run again while connected; the unique connection keeps closeSound() from
    // being called twice for one request.
    if (on)
        connect(distributor, &DevMsgDistributor::closeSoundRequest, this, &Widget_Menu_OpenVideo::closeSound,
            Qt::UniqueConnection);
    else
        disconnect(
            distributor, &DevMsgDistributor::closeSoundRequest, this, &Widget_Menu_OpenVideo::closeSound);
}

void Widget_Menu_OpenVideo::sound()
{
    if (!m_playHandle || m_playPort == 0)
        return;
    // This is the one place where the user's wish is recorded. Sound closed by stop() or by a
    // request from the distributor changes m_soundOn alone.
    m_soundOn = !m_soundOn;
    // The choice carries over to the next files of this run.
    m_openSound = m_soundOn;
    if (m_soundOn)
        openSound();
    else
        closeSound();
}

void Widget_Menu_OpenVideo::openSound()
{
    if (!m_playHandle || m_playPort == 0)
        return;
    // The distributor is preferred because it also has other sounds closed; without one the
    // library is called directly.
    if (DevMsgDistributor* distributor = Model_ServiceLocator::devMsgDistributor())
        distributor->openSound(m_playHandle, m_playPort, 1);
    else
        QKVAdapterPlayOpenSound(m_playHandle, m_playPort, 1, 0);
    m_soundOn = true;
    m_soundButton->setIcon(themedIcon(QStringLiteral("playback-sound_on")));
    // After the open, so that this dialog's own request to silence the others passes it by.
    connectSoundRequest(true);
}

// Also the slot for the distributor's closeSoundRequest. It needs the handle and port, so stop()
// calls it before clearing them.
void Widget_Menu_OpenVideo::closeSound()
{
    if (!m_playHandle || m_playPort == 0)
        return;
    m_soundButton->setIcon(themedIcon(QStringLiteral("playback-sound_off")));
    QKVAdapterPlayCloseSound(m_playHandle, m_playPort, 1, 0);
    m_soundOn = false;
    // A silent player has nothing left to close, so it stops listening until openSound() connects
    // it again.
    connectSoundRequest(false);
}

// --- Pictures ------------------------------------------------------------------------------------

void Widget_Menu_OpenVideo::capture()
{
    if (!hasOpenFile())
        return;
    const QString path = FileSearch::pictureFilePathForRecord(m_currentPath);
    // No picture folder: the user was told already, and the library gets nothing to write to.
    if (path.isEmpty())
        return;
    // The path goes into a buffer of fixed size, so one that does not fit is refused with a
    // message instead of being cut.
    if (!KvTileFiles::fitsPathField(path, int(sizeof(CaptureRequest::path)))) {
        showText(TextPathTooLong);
        return;
    }
    CaptureRequest request;
    std::memset(&request, 0, sizeof request);
    request.receiver = this;
    FileSearch::fillCharBuffer(request.path, QDir::toNativeSeparators(path), int(sizeof request.path));
    request.windowIndex = 0;
    request.mode = AdapterPlayerForm;
    // A return of 0 counts as success.
    if (QKVAdapterCapture(m_playHandle, &request, 1, m_playPort) == 0)
        KvTileFiles::keepWrittenFile(path, Model_MsgHelper::PictureNotice);
    else
        showText(TextCaptureFailed);
}

void Widget_Menu_OpenVideo::customEvent(QEvent* event)
{
    const int type = int(event->type());
    if (type == KVEventPlayInfo) {
        // At the end of the file the player closes it as the stop button would. Other play info
        // codes are taken here and have no effect.
        if (static_cast<KVDeviceEvent*>(event)->code() == KVPlayInfoEnd)
            stop();
        return;
    }
    if (type != KVEventCapturedPicture) {
        Widget_DialogBase::customEvent(event);
        return;
    }
    auto* picture = static_cast<QRGBImageEvent*>(event);
    // Only pictures flagged for saving are written; others are dropped without a message.
    if (!(picture->flags() & KVImageFlagSave))
        return;
    const QPixmap pixmap = QPixmap::fromImage(picture->GetImage());
    // stop() leaves m_currentPath as it is, so a picture that arrives after the play has ended is
    // still named after its record.
    const QString path = FileSearch::pictureFilePathForRecord(m_currentPath);
    if (path.isEmpty())
        return;
    if (pixmap.save(path, "PNG", 100))
        KvTileFiles::keepWrittenFile(path, Model_MsgHelper::PictureNotice);
    else
        showText(TextCaptureFailed);
}

// --- Digital zoom --------------------------------------------------------------------------------

void Widget_Menu_OpenVideo::zoom()
{
    if (!m_playHandle || m_playPort == 0)
        return;
    if (!m_zoomOn) {
        // When the start fails, m_zoomOn stays false and the next click tries again. The last
        // argument comes back as the callback's user pointer.
        if (!KvTileZoom::start(
                m_playHandle, m_playPort, m_video, &Widget_Menu_OpenVideo::zoomDrawCallback, this))
            return;
        m_zoomOn = true;
        return;
    }
    KvTileZoom::stop(m_playHandle, m_playPort, m_video, this, ViewAreaRect { 0, 0, 0, 0 }, &m_zoom);
    m_zoomOn = false;
}

// A plain function pointer cannot carry an object, so the dialog travels as user and is cast back
// here. It must outlive the callback, which is why the destructor calls stop().
void Widget_Menu_OpenVideo::zoomDrawCallback(QPainter* dc, int, int, void* user, int, int)
{
    static_cast<const Widget_Menu_OpenVideo*>(user)->drawZoomRect(dc);
}

void Widget_Menu_OpenVideo::drawZoomRect(QPainter* dc) const
{
    // m_zoom links the two halves of the zoom: followMouse() updates it from the mouse events, and
    // it is read here for drawing.
    KvTileZoom::drawDraggedBand(dc, m_zoom);
}

bool Widget_Menu_OpenVideo::eventFilter(QObject* watched, QEvent* event)
{
    // stop() switches zoom off before it clears the handle, so followMouse() below runs only while
    // a play is open.
    if (watched != m_video || !m_zoomOn)
        return Widget_DialogBase::eventFilter(watched, event);
    // The mouse is watched, never taken.
    KvTileZoom::followMouse(event, m_playHandle, m_playPort, m_video, &m_zoom);
    return Widget_DialogBase::eventFilter(watched, event);
}
