/*
 * Keeps the registry of running previews, keyed by port, and routes the adapter's stream calls to
 * them. Starting opens a stream in KVAdapterCore, builds a preview around it and registers it
 * before it runs; later calls look it up by port and check its connection. Ending goes the other
 * way: a preview leaves the map under m_lock first and is ended with the lock released, so the
 * caller that removed it is the one that ends it. Previews with a window share one notifier, whose
 * callback collects the dirty ones and updates their widgets.
 */
#include "kvlivestreams.h"

#include "kvadaptercore.h"
#include "kvadapterlogging.h"
#include "kvframenotifier.h"
#include "kvlivepreview.h"
#include "kvstreamsound.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QWidget>

namespace {
// Goes through quintptr, so a 32-bit address widens to 64 bits without sign extension.
qint64 handleValue(KVAdapterHandle handle)
{
    return qint64(reinterpret_cast<quintptr>(handle));
}
} // namespace

KVLiveStreams& KVLiveStreams::instance()
{
    // Built on first use; the language guarantees one construction even when threads race here.
    static KVLiveStreams streams;
    return streams;
}

// Returns the preview's handle, or null on failure. Kind 7 with the subStream flag set still opens
// the main stream, kind 8 with the flag clear opens the sub stream, and kind 0 with the flag set
// opens the sub stream.
KVAdapterHandle KVLiveStreams::startPreview(
    KVAdapterHandle connection, const PreviewRequest* request, const PreviewWindow* window)
{
    KVAdapterCore& core = KVAdapterCore::instance();
    if (!core.isReady() || !request)
        return nullptr;
    if (core.enterCall("QKVAdapterStartPreview", connection,
            { request->channel, request->subStream, request->option6, request->streamKind }))
        return nullptr;
    // Kind 7 is the main and kind 8 the sub stream; otherwise the flag says.
    const bool subStream = request->streamKind == 8 || (request->streamKind != 7 && request->subStream != 0);
    KVLivePreview::Setup setup;
    // Once this succeeds a stream is open in the core, and a preview that is given up must pass
    // through end() to close it.
    if (!core.openStream(connection, request->channel, subStream, &setup.source))
        return nullptr;
    setup.connection = connection;
    setup.channel = request->channel;
    setup.window = window ? window->window : nullptr;
    setup.receiver = request->receiver;

    // The lambda limits the lock to creation and registration. The preview is in the map before it
    // starts, so endConnection() on another thread can already find it.
    auto preview = [&]() {
        QMutexLocker locker(&m_lock);
        // notifier() needs m_lock held, which is why it is fetched inside this block.
        if (setup.window)
            setup.notifier = notifier();
        auto created = std::make_shared<KVLivePreview>(setup);
        m_previews.insert(created->port(), created);
        return created;
    }();
    preview->start();
    // The connection may have been stopped meanwhile, from another thread: its previews end
    // with it, this one too.
    if (preview->feedEnded()) {
        // take() succeeds for one caller only. If endConnection() or endAll() removed the preview
        // first, that thread ends it and this one must not close the stream a second time.
        if (take(connection, preview->port()))
            end(preview);
        return nullptr;
    }
    return preview->handle();
}

// The map is keyed by port but the caller has only the handle, so the entries are searched one by
// one. A repeated stop finds nothing and fails.
int KVLiveStreams::stopPreview(KVAdapterHandle connection, KVAdapterHandle preview)
{
    KVAdapterCore& core = KVAdapterCore::instance();
    if (!core.isReady())
        return KVAdapterFailure;
    int forced = 0;
    if (core.enterCall("QKVAdapterStopPreview", connection, { handleValue(preview) }, &forced))
        return forced;
    // The handle is only compared, never read, until it is known to be ours.
    PreviewPtr found;
    {
        QMutexLocker locker(&m_lock);
        for (auto it = m_previews.begin(); it != m_previews.end(); ++it) {
            if ((*it)->handle() == preview && (*it)->connection() == connection) {
                found = *it;
                // The iterator is invalid after the erase, so the loop must leave at once; found
                // keeps the preview alive.
                m_previews.erase(it);
                break;
            }
        }
    }
    if (!found)
        return KVAdapterFailure;
    end(found);
    return KVAdapterSuccess;
}

