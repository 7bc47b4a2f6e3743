// Tools on a running live stream: capture, local recording with its file switch, and the texts
// on its picture. Each names its stream by (connection, port) and fails without effect for a
// stream that does not run.

#include "qkvosadapter.h"

#include "kvadaptercore.h"
#include "kvlivepreview.h"
#include "kvlivestreams.h"
#include "kvsimalarmcapture.h"
#include "kvvideofilewriter.h"

#include <cstring>

namespace {

// Carries out capture, recording and picture-text requests on a running preview. Each call first
// checks that the library is ready and its record is present, then passes its numbers to
// enterCall, which can force an answer that ends the call there. Only after that is the preview
// looked up and given the work, so a forced answer is returned even for a stream that does not
// run.
constexpr int OsdSlots = 7;

// A text field of a request: read up to its zero or its width, whichever comes first.
template <int N> QString fieldText(const char (&field)[N])
{
    // strnlen stops at the field's width, so a field filled to its last byte needs no closing
    // zero.
    return QString::fromUtf8(field, qsizetype(strnlen(field, N)));
}

std::shared_ptr<KVLivePreview> liveStream(KVAdapterHandle handle, int port)
{
    // Port 0 names no stream and is not looked up. The shared pointer keeps the preview alive for
    // the whole call, even if its stream is closed meanwhile.
    return port != 0 ? KVLiveStreams::instance().preview(handle, port) : nullptr;
}

} // namespace

int QKVAdapterCapture(KVAdapterHandle handle, const CaptureRecord* request, int source, int port)
{
    KVAdapterCore& core = KVAdapterCore::instance();
    // The null test has to come before enterCall, whose arguments are already read from the
    // request.
    if (!core.isReady() || !request)
        return KVAdapterFailure;
    int forced = 0;
    if (core.enterCall("QKVAdapterCapture", handle, { request->channel, source, port }, &forced))
        return forced;
    // Alarm capture: the device channel's own picture.
    if (source == 0)
        return kvSimCaptureDeviceChannel(handle, request->channel, fieldText(request->path));
    // Source 0 has returned above without looking at the port; source 1 takes the picture of the
    // running stream, and other values fail.
    if (source != 1)
        return KVAdapterFailure;
    const auto preview = liveStream(handle, port);
    if (!preview)
        return KVAdapterFailure;
    const QString path = fieldText(request->path);
    const QImage picture = preview->streamPicture();
    // The path's suffix selects the picture format, so a path without one fails, as does a null
    // picture. kvWritePicture removes a file it could not write completely.
    return !path.isEmpty() && kvWritePicture(picture, path) ? KVAdapterSuccess : KVAdapterFailure;
}

int QKVAdapterStartlocalrecordEx(KVAdapterHandle handle, int port, const LocalRecordRequest* request)
{
    KVAdapterCore& core = KVAdapterCore::instance();
    if (!core.isReady() || !request)
        return KVAdapterFailure;
    int forced = 0;
    // The four options go to enterCall only; the recording itself is started from the two paths.
    if (core.enterCall("QKVAdapterStartlocalrecordEx", handle,
            { port, request->options[0], request->options[1], request->options[2], request->options[3] },
            &forced))
        return forced;
    const auto preview = liveStream(handle, port);
    if (!preview)
        return KVAdapterFailure;
    return preview->startRecording(fieldText(request->recordPath), fieldText(request->picturePath));
}

int QKVAdapterSwitchRecordFile(KVAdapterHandle connection, int port, const RecordSwitchRequest* request)
{
    KVAdapterCore& core = KVAdapterCore::instance();
    if (!core.isReady() || !request)
        return KVAdapterFailure;
    int forced = 0;
    if (core.enterCall("QKVAdapterSwitchRecordFile", connection, { port }, &forced))
        return forced;
    const auto preview = liveStream(connection, port);
    if (!preview)
        return KVAdapterFailure;
    // Only the record path is handed over here, while the start call also takes a picture path.
    return preview->switchRecording(fieldText(request->recordPath));
}

int QKVAdapterStoplocalrecord(
    KVAdapterHandle handle, int port, qint64* firstFrameTime, qint64* lastFrameTime, int arg5, int arg6)
{
    KVAdapterCore& core = KVAdapterCore::instance();
    if (!core.isReady())
        return KVAdapterFailure;
    int forced = 0;
    if (core.enterCall("QKVAdapterStoplocalrecord", handle, { port, arg5, arg6 }, &forced))
        return forced;
    const auto preview = liveStream(handle, port);
    if (!preview)
        return KVAdapterFailure;
    // The preview receives both time pointers; on the earlier returns nothing is written through
    // them.
    return preview->stopRecording(firstFrameTime, lastFrameTime);
}

int QKVAdapterSetOsdString(KVAdapterHandle connection, int port, int slot, const OsdTextRecord* text)
{
    KVAdapterCore& core = KVAdapterCore::instance();
    if (!core.isReady() || !text)
        return KVAdapterFailure;
    int forced = 0;
    if (core.enterCall("QKVAdapterSetOsdString", connection,
            { port, slot, text->x1, text->y1, text->x2, text->y2, text->text[0] }, &forced))
        return forced;
    const auto preview = liveStream(connection, port);
    // Slots run from 0 to 6. The range is tested after enterCall, so a call with a bad slot still
    // reaches it.
    if (!preview || slot < 0 || slot >= OsdSlots)
        return KVAdapterFailure;
    KVLivePreview::OsdText osd;
    // The record is packed: its text can sit at an odd address, so it is copied out whole.
    char16_t chars[sizeof text->text / sizeof(char16_t)];
    std::memcpy(chars, reinterpret_cast<const char*>(text) + offsetof(OsdTextRecord, text), sizeof chars);
    int length = 0;
    // The bound is tested before the character, so a text that fills the array without a zero ends
    // at the array's size. The length counts UTF-16 units, as fromUtf16 expects.
    while (length < int(std::size(chars)) && chars[length] != 0)
        ++length;
    osd.text = QString::fromUtf16(chars, length);
    osd.fontFace = fieldText(text->fontFace);
    osd.fontSize = text->fontSize;
    osd.colour = QColor(text->red, text->green, text->blue);
    // A QRect made from two points includes both corners: (10, 20) to (109, 49) is 100 wide and 30
    // high.
    osd.rect = QRect(QPoint(text->x1, text->y1), QPoint(text->x2, text->y2));
    preview->setOsdText(slot, &osd);
    return KVAdapterSuccess;
}

int QKVAdapterRemoveOsdstring(KVAdapterHandle connection, int port, int slot)
{
    KVAdapterCore& core = KVAdapterCore::instance();
    if (!core.isReady())
        return KVAdapterFailure;
    int forced = 0;
    if (core.enterCall("QKVAdapterRemoveOsdstring", connection, { port, slot }, &forced))
        return forced;
    const auto preview = liveStream(connection, port);
    if (!preview || slot < 0 || slot >= OsdSlots)
        return KVAdapterFailure;
    // Null in place of a text is what tells setOsdText to clear the slot; QKVAdapterSetOsdString
    // passes a filled one.
    preview->setOsdText(slot, nullptr);
    return KVAdapterSuccess;
}
