#include "liveview/previewvideoframe.h"

#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/kvdevice.h"
#include "devices/kvgroupchannel.h"
#include "liveview/mimedata.h"
#include "liveview/previewregistry.h"
#include "liveview/previewvideo.h"
#include "log/kvlog.h"
#include "platform/adapter/qkvosadapter.h"
#include "users/kvcuruserright.h"
#include "widgets/model_msghelper.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QResizeEvent>

#include <atomic>

namespace {

constexpr int TextNoRight = 1474;

constexpr int LetterM = 191;
constexpr int LetterI = 192;
constexpr int LetterP = 194;
constexpr int LetterA = 195;
constexpr int LetterO = 204;
constexpr int LetterR = 212;
constexpr int LetterH = 213;

constexpr int DragPictureHeight = 30;
const QPoint DragHotSpot(20, 13);

// A frame's drag names it by a number of its own, never by its address.
qint64 nextFrameSerial()
{
    static std::atomic<qint64> serial { 0 };
    return ++serial;
}

} // namespace

QString PreviewVideoFrame::dragFormat()
{
    return QStringLiteral("preview-video-drag");
}

PreviewVideoFrame::PreviewVideoFrame(QWidget* parent)
    : QFrame(parent)
    , m_serial(nextFrameSerial())
{
    setAcceptDrops(true);
    // The one-pixel border around the tile, in the grey of a tile's ground: it marks every cell
    // of the black grid, an empty one too. The grid's selection looks replace it.
    setStyleSheet(QStringLiteral(".PreviewVideoFrame { border: 1px solid rgb(78, 76, 87); }"));
    m_video = new PreviewVideo(this, this);
    connect(m_video, &PreviewVideo::videoStatusChanged, this, &PreviewVideoFrame::videoStatusChanged);
    placeTile();
}

PreviewVideoFrame::~PreviewVideoFrame()
{
    // The tile is deleted with the frame's children, after this destructor: what it reports while
    // it ends its preview must not reach a frame that is no longer one.
    disconnect(m_video, nullptr, this, nullptr);
}

void PreviewVideoFrame::placeTile()
{
    m_video->setGeometry(rect().adjusted(1, 1, -1, -1));
}

// ---------------------------------------------------------------------------------------------
// Binding

void PreviewVideoFrame::setChannel(KVGroupChannel* channel)
{
    if (!channel) {
        stopPreview();
        return;
    }
    if (channel == m_channel)
        return;
    stopPreview();
    if (PreviewVideo* other = PreviewRegistry::findPreview(channel)) {
        // A channel plays in one tile only: it leaves the other one first.
        if (PreviewVideoFrame* owner = other->videoFrame())
            owner->stopPreview();
    }
    m_video->setChannel(channel);
    placeTile();
    m_channel = channel;
    m_video->play();
    // Logged as asked for, whether or not the device let the preview start.
    KVLog::writeStartPreviewLog(channel);
    m_video->show();
}

void PreviewVideoFrame::stopPreview()
{
    KVGroupChannel* shown = m_video->channel();
    if (!shown)
        return;
    m_video->stop();
    // A preview that never started leaves the channel with the tile: the frame is empty now,
    // so the channel must not stay registered here.
    m_video->releaseUnstartedChannel();
    KVLog::writeStopPreviewLog(m_channel ? m_channel : shown);
    m_channel = nullptr;
    emit previewStoped(this);
}

// ---------------------------------------------------------------------------------------------
// Commands

void PreviewVideoFrame::capture()
{
    KVGroupChannel* channel = m_video->channel();
    if (!channel)
        return;
    const KVCurUserRight* rights = Model_ServiceLocator::curUserRight();
    if (rights && rights->canCapture(channel))
        m_video->capture();
    else if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showMessage(KVLanguage::text(TextNoRight));
}

void PreviewVideoFrame::record()
{
    KVGroupChannel* channel = m_video->channel();
    if (!channel)
        return;
    const KVCurUserRight* rights = Model_ServiceLocator::curUserRight();
    if (rights && rights->canRecord(channel))
        m_video->record();
    else if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showMessage(KVLanguage::text(TextNoRight));
}

void PreviewVideoFrame::switchRecord()
{
    if (m_video->channel())
        m_video->switchRecord();
}

void PreviewVideoFrame::toggleSound()
{
    if (m_video->channel())
        m_video->openOrCloseSound();
}

void PreviewVideoFrame::toggleDisplayScale()
{
    if (m_video->channel())
        m_video->toggleDisplayScale();
}

void PreviewVideoFrame::setSound(bool on)
{
    if (!m_video->channel())
        return;
    if (on)
        m_video->openSound();
    else
        m_video->closeSound();
}

void PreviewVideoFrame::setSoundSelected(bool selected)
{
    if (!m_video->channel())
        return;
    if (selected)
        m_video->openSoundSwitchVideo();
    else
        m_video->closeSoundSwitchVideo();
}