int KVLiveStreams::registerDrawCallback(KVAdapterHandle handle, int port, KVDrawCallback callback, void* user)
{
    KVAdapterCore& core = KVAdapterCore::instance();
    if (!core.isReady())
        return KVAdapterFailure;
    int forced = 0;
    // The arguments carry only whether a callback was given, not its address.
    if (core.enterCall("QKVAdapterPlayRegisterDrawFun", handle, { port, callback ? 1 : 0 }, &forced))
        return forced;
    // The shared pointer keeps the preview alive through the call even if another thread stops it
    // meanwhile.
    const PreviewPtr preview = find(handle, port);
    if (!preview)
        return KVAdapterFailure;
    preview->setDrawCallback(callback, user);
    return KVAdapterSuccess;
}

// Skips the readiness check and enterCall(), so no forced result applies here; an unknown stream
// gives 0.
int KVLiveStreams::repaint(KVAdapterHandle handle, int port)
{
    // Called from every paint event of every surface: not logged.
    const PreviewPtr preview = find(handle, port);
    return preview ? preview->repaint() : 0;
}

int KVLiveStreams::setViewArea(
    KVAdapterHandle handle, int port, const ViewAreaRect* rect, int surfaceWidth, int surfaceHeight)
{
    KVAdapterCore& core = KVAdapterCore::instance();
    if (!core.isReady())
        return KVAdapterFailure;
    // A null rectangle appears in the call's arguments as 0, 0, -1, -1, while the preview below
    // receives the null pointer itself.
    const ViewAreaRect r = rect ? *rect : ViewAreaRect { 0, 0, -1, -1 };
    int forced = 0;
    if (core.enterCall("QKVAdapterSetViewArea", handle,
            { port, r.left, r.top, r.right, r.bottom, surfaceWidth, surfaceHeight }, &forced))
        return forced;
    const PreviewPtr preview = find(handle, port);
    if (!preview)
        return KVAdapterFailure;
    preview->setViewArea(rect, surfaceWidth, surfaceHeight);
    return KVAdapterSuccess;
}

int KVLiveStreams::setDisplayScale(KVAdapterHandle connection, int port, int mode)
{
    KVAdapterCore& core = KVAdapterCore::instance();
    if (!core.isReady())
        return KVAdapterFailure;
    int forced = 0;
    if (core.enterCall("QKVAdapterVideoDisplayscale", connection, { port, mode }, &forced))
        return forced;
    const PreviewPtr preview = find(connection, port);
    // Modes other than 0 and 1 fail and leave the current scale as it was.
    if (!preview || (mode != 0 && mode != 1))
        return KVAdapterFailure;
    preview->setDisplayScale(mode);
    return KVAdapterSuccess;
}

// Form 0 accepts any stream of the connection, form 1 only one that isPlayed(). Other forms and
// unknown streams give 0.
qint64 KVLiveStreams::playedTime(KVAdapterHandle handle, int id, int form)
{
    // The live form (connection, port, 0, 0) and the remote played form (connection, play id, 1,
    // 0) name a stream here; played files and synchronous playbacks have streams of their own.
    if (form != 0 && form != 1)
        return 0;
    const PreviewPtr preview = find(handle, id);
    return preview && (form == 0 || preview->isPlayed()) ? preview->playedTime() : 0;
}

