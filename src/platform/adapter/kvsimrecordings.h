#pragma once

#include "qkvadapterrecords.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

class QJsonValue;

// A recorder's recordings: per channel and day, over a window of days that ends at the
// recorder's clock. They are generated from a short description, so that a search answers the
// same segments every time, unless a test has put segments of its own on a channel's day.
//
// Description ("recordings" of a recorder in the fleet file; every field optional):
//   {"days": 7,                      days kept, today included (1-400)
//    "fileMinutes": 60, "type": 1,   continuous files of that length and record type
//    "bitrateKbps": 2048,            accepted and unused: a segment's size is that of the file
//                                    a download of it writes (KVSimDownloads::BytesPerRecordedSecond)
//    "channels": "all" | [0, 2],     channels that record
//    "events": [{"type": 2, "perDay": 6, "lastsMinutes": 3}],   event recordings of other types
//    "gaps": [{"from": "02:00", "to": "02:45"}],                 nothing recorded then, every day
//    "emptyDays": [3]}               days back from today (0 = today) without any recording
// The continuous type is 0 for event recordings only. Today's recordings end at the clock.
class KVSimRecordingPlan
{
public:
    struct EventKind
    {
        int type = 2;
        int perDay = 0;
        int lastsSeconds = 180;
    };
    struct Gap
    {
        int fromSecond = 0; // of the day, inclusive
        int toSecond = 0; // exclusive
    };

    // Reads a description; false with the first problem as "field \"recordings.x\" ...".
    static bool parse(const QJsonValue& value, int channels, KVSimRecordingPlan* plan, QString* problem);

    // The recordings of a channel and day in time order, as the recorder holds them while its
    // clock (device time, microseconds) reads clockUs.
    QList<KVRecordSegment> segments(
        const QString& recorderId, int channel, const QDate& day, qint64 clockUs) const;

    // Segments a test put on a channel's day (an empty list: the day holds nothing); null
    // restores the generated ones.
    void setSegments(int channel, const QDate& day, const QList<KVRecordSegment>* segments);

    bool holdsAny() const { return m_described || !m_overrides.isEmpty(); }

    // The device time of a calendar time, and back (UTC breakdown = the recorder's wall clock).
    static qint64 deviceTime(const KVAdapterTime& time);
    static KVAdapterTime adapterTime(qint64 deviceTimeUs);
    static KVAdapterTime adapterTime(const QDate& day, int secondOfDay);
    static bool isValid(const KVAdapterTime& time);

private:
    QList<KVRecordSegment> generate(
        const QString& recorderId, int channel, const QDate& day, qint64 clockUs) const;
    void appendPieces(QList<KVRecordSegment>& out, const QDate& day, int from, int to, int type) const;

    bool m_described = false;
    int m_days = 7;
    int m_fileSeconds = 3600;
    int m_fileType = 1;
    quint64 m_channels = ~quint64(0);
    QList<EventKind> m_events;
    QList<Gap> m_gaps;
    QList<int> m_emptyDays;
    // Key: channel in the high bits, Julian day in the low 40.
    QHash<qint64, QList<KVRecordSegment>> m_overrides;
};
