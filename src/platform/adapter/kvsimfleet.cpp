/*
 * Turns a JSON fleet description into a list of recorders, and keeps later changes to network
 * settings and accounts in an ini file laid over that list. Parsing goes from the whole document
 * to one recorder and on to its accounts, schedules, analytics and streams; all these steps share
 * one problem text per recorder, and an empty text means that nothing has failed. A failure
 * anywhere rejects the whole description. Stored changes are applied to recorders already parsed,
 * matched by recorder ID and user name, so the IDs must stay the same between runs.
 */
#include "kvsimfleet.h"

#include "qkvadapterconstants.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Larger than any fleet description we write by hand or generate (256 recorders take ~100 KiB).
constexpr qint64 FleetFileLimit = 4 * 1024 * 1024;

// Reads one JSON object's fields with their types checked. The first problem found is kept,
// naming the field by its path from the recorder ("accounts[1].password"); later reads then
// return their fallbacks, so a reader can go on and check ok() once.
class FieldReader
{
public:
    // Readers of nested objects are given the same problem text as their parent, so a failure deep
    // inside also turns the parent's ok() false. The text is not owned and must outlive the
    // reader.
    FieldReader(const QJsonObject& object, QString path, QString* problem)
        : m_object(object)
        , m_path(std::move(path))
        , m_problem(problem)
    {
    }

    bool ok() const { return m_problem->isEmpty(); }
    bool has(const char* key) const { return m_object.contains(QLatin1String(key)); }
    QJsonValue value(const char* key) const { return m_object.value(QLatin1String(key)); }
    QString field(const char* key) const
    {
        // With path "accounts[1]" and key "password" this gives "accounts[1].password"; the
        // recorder's own fields have an empty path and stand alone.
        return m_path.isEmpty() ? QString::fromLatin1(key) : m_path + QLatin1Char('.') + QLatin1String(key);
    }

    // Reads after a failure still look at their own field, but their message is dropped. A value
    // is therefore to be relied on only while ok() holds.
    void fail(const QString& field, const QString& what)
    {
        if (ok())
            *m_problem = QStringLiteral("field \"%1\" %2").arg(field, what);
    }

    QString text(const char* key, const QString& fallback = QString())
    {
        const QJsonValue v = value(key);
        // Only a missing field gives the fallback. A JSON null is a value of the wrong type and is
        // reported; the other readers below do the same.
        if (v.isUndefined())
            return fallback;
        if (!v.isString()) {
            fail(field(key), QStringLiteral("must be text"));
            return fallback;
        }
        return v.toString();
    }

    // The fallback is not held to the range. Callers use this to notice a missing field: a
    // fallback of -1 with a lowest value of 0 can only mean that the field was absent or refused.
    qint64 whole(const char* key, qint64 fallback, qint64 lowest, qint64 highest)
    {
        const QJsonValue v = value(key);
        if (v.isUndefined())
            return fallback;
        qint64 n = 0;
        if (!wholeNumber(v, lowest, highest, &n)) {
            fail(field(key), QStringLiteral("must be a whole number from %1 to %2").arg(lowest).arg(highest));
            return fallback;
        }
        return n;
    }

    double number(const char* key, double fallback, double lowest, double highest)
    {
        const QJsonValue v = value(key);
        if (v.isUndefined())
            return fallback;
        // Anything that is not a number becomes a value just below the range, so it fails the
        // comparison as well as the type check.
        const double d = v.toDouble(lowest - 1);
        if (!v.isDouble() || !(d >= lowest && d <= highest)) {
            fail(field(key), QStringLiteral("must be a number from %1 to %2").arg(lowest).arg(highest));
            return fallback;
        }
        return d;
    }

    bool flag(const char* key, bool fallback)
    {
        const QJsonValue v = value(key);
        if (v.isUndefined())
            return fallback;
        if (!v.isBool()) {
            fail(field(key), QStringLiteral("must be true or false"));
            return fallback;
        }
        return v.toBool();
    }

    // A missing field and one of the wrong type both come back as an empty list, so a caller's
    // loop simply does not run; ok() tells the two apart.
    QJsonArray list(const char* key)
    {
        const QJsonValue v = value(key);
        if (!v.isUndefined() && !v.isArray())
            fail(field(key), QStringLiteral("must be a list"));
        return v.toArray();
    }

    QJsonObject object(const char* key)
    {
        const QJsonValue v = value(key);
        if (!v.isUndefined() && !v.isObject())
            fail(field(key), QStringLiteral("must be an object"));
        return v.toObject();
    }

