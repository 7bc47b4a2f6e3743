#pragma once

#include <QMetaType>

// Status codes the scheduled recorder reports for a channel.
enum KVLocalRecordStatus {
    LocalRecordRecording = 0,
    LocalRecordUnused = 1,
    LocalRecordNotRecording = 2,
    LocalRecordDeviceOffline = 3,
    LocalRecordNoStream = 4,
    LocalRecordDisksFull = 5,
    LocalRecordNoPath = 6,
    // The adapter refused the record file; the next pass tries again.
    LocalRecordFileRefused = 7,
    // The record file could not be written on (disk full, folder gone): the channel stays stopped
    // until its schedule ends, the save folder changes or room comes back.
    LocalRecordWriteFailed = 8,
};

// One status report of the scheduled recorder for one channel. The receiver owns it.
struct LocalRecordResults
{
    // Schedule state of the channel's strategy: 0 in schedule, -1 not, -2 no strategy; a report
    // of -1 for a listed channel keeps the type shown before.
    int type = -1;
    int code = LocalRecordNotRecording;
    // Made on the recorder's thread and delivered later: the channel may have left recording
    // (and even been deleted) meanwhile, so the receiver checks it is still linked.
    bool queued = false;
};

class KVGroupChannel;
Q_DECLARE_METATYPE(LocalRecordResults*)
