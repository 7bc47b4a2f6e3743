#include "remoteconfig/common/recordfields.h"

#include <QTest>

class tst_RecordFields : public QObject
{
    Q_OBJECT

private slots:
    void integersAreLittleEndianAtAnyOffset();
    void accessOutsideTheRecordIsHarmless();
    void textStopsAtZeroAndWidth();
    void writtenTextIsCutAtACharacterBoundary_data();
    void writtenTextIsCutAtACharacterBoundary();
    void textReadingTheSameKeepsTheFieldsBytes_data();
    void textReadingTheSameKeepsTheFieldsBytes();
};

void tst_RecordFields::integersAreLittleEndianAtAnyOffset()
{
    QByteArray record(16, '\0');
    RecordFields::setU32(record, 3, 0x11223344u); // unaligned
    QCOMPARE(record.mid(3, 4), QByteArray("\x44\x33\x22\x11", 4));
    QCOMPARE(RecordFields::u32(record, 3), 0x11223344u);
    RecordFields::setU16(record, 9, 0xBEEF);
    QCOMPARE(RecordFields::u16(record, 9), quint16(0xBEEF));
    QCOMPARE(RecordFields::u8(record, 9), quint8(0xEF));
    RecordFields::setI32(record, 12, -2);
    QCOMPARE(RecordFields::i32(record, 12), -2);
    QVERIFY(RecordFields::bit(record, 9, 0));
    QVERIFY(!RecordFields::bit(record, 9, 4));
}

void tst_RecordFields::accessOutsideTheRecordIsHarmless()
{
    QByteArray record(8, '\x7F');
    QCOMPARE(RecordFields::u32(record, 5), 0u);
    QCOMPARE(RecordFields::u8(record, -1), quint8(0));
    RecordFields::setU32(record, 6, 0);
    RecordFields::setText(record, 4, 8, QStringLiteral("long"));
    QCOMPARE(record, QByteArray(8, '\x7F'));
    QCOMPARE(RecordFields::text(record, 8, 4), QString());
}

void tst_RecordFields::textStopsAtZeroAndWidth()
{
    const QByteArray record("ab\0cdefgh", 9);
    QCOMPARE(RecordFields::text(record, 0, 8), QStringLiteral("ab"));
    // No zero inside the field: the whole width, not one byte more.
    QCOMPARE(RecordFields::text(record, 3, 4), QStringLiteral("cdef"));
    // A field reaching past a short record reads what is there.
    QCOMPARE(RecordFields::text(record, 6, 32), QStringLiteral("fgh"));
}

void tst_RecordFields::writtenTextIsCutAtACharacterBoundary_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("stored");
    QTest::newRow("fits") << QStringLiteral("Gate") << 8 << QStringLiteral("Gate");
    QTest::newRow("ascii cut") << QString(40, QLatin1Char('x')) << 32 << QString(31, QLatin1Char('x'));
    // 15 two-byte letters are 30 bytes, the 16th would end at byte 32: cut before it.
    QTest::newRow("two-byte cut") << QString(16, QChar(0x00E9)) << 32 << QString(15, QChar(0x00E9));
    // "a" then three-byte letters: 1 + 3·10 = 31 fits exactly; the 11th would split.
    QTest::newRow("three-byte cut") << QStringLiteral("a") + QString(11, QChar(0x4E2D)) << 32
                                    << QStringLiteral("a") + QString(10, QChar(0x4E2D));
    QTest::newRow("empty") << QString() << 4 << QString();
}

void tst_RecordFields::writtenTextIsCutAtACharacterBoundary()
{
    QFETCH(QString, value);
    QFETCH(int, width);
    QFETCH(QString, stored);
    QByteArray record(width + 2, '\x55');
    RecordFields::setText(record, 1, width, value);
    QCOMPARE(RecordFields::text(record, 1, width), stored);
    QCOMPARE(record.at(width), '\0'); // the field's last byte is always a terminator
    QCOMPARE(record.at(0), '\x55');
    QCOMPARE(record.at(width + 1), '\x55');
    QVERIFY(QString::fromUtf8(record.mid(1, width).constData()).toUtf8()
        == RecordFields::fittedText(value, width));
}

void tst_RecordFields::textReadingTheSameKeepsTheFieldsBytes_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<bool>("edited");
    QTest::addColumn<QByteArray>("written");
    // What a recorder may hold: text from a legacy code page, bytes after the terminator, no
    // terminator at all. Shown and saved unedited, each goes back byte for byte.
    QTest::newRow("not utf-8") << QByteArray("caf\xE9\xFF\x80\0", 8) << false
                               << QByteArray("caf\xE9\xFF\x80\0", 8);
    QTest::newRow("bytes after the terminator")
        << QByteArray("ab\0\x01\xFFxyz", 8) << false << QByteArray("ab\0\x01\xFFxyz", 8);
    QTest::newRow("no terminator") << QByteArray("abcdefgh", 8) << false << QByteArray("abcdefgh", 8);
    QTest::newRow("all 0xff") << QByteArray(8, '\xFF') << false << QByteArray(8, '\xFF');
    // An edited text is written as UTF-8, cut to leave a terminator and zero-filled.
    QTest::newRow("edited") << QByteArray("caf\xE9\0xyz", 8) << true << QByteArray("caf\xEF\xBF\xBDx\0", 8);
}

void tst_RecordFields::textReadingTheSameKeepsTheFieldsBytes()
{
    QFETCH(QByteArray, field);
    QFETCH(bool, edited);
    QFETCH(QByteArray, written);
    QByteArray record = QByteArray(2, '\x55') + field + QByteArray(2, '\x55');
    QString shown = RecordFields::text(record, 2, int(field.size()));
    if (edited)
        shown += QLatin1Char('x');
    RecordFields::setText(record, 2, int(field.size()), shown);
    QCOMPARE(record.mid(2, field.size()), written);
    QCOMPARE(record.left(2), QByteArray(2, '\x55'));
    QCOMPARE(record.right(2), QByteArray(2, '\x55'));
}

QTEST_GUILESS_MAIN(tst_RecordFields)
#include "tst_recordfields.moc"
