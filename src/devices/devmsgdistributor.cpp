/*
 * Takes the reports of the device objects and the device list and passes them to placements, live
 * tiles, pages and sounds, finding the placements of a device through the groups model at each
 * call. Alarms move through two stages: queueAlarm() files them per device, processAlarmCache()
 * turns them into one queue, and handOverAlarms() feeds that queue to the placements in batches. A
 * device may vanish between these stages, so the queues hold QPointers and are swept when it is
 * dropped or destroyed. The busy checks and the closing functions walk the same tree from group to
 * placement to channel. The sound and tour functions work mainly through signals that the views
 * answer.
 */
#include "devices/devmsgdistributor.h"

#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/kvalarmrecordreader.h"
#include "devices/kvalarmsoundrules.h"
#include "devices/kvdevice.h"
#include "devices/kvdevicesmodel.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupsmodel.h"
#include "devices/kvlivepreviewlookup.h"
#include "devices/kvlivetile.h"
#include "devices/kvliveviewpage.h"
#include "devices/kvlocalplaybackpage.h"
#include "devices/kvplaybackpage.h"
#include "devices/kvupgradelist.h"
#include "devices/kvviewpages.h"
#include "platform/adapter/qkvadapterconstants.h"
#include "platform/adapter/qkvadapterrecords.h"
#include "platform/adapter/qkvosadapter.h"
#include "widgets/model_msghelper.h"

#include <QAudioDevice>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>
#include <QtEndian>

#include <algorithm>
#include <cstring>

Q_DECLARE_LOGGING_CATEGORY(lcDevices)

namespace {

// Status letters of the live tiles.
constexpr int kLetterM = 191;
constexpr int kLetterI = 192;
constexpr int kLetterP = 194;
constexpr int kLetterA = 195;
constexpr int kLetterO = 204;
constexpr int kLetterR = 212;
constexpr int kLetterH = 213;

// Texts of the device notes.
constexpr int kTextMainStreamStopped = 1756;
constexpr int kTextRemotePlaybackStopped = 1757;

// The per-channel parts of the status record describe 32 channels.
constexpr int kStatusChannels = 32;

// Object names by which pagesNamed() and closeChannelViews() recognise a page. A page whose object
// name differs is passed over even if its type fits.
const char* const kLiveViewPage = "mainview";
const char* const kPlaybackPage = "playback";
const char* const kLocalPlaybackPage = "localplayback";

KVAppSettings* settings()
{
    return Model_ServiceLocator::appSettings();
}

// Takes the flag as a pointer to member, so one helper serves all editions. Without settings the
// answer is false, and the caller behaves as in a build without that edition.
bool isEdition(bool KVAppSettings::*flag)
{
    KVAppSettings* s = settings();
    return s && s->*flag;
}

// A view opened while its device is offline counts as busy too, so it is reported by the busy
// checks just like a running one.
bool isBusyState(int state)
{
    return state == KVGroupChannel::Open || state == KVGroupChannel::OpenWhileOffline;
}

} // namespace

DevMsgDistributor::DevMsgDistributor(QObject* parent)
    : QObject(parent)
    , m_alarmTimer(new QTimer(this))
    , m_handOverTimer(new QTimer(this))
    , m_tourTimer(new QTimer(this))
{
    connect(m_alarmTimer, &QTimer::timeout, this, &DevMsgDistributor::processAlarmCache);
    m_alarmTimer->start(AlarmFlushInterval);
    // Single shot with interval 0: the timer fires once when the event loop comes round again, and
    // handOverAlarms() starts it anew only while messages remain.
    m_handOverTimer->setSingleShot(true);
    m_handOverTimer->setInterval(0);
    connect(m_handOverTimer, &QTimer::timeout, this, &DevMsgDistributor::handOverAlarms);
    m_tourTimer->setInterval(ScreenTourTick);
    connect(m_tourTimer, &QTimer::timeout, this, &DevMsgDistributor::processScreenSwitch);

    // Registered last, when the timers exist and are connected, so a device that reports through
    // the router finds the object ready.
    KVDeviceRouter::setInstance(this);
    KVDeviceListRouter::setInstance(this);
}

DevMsgDistributor::~DevMsgDistributor()
{
    // Gives up a router place only if this object still holds it; a distributor that registered
    // later keeps its own.
    if (KVDeviceRouter::instance() == this)
        KVDeviceRouter::setInstance(nullptr);
    // The two router bases lie at different addresses inside this object, so the pointer is
    // converted to the matching base before it is compared.
    if (KVDeviceListRouter::instance() == static_cast<KVDeviceListRouter*>(this))
        KVDeviceListRouter::setInstance(nullptr);
    // The sounds are also children of this object. Deleting them here takes them off the child
    // list, so QObject does not delete them a second time.
    qDeleteAll(m_sounds);
    m_sounds.clear();
}

