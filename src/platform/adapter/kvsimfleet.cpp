#include "kvsimfleet.h"

#include "qkvadapterconstants.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>

#include <cstring>

namespace {

quint32 channelMask(const QJsonValue& value, int channels)
{
    if (value.isString() && value.toString() == QLatin1String("all"))
        return KVSimRecorder::allChannelsMask(channels);
    quint32 mask = 0;
    const QJsonArray list = value.toArray();
    for (const QJsonValue& channel : list) {
        const int n = channel.toInt(-1);
        if (n >= 0)
            mask |= 1u << (n % 32);
    }
    return mask;
}

QByteArray rightsFrom(const QJsonValue& value, int channels)
{
    if (value.isUndefined() || (value.isString() && value.toString() == QLatin1String("all"))) {
        const quint32 all = KVSimRecorder::allChannelsMask(channels);
        return KVSimRecorder::rightsBlock(true, all, all, all, all);
    }
    const QJsonObject rights = value.toObject();
    return KVSimRecorder::rightsBlock(rights.value(QLatin1String("configure")).toBool(),
        channelMask(rights.value(QLatin1String("live")), channels),
        channelMask(rights.value(QLatin1String("playback")), channels),
        channelMask(rights.value(QLatin1String("backup")), channels),
        channelMask(rights.value(QLatin1String("ptz")), channels));
}

void readAnalytics(const QJsonObject& analytics, KVSimRecorder& recorder)
{
    const int channels = recorder.channelCount();
    auto peaBlock = [&recorder](int channel) {
        return reinterpret_cast<KVPeaChannelBlock*>(recorder.peaPayload.data()) + channel;
    };
    auto oscBlock = [&recorder](int channel) {
        return reinterpret_cast<KVOscChannelBlock*>(recorder.oscPayload.data()) + channel;
    };
    const QJsonArray lines = analytics.value(QLatin1String("lines")).toArray();
    for (const QJsonValue& v : lines) {
        const QJsonObject line = v.toObject();
        const int channel = line.value(QLatin1String("channel")).toInt(-1);
        const int rule = line.value(QLatin1String("rule")).toInt(-1);
        if (channel < 0 || channel >= channels || rule < 0 || rule > 7)
            continue;
        KVPeaChannelBlock* block = peaBlock(channel);
        block->hasRules = 1;
        block->ruleMask |= quint8(1 << rule);
        block->kindMask &= quint8(~(1 << rule));
        if (line.value(QLatin1String("twoWay")).toBool())
            block->directionMask |= quint8(1 << rule);
        std::memset(block->rules[rule], 0xFF, sizeof block->rules[rule]);
        const QJsonArray from = line.value(QLatin1String("from")).toArray();
        const QJsonArray to = line.value(QLatin1String("to")).toArray();
        block->rules[rule][0] = qint16(from.at(0).toInt());
        block->rules[rule][1] = qint16(from.at(1).toInt());
        block->rules[rule][2] = qint16(to.at(0).toInt());
        block->rules[rule][3] = qint16(to.at(1).toInt());
    }
    const QJsonArray perimeters = analytics.value(QLatin1String("perimeters")).toArray();
    for (const QJsonValue& v : perimeters) {
        const QJsonObject perimeter = v.toObject();
        const int channel = perimeter.value(QLatin1String("channel")).toInt(-1);
        const int rule = perimeter.value(QLatin1String("rule")).toInt(-1);
        if (channel < 0 || channel >= channels || rule < 0 || rule > 7)
            continue;
        KVPeaChannelBlock* block = peaBlock(channel);
        block->hasRules = 1;
        block->ruleMask |= quint8(1 << rule);
        block->kindMask |= quint8(1 << rule);
        const QJsonArray points = perimeter.value(QLatin1String("points")).toArray();
        for (int p = 0; p < 8; ++p) {
            const QJsonArray point = points.at(p).toArray();
            block->rules[rule][2 * p] = qint16(point.at(0).toInt());
            block->rules[rule][2 * p + 1] = qint16(point.at(1).toInt());
        }
    }
    const QJsonArray areas = analytics.value(QLatin1String("areas")).toArray();
    for (const QJsonValue& v : areas) {
        const QJsonObject area = v.toObject();
        const int channel = area.value(QLatin1String("channel")).toInt(-1);
        const int rule = area.value(QLatin1String("rule")).toInt(-1);
        const int index = area.value(QLatin1String("area")).toInt(-1);
        if (channel < 0 || channel >= channels || rule < 0 || rule > 7 || index < 0 || index > 3)
            continue;
        KVOscChannelBlock* block = oscBlock(channel);
        block->hasRules = 1;
        block->ruleMask |= quint8(1 << rule);
        block->areaMask[rule] |= quint8(1 << index);
        const QJsonArray rect = area.value(QLatin1String("rect")).toArray();
        for (int i = 0; i < 4; ++i)
            block->areas[rule][index][i] = qint16(rect.at(i).toInt());
    }
}

bool readStreamFormat(const QJsonValue& value, KVSimStreamFormat& format)
{
    if (value.isUndefined())
        return true;
    const QJsonObject object = value.toObject();
    format.width = object.value(QLatin1String("width")).toInt(format.width);
    format.height = object.value(QLatin1String("height")).toInt(format.height);
    format.framesPerSecond = object.value(QLatin1String("fps")).toInt(format.framesPerSecond);
    return format.width >= 16 && format.width <= 4096 && format.height >= 16 && format.height <= 4096
        && format.framesPerSecond >= 1 && format.framesPerSecond <= 120;
}

bool readRecorder(const QJsonObject& object, KVSimRecorder& recorder, QString* error)
{
    recorder.id = object.value(QLatin1String("id")).toString();
    if (recorder.id.isEmpty()) {
        *error = QStringLiteral("a recorder without \"id\"");
        return false;
    }
    const QString profile = object.value(QLatin1String("profile")).toString(QStringLiteral("older"));
    const int channels = object.value(QLatin1String("channels")).toInt(4);
    if (channels < 1 || channels > 64) {
        *error = QStringLiteral("%1: channels must be 1 to 64").arg(recorder.id);
        return false;
    }
    if (!recorder.applyProfile(profile, channels)) {
        *error = QStringLiteral("%1: unknown profile \"%2\"").arg(recorder.id, profile);
        return false;
    }
    auto text = [&object](const char* key, const QString& fallback = QString()) {
        return object.value(QLatin1String(key)).toString(fallback);
    };
    recorder.name = text("name", recorder.id);
    recorder.cloudId = text("cloudId");
    recorder.address = text("address");
    recorder.netMask = text("netMask", QStringLiteral("255.255.255.0"));
    recorder.gateway = text("gateway");
    recorder.extraAddress1 = text("extraAddress1");
    recorder.extraAddress2 = text("extraAddress2");
    recorder.mac = text("mac");
    recorder.firmware = text("firmware");
    recorder.altName = text("altName");
    recorder.port = quint16(object.value(QLatin1String("port")).toInt(9000));
    recorder.webPort = quint32(object.value(QLatin1String("webPort")).toInt(80));
    recorder.mode = object.value(QLatin1String("mode")).toInt(2);
    recorder.extraValue1 = object.value(QLatin1String("extraValue1")).toInt();
    recorder.extraValue2 = object.value(QLatin1String("extraValue2")).toInt();
    recorder.up = object.value(QLatin1String("online")).toBool(true);
    recorder.lanVisible = object.value(QLatin1String("lanVisible")).toBool(true);
    if (object.contains(QLatin1String("firmwareAnswer")))
        recorder.firmwareAnswer = quint8(object.value(QLatin1String("firmwareAnswer")).toInt());

    const QJsonObject bytes = object.value(QLatin1String("deviceInfo")).toObject();
    for (auto it = bytes.begin(); it != bytes.end(); ++it) {
        bool ok = false;
        const int offset = it.key().toInt(&ok);
        if (!ok || offset < 0 || offset >= int(sizeof(KVDeviceInfo))) {
            *error = QStringLiteral("%1: device information byte \"%2\" out of range")
                         .arg(recorder.id, it.key());
            return false;
        }
        recorder.setDeviceInfoByte(offset, quint8(it.value().toInt()));
    }

    const QJsonArray accounts = object.value(QLatin1String("accounts")).toArray();
    for (const QJsonValue& v : accounts) {
        const QJsonObject a = v.toObject();
        KVSimAccount account;
        account.user = a.value(QLatin1String("user")).toString();
        if (account.user.isEmpty())
            continue;
        account.setPassword(a.value(QLatin1String("password")).toString().toUtf8());
        account.rights = rightsFrom(a.value(QLatin1String("rights")), recorder.channelCount());
        recorder.accounts.append(account);
    }
    if (recorder.accounts.isEmpty()) {
        *error = QStringLiteral("%1: no accounts").arg(recorder.id);
        return false;
    }

    const QJsonArray schedules = object.value(QLatin1String("schedules")).toArray();
    for (const QJsonValue& v : schedules) {
        const QJsonObject s = v.toObject();
        KVSimSchedule schedule;
        if (s.contains(QLatin1String("message"))) {
            schedule.eventType = KVEventDeviceMessage;
            schedule.code = s.value(QLatin1String("message")).toInt();
        } else if (s.contains(QLatin1String("notice"))) {
            schedule.eventType = KVEventDeviceNotice;
            schedule.code = s.value(QLatin1String("notice")).toInt();
        } else {
            continue;
        }
        schedule.channel = qBound(0, s.value(QLatin1String("channel")).toInt(), recorder.channelCount() - 1);
        schedule.periodMs = int(s.value(QLatin1String("everySeconds")).toDouble() * 1000);
        schedule.durationMs = int(s.value(QLatin1String("lastsSeconds")).toDouble(5) * 1000);
        if (schedule.periodMs > 0)
            recorder.schedules.append(schedule);
    }
    readAnalytics(object.value(QLatin1String("analytics")).toObject(), recorder);
    const QJsonObject streams = object.value(QLatin1String("streams")).toObject();
    if (!readStreamFormat(streams.value(QLatin1String("main")), recorder.mainStream)
        || !readStreamFormat(streams.value(QLatin1String("sub")), recorder.subStream)) {
        *error = QStringLiteral("%1: stream size must be 16 to 4096 pixels, rate 1 to 120 per second")
                     .arg(recorder.id);
        return false;
    }
    return true;
}

} // namespace

