/*
 * Runs one live picture tile on top of the adapter library. Binding a channel settles its
 * connection and stream; a successful start then yields m_previewHandle, and the id that port()
 * derives from it addresses the running preview in the later calls for pictures, recording, sound,
 * zoom and overlays. Ending a preview unwinds recording, zoom and sound while that handle is still
 * valid, then clears it. Tiles of the map use separate entry points that leave the registry and
 * the channel's preview state alone. Notices from the library arrive as events in customEvent(),
 * and the drawing callbacks find the tile through their user pointer.
 */
#include "liveview/previewvideo.h"

#include "common/filesearch.h"
#include "common/filesearchrecovery.h"
#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/devmsgdistributor.h"
#include "devices/filesearchchannelpaths.h"
#include "devices/kvdevice.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvtilerecordnotice.h"
#include "devices/kvtilesound.h"
#include "liveview/previewregistry.h"
#include "liveview/previewvideoframe.h"
#include "liveview/videoscreen.h"
#include "platform/adapter/kvdeviceevent.h"
#include "platform/adapter/qkvosadapter.h"
#include "widgets/kvtilezoom.h"
#include "widgets/model_msghelper.h"

#include <QBoxLayout>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <cmath>
#include <cstring>

Q_LOGGING_CATEGORY(lcLiveView, "kv.liveview")

namespace {

// Texts of the language file.
constexpr int TextCaptureFailed = 414;
constexpr int TextNoPictureYet = 415;
constexpr int TextRecordStartFailed = 416;
constexpr int TextRecordStarted = 417;
constexpr int TextRecordStopFailed = 418;
constexpr int TextRecordSwitchFailed = 419;
constexpr int TextRecordSwitched = 420;
constexpr int TextColourFailed = 421;
constexpr int TextColourChannelOutOfMask = 1953;
// Channels the colour request's 32-bit channel mask can name.
constexpr int ColourMaskChannels = 32;
constexpr int TextPathTooLong = 1951;
constexpr int TextPreviewFailed = 1952;
constexpr int TextPictureNotSaved = 9801;

// The same size goes to canSendPaths() and to fillCharBuffer(), so a path is tested against the
// very field it is then written into.
constexpr int PathField = 260;
constexpr int PictureKind = 2;
constexpr int RecordKind = 5;
constexpr int ColourParameter = 508;
constexpr int DeviceKindWithStatus = 3;
// Sent for a device that is not of type DeviceKindWithStatus, whichever stream is asked for. The
// next two are for that type and follow the stream finally chosen.
constexpr int KindDefault = 3;
constexpr int KindMain = 7;
constexpr int KindSub = 8;
constexpr quint32 CapabilityMain = 0x1;
constexpr quint32 CapabilitySub = 0x2;
// Analysis shapes are taken as coordinates in a picture of this size; drawAnalysis() scales them
// to the surface.
constexpr int ReferenceWidth = 704;
constexpr int ReferenceHeight = 576;

// Status letters: code, letter, slot.
struct Letter
{
    int code;
    char16_t letter;
    int slot;
};
// Slots do not follow the order on screen, which is R M I H P A O and comes from the switch in
// osdLetterRecord(). A new code needs an entry here and a case there; with the entry alone it
// would be drawn red at x 0.
constexpr Letter Letters[] = { { 212, u'R', 1 }, { 191, u'M', 3 }, { 192, u'I', 2 }, { 213, u'H', 0 },
    { 194, u'P', 4 }, { 195, u'A', 5 }, { 204, u'O', 6 } };
constexpr int OsdSlots = 7;

void colourInto(OsdTextRecord* record, const QColor& colour)
{
    record->red = quint8(colour.red());
    record->green = quint8(colour.green());
    record->blue = quint8(colour.blue());
}

} // namespace

PreviewVideo::PreviewVideo(PreviewVideoFrame* owner, QWidget* parent)
    : QWidget(parent)
    , m_owner(owner)
{
    m_surface = new VideoScreen(this);
    // The surface covers the whole tile and gets the mouse events itself, so the zoom drag has to
    // be watched through a filter.
    m_surface->installEventFilter(this);
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    auto* columns = new QHBoxLayout;
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    columns->addWidget(m_surface);
    rows->addLayout(columns);
}

PreviewVideo::~PreviewVideo()
{
    // A tile that goes away while previewing ends everything it started, so the library never
    // renders into or calls back a dead widget.
    const bool ran = endPreview();
    // Another tile may have registered the same channel since, and its entry must survive. If a
    // preview ran, the channel's state has to be put back too; otherwise dropping the entry is
    // enough.
    if (m_channel && PreviewRegistry::findPreview(m_channel) == this) {
        if (ran)
            markStopped();
        else
            PreviewRegistry::unregisterPreview(m_channel);
    }
    m_surface->removeEventFilter(this);
}

// Zero means that no preview runs; capture() and record() test for it.
int PreviewVideo::port() const
{
    return m_previewHandle ? kvAdapterHandleId(m_previewHandle) : 0;
}

