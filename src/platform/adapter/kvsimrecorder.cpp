/*
 * Holds one simulated recorder and turns its fields into the byte payloads a client expects. The
 * core state is m_info, a byte array viewed as KVDeviceInfo: applyProfile fills it,
 * setChannelCount and setDeviceInfoByte adjust it, and the capability queries read it back. Device
 * kind and channel count decide how large the per-channel tables are, so a change to either has to
 * end in resizeChannelData. Payload builders work on fresh zeroed arrays or on copies, so a result
 * can be patched without touching the recorder. The class takes no lock of its own; callers must
 * serialise access to a recorder.
 */
#include "kvsimrecorder.h"

#include <QCryptographicHash>
#include <QHash>
#include <QMutex>
#include <QRandomGenerator>

#include <cstring>

namespace {

// setPassword and checkPassword both come through here, so a change to the order of salt and
// password, or to the algorithm, makes hashes stored earlier stop matching.
QByteArray hashPassword(const QByteArray& salt, const QByteArray& password)
{
    return QCryptographicHash::hash(salt + password, QCryptographicHash::Sha256);
}

// Rules of that many bytes, all zero, shared by every recorder until it writes its own: a
// large fleet's recorders each zeroing blocks of their own made its load touch tens of
// megabytes of fresh memory.
QByteArray sharedZeros(int size)
{
    // Recorders may be set up from several threads, so the table is read and filled under its own
    // lock. Blocks stay in it for the life of the process.
    static QMutex lock;
    static QHash<int, QByteArray> blocks;
    const QMutexLocker locker(&lock);
    QByteArray& block = blocks[size];
    // A size asked for the first time finds an empty entry, which is filled once. The returned
    // array shares that data and QByteArray copies it when a holder writes, so the block itself
    // stays zero.
    if (block.size() != size)
        block = QByteArray(size, '\0');
    return block;
}

// The field must already be zeroed: no terminator is written, a zero byte is just left over at the
// end. In a field of 16 bytes, a text of 20 UTF-8 bytes is cut to 15.
void putText(char* field, int width, const QString& text)
{
    const QByteArray bytes = text.toUtf8().left(width - 1);
    std::memcpy(field, bytes.constData(), size_t(bytes.size()));
}

} // namespace

// Each call draws a new salt, so setting the same password twice gives two different hashes.
void KVSimAccount::setPassword(const QByteArray& password)
{
    // The 16 bytes are the four 32-bit words filled next, so the resize has to come first.
    salt.resize(16);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), 4);
    passwordHash = hashPassword(salt, password);
}

bool KVSimAccount::checkPassword(const QByteArray& password) const
{
    // An account whose password was never set has an empty hash and is refused whatever is
    // offered, even an empty password.
    return !passwordHash.isEmpty() && hashPassword(salt, password) == passwordHash;
}

// Full size from the start, so that the casts to KVDeviceInfo are valid before a profile is
// applied.
KVSimRecorder::KVSimRecorder()
    : m_info(int(sizeof(KVDeviceInfo)), '\0')
{
}

