// The recordings the simulated recorders hold, and the record queries that find them.

#include "kvsimrecordings.h"
#include "kvsimmasks.h" // recording schedules take effect

#include "kvadaptercore.h"
#include "kvadapterlogging.h"
#include "kvsimdownload.h"
#include "qkvadaptercontrol.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Also the exclusive end of a day in the second counts below: pieces run from 0 up to, but not
// including, 86400.
constexpr int SecondsPerDay = 86400;
// A query may name a span of several days; a month is the longest the client asks for.
constexpr int QueryDayLimit = 31;

// Deterministic across runs and machines (unlike qHash, whose seed may differ per process).
quint64 mix(quint64 h, quint64 value)
{
    // Folds one value into a running hash and then scrambles the bits. The order of calls matters:
    // mixing in a channel and then a day differs from the reverse.
    h ^= value + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

// FNV-1a over the UTF-8 bytes. Changing it, or mix, moves every generated event recording to
// another time.
quint64 hashOf(const QString& text)
{
    quint64 h = 0xCBF29CE484222325ull;
    const QByteArray bytes = text.toUtf8();
    for (char c : bytes) {
        h ^= quint8(c);
        h *= 0x100000001B3ull;
    }
    return h;
}

// Reads and checks the fields of one JSON object. Readers for nested objects share the same
// problem string, so an error at any depth makes ok() false for all of them and parse stops at its
// next check.
class DescriptionReader
{
public:
    DescriptionReader(const QJsonObject& object, QString path, QString* problem)
        : m_object(object)
        , m_path(std::move(path))
        , m_problem(problem)
    {
    }

    bool ok() const { return m_problem->isEmpty(); }
    QJsonValue value(const char* key) const { return m_object.value(QLatin1String(key)); }
    QString field(const char* key) const { return m_path + QLatin1Char('.') + QLatin1String(key); }

    void fail(const QString& field, const QString& what)
    {
        // Keeps the first problem only; later ones are often mere consequences of it.
        if (ok())
            *m_problem = QStringLiteral("field \"%1\" %2").arg(field, what);
    }

    // A missing key gives the fallback without complaint, while a key with the wrong type, a
    // fraction or a value out of range fails. So 2.0 is read as 2 and 2.5 is refused, and null
    // counts as a wrong type.
    int whole(const char* key, int fallback, int lowest, int highest)
    {
        const QJsonValue v = value(key);
        if (v.isUndefined())
            return fallback;
        const double d = v.toDouble(double(lowest) - 1);
        if (!v.isDouble() || d != std::floor(d) || d < lowest || d > highest) {
            fail(field(key), QStringLiteral("must be a whole number from %1 to %2").arg(lowest).arg(highest));
            return fallback;
        }
        return int(d);
    }

    double number(const char* key, double fallback, double lowest, double highest)
    {
        const QJsonValue v = value(key);
        if (v.isUndefined())
            return fallback;
        const double d = v.toDouble(lowest - 1);
        if (!v.isDouble() || !(d >= lowest && d <= highest)) {
            fail(field(key), QStringLiteral("must be a number from %1 to %2").arg(lowest).arg(highest));
            return fallback;
        }
        return d;
    }

    // "HH:MM" or "HH:MM:SS", up to "24:00" for the end of the day.
    int secondOfDay(const char* key)
    {
        // There is no fallback here: a missing key is not a string and fails like a malformed one.
        const QJsonValue v = value(key);
        const QStringList parts = v.toString().split(QLatin1Char(':'));
        bool valid = v.isString() && (parts.size() == 2 || parts.size() == 3);
        int numbers[3] = { 0, 0, 0 };
        for (int i = 0; valid && i < parts.size(); ++i) {
            bool isNumber = false;
            numbers[i] = parts.at(i).toInt(&isNumber);
            // Each part needs exactly two characters, so "7:30" is refused and "07:30" gives
            // 27000.
            valid = isNumber && parts.at(i).size() == 2 && numbers[i] >= 0 && numbers[i] < (i == 0 ? 25 : 60);
        }
        const int second = numbers[0] * 3600 + numbers[1] * 60 + numbers[2];
        // Hour 24 passes the check of the parts, so the total decides: "24:00" gives 86400 and is
        // allowed, "24:30" gives 88200 and is not.
        if (!valid || second > SecondsPerDay) {
            fail(field(key), QStringLiteral("must be a time of day \"HH:MM\" or \"HH:MM:SS\""));
            return 0;
        }
        return second;
    }

    // A missing list and one of the wrong type both come back empty, but only the second is
    // reported.
    QJsonArray list(const char* key)
    {
        const QJsonValue v = value(key);
        if (!v.isUndefined() && !v.isArray())
            fail(field(key), QStringLiteral("must be a list"));
        return v.toArray();
    }

private:
    QJsonObject m_object;
    QString m_path;
    QString* m_problem;
};

// One key per channel and day: the channel sits above bit 40 and the Julian day number below it,
// so two channels never share a key for the same day.
qint64 overrideKey(int channel, const QDate& day)
{
    return (qint64(channel) << 40) | (day.toJulianDay() & ((qint64(1) << 40) - 1));
}

// Calendar fields in their order of weight: compares as the times do, without a date
// conversion (a day's search may sort and filter thousands of segments).
qint64 orderKey(const KVAdapterTime& t)
{
    // Each field below the year gets eight bits, enough for its range, so a larger field outweighs
    // all smaller ones. The values order times but their differences are not durations.
    return (qint64(t.year) << 40) | (qint64(t.month) << 32) | (qint64(t.day) << 24) | (qint64(t.hour) << 16)
        | (qint64(t.minute) << 8) | qint64(t.second);
}

// Equal starts are ordered by end, the shorter recording first. Both setSegments and segments sort
// with this, so stored and generated days come out in the same order.
bool startsBefore(const KVRecordSegment& a, const KVRecordSegment& b)
{
    const qint64 sa = orderKey(a.start);
    const qint64 sb = orderKey(b.start);
    if (sa != sb)
        return sa < sb;
    return orderKey(a.end) < orderKey(b.end);
}

// A type is a set of bits and one bit in common is enough: type 3 matches mask 2. KVRecordTypeAll
// is tested apart, so it also accepts a type of 0.
bool typeMatches(qint32 type, qint32 mask)
{
    return mask == KVRecordTypeAll || (type & mask) != 0;
}

} // namespace

