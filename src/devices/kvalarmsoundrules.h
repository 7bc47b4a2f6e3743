#pragma once

#include <QHash>
#include <QtGlobal>

// Which alarm kinds sound on which channels: the alarm strategy of every channel
// (TChannelAlarmStrategy) and the sound switch of each strategy's alarm types (TAlarmConfig).
// The alarm area writes both tables; the distributor reads them whole at every device refresh.
class KVAlarmSoundRules
{
public:
    // Sound bits of the device's alarm-sound flags: what each alarm kind / alarm type adds.
    enum SoundBit { MotionBit = 1, VideoLossBit = 2, AlarmInputBit = 4 };

    // Loads both tables on the calling thread's connection; a failed statement leaves that
    // part empty (no strategy, nothing sounds).
    void load();

    // Strategy of the channel: the first stored row for that channel, -1 without one.
    qint64 strategyOf(qint64 channelId) const;
    // Sound bits the strategy enables: alarm type 0 motion, 1 alarm input, 2 video loss.
    int soundBitsOf(qint64 strategyId) const;

    // The bit of an alarm kind (0 motion, 1 alarm input, 2 video loss); 0 for any other kind.
    static int bitOfKind(int kind);

    bool isEmpty() const { return m_strategyOfChannel.isEmpty(); }

private:
    QHash<qint64, qint64> m_strategyOfChannel;
    QHash<qint64, int> m_soundBitsOfStrategy;
};
