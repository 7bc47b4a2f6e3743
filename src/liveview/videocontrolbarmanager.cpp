/*
 * Floats one shared button bar over the lower edge of the live-view tile under the mouse and runs
 * the colour and PTZ panels opened from it. The event filter, which reacts to tiles only, picks
 * the current tile, moves the bar there and refreshes its buttons from the user's rights, the
 * device's capabilities and the tile's state. Capture, record, sound, zoom and stop act on the
 * current tile, PTZ commands on the separately set selected tile, and colour commands on the tile
 * the colour panel was opened for. Whoever hides the bar also clears the covered mark of its tile.
 */
#include "liveview/videocontrolbarmanager.h"

#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/kvdevice.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "liveview/previewrgbpanel.h"
#include "liveview/previewvideo.h"
#include "liveview/previewvideoframe.h"
#include "liveview/widget_mainview_ptz.h"
#include "platform/adapter/qkvosadapter.h"
#include "users/kvcuruserright.h"
#include "widgets/dialog_base.h"
#include "widgets/model_msghelper.h"
#include "widgets/widget_video_controlbar.h"

#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QScreen>
#include <QToolButton>

Q_LOGGING_CATEGORY(lcControlBar, "kv.liveview.controlbar")

namespace {

constexpr quint32 ColourCapability = 0x10;
constexpr quint32 PtzCapability = 0x400;
// Only for this device type are the colour and PTZ buttons decided by the channel's own capability
// bits.
constexpr int DeviceKindWithStatusTable = 3;
// The one adapter result that brings up a message; sendPtz passes over the others in silence.
constexpr int PtzAdapterRefused = 1;

void showText(int number)
{
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showMessage(KVLanguage::text(number));
}

// May be null; the callers treat that as having no right at all.
KVCurUserRight* rights()
{
    return Model_ServiceLocator::curUserRight();
}

} // namespace

VideoControlBarManager::VideoControlBarManager(QWidget* grid)
    : QWidget(grid)
{
    // A holder of the bar and the panels; it shows nothing itself.
    setVisible(false);

    m_buttons[Capture] = makeButton("playback-capture", QSize(16, 16), 741);
    m_buttons[Record] = makeButton("playback-record", QSize(16, 16), 742);
    m_buttons[Ptz] = makeButton("playback-ptz", QSize(16, 16), 744);
    m_buttons[Stop] = makeButton("playback-exit", QSize(16, 16), 745);
    m_buttons[Magnifier] = makeButton("playback-zoomout", QSize(21, 17), 743);
    m_buttons[Colour] = makeButton("playback-rgb", QSize(16, 16), 747);
    m_buttons[Sound] = makeButton("playback-sound_on", QSize(16, 16), 748);

    // The bar's hideable sixth button is the colour button, so the buttons go to the list the
    // bar applies that rule to.
    const QList<QToolButton*> buttons(std::begin(m_buttons), std::end(m_buttons));
    // The bar is a child of the grid, not of this widget: a child of a hidden widget stays
    // invisible. It also lets the bar be placed with the tiles' own geometry, which is taken to be
    // in grid coordinates.
    m_pControlBar = new Widget_Video_Controlbar(grid, {}, buttons);
    m_pControlBar->setObjectName(QStringLiteral("previewControlBar"));
    m_pControlBar->hide();

    m_pPtzPanel = new Widget_MainView_PTZ(nullptr);
    m_pPtzDialog = new Dialog_Base(m_pPtzPanel, KVLanguage::text(749), this);
    m_pPtzDialog->move(600, 300);
    m_pPtzDialog->hide();

    m_pRgbPanel = new PreviewRgbPanel(nullptr);
    m_pRgbPanel->setObjectName(QStringLiteral("rgbPanel"));
    m_pRgbPanel->setFixedSize(230, 170);
    m_pRgbPanel->hide();

    connect(m_buttons[Capture], &QToolButton::clicked, this, &VideoControlBarManager::doStartCapture);
    connect(m_buttons[Record], &QToolButton::clicked, this, &VideoControlBarManager::doStartOrStopRecord);
    connect(
        m_buttons[Magnifier], &QToolButton::clicked, this, &VideoControlBarManager::doSwitchMagnifierMode);
    connect(m_buttons[Ptz], &QToolButton::clicked, this, &VideoControlBarManager::openPtzPanel);
    connect(m_buttons[Stop], &QToolButton::clicked, this, &VideoControlBarManager::doStopPreview);
    connect(m_buttons[Colour], &QToolButton::clicked, this, &VideoControlBarManager::showRgbPanel);
    connect(m_buttons[Sound], &QToolButton::clicked, this, &VideoControlBarManager::doOpenOrCloseSound);

    connect(
        m_pPtzPanel, &Widget_MainView_PTZ::ptzNormalCtrlReq, this, &VideoControlBarManager::ptzNormalCtrl);
    connect(
        m_pPtzPanel, &Widget_MainView_PTZ::ptzPresetCtrlReq, this, &VideoControlBarManager::ptzPresetCtrl);
    connect(
        m_pPtzPanel, &Widget_MainView_PTZ::ptzCruiseCtrlReq, this, &VideoControlBarManager::ptzCruiseCtrl);
    connect(m_pRgbPanel, &PreviewRgbPanel::refreshRgbRequest, this, &VideoControlBarManager::doRgbRefresh);
    connect(m_pRgbPanel, &PreviewRgbPanel::resetRgbRequest, this, &VideoControlBarManager::doRgbResetDefault);
    connect(m_pControlBar, &Widget_Video_Controlbar::controlBarWasHiden, this,
        &VideoControlBarManager::doControlBarWasHiden);
}

