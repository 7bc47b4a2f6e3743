/*
 * Stores and reads the recording strategies, their day rows and the channel links through Qt SQL,
 * and turns half-hour masks into decimal text and back. Each accessor call prepares a statement on
 * its own database member's query, binds values by position and runs it through one helper that
 * logs a failure. A failed select returns an empty list, so a caller can't tell it from an empty
 * table. Rows from the selects are new objects without a parent, left to the caller to delete.
 */
#include "localrecord/kvlocalrecordschedule.h"

#include <QLoggingCategory>
#include <QSqlError>

Q_LOGGING_CATEGORY(lcRecordSchedule, "kv.localrecord")

QString recordMaskToText(const QBitArray& mask)
{
    // Unsigned 64-bit, wide enough for all 48 bits. A mask with bits 0 and 2 set, midnight to
    // 00:30 and 01:00 to 01:30, becomes 1 + 4 = 5 and is stored as "5".
    quint64 value = 0;
    // A shorter mask is read only as far as it goes, because testBit needs a valid index; the
    // missing half hours count as clear. Bits past 48 are ignored.
    const int bits = qMin(int(mask.size()), kRecordMaskBits);
    for (int i = 0; i < bits; ++i) {
        if (mask.testBit(i))
            value |= quint64(1) << i;
    }
    return QString::number(value);
}

QBitArray recordMaskFromValue(quint64 value)
{
    // A new bit array starts all clear, so only set bits need writing, and the result has 48 bits
    // whatever the number: 5 gives bits 0 and 2.
    QBitArray mask(kRecordMaskBits);
    for (int i = 0; i < kRecordMaskBits; ++i) {
        // The 1 is widened before the shift, as i reaches 47 and shifting a 32-bit int that far is
        // undefined.
        if (value & (quint64(1) << i))
            mask.setBit(i);
    }
    return mask;
}

namespace {
// Stored masks are unsigned decimal text; anything else reads as no bit at all.
QBitArray maskFromColumn(const QVariant& column)
{
    bool ok = false;
    // Negative numbers, empty text, letters and numbers beyond 64 bits all fail the conversion and
    // leave ok false.
    const quint64 value = column.toString().toULongLong(&ok);
    return recordMaskFromValue(ok ? value : 0);
}

bool execOrWarn(QSqlQuery& query, const char* what)
{
    if (query.exec())
        return true;
    // The error is read straight after the failed run, before another statement on the same query
    // can replace it.
    qCWarning(lcRecordSchedule) << what << query.lastError().text();
    return false;
}
} // namespace

void KVLocalRecordStrategy::removeChannel(KVGroupChannel* channel)
{
    channels.removeOne(channel);
}

// The masks get their full 48 clear bits here, so any half hour from 0 to 47 can be set or tested
// without resizing first.
KVLocalRecordStrategyTime::KVLocalRecordStrategyTime()
    : NomalRecord(kRecordMaskBits)
    , MotionRecord(kRecordMaskBits)
    , AlarmRecord(kRecordMaskBits)
{
}

bool KVLocalRecordScheduleTable::deleteAll()
{
    QSqlQuery& query = m_db.query();
    query.prepare(QStringLiteral("DELETE FROM TLocalRecordSchedule;"));
    return execOrWarn(query, "deleteAll:");
}

bool KVLocalRecordScheduleTable::insert(qint64 channelId, qint64 strategyId, bool isChecked, bool isStart)
{
    QSqlQuery& query = m_db.query();
    query.prepare(QStringLiteral("INSERT INTO TLocalRecordSchedule( ChannelID, StrategyID, IsChecked, IsStart) "
                                 "VALUES (?, ?, ?, ?)"));
    // The placeholders have no names, so these calls must keep the order of the column list above.
    query.addBindValue(channelId);
    query.addBindValue(strategyId);
    query.addBindValue(isChecked ? 1 : 0);
    query.addBindValue(isStart ? 1 : 0);
    return execOrWarn(query, "insert schedule:");
}

QList<KVLocalRecordSchedule*> KVLocalRecordScheduleTable::selectAll()
{
    QList<KVLocalRecordSchedule*> rows;
    QSqlQuery& query = m_db.query();
    query.prepare(QStringLiteral("SELECT ChannelID, StrategyID, IsChecked, IsStart FROM TLocalRecordSchedule;"));
    if (!execOrWarn(query, "select schedules:"))
        return rows;
    while (query.next()) {
        auto* row = new KVLocalRecordSchedule;
        row->ChannelID = query.value(0).toLongLong();
        bool ok = false;
        const qint64 strategyId = query.value(1).toLongLong(&ok);
        // Text that is no number would otherwise read as 0; -1 is the value a link carries when it
        // has no strategy.
        row->StrategyID = ok ? strategyId : -1;
        // insert writes 1 or 0, but any other non-zero number also reads as true.
        row->IsChecked = query.value(2).toInt() != 0;
        row->IsStart = query.value(3).toInt() != 0;
        rows.append(row);
    }
    return rows;
}

bool KVLocalRecordStrategyTable::insert(KVLocalRecordStrategy* strategy)
{
    if (!strategy)
        return false;
    QSqlQuery& query = m_db.query();
    query.prepare(QStringLiteral("INSERT INTO TLocalRecordStrategy( Name ,LocalRecordStreamType,SwitchFileTime) "
                                 "VALUES (?, ?, ?)"));
    query.addBindValue(strategy->Name);
    query.addBindValue(uint(strategy->LocalRecordStreamType));
    query.addBindValue(uint(strategy->SwitchFileTime));
    if (!execOrWarn(query, "insert strategy:"))
        return false;
    // Taken only after a successful insert and before the query is used again; on failure the
    // strategy keeps the ID it had.
    strategy->ID = query.lastInsertId().toLongLong();
    return true;
}