void DevMsgDistributor::registerService()
{
    Model_ServiceLocator::registerFactory<DevMsgDistributor>(
        [](QObject* parent) { return new DevMsgDistributor(parent); });
}

// The service locator's model comes first, the active model is the fallback. The result can be
// null when neither exists, which the callers check.
KVGroupsModel* DevMsgDistributor::groupsModel() const
{
    if (KVGroupsModel* model = Model_ServiceLocator::groupsModel())
        return model;
    return KVGroupsModel::activeModel();
}

template <typename Page> QList<Page*> DevMsgDistributor::pagesNamed(const char* objectName) const
{
    QList<Page*> found;
    KVViewPages* pages = KVViewPages::instance();
    if (!pages)
        return found;
    const QString name = QLatin1String(objectName);
    for (QObject* page : pages->pages()) {
        if (!page || page->objectName() != name)
            continue;
        // The name alone does not prove the type: an object with a matching name but another class
        // yields null here and is left out.
        if (auto* typed = dynamic_cast<Page*>(page))
            found << typed;
    }
    return found;
}

// ---------------------------------------------------------------------------------------------
// Group-device searches

void DevMsgDistributor::groupDevicesOf(KVDevice* device, QList<KVGroupDevice*>* out, bool withVirtual) const
{
    // Results are appended, not assigned, so a caller that reuses its list must clear it first, as
    // handOverAlarms() does. With a null device or no model the list stays as it was.
    KVGroupsModel* model = groupsModel();
    if (!out || !device || !model)
        return;
    // The tree keeps its placements indexed by device: a device event touches only its own.
    out->append(model->placementsOfDevice(device, withVirtual));
}

void DevMsgDistributor::groupDevicesById(qint64 deviceId, QList<KVGroupDevice*>* out) const
{
    KVGroupsModel* model = groupsModel();
    if (!out || !model)
        return;
    out->append(model->placementsOfDeviceId(deviceId));
}

// Virtual placements are included, so one subscribed virtual placement showing a channel of the
// device is enough for its alarms to be cached.
bool DevMsgDistributor::hasSubscribedGroupDevice(KVDevice* device) const
{
    QList<KVGroupDevice*> groupDevices;
    groupDevicesOf(device, &groupDevices, true);
    return std::any_of(groupDevices.begin(), groupDevices.end(),
        [](const KVGroupDevice* groupDevice) { return groupDevice->isAlarmSubscribed(); });
}

// ---------------------------------------------------------------------------------------------
// State routing

void DevMsgDistributor::refreshDevice(KVDevice* device, bool skipRow)
{
    if (!device)
        return;
    // skipRow leaves out only the row in the device list; the sound flags below are refreshed
    // either way.
    if (!skipRow) {
        if (KVDevicesModel* devices = Model_ServiceLocator::devicesModel())
            devices->refreshDevice(device);
    }
    if (groupsModel())
        refreshAlarmSoundFlags(device);
}

// The sound bits go to the entry of the channel's number on its real device, so a moved
// channel or a channel of a virtual placement sets the flag that the alarm check reads.
void DevMsgDistributor::refreshAlarmSoundFlags(KVDevice* device)
{
    QList<KVGroupDevice*> groupDevices;
    groupDevicesOf(device, &groupDevices, true);
    if (groupDevices.isEmpty())
        return;

    const KVAlarmSoundRules& rules = alarmSoundRules();
    for (KVGroupDevice* groupDevice : std::as_const(groupDevices)) {
        for (KVGroupChannel* channel : groupDevice->channels()) {
            // -1 means that no strategy is set for the channel; its alarmStrategyId then keeps the
            // value it had.
            const qint64 strategy = rules.strategyOf(channel->ID);
            if (strategy == -1)
                continue;
            channel->alarmStrategyId = strategy;
            // A virtual placement can hold channels of several devices. Each of them gets its
            // strategy stored, but only channels of the refreshed device may set sound bits on it;
            // otherwise a number from another device would flag the wrong channel.
            if (channel->device != device)
                continue;
            if (const int bits = rules.soundBitsOf(strategy))
                device->addAlarmSoundFlag(channel->NO, bits);
        }
    }
}

const KVAlarmSoundRules& DevMsgDistributor::alarmSoundRules()
{
    // Every device refresh needs them, and a large site refreshes thousands of devices as it
    // starts: the tables are read again only after a writer said they changed.
    if (m_soundRulesGeneration != s_soundRulesGeneration) {
        // The member starts at generation 0 and the shared counter at 1, so the first call always
        // loads. Later calls return the kept tables until the numbers differ again.
        m_soundRules.load();
        m_soundRulesGeneration = s_soundRulesGeneration;
        ++m_soundRulesLoads;
    }
    return m_soundRules;
}

