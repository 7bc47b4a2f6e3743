/*
 * Supplies the alarm tests with object trees and records built in memory, a loaded text table,
 * small database helpers and a reader for the notes on screen. The helpers are independent of each
 * other, except that prepareTexts should run before a test compares texts or watches the alarm
 * signals.
 */
#include "alarmtestsupport.h"

#include "alarm/model_alarm.h"
#include "common/kvdatabase.h"
#include "common/kvlanguage.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "kvtestsupport.h"

#include <QDir>
#include <QLabel>
#include <QTest>
#include <QVariant>

namespace AlarmTest {

Placement makePlacement(QObject* owner, const QString& groupName, const QString& deviceName, int channelCount,
    const QString& channelName)
{
    // Static, so ids stay distinct across calls within one test program: a first placement with
    // two channels uses 1001 for the device and 1002 and 1003 for the channels.
    static int nextId = 1000;
    Placement placement;
    placement.group = new KVGroup(groupName, 0, owner);
    placement.groupDevice = new KVGroupDevice(deviceName, ++nextId, placement.group);
    for (int no = 0; no < channelCount; ++no) {
        const QString name = channelCount == 1 ? channelName : channelName + QString::number(no);
        auto* channel = new KVGroupChannel(name, ++nextId, placement.groupDevice);
        channel->NO = ushort(no);
        // The same pointers go into the device's own list and into the result, in the same order,
        // so tests can pick a channel by its index.
        placement.groupDevice->channels().append(channel);
        placement.channels.append(channel);
    }
    return placement;
}

KVDeviceAlarmRecord record(int channel, int state)
{
    // The braces give every other field a defined initial value, so a test sets only what it is
    // about.
    KVDeviceAlarmRecord r {};
    r.channel = channel;
    r.state = state;
    return r;
}

void prepareTexts()
{
    KVLanguage::create(QDir(KvTest::programFolder()).filePath(QStringLiteral("Language/ENU.xml")));
    QVERIFY(!KVLanguage::text(324).isEmpty());
    QVERIFY(!KVLanguage::text(1179).isEmpty());
    // Queued connections and QSignalSpy need argument types to be known to Qt's meta-type system.
    qRegisterMetaType<KVGroupChannel*>();
    qRegisterMetaType<Model_Alarm*>();
}

qint64 insertRow(const QString& statement, const QVariantList& values)
{
    KVDatabase db;
    QSqlQuery& query = db.query();
    // Values are bound by position, so their order must follow the question marks in the
    // statement.
    query.prepare(statement);
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec())
        return -1;
    return query.lastInsertId().toLongLong();
}

int rowCount(const QString& table)
{
    KVDatabase db;
    // A table name cannot be a bound value, so it is put into the text. The result -1 means the
    // query failed, while 0 is an empty table.
    if (!db.query().exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)) || !db.query().next())
        return -1;
    return db.query().value(0).toInt();
}

QStringList noteTexts()
{
    QStringList texts;
    for (QWidget* note : KvTest::visibleNotes()) {
        for (const QLabel* label : note->findChildren<QLabel*>()) {
            // Labels without text, such as one that only shows a picture, are skipped.
            // QLabel::text returns the source string, so a rich-text label yields its markup.
            if (!label->text().isEmpty())
                texts << label->text();
        }
    }
    return texts;
}

} // namespace AlarmTest
