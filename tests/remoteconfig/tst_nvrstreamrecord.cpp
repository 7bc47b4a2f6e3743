/*
 * Checks how stream settings are stored in raw byte records: which bitrates a mask offers, which
 * bitrate goes with a picture size and frame rate, and what copySettings() carries from one record
 * to another. Records are built from a camera and a Settings value, then read back by offset
 * through RecordFields, so the stored bytes are compared and not only return values. The last two
 * tests cover the RecordFields helpers. Each test builds its own data, so their order does not
 * matter.
 */
#include "nvrstreamfixture.h"

#include <QTest>

using namespace NvrStreamTest;
using NvrStreamRecord::Stream;

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the table for
// its namesake, which then runs once per row.
class tst_NvrStreamRecord : public QObject
{
    Q_OBJECT

private slots:
    void offeredBitratesFollowTheMask_data();
    void offeredBitratesFollowTheMask();
    void proposedBitrateBySizeAndRate_data();
    void proposedBitrateBySizeAndRate();
    void copyUsesTheTargetsOwnEntryOfTheSize();
    void copyLeavesATargetLackingTheSize();
    void copyKeepsABitrateTheTargetRefuses();
    void copyTakesTheSwitchOnlyWhereBothOfferIt();
    void perChannelRecordsJoinAtTheirSize();
    void longNameIsCutAtACharacterBoundary();
};

void tst_NvrStreamRecord::offeredBitratesFollowTheMask_data()
{
    QTest::addColumn<int>("stream");
    QTest::addColumn<quint32>("mask");
    QTest::addColumn<QList<int>>("kbps");

    const QList<int> upTo12288 { 32, 48, 64, 80, 96, 128, 160, 192, 224, 256, 320, 384, 448, 512, 640, 768, 896,
        1024, 1280, 1536, 1792, 2048, 4096, 5120, 6144, 8192, 10240, 12288 };
    QList<int> with3072 = upTo12288;
    // Entry 22 of this list is 4096, so 3072 lands between it and 2048. Its mask bit is 28, after
    // 12288 at bit 27: the expected order follows the bitrate, not the bit number.
    with3072.insert(22, 3072);
    const QList<int> upTo2048 = upTo12288.mid(0, 22);
    QTest::newRow("main 0-27") << int(Stream::Main) << bits(0, 27) << upTo12288;
    QTest::newRow("main 0-28: 3072 between 2048 and 4096") << int(Stream::Main) << bits(0, 28) << with3072;
    // Bit 28 is set but bit 22, for 4096, is not. The list must then end at 2048, although the
    // same bit adds 3072 in the row above.
    QTest::newRow("main 0-21 and 28: no 4096, no 3072")
        << int(Stream::Main) << (bits(0, 21) | (1u << 28)) << upTo2048;
    const QList<int> sub { 8, 16, 24, 32, 48, 64, 80, 96, 128, 160, 192, 224, 256, 320, 384, 448, 512, 768, 1024,
        1536, 2048, 3072, 4096, 5120 };
    QTest::newRow("sub 0-23") << int(Stream::Sub) << bits(0, 23) << sub;
    QTest::newRow("mobile: bits above 19 name nothing") << int(Stream::Mobile) << bits(0, 31) << sub.mid(0, 20);
    QTest::newRow("no bit") << int(Stream::Main) << 0u << QList<int>();
}

void tst_NvrStreamRecord::offeredBitratesFollowTheMask()
{
    QFETCH(int, stream);
    QFETCH(quint32, mask);
    QFETCH(QList<int>, kbps);
    QList<int> offered;
    for (const NvrStreamRecord::BitrateItem& item : NvrStreamRecord::offeredBitrates(Stream(stream), mask)) {
        offered << item.kbps;
        // The index must point into the stream's full table, not into the shortened list of
        // offers. For the main stream, 1024 is entry 17, the pair the copy tests store.
        QCOMPARE(NvrStreamRecord::bitrateTable(Stream(stream)).at(item.index), item.kbps);
    }
    QCOMPARE(offered, kbps);
}

