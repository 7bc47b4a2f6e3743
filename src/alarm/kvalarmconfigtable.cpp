/*
 * Maps linkage records to table rows and back. Writing binds values by position and reading takes
 * columns by position, so each SQL text and the lines that follow it must change together. Flags
 * are stored as 0 or 1. Errors are logged and returned as false or, when reading, as an empty
 * list.
 */
#include "alarm/kvalarmconfigtable.h"

#include "alarm/kvalarmconfig.h"
#include "alarm/kvalarmlogging.h"

#include <QSqlError>
#include <QVariant>

bool KVAlarmConfigTable::insert(KVAlarmConfig* config)
{
    QSqlQuery& query = m_db.query();
    query.prepare(QStringLiteral("INSERT INTO TAlarmConfig (StrategyID, TriggerCapture, TriggerRecord, "
                                 "TriggerRecordTime, TriggerPopup,"
                                 " TriggerPopupTime, TriggerSound, SoundFilePath, CapturePicCount, AlarmType)"
                                 " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // The binds follow the column list: StrategyID first, the eight settings next, AlarmType tenth
    // and last. A swapped pair would still run but store values in the wrong columns.
    query.addBindValue(config->StrategyID);
    query.addBindValue(int(config->TriggerCapture));
    query.addBindValue(int(config->TriggerRecord));
    query.addBindValue(config->TriggerRecordTime);
    query.addBindValue(int(config->TriggerPopup));
    query.addBindValue(config->TriggerPopupTime);
    query.addBindValue(int(config->TriggerSound));
    // A null path would be stored as NULL; the text form always stores text.
    query.addBindValue(config->SoundFilePath.isNull() ? QLatin1String("") : config->SoundFilePath);
    query.addBindValue(config->CapturePicCount);
    query.addBindValue(config->AlarmType);
    if (!query.exec()) {
        qCWarning(lcAlarm) << "linkage record not inserted:" << query.lastError().text();
        return false;
    }
    // Set only after a successful insert, so a failed one leaves the record's ID alone.
    config->ID = query.lastInsertId().toLongLong();
    return true;
}

bool KVAlarmConfigTable::update(KVAlarmConfig* config)
{
    // The record's own ID plays no part here, so a record whose ID was never set can still update
    // its row.
    QSqlQuery& query = m_db.query();
    query.prepare(
        QStringLiteral("UPDATE TAlarmConfig SET TriggerCapture = ?, TriggerRecord = ?, TriggerRecordTime = "
                       "?, TriggerPopup = ?,"
                       " TriggerPopupTime = ?, TriggerSound = ?, SoundFilePath = ?, CapturePicCount = ?"
                       " WHERE StrategyID = ? AND AlarmType = ?"));
    query.addBindValue(int(config->TriggerCapture));
    query.addBindValue(int(config->TriggerRecord));
    query.addBindValue(config->TriggerRecordTime);
    query.addBindValue(int(config->TriggerPopup));
    query.addBindValue(config->TriggerPopupTime);
    query.addBindValue(int(config->TriggerSound));
    query.addBindValue(config->SoundFilePath.isNull() ? QLatin1String("") : config->SoundFilePath);
    query.addBindValue(config->CapturePicCount);
    // The two key values come last because the WHERE clause holds the ninth and tenth
    // placeholders, unlike in insert, where StrategyID is bound first.
    query.addBindValue(config->StrategyID);
    query.addBindValue(config->AlarmType);
    // True means that the statement ran, not that a row changed.
    if (!query.exec()) {
        qCWarning(lcAlarm) << "linkage record not updated:" << query.lastError().text();
        return false;
    }
    return true;
}

QList<KVAlarmConfig*> KVAlarmConfigTable::selectAll()
{
    QList<KVAlarmConfig*> result;
    QSqlQuery& query = m_db.query();
    // The column order fixes the indexes below: ID is 0, AlarmType is 10. A column added in the
    // middle shifts the ones after it.
    if (!query.exec(QStringLiteral(
            "SELECT ID, StrategyID, TriggerCapture, TriggerRecord, TriggerRecordTime, TriggerPopup,"
            " TriggerPopupTime, TriggerSound, SoundFilePath, CapturePicCount, AlarmType FROM "
            "TAlarmConfig"))) {
        qCWarning(lcAlarm) << "linkage records not read:" << query.lastError().text();
        return result;
    }
    while (query.next()) {
        auto* config = new KVAlarmConfig;
        config->ID = query.value(0).toLongLong();
        config->StrategyID = query.value(1).toLongLong();
        // Any number except 0 reads as true; NULL converts to 0 and so reads as false.
        config->TriggerCapture = query.value(2).toInt() != 0;
        config->TriggerRecord = query.value(3).toInt() != 0;
        config->TriggerRecordTime = query.value(4).toInt();
        config->TriggerPopup = query.value(5).toInt() != 0;
        config->TriggerPopupTime = query.value(6).toInt();
        config->TriggerSound = query.value(7).toInt() != 0;
        config->SoundFilePath = query.value(8).toString();
        config->CapturePicCount = query.value(9).toInt();
        config->AlarmType = query.value(10).toInt();
        result.append(config);
    }
    return result;
}