VideoControlBarManager::~VideoControlBarManager()
{
    // The colour panel is a window without parent.
    delete m_pRgbPanel;
}

QToolButton* VideoControlBarManager::makeButton(const char* icon, QSize iconSize, int tooltip)
{
    auto* button = new QToolButton;
    button->setIcon(QIcon(Model_ServiceLocator::iconPath(QLatin1String(icon))));
    button->setIconSize(iconSize);
    button->setToolTip(KVLanguage::text(tooltip));
    return button;
}

PtzControlRecord VideoControlBarManager::normalRecord(int channelNumber, unsigned first, unsigned second)
{
    return PtzControlRecord { qint32(channelNumber), qint32(first), qint32(second) };
}

// Row 4 on channel 2 becomes { 2, 5, 0 }.
PtzControlRecord VideoControlBarManager::presetRecord(int channelNumber, unsigned row)
{
    // The panel counts rows from 0, the recorder numbers presets from 1; the second argument
    // means nothing to a preset command.
    return PtzControlRecord { qint32(channelNumber), qint32(row + 1), 0 };
}

// --- Tiles and the bar ---------------------------------------------------------------------

QPoint VideoControlBarManager::cursorInGrid() const
{
    return parentWidget() ? parentWidget()->mapFromGlobal(QCursor::pos()) : QCursor::pos();
}

void VideoControlBarManager::setCovered(PreviewVideoFrame* tile, bool covered)
{
    if (tile)
        tile->setControlBarCover(covered, m_pControlBar->height());
}

// The mark is cleared before the bar goes. The tile passed in need not be the current one: on a
// change of tile it is the one being left behind.
void VideoControlBarManager::hideBarOf(PreviewVideoFrame* tile)
{
    setCovered(tile, false);
    if (m_pControlBar->isVisible())
        m_pControlBar->hide();
}

void VideoControlBarManager::hideControlBar()
{
    m_pControlBar->hide();
    m_pControlBar->hideMenu();
    if (m_pCurrentVideo && m_pControlBar->isHidden())
        setCovered(m_pCurrentVideo, false);
}

void VideoControlBarManager::hidePtzPanel()
{
    m_pPtzDialog->hide();
}

// Keeps the bar inside the tile's one-pixel border. For a tile at (100, 50) of 320 x 240 and a bar
// 30 high, the bar becomes 318 wide at (101, 259) and covers rows 259 to 288; row 289 is the
// border. The tile is null when a resize comes before any tile was entered.
void VideoControlBarManager::placeOverTile(PreviewVideoFrame* tile)
{
    if (!tile)
        return;
    const QRect area = tile->geometry();
    m_pControlBar->resize(area.width() - 2, m_pControlBar->height());
    m_pControlBar->move(area.x() + 1, area.y() + area.height() - m_pControlBar->height() - 1);
    updateButtonStatus();
    // While the bar is hidden, as on a resize without hover, the tile must not be marked;
    // mouseEntered sets the mark itself when it shows the bar.
    if (m_pControlBar->isVisible())
        setCovered(tile, true);
}

// The selected tile is the target of PTZ commands only. It is kept apart from the current tile,
// which follows the mouse, so moving the mouse across other tiles does not redirect the camera
// control.
void VideoControlBarManager::setSelectedVideo(PreviewVideoFrame* tile)
{
    m_pSelectedVideo = tile;
}