ViewAreaRect PreviewVideo::viewRect() const
{
    const KvDigitalZoom::Rect view = m_digitalZoom.view();
    return { view.x1, view.y1, view.x2, view.y2 };
}

ViewAreaRect PreviewVideo::rubberBand() const
{
    const KvDigitalZoom::Rect band = m_digitalZoom.band();
    return { band.x1, band.y1, band.x2, band.y2 };
}

// A channel whose parent is not a KVGroupDevice counts as offline, so play() returns without
// trying to start it.
int PreviewVideo::deviceStatus() const
{
    return m_groupDevice ? m_groupDevice->deviceStatus() : DEV_OFFLINE;
}

void PreviewVideo::showPictureNotSaved(const QString& path)
{
    // The stream had a picture: what failed is the file, so its folder is named.
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showMessage(KVLanguage::text(TextCaptureFailed) + QLatin1Char(' ')
            + KVLanguage::text(TextPictureNotSaved)
                  .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath())));
}

void PreviewVideo::showText(int number)
{
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showMessage(KVLanguage::text(number));
}

// ---------------------------------------------------------------------------------------------
// Binding

void PreviewVideo::bind(KVGroupChannel* channel)
{
    // Overlays stay off until setChannel() finds a device with extra status; a map tile therefore
    // never has them.
    m_analysisOn = false;
    m_channel = channel;
    m_channelNumber = channel ? channel->NO : 0;
    const int stream = channel ? channel->StreamType : 0;
    // Any stream number other than 0 or 1 falls back to 0, so a StreamType of 2 plays the main
    // stream.
    m_stream = qint16(stream == 0 || stream == 1 ? stream : 0);
    m_groupDevice = channel ? qobject_cast<KVGroupDevice*>(channel->parent()) : nullptr;
    m_device = nullptr;
    m_connection = nullptr;
    // A channel inside a virtual device carries its own device, and its handle is the connection.
    // Otherwise both come from the group device. If neither applies, the connection stays null.
    if (channel && channel->inVirtualDevice) {
        m_device = channel->device;
        m_connection = m_device ? m_device->handle() : nullptr;
    } else if (m_groupDevice) {
        m_device = m_groupDevice->device();
        m_connection = m_groupDevice->deviceHandle();
    }
}

// bind() overwrites the channel and connection without ending a running preview or dropping the
// old channel's registry entry, so a tile that is in use has to be stopped before it gets another
// channel.
void PreviewVideo::setChannel(KVGroupChannel* channel)
{
    bind(channel);
    if (channel)
        PreviewRegistry::registerPreview(channel, this);
    if (m_device && m_device->hasExtraStatus) {
        m_analysisOn = true;
        m_lines.clear();
        m_perimeters.clear();
        m_objects.clear();
        // No real width or height is -1, so the first overlay pass sees a changed geometry and
        // fetches the shapes.
        std::fill(std::begin(m_cachedGeometry), std::end(m_cachedGeometry), -1);
    }
}

