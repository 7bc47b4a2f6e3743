#pragma once

#include <QBitArray>
#include <QList>
#include <QObject>
#include <QString>

#include "common/kvdatabase.h"

class KVGroupChannel;

// Half hours of a day: bit i covers i * 30 minutes after midnight.
constexpr int kRecordMaskBits = 48;

// The stored form of a half-hour mask: the unsigned number whose bit i is mask bit i, in base 10.
QString recordMaskToText(const QBitArray& mask);
// A 48-bit mask from the stored number; bits 48 to 63 are dropped.
QBitArray recordMaskFromValue(quint64 value);

// A named weekly plan of what to record: the stream and the length of one record file.
class KVLocalRecordStrategy : public QObject
{
    Q_OBJECT
public:
    KVLocalRecordStrategy() = default;
    ~KVLocalRecordStrategy() override = default;

    // Removes the first occurrence; nothing when the channel is not linked.
    void removeChannel(KVGroupChannel* channel);

    // -1 until stored (a strategy whose insert failed keeps it and is never listed).
    qint64 ID = -1;
    QString Name;
    quint16 LocalRecordStreamType = 0;
    quint16 SwitchFileTime = 30;
    // Linked channels, kept by the group tree model; the recorder also takes channels out.
    QList<KVGroupChannel*> channels;
};

// One day row of a strategy: weekDay 0 is every day, 1 Monday ... 7 Sunday.
class KVLocalRecordStrategyTime : public QObject
{
    Q_OBJECT
public:
    KVLocalRecordStrategyTime();
    ~KVLocalRecordStrategyTime() override = default;

    qint64 ID = -1;
    int weekDay = 0;
    QBitArray NomalRecord;
    QBitArray MotionRecord;
    QBitArray AlarmRecord;
    qint64 StrategyID = -1;
};

// The link of one channel to a strategy, as stored.
class KVLocalRecordSchedule : public QObject
{
    Q_OBJECT
public:
    KVLocalRecordSchedule() = default;
    ~KVLocalRecordSchedule() override = default;

    qint64 ChannelID = -1;
    qint64 StrategyID = -1;
    bool IsChecked = false;
    bool IsStart = false;
    // Set by the manager when a listed strategy carries StrategyID; null otherwise.
    KVLocalRecordStrategy* strategy = nullptr;
};

// Accessor of TLocalRecordSchedule, rewritten whole. Built on the stack for one call, on the
// calling thread's connection; lists hold new parentless rows the caller owns.
class KVLocalRecordScheduleTable
{
public:
    bool deleteAll();
    bool insert(qint64 channelId, qint64 strategyId, bool isChecked, bool isStart);
    QList<KVLocalRecordSchedule*> selectAll();

private:
    KVDatabase m_db;
};

// Accessor of TLocalRecordStrategy.
class KVLocalRecordStrategyTable
{
public:
    // On success the strategy's ID becomes the new row's.
    bool insert(KVLocalRecordStrategy* strategy);
    bool remove(qint64 id);
    bool update(KVLocalRecordStrategy* strategy);
    QList<KVLocalRecordStrategy*> selectAll();

private:
    KVDatabase m_db;
};

// Accessor of TLocalRecordStrategyTime.
class KVLocalRecordStrategyTimeTable
{
public:
    // On success the row's ID becomes the new row's. A failed insert leaves the row to its
    // owner (unsaved, ID unchanged) and returns false: the manager may still list it.
    bool insert(KVLocalRecordStrategyTime* row);
    bool removeByStrategy(qint64 strategyId);
    bool removeAll();
    QList<KVLocalRecordStrategyTime*> selectAll();

private:
    KVDatabase m_db;
};