    // Accepts 4 and 4.0 but not 4.5 or "4". On failure *n is left as it was.
    static bool wholeNumber(const QJsonValue& v, qint64 lowest, qint64 highest, qint64* n)
    {
        if (!v.isDouble())
            return false;
        const double d = v.toDouble();
        // The range is checked before the conversion to qint64, because converting a double the
        // integer type cannot hold is undefined.
        if (!(d >= double(lowest) && d <= double(highest)) || d != std::floor(d))
            return false;
        *n = qint64(d);
        return true;
    }

private:
    QJsonObject m_object;
    QString m_path;
    // Shared with the other readers of the same recorder; empty as long as nothing has failed.
    QString* m_problem;
};

// The second entry of "accounts" is "accounts[1]": indexes in messages count from 0, as in the
// JSON list.
QString itemPath(const char* list, qsizetype index)
{
    return QStringLiteral("%1[%2]").arg(QLatin1String(list)).arg(index);
}

// A rights list names channels by number; the masks have one bit per channel for the first 32
// only, so a later channel cannot be named (it would alias channel n - 32): "all" covers it.
quint32 channelMask(FieldReader& reader, const char* key, int channels)
{
    // A right that is not mentioned covers no channel, unlike a missing "rights" field as a whole,
    // which rightsFrom takes as everything.
    const QJsonValue value = reader.value(key);
    if (value.isUndefined())
        return 0;
    if (value.isString() && value.toString() == QLatin1String("all"))
        return KVSimRecorder::allChannelsMask(channels);
    if (!value.isArray()) {
        reader.fail(reader.field(key), QStringLiteral("must be \"all\" or a list of channel numbers"));
        return 0;
    }
    // Keeps n below 32, which the shift below needs as well. With 64 channels a list may name 0 to
    // 31, with 4 channels 0 to 3.
    const int named = qMin(channels, 32);
    quint32 mask = 0;
    const QJsonArray list = value.toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        qint64 n = 0;
        if (!FieldReader::wholeNumber(list.at(i), 0, named - 1, &n)) {
            reader.fail(reader.field(key) + QStringLiteral("[%1]").arg(i),
                channels > 32
                    ? QStringLiteral("must be a channel from 0 to 31 (\"all\" covers every channel)")
                    : QStringLiteral("must be a channel from 0 to %1").arg(named - 1));
            return 0;
        }
        // The list [0, 2] gives binary 101, which is 5. Naming a channel twice changes nothing.
        mask |= 1u << n;
    }
    return mask;
}

// Makes an account's rights block. Without a "rights" field the account may do everything on all
// channels; once an object is given, whatever it leaves out is denied. A bad entry inside the
// object still yields a block, so the caller must look at the problem text before using the
// result.
QByteArray rightsFrom(const QJsonValue& value, int channels, const QString& path, QString* problem)
{
    if (value.isUndefined() || (value.isString() && value.toString() == QLatin1String("all"))) {
        const quint32 all = KVSimRecorder::allChannelsMask(channels);
        return KVSimRecorder::rightsBlock(true, all, all, all, all);
    }
    if (!value.isObject()) {
        if (problem->isEmpty())
            *problem = QStringLiteral("field \"%1\" must be \"all\" or an object").arg(path);
        return QByteArray();
    }
    FieldReader rights(value.toObject(), path, problem);
    const bool configure = rights.flag("configure", false);
    const quint32 live = channelMask(rights, "live", channels);
    const quint32 playback = channelMask(rights, "playback", channels);
    const quint32 backup = channelMask(rights, "backup", channels);
    const quint32 ptz = channelMask(rights, "ptz", channels);
    return KVSimRecorder::rightsBlock(configure, live, playback, backup, ptz);
}

// A password is text; a number stands for its digits, as whoever wrote "password": 123456 meant.
bool passwordFrom(const QJsonValue& value, QByteArray* password)
{
    // A missing password is accepted and means an empty one. Null, lists, objects, true, false and
    // fractions are refused, and then *password is not touched.
    if (value.isUndefined()) {
        password->clear();
        return true;
    }
    if (value.isString()) {
        *password = value.toString().toUtf8();
        return true;
    }
    qint64 n = 0;
    // Beyond 2^53 a JSON number no longer keeps every digit.
    if (FieldReader::wholeNumber(value, -(qint64(1) << 53), qint64(1) << 53, &n)) {
        *password = QByteArray::number(n);
        return true;
    }
    return false;
}

// Coordinates of the 704 x 576 reference frame, kept in 16-bit fields.
bool readPoints(const QJsonValue& value, int count, qint16* out)
{
    // Reads exactly count numbers. When a later one is bad, the earlier ones have already been
    // written to out, so the caller must discard the array on false.
    const QJsonArray list = value.toArray();
    if (!value.isArray() || list.size() != count)
        return false;
    for (int i = 0; i < count; ++i) {
        qint64 n = 0;
        if (!FieldReader::wholeNumber(list.at(i), -32768, 32767, &n))
            return false;
        out[i] = qint16(n);
    }
    return true;
}