void DevMsgDistributor::alarmSoundRulesChanged()
{
    // Only a counter moves here; nothing is read. Three writes in a row take the generation from 1
    // to 4, and the next device refresh still loads the tables just once.
    ++s_soundRulesGeneration;
}

quint64 DevMsgDistributor::alarmSoundRulesGeneration()
{
    return s_soundRulesGeneration;
}

void DevMsgDistributor::refreshChannelStates(KVDevice* device)
{
    QList<KVGroupDevice*> groupDevices;
    groupDevicesOf(device, &groupDevices, true);
    for (KVGroupDevice* groupDevice : std::as_const(groupDevices)) {
        if (groupDevice->isVirtual())
            groupDevice->updateVirtualChannelStates(device);
        else
            groupDevice->updateChannelStates();
    }
    // Flushes at once, so alarms already cached for any device do not wait for the next timer tick
    // after the states have changed.
    processAlarmCache();
}

void DevMsgDistributor::applyChannelMask(KVDevice* device, int mask)
{
    QList<KVGroupDevice*> groupDevices;
    groupDevicesOf(device, &groupDevices, true);
    // A virtual placement is told only which device changed, not the mask: the mask's bits belong
    // to the channels of one device, while the placement may mix several.
    for (KVGroupDevice* groupDevice : std::as_const(groupDevices)) {
        if (groupDevice->isVirtual())
            groupDevice->updateVirtualChannelStates(device);
        else
            groupDevice->updateChannelStatesFromMask(mask);
    }
}

void DevMsgDistributor::applyChannelState(KVDevice* device, int channel, int state)
{
    QList<KVGroupDevice*> groupDevices;
    groupDevicesOf(device, &groupDevices, true);
    for (KVGroupDevice* groupDevice : std::as_const(groupDevices)) {
        // The channel number alone is ambiguous in a virtual placement, where two devices may both
        // contribute a channel 3, so the device goes along with it.
        if (groupDevice->isVirtual())
            groupDevice->updateVirtualChannelState(device, channel, state);
        else
            groupDevice->updateChannelState(channel, state);
    }
}

void DevMsgDistributor::markAnalytics(KVDevice* device, short kind)
{
    QList<KVGroupDevice*> groupDevices;
    groupDevicesOf(device, &groupDevices, true);
    for (KVGroupDevice* groupDevice : std::as_const(groupDevices)) {
        if (groupDevice->isVirtual())
            groupDevice->markAnalyticsAlarm(device, kind);
        else
            groupDevice->markAnalyticsAlarm(kind);
    }
}

void DevMsgDistributor::virtualChannelRemoved(KVDevice* device, KVVirtualChannel* channel)
{
    if (KVDevicesModel* devices = Model_ServiceLocator::devicesModel())
        devices->dropVirtualChannelItems(device, channel);
}

void DevMsgDistributor::renameDeviceItems(KVDevice* device, const QString& name)
{
    if (KVGroupsModel* model = groupsModel())
        model->renameDeviceItems(device, name);
}

// ---------------------------------------------------------------------------------------------
// Alarm cache

void DevMsgDistributor::queueAlarm(KVDevice* device, int code, const QByteArray& payload)
{
    if (!device)
        return;

    int kind = KVAlarmNone;
    int channel = -1;
    // Only the low 16 bits of the code are compared. A code that matches none of the three cases
    // keeps KVAlarmNone and is still cached as a plain message.
    switch (quint16(code)) {
    case KVMsgMotion:
        kind = KVAlarmMotion;
        break;
    case KVMsgAlarmInput:
        kind = KVAlarmInput;
        break;
    case KVMsgVideoLoss:
        kind = KVAlarmVideoLoss;
        break;
    default:
        break;
    }
    // The channel is the payload's first four bytes in little-endian order: 05 00 00 00 gives
    // channel 5. It stays -1 for messages without an alarm and for payloads shorter than four
    // bytes; the message is cached all the same.
    if (kind != KVAlarmNone && payload.size() >= int(sizeof(qint32)))
        channel = qFromLittleEndian<qint32>(payload.constData());

    // Nobody would hear of it: only subscribed placements pass alarms on.
    if (!hasSubscribedGroupDevice(device))
        return;

    KVAlarmCacheEntry entry;
    entry.kind = kind;
    // The event's bytes go with the event: the cache keeps a copy of its own.
    entry.payload = payload;
    // Assigning a QByteArray only shares its buffer. Detaching forces a separate copy, so the
    // entry stays valid when the sender reuses or frees its bytes.
    entry.payload.detach();

    auto it = m_alarmCache.find(device);
    // A device enters m_cacheOrder only with its first message since the last flush, so it stands
    // there once, and devices are flushed in the order in which they first reported.
    if (it == m_alarmCache.end()) {
        it = m_alarmCache.insert(device, {});
        m_cacheOrder.append(QPointer<KVDevice>(device));
        // The device is inserted anew after each flush, while the connection from the earlier
        // round may still exist; UniqueConnection keeps deviceDestroyed() from being connected
        // twice.
        connect(device, &QObject::destroyed, this, &DevMsgDistributor::deviceDestroyed, Qt::UniqueConnection);
    }
    it->append(std::move(entry));

    // The sound is decided when the message arrives, not when it is flushed, so it can be heard
    // before the placements get the alarm.
    const int bit = KVAlarmSoundRules::bitOfKind(kind);
    const bool flagged = bit && (device->alarmSoundFlag(channel) & bit);
    // Two editions ask for the sound without looking at the channel's flag. The other conditions
    // in playAlarmSound() still hold for them, and KVAlarmNone plays nothing there.
    if (isEdition(&KVAppSettings::isObrant) || isEdition(&KVAppSettings::isKestrin) || flagged)
        playAlarmSound(kind);
}