// Watches the tiles without ever consuming an event: it returns false on each path, so a tile
// still handles its own presses, moves and drags.
bool VideoControlBarManager::eventFilter(QObject* watched, QEvent* event)
{
    auto* tile = qobject_cast<PreviewVideoFrame*>(watched);
    if (!tile)
        return false;
    switch (event->type()) {
    case QEvent::Enter:
        mouseEntered(tile);
        break;
    case QEvent::Leave:
        mouseLeft(tile);
        break;
    case QEvent::MouseButtonDblClick:
        m_pCurrentVideo = tile;
        break;
    case QEvent::Resize:
        // Whichever tile was resized, the bar is placed again over the current one, since a change
        // of layout can move that too.
        placeOverTile(m_pCurrentVideo);
        break;
    case QEvent::MouseButtonPress:
        m_pressed = true;
        m_moved = false;
        break;
    case QEvent::MouseMove:
        // Moves without a press are not counted, so plain hovering cannot turn a later click into
        // a drag.
        if (m_pressed)
            m_moved = true;
        break;
    case QEvent::MouseButtonRelease:
        mouseReleased(static_cast<QMouseEvent*>(event));
        break;
    default:
        break;
    }
    return false;
}

void VideoControlBarManager::mouseEntered(PreviewVideoFrame* tile)
{
    if (m_busy)
        return;
    // Hiding, moving or showing the bar under the cursor can cause further enter and leave events.
    // Those that arrive while one is being handled are dropped; the scope guard lifts the block
    // again on every return path.
    m_busy = true;
    const auto done = qScopeGuard([this] { m_busy = false; });

    KVGroupChannel* channel = tile->channel();
    if (!channel) {
        // The bar keeps serving the previous tile until a tile with a channel is entered.
        if (m_pCurrentVideo)
            hideBarOf(m_pCurrentVideo);
        return;
    }
    KVDevice* device = channel->device;
    const bool colourHidden = device && device->capabilityB;
    // The bar's own rule and the button's visibility are set together, before the bar is resized
    // for the tile; they have to agree.
    m_pControlBar->m_hideSixthRightButton = colourHidden;
    m_buttons[Colour]->setVisible(!colourHidden);
    updateCapabilityButtons(device, channel);

    // The event may be out of date by the time it is handled, so the real cursor position decides
    // whether the bar moves to this tile.
    if (!tile->geometry().contains(cursorInGrid()))
        return;
    if (m_pCurrentVideo && m_pCurrentVideo != tile)
        hideBarOf(m_pCurrentVideo);
    // Must come before placeOverTile, which refreshes the buttons through updateButtonStatus, and
    // that reads the current tile rather than an argument.
    m_pCurrentVideo = tile;
    m_pControlBar->raise();
    m_pControlBar->hideMenu();
    placeOverTile(tile);
    // The bar is hidden here after a change of tile, because hideBarOf has just put it away, and
    // on the first entry. If it is still showing, placeOverTile has already marked the tile.
    if (m_pControlBar->isHidden()) {
        setCovered(tile, true);
        m_pControlBar->show();
    }
}

void VideoControlBarManager::mouseLeft(PreviewVideoFrame* tile)
{
    if (m_busy)
        return;
    m_busy = true;
    const auto done = qScopeGuard([this] { m_busy = false; });

    // The bar lies over the tile's lower edge: leaving the tile onto the bar keeps it.
    const QRect inner = tile->geometry().adjusted(1, 0, -2, -1);
    // For a 100 x 80 tile at the grid's origin, x from 1 to 97 and y from 0 to 78 still count as
    // inside, so the bar stays.
    if (inner.contains(cursorInGrid())) {
        m_pCurrentVideo = tile;
        return;
    }
    hideBarOf(tile);
}

// The filter sees the release before the tile does. m_moved was reset by the press, so it tells a
// click from a dragged rectangle; a drag leaves the zoom to the tile. A release of any button ends
// the press.
void VideoControlBarManager::mouseReleased(QMouseEvent* event)
{
    // A plain click in a magnified picture shows the whole picture again and waits for a new
    // rectangle: leave the magnifier and enter it again.
    if (m_pCurrentVideo && m_pCurrentVideo->previewVideo() && m_pCurrentVideo->previewVideo()->isZoomOn()
        && event->button() == Qt::LeftButton && !m_moved) {
        doSwitchMagnifierMode();
        doSwitchMagnifierMode();
    }
    m_pressed = false;
}

