#pragma once

class KVGroupChannel;

// What the distributor needs of the local-playback page (object name "localplayback"): a
// channel goes away, so every tile that plays it stops and forgets it (during synchronous
// playback everything stops first). The page widget implements this beside its QWidget base.
class KVLocalPlaybackPage
{
public:
    virtual ~KVLocalPlaybackPage() = default;

    virtual void closeChannel(KVGroupChannel* channel) = 0;
};