void KVLiveStreams::endConnection(KVAdapterHandle connection)
{
    QList<PreviewPtr> ended;
    {
        QMutexLocker locker(&m_lock);
        for (auto it = m_previews.begin(); it != m_previews.end();) {
            if ((*it)->connection() == connection) {
                ended.append(*it);
                // erase() returns the next entry, so the iterator advances by hand only when
                // nothing was removed.
                it = m_previews.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const PreviewPtr& preview : std::as_const(ended))
        end(preview);
}

void KVLiveStreams::endAll()
{
    QList<PreviewPtr> ended;
    KVFrameNotifier* notifier = nullptr;
    {
        QMutexLocker locker(&m_lock);
        ended = m_previews.values();
        m_previews.clear();
        notifier = m_notifier;
        // Detached under the lock, so a preview started later creates a new notifier instead of
        // using the one deleted below.
        m_notifier = nullptr;
    }
    for (const PreviewPtr& preview : std::as_const(ended))
        end(preview);
    // Every render thread that could reach the notifier has ended.
    if (notifier) {
        // A QObject is deleted directly only from its own thread; otherwise deleteLater() leaves
        // it to that thread's event loop.
        if (notifier->thread() == QThread::currentThread())
            delete notifier;
        else
            notifier->deleteLater();
    }
}

int KVLiveStreams::previewCount() const
{
    QMutexLocker locker(&m_lock);
    return int(m_previews.size());
}

std::shared_ptr<KVLivePreview> KVLiveStreams::previewAt(int port) const
{
    QMutexLocker locker(&m_lock);
    return m_previews.value(port);
}

bool KVLiveStreams::isOpen(KVAdapterHandle handle, int port) const
{
    return port != 0 && find(handle, port) != nullptr;
}

int KVLiveStreams::drawCallbacksOf(const void* user) const
{
    QList<PreviewPtr> previews;
    {
        QMutexLocker locker(&m_lock);
        previews = m_previews.values();
    }
    // Works on the copied list, so drawsFor() runs with m_lock free.
    int count = 0;
    for (const PreviewPtr& preview : std::as_const(previews))
        count += preview->drawsFor(user) ? 1 : 0;
    return count;
}

// The preview must already be out of the map. The stream is closed in the core last, after
// rendering, recording and sound have finished with it.
void KVLiveStreams::end(const PreviewPtr& preview)
{
    preview->stop();
    // Hidden alarm previews: a recording still open closes with its preview, not later.
    preview->stopRecording(nullptr, nullptr);
    kvCloseStreamSound(preview->port());
    KVAdapterCore::instance().closeStream(preview->handle());
}

quint64 KVLiveStreams::frameCount(int port) const
{
    QMutexLocker locker(&m_lock);
    const PreviewPtr preview = m_previews.value(port);
    return preview ? preview->frameCount() : 0;
}

// Takes m_lock, which is not recursive, so it must not be called with the lock held.
KVLiveStreams::PreviewPtr KVLiveStreams::find(KVAdapterHandle handle, int port) const
{
    QMutexLocker locker(&m_lock);
    const PreviewPtr preview = m_previews.value(port);
    return preview && preview->connection() == handle ? preview : nullptr;
}

// The check and the removal share one lock, so two threads can't both take the same preview.
KVLiveStreams::PreviewPtr KVLiveStreams::take(KVAdapterHandle handle, int port)
{
    QMutexLocker locker(&m_lock);
    const PreviewPtr preview = m_previews.value(port);
    if (!preview || preview->connection() != handle)
        return nullptr;
    m_previews.remove(port);
    return preview;
}

KVFrameNotifier* KVLiveStreams::notifier()
{
    if (!m_notifier) {
        // Windows live in the GUI thread.
        m_notifier = new KVFrameNotifier([this]() { repaintWindows(); });
        // Without an application object the notifier stays in the thread that created it.
        if (QCoreApplication::instance())
            m_notifier->moveToThread(QCoreApplication::instance()->thread());
    }
    return m_notifier;
}

void KVLiveStreams::repaintWindows()
{
    // QPointer turns null when its widget is destroyed, so a window closed since then counts as
    // not shown.
    QList<std::pair<PreviewPtr, QPointer<QWidget>>> windows;
    {
        QMutexLocker locker(&m_lock);
        for (const PreviewPtr& preview : std::as_const(m_previews)) {
            // A preview without a window is not asked for its dirty flag.
            if (preview->hasWindow() && preview->takeDirty())
                windows.append({ preview, preview->window() });
        }
    }
    for (const auto& [preview, window] : std::as_const(windows)) {
        const bool shown = window && window->isVisible();
        preview->setWindowShown(shown);
        if (shown)
            window->update();
    }
}
