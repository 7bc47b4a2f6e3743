#pragma once

class KVGroupChannel;

// What the group tree shows of the local record-file index (local-playback area, built on top
// of this one). Until that area installs its implementation no channel is selected and none
// has files.
class KVGroupTreeFileIndex
{
public:
    virtual ~KVGroupTreeFileIndex() = default;

    virtual bool isChannelSelected(KVGroupChannel* channel) const = 0;
    // channelId: the low 32 bits of a group channel's ID.
    virtual bool hasRecordFiles(int channelId) const = 0;

    static KVGroupTreeFileIndex* instance();
    static void install(KVGroupTreeFileIndex* service);
};