// --- The plan -----------------------------------------------------------------------------------

bool KVSimRecordingPlan::parse(
    const QJsonValue& value, int channels, KVSimRecordingPlan* plan, QString* problem)
{
    // Builds the plan in a local copy and hands it over only when everything was read, so after a
    // failure the caller's plan is as it was. The problem string should be empty on entry, since
    // any text in it counts as an error.
    const QString path = QStringLiteral("recordings");
    if (!value.isObject()) {
        if (problem->isEmpty())
            *problem = QStringLiteral("field \"recordings\" must be an object");
        return false;
    }
    DescriptionReader reader(value.toObject(), path, problem);
    KVSimRecordingPlan result;
    result.m_described = true;
    // The days include today: 7 covers ages 0 to 6 in generate.
    result.m_days = reader.whole("days", 7, 1, 400);
    // The lower limit of one minute keeps the file length at 60 seconds or more, which the
    // stepping loop in generate needs to move forward.
    result.m_fileSeconds = int(reader.number("fileMinutes", 60, 1, 1440) * 60);
    // Type 0 is allowed and means no continuous files, only event recordings.
    result.m_fileType = reader.whole("type", 1, 0, 0x7FFFFFFF);
    // Read for older fleet files only: sizes are those of the files a download writes.
    reader.whole("bitrateKbps", 2048, 1, 100000);

    const QJsonValue channelList = reader.value("channels");
    if (channelList.isArray()) {
        // A list replaces the default mask, so an empty list means no channel records. A missing
        // key or "all" leaves the mask a new plan starts with.
        result.m_channels = 0;
        const QJsonArray list = channelList.toArray();
        for (qsizetype i = 0; i < list.size(); ++i) {
            const double d = list.at(i).toDouble(-1);
            if (!list.at(i).isDouble() || d != std::floor(d) || d < 0 || d >= channels) {
                reader.fail(reader.field("channels") + QStringLiteral("[%1]").arg(i),
                    QStringLiteral("must be a channel from 0 to %1").arg(channels - 1));
                break;
            }
            // One bit per channel: the list [0, 2] gives mask 5, and repeating a channel changes
            // nothing.
            result.m_channels |= quint64(1) << int(d);
        }
    } else if (!channelList.isUndefined()
        && !(channelList.isString() && channelList.toString() == QLatin1String("all"))) {
        reader.fail(reader.field("channels"), QStringLiteral("must be \"all\" or a list of channel numbers"));
    }

    const QJsonArray events = reader.list("events");
    for (qsizetype i = 0; i < events.size() && reader.ok(); ++i) {
        const QString itemPath = reader.field("events") + QStringLiteral("[%1]").arg(i);
        if (!events.at(i).isObject()) {
            reader.fail(itemPath, QStringLiteral("must be an object"));
            break;
        }
        // Shares the problem string with the outer reader, so a bad field here also ends the loop
        // through reader.ok().
        DescriptionReader event(events.at(i).toObject(), itemPath, problem);
        EventKind kind;
        kind.type = event.whole("type", 2, 1, 0x7FFFFFFF);
        kind.perDay = event.whole("perDay", 6, 0, 2000);
        kind.lastsSeconds = int(event.number("lastsMinutes", 3, 1.0 / 60, 1440) * 60);
        if (event.ok())
            result.m_events.append(kind);
    }

    const QJsonArray gaps = reader.list("gaps");
    for (qsizetype i = 0; i < gaps.size() && reader.ok(); ++i) {
        const QString itemPath = reader.field("gaps") + QStringLiteral("[%1]").arg(i);
        if (!gaps.at(i).isObject()) {
            reader.fail(itemPath, QStringLiteral("must be an object"));
            break;
        }
        DescriptionReader gapReader(gaps.at(i).toObject(), itemPath, problem);
        Gap gap;
        gap.fromSecond = gapReader.secondOfDay("from");
        gap.toSecond = gapReader.secondOfDay("to");
        // Both times must have been read first, since a failed one comes back as 0. A gap cannot
        // run over midnight: 23:00 to 01:00 has to be given as two gaps.
        if (gapReader.ok() && gap.toSecond <= gap.fromSecond)
            gapReader.fail(gapReader.field("to"), QStringLiteral("must come after \"from\""));
        if (gapReader.ok())
            result.m_gaps.append(gap);
    }

    const QJsonArray emptyDays = reader.list("emptyDays");
    for (qsizetype i = 0; i < emptyDays.size() && reader.ok(); ++i) {
        const double d = emptyDays.at(i).toDouble(-1);
        if (!emptyDays.at(i).isDouble() || d != std::floor(d) || d < 0 || d > 400) {
            reader.fail(reader.field("emptyDays") + QStringLiteral("[%1]").arg(i),
                QStringLiteral("must be a number of days from 0 to 400"));
            break;
        }
        // Stored as an age in days, not as a date: 0 is today and 1 is yesterday, so the empty
        // days move along with the clock.
        result.m_emptyDays.append(int(d));
    }

    if (!reader.ok())
        return false;
    *plan = result;
    return true;
}