void DevMsgDistributor::processAlarmCache()
{
    if (!m_cacheOrder.isEmpty()) {
        // Taken out first: whatever the alarm model does with an alarm may queue new ones, which
        // belong to the next flush.
        const QVector<QPointer<KVDevice>> order = std::exchange(m_cacheOrder, {});
        // Order list and hash are emptied together. If only one were taken, a message queued
        // meanwhile would be appended to an entry whose device is missing from the order, and no
        // flush would reach it.
        QHash<const QObject*, QVector<KVAlarmCacheEntry>> cache = std::exchange(m_alarmCache, {});
        for (const QPointer<KVDevice>& device : order) {
            // The device is gone: its messages are skipped and end with the local hash.
            if (!device)
                continue;
            QVector<KVAlarmCacheEntry> entries = cache.take(device.data());
            // Newest first applies within a device, not across devices. If A sends a1 and a2, B
            // sends b1 and A then sends a3, the queue receives a3, a2, a1, b1.
            for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
                m_flushedAlarms.push_back({ device, std::move(*entry) });
        }
    }
    // Called even when nothing was cached, so messages left from an earlier flush get another
    // batch at this tick.
    handOverAlarms();
}

void DevMsgDistributor::handOverAlarms()
{
    // Whatever an alarm's receiver does may run the event loop (a message box, say) and come
    // back here: the batch already running goes on with the queue, in its order.
    if (m_handingOver || m_flushedAlarms.empty())
        return;
    m_handingOver = true;
    QElapsedTimer slice;
    slice.start();
    // Placements are looked up once per run of messages from the same device. As the flush puts a
    // device's messages next to each other, a storm from one device costs one lookup per batch.
    // The pointer is only compared, never followed.
    const KVDevice* placementsOf = nullptr;
    QList<KVGroupDevice*> groupDevices;
    // With 450 waiting messages and quick receivers, three turns hand over 200, 200 and 50.
    // Messages whose device is gone count towards the batch too.
    for (int handed = 0; handed < AlarmHandOverBatch && !m_flushedAlarms.empty(); ++handed) {
        // The time limit is tested only from the second message on, so each batch takes at least
        // one off the queue and a slow receiver cannot bring it to a standstill.
        if (handed > 0 && slice.elapsed() >= AlarmHandOverSlice)
            break;
        // Moved out and removed from the queue before any receiver runs. A receiver may run a
        // nested event loop in which messages are appended or dropped; a reference into the deque
        // would not survive that.
        const FlushedAlarm flushed = std::move(m_flushedAlarms.front());
        m_flushedAlarms.pop_front();
        KVDevice* device = flushed.device.data();
        if (!device)
            continue;
        if (device != placementsOf) {
            groupDevices.clear();
            groupDevicesOf(device, &groupDevices, true);
            placementsOf = device;
        }
        // Each placement gets its own copy of the record, so none sees what another did.
        const KVAlarmRecord read = KVAlarmRecordReader::readPadded(flushed.entry.payload);
        for (KVGroupDevice* groupDevice : std::as_const(groupDevices)) {
            KVAlarmRecord record = read;
            groupDevice->dispatchAlarm(&record, flushed.entry.kind);
        }
    }
    m_handingOver = false;
    // A nested call returns early without starting the timer, so the outer call has to ask for the
    // next turn itself, including for messages that were added while it ran.
    if (!m_flushedAlarms.empty())
        m_handOverTimer->start();
}

// Clears the device from all three places a message can wait: the hash, the order list and the
// flushed queue. Entries whose device is already gone are swept out along the way.
void DevMsgDistributor::dropDeviceAlarms(KVDevice* device)
{
    if (!device)
        return;
    m_alarmCache.remove(device);
    m_cacheOrder.erase(
        std::remove_if(m_cacheOrder.begin(), m_cacheOrder.end(),
            [device](const QPointer<KVDevice>& cached) { return !cached || cached.data() == device; }),
        m_cacheOrder.end());
    m_flushedAlarms.erase(std::remove_if(m_flushedAlarms.begin(), m_flushedAlarms.end(),
                              [device](const FlushedAlarm& flushed) {
                                  return !flushed.device || flushed.device.data() == device;
                              }),
        m_flushedAlarms.end());
    // The device has nothing left here, so its destruction need not be reported. If it sends
    // another message before that, queueAlarm() connects it again.
    disconnect(device, &QObject::destroyed, this, &DevMsgDistributor::deviceDestroyed);
}

