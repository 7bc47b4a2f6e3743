#pragma once

#include "common/model_servicelocator.h"
#include "devices/devmsgdistributor.h"
#include "platform/adapter/qkvadapterrecords.h"

#include <QObject>

// The sound steps that the live tile and the remote and local playback tiles take alike. A tile
// keeps two flags: whether its user wants sound, and whether its sound plays now. The
// distributor opens a tile's sound and asks every other tile to fall silent; a tile whose sound
// plays answers that request with its closeSoundSwitchVideo() slot.
namespace KvTileSound {

// Opens the sound of a stream (mode 0 live, 1 remote or local playback) through the distributor,
// or straight through the library when there is none.
void open(KVAdapterHandle handle, int port, int mode);
// Closes the sound of a stream.
void close(KVAdapterHandle handle, int port, int mode);

// Connects (or disconnects) the distributor's request to fall silent to the tile's
// closeSoundSwitchVideo(), at most once.
template<typename Tile>
void hearSilenceRequest(Tile* tile, bool on)
{
    DevMsgDistributor* distributor = Model_ServiceLocator::devMsgDistributor();
    if (!distributor)
        return;
    if (on)
        QObject::connect(distributor, &DevMsgDistributor::closeSoundRequest, tile, &Tile::closeSoundSwitchVideo,
            Qt::UniqueConnection);
    else
        QObject::disconnect(distributor, &DevMsgDistributor::closeSoundRequest, tile, &Tile::closeSoundSwitchVideo);
}

// The tile's sound plays: opened, the playing flag set, and the tile hears the request to fall
// silent only after the open, so that its own request passes it by.
template<typename Tile>
void startPlaying(Tile* tile, KVAdapterHandle handle, int port, int mode, bool* playing)
{
    open(handle, port, mode);
    *playing = true;
    hearSilenceRequest(tile, true);
}

// The tile's sound stops playing: closed, the playing flag cleared, the request no longer heard.
template<typename Tile>
void stopPlaying(Tile* tile, KVAdapterHandle handle, int port, int mode, bool* playing)
{
    close(handle, port, mode);
    *playing = false;
    hearSilenceRequest(tile, false);
}

} // namespace KvTileSound