// Recorder wall-clock time is treated as UTC throughout, so conversions never meet a time zone or
// a daylight saving jump. The result is in microseconds, and 0 for an invalid time.
qint64 KVSimRecordingPlan::deviceTime(const KVAdapterTime& time)
{
    const QDateTime at(
        QDate(time.year, time.month, time.day), QTime(time.hour, time.minute, time.second), Qt::UTC);
    return at.isValid() ? at.toMSecsSinceEpoch() * 1000 : 0;
}

// The reverse of deviceTime, down to whole seconds: the fraction is dropped.
KVAdapterTime KVSimRecordingPlan::adapterTime(qint64 deviceTimeUs)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(deviceTimeUs / 1000, Qt::UTC);
    return adapterTime(at.date(), at.time().msecsSinceStartOfDay() / 1000);
}

// Splits the second count without checking it: 37815 becomes 10:30:15. Since 86400 would become
// hour 24, appendPieces limits the end before calling this.
KVAdapterTime KVSimRecordingPlan::adapterTime(const QDate& day, int secondOfDay)
{
    KVAdapterTime time {};
    time.year = quint16(day.year());
    time.month = quint8(day.month());
    time.day = quint8(day.day());
    time.hour = quint8(secondOfDay / 3600);
    time.minute = quint8(secondOfDay / 60 % 60);
    time.second = quint8(secondOfDay % 60);
    return time;
}