bool KVSimRecorder::applyProfile(const QString& profile, int channels)
{
    // Clears what an earlier profile set, since the branches below write only their own fields. An
    // unknown name returns after this point, with the information zeroed and the channel count
    // unchanged.
    m_info.fill('\0');
    auto* info = reinterpret_cast<KVDeviceInfo*>(m_info.data());
    // Special profiles build on a base: "firmware" is "older" with additions, "analytics" and
    // "factory" are "newer" with additions. The additions further down use |= to keep the base's
    // capability bits.
    const bool older = profile == QLatin1String("older") || profile == QLatin1String("firmware");
    const bool newer = profile == QLatin1String("newer") || profile == QLatin1String("analytics")
        || profile == QLatin1String("factory");
    const bool nvr = profile == QLatin1String("nvr");
    if (!older && !newer && !nvr)
        return false;

    // Settings every recorder shares.
    info->videoStandard = 0;
    info->privacyMaskLimit = 4;
    info->talkCapability = 1;
    info->motionAreaLayout = 1;
    info->hdLevels = 1;

    if (older) {
        info->modelHigh = 0x4B560001; // kind 0
        info->modelLow = 0x10300;
        info->alarmInputs = 4;
        info->alarmOutputs = 1;
        info->bitrateFirst = 0;
        info->bitrateLast = 10;
        info->resolutionFamily = 1;
        info->frameBudget960H = 100;
        info->capabilities228 = 0x02; // RTSP page
        info->capabilities229 = 0x01 | 0x40; // e-mail schedule, FTP page
    } else if (newer) {
        info->modelHigh = 0x4B560402; // kind 4
        info->modelLow = 0x50200;
        info->alarmInputs = 4;
        info->alarmOutputs = 1;
        info->bitrateFirst = 0;
        info->bitrateLast = 12;
        info->resolutionFamily = 6;
        info->capabilities228 = 0x02 | 0x08 | 0x80; // RTSP, long passwords, e-mail schedule rule
        info->capabilities229 = 0x01 | 0x20 | 0x40 | 0x80; // e-mail schedule, SystemID, FTP, cloud
        info->capabilities230 = 1 << 1; // cloud type 1
        info->capabilities231 = 0x20 | 0x01; // main-stream level row, one cloud item
        info->capabilities232 = 0x01; // numbered e-mail test results
        info->recorderVariant = 2;
        info->capabilities240 = 0x01 | 0x02; // pre-preview status request, answered as 614
        info->hdLevels = 3;
        info->frameSkipCapability = 1;
    } else {
        info->modelHigh = 0x4B560301; // kind 3: per-channel status table
        info->modelLow = 0x1020300;
        info->alarmInputs = 4;
        info->alarmOutputs = 1;
        info->resolutionFamily = 8;
        info->capabilities228 = 0x02 | 0x08 | 0x80;
        info->capabilities229 = 0x01 | 0x20 | 0x40 | 0x80;
        info->capabilities230 = 1 << 1;
        info->capabilities232 = 0x01;
        info->poePorts = 4;
        info->recorderVariant = 2;
        info->capabilities240 = 0x01 | 0x02;
        info->ipChannelMode = 2; // IP channels only
        info->hdLevels = 3;
        info->frameSkipCapability = 2;
    }
    // On top of the "newer" value 0x02 this gives capabilities230 the value 0x42, which
    // hasAnalytics tests.
    if (profile == QLatin1String("analytics")) {
        info->capabilities230 |= 0x40; // analytics, extra status subscriptions
        info->analyticsDivisor = 1;
    }
    // hasFirmwareNotice needs both the notice and the 0x40 bit. The "factory" profile sets the
    // notice alone and so reports no firmware notice.
    if (profile == QLatin1String("firmware")) {
        info->accountNotice = 1;
        info->capabilities231 |= 0x40; // remote firmware upgrade: firmware notices
        firmwareAnswer = 1;
    }
    if (profile == QLatin1String("factory"))
        info->accountNotice = 1; // asks for a new password; newer per-user list
    // Smaller recorders hold one disk, the newer ones two, the IP-camera recorders four.
    diskCount = older ? 1 : (nvr ? 4 : 2);

    // Has to come last: it reads ipChannelMode and the device kind, both of which the branches
    // above decide.
    setChannelCount(channels);
    return true;
}

int KVSimRecorder::deviceKind() const
{
    return reinterpret_cast<const KVDeviceInfo*>(m_info.constData())->deviceKind();
}

// Clamps to 1 to 64 and keeps the fields that depend on the count in step: 16 channels give a
// frame budget of 400, and the IP channel count follows only when an IP channel mode is set.
void KVSimRecorder::setChannelCount(int channels)
{
    m_channels = qBound(1, channels, 64);
    auto* info = reinterpret_cast<KVDeviceInfo*>(m_info.data());
    info->channelCount = quint8(m_channels);
    info->mainStreamFrameBudget = quint16(25 * m_channels);
    if (info->ipChannelMode)
        info->ipChannelCount = quint8(m_channels);
    resizeChannelData();
}