void VideoControlBarManager::doControlBarWasHiden()
{
    // isHidden is true only when the bar itself was hidden, not when its window is merely out of
    // sight, so in that case the mark stays with the bar.
    if (m_pCurrentVideo && m_pControlBar->isHidden())
        setCovered(m_pCurrentVideo, false);
}

// --- Buttons ---------------------------------------------------------------------------------

void VideoControlBarManager::updateCapabilityButtons(KVDevice* device, KVGroupChannel* channel)
{
    // Without a device, a channel or a status table nothing is known about capabilities, and both
    // buttons keep the state they had.
    if (!device || !channel || !device->hasStatusTable())
        return;
    if (device->deviceType == DeviceKindWithStatusTable) {
        // A channel the device did not report has no entry, hence no capability.
        const KVChannelStatusEntry* entry = device->statusEntry(channel->NO);
        const quint32 capabilities = entry ? entry->capabilities : 0;
        // Capabilities of 0x410 enable both buttons, 0x400 only PTZ, and 0 neither.
        m_buttons[Colour]->setEnabled(capabilities & ColourCapability);
        m_buttons[Ptz]->setEnabled(capabilities & PtzCapability);
    } else {
        m_buttons[Ptz]->setEnabled(true);
    }
}

// Brings the buttons in line with the current tile; without a tile or a channel they stay as they
// were. A missing rights object disables capture, record and PTZ.
void VideoControlBarManager::updateButtonStatus()
{
    if (!m_pCurrentVideo)
        return;
    KVGroupChannel* channel = m_pCurrentVideo->channel();
    if (!channel)
        return;
    KVCurUserRight* right = rights();
    m_buttons[Capture]->setEnabled(right && right->canCapture(channel));
    m_buttons[Record]->setEnabled(right && right->canRecord(channel));
    // The user's right comes first: the device's capabilities are asked only when PTZ is allowed,
    // so a capable camera cannot enable the button for a user without the right.
    if (right && right->canPTZControl(channel))
        updateCapabilityButtons(channel->device, channel);
    else
        m_buttons[Ptz]->setEnabled(false);
    PreviewVideo* video = m_pCurrentVideo->previewVideo();
    const bool recording = video && video->isRecording();
    const bool soundOn = video && video->isSoundOn();
    m_buttons[Record]->setIcon(QIcon(Model_ServiceLocator::iconPath(
        recording ? QStringLiteral("playback-record_r") : QStringLiteral("playback-record"))));
    m_buttons[Sound]->setIcon(QIcon(Model_ServiceLocator::iconPath(
        soundOn ? QStringLiteral("playback-sound_on") : QStringLiteral("playback-sound_off"))));
}

// The current tile is kept after its preview has stopped, so the mark can still be cleared and the
// selection request still names the tile.
void VideoControlBarManager::doStopPreview()
{
    if (m_pCurrentVideo)
        m_pCurrentVideo->stopPreview();
    m_pControlBar->hide();
    m_pControlBar->hideMenu();
    if (m_pCurrentVideo && m_pControlBar->isHidden())
        setCovered(m_pCurrentVideo, false);
    emit setVideoSelRequest(m_pCurrentVideo);
}

void VideoControlBarManager::doStartCapture()
{
    if (m_pCurrentVideo)
        m_pCurrentVideo->capture();
    emit setVideoSelRequest(m_pCurrentVideo);
}

void VideoControlBarManager::doStartOrStopRecord()
{
    if (m_pCurrentVideo) {
        m_pCurrentVideo->record();
        // The icon is taken from the tile's state after the call and not simply flipped, because
        // the frame refuses to record without the user's right and the tile may fail to start.
        PreviewVideo* video = m_pCurrentVideo->previewVideo();
        const bool recording = video && video->isRecording();
        m_buttons[Record]->setIcon(QIcon(Model_ServiceLocator::iconPath(
            recording ? QStringLiteral("playback-record_r") : QStringLiteral("playback-record"))));
    }
    emit setVideoSelRequest(m_pCurrentVideo);
}

void VideoControlBarManager::doOpenOrCloseSound()
{
    if (m_pCurrentVideo) {
        m_pCurrentVideo->toggleSound();
        PreviewVideo* video = m_pCurrentVideo->previewVideo();
        const bool soundOn = video && video->isSoundOn();
        m_buttons[Sound]->setIcon(QIcon(Model_ServiceLocator::iconPath(
            soundOn ? QStringLiteral("playback-sound_on") : QStringLiteral("playback-sound_off"))));
    }
    emit setVideoSelRequest(m_pCurrentVideo);
}