bool KVSimRecordingPlan::isValid(const KVAdapterTime& time)
{
    // QDate checks the month and the length of the month, leap years included. Hour 24 is refused
    // here, although secondOfDay accepts it in a description.
    return QDate(time.year, time.month, time.day).isValid() && time.hour < 24 && time.minute < 60
        && time.second < 60;
}

void KVSimRecordingPlan::setSegments(int channel, const QDate& day, const QList<KVRecordSegment>* segments)
{
    // A null pointer and an empty list differ: null removes the override, so the plan generates
    // the day again, while an empty list is stored and makes the day hold nothing.
    if (segments) {
        QList<KVRecordSegment> sorted = *segments;
        std::stable_sort(sorted.begin(), sorted.end(), startsBefore);
        m_overrides.insert(overrideKey(channel, day), sorted);
    }
    else
        m_overrides.remove(overrideKey(channel, day));
}

QList<KVRecordSegment> KVSimRecordingPlan::segments(
    const QString& recorderId, int channel, const QDate& day, qint64 clockUs) const
{
    // An override is returned just as it was stored, without the clock, gaps, empty days or
    // recording schedule being applied to it.
    const auto found = m_overrides.constFind(overrideKey(channel, day));
    if (found != m_overrides.constEnd())
        return *found;
    QList<KVRecordSegment> result = generate(recorderId, channel, day, clockUs);
    std::stable_sort(result.begin(), result.end(), startsBefore);
    return KVSimMasks::followSchedule(recorderId, channel, result); // recording schedules take effect
}

// Works out a day's recordings from the plan alone. The same recorder, channel and day give the
// same result each time, except that today's grows with the clock, so nothing has to be stored.
QList<KVRecordSegment> KVSimRecordingPlan::generate(
    const QString& recorderId, int channel, const QDate& day, qint64 clockUs) const
{
    QList<KVRecordSegment> out;
    // The range check comes before the shift, which is defined only for 0 to 63.
    if (!m_described || channel < 0 || channel >= 64 || !(m_channels & (quint64(1) << channel)))
        return out;
    const QDateTime clock = QDateTime::fromMSecsSinceEpoch(clockUs / 1000, Qt::UTC);
    const QDate today = clock.date();
    const qint64 age = day.daysTo(today);
    // A negative age is a day still to come by the recorder's own clock, which may differ from the
    // PC's.
    if (!day.isValid() || age < 0 || age >= m_days || m_emptyDays.contains(int(age)))
        return out;
    // Today ends at the current second: at 10:30 it is 37800, so with hourly files the last one
    // runs from 36000 to 37800.
    const int dayEnd = day == today ? clock.time().msecsSinceStartOfDay() / 1000 : SecondsPerDay;

    if (m_fileType != 0) {
        for (int from = 0; from < dayEnd; from += m_fileSeconds)
            appendPieces(out, day, from, qMin(from + m_fileSeconds, dayEnd), m_fileType);
    }
    // Event recordings sit where the whole day would put them, so that today's are the same as
    // those of the finished day, cut at the clock.
    const quint64 dayHash = mix(mix(hashOf(recorderId), quint64(channel)), quint64(day.toJulianDay()));
    for (int k = 0; k < m_events.size(); ++k) {
        const EventKind& kind = m_events.at(k);
        // Keeps an event inside its day: one of 180 seconds starts at 86219 at the latest. One
        // lasting the whole day would leave a span of 0, and qMax avoids dividing by it.
        const int span = qMax(1, SecondsPerDay - kind.lastsSeconds);
        for (int i = 0; i < kind.perDay; ++i) {
            // The position depends on the kind's index in the list and the event's number. Raising
            // perDay therefore keeps the earlier events in place, while reordering the kinds moves
            // them.
            const int from = int(mix(mix(dayHash, quint64(k)), quint64(i)) % quint64(span));
            if (from < dayEnd)
                appendPieces(out, day, from, qMin(from + kind.lastsSeconds, dayEnd), kind.type);
        }
    }
    return out;
}