// Resizes the per-channel data while keeping what existing channels hold. Only device kind 3 has a
// status table; for other kinds it is emptied.
void KVSimRecorder::resizeChannelData()
{
    const int old = channelStatus.size();
    channelStatus.resize(deviceKind() == 3 ? m_channels : 0);
    // Only entries added by the resize get defaults. When the table shrinks or keeps its size the
    // loop does not run.
    for (int i = old; i < channelStatus.size(); ++i) {
        KVChannelStatusEntry& entry = channelStatus[i];
        std::memset(&entry, 0, sizeof entry);
        entry.connectionState = 2;
        entry.protocol = 1;
        // main, sub and mobile streams, live display, colour, privacy, motion, PTZ, camera image
        entry.capabilities = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x40 | 0x80 | 0x100 | 0x400 | 0x800;
    }
    // New channels start without analytics rules.
    const auto zeroExtend = [](QByteArray& payload, int size) {
        if (payload.isEmpty()) {
            payload = sharedZeros(size);
            return;
        }
        // Growing a QByteArray leaves the new bytes undefined, so the tail is cleared. Going from
        // 4 to 8 channels at 264 bytes each keeps the first 1056 bytes and zeroes the next 1056.
        const qsizetype old = payload.size();
        payload.resize(size);
        if (size > old)
            std::memset(payload.data() + old, 0, size_t(size - old));
    };
    zeroExtend(peaPayload, int(sizeof(KVPeaChannelBlock)) * m_channels);
    zeroExtend(oscPayload, int(sizeof(KVOscChannelBlock)) * m_channels);
}

bool KVSimRecorder::hasFirmwareNotice() const
{
    const auto* info = reinterpret_cast<const KVDeviceInfo*>(m_info.constData());
    return info->accountNotice != 0 && (info->capabilities231 & 0x40);
}

bool KVSimRecorder::hasAnalytics() const
{
    return reinterpret_cast<const KVDeviceInfo*>(m_info.constData())->capabilities230 & 0x40;
}

bool KVSimRecorder::hasTalk() const
{
    return reinterpret_cast<const KVDeviceInfo*>(m_info.constData())->talkCapability != 0;
}

// Names are compared as exact UTF-8 bytes, so case matters. The pointer goes into the accounts
// list and holds only until that list changes.
const KVSimAccount* KVSimRecorder::account(const QByteArray& user) const
{
    for (const KVSimAccount& a : accounts) {
        if (a.user.toUtf8() == user)
            return &a;
    }
    return nullptr;
}

KVSimAccount* KVSimRecorder::account(const QByteArray& user)
{
    for (KVSimAccount& a : accounts) {
        if (a.user.toUtf8() == user)
            return &a;
    }
    return nullptr;
}

// Null covers both an unknown user and a wrong password; the caller cannot tell them apart.
const KVSimAccount* KVSimRecorder::authenticate(const QByteArray& user, const QByteArray& password) const
{
    const KVSimAccount* a = account(user);
    return a && a->checkPassword(password) ? a : nullptr;
}

QByteArray KVSimRecorder::deviceInfoFor(const KVSimAccount* account) const
{
    QByteArray info = m_info;
    // Only a block of exactly 40 bytes is copied in. Otherwise, and for a null account, the rights
    // stay as m_info has them. Writing to the copy detaches it from m_info.
    if (account && account->rights.size() == 40)
        std::memcpy(info.data() + offsetof(KVDeviceInfo, accountRights), account->rights.constData(), 40);
    return info;
}

void KVSimRecorder::setDeviceInfoByte(int offset, quint8 value)
{
    if (offset < 0 || offset >= m_info.size())
        return;
    m_info[offset] = char(value);
    // Goes through setChannelCount so that the dependent fields and tables follow: writing 200
    // ends up as 64. A zero is stored as it is and leaves the real channel count alone.
    if (offset == int(offsetof(KVDeviceInfo, channelCount)) && value != 0)
        setChannelCount(value);
    else if (offset >= 4 && offset < 8)
        resizeChannelData(); // the kind may have changed
}

KVSimStreamFormat KVSimRecorder::streamFormat(int channel, bool sub) const
{
    // The fallback is looked up at each call, so a later change to mainStream or subStream reaches
    // the channels without a format of their own.
    return m_channelFormats.value(streamKey(channel, sub), sub ? subStream : mainStream);
}

void KVSimRecorder::setChannelStreamFormat(int channel, bool sub, const KVSimStreamFormat& format)
{
    m_channelFormats.insert(streamKey(channel, sub), format);
}