// Point p lands in out[2p] and out[2p + 1], so out needs room for twice as many values as there
// are points: 8 points fill 16.
bool readPointList(const QJsonValue& value, int points, qint16* out)
{
    const QJsonArray list = value.toArray();
    if (!value.isArray() || list.size() != points)
        return false;
    for (int p = 0; p < points; ++p) {
        if (!readPoints(list.at(p), 2, out + 2 * p))
            return false;
    }
    return true;
}

// Writes the rules straight into the recorder's message payloads: lines and perimeters into one,
// areas into the other. The channel count must already be set, as it bounds the channel numbers
// used as block indexes. Each entry is checked completely before its block is changed; the first
// bad entry ends the reading.
void readAnalytics(FieldReader& recorderReader, KVSimRecorder& recorder, QString* problem)
{
    FieldReader analytics(recorderReader.object("analytics"), QStringLiteral("analytics"), problem);
    const int channels = recorder.channelCount();
    // The channel blocks lie one after another, so the block of channel n starts n block sizes
    // into the payload.
    auto peaBlock = [&recorder](int channel) {
        return reinterpret_cast<KVPeaChannelBlock*>(recorder.peaPayload.data()) + channel;
    };
    auto oscBlock = [&recorder](int channel) {
        return reinterpret_cast<KVOscChannelBlock*>(recorder.oscPayload.data()) + channel;
    };
    const QJsonArray lines = analytics.list("lines");
    for (qsizetype i = 0; i < lines.size() && analytics.ok(); ++i) {
        const QString path = QStringLiteral("analytics.") + itemPath("lines", i);
        if (!lines.at(i).isObject()) {
            analytics.fail(path, QStringLiteral("must be an object"));
            break;
        }
        FieldReader line(lines.at(i).toObject(), path, problem);
        // The -1 fallbacks mark a missing number, which is reported below before either one is
        // used as an index or a shift.
        const int channel = int(line.whole("channel", -1, 0, channels - 1));
        const int rule = int(line.whole("rule", -1, 0, 7));
        qint16 ends[4] {};
        if (line.ok() && (channel < 0 || rule < 0))
            line.fail(path, QStringLiteral("needs \"channel\" and \"rule\""));
        if (line.ok()
            && (!readPoints(line.value("from"), 2, ends) || !readPoints(line.value("to"), 2, ends + 2)))
            line.fail(path, QStringLiteral("needs \"from\" and \"to\" as [x, y]"));
        // Read ahead of the ok() check so that a wrong type here also keeps the line out of the
        // payload.
        const bool twoWay = line.flag("twoWay", false);
        if (!line.ok())
            break;
        KVPeaChannelBlock* block = peaBlock(channel);
        block->hasRules = 1;
        // Rule 3 is bit 3, value 8, in each mask. A cleared kind bit marks the rule as a line and
        // a set one as a perimeter. Both kinds share the slot: if a perimeter names the same
        // channel and rule as a line, it replaces the line's points, as perimeters are read
        // afterwards.
        block->ruleMask |= quint8(1 << rule);
        block->kindMask &= quint8(~(1 << rule));
        if (twoWay)
            block->directionMask |= quint8(1 << rule);
        // A line uses just the first two points of the slot. The rest is filled with 0xFF bytes,
        // which read as -1 in signed 16-bit fields, so no points of an earlier entry remain.
        std::memset(block->rules[rule], 0xFF, sizeof block->rules[rule]);
        std::memcpy(block->rules[rule], ends, sizeof ends);
    }
    const QJsonArray perimeters = analytics.list("perimeters");
    for (qsizetype i = 0; i < perimeters.size() && analytics.ok(); ++i) {
        const QString path = QStringLiteral("analytics.") + itemPath("perimeters", i);
        if (!perimeters.at(i).isObject()) {
            analytics.fail(path, QStringLiteral("must be an object"));
            break;
        }
        FieldReader perimeter(perimeters.at(i).toObject(), path, problem);
        const int channel = int(perimeter.whole("channel", -1, 0, channels - 1));
        const int rule = int(perimeter.whole("rule", -1, 0, 7));
        qint16 points[16] {};
        if (perimeter.ok() && (channel < 0 || rule < 0))
            perimeter.fail(path, QStringLiteral("needs \"channel\" and \"rule\""));
        if (perimeter.ok() && !readPointList(perimeter.value("points"), 8, points))
            perimeter.fail(perimeter.field("points"), QStringLiteral("must be 8 points [x, y]"));
        if (!perimeter.ok())
            break;
        // The 16 coordinates replace the slot's points, and the kind bit set here is what
        // distinguishes them from a line's.
        KVPeaChannelBlock* block = peaBlock(channel);
        block->hasRules = 1;
        block->ruleMask |= quint8(1 << rule);
        block->kindMask |= quint8(1 << rule);
        std::memcpy(block->rules[rule], points, sizeof points);
    }
    const QJsonArray areas = analytics.list("areas");
    for (qsizetype i = 0; i < areas.size() && analytics.ok(); ++i) {
        const QString path = QStringLiteral("analytics.") + itemPath("areas", i);
        if (!areas.at(i).isObject()) {
            analytics.fail(path, QStringLiteral("must be an object"));
            break;
        }
        FieldReader area(areas.at(i).toObject(), path, problem);
        const int channel = int(area.whole("channel", -1, 0, channels - 1));
        const int rule = int(area.whole("rule", -1, 0, 7));
        // A rule holds up to four areas, each with a slot and a mask bit of its own, so several
        // entries may name the same channel and rule with different area numbers. Repeating all
        // three numbers overwrites the earlier rectangle.
        const int index = int(area.whole("area", -1, 0, 3));
        qint16 rect[4] {};
        if (area.ok() && (channel < 0 || rule < 0 || index < 0))
            area.fail(path, QStringLiteral("needs \"channel\", \"rule\" and \"area\""));
        if (area.ok() && !readPoints(area.value("rect"), 4, rect))
            area.fail(area.field("rect"), QStringLiteral("must be [x1, y1, x2, y2]"));
        if (!area.ok())
            break;
        KVOscChannelBlock* block = oscBlock(channel);
        block->hasRules = 1;
        block->ruleMask |= quint8(1 << rule);
        block->areaMask[rule] |= quint8(1 << index);
        std::memcpy(block->areas[rule][index], rect, sizeof rect);
    }
}