// Goes straight to the tile's zoom toggle, as the frame has no command for it. mouseReleased calls
// this twice in a row, so two calls must end with the zoom on again.
void VideoControlBarManager::doSwitchMagnifierMode()
{
    if (m_pCurrentVideo && m_pCurrentVideo->channel() && m_pCurrentVideo->previewVideo())
        m_pCurrentVideo->previewVideo()->zoom();
}

// --- Colour ----------------------------------------------------------------------------------

void VideoControlBarManager::placeRgbPanel()
{
    const QPoint corner = m_pControlBar->mapToGlobal(QPoint(0, 0));
    const int panelWidth = m_pRgbPanel->width();
    const int panelHeight = m_pRgbPanel->height();
    const QScreen* screen = QGuiApplication::screenAt(corner);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // The virtual geometry spans all monitors, so the panel may open on the neighbouring one.
    // Without any screen the limit lies just past the bar's left edge, which rules out the right
    // side.
    const int desktopWidth = screen ? screen->virtualGeometry().right() + 1 : corner.x() + 1;
    int left = corner.x() + m_pControlBar->width();
    // The panel goes right of the bar, else left of it, else over it. With a desktop 1920 wide, a
    // panel of 230 and a bar 318 wide at x 1500, the right side would end at 2048, so the panel
    // moves to 1270. A bar 1800 wide at x 100 leaves no room on either side, and the panel starts
    // at 100.
    if (left + panelWidth > desktopWidth) {
        left = corner.x() - panelWidth;
        if (left < 0)
            left = corner.x();
    }
    // Lines up the lower edges of panel and bar: a bar 30 high at y 800 puts a panel 170 high at y
    // 660.
    m_pRgbPanel->move(left, corner.y() + m_pControlBar->height() - panelHeight);
}

void VideoControlBarManager::showRgbPanel()
{
    PreviewVideo* video = m_pCurrentVideo ? m_pCurrentVideo->previewVideo() : nullptr;
    if (video && !video->colourAddressable()) {
        // The panel would read and write another camera's picture: the tile says why not.
        video->videoColor(nullptr, nullptr, nullptr, nullptr);
        return;
    }
    placeRgbPanel();
    // Has to precede loadVideoColor, which takes its tile from the panel.
    m_pRgbPanel->setVideoFrame(m_pCurrentVideo);
    m_pRgbPanel->adjustRanges();
    m_pRgbPanel->show();
    m_pRgbPanel->setInfoText(KVLanguage::text(754));
    loadVideoColor();
    m_pRgbPanel->setInfoText(KVLanguage::text(755));
    emit setVideoSelRequest(m_pCurrentVideo);
}

// Works on the tile the panel was opened for, not the current one: the mouse may have crossed
// other tiles since. When nothing arrives from the device the panel shows four zeros.
void VideoControlBarManager::loadVideoColor()
{
    PreviewVideoFrame* tile = m_pRgbPanel->videoFrame();
    PreviewVideo* video = tile ? tile->previewVideo() : nullptr;
    if (!video)
        return;
    unsigned char colour = 0, brightness = 0, contrast = 0, saturation = 0;
    video->videoColor(&colour, &brightness, &contrast, &saturation);
    qCDebug(lcControlBar) << "colour" << colour << "brightness" << brightness << "contrast" << contrast
                          << "saturation" << saturation;
    m_pRgbPanel->setValues(colour, brightness, contrast, saturation);
}

// Sends the panel's values to the camera; nothing is read back here.
void VideoControlBarManager::doRgbRefresh()
{
    PreviewVideoFrame* tile = m_pRgbPanel->videoFrame();
    PreviewVideo* video = tile ? tile->previewVideo() : nullptr;
    if (!video)
        return;
    m_pRgbPanel->setInfoText(KVLanguage::text(750));
    unsigned char colour = 0, brightness = 0, contrast = 0, saturation = 0;
    m_pRgbPanel->values(&colour, &brightness, &contrast, &saturation);
    video->setVideoColor(colour, brightness, contrast, saturation, false);
    m_pRgbPanel->setInfoText(KVLanguage::text(751));
}