// The statement names only the strategy table; day rows have their own removal in
// removeByStrategy.
bool KVLocalRecordStrategyTable::remove(qint64 id)
{
    QSqlQuery& query = m_db.query();
    query.prepare(QStringLiteral("DELETE FROM TLocalRecordStrategy where ID = ?"));
    query.addBindValue(id);
    return execOrWarn(query, "remove strategy:");
}

// True means that the statement ran, not that a row changed: an ID found in no row, such as -1,
// also gives true.
bool KVLocalRecordStrategyTable::update(KVLocalRecordStrategy* strategy)
{
    if (!strategy)
        return false;
    QSqlQuery& query = m_db.query();
    query.prepare(QStringLiteral("UPDATE  TLocalRecordStrategy SET Name = ?, LocalRecordStreamType = ?, "
                                 "SwitchFileTime = ? where ID = ?"));
    query.addBindValue(strategy->Name);
    query.addBindValue(uint(strategy->LocalRecordStreamType));
    query.addBindValue(uint(strategy->SwitchFileTime));
    query.addBindValue(strategy->ID);
    return execOrWarn(query, "update strategy:");
}

QList<KVLocalRecordStrategy*> KVLocalRecordStrategyTable::selectAll()
{
    QList<KVLocalRecordStrategy*> strategies;
    QSqlQuery& query = m_db.query();
    query.prepare(QStringLiteral("SELECT ID, Name ,LocalRecordStreamType, SwitchFileTime FROM TLocalRecordStrategy "));
    if (!execOrWarn(query, "select strategies:"))
        return strategies;
    while (query.next()) {
        auto* strategy = new KVLocalRecordStrategy;
        strategy->ID = query.value(0).toLongLong();
        strategy->Name = query.value(1).toString();
        // Narrowing keeps the low 16 bits, so only 0 to 65535 come back unchanged.
        strategy->LocalRecordStreamType = quint16(query.value(2).toInt());
        strategy->SwitchFileTime = quint16(query.value(3).toInt());
        strategies.append(strategy);
    }
    return strategies;
}

bool KVLocalRecordStrategyTimeTable::insert(KVLocalRecordStrategyTime* row)
{
    if (!row)
        return false;
    QSqlQuery& query = m_db.query();
    query.prepare(QStringLiteral("INSERT INTO TLocalRecordStrategyTime (weekDay, NomalRecord,MotionRecord,AlarmRecord,"
                                 "StrategyID)VALUES(?, ?, ?, ?, ?)"));
    // Five values for five columns, in the order of the statement; the row's own ID is not among
    // them because the database assigns it.
    query.addBindValue(row->weekDay);
    // Masks keep their stored form: unsigned decimal text.
    query.addBindValue(recordMaskToText(row->NomalRecord));
    query.addBindValue(recordMaskToText(row->MotionRecord));
    query.addBindValue(recordMaskToText(row->AlarmRecord));
    query.addBindValue(row->StrategyID);
    if (!execOrWarn(query, "insert strategy time:"))
        return false;
    row->ID = query.lastInsertId().toLongLong();
    return true;
}

bool KVLocalRecordStrategyTimeTable::removeByStrategy(qint64 strategyId)
{
    QSqlQuery& query = m_db.query();
    query.prepare(QStringLiteral("DELETE FROM TLocalRecordStrategyTime where StrategyID = ?"));
    query.addBindValue(strategyId);
    return execOrWarn(query, "remove strategy times:");
}

// Clears the day rows of every strategy at once; the manager does this before it inserts its whole
// list again.
bool KVLocalRecordStrategyTimeTable::removeAll()
{
    QSqlQuery& query = m_db.query();
    query.prepare(QStringLiteral("DELETE FROM TLocalRecordStrategyTime"));
    return execOrWarn(query, "remove all strategy times:");
}

QList<KVLocalRecordStrategyTime*> KVLocalRecordStrategyTimeTable::selectAll()
{
    QList<KVLocalRecordStrategyTime*> rows;
    QSqlQuery& query = m_db.query();
    query.prepare(QStringLiteral("SELECT ID, weekDay,NomalRecord,MotionRecord,AlarmRecord,StrategyID  FROM "
                                 "TLocalRecordStrategyTime"));
    if (!execOrWarn(query, "select strategy times:"))
        return rows;
    while (query.next()) {
        auto* row = new KVLocalRecordStrategyTime;
        row->ID = query.value(0).toLongLong();
        row->weekDay = query.value(1).toInt();
        // A mask that can't be read becomes 48 clear bits and the row is still returned, so one
        // bad column doesn't lose the day.
        row->NomalRecord = maskFromColumn(query.value(2));
        row->MotionRecord = maskFromColumn(query.value(3));
        row->AlarmRecord = maskFromColumn(query.value(4));
        bool ok = false;
        const qint64 strategyId = query.value(5).toLongLong(&ok);
        // As with the links, an unreadable strategy number becomes -1.
        row->StrategyID = ok ? strategyId : -1;
        rows.append(row);
    }
    return rows;
}