// The format's present values serve as fallbacks: a description that gives just "fps" keeps the
// width and height, and one without the stream object changes nothing.
void readStreamFormat(FieldReader& streams, const char* key, KVSimStreamFormat& format, QString* problem)
{
    FieldReader stream(streams.object(key), streams.field(key), problem);
    format.width = int(stream.whole("width", format.width, 16, 4096));
    format.height = int(stream.whole("height", format.height, 16, 4096));
    format.framesPerSecond = int(stream.whole("fps", format.framesPerSecond, 1, 120));
}

// Which device messages a recorder can raise by itself: each goes out with its own payload to
// the sessions that may receive it (see KVAdapterCore::raiseScheduled).
QString scheduledMessageProblem(int code, const KVSimRecorder& recorder)
{
    // An empty answer means the message may be scheduled. Other answers are the end of a sentence,
    // as readSchedules puts the message code in front of them.
    switch (code) {
    case KVMsgVideoLoss:
    case KVMsgMotion:
    case KVMsgAlarmInput:
    case KVMsgStatusRecord:
    case KVMsgStatusRecordNew:
        return QString();
    case KVMsgChannelState:
    case KVMsgChannelStatusTable:
        return recorder.deviceKind() == 3
            ? QString()
            : QStringLiteral("is sent only by recorders with a channel status table (profile \"nvr\")");
    case KVMsgAnalyticsLines:
    case KVMsgAnalyticsAreas:
        return recorder.hasAnalytics() ? QString() : QStringLiteral("is sent only by analytics recorders");
    default:
        return QStringLiteral("cannot be scheduled (%1, %2, %3, %4, %5, %6, %7, %8 and %9 can)")
            .arg(KVMsgVideoLoss)
            .arg(KVMsgChannelState)
            .arg(KVMsgMotion)
            .arg(KVMsgAlarmInput)
            .arg(KVMsgAnalyticsLines)
            .arg(KVMsgAnalyticsAreas)
            .arg(KVMsgStatusRecord)
            .arg(KVMsgChannelStatusTable)
            .arg(KVMsgStatusRecordNew);
    }
}