void DevMsgDistributor::deviceDestroyed(QObject* device)
{
    // The device part of the object is gone already: it is never cast back, only its address
    // looked up.
    m_alarmCache.remove(device);
    // Qt clears the QPointers to an object before it emits destroyed(), so the dying device's
    // entries are recognised by being null. The hash is keyed by address and was handled
    // separately above.
    m_cacheOrder.erase(std::remove_if(m_cacheOrder.begin(), m_cacheOrder.end(),
                           [](const QPointer<KVDevice>& cached) { return !cached; }),
        m_cacheOrder.end());
    m_flushedAlarms.erase(std::remove_if(m_flushedAlarms.begin(), m_flushedAlarms.end(),
                              [](const FlushedAlarm& flushed) { return !flushed.device; }),
        m_flushedAlarms.end());
}

// Adds up both stages: three messages cached for two devices and two flushed but still waiting
// give 5.
int DevMsgDistributor::cachedAlarmCount() const
{
    int count = int(m_flushedAlarms.size());
    for (const auto& entries : m_alarmCache)
        count += entries.size();
    return count;
}

// ---------------------------------------------------------------------------------------------
// Arrival sounds

bool DevMsgDistributor::soundOutputAvailable() const
{
    // Asking the system for its outputs at every alarm is costly in a storm; the answer is kept
    // and follows the system's announcements of changed outputs.
    if (!m_mediaDevices) {
        // Runs once, at the first question. The members are mutable because this const function
        // fills them, and the cast is needed because the new object takes a non-const parent.
        m_mediaDevices = new QMediaDevices(const_cast<DevMsgDistributor*>(this));
        m_hasSoundOutput = !QMediaDevices::audioOutputs().isEmpty();
        connect(m_mediaDevices, &QMediaDevices::audioOutputsChanged, this,
            [this] { m_hasSoundOutput = !QMediaDevices::audioOutputs().isEmpty(); });
    }
    return m_hasSoundOutput;
}

void DevMsgDistributor::playAlarmSound(int kind)
{
    KVAppSettings* s = settings();
    if (!s)
        return;
    // Each alarm kind has its own configured file. A kind without one leaves through the default
    // case, before any running sound is touched.
    QString file;
    switch (kind) {
    case KVAlarmMotion:
        file = s->motionDetectionSound.stringValue();
        break;
    case KVAlarmInput:
        file = s->alarmInputSound.stringValue();
        break;
    case KVAlarmVideoLoss:
        file = s->videoExceptionSound.stringValue();
        break;
    default:
        return;
    }
    // The sound output is asked last, so the media-device object is not created while sounds are
    // switched off or no usable file is configured. A failed condition also leaves a sound of this
    // kind that is already running alone.
    if (!m_alarmSoundOn || file.isEmpty() || !QFileInfo(file).isFile() || !soundOutputAvailable())
        return;

    // At most one effect is held per kind. A second motion alarm cuts off the first one's sound
    // and starts from the beginning, while an input alarm's sound continues.
    if (QSoundEffect* playing = m_sounds.take(kind)) {
        playing->stop();
        delete playing;
    }
    auto* sound = new QSoundEffect(this);
    sound->setSource(QUrl::fromLocalFile(file));
    sound->setLoopCount(1);
    m_sounds.insert(kind, sound);
    sound->play();
    qCDebug(lcDevices) << "alarm sound" << kind << file;
}

QSoundEffect* DevMsgDistributor::alarmSound(int kind) const
{
    return m_sounds.value(kind, nullptr);
}

void DevMsgDistributor::setAlarmSoundEnabled(bool enabled)
{
    m_alarmSoundOn = enabled;
    if (enabled)
        return;
    // The map holds deleted pointers until clear() below, so nothing may look up a sound between
    // the two steps. Switching sounds on again restarts none of them.
    for (QSoundEffect* sound : std::as_const(m_sounds)) {
        sound->stop();
        delete sound;
    }
    m_sounds.clear();
}

// ---------------------------------------------------------------------------------------------
// Status letters, firmware-upgrade list, device notices

