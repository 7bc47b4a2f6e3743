// The alarm record of a recorder's alarm messages: which messages a device takes and the record
// the alarm model is handed. How the device and the distributor pass them on:
// tst_kvdevice_events, tst_devmsgdistributor.
#include "devices/kvalarmrecordreader.h"

#include <QTest>
#include <QtEndian>

namespace {

// Little-endian 32-bit values, as a recorder sends them.
QByteArray ints(std::initializer_list<qint32> values)
{
    QByteArray bytes;
    for (qint32 value : values) {
        char field[4];
        // The bytes are written in a fixed order whatever the host's own, so 3 becomes 03 00 00 00
        // everywhere and the expected data does not depend on the machine running the test.
        qToLittleEndian(value, field);
        bytes.append(field, 4);
    }
    return bytes;
}

} // namespace

class tst_KVAlarmRecordReader : public QObject
{
    Q_OBJECT

private slots:
    void messageIsTakenOrRefused_data();
    void messageIsTakenOrRefused();
    void handedRecordOfAShortMessageIsZeroFilled_data();
    void handedRecordOfAShortMessageIsZeroFilled();
};

// Every row is read for a device of 4 channels, so channel 3 is the last one taken and 4 the first
// refused. A whole record is five 32-bit values, 20 bytes; the "one byte short" row has 19.
void tst_KVAlarmRecordReader::messageIsTakenOrRefused_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<int>("offset"); // where the message starts in its buffer: any alignment reads
    QTest::addColumn<bool>("taken");

    QTest::newRow("a whole record") << ints({ 3, 1, 7, 8, 9 }) << 0 << true;
    QTest::newRow("not aligned") << ints({ 3, 1, 7, 8, 9 }) << 1 << true;
    QTest::newRow("longer than a record") << ints({ 3, 1, 7, 8, 9, 10 }) << 3 << true;
    QTest::newRow("last channel") << ints({ 3, 0, 0, 0, 0 }) << 0 << true;
    QTest::newRow("one byte short") << ints({ 3, 1, 7, 8, 9 }).chopped(1) << 0 << false;
    QTest::newRow("empty") << QByteArray() << 0 << false;
    QTest::newRow("channel past the device's") << ints({ 4, 1, 0, 0, 0 }) << 0 << false;
    QTest::newRow("negative channel") << ints({ -1, 1, 0, 0, 0 }) << 0 << false;
}

void tst_KVAlarmRecordReader::messageIsTakenOrRefused()
{
    QFETCH(QByteArray, message);
    QFETCH(int, offset);
    QFETCH(bool, taken);

    // The filler in front moves the message to the wanted offset. It is not zero, so a reader
    // starting at the wrong byte would give fields that differ from the message.
    const QByteArray buffer = QByteArray(offset, '\x55') + message;
    const auto record = KVAlarmRecordReader::read(buffer.constData() + offset, message.size(), 4);
    QCOMPARE(record.has_value(), taken);
    // A refused message leaves the optional empty, and its fields must not be touched.
    if (!taken)
        return;
    // Turning the fields back into bytes checks their order and byte order in one comparison.
    // Cutting the message to Size lets the six-value row pass: its last value, 10, is not part of
    // the record.
    const QByteArray fields
        = ints({ record->channel, record->state, record->time[0], record->time[1], record->time[2] });
    QCOMPARE(fields, message.left(KVAlarmRecordReader::Size));
}

void tst_KVAlarmRecordReader::handedRecordOfAShortMessageIsZeroFilled_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("handed");

    QTest::newRow("whole") << ints({ 2, 1, 5, 6, 7 }) << ints({ 2, 1, 5, 6, 7 });
    QTest::newRow("longer") << ints({ 2, 1, 5, 6, 7, 8 }) << ints({ 2, 1, 5, 6, 7 });
    QTest::newRow("channel and state") << ints({ 2, 1 }) << ints({ 2, 1, 0, 0, 0 });
    // Chopping 2 of the 8 bytes leaves 01 01 of the state. These are its low bytes, so with zeros
    // above them it reads 0x0101.
    QTest::newRow("part of the state") << ints({ 2, 0x01010101 }).chopped(2) << ints({ 2, 0x0101, 0, 0, 0 });
    QTest::newRow("empty") << QByteArray() << ints({ 0, 0, 0, 0, 0 });
}

void tst_KVAlarmRecordReader::handedRecordOfAShortMessageIsZeroFilled()
{
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, handed);

    const KVAlarmRecord record = KVAlarmRecordReader::readPadded(message);
    QCOMPARE(ints({ record.channel, record.state, record.time[0], record.time[1], record.time[2] }), handed);
}

QTEST_GUILESS_MAIN(tst_KVAlarmRecordReader)
#include "tst_kvalarmrecordreader.moc"