// Cuts the gaps out of one recording and appends what is left, which may be several segments or
// none. Ranges include their first second and exclude their last.
void KVSimRecordingPlan::appendPieces(
    QList<KVRecordSegment>& out, const QDate& day, int from, int to, int type) const
{
    QList<QPair<int, int>> pieces { { from, to } };
    for (const Gap& gap : m_gaps) {
        QList<QPair<int, int>> kept;
        for (const auto& [a, b] : std::as_const(pieces)) {
            // A gap that only touches the piece leaves it whole. A piece from 1800 to 9000 with a
            // gap from 3600 to 7200 becomes 1800 to 3600 and 7200 to 9000; a gap covering the
            // piece removes it.
            if (gap.toSecond <= a || gap.fromSecond >= b) {
                kept.append({ a, b });
                continue;
            }
            if (a < gap.fromSecond)
                kept.append({ a, gap.fromSecond });
            if (gap.toSecond < b)
                kept.append({ gap.toSecond, b });
        }
        // The next gap works on the remainder, so gaps may overlap and come in any order.
        pieces = kept;
    }
    for (const auto& [a, b] : std::as_const(pieces)) {
        if (b <= a)
            continue;
        KVRecordSegment segment {};
        segment.start = adapterTime(day, a);
        // The end of the day is its last second: a calendar time has no 24:00:00.
        segment.end = adapterTime(day, qMin(b, SecondsPerDay - 1));
        segment.recordType = type;
        // The size a download of it writes: the simulated recorder keeps no stream of its own.
        const double bytes = double(b - a) * KVSimDownloads::BytesPerRecordedSecond;
        // The size field has 32 bits, so a larger value is held at its maximum instead of
        // wrapping. The length used is b - a, which counts the last second of the day even though
        // the end time does not show it.
        segment.size = bytes >= 4294967295.0 ? 0xFFFFFFFFu : quint32(bytes);
        out.append(segment);
    }
}

// --- Queries ------------------------------------------------------------------------------------

