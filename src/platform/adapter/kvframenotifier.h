#pragma once

#include <QEvent>
#include <QObject>

#include <atomic>
#include <functional>

// Lives in the GUI thread and turns "a preview has a new picture" from any number of render
// threads into repaint requests there. However many pictures arrive meanwhile, at most one event
// is queued, so previews that tick together are repainted in one pass of the event loop.
class KVFrameNotifier : public QObject
{
public:
    // deliver runs on the notifier's thread and asks the windows with new pictures to repaint.
    explicit KVFrameNotifier(std::function<void()> deliver);

    // Any thread.
    void frameReady();

    bool event(QEvent* e) override;

private:
    static QEvent::Type eventType();

    std::atomic<bool> m_pending { false };
    std::function<void()> m_deliver;
};