bool KVSimFleet::parse(const QByteArray& json, QList<KVSimRecorder>* recorders, QString* error)
{
    QString reason;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    QList<KVSimRecorder> result;
    if (document.isNull()) {
        reason = parseError.errorString();
    } else {
        const QJsonArray list = document.object().value(QLatin1String("recorders")).toArray();
        for (const QJsonValue& v : list) {
            KVSimRecorder recorder;
            if (!readRecorder(v.toObject(), recorder, &reason))
                break;
            for (const KVSimRecorder& other : std::as_const(result)) {
                if (other.id == recorder.id)
                    reason = QStringLiteral("%1: id given twice").arg(recorder.id);
            }
            if (!reason.isEmpty())
                break;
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

QString KVSimFleet::defaultFleetPath()
{
    const QByteArray path = qgetenv("QKV_ADAPTER_FLEET");
    if (!path.isEmpty())
        return QString::fromLocal8Bit(path);
    return QCoreApplication::applicationDirPath() + QLatin1String("/kvfleet.json");
}

QString KVSimFleet::defaultDataFolder()
{
    const QByteArray path = qgetenv("QKV_ADAPTER_DATA");
    if (!path.isEmpty())
        return QString::fromLocal8Bit(path);
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QLatin1String("/QKVosAdapter");
}

KVSimFleet::KVSimFleet(const QString& dataFolder)
    : m_dataFolder(dataFolder.isEmpty() ? defaultDataFolder() : dataFolder)
{
}

QString KVSimFleet::storeFile() const
{
    return m_dataFolder + QLatin1String("/recorders.ini");
}

void KVSimFleet::applyStored(QList<KVSimRecorder>& recorders) const
{
    if (!QFile::exists(storeFile()))
        return;
    QSettings store(storeFile(), QSettings::IniFormat);
    for (KVSimRecorder& recorder : recorders) {
        store.beginGroup(recorder.id);
        if (store.contains(QStringLiteral("network/address"))) {
            recorder.address = store.value(QStringLiteral("network/address")).toString();
            recorder.netMask = store.value(QStringLiteral("network/netMask")).toString();
            recorder.gateway = store.value(QStringLiteral("network/gateway")).toString();
            recorder.extraAddress1 = store.value(QStringLiteral("network/extraAddress1")).toString();
            recorder.extraAddress2 = store.value(QStringLiteral("network/extraAddress2")).toString();
            recorder.port = quint16(store.value(QStringLiteral("network/port")).toUInt());
            recorder.webPort = store.value(QStringLiteral("network/webPort")).toUInt();
        }
        store.beginGroup(QStringLiteral("accounts"));
        const QStringList users = store.childGroups();
        for (const QString& key : users) {
            const QString user = QString::fromUtf8(QByteArray::fromHex(key.toLatin1()));
            KVSimAccount* account = recorder.account(user.toUtf8());
            if (!account) {
                recorder.accounts.append(KVSimAccount { user, {}, {}, QByteArray(40, '\0') });
                account = &recorder.accounts.last();
            }
            account->salt = QByteArray::fromHex(store.value(key + QLatin1String("/salt")).toByteArray());
            account->passwordHash
                = QByteArray::fromHex(store.value(key + QLatin1String("/hash")).toByteArray());
            const QByteArray rights
                = QByteArray::fromHex(store.value(key + QLatin1String("/rights")).toByteArray());
            if (rights.size() == 40)
                account->rights = rights;
        }
        store.endGroup();
        store.endGroup();
    }
}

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
    store.endGroup();
    store.sync();
    QFile::setPermissions(storeFile(), QFile::ReadOwner | QFile::WriteOwner);
}

void KVSimFleet::storeAccount(const KVSimRecorder& recorder, const KVSimAccount& account) const
{
    QDir().mkpath(m_dataFolder);
    QSettings store(storeFile(), QSettings::IniFormat);
    // User names may hold characters an ini key cannot; the key is the name in hex.
    const QString key
        = recorder.id + QLatin1String("/accounts/") + QString::fromLatin1(account.user.toUtf8().toHex());
    store.setValue(key + QLatin1String("/salt"), account.salt.toHex());
    store.setValue(key + QLatin1String("/hash"), account.passwordHash.toHex());
    store.setValue(key + QLatin1String("/rights"), account.rights.toHex());
    store.sync();
    QFile::setPermissions(storeFile(), QFile::ReadOwner | QFile::WriteOwner);
}

void KVSimFleet::forgetStored() const
{
    QFile::remove(storeFile());
}
