#pragma once

class KVGroupChannel;
class KVLiveTile;

// Where a channel is open live: the live view keeps the register of open channels and installs
// this while it exists. Without it no channel is open anywhere.
class KVLivePreviewLookup
{
public:
    virtual ~KVLivePreviewLookup() = default;

    static KVLivePreviewLookup* instance() { return s_instance; }
    static void setInstance(KVLivePreviewLookup* lookup) { s_instance = lookup; }

    // The tile in which the channel is open live, null when none shows it.
    virtual KVLiveTile* findPreview(KVGroupChannel* channel) const = 0;

private:
    static inline KVLivePreviewLookup* s_instance = nullptr;
};