void tst_NvrStreamRecord::proposedBitrateBySizeAndRate_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("kbps");
    QTest::newRow("720p at 2") << 1280 << 720 << 2 << 767;
    QTest::newRow("720p at 3") << 1280 << 720 << 3 << 767;
    QTest::newRow("1080p at 25") << 1920 << 1080 << 25 << 8192;
    QTest::newRow("1080p at 30") << 1920 << 1080 << 30 << 8192;
    // One frame less than 25 drops the result from 8192 to 6144, while 25 and 30 share a value:
    // rates work in bands.
    QTest::newRow("1080p at 24") << 1920 << 1080 << 24 << 6144;
    QTest::newRow("960p at 12") << 1280 << 960 << 12 << 2048;
    QTest::newRow("576 at 1") << 720 << 576 << 1 << 160;
    // Rate 0 at a listed size gives 0, and an unlisted size gives -1, so the two cases stay
    // distinct.
    QTest::newRow("listed size at 0") << 720 << 576 << 0 << 0;
    QTest::newRow("704x576 is not listed") << 704 << 576 << 25 << -1;
}

void tst_NvrStreamRecord::proposedBitrateBySizeAndRate()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, rate);
    QFETCH(int, kbps);
    QCOMPARE(NvrStreamRecord::defaultBitrate(width, height, rate), kbps);
}

void tst_NvrStreamRecord::copyUsesTheTargetsOwnEntryOfTheSize()
{
    // Source at 1280x720 (its entry 1); the target lists 1280x720 as entry 0.
    Settings s { .resolution = 1, .frameRate = 12, .bitrateIndex = 17, .kbps = 1024 };
    const QByteArray source = record(fullHdCamera(), s);
    QByteArray target = record(smallCamera(), Settings {});
    QVERIFY(NvrStreamRecord::copySettings(source, 1, target, Stream::Main));
    // The source's 1 must not be copied as it stands. Entry numbers count within each record's own
    // table, so the size is matched and 0 is written.
    QCOMPARE(RecordFields::u8(target, NvrStreamRecord::OffsetResolution), quint8(0));
    QCOMPARE(RecordFields::u8(target, NvrStreamRecord::OffsetFrameRate), quint8(12));
    QCOMPARE(RecordFields::u8(target, NvrStreamRecord::OffsetBitrateIndex), quint8(17));
    QCOMPARE(RecordFields::u16(target, NvrStreamRecord::OffsetBitrate), quint16(1024));
    // Its own capability table stays.
    QCOMPARE(NvrStreamRecord::capability(target, 0).width, 1280);
    QCOMPARE(RecordFields::u8(target, 120), quint8(0x5A));
}

void tst_NvrStreamRecord::copyLeavesATargetLackingTheSize()
{
    const QByteArray source = record(fullHdCamera(), Settings {});
    const QByteArray before = record(smallCamera(), Settings {});
    QByteArray target = before;
    QVERIFY(!NvrStreamRecord::copySettings(source, 0, target, Stream::Main));
    // Comparing the whole record proves that a refused copy changes no byte, not just the
    // resolution.
    QCOMPARE(target, before);
}

void tst_NvrStreamRecord::copyKeepsABitrateTheTargetRefuses()
{
    // 2048 Kbps (entry 21) at 720p: the small camera allows entries 0-20 only.
    Settings s { .resolution = 1, .frameRate = 20, .bitrateIndex = 21, .kbps = 2048 };
    const QByteArray source = record(fullHdCamera(), s);
    Settings t { .bitrateIndex = 5, .kbps = 128 };
    QByteArray target = record(smallCamera(), t);
    // The copy still succeeds. Index 5 and 128 Kbps stay together as a pair, while the frame rate
    // of 20 is taken over.
    QVERIFY(NvrStreamRecord::copySettings(source, 1, target, Stream::Main));
    QCOMPARE(RecordFields::u8(target, NvrStreamRecord::OffsetBitrateIndex), quint8(5));
    QCOMPARE(RecordFields::u16(target, NvrStreamRecord::OffsetBitrate), quint16(128));
    QCOMPARE(RecordFields::u8(target, NvrStreamRecord::OffsetFrameRate), quint8(20));
}