// Reads the events a recorder raises by itself. It needs the device kind, the analytics setting
// and the channel count, so the profile must have been applied before. Schedules ahead of a bad
// one stay in the recorder, which parse then discards.
void readSchedules(FieldReader& reader, KVSimRecorder& recorder, QString* problem)
{
    const QJsonArray schedules = reader.list("schedules");
    for (qsizetype i = 0; i < schedules.size() && reader.ok(); ++i) {
        const QString path = itemPath("schedules", i);
        if (!schedules.at(i).isObject()) {
            reader.fail(path, QStringLiteral("must be an object"));
            return;
        }
        FieldReader s(schedules.at(i).toObject(), path, problem);
        KVSimSchedule schedule;
        // When an entry has both fields, "message" wins and "notice" is not looked at. Message
        // codes are checked against what the recorder can send, notice codes just against the
        // range 1 to 65535.
        if (s.has("message")) {
            schedule.eventType = KVEventDeviceMessage;
            schedule.code = int(s.whole("message", 0, 1, 65535));
            const QString why = s.ok() ? scheduledMessageProblem(schedule.code, recorder) : QString();
            if (!why.isEmpty())
                s.fail(s.field("message"), QStringLiteral("%1 %2").arg(schedule.code).arg(why));
        } else if (s.has("notice")) {
            schedule.eventType = KVEventDeviceNotice;
            schedule.code = int(s.whole("notice", 0, 1, 65535));
        } else {
            s.fail(path, QStringLiteral("needs \"message\" or \"notice\""));
        }
        schedule.channel = int(s.whole("channel", 0, 0, recorder.channelCount() - 1));
        // Seconds become whole milliseconds, with any remainder cut off. The shortest period, 0.01
        // seconds, gives 10 ms, and the longest, 86400 seconds, gives 86400000, which fits an int.
        // The fallback of 0 does not get through, because a missing period is refused below.
        schedule.periodMs = int(s.number("everySeconds", 0, 0.01, 86400) * 1000);
        schedule.durationMs = int(s.number("lastsSeconds", 5, 0, 86400) * 1000);
        if (s.ok() && !s.has("everySeconds"))
            s.fail(s.field("everySeconds"), QStringLiteral("is needed"));
        if (!s.ok())
            return;
        recorder.schedules.append(schedule);
    }
}

// Reads the logins of a recorder. The channel count must be known by now, since it sets the width
// of the rights masks.
void readAccounts(FieldReader& reader, KVSimRecorder& recorder, QString* problem)
{
    const QJsonArray accounts = reader.list("accounts");
    for (qsizetype i = 0; i < accounts.size() && reader.ok(); ++i) {
        const QString path = itemPath("accounts", i);
        if (!accounts.at(i).isObject()) {
            reader.fail(path, QStringLiteral("must be an object"));
            return;
        }
        FieldReader a(accounts.at(i).toObject(), path, problem);
        KVSimAccount account;
        account.user = a.text("user");
        if (a.ok() && account.user.isEmpty())
            a.fail(a.field("user"), QStringLiteral("must be a name"));
        QByteArray password;
        if (a.ok() && !passwordFrom(a.value("password"), &password))
            a.fail(a.field("password"), QStringLiteral("must be text"));
        if (!a.ok())
            return;
        account.setPassword(password);
        // rightsFrom reports into the problem text that this reader also watches, so the check
        // after it catches a bad right before the account is added.
        account.rights = rightsFrom(a.value("rights"), recorder.channelCount(), a.field("rights"), problem);
        if (!a.ok())
            return;
        recorder.accounts.append(account);
    }
}

