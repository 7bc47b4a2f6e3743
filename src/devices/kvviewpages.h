#pragma once

#include <QList>

class QObject;

// The open pages of every window of the main window, which the distributor walks to reach the
// live-view ("mainview"), remote-playback ("playback") and local-playback ("localplayback")
// pages by their object names. The main window implements this and registers itself while it
// exists; without it there are no pages, so closing and stopping views reaches nothing.
class KVViewPages
{
public:
    virtual ~KVViewPages() = default;

    static KVViewPages* instance() { return s_instance; }
    static void setInstance(KVViewPages* pages) { s_instance = pages; }

    // A copy of the page list: callers may close pages while they walk it.
    virtual QList<QObject*> pages() const = 0;

private:
    static inline KVViewPages* s_instance = nullptr;
};