void PreviewVideoFrame::setControlBarCover(bool covered, int barHeight)
{
    m_barCovered = covered;
    m_barHeight = barHeight;
}

// ---------------------------------------------------------------------------------------------
// Status letters

OsdTextRecord PreviewVideoFrame::osdRecord(unsigned slot) const
{
    return slot < OsdSlotCount ? m_osd[slot] : OsdTextRecord {};
}

void PreviewVideoFrame::setOsdStatus(int code, bool show, unsigned slot, int state)
{
    if (slot >= OsdSlotCount)
        return;
    OsdTextRecord& record = m_osd[slot];
    if (!m_channel || !m_video->previewHandle()) {
        record = PreviewVideo::osdLetterRecord(0, state, width(), height(), nullptr);
        return;
    }
    // The letters and their boxes are the tile's own: a frame shows exactly what a frameless
    // tile shows.
    record = PreviewVideo::osdLetterRecord(code, state, width(), height(), nullptr);
    switch (code) {
    case LetterR:
        m_rShown = show;
        break;
    case LetterM:
        m_mShown = show;
        m_mState = state != 0;
        break;
    case LetterI:
        m_iShown = show;
        m_iState = state != 0;
        break;
    case LetterH:
        m_hShown = show;
        break;
    case LetterP:
        m_pShown = show;
        break;
    case LetterA:
        m_aShown = show;
        break;
    case LetterO:
        m_oShown = show;
        break;
    default:
        break;
    }

    const KVAdapterHandle connection = m_channel->device ? m_channel->device->handle() : nullptr;
    if (show)
        QKVAdapterSetOsdString(connection, m_video->port(), int(slot), &record);
    else
        QKVAdapterRemoveOsdstring(connection, m_video->port(), int(slot));
}

// ---------------------------------------------------------------------------------------------
// Geometry and dragging

void PreviewVideoFrame::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    placeTile();
    const KVAppSettings* settings = KVAppSettings::instance();
    if (!settings || !settings->isFostrel)
        return;
    // The letters' size and place follow the width: send them again from what they show.
    setOsdStatus(LetterM, m_mShown, 3, m_mState);
    setOsdStatus(LetterI, m_iShown, 2, m_iState);
    setOsdStatus(LetterR, m_rShown, 1, 0);
    setOsdStatus(LetterH, m_hShown, 0, 0);
    setOsdStatus(LetterP, m_pShown, 4, 0);
    setOsdStatus(LetterA, m_aShown, 5, 0);
    setOsdStatus(LetterO, m_oShown, 6, 0);
}

void PreviewVideoFrame::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        // Left to the grid, whose context menu opens on it.
        event->ignore();
        return;
    }
    m_pressPoint = event->position().toPoint();
    event->accept();
}

void PreviewVideoFrame::mouseMoveEvent(QMouseEvent* event)
{
    const bool dragging = m_channel && !m_video->isZoomOn() && (event->buttons() & Qt::LeftButton)
        && (event->position().toPoint() - m_pressPoint).manhattanLength()
            >= QApplication::startDragDistance();
    if (dragging) {
        auto* data = new MimeData<qint64>;
        data->setValue(dragFormat(), m_serial);
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        const QPixmap picture(Model_ServiceLocator::iconPath(QStringLiteral("channel-preview")));
        if (!picture.isNull())
            drag->setPixmap(picture.scaledToHeight(DragPictureHeight, Qt::FastTransformation));
        drag->setHotSpot(DragHotSpot);
        execDrag(drag);
    }
    event->ignore();
}

void PreviewVideoFrame::execDrag(QDrag* drag)
{
    drag->exec(Qt::MoveAction);
}

PreviewVideoFrame* PreviewVideoFrame::dragSource(const QMimeData* data, const QObject* source)
{
    auto* frame = qobject_cast<PreviewVideoFrame*>(const_cast<QObject*>(source));
    if (!frame || !data || !data->hasFormat(dragFormat()))
        return nullptr;
    bool ok = false;
    const qint64 serial = MimeData<qint64>::valueOf(data, dragFormat(), &ok);
    return ok && serial == frame->m_serial ? frame : nullptr;
}

void PreviewVideoFrame::dragEnterEvent(QDragEnterEvent* event)
{
    if (!dragSource(event->mimeData(), event->source())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void PreviewVideoFrame::dropEvent(QDropEvent* event)
{
    if (takePictureDrop(event->mimeData(), event->source()))
        event->accept();
    else
        event->ignore();
}

bool PreviewVideoFrame::takePictureDrop(const QMimeData* data, const QObject* source)
{
    if (!data || !data->hasFormat(dragFormat()))
        return false;
    PreviewVideoFrame* frame = dragSource(data, source);
    if (frame && frame != this)
        emit switchVideoFrame(frame, this);
    return true;
}
