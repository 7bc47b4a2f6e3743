#pragma once

#include <QtGlobal>

// What a synchronous playback asks of a member stream's own clock, remote or local: where its
// earliest recording starts, so that the shared clock can begin there.
class KVSyncMemberClock
{
public:
    virtual ~KVSyncMemberClock() = default;
    // Device time (us) of the member's earliest recording; 0 without any.
    virtual qint64 firstRecording() const = 0;
};
