#pragma once

class KVGroupChannel;

// What the distributor needs of a remote-playback page (object name "playback"). The page
// widget implements this beside its QWidget base.
class KVPlaybackPage
{
public:
    virtual ~KVPlaybackPage() = default;

    // Stops and clears every tile that plays the channel (during synchronous playback:
    // everything).
    virtual void stopChannel(KVGroupChannel* channel) = 0;
    // Stops all playback of the page.
    virtual void stopPlayback() = 0;
    // Every tile whose download dialog is busy stops that download.
    virtual void stopBusyDownloads() = 0;
};
