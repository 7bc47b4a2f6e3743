/*
 * Drives the tile of the map's live window from a row of buttons and two separate panels. A click
 * asks the tile for its channel, checks the current user's rights where the action needs one, and
 * then calls the tile; the record and sound icons are read back from the tile afterwards. Colour
 * values travel between the tile and the colour panel, while the PTZ panel's signals end in one
 * function that sends them to the device through the adapter. The tile belongs to the window that
 * creates the bar.
 */
#include "emap/kvvideocontrolbar.h"

#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/kvdevice.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "liveview/previewrgbpanel.h"
#include "liveview/previewvideo.h"
#include "liveview/widget_mainview_ptz.h"
#include "platform/adapter/qkvadapterconstants.h"
#include "platform/adapter/qkvadapterrecords.h"
#include "platform/adapter/qkvosadapter.h"
#include "users/kvcuruserright.h"
#include "widgets/dialog_base.h"
#include "widgets/model_msghelper.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QToolButton>

namespace {

// These are numbers of language texts, which notify turns into the message shown.
constexpr int kNoRightText = 1474;
constexpr int kPtzFailedText = 557;
constexpr int kNoChannelText = 558;
constexpr int kNoPtzRightText = 559;
// The adapter's answer of a PTZ command it could not carry out.
constexpr int kPtzRefused = 1;
// Width of the live window the panels open beside.
constexpr int kVideoWidth = 400;

QIcon icon(const QString& name)
{
    return QIcon(Model_ServiceLocator::iconPath(name));
}

} // namespace

KVVideoControlBar::KVVideoControlBar(PreviewVideo* tile, QWidget* parent)
    : QFrame(parent)
    , m_tile(tile)
{
    setObjectName(QStringLiteral("EMappreviewBar"));
    m_captureButton = makeButton(544, QStringLiteral("playback-capture"), QSize(16, 16));
    m_recordButton = makeButton(545, QStringLiteral("playback-record"), QSize(16, 16));
    m_zoomButton = makeButton(546, QStringLiteral("playback-zoomout"), QSize(21, 17));
    m_ptzButton = makeButton(547, QStringLiteral("playback-ptz"), QSize(16, 16));
    m_colorButton = makeButton(548, QStringLiteral("playback-rgb"), QSize(16, 16));
    m_soundButton = makeButton(549, QStringLiteral("playback-sound_on"), QSize(16, 16));
    // These three are left out of the layout as well as hidden. They still have to exist, because
    // updateButtonStatus touches the PTZ and sound buttons without a null check.
    m_ptzButton->hide();
    m_colorButton->hide();
    m_soundButton->hide();
    connect(m_captureButton, &QToolButton::clicked, this, &KVVideoControlBar::doStartCapture);
    connect(m_recordButton, &QToolButton::clicked, this, &KVVideoControlBar::doStartOrStopRecord);
    connect(m_zoomButton, &QToolButton::clicked, this, &KVVideoControlBar::doSwitchMagnifierMode);
    connect(m_ptzButton, &QToolButton::clicked, this, &KVVideoControlBar::openPtzPanel);
    connect(m_colorButton, &QToolButton::clicked, this, &KVVideoControlBar::showRgbPanel);
    connect(m_soundButton, &QToolButton::clicked, this, &KVVideoControlBar::doOpenOrCloseSound);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 40, 0);
    layout->setSpacing(6);
    layout->addStretch();
    layout->addWidget(m_captureButton);
    layout->addWidget(m_recordButton);
    layout->addWidget(m_zoomButton);

    // With no parent the panel becomes a top-level window, so it can lie beside the small live
    // window instead of being clipped by it; the destructor has to delete it.
    m_rgbPanel = new PreviewRgbPanel(nullptr);
    m_rgbPanel->setObjectName(QStringLiteral("rgbPanel"));
    m_rgbPanel->setFixedSize(230, 170);
    m_rgbPanel->hide();

    m_ptzPanel = new Widget_MainView_PTZ(nullptr);
    m_ptzDialog = new Dialog_Base(m_ptzPanel, KVLanguage::text(550), this);
    m_ptzDialog->move(600, 300);
    m_ptzDialog->hide();

    // The panels know nothing of the tile: they signal what the operator asked for, and the slots
    // of this bar carry it out.
    connect(m_ptzPanel, &Widget_MainView_PTZ::ptzNormalCtrlReq, this, &KVVideoControlBar::ptzNormalCtrl);
    connect(m_ptzPanel, &Widget_MainView_PTZ::ptzPresetCtrlReq, this, &KVVideoControlBar::ptzPresetCtrl);
    connect(m_ptzPanel, &Widget_MainView_PTZ::ptzCruiseCtrlReq, this, &KVVideoControlBar::ptzCruiseCtrl);
    connect(m_rgbPanel, &PreviewRgbPanel::refreshRgbRequest, this, &KVVideoControlBar::doRgbRefresh);
    connect(m_rgbPanel, &PreviewRgbPanel::resetRgbRequest, this, &KVVideoControlBar::doRgbResetDefault);
    // This has to come after the buttons are made, and it needs a tile that already has its
    // channel, otherwise the rights would be asked for no channel.
    updateButtonStatus();
}

