#pragma once

class KVGroupChannel;

// One live tile as the distributor drives it: which channel it shows, stopping it, and the
// status letters on its picture. The live view's tile widget implements this.
class KVLiveTile
{
public:
    virtual ~KVLiveTile() = default;

    // Null while the tile is empty.
    virtual KVGroupChannel* channel() const = 0;
    // Stops the preview and empties the tile; nothing for an empty tile.
    virtual void stopPreview() = 0;
    // Shows or removes one status letter (191 M, 192 I, 194 P, 195 A, 204 O, 212 R, 213 H) on
    // the given text line of the picture; colour is the letter's colour choice (0 or 1).
    virtual void setOsdStatus(int letterCode, bool shown, int line, int colour) = 0;
};