void VideoControlBarManager::doRgbResetDefault()
{
    PreviewVideoFrame* tile = m_pRgbPanel->videoFrame();
    PreviewVideo* video = tile ? tile->previewVideo() : nullptr;
    if (!video)
        return;
    m_pRgbPanel->setInfoText(KVLanguage::text(752));
    // With the restore flag set the four zeros are not a wanted colour. The values are read again
    // afterwards so that the panel shows what the camera now reports.
    video->setVideoColor(0, 0, 0, 0, true);
    unsigned char colour = 0, brightness = 0, contrast = 0, saturation = 0;
    video->videoColor(&colour, &brightness, &contrast, &saturation);
    m_pRgbPanel->setValues(colour, brightness, contrast, saturation);
    m_pRgbPanel->setInfoText(KVLanguage::text(753));
}

// --- PTZ -------------------------------------------------------------------------------------

void VideoControlBarManager::openPtzPanel()
{
    // Sent before the checks: a directly connected receiver can answer with setSelectedVideo
    // before the emit returns, and the checks below then see the tile whose button was pressed.
    emit setVideoSelRequest(m_pCurrentVideo);

    if (!m_pSelectedVideo) {
        showText(756);
        return;
    }
    KVGroupChannel* channel = m_pSelectedVideo->channel();
    if (!channel) {
        showText(757);
        return;
    }
    KVCurUserRight* right = rights();
    if (!right || !right->canPTZControl(channel)) {
        showText(758);
        return;
    }
    // A second right, held per channel by the group device, must also allow PTZ. A channel whose
    // parent is no group device passes on the user's right alone.
    if (auto* groupDevice = qobject_cast<KVGroupDevice*>(channel->parent());
        groupDevice && !groupDevice->hasChannelRight(KVGroupDevice::PtzControlRight, channel)) {
        showText(758);
        return;
    }

    // Bottom-left corner of the window that holds the grid, kept on the screen under the cursor.
    const QWidget* host = window();
    const QRect frame = host->frameGeometry();
    // bottom() is the last row inside the frame, hence the 1: a frame ending at row 1079 and a
    // dialog 300 high give y 780.
    QPoint corner(frame.left(), frame.bottom() + 1 - m_pPtzDialog->height());
    const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect available = screen->availableGeometry().adjusted(0, 0, -3, -3);
        // Only the dialog's top-left corner is tested. On a 1920 x 1040 area at the origin, a
        // window whose frame starts at x -8 gets its dialog at x 0. The qMax keeps the upper limit
        // from falling below the lower one, which qBound requires.
        if (!available.contains(corner)) {
            corner.setX(qBound(0, corner.x(), qMax(0, available.right())));
            corner.setY(qBound(0, corner.y(), qMax(0, available.bottom())));
        }
    }
    m_pPtzDialog->move(corner);
    m_pPtzDialog->show();
}

// The caller must have checked that the selected tile, its channel and the channel's device exist;
// nothing is tested here.
void VideoControlBarManager::sendPtz(int command, const PtzControlRecord& record)
{
    KVGroupChannel* channel = m_pSelectedVideo->channel();
    const int result = QKVAdapterPTZControl(channel->device->handle(), command, &record);
    if (result == PtzAdapterRefused)
        showText(759);
}

void VideoControlBarManager::ptzNormalCtrl(unsigned int command, unsigned int first, unsigned int second)
{
    // Checked again for each command, because the panel stays open while the selected tile can be
    // emptied or changed.
    if (!m_pSelectedVideo || !m_pSelectedVideo->channel() || !m_pSelectedVideo->channel()->device)
        return;
    sendPtz(int(command), normalRecord(m_pSelectedVideo->channel()->NO, first, second));
}

// The row comes first and the command second, the reverse of ptzNormalCtrl. Both are unsigned, so
// the compiler would not notice a swap.
void VideoControlBarManager::ptzPresetCtrl(unsigned int row, unsigned int command)
{
    if (!m_pSelectedVideo || !m_pSelectedVideo->channel() || !m_pSelectedVideo->channel()->device)
        return;
    sendPtz(int(command), presetRecord(m_pSelectedVideo->channel()->NO, row));
}

void VideoControlBarManager::ptzCruiseCtrl(unsigned int first, unsigned int second)
{
    if (!m_pSelectedVideo || !m_pSelectedVideo->channel() || !m_pSelectedVideo->channel()->device)
        return;
    // The panel sends no command for a cruise: the command is fixed, and both values pass through
    // unchanged, without the shift by one that presets get.
    sendPtz(PtzCruise, normalRecord(m_pSelectedVideo->channel()->NO, first, second));
}