KVVideoControlBar::~KVVideoControlBar()
{
    // The colour panel is a window of its own.
    delete m_rgbPanel;
    // Deleting a child widget also takes it off its parent's list, so the base class does not
    // delete the dialog a second time.
    delete m_ptzDialog;
}

QToolButton* KVVideoControlBar::makeButton(int tooltip, const QString& iconName, QSize iconSize)
{
    auto* button = new QToolButton(this);
    button->setObjectName(QStringLiteral("emapPreviewButton"));
    button->setToolTip(KVLanguage::text(tooltip));
    button->setIcon(icon(iconName));
    button->setIconSize(iconSize);
    return button;
}

// Without a message helper the text is dropped silently, so a caller must not rely on the operator
// having seen it.
void KVVideoControlBar::notify(int textNumber) const
{
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showMessage(KVLanguage::text(textNumber));
}

// Sets buttons and icons from the rights and the tile's state at this moment. Without a user right
// object capture, record and PTZ are disabled. The result goes stale when the user or the tile's
// state changes, which is why the slots check the rights again.
void KVVideoControlBar::updateButtonStatus()
{
    const KVCurUserRight* right = Model_ServiceLocator::curUserRight();
    KVGroupChannel* channel = m_tile ? m_tile->channel() : nullptr;
    m_captureButton->setEnabled(right && right->canCapture(channel));
    m_recordButton->setEnabled(right && right->canRecord(channel));
    m_ptzButton->setEnabled(right && right->canPTZControl(channel));
    const bool recording = m_tile && m_tile->isRecording();
    m_recordButton->setIcon(
        icon(recording ? QStringLiteral("playback-record_r") : QStringLiteral("playback-record")));
    const bool soundOn = m_tile && m_tile->isSoundOn();
    m_soundButton->setIcon(
        icon(soundOn ? QStringLiteral("playback-sound_on") : QStringLiteral("playback-sound_off")));
}

void KVVideoControlBar::doStartCapture()
{
    KVGroupChannel* channel = m_tile ? m_tile->channel() : nullptr;
    if (!channel)
        return;
    const KVCurUserRight* right = Model_ServiceLocator::curUserRight();
    if (!right || !right->canCapture(channel)) {
        notify(kNoRightText);
        return;
    }
    m_tile->capture();
}

// Start and stop are the same call, so the tile decides which one applies.
void KVVideoControlBar::doStartOrStopRecord()
{
    KVGroupChannel* channel = m_tile ? m_tile->channel() : nullptr;
    if (channel) {
        const KVCurUserRight* right = Model_ServiceLocator::curUserRight();
        if (!right || !right->canRecord(channel)) {
            notify(kNoRightText);
            return;
        }
        m_tile->record();
    }
    // The icon follows what the tile reports after the call, not the click: if record() did not
    // start anything, the idle icon stays.
    const bool recording = m_tile && m_tile->isRecording();
    m_recordButton->setIcon(
        icon(recording ? QStringLiteral("playback-record_r") : QStringLiteral("playback-record")));
}

// Without a channel the click is ignored without a message and the icon keeps its state.
void KVVideoControlBar::doOpenOrCloseSound()
{
    if (!m_tile || !m_tile->channel())
        return;
    m_tile->openOrCloseSound();
    m_soundButton->setIcon(icon(
        m_tile->isSoundOn() ? QStringLiteral("playback-sound_on") : QStringLiteral("playback-sound_off")));
}

// A plain click on the live window calls this twice in a row to reset the view, so each call has
// to pass exactly one zoom() to the tile.
void KVVideoControlBar::doSwitchMagnifierMode()
{
    if (m_tile && m_tile->channel())
        m_tile->zoom();
}

// Puts a panel to the right of the live window, or to its left when the right side lacks room.
// With a 230 wide panel on a 1920 wide desktop, a window at x = 1200 needs 1200 + 230 + 400 =
// 1830, so the panel goes to 1600. At x = 1300 the sum is 1930, so it goes to 1300 - 230 = 1070. A
// sum equal to the desktop width still counts as fitting.
void KVVideoControlBar::placePanel(QWidget* panel)
{
    QWidget* host = parentWidget() ? parentWidget() : this;
    const int x = host->mapToGlobal(QPoint(0, 0)).x();
    const QPoint window = this->window()->pos();
    const QScreen* screen
        = this->window()->screen() ? this->window()->screen() : QGuiApplication::primaryScreen();
    // The virtual geometry spans the monitors that form one desktop, so a panel may open on the
    // neighbouring screen. With no screen the width is 0, which sends a panel at a non-negative x
    // to the left.
    const int desktopWidth = screen ? screen->virtualGeometry().width() : 0;
    if (x + panel->width() + kVideoWidth > desktopWidth)
        panel->move(window.x() - panel->width(), window.y());
    else
        panel->move(window.x() + kVideoWidth, window.y());
}