// Fills one recorder from its JSON object and returns false with the reason in *problem. The ID is
// read first because parse names the recorder by it in the error message. On failure the recorder
// is left partly filled and must not be used.
bool readRecorder(const QJsonObject& object, KVSimRecorder& recorder, QString* problem)
{
    FieldReader reader(object, QString(), problem);
    recorder.id = reader.text("id");
    if (reader.ok() && recorder.id.isEmpty())
        reader.fail(QStringLiteral("id"), QStringLiteral("is needed"));
    const QString profile = reader.text("profile", QStringLiteral("older"));
    const int channels = int(reader.whole("channels", 4, 1, 64));
    if (!reader.ok())
        return false;
    // Comes before the other settings because they build on it: the disk count and stream formats
    // are read with the recorder's present values as fallbacks, and channels are checked against
    // its channel count.
    if (!recorder.applyProfile(profile, channels)) {
        reader.fail(QStringLiteral("profile"), QStringLiteral("names no profile (\"%1\")").arg(profile));
        return false;
    }
    recorder.name = reader.text("name", recorder.id);
    recorder.cloudId = reader.text("cloudId");
    recorder.address = reader.text("address");
    recorder.netMask = reader.text("netMask", QStringLiteral("255.255.255.0"));
    recorder.gateway = reader.text("gateway");
    recorder.extraAddress1 = reader.text("extraAddress1");
    recorder.extraAddress2 = reader.text("extraAddress2");
    recorder.mac = reader.text("mac");
    recorder.firmware = reader.text("firmware");
    recorder.hardwareVersion = reader.text("hardwareVersion");
    recorder.kernelVersion = reader.text("kernelVersion");
    recorder.webVersion = reader.text("webVersion");
    recorder.diskCount = int(reader.whole("disks", recorder.diskCount, 0, 8));
    recorder.altName = reader.text("altName");
    // The ranges given to the reader are what make the narrowing conversions here and below
    // lossless.
    recorder.port = quint16(reader.whole("port", 9000, 1, 65535));
    recorder.webPort = quint32(reader.whole("webPort", 80, 1, 65535));
    recorder.mode = qint32(reader.whole("mode", 2, INT_MIN, INT_MAX));
    recorder.extraValue1 = qint32(reader.whole("extraValue1", 0, INT_MIN, INT_MAX));
    recorder.extraValue2 = qint32(reader.whole("extraValue2", 0, INT_MIN, INT_MAX));
    recorder.up = reader.flag("online", true);
    recorder.lanVisible = reader.flag("lanVisible", true);
    // Assigned only when the field is present, so that otherwise the recorder keeps the value it
    // already has instead of getting 0.
    if (reader.has("firmwareAnswer"))
        recorder.firmwareAnswer = quint8(reader.whole("firmwareAnswer", 0, 0, 255));

    // Still on the factory password: the recorder asks for a new one at login (byte 173).
    if (reader.flag("onFactoryPassword", false))
        recorder.setDeviceInfoByte(int(offsetof(KVDeviceInfo, accountNotice)), 1);

    // Sets single bytes of the device information, keyed by their offset written as text: {"173":
    // 0} sets byte 173 to 0. As this runs after "onFactoryPassword", an entry for the same byte
    // overrides that flag.
    const QJsonObject bytes = reader.object("deviceInfo");
    for (auto it = bytes.begin(); it != bytes.end() && reader.ok(); ++it) {
        bool isNumber = false;
        const int offset = it.key().toInt(&isNumber);
        qint64 value = 0;
        if (!isNumber || offset < 0 || offset >= int(sizeof(KVDeviceInfo)))
            reader.fail(QStringLiteral("deviceInfo"),
                QStringLiteral("names byte \"%1\", not one of 0 to %2")
                    .arg(it.key())
                    .arg(sizeof(KVDeviceInfo) - 1));
        else if (!FieldReader::wholeNumber(it.value(), 0, 255, &value))
            reader.fail(QStringLiteral("deviceInfo.%1").arg(it.key()),
                QStringLiteral("must be a whole number from 0 to 255"));
        else
            recorder.setDeviceInfoByte(offset, quint8(value));
    }
    // Ends here on any problem so far, so that accounts are read only for a recorder whose own
    // fields are good.
    if (!reader.ok())
        return false;

    readAccounts(reader, recorder, problem);
    if (reader.ok() && recorder.accounts.isEmpty())
        reader.fail(QStringLiteral("accounts"), QStringLiteral("must list at least one account"));
    // Needs no check of its own before the call: its loop does not start once a problem is noted.
    readSchedules(reader, recorder, problem);
    if (reader.ok())
        readAnalytics(reader, recorder, problem);
    FieldReader streams(reader.object("streams"), QStringLiteral("streams"), problem);
    readStreamFormat(streams, "main", recorder.mainStream, problem);
    readStreamFormat(streams, "sub", recorder.subStream, problem);
    // Recordings.
    if (reader.ok() && reader.has("recordings"))
        KVSimRecordingPlan::parse(
            reader.value("recordings"), recorder.channelCount(), &recorder.recordings, problem);
    // Covers the nested readers and the recording plan too, since they were all handed the same
    // problem text.
    return reader.ok();
}

} // namespace

// Reads a whole fleet or nothing: *recorders is replaced only after every entry has passed, so on
// false the caller still has its former list. error may be null. An empty "recorders" list is
// valid and gives a fleet without recorders.
bool KVSimFleet::parse(const QByteArray& json, QList<KVSimRecorder>* recorders, QString* error)
{
    QString reason;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    QList<KVSimRecorder> result;
    if (document.isNull()) {
        reason
            = QStringLiteral("not JSON: %1 at byte %2").arg(parseError.errorString()).arg(parseError.offset);
    } else if (!document.isObject()) {
        reason = QStringLiteral("the description must be an object with a \"recorders\" list");
    } else {
        const QJsonValue listValue = document.object().value(QLatin1String("recorders"));
        if (!listValue.isArray())
            reason = QStringLiteral("field \"recorders\" must be a list");
        // When the field is not a list this is an empty array, and the reason set above also keeps
        // the loop from running.
        const QJsonArray list = listValue.toArray();
        result.reserve(list.size());
        // The IDs seen so far: comparing each recorder with all before it made a large fleet's
        // load grow with the square of its size.
        QSet<QString> ids;
        ids.reserve(list.size());
        for (qsizetype i = 0; i < list.size() && reason.isEmpty(); ++i) {
            KVSimRecorder recorder;
            QString problem;
            if (!list.at(i).isObject())
                problem = QStringLiteral("must be an object");
            else if (readRecorder(list.at(i).toObject(), recorder, &problem)) {
                if (ids.contains(recorder.id))
                    problem = QStringLiteral("field \"id\" is given twice");
                else
                    ids.insert(recorder.id);
            }
            if (!problem.isEmpty()) {
                // Without an ID the recorder is named by its place counted from 1, so the entry at
                // index 0 is "recorder 1", while the indexes inside field paths count from 0.
                reason = recorder.id.isEmpty()
                    ? QStringLiteral("recorder %1: %2").arg(i + 1).arg(problem)
                    : QStringLiteral("recorder \"%1\": %2").arg(recorder.id, problem);
                break;
            }
            result.append(recorder);
        }
    }
    if (!reason.isEmpty()) {
        if (error)
            *error = reason;
        return false;
    }
    *recorders = result;
    return true;
}