int KVAdapterCore::queryRecord(KVAdapterHandle connection, const KVRecordQuery* query)
{
    // A day query collects segments under the lock and sends them after it is released; a month
    // query posts one event per day that has recordings. Finding nothing is still a success, just
    // without events.
    QList<KVRecordSegment> found;
    QPointer<QObject> receiver;
    void* context = nullptr;
    {
        QMutexLocker locker(&m_lock);
        const ConnectionPtr c = m_connections.value(connection);
        if (!m_ready || !c || c->state != Connection::LoggedIn || !query->receiver)
            return KVAdapterFailure;
        const KVSimRecorder* r = recorder(c->recorderId);
        if (!r || !r->up || !KVSimRecordingPlan::isValid(query->start)
            || !KVSimRecordingPlan::isValid(query->end))
            return KVAdapterFailure;
        const QByteArray info = r->deviceInfoFor(r->account(c->user));
        quint32 playback = 0;
        // The playback mask lies 8 bytes into the rights block, where rightsBlock puts it.
        std::memcpy(&playback, info.constData() + offsetof(KVDeviceInfo, accountRights) + 8, sizeof playback);
        // Channels from 32 on have no bit of their own: only the whole mask covers them.
        auto mayPlay = [playback](int channel) {
            return channel < 32 ? (playback & (1u << channel)) != 0 : playback == 0xFFFFFFFFu;
        };
        // The recorder's own clock, so that "today" and its cut follow the simulated offset.
        const qint64 clockUs = kvLocalWallClockUs() + r->clockOffsetUs;
        const qint64 from = orderKey(query->start);
        const qint64 to = orderKey(query->end);
        const QDate firstDay(query->start.year, query->start.month, query->start.day);
        const QDate lastDay(query->end.year, query->end.month, query->end.day);
        // Both days count, so the 1st to the 31st is a difference of 30 and passes, and one more
        // day fails. An end before the start fails too.
        if (to < from || firstDay.daysTo(lastDay) >= QueryDayLimit)
            return KVAdapterFailure;

        if (query->kind == KVRecordQueryDay) {
            const int channel = query->channel;
            if (channel < 0 || channel >= r->channelCount() || !mayPlay(channel)) {
                qCDebug(lcAdapter) << "record query of channel" << channel << "of" << r->id << "refused";
                return KVAdapterFailure;
            }
            for (QDate day = firstDay; day <= lastDay; day = day.addDays(1)) {
                const QList<KVRecordSegment> held = r->recordings.segments(r->id, channel, day, clockUs);
                for (const KVRecordSegment& s : held) {
                    // Overlap is enough and both ends are inclusive: a query from 10:00:00 also
                    // returns a file that ends at exactly 10:00:00.
                    if (typeMatches(s.recordType, query->recordTypeMask)
                        && orderKey(s.end) >= from && orderKey(s.start) <= to)
                        found.append(s);
                }
            }
            receiver = query->receiver;
            context = query->context;
        } else if (query->kind == KVRecordQueryMonth) {
            // In a month query the channel field is a bit mask. Channels without playback rights
            // are dropped silently, and the query fails only when none is left.
            QList<int> channels;
            for (int channel = 0; channel < r->channelCount(); ++channel) {
                if ((quint32(query->channel) & (1u << (channel & 31))) && mayPlay(channel))
                    channels.append(channel);
            }
            if (channels.isEmpty())
                return KVAdapterFailure;
            Target target;
            if (!makeTarget(query->receiver, query->context, &target))
                return KVAdapterFailure;
            // Only the dates of the query count here; its times of day are not compared. One
            // matching segment on any chosen channel marks the day, so the search stops at the
            // first channel that has one.
            for (QDate day = firstDay; day <= lastDay; day = day.addDays(1)) {
                bool held = false;
                for (int channel : std::as_const(channels)) {
                    const QList<KVRecordSegment> segments
                        = r->recordings.segments(r->id, channel, day, clockUs);
                    for (const KVRecordSegment& s : segments)
                        held = held || typeMatches(s.recordType, query->recordTypeMask);
                    if (held)
                        break;
                }
                if (!held)
                    continue;
                KVRecordDay record {};
                record.year = quint16(day.year());
                record.month = quint8(day.month());
                record.day = quint8(day.day());
                // QByteArray copies the bytes, so the event does not depend on the local record.
                post(target,
                    new KVDeviceEvent(KVEventRecordDay, 0, target.context,
                        QByteArray(reinterpret_cast<const char*>(&record), sizeof record)));
            }
            return KVAdapterSuccess;
        } else {
            return KVAdapterFailure;
        }
    }

    // Sent on the caller's thread with no library lock held: the receiver may call the library
    // from its handler, and the caller reads what it gathered as soon as this call returns.
    const bool sameThread = receiver && receiver->thread() == QThread::currentThread();
    for (const KVRecordSegment& s : std::as_const(found)) {
        // Checked on every round, because a handler run by sendEvent may delete the receiver,
        // which clears the QPointer.
        if (!receiver)
            break;
        const QByteArray payload(reinterpret_cast<const char*>(&s), sizeof s);
        // sendEvent does not take ownership, so the event can live on the stack. postEvent does
        // take it and deletes the event later, which is why the other branch uses new.
        if (sameThread) {
            KVDeviceEvent event(KVEventRecordSegment, 0, context, payload);
            QCoreApplication::sendEvent(receiver, &event);
        } else {
            QCoreApplication::postEvent(
                receiver, new KVDeviceEvent(KVEventRecordSegment, 0, context, payload));
        }
    }
    return KVAdapterSuccess;
}

