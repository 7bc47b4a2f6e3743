/*
 * Reads two database tables into hashes and then answers from memory. The lookups chain:
 * strategyOf turns a channel id into the key for soundBitsOf, whose mask holds the same bits that
 * bitOfKind returns for a single kind. Before load has run they answer -1 and 0.
 */
#include "devices/kvalarmsoundrules.h"

#include "common/kvdatabase.h"

#include <QLoggingCategory>
#include <QSqlError>

Q_DECLARE_LOGGING_CATEGORY(lcDevices)

void KVAlarmSoundRules::load()
{
    // The loops below only add, so without clearing, removed rows and switched-off sounds would
    // survive a reload.
    m_strategyOfChannel.clear();
    m_soundBitsOfStrategy.clear();

    KVDatabase db;
    QSqlQuery& query = db.query();
    query.setForwardOnly(true);
    // Row order decides which row counts when a channel has more than one.
    query.prepare(QStringLiteral("SELECT ChannelID, StrategyID FROM TChannelAlarmStrategy ORDER BY rowid"));
    if (query.exec()) {
        while (query.next()) {
            const qint64 channel = query.value(0).toLongLong();
            // QHash::insert replaces an existing value, so without this test the last row would
            // win.
            if (!m_strategyOfChannel.contains(channel))
                m_strategyOfChannel.insert(channel, query.value(1).toLongLong());
        }
    } else {
        qCWarning(lcDevices) << "channel alarm strategies not read:" << query.lastError().text();
    }

    query.prepare(QStringLiteral("SELECT StrategyID, AlarmType, TriggerSound FROM TAlarmConfig"));
    if (query.exec()) {
        while (query.next()) {
            if (!query.value(2).toBool())
                continue;
            int bit = 0;
            switch (query.value(1).toInt()) {
            case 0:
                bit = MotionBit;
                break;
            case 1:
                bit = AlarmInputBit;
                break;
            case 2:
                bit = VideoLossBit;
                break;
            default:
                break;
            }
            // Rows of one strategy add up: with sound on for types 0 and 2 the mask is 1 | 2 = 3.
            if (bit)
                m_soundBitsOfStrategy[query.value(0).toLongLong()] |= bit;
        }
    } else {
        qCWarning(lcDevices) << "alarm configurations not read:" << query.lastError().text();
    }
    query.finish();
}

qint64 KVAlarmSoundRules::strategyOf(qint64 channelId) const
{
    return m_strategyOfChannel.value(channelId, -1);
}

int KVAlarmSoundRules::soundBitsOf(qint64 strategyId) const
{
    return m_soundBitsOfStrategy.value(strategyId, 0);
}

// Must map the kinds as load maps AlarmType, or a kind would be tested against another one's bit.
// The bit does not follow the number: kind 1 gives 4, kind 2 gives 2.
int KVAlarmSoundRules::bitOfKind(int kind)
{
    switch (kind) {
    case 0:
        return MotionBit;
    case 1:
        return AlarmInputBit;
    case 2:
        return VideoLossBit;
    default:
        return 0;
    }
}
