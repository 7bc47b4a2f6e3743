#pragma once

class KVGroupChannel;
class PreviewVideo;

// Which live tile shows which channel: a channel plays in at most one tile, and other parts of
// the client find and close it here. GUI thread only.
class PreviewRegistry
{
public:
    PreviewRegistry() = delete;

    // Null when the channel is not open.
    static PreviewVideo* findPreview(KVGroupChannel* channel);
    // Inserts only when the channel has no entry yet; an existing entry is kept.
    static void registerPreview(KVGroupChannel* channel, PreviewVideo* preview);
    static void unregisterPreview(KVGroupChannel* channel);
    static int count();
};