void DevMsgDistributor::clearStatusLetters(KVLiveTile* tile)
{
    // Each letter uses the same third argument here as in showStatusLetters(), so this call
    // switches off exactly what that function may have lit. Keep both in step when a letter is
    // added.
    tile->setOsdStatus(kLetterM, false, 3, 1);
    tile->setOsdStatus(kLetterI, false, 2, 1);
    tile->setOsdStatus(kLetterR, false, 1, 1);
    tile->setOsdStatus(kLetterH, false, 0, 1);
    tile->setOsdStatus(kLetterP, false, 4, 0);
    tile->setOsdStatus(kLetterA, false, 5, 0);
    tile->setOsdStatus(kLetterO, false, 6, 0);
}

void DevMsgDistributor::showStatusLetters(const QByteArray& record, KVDevice* device)
{
    // A record that is too short is ignored and the tiles keep their letters. A longer one is
    // accepted, and only its leading part is read.
    if (!device || record.size() < int(sizeof(KVDeviceStatusRecord)))
        return;
    KVDeviceStatusRecord status;
    // Copied rather than cast, because the bytes of a QByteArray need not be aligned for the
    // struct. The masks are then converted from little-endian to the host's order.
    std::memcpy(&status, record.constData(), sizeof status);
    const quint32 motionMask = qFromLittleEndian(status.motionMask);
    const quint32 inputMask = qFromLittleEndian(status.inputMask);
    const bool fostrel = isEdition(&KVAppSettings::isFostrel);

    for (KVLiveViewPage* page : pagesNamed<KVLiveViewPage>(kLiveViewPage)) {
        for (KVLiveTile* tile : page->liveTiles()) {
            KVGroupChannel* channel = tile ? tile->channel() : nullptr;
            if (!channel || channel->device != device)
                continue;
            // Letters are only added below, so the old ones go first; otherwise a letter would
            // stay lit after its cause had ended.
            clearStatusLetters(tile);
            const int n = channel->NO;
            // The record describes 32 channels; a later channel shows no letters rather than
            // those of another channel.
            if (n >= kStatusChannels)
                continue;
            const int code = status.channelCodes[n];

            if (fostrel) {
                // The value picks a combination and is not a bit mask: 0 shows none, 1 P, 2 O, 3
                // A, 4 P and O, 5 P and A, 6 O and A, 7 all three. A value above 7 leaves them
                // off, as cleared.
                const int letters = status.channelLetters[n];
                static constexpr bool kShowP[8] = { false, true, false, false, true, true, false, true };
                static constexpr bool kShowO[8] = { false, false, true, false, true, false, true, true };
                static constexpr bool kShowA[8] = { false, false, false, true, false, true, true, true };
                if (letters <= 7) {
                    tile->setOsdStatus(kLetterP, kShowP[letters], 4, 0);
                    tile->setOsdStatus(kLetterA, kShowA[letters], 5, 0);
                    tile->setOsdStatus(kLetterO, kShowO[letters], 6, 0);
                }
            }
            if (code == 3 || code == 5)
                tile->setOsdStatus(kLetterM, true, 3, 1);
            // Comes after the code check on purpose: when both apply, the later call's last
            // argument 0 replaces the 1. For channel 5 the bit tested is 0x20; n is below 32 here,
            // so the shift stays within the mask.
            if (motionMask & (1u << n))
                tile->setOsdStatus(kLetterM, true, 3, 0);
            if (fostrel) {
                if (code == 4 || code == 5)
                    tile->setOsdStatus(kLetterI, true, 2, 1);
                if (code == 1)
                    tile->setOsdStatus(kLetterR, true, 1, 1);
                if (inputMask & (1u << n))
                    tile->setOsdStatus(kLetterI, true, 2, 0);
                // The record has this value for channel 0 only, so H can appear only on tiles of
                // that channel, and does so whenever the value is not 1.
                if (n == 0)
                    tile->setOsdStatus(kLetterH, status.channel0Health != 1, 0, 1);
            }
        }
    }
}

void DevMsgDistributor::addUpgradeDevice(KVDevice* device)
{
    if (KVUpgradeList* list = KVUpgradeList::list(true))
        list->addDevice(device);
}

void DevMsgDistributor::addAndStartUpgrade(KVDevice* device)
{
    if (KVUpgradeList* list = KVUpgradeList::list(true)) {
        // The device is added before the start, so that the run started next includes it.
        list->addDevice(device);
        list->startUpgradeNow();
    }
}

void DevMsgDistributor::updateUpgrade(KVDevice* device, int state, int percent, bool remove)
{
    // Removing a device from a list that was never shown must not create it.
    if (KVUpgradeList* list = KVUpgradeList::list(!remove))
        list->updateProgress(device, state, percent, remove);
}