// Reads the description's bytes without interpreting them. Unlike in parse, error must not be null
// here. If the file is refused before any reading starts, *json keeps its former content.
bool KVSimFleet::readFile(const QString& path, QByteArray* json, QString* error)
{
    // Opened without waiting (a FIFO would block the open until a writer came), then checked on
    // the open file itself: only a regular file of sensible size is read.
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat status
    {
    };
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        *error = QStringLiteral("not a regular file");
        return false;
    }
    if (status.st_size > FleetFileLimit) {
        ::close(fd);
        *error = QStringLiteral("larger than %1 bytes").arg(FleetFileLimit);
        return false;
    }
    QFile file;
    // From here on the QFile owns the descriptor and closes it on every return; only when this
    // open fails is it closed by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *error = file.errorString();
        return false;
    }
    // In pieces, as far as the file goes: a buffer of the limit's size for every read costs more
    // than most fleet files hold. The file may have grown since it was measured, so the limit is
    // judged on what was read.
    constexpr qint64 pieceSize = 64 * 1024;
    json->clear();
    while (json->size() <= FleetFileLimit) {
        // Asks for at most one byte beyond the limit. With 4194304 bytes already read one more is
        // requested: if none comes the file just fits, and if one comes the size check below
        // refuses it.
        const QByteArray piece = file.read(std::min<qint64>(pieceSize, FleetFileLimit + 1 - json->size()));
        if (piece.isEmpty())
            break;
        json->append(piece);
    }
    if (json->size() > FleetFileLimit) {
        // Cleared so that a caller is not left with the beginning of a file that was refused.
        json->clear();
        *error = QStringLiteral("larger than %1 bytes").arg(FleetFileLimit);
        return false;
    }
    return true;
}

// The environment variable takes precedence over the file beside the program. A variable that is
// set but empty counts as not set.
QString KVSimFleet::defaultFleetPath()
{
    const QByteArray path = qgetenv("QKV_ADAPTER_FLEET");
    if (!path.isEmpty())
        return QString::fromLocal8Bit(path);
    return QCoreApplication::applicationDirPath() + QLatin1String("/kvfleet.json");
}

// Follows the same rule as the fleet path: a non-empty environment variable first, then the user's
// general data location.
QString KVSimFleet::defaultDataFolder()
{
    const QByteArray path = qgetenv("QKV_ADAPTER_DATA");
    if (!path.isEmpty())
        return QString::fromLocal8Bit(path);
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QLatin1String("/QKVosAdapter");
}

// Only the folder's name is settled here. The folder itself is created when something is first
// stored.
KVSimFleet::KVSimFleet(const QString& dataFolder)
    : m_dataFolder(dataFolder.isEmpty() ? defaultDataFolder() : dataFolder)
{
}

QString KVSimFleet::storeFile() const
{
    // The one file that the apply, store and forget methods share, with the recorders kept apart
    // by their IDs.
    return m_dataFolder + QLatin1String("/recorders.ini");
}

