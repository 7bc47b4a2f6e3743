#pragma once

#include "qkvosadapter.h"
// Played streams.
#include "kvlivepreview.h"

#include <QHash>
#include <QList>
#include <QMutex>

#include <memory>

class KVFrameNotifier;
class KVLivePreview;

// The live previews of the library: starts them on a logged-in connection, finds them by port
// for the stream calls, and ends them with their connection or the library.
//
// A stream call names its stream by (handle, port): the port finds the preview and the handle
// must be the connection it started on; anything else fails without effect. Locking: m_lock
// guards the registry only; it is never held while a render thread is joined or a window is
// asked to repaint, and never taken by a render thread.
class KVLiveStreams
{
public:
    static KVLiveStreams& instance();

    KVAdapterHandle startPreview(
        KVAdapterHandle connection, const PreviewRequest* request, const PreviewWindow* window);
    int stopPreview(KVAdapterHandle connection, KVAdapterHandle preview);
    int registerDrawCallback(KVAdapterHandle handle, int port, KVDrawCallback callback, void* user);
    int repaint(KVAdapterHandle handle, int port);
    int setViewArea(
        KVAdapterHandle handle, int port, const ViewAreaRect* rect, int surfaceWidth, int surfaceHeight);
    int setDisplayScale(KVAdapterHandle connection, int port, int mode);
    qint64 playedTime(KVAdapterHandle handle, int id, int form);
    // The running stream named by (handle, port), null when none.
    std::shared_ptr<KVLivePreview> preview(KVAdapterHandle handle, int port) const
    {
        return find(handle, port);
    }
    // Test control: the stream of a port whatever its connection.
    std::shared_ptr<KVLivePreview> previewAt(int port) const;
    // Whether (handle, port) names a running stream.
    bool isOpen(KVAdapterHandle handle, int port) const;

    // Ends (and waits for) every preview of the connection / every preview.
    void endConnection(KVAdapterHandle connection);
    void endAll();

    // Test control.
    int previewCount() const;
    quint64 frameCount(int port) const;
    int drawCallbacksOf(const void* user) const;

private:
    using PreviewPtr = std::shared_ptr<KVLivePreview>;

    KVLiveStreams() = default;
    PreviewPtr find(KVAdapterHandle handle, int port) const;
    PreviewPtr take(KVAdapterHandle handle, int port);
    // Ends a preview taken out of the registry and frees its handle.
    static void end(const PreviewPtr& preview);
    KVFrameNotifier* notifier(); // m_lock held
    void repaintWindows(); // on the notifier's thread

    mutable QMutex m_lock;
    QHash<int, PreviewPtr> m_previews;
    KVFrameNotifier* m_notifier = nullptr;

    // Played streams (kvsimnetplay.cpp): started with a frame clock, then served by every stream
    // call like a preview. stopPlayed ends one as stopPreview does; false when none.
public:
    std::shared_ptr<KVLivePreview> startPlayed(
        const KVLivePreview::Setup& setup, const std::shared_ptr<KVFrameClock>& clock);
    bool stopPlayed(KVAdapterHandle connection, KVAdapterHandle play);
};