void DevMsgDistributor::stopMainStreamViews(KVDevice* device)
{
    if (!device)
        return;
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showMessage(device->Name + KVLanguage::text(kTextMainStreamStopped));
    for (KVLiveViewPage* page : pagesNamed<KVLiveViewPage>(kLiveViewPage)) {
        for (KVLiveTile* tile : page->liveTiles()) {
            KVGroupChannel* channel = tile ? tile->channel() : nullptr;
            // Only tiles showing stream type 0 of this device are stopped; tiles with its other
            // streams keep running.
            if (channel && channel->StreamType == 0 && channel->device == device)
                tile->stopPreview();
        }
        page->hideControlBar();
        page->updatePageInfo();
        page->syncGroupTree();
    }
    // stopPlayback() is not told a device, so each playback page found is stopped as a whole.
    for (KVPlaybackPage* page : pagesNamed<KVPlaybackPage>(kPlaybackPage))
        page->stopPlayback();
}

void DevMsgDistributor::stopRemotePlayback()
{
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showMessage(KVLanguage::text(kTextRemotePlaybackStopped));
    for (KVPlaybackPage* page : pagesNamed<KVPlaybackPage>(kPlaybackPage)) {
        page->stopBusyDownloads();
        page->stopPlayback();
    }
}

// ---------------------------------------------------------------------------------------------
// Busy checks

bool DevMsgDistributor::isChannelBusy(KVGroupChannel* channel) const
{
    return channel && (isBusyState(channel->previewState()) || isBusyState(channel->playbackState()));
}

bool DevMsgDistributor::isGroupDeviceBusy(KVGroupDevice* groupDevice) const
{
    if (!groupDevice)
        return false;
    const auto& channels = groupDevice->channels();
    return std::any_of(
        channels.begin(), channels.end(), [this](KVGroupChannel* channel) { return isChannelBusy(channel); });
}

bool DevMsgDistributor::isGroupDeviceChannelBusy(
    KVGroupDevice* groupDevice, qint64 realDeviceId, int channel) const
{
    if (!groupDevice)
        return false;
    for (KVGroupChannel* item : groupDevice->channels()) {
        // The number counts only together with the real device's ID, since a virtual placement can
        // hold the same channel number from different devices. Channels without a device are
        // passed over.
        if (item->device && item->device->ID == realDeviceId && item->NO == channel && isChannelBusy(item))
            return true;
    }
    return false;
}

// deviceId selects the placements, realDeviceId the device behind the channel. For a virtual
// device they differ: placements of device 7 may show channel 2 of device 3, which is asked for as
// (7, 3, 2).
bool DevMsgDistributor::isDeviceChannelBusy(qint64 deviceId, qint64 realDeviceId, int channel) const
{
    QList<KVGroupDevice*> groupDevices;
    groupDevicesById(deviceId, &groupDevices);
    return std::any_of(groupDevices.begin(), groupDevices.end(), [&](KVGroupDevice* groupDevice) {
        return isGroupDeviceChannelBusy(groupDevice, realDeviceId, channel);
    });
}

bool DevMsgDistributor::isDeviceIdBusy(qint64 deviceId) const
{
    QList<KVGroupDevice*> groupDevices;
    groupDevicesById(deviceId, &groupDevices);
    return std::any_of(groupDevices.begin(), groupDevices.end(),
        [this](KVGroupDevice* groupDevice) { return isGroupDeviceBusy(groupDevice); });
}

bool DevMsgDistributor::isDeviceBusy(KVDevice* device)
{
    QList<KVGroupDevice*> groupDevices;
    // Looks at the same placements as closeDeviceViews(), so after a busy answer that function
    // reaches the views that caused it.
    groupDevicesOf(device, &groupDevices, false);
    return std::any_of(groupDevices.begin(), groupDevices.end(),
        [this](KVGroupDevice* groupDevice) { return isGroupDeviceBusy(groupDevice); });
}

bool DevMsgDistributor::isGroupBusy(KVGroup* group) const
{
    if (!group)
        return false;
    const auto& groupDevices = group->groupDevices();
    return std::any_of(groupDevices.begin(), groupDevices.end(),
        [this](KVGroupDevice* groupDevice) { return isGroupDeviceBusy(groupDevice); });
}

QList<KVGroup*> DevMsgDistributor::busyGroups() const
{
    QList<KVGroup*> busy;
    if (KVGroupsModel* model = groupsModel()) {
        for (KVGroup* group : model->groups()) {
            if (isGroupBusy(group))
                busy << group;
        }
    }
    return busy;
}

// ---------------------------------------------------------------------------------------------
// Closing views

void DevMsgDistributor::closeChannelViews(KVGroupChannel* channel)
{
    if (!channel)
        return;
    // Live tiles are found through the lookup, not through the pages, so a preview is stopped even
    // when there is no page registry and the function returns below.
    if (KVLivePreviewLookup* lookup = KVLivePreviewLookup::instance()) {
        if (KVLiveTile* tile = lookup->findPreview(channel))
            tile->stopPreview();
    }
    KVViewPages* pages = KVViewPages::instance();
    if (!pages)
        return;
    for (QObject* page : pages->pages()) {
        if (!page)
            continue;
        const QString name = page->objectName();
        if (name == QLatin1String(kPlaybackPage)) {
            if (auto* playback = dynamic_cast<KVPlaybackPage*>(page))
                playback->stopChannel(channel);
        } else if (name == QLatin1String(kLocalPlaybackPage)) {
            if (auto* local = dynamic_cast<KVLocalPlaybackPage*>(page))
                local->closeChannel(channel);
        }
    }
}