// Lays the stored changes over recorders taken from the description, so that stored values win.
// Entries whose recorder is not in the list are passed over and stay in the file.
void KVSimFleet::applyStored(QList<KVSimRecorder>& recorders) const
{
    if (!QFile::exists(storeFile()))
        return;
    QSettings store(storeFile(), QSettings::IniFormat);
    for (KVSimRecorder& recorder : recorders) {
        store.beginGroup(recorder.id);
        // The address stands for the whole network record, because storeNetwork writes all its
        // values together. Even an empty stored address counts, so a cleared one is not replaced
        // by the description's.
        if (store.contains(QStringLiteral("network/address"))) {
            recorder.address = store.value(QStringLiteral("network/address")).toString();
            recorder.netMask = store.value(QStringLiteral("network/netMask")).toString();
            recorder.gateway = store.value(QStringLiteral("network/gateway")).toString();
            recorder.extraAddress1 = store.value(QStringLiteral("network/extraAddress1")).toString();
            recorder.extraAddress2 = store.value(QStringLiteral("network/extraAddress2")).toString();
            recorder.port = quint16(store.value(QStringLiteral("network/port")).toUInt());
            recorder.webPort = store.value(QStringLiteral("network/webPort")).toUInt();
            // Falls back to the present mode when the store holds a network record without one.
            recorder.mode = store.value(QStringLiteral("network/mode"), recorder.mode).toInt(); // network record
        }
        store.beginGroup(QStringLiteral("accounts"));
        const QStringList users = store.childGroups();
        for (const QString& key : users) {
            // Undoes the hex form storeAccount gives the names: "61646d696e" is "admin".
            const QString user = QString::fromUtf8(QByteArray::fromHex(key.toLatin1()));
            KVSimAccount* account = recorder.account(user.toUtf8());
            if (!account) {
                // A stored user the description does not list is added, with 40 zero bytes as
                // rights until a stored block replaces them below.
                recorder.accounts.append(KVSimAccount { user, {}, {}, QByteArray(40, '\0') });
                // The pointer is good only until the list grows again, which is why it is fetched
                // anew for each user.
                account = &recorder.accounts.last();
            }
            account->salt = QByteArray::fromHex(store.value(key + QLatin1String("/salt")).toByteArray());
            account->passwordHash
                = QByteArray::fromHex(store.value(key + QLatin1String("/hash")).toByteArray());
            const QByteArray rights
                = QByteArray::fromHex(store.value(key + QLatin1String("/rights")).toByteArray());
            // A block of any other length is ignored, and the account keeps the rights it had.
            if (rights.size() == 40)
                account->rights = rights;
        }
        // Closes the accounts group and then the recorder's. Without both calls the next
        // recorder's keys would be looked up beneath this one's.
        store.endGroup();
        store.endGroup();
    }
}

// Writes all network values even if just one has changed, since applyStored takes the record as a
// whole.
void KVSimFleet::storeNetwork(const KVSimRecorder& recorder) const
{
    QDir().mkpath(m_dataFolder);
    QSettings store(storeFile(), QSettings::IniFormat);
    store.beginGroup(recorder.id);
    store.setValue(QStringLiteral("network/address"), recorder.address);
    store.setValue(QStringLiteral("network/netMask"), recorder.netMask);
    store.setValue(QStringLiteral("network/gateway"), recorder.gateway);
    store.setValue(QStringLiteral("network/extraAddress1"), recorder.extraAddress1);
    store.setValue(QStringLiteral("network/extraAddress2"), recorder.extraAddress2);
    store.setValue(QStringLiteral("network/port"), recorder.port);
    store.setValue(QStringLiteral("network/webPort"), recorder.webPort);
    store.setValue(QStringLiteral("network/mode"), recorder.mode); // network record
    store.endGroup();
    // Brings the values to disk now, so that the file exists when its permissions are set.
    store.sync();
    // Limits the file to its owner; it also holds the salts and password hashes of the accounts.
    QFile::setPermissions(storeFile(), QFile::ReadOwner | QFile::WriteOwner);
}

// Stores salt, hash and rights together. applyStored takes salt and hash from the file without
// checking for them, so an entry must not be written with only some of the three.
void KVSimFleet::storeAccount(const KVSimRecorder& recorder, const KVSimAccount& account) const
{
    QDir().mkpath(m_dataFolder);
    QSettings store(storeFile(), QSettings::IniFormat);
    // User names may hold characters an ini key cannot; the key is the name in hex.
    const QString key
        = recorder.id + QLatin1String("/accounts/") + QString::fromLatin1(account.user.toUtf8().toHex());
    // The slashes form the groups applyStored walks through: recorder ID, "accounts", the name in
    // hex, then the value's name.
    store.setValue(key + QLatin1String("/salt"), account.salt.toHex());
    store.setValue(key + QLatin1String("/hash"), account.passwordHash.toHex());
    store.setValue(key + QLatin1String("/rights"), account.rights.toHex());
    store.sync();
    QFile::setPermissions(storeFile(), QFile::ReadOwner | QFile::WriteOwner);
}

// Drops the stored changes of all recorders at once. Recorders already in memory keep what was
// applied to them; the description's values return when it is parsed again.
void KVSimFleet::forgetStored() const
{
    QFile::remove(storeFile());
}