void KVVideoControlBar::showRgbPanel()
{
    // This test comes before anything is shown, so a refused panel does not flash up.
    if (m_tile && !m_tile->colourAddressable()) {
        // The panel would read and write another camera's picture: the tile says why not.
        m_tile->videoColor(nullptr, nullptr, nullptr, nullptr);
        return;
    }
    // The recorder's own range, as on the live view.
    m_rgbPanel->adjustRangesFor(m_tile ? m_tile->channel() : nullptr);
    placePanel(m_rgbPanel);
    m_rgbPanel->show();
    m_rgbPanel->setInfoText(KVLanguage::text(551));
    if (m_tile) {
        // The array starts at zero so that the panel gets defined values even if the tile writes
        // none.
        unsigned char values[4] = { 0, 0, 0, 0 };
        m_tile->videoColor(&values[0], &values[1], &values[2], &values[3]);
        m_rgbPanel->setValues(values[0], values[1], values[2], values[3]);
    }
    m_rgbPanel->setInfoText(KVLanguage::text(552));
}

// Carries the values from the panel to the tile; the last argument false marks them as values to
// apply, where the reset passes true.
void KVVideoControlBar::doRgbRefresh()
{
    if (!m_tile)
        return;
    m_rgbPanel->setInfoText(KVLanguage::text(553));
    unsigned char values[4] = { 0, 0, 0, 0 };
    m_rgbPanel->values(&values[0], &values[1], &values[2], &values[3]);
    m_tile->setVideoColor(values[0], values[1], values[2], values[3], false);
    m_rgbPanel->setInfoText(KVLanguage::text(554));
}

void KVVideoControlBar::doRgbResetDefault()
{
    if (!m_tile)
        return;
    m_rgbPanel->setInfoText(KVLanguage::text(555));
    m_tile->setVideoColor(0, 0, 0, 0, true);
    // The values are read back after the reset, so the panel shows what the tile now reports
    // instead of the zeros passed above.
    unsigned char values[4] = { 0, 0, 0, 0 };
    m_tile->videoColor(&values[0], &values[1], &values[2], &values[3]);
    m_rgbPanel->setValues(values[0], values[1], values[2], values[3]);
    m_rgbPanel->setInfoText(KVLanguage::text(556));
}

// Three conditions must hold before the dialog opens: a channel, the user's PTZ right and the
// group device's right for this channel. Each failure shows a text and leaves the dialog as it
// was.
void KVVideoControlBar::openPtzPanel()
{
    KVGroupChannel* channel = m_tile ? m_tile->channel() : nullptr;
    if (!channel) {
        notify(kNoChannelText);
        return;
    }
    const KVCurUserRight* right = Model_ServiceLocator::curUserRight();
    if (!right || !right->canPTZControl(channel)) {
        notify(kNoPtzRightText);
        return;
    }
    // The cast gives null when the channel's parent is no KVGroupDevice; this check is then
    // skipped and the user's right alone decides.
    if (auto* groupDevice = qobject_cast<KVGroupDevice*>(channel->parent());
        groupDevice && !groupDevice->hasChannelRight(2, channel)) {
        notify(kNoPtzRightText);
        return;
    }
    placePanel(m_ptzDialog);
    m_ptzDialog->show();
}

// The three PTZ slots meet here, so the device handle, the channel number and the failure message
// are dealt with in one place. With no channel or no device the command is dropped without a
// message.
void KVVideoControlBar::sendPtz(int command, qint32 first, qint32 second)
{
    KVGroupChannel* channel = m_tile ? m_tile->channel() : nullptr;
    if (!channel || !channel->device)
        return;
    // The braces zero the whole record, so fields not set below do not reach the adapter with
    // stray values.
    PtzControlRecord record {};
    record.channel = qint32(quint32(channel->NO));
    record.argument1 = first;
    record.argument2 = second;
    // Just the refusal code is reported; any other answer passes without a message.
    if (QKVAdapterPTZControl(channel->device->handle(), command, &record) == kPtzRefused)
        notify(kPtzFailedText);
}

void KVVideoControlBar::ptzNormalCtrl(unsigned int command, unsigned int first, unsigned int second)
{
    sendPtz(int(command), qint32(first), qint32(second));
}

// The panel counts rows from 0, so row 0 addresses preset 1 and row 4 preset 5. The second
// argument is unused and sent as 0.
void KVVideoControlBar::ptzPresetCtrl(unsigned int row, unsigned int command)
{
    // Presets are numbered from 1.
    sendPtz(int(command), qint32(row + 1), 0);
}

void KVVideoControlBar::ptzCruiseCtrl(unsigned int first, unsigned int second)
{
    sendPtz(PtzCruise, qint32(first), qint32(second));
}