void DevMsgDistributor::closeGroupDeviceViews(KVGroupDevice* groupDevice)
{
    if (!groupDevice)
        return;
    // A copy: closing a view must not change the list being walked.
    const QList<KVGroupChannel*> channels = groupDevice->channels();
    for (KVGroupChannel* channel : channels)
        closeChannelViews(channel);
}

void DevMsgDistributor::closeDeviceViews(KVDevice* device)
{
    QList<KVGroupDevice*> groupDevices;
    groupDevicesOf(device, &groupDevices, false);
    for (KVGroupDevice* groupDevice : std::as_const(groupDevices))
        closeGroupDeviceViews(groupDevice);
}

void DevMsgDistributor::closeGroupViews(KVGroup* group)
{
    if (!group)
        return;
    // Copied for the same reason as the channel list above: closing views may reach back into the
    // tree while this loop runs.
    const QList<KVGroupDevice*> groupDevices = group->groupDevices();
    for (KVGroupDevice* groupDevice : groupDevices)
        closeGroupDeviceViews(groupDevice);
}

void DevMsgDistributor::closeVirtualChannelViews(qint64 virtualDeviceId, qint64 virtualChannelId)
{
    if (virtualDeviceId == -1 || virtualChannelId == -1)
        return;
    KVGroupsModel* model = groupsModel();
    if (!model)
        return;
    // Matching channels are collected first and closed afterwards, so no view closes while the
    // model's own lists are being walked.
    QList<KVGroupChannel*> channels;
    for (KVGroup* group : model->groups()) {
        for (KVGroupDevice* groupDevice : group->groupDevices()) {
            if (!groupDevice->isVirtual() || groupDevice->DeviceID != virtualDeviceId)
                continue;
            for (KVGroupChannel* channel : groupDevice->channels()) {
                // Both conditions are needed: VirtualChID is compared only for channels marked as
                // belonging to a virtual device.
                if (channel->inVirtualDevice && channel->VirtualChID == virtualChannelId)
                    channels << channel;
            }
        }
    }
    for (KVGroupChannel* channel : std::as_const(channels))
        closeChannelViews(channel);
}

// ---------------------------------------------------------------------------------------------
// Sound of the tiles

void DevMsgDistributor::openSound(KVAdapterHandle handle, int port, int mode)
{
    QKVAdapterPlayOpenSound(handle, port, mode, 0);
    KVAppSettings* s = settings();
    // Missing settings count as one sound at a time. The new sound is already open at this point,
    // which is why its tile must not yet listen to closeSoundRequest().
    if (!s || !s->enableMultiSound.boolValue())
        closeAllSound();
}

void DevMsgDistributor::closeAllSound()
{
    // With direct connections the tiles have closed their audio when emit returns, so the buttons
    // updated next show the new state.
    emit closeSoundRequest();
    for (KVLiveViewPage* page : pagesNamed<KVLiveViewPage>(kLiveViewPage))
        page->updateSoundButton();
}

// ---------------------------------------------------------------------------------------------
// Screen tour

void DevMsgDistributor::startScreenSwitch(int milliseconds)
{
    // Whole seconds only, rounded down: 5999 gives 5, and 999 gives 0, which leaves everything
    // unchanged.
    const int interval = milliseconds / 1000;
    if (interval <= 0)
        return;
    m_tourInterval = interval;
    m_tourCountdown = interval;
    // Starting an active timer begins its second afresh, so a restarted tour gets a full first
    // tick.
    m_tourTimer->start();
    emit syncAllScreenSwitchRequest();
}

void DevMsgDistributor::stopScreenSwitch()
{
    if (m_tourTimer->isActive())
        m_tourTimer->stop();
    // Sent even if no tour was running. A tick can send 0 as a real countdown value, so -1 is free
    // to mean that there is no tour.
    emit screenSwitchRemainTick(-1);
}

bool DevMsgDistributor::isScreenSwitchRunning() const
{
    return m_tourTimer->isActive();
}

void DevMsgDistributor::processScreenSwitch()
{
    --m_tourCountdown;
    emit screenSwitchRemainTick(m_tourCountdown);
    // With an interval of 3 the ticks report 2, 1, 0, and the switch is requested together with 0;
    // the next tick reports 2 again.
    if (m_tourCountdown <= 0) {
        // Reset before the request goes out, so a receiver that restarts the tour with another
        // interval does not have its countdown overwritten.
        m_tourCountdown = m_tourInterval;
        emit multiScreenSwitchRequest();
    }
}
