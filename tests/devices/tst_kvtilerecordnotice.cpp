/*
 * Checks when KvTileRecordNotice::isWriteFailure() reports that a tile's own recording failed: the
 * event must be a record notice, carry the write-failed code and name the tile's stream. The
 * addresses of local integers serve as stream handles, since the tests need them just to be equal
 * or different.
 */
#include "devices/kvtilerecordnotice.h"

#include "platform/adapter/kvdeviceevent.h"
#include "platform/adapter/qkvadapterconstants.h"
#include "platform/adapter/qkvrecordnotice.h"

#include <QtTest>

// A tile ends its recording only on the library's notice that the file of its own stream could
// not be written.
class tst_KvTileRecordNotice : public QObject
{
    Q_OBJECT

private slots:
    void writeFailureOfOwnStreamOnly_data();
    void writeFailureOfOwnStreamOnly();
    void otherEventsAreNoNotice();
};

void tst_KvTileRecordNotice::writeFailureOfOwnStreamOnly_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("ownStream");
    QTest::addColumn<bool>("tileHasStream");
    QTest::addColumn<bool>("failure");

    QTest::newRow("own stream's file failed") << int(KVRecordNoticeWriteFailed) << true << true << true;
    // The stream matches here, so the code alone has to turn the answer to false.
    QTest::newRow("own stream's file ended") << int(KVRecordNoticeFileEnded) << true << true << false;
    QTest::newRow("another stream's file failed") << int(KVRecordNoticeWriteFailed) << false << true << false;
    QTest::newRow("tile without a stream") << int(KVRecordNoticeWriteFailed) << false << false << false;
}

void tst_KvTileRecordNotice::writeFailureOfOwnStreamOnly()
{
    QFETCH(int, code);
    QFETCH(bool, ownStream);
    QFETCH(bool, tileHasStream);
    QFETCH(bool, failure);

    int tileStream = 0;
    int otherStream = 0;
    // A notice about no stream at all must not match a tile that has none either.
    void* noticeObject
        = ownStream ? static_cast<void*>(&tileStream) : (tileHasStream ? &otherStream : nullptr);
    const KVDeviceEvent notice(KVEventRecordNotice, code, noticeObject, QByteArray("/records/ch1.rec"));
    const void* handle = tileHasStream ? &tileStream : nullptr;
    QCOMPARE(KvTileRecordNotice::isWriteFailure(&notice, handle), failure);
}

void tst_KvTileRecordNotice::otherEventsAreNoNotice()
{
    int stream = 0;
    // Code and stream both match, so this fails on the event type alone.
    const KVDeviceEvent playInfo(KVEventPlayInfo, KVRecordNoticeWriteFailed, &stream);
    QVERIFY(!KvTileRecordNotice::isWriteFailure(&playInfo, &stream));
    // A null event, such as a failed cast would give, is answered with false.
    QVERIFY(!KvTileRecordNotice::isWriteFailure(nullptr, &stream));
}

QTEST_GUILESS_MAIN(tst_KvTileRecordNotice)
#include "tst_kvtilerecordnotice.moc"