void tst_NvrStreamRecord::copyTakesTheSwitchOnlyWhereBothOfferIt()
{
    Settings s { .onOffOffered = 1, .onOff = 0 };
    const QByteArray source = record(fullHdCamera(), s);
    Settings offered { .onOffOffered = 1, .onOff = 1 };
    QByteArray both = record(fullHdCamera(), offered);
    // Both targets start at 1 and the source holds 0, so afterwards 0 means the switch was copied
    // and 1 means it was kept.
    Settings notOffered;
    notOffered.onOff = 1;
    QByteArray other = record(fullHdCamera(), notOffered);
    QVERIFY(NvrStreamRecord::copySettings(source, 0, both, Stream::Main));
    QVERIFY(NvrStreamRecord::copySettings(source, 0, other, Stream::Main));
    QCOMPARE(RecordFields::u8(both, NvrStreamRecord::OffsetOnOff), quint8(0));
    QCOMPARE(RecordFields::u8(other, NvrStreamRecord::OffsetOnOff), quint8(1));
}

void tst_NvrStreamRecord::perChannelRecordsJoinAtTheirSize()
{
    const QByteArray a = record(fullHdCamera(), Settings {});
    const QByteArray b = record(smallCamera(), Settings {});
    const QByteArray array = RecordFields::joinedRecords({ a, b }, NvrStreamRecord::Size);
    QCOMPARE(array.size(), 2 * NvrStreamRecord::Size);
    QCOMPARE(RecordFields::recordAt(array.constData(), array.size(), 1, NvrStreamRecord::Size), b);
    QVERIFY(RecordFields::recordAt(array.constData(), array.size(), 2, NvrStreamRecord::Size).isEmpty());
    const QByteArray fresh = RecordFields::recordArray(3, 40);
    // The third 40-byte record starts at 2 * 40 = 80, and its first four bytes hold the record
    // size.
    QCOMPARE(RecordFields::u32(fresh, 80), 40u);
    quint64 mask = 0;
    RecordFields::setChannelBit(mask, 32);
    RecordFields::setChannelBit(mask, 63);
    // The mask has bits 0 to 63, so channel 64 must change nothing. A shift that wrapped round
    // would set bit 0, which is checked below.
    RecordFields::setChannelBit(mask, 64);
    QVERIFY(RecordFields::channelBit(mask, 32));
    QVERIFY(RecordFields::channelBit(mask, 63));
    QVERIFY(!RecordFields::channelBit(mask, 0));
    QCOMPARE(mask, (quint64(1) << 32) | (quint64(1) << 63));
}

void tst_NvrStreamRecord::longNameIsCutAtACharacterBoundary()
{
    // 30 ASCII bytes and a two-byte character: 32 bytes do not fit a 32-byte field with its zero.
    const QString name = QString(30, QLatin1Char('a')) + QChar(0x00E9);
    QByteArray field(40, '\x7F');
    RecordFields::setText(field, 4, 32, name);
    QCOMPARE(RecordFields::text(field, 4, 32), QString(30, QLatin1Char('a')));
    // The field covers bytes 4 to 35 and the letters fill 4 to 33. A cut by bytes would leave half
    // of the last character in byte 34; instead both spare bytes are zero and byte 36 keeps its
    // filler.
    QCOMPARE(field.at(4 + 30), '\0');
    QCOMPARE(field.at(4 + 31), '\0');
    QCOMPARE(field.at(36), '\x7F');
}

QTEST_GUILESS_MAIN(tst_NvrStreamRecord)
#include "tst_nvrstreamrecord.moc"