void PreviewVideo::setChannelForEmap(KVGroupChannel* channel)
{
    bind(channel);
    // The connection was already taken from the device in bind() and remains. Without the device,
    // startPreview() skips the capability check and asks for KindDefault.
    m_device = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Starting and stopping

void PreviewVideo::play()
{
    // With a handle present the call does nothing; a second start would overwrite the handle and
    // leave the first preview impossible to stop.
    if (!m_channel || deviceStatus() != DEV_LOGIN || m_previewHandle)
        return;
    m_channel->setPreviewState(KVGroupChannel::Open, true);
    if (!startPreview(false)) {
        // Nothing runs: the channel is not shown as previewing, and the user hears why.
        m_channel->setPreviewState(KVGroupChannel::Available, true);
        showText(TextPreviewFailed);
    }
}

void PreviewVideo::playForEmap()
{
    // Same conditions as play(), but the channel's preview state is not touched, neither before
    // the start nor after a failure.
    if (!m_channel || deviceStatus() != DEV_LOGIN || m_previewHandle)
        return;
    if (!startPreview(true))
        showText(TextPreviewFailed);
}

// Chooses the stream first and changes the tile's own state after the library has returned a
// handle. On false the tile is as idle as before, though the channel's StreamType may already have
// been corrected.
bool PreviewVideo::startPreview(bool forMap)
{
    PreviewRequest request {};
    request.channel = m_channelNumber;
    request.subStream = m_stream != 0 ? 1 : 0;
    request.option8 = 0;
    request.option12 = 1;
    request.receiver = this;
    request.context = this;
    request.streamKind = KindDefault;
    if (m_device && m_device->deviceType == DeviceKindWithStatus) {
        if (m_device->hasStatusTable()) {
            // Entries beyond the table are not read: the asked stream stays.
            if (const KVChannelStatusEntry* entry = m_device->statusEntry(m_channelNumber)) {
                // Just the bit of the asked stream is tested. With capabilities 0x1 and the sub
                // stream asked for, the request moves to the main stream and StreamType becomes 0.
                // m_stream keeps what was asked for, so setMainStream() goes on comparing with
                // that.
                if (request.subStream && !(entry->capabilities & CapabilitySub)) {
                    request.subStream = 0;
                    if (!forMap)
                        m_channel->StreamType = 0;
                } else if (!request.subStream && !(entry->capabilities & CapabilityMain)) {
                    request.subStream = 1;
                    if (!forMap)
                        m_channel->StreamType = 1;
                }
            }
        }
        // Set after the possible swap above, so that the kind and subStream name the same stream:
        // 8 for sub, 7 for main.
        request.streamKind = request.subStream ? KindSub : KindMain;
    }
    PreviewWindow window {};
    window.window = m_surface;

    const KVAppSettings* settings = KVAppSettings::instance();
    if (!forMap && settings && (settings->isFostrel || settings->isObrant || settings->isTamsel)) {
        KVDevice* device = m_channel->device;
        KVDeviceInfo info {};
        // Done before the preview starts. A failed query skips the command, and the command's own
        // result is not looked at, so neither can keep the picture from starting.
        if (device && device->queryDeviceInfo(device->handle(), &info) == 0) {
            const auto* bytes = reinterpret_cast<const quint8*>(&info);
            // Bit 0 decides whether a command goes out, bit 1 which one: a byte of 3 sends 614, 1
            // sends 610, and 2 sends nothing.
            if (bytes[240] & 0x1)
                QKVAdapterSimpleCmd(device->handle(), (bytes[240] & 0x2) ? 614 : 610, 890, 0, 0);
        }
    }

    m_previewHandle = QKVAdapterStartPreview(m_connection, &request, &window);
    if (!m_previewHandle)
        return false;
    // Has to follow the start, because port() is 0 until the handle is stored.
    if (m_analysisOn && !forMap)
        QKVAdapterPlayRegisterDrawFun(m_connection, port(), &PreviewVideo::analysisCallback, this, m_surface);
    m_surface->setStream(m_connection, m_previewHandle);
    m_surface->setPlaying(true);
    m_previewing = true;
    m_restarting = false;
    return true;
}

// Returns whether a preview was running, which tells the callers if the channel's state has to be
// put back. It leaves m_channel and the registry to them.
bool PreviewVideo::endPreview()
{
    m_surface->setPlaying(false);
    m_surface->update();
    // record() is a toggle: with m_recording set it stops the recording and gives the file its
    // finished name. It needs the handle, so it comes before the stop.
    if (m_recording)
        record();
    // Also a toggle, and also in need of a valid port; here it switches the zoom off.
    if (m_zoomOn)
        zoom();
    if (!m_previewHandle)
        return false;
    // closeSound() does nothing once m_previewing is false, so it must run before the flags below
    // are cleared.
    closeSound();
    QKVAdapterStopPreview(m_connection, m_previewHandle);
    // Whatever the library answered, the preview is gone for this tile.
    m_recording = false;
    m_soundOn = m_soundPlaying = false;
    m_previewing = false;
    m_previewHandle = nullptr;
    return true;
}

// Needs a non-null m_channel. Clearing it last means the tile cannot play again until a channel is
// set anew.
void PreviewVideo::markStopped()
{
    PreviewRegistry::unregisterPreview(m_channel);
    m_channel->setPreviewState(
        deviceStatus() == DEV_LOGIN ? KVGroupChannel::Available : KVGroupChannel::Unavailable, true);
    m_channel = nullptr;
}

void PreviewVideo::stop()
{
    if (!m_channel)
        return;
    // m_restarting is not consulted here: when a stream switch meets a logout, the channel is
    // given up and the play() that follows finds none and returns.
    if (deviceStatus() == DEV_LOGOUT) {
        // The connection and its previews are gone with the login; the tile lets go of all of
        // it, the channel's entry and mark included.
        endPreview();
        markStopped();
        return;
    }
    const bool ran = endPreview();
    // During a stream switch the channel and its registry entry are kept, because play() needs
    // them straight afterwards.
    if (ran && !m_restarting)
        markStopped();
    else if (!ran && !m_owner && !m_restarting)
        // No frame lets go of a channel that never started for a tile of its own: stopping it
        // must not leave the channel claimed by a tile that shows nothing.
        releaseUnstartedChannel();
    update();
}

void PreviewVideo::stopForEmap()
{
    if (!m_channel)
        return;
    endPreview();
    // setChannelForEmap() made no registry entry, so forgetting the channel is all there is to
    // release. A restart keeps it.
    if (!m_restarting)
        m_channel = nullptr;
    update();
}

void PreviewVideo::setMainStream(int stream)
{
    if (stream == m_stream)
        return;
    // While nothing plays the number is just stored, and the next start uses it.
    m_stream = qint16(stream);
    if (!m_previewing)
        return;
    // Both flags are cleared by stop(), so they are remembered here to bring recording and sound
    // back on the new stream.
    const bool wasRecording = m_recording;
    const bool wasSoundOn = m_soundOn;
    m_restarting = true;
    stop();
    play();
    // startPreview() clears the flag as well, but play() may have returned before reaching it, for
    // instance because the device is no longer logged in. Left set, it would make a later stop()
    // keep the channel.
    m_restarting = false;
    // Opens a new file, since stop() ended the previous one. If the restart failed there is no
    // handle, and both this and openSound() return at once.
    if (wasRecording)
        record();
    if (wasSoundOn)
        openSound();
}

// ---------------------------------------------------------------------------------------------
// Pictures and records

bool PreviewVideo::canSendPaths(const QString& path, int field)
{
    // An empty path is refused silently, one that is too long with a message. The length is
    // measured with native separators.
    if (path.isEmpty())
        return false;
    if (!FileSearch::fitsCharBuffer(QDir::toNativeSeparators(path), field)) {
        // Cut short it would name another file, possibly inside a character.
        showText(TextPathTooLong);
        return false;
    }
    return true;
}

void PreviewVideo::capture()
{
    if (!m_previewHandle || port() == 0)
        return;
    // Zero means that no picture has been played yet. record() tells the user so; here the request
    // is dropped without a message.
    const qint64 time = QKVAdapterGetCurPlayedTime(m_connection, port(), 0, 0);
    if (time == 0)
        return;
    // The name is built from the time of the played picture, given in microseconds, not from the
    // moment of the request.
    const QString path
        = FileSearch::pictureFilePath(FileSearch::microsecondsToDateTime(time), m_channel, PictureKind);
    if (!canSendPaths(path, PathField))
        return;
    CaptureRecord request {};
    FileSearch::fillCharBuffer(request.path, path, PathField);
    if (QKVAdapterCapture(m_connection, &request, 1, port()) != 0) {
        // The stream had a picture: what failed is the file, so its folder is named.
        showPictureNotSaved(path);
        return;
    }
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showFileMessage(path, Model_MsgHelper::PictureNotice);
}

// Works as a toggle. A failed stop leaves m_recording set, so the next call tries to stop again
// rather than starting a second recording.
void PreviewVideo::record()
{
    if (!m_previewHandle || port() == 0)
        return;
    Model_MsgHelper* helper = Model_MsgHelper::instance();
    if (m_recording) {
        qint64 first = 0;
        qint64 last = 0;
        if (QKVAdapterStoplocalrecord(m_connection, port(), &first, &last, 0, 0) == 0) {
            m_recording = false;
            finishRecordFile();
            if (helper)
                helper->showFileMessage(m_recordPath, Model_MsgHelper::RecordNotice);
        } else if (helper) {
            helper->showFileMessage(KVLanguage::text(TextRecordStopFailed), Model_MsgHelper::TextNotice);
        }
        return;
    }
    const qint64 time = QKVAdapterGetCurPlayedTime(m_connection, port(), 0, 0);
    if (time == 0) {
        showText(TextNoPictureYet);
        return;
    }
    const QString path
        = FileSearch::recordFilePath(FileSearch::microsecondsToDateTime(time), m_channel, RecordKind);
    // Three names belong to one recording: the finished one, the writing one used while the file
    // grows, and that of its snapshot. The two that are sent are checked before anything starts,
    // so a refused path leaves the tile unchanged.
    const QString snapshot = FileSearch::snapshotPathForRecord(path);
    const QString writing = FileSearch::writingPathFor(path);
    if (!canSendPaths(writing, PathField) || !canSendPaths(snapshot, PathField))
        return;
    // Kept for the notices, which show the finished name and not the one being written.
    m_recordPath = path;
    LocalRecordRequest request {};
    FileSearch::fillCharBuffer(request.recordPath, writing, PathField);
    FileSearch::fillCharBuffer(request.picturePath, snapshot, PathField);
    const bool started = QKVAdapterStartlocalrecordEx(m_connection, port(), &request) == 0;
    m_recording = started;
    // Empty after a failed start, so finishRecordFile() has nothing to rename.
    m_writingPath = started ? writing : QString();
    if (helper)
        helper->showFileMessage(KVLanguage::text(started ? TextRecordStarted : TextRecordStartFailed),
            Model_MsgHelper::TextNotice);
}

// Continues a running recording in a new file. If the library refuses, m_writingPath still names
// the file that was being written, and a later stop finishes that one.
void PreviewVideo::switchRecord()
{
    if (!m_recording)
        return;
    const QString path = FileSearch::recordFilePathNow(m_channel, RecordKind);
    const QString writing = FileSearch::writingPathFor(path);
    if (!m_previewHandle || port() == 0 || path.isEmpty() || !canSendPaths(writing, PathField))
        return;
    RecordSwitchRequest request {};
    FileSearch::fillCharBuffer(request.recordPath, writing, PathField);
    const int result = QKVAdapterSwitchRecordFile(m_connection, port(), &request);
    // The old file is renamed by means of m_writingPath, so this must happen before the new name
    // replaces it.
    if (result == 0) {
        // The file it ended is complete when the switch returns.
        finishRecordFile();
        m_writingPath = writing;
    }
    showText(result != 0 ? TextRecordSwitchFailed : TextRecordSwitched);
}

// Harmless to call twice, as the path is cleared. QFile::rename() does not overwrite: if the
// finished name is already taken, the file stays under its writing name.
void PreviewVideo::finishRecordFile()
{
    // Under its own name only once complete: a file cut by a crash keeps the writing name.
    if (!m_writingPath.isEmpty())
        QFile::rename(m_writingPath, FileSearch::finishedPathFor(m_writingPath));
    m_writingPath.clear();
}

void PreviewVideo::recordWriteFailed(const QString& path)
{
    // A notice that arrives after the recording was stopped has nothing left to end.
    if (!m_recording)
        return;
    // The library closed the file already; the stop ends its recording and keeps the file.
    qint64 first = 0;
    qint64 last = 0;
    // The answer is ignored on purpose: the recording counts as over whatever the library says,
    // unlike in record(), where a failed stop can be repeated.
    QKVAdapterStoplocalrecord(m_connection, port(), &first, &last, 0, 0);
    m_recording = false;
    finishRecordFile();
    KvTileRecordNotice::tellWriteFailure(path.isEmpty() ? m_recordPath : path);
    // The recording ended without the user asking, so whoever shows the tile's state has to be
    // told.
    emit videoStatusChanged();
}

void PreviewVideo::customEvent(QEvent* event)
{
    if (event->type() == QEvent::Type(KVEventRecordNotice)) {
        // The notice is judged against the current preview handle. One that is not accepted ends
        // here without effect.
        if (KvTileRecordNotice::isWriteFailure(event, m_previewHandle))
            recordWriteFailed(QString::fromUtf8(static_cast<KVDeviceEvent*>(event)->payloadBytes()));
        return;
    }
    if (event->type() != QEvent::Type(KVEventCapturedPicture))
        return;
    const auto* picture = static_cast<QRGBImageEvent*>(event);
    // Pictures without the save flag are ignored. One that arrives after stop() is dropped too,
    // because its path is built from the channel.
    if (!(picture->flags() & KVImageFlagSave) || !m_channel)
        return;
    const QString path = FileSearch::pictureFilePathNow(m_channel, PictureKind);
    if (path.isEmpty())
        return;
    Model_MsgHelper* helper = Model_MsgHelper::instance();
    // PNG is lossless, so the 100 affects the size of the file and not the picture.
    if (picture->GetImage().save(path, "PNG", 100)) {
        // After saving, the file is readable and writable for its owner alone.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (helper)
            helper->showFileMessage(path, Model_MsgHelper::PictureNotice);
    } else {
        showPictureNotSaved(path);
    }
}

// ---------------------------------------------------------------------------------------------
// Sound

void PreviewVideo::openSound()
{
    // Two flags describe the sound: m_soundOn says that it is switched on for this tile,
    // m_soundPlaying whether it is being played now. The two SwitchVideo methods change just the
    // second.
    if (m_soundOn || !m_previewing)
        return;
    KvTileSound::startPlaying(this, m_connection, port(), 0, &m_soundPlaying);
    m_soundOn = true;
}

void PreviewVideo::closeSound()
{
    if (!m_soundOn || !m_previewing)
        return;
    // Called even if the sound is paused at the moment; m_soundOn alone decides.
    KvTileSound::stopPlaying(this, m_connection, port(), 0, &m_soundPlaying);
    m_soundOn = false;
    emit videoStatusChanged();
}

void PreviewVideo::openSoundSwitchVideo()
{
    // Resumes sound that is switched on but was paused by closeSoundSwitchVideo(). A tile whose
    // sound is off stays silent.
    if (!m_soundOn || !m_previewing || m_soundPlaying)
        return;
    KvTileSound::startPlaying(this, m_connection, port(), 0, &m_soundPlaying);
}

void PreviewVideo::closeSoundSwitchVideo()
{
    // Pauses the playing and leaves m_soundOn set; that flag is what lets openSoundSwitchVideo()
    // resume.
    if (!m_soundOn || !m_previewing || !m_soundPlaying)
        return;
    KvTileSound::stopPlaying(this, m_connection, port(), 0, &m_soundPlaying);
    emit videoStatusChanged();
}

void PreviewVideo::openOrCloseSound()
{
    if (deviceStatus() != DEV_LOGIN)
        return;
    if (!m_soundOn)
        openSound();
    else
        closeSound();
}

// ---------------------------------------------------------------------------------------------
// Display scale and colour

void PreviewVideo::toggleDisplayScale()
{
    // Flips between 0 and 1. Without a preview the mode changes in the tile but is not sent.
    m_displayScaleMode = 1 - m_displayScaleMode;
    if (m_previewHandle)
        QKVAdapterVideoDisplayscale(m_connection, port(), m_displayScaleMode);
}

bool PreviewVideo::videoColor(
    unsigned char* colour, unsigned char* brightness, unsigned char* contrast, unsigned char* saturation)
{
    // Cleared first so that no values of an earlier query can be reported; if no record comes
    // back, the caller gets zeros.
    std::memset(&m_colour, 0, sizeof(m_colour));
    for (unsigned char* value : { colour, brightness, contrast, saturation }) {
        if (value)
            *value = 0;
    }
    // Must precede the shift below: channel 31 gives the highest bit of the mask, and shifting a
    // 32-bit value by 32 is undefined in C++.
    if (m_channelNumber >= ColourMaskChannels) {
        showText(TextColourChannelOutOfMask);
        return false;
    }
    m_colour.size = sizeof(VideoColorRecord);
    // One bit per channel: number 5 gives 0x20.
    m_colour.channelMask = quint32(1) << m_channelNumber;
    const ParamSelector selector { sizeof(ParamSelector), m_colour.channelMask };
    ParamAsyncRequest request {};
    request.paramId = ColourParameter;
    request.input = &selector;
    request.itemSize = sizeof(VideoColorRecord);
    // A lambda without captures converts to a plain function pointer, so the tile travels in the
    // user field. The record is copied because m_colour is read after the call returns.
    request.itemCallback = [](const void* record, void* user) {
        std::memcpy(&static_cast<PreviewVideo*>(user)->m_colour, record, sizeof(VideoColorRecord));
    };
    request.user = this;
    // Failure is exactly 1; any other answer counts as success, here and in setVideoColor().
    const bool failed = QKVAdapterQueryParam(m_connection, &request) == 1;
    if (failed)
        showText(TextColourFailed);
    if (colour)
        *colour = m_colour.colour;
    if (brightness)
        *brightness = m_colour.brightness;
    if (contrast)
        *contrast = m_colour.contrast;
    if (saturation)
        *saturation = m_colour.saturation;
    return !failed;
}

bool PreviewVideo::setVideoColor(unsigned char colour, unsigned char brightness, unsigned char contrast,
    unsigned char saturation, bool restoreDefaults)
{
    std::memset(&m_colour, 0, sizeof(m_colour));
    if (m_channelNumber >= ColourMaskChannels) {
        showText(TextColourChannelOutOfMask);
        return false;
    }
    m_colour.size = sizeof(VideoColorRecord);
    m_colour.channelMask = quint32(1) << m_channelNumber;
    m_colour.colour = colour;
    m_colour.brightness = brightness;
    m_colour.contrast = contrast;
    m_colour.saturation = saturation;
    // The four values are sent along even when the defaults are requested.
    m_colour.restoreDefaults = restoreDefaults ? 1 : 0;
    ParamSetRequest request {};
    request.paramId = ColourParameter;
    request.items = &m_colour;
    request.itemCount = 1;
    if (QKVAdapterSetParam(m_connection, &request) == 1) {
        showText(TextColourFailed);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Digital zoom

void PreviewVideo::zoom()
{
    // The flag is set after a successful start, so a refused zoom can simply be tried again.
    // Clearing the view makes each zoom begin with the whole picture.
    if (!m_zoomOn) {
        if (!m_previewHandle
            || !KvTileZoom::start(m_connection, port(), m_surface, &PreviewVideo::zoomCallback, this))
            return;
        m_zoomOn = true;
        m_digitalZoom.clearView();
        return;
    }
    // The rectangle from 0 to -1 is an empty one, standing for no zoomed area. The analysis
    // callback is handed over for tiles with an overlay; the others pass null.
    KvTileZoom::stop(m_connection, port(), m_surface, this, ViewAreaRect { 0, 0, -1, -1 }, &m_digitalZoom,
        m_analysisOn ? &PreviewVideo::analysisCallback : nullptr);
    m_zoomOn = false;
}

bool PreviewVideo::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_surface || !m_zoomOn)
        return QWidget::eventFilter(watched, event);
    // Dragging is left to followDrag(); a release it does not claim ends the band here.
    if (!KvTileZoom::followDrag(event, m_connection, port(), m_surface, &m_digitalZoom)
        && event->type() == QEvent::MouseButtonRelease) {
        const KvDigitalZoom::Rect band = m_digitalZoom.release();
        // A plain click chooses no rectangle: the view stays as it is. A band zooms further
        // into what is shown now.
        const int w = m_surface->width();
        const int h = m_surface->height();
        // nestView() may refuse the band, and then the library keeps its present area. The surface
        // size goes along because the rectangle is measured in its pixels.
        if (!band.isNull() && m_digitalZoom.nestView(band, w, h)) {
            const KvDigitalZoom::Rect view = m_digitalZoom.view();
            const ViewAreaRect rect { view.x1, view.y1, view.x2, view.y2 };
            QKVAdapterSetViewArea(m_connection, port(), &rect, w, h, 0);
        }
        // Needed after a plain click as well, so that a band drawn during the drag disappears.
        QKVAdapterPlayNSynchroRePaint(m_connection, port());
        m_surface->update();
    }
    return QWidget::eventFilter(watched, event);
}

void PreviewVideo::zoomCallback(QPainter* dc, int, int, void* user, int, int)
{
    // Drawn, solid, for as long as the drag lasts, even before the band has grown.
    KvDigitalZoom::Rect band;
    if (static_cast<PreviewVideo*>(user)->m_digitalZoom.draggedBand(&band))
        KvTileZoom::drawBand(dc, band, Qt::SolidLine);
}

// ---------------------------------------------------------------------------------------------
// Analytics overlay (render thread)

void PreviewVideo::analysisCallback(QPainter* dc, int width, int height, void* user, int left, int top)
{
    static_cast<PreviewVideo*>(user)->drawAnalysis(dc, width, height, left, top);
}

void PreviewVideo::drawAnalysis(QPainter* dc, int width, int height, int left, int top)
{
    KVGroupChannel* channel = m_channel;
    KVDevice* device = m_device;
    if (!channel)
        return;
    bool fresh = false;
    // Reading and clearing is one atomic step, done before the shapes are fetched: a change that
    // arrives during the fetch sets the flag again and is picked up by the next pass. Both flags
    // have their own test, since a short-circuited one would leave the second set and cause a
    // needless reload.
    if (device && channel->peaShapesChanged.exchange(false))
        fresh = true;
    if (device && channel->oscShapesChanged.exchange(false))
        fresh = true;
    const int geometry[4] = { width, height, left, top };
    // Scaling overwrites the fetched coordinates, so a new size or inset requires fetching them
    // again; scaling the cached ones once more would distort them.
    if (fresh || !std::equal(std::begin(geometry), std::end(geometry), std::begin(m_cachedGeometry))) {
        m_lines.clear();
        m_perimeters.clear();
        m_objects.clear();
        if (device) {
            device->analysisLines(m_channelNumber, &m_lines, &m_perimeters);
            device->analysisObjects(m_channelNumber, &m_objects);
        }
        // The picture lies inside the surface at the insets (proportional display).
        const double sx = double(width - 2 * left) / ReferenceWidth;
        const double sy = double(height - 2 * top) / ReferenceHeight;
        // With a width of 372 and an inset of 10, sx is 352 / 704 = 0.5, and an x of 101 becomes
        // 50 + 10 = 60.
        auto x = [&](qint16& v) { v = qint16(std::floor(v * sx) + left); };
        auto y = [&](qint16& v) { v = qint16(std::floor(v * sy) + top); };
        for (PeaLineShape& l : m_lines) {
            x(l.startX), y(l.startY), x(l.endX), y(l.endY), x(l.midX), y(l.midY), x(l.arrowX), y(l.arrowY);
            // A value of -1 means there is no second arrow point. It must stay unscaled, because
            // the drawing below tests for it again.
            if (l.secondArrowX != -1)
                x(l.secondArrowX), y(l.secondArrowY);
        }
        // Sixteen numbers are eight corners, x and y in turn.
        for (PeaPerimeterShape& p : m_perimeters) {
            for (int i = 0; i < 16; i += 2)
                x(p.points[i]), y(p.points[i + 1]);
        }
        for (OscAreaShape& o : m_objects)
            x(o.x1), y(o.y1), x(o.x2), y(o.y2);
        std::copy(std::begin(geometry), std::end(geometry), std::begin(m_cachedGeometry));
        qCDebug(lcLiveView) << "analysis shapes" << m_lines.size() << m_perimeters.size() << m_objects.size();
    }
    const QPen yellow(QColor(255, 255, 0), 1, Qt::SolidLine);
    const QPen arrow(QColor(80, 241, 241), 1, Qt::SolidLine);
    const QPen blue(QColor(0, 0, 255), 1, Qt::SolidLine);
    // Outlines alone, so the picture stays visible inside the shapes.
    dc->setBrush(Qt::NoBrush);
    for (const PeaLineShape& l : std::as_const(m_lines)) {
        dc->setPen(yellow);
        dc->drawLine(l.startX, l.startY, l.endX, l.endY);
        dc->setPen(arrow);
        if (l.secondArrowX == -1)
            dc->drawLine(l.midX, l.midY, l.arrowX, l.arrowY);
        else
            dc->drawLine(l.arrowX, l.arrowY, l.secondArrowX, l.secondArrowY);
    }
    dc->setPen(yellow);
    for (const PeaPerimeterShape& p : std::as_const(m_perimeters)) {
        for (int i = 0; i < 8; ++i) {
            // Wraps from corner 7 back to corner 0, which closes the outline.
            const int j = (i + 1) % 8;
            dc->drawLine(p.points[2 * i], p.points[2 * i + 1], p.points[2 * j], p.points[2 * j + 1]);
        }
    }
    dc->setPen(blue);
    for (const OscAreaShape& o : std::as_const(m_objects))
        dc->drawRect(QRect(QPoint(o.x1, o.y1), QPoint(o.x2, o.y2)));
}

// ---------------------------------------------------------------------------------------------
// Status letters

OsdTextRecord PreviewVideo::osdLetterRecord(int letterCode, int state, int width, int height, int* slot)
{
    // Zero-filled, so the text ends after its single letter and the font name stays terminated.
    OsdTextRecord record {};
    std::strncpy(record.fontFace, "Arial", sizeof(record.fontFace) - 1);
    const bool narrow = width <= 210;
    record.fontSize = narrow ? 14 : 22;
    colourInto(&record, Qt::red);
    record.x2 = record.y2 = -1;
    // Width of one letter cell. A surface 210 wide gives 28: R then starts at 7 and O ends at 203,
    // so the seven letters fit.
    const int e = narrow ? width / 7 - 2 : 30;
    const int bottom = height - 1;
    const Letter* letter = nullptr;
    for (const Letter& l : Letters) {
        if (l.code == letterCode)
            letter = &l;
    }
    // An unknown code yields slot -1 and a record with empty text and an empty box.
    if (slot)
        *slot = letter ? letter->slot : -1;
    if (!letter)
        return record;
    const int centre = width / 2;
    const int half = e / 2;
    int x1 = 0;
    QColor colour = Qt::red;
    // The state is read differently for each code: 192 turns red just for 1, while 191, 194, 195
    // and 204 turn red for anything but 0. 212 and 213 stay red whatever the state.
    switch (letterCode) {
    case 212:
        x1 = centre - half - 3 * e;
        break;
    case 191:
        x1 = centre - half - 2 * e;
        colour = state == 0 ? Qt::green : Qt::red;
        break;
    case 192:
        x1 = centre - half - e;
        colour = state == 1 ? Qt::red : Qt::green;
        break;
    case 213:
        x1 = centre - half;
        break;
    case 194:
        x1 = centre + half;
        colour = state == 0 ? Qt::yellow : Qt::red;
        break;
    case 195:
        x1 = centre + half + e;
        colour = state == 0 ? Qt::blue : Qt::red;
        break;
    case 204:
        x1 = centre + half + 2 * e;
        colour = state == 0 ? Qt::green : Qt::red;
        break;
    }
    colourInto(&record, colour);
    // On a surface 704 wide a cell is 30 and R starts at 247, so its right edge is 494 + 29 = 523
    // instead of 277.
    record.x1 = x1;
    // The record letter's box reaches further right, as the frames have always sent it: a
    // recording shows the same on every kind of tile.
    record.x2 = letterCode == 212 ? 2 * x1 + e - 1 : x1 + e;
    // At a height of 576 the box runs from 503 to 525, clear of the lower edge.
    record.y1 = bottom - 72;
    record.y2 = bottom - 50;
    record.text[0] = letter->letter;
    return record;
}

void PreviewVideo::setOsdStatus(int letterCode, bool shown, int line, int colour)
{
    if (m_owner) {
        // A negative line becomes the slot count instead of wrapping round to a huge unsigned
        // number.
        const unsigned slot = line < 0 ? PreviewVideoFrame::OsdSlotCount : unsigned(line);
        m_owner->setOsdStatus(letterCode, shown, slot, colour);
        return;
    }
    // Without a frame the tile writes to the library itself, which takes a running preview and a
    // line from 0 to 6.
    if (line < 0 || line >= OsdSlots || !m_channel || !m_previewHandle)
        return;
    // The colour argument is the state from which osdLetterRecord() picks a colour, not a colour
    // value. The text is set or removed at the caller's line.
    int slot = -1;
    const OsdTextRecord record
        = osdLetterRecord(letterCode, colour, m_surface->width(), m_surface->height(), &slot);
    if (shown)
        QKVAdapterSetOsdString(m_connection, port(), line, &record);
    else
        QKVAdapterRemoveOsdstring(m_connection, port(), line);
}

// ---------------------------------------------------------------------------------------------
// Tile frame hooks

void PreviewVideo::stopPreview()
{
    // A tile in a frame is stopped through that frame; one without stops itself.
    if (m_owner)
        m_owner->stopPreview();
    else
        stop();
}

void PreviewVideo::releaseUnstartedChannel()
{
    // Does nothing while a preview runs, as that one has to end through stop(). The channel's
    // preview state is left alone, and an entry belonging to another tile is kept.
    if (!m_channel || m_previewHandle)
        return;
    if (PreviewRegistry::findPreview(m_channel) == this)
        PreviewRegistry::unregisterPreview(m_channel);
    m_channel = nullptr;
}
