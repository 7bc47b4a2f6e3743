/*
 * Gives stored settings back to their defaults by category, and plays out the automatic reboot a
 * maintenance record asks for. Each stored record takes a new serial for its recorder; arm works
 * out the next moment on the recorder's clock and starts a timer, and reboot takes the recorder
 * down, brings it back and arms again under the same serial. Superseded timers are not cancelled:
 * they still fire, find another serial in the map and return.
 */
#include "kvsimsystemparams.h"

#include "kvadaptercore.h"
#include "kvsimparamstore.h"
#include "kvsimrecorder.h"
#include "qkvadapterglobal.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QTimer>

#include <cstring>

namespace KVSimSystemParams {

namespace {

constexpr quint32 RecordSize = 12;
constexpr int OffsetCategories = 4;

constexpr int MaintainSize = 272;
constexpr int ByteDeviceKind = 5;
// Added to the day of the month in the stored byte: 7 stands for the 1st and 37 for the 31st.
constexpr int MonthDayShift = 6;
// Timers beyond this wait for the next record or restart of the program.
constexpr qint64 LongestWaitMs = 7LL * 24 * 3600 * 1000;

QMutex g_rebootLock;
QHash<QString, quint64> g_rebootSerial;
// Starts at 1 because a recorder missing from the map reads as serial 0, which must match no
// issued one.
quint64 g_nextSerial = 1;
int g_downtimeMs = 3000;

quint8 byteAt(const QByteArray& record, int offset)
{
    return offset < record.size() ? quint8(record.at(offset)) : 0;
}

QDateTime recorderNow(const QString& recorderId)
{
    const qint64 us = KVAdapterCore::instance().recorderClock(recorderId);
    return QDateTime::fromMSecsSinceEpoch(us / 1000, Qt::UTC);
}

void arm(const QString& recorderId, const QByteArray& record, quint64 serial);

void reboot(const QString& recorderId, quint64 serial)
{
    {
        QMutexLocker locker(&g_rebootLock);
        if (g_rebootSerial.value(recorderId) != serial)
            return; // a newer record decides
    }
    KVAdapterCore& core = KVAdapterCore::instance();
    core.setRecorderOnline(recorderId, false, KVConnLostRetrying);
    QTimer::singleShot(g_downtimeMs, QCoreApplication::instance(), [recorderId, serial]() {
        // Runs without a serial check, so a record stored during the downtime cannot leave the
        // recorder offline; the timer armed below then carries the old serial and does nothing.
        KVAdapterCore::instance().setRecorderOnline(recorderId, true, KVConnLostRetrying);
        arm(recorderId, KVSimParamStore::recordOf(recorderId, 525, -1), serial);
    });
}

void arm(const QString& recorderId, const QByteArray& record, quint64 serial)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    const QByteArray info = KVAdapterCore::instance().recorderDeviceInfo(recorderId);
    const bool kind3 = (byteAt(info, ByteDeviceKind) & 0x0F) == 3;
    const QDateTime now = recorderNow(recorderId);
    const QDateTime next = nextReboot(record, now, kind3);
    if (!next.isValid())
        return;
    const qint64 waitMs = now.msecsTo(next);
    if (waitMs <= 0 || waitMs > LongestWaitMs)
        return;
    // A timer needs a thread with an event loop, so it is started from the application's thread,
    // whichever thread stored the record. The int cast holds: seven days are 604,800,000 ms.
    QMetaObject::invokeMethod(
        app,
        [recorderId, serial, waitMs, app]() {
            QTimer::singleShot(int(waitMs), app, [recorderId, serial]() { reboot(recorderId, serial); });
        },
        Qt::QueuedConnection);
}

} // namespace

QList<int> idsOfCategory(int category)
{
    switch (category) {
    case 0:
        return { 501, 508, 509, 592 };
    case 1:
        return { 507, 516, 519, 520, 526, 545, 570, 571, 572 };
    case 2:
        return { 511, 512, 514, 527, 548, 549, 551, 552, 556, 558 };
    case 3:
        return { 517, 518, 530, 531, 566, 567, 568 };
    case 4:
        return { 503, 510 };
    case 5:
        return { 524, 525 };
    case 6:
        return { 528, 563, 564, 573, 578, 583, 585, 587 };
    default:
        return {};
    }
}

// Expects RecordSize readable bytes behind record. Any nonzero category byte counts as ticked:
// with bytes 4 and 9 set, categories 0 and 5 go, that is ids 501, 508, 509, 592, 524 and 525.
int restoreDefaults(const KVSimRecorder& recorder, const void* record)
{
    quint32 size = 0;
    std::memcpy(&size, record, sizeof size);
    if (size != RecordSize)
        return KVAdapterFailure;
    const auto* bytes = static_cast<const quint8*>(record);
    QList<int> ids;
    for (int category = 0; category < CategoryCount; ++category) {
        if (bytes[OffsetCategories + category])
            ids += idsOfCategory(category);
    }
    KVSimParamStore::forgetRecorderIds(recorder.id, ids);
    return KVAdapterSuccess;
}

// An unknown period matches no day and gives a null result. Weekly with 6 in byte 10 means Sunday;
// monthly with 21 means the 15th, or the 21st when unshifted.
QDateTime nextReboot(const QByteArray& record, const QDateTime& now, bool dayOfMonthUnshifted)
{
    if (record.size() < MaintainSize || !(byteAt(record, 8) & 0x01))
        return QDateTime();
    const QTime at(byteAt(record, 4), byteAt(record, 5), byteAt(record, 6));
    if (!at.isValid())
        return QDateTime();
    const int period = byteAt(record, 9);
    const int day = byteAt(record, 10);
    // Two months cover every period (a day 31 skips the shorter months); the first matching
    // day whose moment lies ahead wins.
    for (int ahead = 0; ahead <= 62; ++ahead) {
        const QDate date = now.date().addDays(ahead);
        bool matches = false;
        if (period == 0)
            matches = true;
        else if (period == 1)
            matches = date.dayOfWeek() == day + 1; // Monday first, Sunday last
        else if (period == 2)
            matches = date.day() == (dayOfMonthUnshifted ? day : day - MonthDayShift);
        if (!matches)
            continue;
        const QDateTime moment(date, at, Qt::UTC);
        // Strictly later: a clock standing exactly at today's moment gets the next matching day,
        // not the same reboot again.
        if (moment > now)
            return moment;
    }
    return QDateTime();
}

void maintenanceChanged(const QString& recorderId, const QByteArray& record)
{
    quint64 serial = 0;
    {
        QMutexLocker locker(&g_rebootLock);
        // A record that switches the reboot off takes a serial too, which is what disarms the
        // earlier timer.
        serial = g_nextSerial++;
        g_rebootSerial.insert(recorderId, serial);
    }
    arm(recorderId, record, serial);
}

void setRebootDowntime(int milliseconds)
{
    g_downtimeMs = qMax(0, milliseconds);
}

} // namespace KVSimSystemParams