void KVSimRecorder::setStreamServed(int channel, bool sub, bool served)
{
    // The set holds only the streams switched off, so a stream nobody touched counts as served.
    if (served)
        m_streamsOff.remove(streamKey(channel, sub));
    else
        m_streamsOff.insert(streamKey(channel, sub));
}

quint8 KVSimRecorder::deviceInfoByte(int offset) const
{
    // An offset outside the information reads as 0, the same as a zero byte inside it.
    return offset >= 0 && offset < m_info.size() ? quint8(m_info.at(offset)) : 0;
}

QByteArray KVSimRecorder::statusTablePayload() const
{
    QByteArray payload(kvChannelStatusTableSize(m_channels), '\0');
    auto* header = reinterpret_cast<KVChannelStatusTableHeader*>(payload.data());
    header->size = quint32(payload.size());
    header->channelCount = quint32(m_channels);
    auto* entries
        = reinterpret_cast<KVChannelStatusTableEntry*>(payload.data() + sizeof(KVChannelStatusTableHeader));
    // Without a status table for this device kind, the entries stay zero while the header still
    // names the full channel count.
    for (int i = 0; i < m_channels && i < channelStatus.size(); ++i)
        entries[i].entry = channelStatus.at(i);
    return payload;
}

QByteArray KVSimRecorder::statusRecordPayload() const
{
    QByteArray payload(int(sizeof(KVDeviceStatusRecord)), '\0');
    auto* record = reinterpret_cast<KVDeviceStatusRecord*>(payload.data());
    record->size = quint32(sizeof(KVDeviceStatusRecord));
    record->channel0Health = 1;
    record->firmwareAnswer = firmwareAnswer;
    return payload;
}

QByteArray KVSimRecorder::foundDeviceRecord() const
{
    // Zero filling matters here, because putText relies on it to end each text.
    QByteArray bytes(int(sizeof(FoundDeviceInfo)), '\0');
    auto* found = reinterpret_cast<FoundDeviceInfo*>(bytes.data());
    putText(found->address, sizeof found->address, address);
    putText(found->netMask, sizeof found->netMask, netMask);
    putText(found->gateway, sizeof found->gateway, gateway);
    putText(found->extraAddress1, sizeof found->extraAddress1, extraAddress1);
    putText(found->extraAddress2, sizeof found->extraAddress2, extraAddress2);
    found->mediaPort = port;
    found->webPort = webPort;
    found->mode = mode;
    putText(found->altName, sizeof found->altName, altName);
    found->extraValue1 = extraValue1;
    found->extraValue2 = extraValue2;
    putText(found->firmwareVersion, sizeof found->firmwareVersion, firmware);
    putText(found->name, sizeof found->name, name);
    putText(found->mac, sizeof found->mac, mac);
    found->channelCount = m_channels;
    return bytes;
}

bool KVSimRecorder::matchesAddress(const QByteArray& host, int requestPort) const
{
    // A cloud ID matches on any port. The check for an empty one keeps a recorder without a cloud
    // ID from answering to an empty host.
    if (!cloudId.isEmpty() && host == cloudId.toUtf8())
        return true;
    return requestPort == port && host == address.toUtf8();
}

QByteArray KVSimRecorder::rightsBlock(
    bool configure, quint32 live, quint32 playback, quint32 backup, quint32 ptz)
{
    QByteArray block(40, '\0');
    // Offsets 4 to 16 hold one channel mask per right, and bytes 20 to 23 tell whether that right
    // covers any channel: a live mask of 0x5 sets byte 20 to 1. queryRecord reads the playback
    // mask back from offset 8.
    auto put32 = [&block](int offset, quint32 value) { std::memcpy(block.data() + offset, &value, 4); };
    put32(0, configure ? 1u : 0u);
    put32(4, live);
    put32(8, playback);
    put32(12, backup);
    put32(16, ptz);
    block[20] = live ? 1 : 0;
    block[21] = playback ? 1 : 0;
    block[22] = backup ? 1 : 0;
    block[23] = ptz ? 1 : 0;
    return block;
}

quint32 KVSimRecorder::allChannelsMask(int channels)
{
    // Shifting a 32-bit value by 32 is undefined, so larger counts take the full mask. Four
    // channels give 0xF.
    return channels >= 32 ? 0xFFFFFFFFu : ((1u << channels) - 1u);
}