// Passes the pointer on to setSegments with its meaning intact: null restores the generated day, a
// list replaces it. False means an unknown recorder, a channel outside its count or an invalid
// day.
bool KVAdapterCore::setRecordedSegments(
    const QString& id, int channel, const QDate& day, const QList<KVRecordSegment>* segments)
{
    QMutexLocker locker(&m_lock);
    KVSimRecorder* r = recorder(id);
    if (!r || channel < 0 || channel >= r->channelCount() || !day.isValid())
        return false;
    r->recordings.setSegments(channel, day, segments);
    return true;
}

QList<KVRecordSegment> KVAdapterCore::recordedSegments(const QString& id, int channel, const QDate& day) const
{
    QMutexLocker locker(&m_lock);
    const KVSimRecorder* r = recorder(id);
    if (!r || channel < 0 || channel >= r->channelCount())
        return {};
    // Uses the same clock as queryRecord, so both see today cut at the same point. Account rights
    // play no part here.
    return r->recordings.segments(r->id, channel, day, kvLocalWallClockUs() + r->clockOffsetUs);
}

// --- Library surface ------------------------------------------------------------------------------

namespace {

// Writes the time as readable decimal digits for the call arguments: 7 May 2024, 08:09:10 becomes
// 20240507080910.
qint64 packedTime(const KVAdapterTime& t)
{
    return ((((qint64(t.year) * 100 + t.month) * 100 + t.day) * 100 + t.hour) * 100 + t.minute) * 100
        + t.second;
}

} // namespace

int QKVAdapterQueryRecord(KVAdapterHandle connection, const KVRecordQuery* query, int arg3)
{
    KVAdapterCore& core = KVAdapterCore::instance();
    if (!core.isReady() || !query)
        return KVAdapterFailure;
    int forced = 0;
    // When enterCall returns true the query is not run, and the value left in forced is the
    // result.
    if (core.enterCall("QKVAdapterQueryRecord", connection,
            { query->kind, query->channel, packedTime(query->start), packedTime(query->end),
                query->recordTypeMask, qint64(quintptr(query->receiver)), qint64(quintptr(query->context)),
                arg3 },
            &forced))
        return forced;
    return core.queryRecord(connection, query);
}

namespace KVAdapterControl {

bool setRecordings(const QString& id, int channel, const QDate& day, const QList<KVRecordSegment>& segments)
{
    return KVAdapterCore::instance().setRecordedSegments(id, channel, day, &segments);
}

bool clearRecordings(const QString& id, int channel, const QDate& day)
{
    // An empty list, not null: the day is then held as having no recordings, where
    // restoreRecordings brings the generated ones back.
    const QList<KVRecordSegment> none;
    return KVAdapterCore::instance().setRecordedSegments(id, channel, day, &none);
}

bool restoreRecordings(const QString& id, int channel, const QDate& day)
{
    return KVAdapterCore::instance().setRecordedSegments(id, channel, day, nullptr);
}

QList<KVRecordSegment> recordings(const QString& id, int channel, const QDate& day)
{
    return KVAdapterCore::instance().recordedSegments(id, channel, day);
}

// Milliseconds are dropped and the order of the two times is not checked. A QTime ends at
// 23:59:59, so a segment up to midnight ends there, as generated ones do.
KVRecordSegment recordSegment(const QDate& day, const QTime& from, const QTime& to, int type, quint32 size)
{
    KVRecordSegment segment {};
    segment.start = KVSimRecordingPlan::adapterTime(day, from.msecsSinceStartOfDay() / 1000);
    segment.end = KVSimRecordingPlan::adapterTime(day, to.msecsSinceStartOfDay() / 1000);
    segment.recordType = type;
    segment.size = size;
    return segment;
}

} // namespace KVAdapterControl
