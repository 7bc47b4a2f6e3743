/*
 * Keeps one recorder's connection and its per-device state: login, account rights, channel status,
 * the members of a virtual device and the analytics shapes. openConnection starts a session with
 * the device library, whose reports return through customEvent and are split there into connection
 * states, device messages and notices. A login loads the device information, which sets the
 * channel count, decides whether a status table exists and subscribes to further reports. Edits to
 * virtual devices go to the database first and change the objects only after the commit. The
 * analytics shapes are shared with the render thread, so m_mutex guards them.
 */
#include "devices/kvdevice.h"

#include "common/kvappsettings.h"
#include "common/kvdatabase.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/kvalarmrecordreader.h"
#include "devices/kvdevicealarmactions.h"
#include "devices/kvdeviceconfig.h"
#include "devices/kvdevicelistrouter.h"
#include "devices/kvdevicerecordhooks.h"
#include "devices/kvdevicerouter.h"
#include "devices/kvdevicetable.h"
#include "devices/kvinanalysis.h"
#include "devices/kvupgradedetectpage.h"
#include "devices/kvvirtualchannel.h"
#include "devices/kvvirtualchanneltable.h"
#include "platform/adapter/qkvosadapter.h"
#include "widgets/model_msghelper.h"

#include <QLoggingCategory>
#include <QMutexLocker>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

Q_LOGGING_CATEGORY(lcDevices, "kv.devices")

static_assert(sizeof(KVDeviceInfo) == KVDevice::DeviceInfoSize);

namespace {

// Note after the device name when the library refuses to start a connection.
constexpr int kTextConnectionNotStarted = 435;
// No device report comes anywhere near this; a larger length is a broken event.
constexpr int kMaxPayload = 16 * 1024 * 1024;

KVAppSettings* editions()
{
    return Model_ServiceLocator::appSettings();
}

// Takes a pointer to one of the settings' bool members, so one helper serves each edition flag.
// Without settings the answer is false, as if the edition were not set.
bool isEdition(bool KVAppSettings::*flag)
{
    KVAppSettings* settings = editions();
    return settings && settings->*flag;
}

// Can be null, so callers test the result before each use.
KVDeviceRouter* router()
{
    return KVDeviceRouter::instance();
}

// Works at unaligned addresses and on hosts of either byte order. The caller must have checked
// that two bytes are there.
qint16 readInt16(const char* p)
{
    return qFromLittleEndian<qint16>(p);
}

qint32 readInt32(const char* p)
{
    return qFromLittleEndian<qint32>(p);
}

// Cuts toward zero, then limits: -1.7 gives -1 and 40000 gives 32767. Casting an out-of-range
// double straight to qint16 would be undefined.
qint16 clampToInt16(double value)
{
    const double truncated = std::trunc(value);
    return static_cast<qint16>(std::clamp(truncated, double(std::numeric_limits<qint16>::min()),
                                          double(std::numeric_limits<qint16>::max())));
}

} // namespace

KVDevice::KVDevice(QObject* parent)
    : KVModel_Base(DeviceKind, parent)
{
    m_reconnectTimer.setSingleShot(true);
    // The QObject:: prefix is needed because KVDevice has a connect() of its own, which hides the
    // one from Qt.
    QObject::connect(&m_reconnectTimer, &QTimer::timeout, this, [this] {
        // Tested when the timer fires, not when it is started: the device may have been opened in
        // the meantime.
        if (loginState == DEV_LOGOUT)
            openConnection();
    });
}

KVDevice::~KVDevice()
{
    freeStatusTable();
    for (KVVirtualChannel* channel : std::as_const(m_virtualChannels)) {
        channel->setParent(nullptr);
        delete channel;
    }
    m_virtualChannels.clear();
    clearAnalysis();
}

KVDevice& KVDevice::operator=(const KVDevice& other)
{
    assign(other);
    return *this;
}

// Copies settings and session state alike, so the copy carries the same library handles and opens
// no connection of its own. The analytics shapes and the reconnect timer are left as they are.
void KVDevice::assign(const KVDevice& other)
{
    if (this == &other)
        return;
    ID = other.ID;
    Name = other.Name;
    Address = other.Address;
    DeviceID = other.DeviceID;
    IDType = other.IDType;
    Port = other.Port;
    User = other.User;
    Password = other.Password;
    ChannelNum = other.ChannelNum;
    // Each atomic is loaded separately. State and handle are therefore not one snapshot if another
    // thread changes them during the copy.
    loginState = other.loginState.load();
    m_handle = other.m_handle.load();
    subscribeCount = other.subscribeCount;
    m_accountRights = other.m_accountRights;
    talkHandle = other.talkHandle;
    infoFlag = other.infoFlag;
    deviceType = other.deviceType;
    capabilityA = other.capabilityA;
    capabilityB = other.capabilityB;
    hasExtraStatus = other.hasExtraStatus;
    hasFirmwareNotice = other.hasFirmwareNotice;
    IsVirtualDevice = other.IsVirtualDevice;
    channelsEdited = other.channelsEdited;
    renamePending = other.renamePending;
    pendingDelete = other.pendingDelete;
    maxVirtualChannels = other.maxVirtualChannels;
    pendingName = other.pendingName;
    // No percentage equals -1, so the first progress report after the copy counts as new, even one
    // of 0 percent.
    lastUpgradeProgress = -1;

    // The status table exists only for kind-3 devices; the copy follows the source.
    if (other.deviceType == 3 && other.m_hasStatusTable) {
        m_channelStatus = other.m_channelStatus;
        m_hasStatusTable = true;
    } else {
        freeStatusTable();
    }

    // With equal counts the member objects are reused and pointers to them stay valid. With
    // different counts they are all replaced, and pointers held elsewhere become dangling.
    if (m_virtualChannels.size() != other.m_virtualChannels.size()) {
        for (KVVirtualChannel* channel : std::as_const(m_virtualChannels)) {
            channel->setParent(nullptr);
            delete channel;
        }
        m_virtualChannels.clear();
        for (int i = 0; i < other.m_virtualChannels.size(); ++i)
            m_virtualChannels.append(new KVVirtualChannel);
    }
    for (int i = 0; i < m_virtualChannels.size(); ++i)
        *m_virtualChannels[i] = *other.m_virtualChannels[i];
}

// DEV_OFFLINE also covers a connection that has started but not logged in yet, because
// openConnection sets that state. An unknown status gives an empty text.
QString KVDevice::statusText(int status)
{
    switch (status) {
    case DEV_LOGIN:
        return KVLanguage::text(432);
    case DEV_LOGOUT:
        return KVLanguage::text(433);
    case DEV_OFFLINE:
        return KVLanguage::text(434);
    default:
        return QString();
    }
}

// The offsets count from the start of the rights block, which is copied from byte 120 of the
// device information. The type 2 mask at offset 16 is therefore byte 136 there.
bool KVDevice::accountChannelRight(unsigned rightType, int channel) const
{
    // Masks at 4, 8, 16, 12 with their valid bytes at 20, 21, 23, 22 for types 0, 1, 2, 3.
    static constexpr int maskOffset[] = {4, 8, 16, 12};
    static constexpr int validOffset[] = {20, 21, 23, 22};
    if (rightType > 3 || channel < 0 || channel >= FlaggedChannels)
        return false;
    // A zero valid byte refuses this right for every channel, whatever the mask holds.
    if (m_accountRights[validOffset[rightType]] == 0)
        return false;
    // Bit n stands for channel n: a mask of 5 grants channels 0 and 2 and refuses channel 1.
    const quint32 mask = qFromLittleEndian<quint32>(m_accountRights.data() + maskOffset[rightType]);
    return (mask >> channel) & 1u;
}

int KVDevice::alarmSoundFlag(int channel) const
{
    if (channel < 0 || channel >= FlaggedChannels)
        return 0;
    return alarmSoundFlags[channel];
}

// Bits are only added, so several reasons can be set on one channel: 1 and then 4 leaves 5.
void KVDevice::addAlarmSoundFlag(int channel, int bits)
{
    if (channel < 0 || channel >= FlaggedChannels)
        return;
    alarmSoundFlags[channel] |= bits;
}

// The pointer leads into the table itself. It must not be kept across resizeStatusTable,
// freeStatusTable or assign, which can move or drop the entries.
KVChannelStatusEntry* KVDevice::statusEntry(int channel)
{
    if (!m_hasStatusTable || channel < 0 || channel >= m_channelStatus.size())
        return nullptr;
    return &m_channelStatus[channel];
}

const KVChannelStatusEntry* KVDevice::statusEntry(int channel) const
{
    if (!m_hasStatusTable || channel < 0 || channel >= m_channelStatus.size())
        return nullptr;
    return &m_channelStatus[channel];
}

void KVDevice::resizeStatusTable(int channels)
{
    // Entries of channels that stay keep what the device reported; new ones start zeroed until
    // the next status table arrives.
    KVChannelStatusEntry zero;
    std::memset(&zero, 0, sizeof zero);
    // A negative count is taken as 0. The zeroed entry fills only the places that are new.
    m_channelStatus.resize(std::max(channels, 0), zero);
    // Set even for zero channels: the flag says that the device has a table, not that the table
    // holds entries.
    m_hasStatusTable = true;
}

void KVDevice::freeStatusTable()
{
    m_channelStatus.clear();
    // clear() alone may keep the memory reserved; squeeze() gives it back.
    m_channelStatus.squeeze();
    m_hasStatusTable = false;
}

// ---------------------------------------------------------------------------------------------
// Virtual-device member channels

KVVirtualChannel* KVDevice::virtualChannelAt(int position) const
{
    if (position < 0 || position >= m_virtualChannels.size())
        return nullptr;
    return m_virtualChannels.at(position);
}

// Members without a row all carry ID -1, so only the id of a stored member picks out one of them.
KVVirtualChannel* KVDevice::virtualChannelById(qint64 id) const
{
    for (KVVirtualChannel* channel : m_virtualChannels) {
        if (channel->ID == id)
            return channel;
    }
    return nullptr;
}

// Only unlinks the member: the object is not deleted and its row is not touched. A caller that
// still needs the object must fetch it with virtualChannelAt first.
void KVDevice::removeVirtualChannelAt(int position)
{
    if (position < 0 || position >= m_virtualChannels.size())
        return;
    m_virtualChannels.removeAt(position);
    // The count is unsigned, so stepping below zero would wrap to a huge number of channels.
    if (ChannelNum > 0)
        --ChannelNum;
}

void KVDevice::setVirtualChannelMarked(int position, bool marked)
{
    if (KVVirtualChannel* channel = virtualChannelAt(position))
        channel->markedForRemoval = marked;
}

// The list owns its members, and the destructor deletes them. The former parent is therefore
// detached, and a pointer already in the list is ignored, or it would be counted and deleted
// twice.
void KVDevice::appendVirtualChannel(KVVirtualChannel* channel)
{
    if (!channel || m_virtualChannels.contains(channel))
        return;
    channel->setParent(nullptr);
    m_virtualChannels.append(channel);
    ++ChannelNum;
}

// Adds one channel of the source, or with channel -1 each one not yet present, in memory only.
// Returns the number added, or -1 for no source or a bad channel, -2 when this device is full, -3
// when the source has nothing left to add and -4 when the channel is already a member.
int KVDevice::addVirtualChannels(KVDevice* source, int channel, quint64* addedMask)
{
    if (!source)
        return -1;
    if (m_virtualChannels.size() >= maxVirtualChannels)
        return -2;

    // Channel numbers of the source beyond 63 cannot be told apart in the mask; a virtual
    // device holds at most 64 members anyway.
    const int sourceChannels = int(std::min<unsigned>(source->ChannelNum, 64));
    // One bit for each source channel that is already a member: channels 0 and 3 give 9.
    quint64 present = 0;
    for (const KVVirtualChannel* member : std::as_const(m_virtualChannels)) {
        if (member->RealDeviceID == source->ID && member->ChannelNo >= 0 && member->ChannelNo < 64)
            present |= quint64(1) << member->ChannelNo;
    }
    if (std::popcount(present) >= sourceChannels)
        return -3;

    quint64 localMask = 0;
    // New bits are OR-ed into the caller's mask, and the all-channels path returns the bit count
    // of the whole mask. The mask must therefore be 0 on entry for the result to count new members
    // only.
    quint64& added = addedMask ? *addedMask : localMask;
    auto addOne = [&](int number) {
        auto* member = new KVVirtualChannel;
        member->ChannelNo = number;
        member->VirtualDeviceID = ID;
        member->RealDeviceID = source->ID;
        member->realDevice = source;
        m_virtualChannels.append(member);
        ++ChannelNum;
        added |= quint64(1) << number;
    };

    if (channel == -1) {
        // With a source of 4 channels of which channel 1 is present, this adds 0, 2 and 3, leaves
        // the mask at 13 and returns 3. With only two places free it stops after 0 and 2 and
        // returns 2.
        for (int j = 0; j < sourceChannels && m_virtualChannels.size() < maxVirtualChannels; ++j) {
            if (!(present & (quint64(1) << j)))
                addOne(j);
        }
        return std::popcount(added);
    }

    if (channel < 0 || channel >= sourceChannels)
        return -1;
    if (present & (quint64(1) << channel))
        return -4;
    addOne(channel);
    return 1;
}

void KVDevice::removeMarkedVirtualChannels()
{
    // The index moves on only when the member stays. dropVirtualChannel shortens the list, so the
    // next member is then already at position i.
    for (int i = 0; i < m_virtualChannels.size();) {
        KVVirtualChannel* member = m_virtualChannels.at(i);
        if (!member->markedForRemoval) {
            ++i;
            continue;
        }
        // A member whose row cannot be deleted stays, unmarked: otherwise it would vanish from
        // the list only to come back from the table at the next start. What depends on the
        // channel (alarm actions, tree items, local recording) goes only with its row.
        if (!KVVirtualChannelTable().remove(member)) {
            member->markedForRemoval = false;
            ++i;
            continue;
        }
        dropVirtualChannel(member);
    }
}

void KVDevice::dropVirtualChannel(KVVirtualChannel* member)
{
    // Stopped here as well as by the tree: a channel showing the member in no tree (or with
    // no tree at all) would otherwise keep recording a member that is gone.
    if (KVDeviceAlarmActions* alarms = KVDeviceAlarmActions::instance())
        alarms->stopVirtualChannelAlarmActions(member->ID);
    if (KVDeviceRouter* r = router())
        r->virtualChannelRemoved(this, member);
    // The alarm actions and the tree were told while the member still existed. It leaves the list
    // before it is deleted, so the list never holds a dangling pointer; the caller's pointer is
    // invalid afterwards.
    m_virtualChannels.removeAll(member);
    member->setParent(nullptr);
    delete member;
    if (ChannelNum > 0)
        --ChannelNum;
}

// Makes each member's position in the edited list its RowNo: new members get a row, stored ones
// are updated only if they moved. A stored id that this device does not hold is skipped. Runs
// inside the caller's transaction and notes its changes in inserted and moved, so that
// undoVirtualChannelRows can take them back.
bool KVDevice::storeVirtualChannelRows(KVDevice* edited, QList<KVVirtualChannel*>* inserted,
                                       QList<QPair<KVVirtualChannel*, int>>* moved)
{
    const QList<KVVirtualChannel*>& editedList = edited->m_virtualChannels;
    KVVirtualChannelTable table;
    for (int i = 0; i < editedList.size(); ++i) {
        KVVirtualChannel* member = editedList.at(i);
        if (member->ID == -1) {
            member->RowNo = i;
            member->VirtualDeviceID = ID;
            if (!table.insert(member))
                return false;
            *inserted << member;
        } else if (KVVirtualChannel* kept = virtualChannelById(member->ID)) {
            // With stored order A, B, C and edited order A, C, B, A is left alone, C goes from 2
            // to 1 and B from 1 to 2, so two rows are written.
            if (kept->RowNo != i) {
                *moved << qMakePair(kept, kept->RowNo);
                // The old number has to be noted before this line, or a failed edit could not
                // restore it. It is noted even if the update below fails.
                kept->RowNo = i;
                if (!table.updateRowNo(kept))
                    return false;
            }
        }
    }
    return true;
}

// Puts back only the objects; the rollback takes care of the rows. With ID -1 a member counts as
// new again, so a second attempt inserts it once more.
void KVDevice::undoVirtualChannelRows(const QList<KVVirtualChannel*>& inserted,
                                      const QList<QPair<KVVirtualChannel*, int>>& moved)
{
    for (KVVirtualChannel* member : inserted)
        member->ID = -1;
    for (const auto& [member, rowNo] : moved)
        member->RowNo = rowNo;
}

// Runs the before step, the member rows and the after step in one transaction. On false, the row
// numbers and ids in memory are as they were, and the pointers in inserted must not be treated as
// stored.
bool KVDevice::storeVirtualEdit(KVDevice* edited, QList<KVVirtualChannel*>* inserted,
                                const std::function<bool()>& before, const std::function<bool()>& after)
{
    KVDatabase db;
    const bool begun = db.beginTransaction();
    QList<QPair<KVVirtualChannel*, int>> moved; // stored members and their RowNo before
    // The && chain stops at the first refusal, so no later step runs on a transaction that is
    // already lost.
    const bool stored = begun && (!before || before()) && storeVirtualChannelRows(edited, inserted, &moved)
        && (!after || after());
    // A refused commit falls through to the same rollback and undo as a refused step.
    if (stored && db.commitTransaction())
        return true;
    if (begun)
        db.rollbackTransaction();
    undoVirtualChannelRows(*inserted, moved);
    return false;
}

// Moves the stored new members from the edited copy into this device, which owns them from then
// on. Call it only after storeVirtualEdit succeeded.
void KVDevice::takeVirtualChannels(KVDevice* edited, const QList<KVVirtualChannel*>& inserted)
{
    QList<KVVirtualChannel*>& editedList = edited->m_virtualChannels;
    for (int i = 0; i < editedList.size(); ++i) {
        KVVirtualChannel* member = editedList.at(i);
        if (!inserted.contains(member))
            continue;
        member->handedOver = true;
        member->setParent(nullptr);
        // The position in the edited list can lie past the end of this one, so it is capped. The
        // final sort by RowNo settles the order.
        m_virtualChannels.insert(std::min<qsizetype>(i, m_virtualChannels.size()), member);
        ++ChannelNum;
    }
    // Taken out in one pass after the loop, because erasing inside it would shift the positions
    // used for inserting. A member left in both lists would be deleted by both devices.
    editedList.erase(std::remove_if(editedList.begin(), editedList.end(),
                                    [](KVVirtualChannel* member) { return member->handedOver; }),
                     editedList.end());
    for (KVVirtualChannel* member : std::as_const(m_virtualChannels))
        member->handedOver = false;
    // Members that only changed their place keep list order = RowNo order.
    std::stable_sort(m_virtualChannels.begin(), m_virtualChannels.end(),
                     [](const KVVirtualChannel* a, const KVVirtualChannel* b) { return a->RowNo < b->RowNo; });
}

// Stores additions and the new order only; members marked for removal are left to
// applyVirtualEdits or removeMarkedVirtualChannels. Passing the device itself or null counts as
// success with nothing to do.
bool KVDevice::saveVirtualChannels(KVDevice* edited)
{
    if (!edited || edited == this)
        return true;

    // The rows first, all of them or none; the members move only once they are stored. A member
    // kept here without its row would count in ChannelNum now and be gone at the next start.
    QList<KVVirtualChannel*> inserted;
    if (!storeVirtualEdit(edited, &inserted, {}, {})) {
        qCWarning(lcDevices) << "virtual device members not stored:" << Name;
        return false;
    }
    takeVirtualChannels(edited, inserted);
    return true;
}

// Combines removals, additions, order and name into one edit that is stored whole or not at all.
// Removal marks are read from this device's own members, not from the edited copy. Unlike
// saveVirtualChannels, it returns false for null or for the device itself.
bool KVDevice::applyVirtualEdits(KVDevice* edited)
{
    if (!edited || edited == this)
        return false;
    QList<KVVirtualChannel*> removed;
    for (KVVirtualChannel* member : std::as_const(m_virtualChannels)) {
        if (member->markedForRemoval)
            removed << member;
    }
    // A pending name equal to the current one needs no write, so it cannot make the edit fail.
    const bool rename = renamePending && pendingName != Name;

    // Every row first, in one transaction: a removal stored while the additions, the order or
    // the name were refused would leave a device the operator never asked for.
    const auto removeRows = [&removed] {
        KVVirtualChannelTable table;
        // Stops at the first row that cannot be deleted; the rollback then brings back those
        // deleted before it.
        return std::all_of(removed.cbegin(), removed.cend(),
                           [&table](KVVirtualChannel* member) { return table.remove(member); });
    };
    // renameDevice reports success as 0. With no rename wanted the step counts as done.
    const auto renameRow = [this, rename] {
        return !rename || KVDeviceTable().renameDevice(this, pendingName) == 0;
    };
    QList<KVVirtualChannel*> inserted;
    if (!storeVirtualEdit(edited, &inserted, removeRows, renameRow)) {
        qCWarning(lcDevices) << "virtual device edit not stored:" << Name;
        return false;
    }

    // Runs only after the commit, so nothing is torn down for an edit that was refused. It walks
    // the separate list because dropVirtualChannel changes m_virtualChannels.
    for (KVVirtualChannel* member : std::as_const(removed))
        dropVirtualChannel(member);
    takeVirtualChannels(edited, inserted);
    if (rename) {
        // The router gets the new name while Name still holds the old one.
        if (KVDeviceRouter* r = router())
            r->renameDeviceItems(this, pendingName);
        Name = pendingName;
    }
    return true;
}

// Replaces all members with those from the table, so earlier member pointers become invalid.
// ChannelNum is taken from the rows found, not from its former value.
void KVDevice::loadVirtualChannels()
{
    if (!IsVirtualDevice)
        return;
    for (KVVirtualChannel* channel : std::as_const(m_virtualChannels)) {
        channel->setParent(nullptr);
        delete channel;
    }
    m_virtualChannels = KVVirtualChannelTable().channelsOfDevice(this);
    ChannelNum = unsigned(m_virtualChannels.size());
}

// Brings the objects in line with the list order but writes no rows.
void KVDevice::renumberVirtualChannels()
{
    for (int i = 0; i < m_virtualChannels.size(); ++i) {
        m_virtualChannels[i]->RowNo = i;
        m_virtualChannels[i]->VirtualDeviceID = ID;
    }
}

void KVDevice::closeVirtualChannelViews(qint64 virtualChannelId)
{
    if (loginState == DEV_LOGOUT)
        return;
    if (KVDeviceListRouter* views = KVDeviceListRouter::instance())
        views->closeVirtualChannelViews(ID, virtualChannelId);
}

// The database goes first: if it refuses, both the tree and Name keep the old name. renamePending
// is neither tested nor cleared here.
void KVDevice::applyPendingName()
{
    if (pendingName == Name)
        return;
    if (KVDeviceTable().renameDevice(this, pendingName) != 0)
        return;
    if (KVDeviceRouter* r = router())
        r->renameDeviceItems(this, pendingName);
    Name = pendingName;
}

// ---------------------------------------------------------------------------------------------
// Analytics shapes

void KVDevice::clearAnalysis()
{
    // The render thread may be copying shapes out of these entries, so they are deleted only under
    // the lock.
    QMutexLocker locker(&m_mutex);
    qDeleteAll(m_analysis);
    m_analysis.clear();
}

// True means that the channel has an entry, which may hold only shapes of the other kind. With a
// channel out of range the output lists keep their old content; with a valid channel they are
// cleared first.
bool KVDevice::analysisLines(unsigned channel, QVector<PeaLineShape>* lines, QVector<PeaPerimeterShape>* perimeters)
{
    // Runs on the render thread: the channel count is read in one atomic step.
    if (channel >= ChannelNum.load())
        return false;
    if (lines)
        lines->clear();
    if (perimeters)
        perimeters->clear();
    QMutexLocker locker(&m_mutex);
    // value() gives null for a channel without an entry and, unlike operator[], does not insert
    // one.
    KVInAnalysis* entry = m_analysis.value(int(channel));
    if (!entry)
        return false;
    // Copied while the lock is held, because the next analytics message may change or delete the
    // entry.
    entry->peaShapes(lines, perimeters);
    return true;
}

// Works like analysisLines, but for the area shapes.
bool KVDevice::analysisObjects(unsigned channel, QVector<OscAreaShape>* areas)
{
    if (channel >= ChannelNum.load())
        return false;
    if (areas)
        areas->clear();
    QMutexLocker locker(&m_mutex);
    KVInAnalysis* entry = m_analysis.value(int(channel));
    if (!entry)
        return false;
    entry->oscShapes(areas);
    return true;
}

// Replaces each channel's lines and perimeters with those of the message. A block starts with an
// enable byte, followed by one byte each for the rules in use, their kind and their direction; a
// channel that is switched off ends with no lines.
void KVDevice::readPeaShapes(const void* payload, int length)
{
    const int channels = int(ChannelNum);
    // One test covers the blocks of all channels, so the loop needs no further bounds checks. The
    // product is 64 bits wide so that it cannot overflow an int.
    if (!payload || channels <= 0 || length < 0 || qint64(length) < qint64(channels) * PeaBlockSize)
        return;
    const char* data = static_cast<const char*>(payload);
    for (int c = 0; c < channels; ++c) {
        const char* block = data + qint64(c) * PeaBlockSize;
        QVector<PeaLineShape> lines;
        QVector<PeaPerimeterShape> perimeters;
        bool found = false;
        if (block[0] != 0) {
            const quint8 ruleMask = quint8(block[1]);
            const quint8 kindMask = quint8(block[2]);
            const quint8 directionMask = quint8(block[3]);
            for (int r = 0; r < 8; ++r) {
                if (!(ruleMask & (1u << r)))
                    continue;
                found = true;
                // Rule slots are 32 bytes each and begin at byte 8, so rule 3 is at byte 104. A
                // perimeter fills its slot with 16 values; a line uses only the first 8 bytes.
                const char* rule = block + 8 + 32 * r;
                if (kindMask & (1u << r)) {
                    PeaPerimeterShape perimeter;
                    for (int k = 0; k < 16; ++k)
                        perimeter.points[k] = readInt16(rule + 2 * k);
                    perimeters.append(perimeter);
                    continue;
                }
                const double x1 = readInt16(rule), y1 = readInt16(rule + 2);
                const double x2 = readInt16(rule + 4), y2 = readInt16(rule + 6);
                const double midX = std::trunc((x1 + x2) * 0.5);
                const double midY = std::trunc((y1 + y2) * 0.5);
                // q: three eighths of the way from start to end; the arrows are q turned a
                // quarter about the middle, one way and (two-way lines) the other.
                const double qX = std::trunc(x1 * 0.625 + x2 * 0.375);
                const double qY = std::trunc(y1 * 0.625 + y2 * 0.375);
                PeaLineShape line;
                line.startX = qint16(x1);
                line.startY = qint16(y1);
                line.endX = qint16(x2);
                line.endY = qint16(y2);
                line.midX = clampToInt16(midX);
                line.midY = clampToInt16(midY);
                // For a line from (0,0) to (80,0) the middle is (40,0) and q is (30,0). That gives
                // the arrows (40,-10) and (40,10): at right angles to the line, an eighth of its
                // length from the middle. The clamp matters for lines near the qint16 limits,
                // where an arrow can fall outside the range.
                line.arrowX = clampToInt16(midX + midY - qY);
                line.arrowY = clampToInt16(midY + qX - midX);
                if (directionMask & (1u << r)) {
                    line.secondArrowX = clampToInt16(midX + qY - midY);
                    line.secondArrowY = clampToInt16(midY + midX - qX);
                }
                lines.append(line);
            }
        }

        // Taken per channel and only after the block is decoded, so the render thread waits no
        // longer than one update.
        QMutexLocker locker(&m_mutex);
        auto it = m_analysis.find(c);
        if (it != m_analysis.end()) {
            // Both kinds of shapes share one entry. It is deleted only when neither kind is left;
            // if area shapes remain, the empty lists just clear the old lines.
            if (found || it.value()->hasOscShapes()) {
                it.value()->setPeaShapes(lines, perimeters);
            } else {
                delete it.value();
                m_analysis.erase(it);
            }
        } else if (found) {
            auto* entry = new KVInAnalysis;
            entry->setPeaShapes(lines, perimeters);
            m_analysis.insert(c, entry);
            qCDebug(lcDevices) << "Insert m_hashInAnalysisInfo" << m_analysis.size();
        }
    }
}

// The counterpart of readPeaShapes for areas: byte 1 selects the rules, and bytes 8 to 15 select
// up to four areas for each rule.
void KVDevice::readOscShapes(const void* payload, int length)
{
    const int channels = int(ChannelNum);
    if (!payload || channels <= 0 || length < 0 || qint64(length) < qint64(channels) * OscBlockSize)
        return;
    const char* data = static_cast<const char*>(payload);
    for (int c = 0; c < channels; ++c) {
        const char* block = data + qint64(c) * OscBlockSize;
        QVector<OscAreaShape> areas;
        bool found = false;
        if (block[0] != 0) {
            const quint8 ruleMask = quint8(block[1]);
            for (int r = 0; r < 8; ++r) {
                if (!(ruleMask & (1u << r)))
                    continue;
                const quint8 areaMask = quint8(block[8 + r]);
                for (int a = 0; a < 4; ++a) {
                    if (!(areaMask & (1u << a)))
                        continue;
                    // Areas take 8 bytes each from byte 16 on, four places per rule whether used
                    // or not. Rule 2, area 1 is therefore at 16 + 8 * 9 = 88.
                    const char* area = block + 16 + 8 * (4 * r + a);
                    OscAreaShape shape;
                    shape.x1 = readInt16(area);
                    shape.y1 = readInt16(area + 2);
                    shape.x2 = readInt16(area + 4);
                    shape.y2 = readInt16(area + 6);
                    areas.append(shape);
                    // Set by an area, not by the rule alone: a rule without areas does not keep an
                    // entry alive.
                    found = true;
                }
            }
        }

        QMutexLocker locker(&m_mutex);
        auto it = m_analysis.find(c);
        if (it != m_analysis.end()) {
            // The entry stays while it still holds lines or perimeters, which come in a message of
            // their own.
            if (found || it.value()->hasPeaShapes()) {
                it.value()->setOscShapes(areas);
            } else {
                delete it.value();
                m_analysis.erase(it);
            }
        } else if (found) {
            auto* entry = new KVInAnalysis;
            entry->setOscShapes(areas);
            m_analysis.insert(c, entry);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Connection

KVDevice::Handle KVDevice::connect()
{
    // The request holds bare pointers into these arrays, so they must be named variables that live
    // until the start call returns.
    const QByteArray host = Address.toLocal8Bit();
    const QByteArray user = User.toLocal8Bit();
    const QByteArray password = Password.toLocal8Bit();
    QByteArray p2pHost;
    if (IDType == 1)
        p2pHost = KVDeviceConfig::p2pServerHost(isEdition(&KVAppSettings::isGalvo)).toLocal8Bit();

    KVConnectionRequest request{};
    request.host = host.constData();
    request.port = Port;
    request.user = user.constData();
    request.password = password.constData();
    request.option1 = 1;
    request.option0 = 0;
    request.receiver = this;
    request.context = this;
    request.idType = IDType;
    // The host is filled in above for id type 1 only, so other types pass null.
    request.p2pHost = IDType == 1 ? p2pHost.constData() : nullptr;
    return QKVAdapterConnectionStartEx(&request);
}

void KVDevice::openConnection()
{
    // A connection still logging in, or lost and retried by the library, is already under way:
    // a second one would leak it, and the reports of both would reach this device.
    if (loginState == DEV_LOGIN || IsVirtualDevice || m_handle)
        return;
    // Opening now replaces a reconnect that is still waiting.
    m_reconnectTimer.stop();
    m_handle = connect();
    if (!m_handle) {
        // The library did not take the connection on, so nothing will ever report on it:
        // the device is not "connecting", it stays logged out until the user acts.
        const bool changed = loginState != DEV_LOGOUT;
        loginState = DEV_LOGOUT;
        lossNoticeArmed = false;
        showDeviceNote(kTextConnectionNotStarted);
        if (KVDeviceRouter* r = router()) {
            if (changed)
                r->refreshChannelStates(this);
            r->refreshDevice(this, false);
        }
        return;
    }
    // Starting is not yet a login. The device stays offline until KVConnLoggedIn arrives as an
    // event.
    loginState = DEV_OFFLINE;
    lossNoticeArmed = true;
    if (KVDeviceRouter* r = router())
        r->refreshDevice(this, false);
}

void KVDevice::closeConnection(bool skipRow)
{
    // Comes before the early return: a logged-out device may be waiting for its reconnect, and
    // closing it must cancel that too.
    m_reconnectTimer.stop();
    if (loginState == DEV_LOGOUT)
        return;
    if (KVDeviceRouter* r = router())
        r->closeDeviceViews(this);
    if (!IsVirtualDevice && m_handle) {
        // The talk session is stopped through the connection's handle, so it has to end before the
        // connection does.
        if (talkHandle) {
            QKVAdapterStopDualtalk(m_handle, talkHandle);
            talkHandle = nullptr;
        }
        stopConnection(m_handle);
        m_handle = nullptr;
    }
    // A virtual device has no connection to stop here, but its state, views and rows follow the
    // same path.
    loginState = DEV_LOGOUT;
    if (KVDeviceRouter* r = router()) {
        r->refreshChannelStates(this);
        r->refreshDevice(this, skipRow);
        r->updateUpgrade(this, 0, 0, true);
    }
    clearAnalysis();
}

// Also forgets what applyDeviceInfo learned from this session: the type, two capability flags and
// the status table. m_handle is not cleared here; callers do that themselves.
void KVDevice::stopConnection(Handle handle)
{
    QKVAdapterConnectionStop(handle);
    deviceType = 0;
    capabilityA = false;
    capabilityB = false;
    freeStatusTable();
}

// Besides filling info, a successful call refreshes infoFlag and the account rights. After a
// failure the previous rights stay in force.
int KVDevice::queryDeviceInfo(Handle handle, KVDeviceInfo* info)
{
    if (!info)
        return KVAdapterFailure;
    const int result = QKVAdapterGetDevInfo(handle, info, DeviceInfoSize);
    if (result == 0) {
        const auto* bytes = reinterpret_cast<const quint8*>(info);
        infoFlag = bytes[185] != 0;
        std::memcpy(m_accountRights.data(), bytes + 120, RightsBlockSize);
    }
    return result;
}

// A repeated state does nothing, so the password check below runs once per login, not once per
// report. It queries the device through m_handle, which must be set by then.
void KVDevice::setStatus(DEV_LOGIN_STATE_E state)
{
    if (loginState == state)
        return;
    loginState = state;
    if (state != DEV_LOGIN)
        return;
    if (!isEdition(&KVAppSettings::isTamsel) && !isEdition(&KVAppSettings::isObrant))
        return;
    if (!KVDeviceConfig::isFactoryDefaultPassword(Password))
        return;
    KVDeviceInfo info;
    std::memset(&info, 0, sizeof info);
    // A new password is demanded only if the stored one is a factory default and the device
    // reports a nonzero byte 173. If the information cannot be read, nothing is demanded.
    if (queryDeviceInfo(m_handle, &info) == 0 && reinterpret_cast<const quint8*>(&info)[173] != 0) {
        mustChangePassword = 1;
        passwordState = 1; // a new password is required
    }
}

// Keeps the handle, since the library may still be retrying. loginSuccessful(false) is emitted on
// each call, while the device row is refreshed only when the state changes.
void KVDevice::markOffline()
{
    if (deviceType == 3 && m_hasStatusTable) {
        for (KVChannelStatusEntry& entry : m_channelStatus)
            entry.connectionState = 0;
    }
    const bool changed = loginState != DEV_OFFLINE;
    loginState = DEV_OFFLINE;
    emit loginSuccessful(false);
    if (changed) {
        if (KVDeviceRouter* r = router())
            r->refreshDevice(this, false);
    }
}

// When the query fails, the type, rights and channel count from before stay in place.
void KVDevice::loadDeviceInfo()
{
    KVDeviceInfo info;
    std::memset(&info, 0, sizeof info);
    if (QKVAdapterGetDevInfo(m_handle, &info, DeviceInfoSize) != 0)
        return;
    applyDeviceInfo(info);
}

// The order matters: the channel count first, then the status table sized by it, then the
// subscriptions whose reports are stored in that table.
void KVDevice::applyDeviceInfo(const KVDeviceInfo& info)
{
    const auto* bytes = reinterpret_cast<const quint8*>(&info);

    infoFlag = bytes[185] != 0;
    std::memcpy(m_accountRights.data(), bytes + 120, RightsBlockSize);
    // The kind is in the low four bits: 0x23 gives 3.
    deviceType = bytes[5] & 0x0F;
    capabilityA = bytes[229] & 0x10;
    capabilityB = bytes[230] & 0x20;
    hasExtraStatus = bytes[230] & 0x40;
    hasFirmwareNotice = (bytes[231] & 0x40) && bytes[173] != 0;

    // A reported count of 0 is ignored, so the known channels stay.
    const unsigned reported = bytes[166];
    if (reported != 0 && reported != ChannelNum) {
        // Fewer channels send the new count, more send -2: going from 16 to 8 emits 8, going from
        // 8 to 16 emits -2. The signal follows only if the row was stored.
        const int argument = reported < ChannelNum ? int(reported) : -2;
        ChannelNum = reported;
        if (KVDeviceTable().updateDevice(this) == 0)
            emit updataChannelNum(argument);
    }

    // Without a table handleDeviceMessage drops the status report, so the table must exist before
    // the subscription below.
    if (deviceType == 3 && (!m_hasStatusTable || m_channelStatus.size() != int(ChannelNum)))
        resizeStatusTable(int(ChannelNum));
    else if (deviceType != 3 && m_hasStatusTable)
        freeStatusTable();

    if (deviceType == 3)
        QKVAdapterSimpleCmd(m_handle, KVMsgChannelStatusTable, KVSimpleCmdSubscribeValue, 0, 0);
    if (hasFirmwareNotice && !isEdition(&KVAppSettings::isKestrin))
        QKVAdapterSimpleCmd(m_handle, KVMsgStatusRecord, KVSimpleCmdSubscribeValue, 0, 0);
    if (hasExtraStatus) {
        QKVAdapterSimpleCmd(m_handle, KVMsgExtraStatus1, KVSimpleCmdSubscribeValue, 0, 0);
        QKVAdapterSimpleCmd(m_handle, KVMsgExtraStatus2, KVSimpleCmdSubscribeValue, 0, 0);
    }
}

// Only forgets the two handles. Nothing is stopped in the library, so this does not replace
// closeConnection.
void KVDevice::clearTalkAndHandle()
{
    talkHandle = nullptr;
    m_handle = nullptr;
}

void KVDevice::stateChange(DEV_LOGIN_STATE_E state)
{
    Q_UNUSED(state)
}

// A negative delay turns the automatic reconnect off. A timer already running keeps the delay it
// was started with.
void KVDevice::setReconnectDelay(int milliseconds)
{
    s_reconnectDelay = milliseconds;
}

int KVDevice::reconnectDelay()
{
    return s_reconnectDelay;
}

void KVDevice::showDeviceNote(int textNumber) const
{
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showMessage(Name + KVLanguage::text(textNumber));
}

void KVDevice::requestStatusRecord()
{
    // Devices that answer status requests as 614 say so in byte 240; when the information
    // cannot be read the older request is sent.
    KVDeviceInfo info;
    std::memset(&info, 0, sizeof info);
    int code = KVMsgStatusRecord;
    // The query refreshes the account rights as well. Replies to either request code end in the
    // same branch of handleDeviceMessage.
    if (queryDeviceInfo(m_handle, &info) == 0 && (reinterpret_cast<const quint8*>(&info)[240] & 0x02))
        code = KVMsgStatusRecordNew;
    QKVAdapterSimpleCmd(m_handle, code, KVSimpleCmdSubscribeValue, 0, 0);
}

// ---------------------------------------------------------------------------------------------
// Events of the device library

void KVDevice::customEvent(QEvent* event)
{
    const int type = int(event->type());
    // The type must be checked before the cast, because other custom events are not KVDeviceEvent
    // objects.
    if (type != KVEventConnectionState && type != KVEventDeviceMessage && type != KVEventDeviceNotice)
        return;
    const auto* deviceEvent = static_cast<const KVDeviceEvent*>(event);
    switch (type) {
    case KVEventConnectionState:
        handleConnectionState(deviceEvent->code());
        break;
    case KVEventDeviceMessage: {
        const int length = deviceEvent->length();
        const char* payload = static_cast<const char*>(deviceEvent->payload());
        if (length < 0 || length > kMaxPayload || (!payload && length > 0)) {
            qCDebug(lcDevices) << "device message with a broken payload ignored" << deviceEvent->code();
            return;
        }
        // Only the low 16 bits of the code name the message. A null payload always comes with
        // length 0, so a handler's length check also protects it from null.
        handleDeviceMessage(quint16(deviceEvent->code()), payload, payload ? length : 0);
        break;
    }
    case KVEventDeviceNotice:
        handleDeviceNotice(deviceEvent->code());
        break;
    }
}

// Turns the library's connection codes into login states, then refreshes the channel states
// whatever the code was, so a branch that ends early still reaches the tree.
void KVDevice::handleConnectionState(int code)
{
    KVDeviceRouter* r = router();
    KVDeviceRecordHooks* records = KVDeviceRecordHooks::instance();
    switch (code) {
    case KVConnLoggedIn:
        QKVAdapterAlarmSubscribe(m_handle, 1);
        // Set before the device information is loaded, so what runs from there on sees the device
        // as logged in.
        setStatus(DEV_LOGIN);
        lossNoticeArmed = true;
        loadDeviceInfo();
        emit loginSuccessful(true);
        // Looked up again because slots of the signal above may have run any code in between.
        if ((r = router()))
            r->refreshDevice(this, false);
        if ((records = KVDeviceRecordHooks::instance()))
            records->deviceLoggedIn(this);
        break;
    case KVConnConnecting:
    case KVConnLostRetrying:
        // The library is still at work on this connection, so the handle stays and no reconnect
        // timer is started.
        markOffline();
        if (records)
            records->deviceDisconnected(this);
        if ((r = router()))
            r->updateUpgrade(this, 0, 0, true);
        break;
    case KVConnLost:
        handleConnectionLost(436);
        break;
    case KVConnLostAfterPasswordChange:
        if (mustChangePassword) {
            // The drop that follows our own password change: say nothing.
            mustChangePassword = 0;
            break;
        }
        handleConnectionLost(437);
        break;
    case KVConnLoginRefused:
    case KVConnClosedByDevice:
        handleClosedByDevice(code);
        break;
    case KVConnNotice108:
        showDeviceNote(439);
        break;
    case KVConnNotice109:
        showDeviceNote(440);
        break;
    default:
        break;
    }
    if ((r = router()))
        r->refreshChannelStates(this);
}

// The handle is kept and the device ends as DEV_OFFLINE, unlike in handleClosedByDevice, where the
// connection is given up.
void KVDevice::handleConnectionLost(int noticeText)
{
    if (KVDeviceAlarmActions* alarms = KVDeviceAlarmActions::instance())
        alarms->stopDeviceAlarmActions(this);
    if (KVDeviceRecordHooks* records = KVDeviceRecordHooks::instance())
        records->stopDeviceRecords(this);
    // Makes markOffline see a change, so the device row is refreshed even if the device was
    // already offline.
    loginState = DEV_LOGOUT;
    markOffline();
    // One note per loss: further reports stay silent until the next login or openConnection arms
    // it again.
    if (lossNoticeArmed) {
        showDeviceNote(noticeText);
        lossNoticeArmed = false;
    }
}

void KVDevice::handleClosedByDevice(int code)
{
    if (KVDeviceAlarmActions* alarms = KVDeviceAlarmActions::instance())
        alarms->stopDeviceAlarmActions(this);
    KVDeviceRecordHooks* records = KVDeviceRecordHooks::instance();
    if (records)
        records->stopDeviceRecords(this);
    {
        // The scheduled recorder uses our handle on its thread under this mutex.
        QMutex* scheduleMutex = records ? records->scheduleMutex() : nullptr;
        if (scheduleMutex)
            scheduleMutex->lock();
        if (loginState == DEV_LOGOUT)
            loginState = DEV_OFFLINE; // let the close below run its whole course
        closeConnection(false);
        // closeConnection leaves the handle of a virtual device alone, so one that is still set is
        // stopped here, under the same mutex.
        if (m_handle) {
            stopConnection(m_handle);
            m_handle = nullptr;
        }
        if (scheduleMutex)
            scheduleMutex->unlock();
    }
    // The library no longer retries this connection, so the device is not shown as
    // "reconnecting": it stays logged out. A refused login (106) waits for the user to fix the
    // account; a session the recorder ended (107) is opened again after a pause.
    loginState = DEV_LOGOUT;
    emit loginSuccessful(false);
    showDeviceNote(438);
    // Has to come after closeConnection, which stops this timer. When it fires, the device is
    // opened only if it is still logged out.
    if (code == KVConnClosedByDevice && !IsVirtualDevice && s_reconnectDelay >= 0)
        m_reconnectTimer.start(s_reconnectDelay);
}

void KVDevice::handleDeviceNotice(int code)
{
    KVDeviceRouter* r = router();
    if (!r)
        return;
    if (code == KVNoticeStopMainStreams)
        r->stopMainStreamViews(this);
    else if (code == KVNoticeStopRemotePlayback)
        r->stopRemotePlayback();
}

// length is never negative here, and each branch that reads payload bytes checks it first.
// Messages too short for their kind are dropped whole.
void KVDevice::handleDeviceMessage(int code, const char* payload, int length)
{
    KVDeviceRouter* r = router();
    // The payload is copied into the byte array, so a queued alarm can outlive the event it came
    // with.
    const auto queue = [&](bool withPayload) {
        if (KVDeviceRouter* target = router())
            target->queueAlarm(this, code, withPayload ? QByteArray(payload, length) : QByteArray());
    };
    const auto alarmChannelValid
        = [&]() { return KVAlarmRecordReader::read(payload, length, qint64(ChannelNum)).has_value(); };

    switch (code) {
    case KVMsgVideoLoss:
    case KVMsgAlarmInput:
        if (alarmChannelValid())
            queue(true);
        else
            qCDebug(lcDevices) << "alarm message with a bad payload ignored" << code << length;
        break;
    case KVMsgMotion:
        if (!alarmChannelValid()) {
            qCDebug(lcDevices) << "alarm message with a bad payload ignored" << code << length;
            break;
        }
        // These editions ask for the status record with each motion alarm. The answer arrives
        // later as a message of its own and goes to showStatusLetters.
        if (isEdition(&KVAppSettings::isFostrel) || isEdition(&KVAppSettings::isObrant)
            || isEdition(&KVAppSettings::isTamsel))
            requestStatusRecord();
        queue(true);
        break;
    case KVMsgChannelState: {
        if (deviceType != 3)
            break;
        if (length < ChannelStateMessageSize)
            break;
        // The channel is at byte 0 and the state at byte 4; protocol and capabilities follow at 16
        // and 20.
        const qint32 channel = readInt32(payload);
        const qint32 state = readInt32(payload + 4);
        if (channel < 0 || channel >= qint64(ChannelNum))
            break;
        if (KVChannelStatusEntry* entry = statusEntry(channel)) {
            // The table keeps only the low byte, so 0x102 is stored as 2, while the router gets
            // the full value.
            entry->connectionState = quint8(state & 0xFF);
            entry->protocol = quint32(readInt32(payload + 16));
            entry->capabilities = quint32(readInt32(payload + 20));
        }
        if (r) {
            r->applyChannelState(this, channel, state);
            r->refreshDevice(this, false);
        }
        queue(true);
        break;
    }
    case KVMsgUpgradeProgress: {
        if (!hasFirmwareNotice || length < UpgradeProgressSize)
            break;
        const int percent = quint8(payload[0]);
        const int state = quint8(payload[1]);
        if (state == 1) {
            // While an upgrade runs, a repeated percentage is dropped. States 0, 2 and 3 are
            // passed on each time, and other values are ignored.
            if (percent != lastUpgradeProgress) {
                lastUpgradeProgress = percent;
                if (r)
                    r->updateUpgrade(this, 1, percent, false);
            }
        } else if (state == 0 || state == 2 || state == 3) {
            if (r)
                r->updateUpgrade(this, state, percent, false);
        }
        break;
    }
    case KVMsgAnalyticsLines:
        qCDebug(lcDevices) << "MsgIntelPeaAlarm";
        // Tested here as well as in readPeaShapes, so that a short message does not mark the
        // device's analytics either.
        if (length < qint64(ChannelNum) * PeaBlockSize || ChannelNum == 0)
            break;
        readPeaShapes(payload, length);
        if ((r = router()))
            r->markAnalytics(this, ParamPea);
        break;
    case KVMsgAnalyticsAreas:
        qCDebug(lcDevices) << "MsgOscRuleAlarm";
        if (length < qint64(ChannelNum) * OscBlockSize || ChannelNum == 0)
            break;
        readOscShapes(payload, length);
        if ((r = router()))
            r->markAnalytics(this, ParamOsc);
        break;
    case KVMsgStatusRecord:
    case KVMsgStatusRecordNew: {
        if (length < StatusRecordSize)
            break;
        if (hasFirmwareNotice) {
            const int answer = quint8(payload[StatusRecordFirmwareByte]);
            // This edition hands the raw answer to the open upgrade page. In the others, 1 adds
            // the device to the upgrades and 5 also starts the upgrade.
            if (isEdition(&KVAppSettings::isKestrin)) {
                if (auto* page = dynamic_cast<KVUpgradeDetectPage*>(upgradePage.data()))
                    page->showDetectResult(answer);
            } else if (answer == 1) {
                // Forgets the percentage of an earlier upgrade, so the first report of the new one
                // is shown even if it is the same number.
                lastUpgradeProgress = -1;
                if ((r = router()))
                    r->addUpgradeDevice(this);
            } else if (answer == 5) {
                lastUpgradeProgress = -1;
                if ((r = router()))
                    r->addAndStartUpgrade(this);
            }
        }
        // Independent of the firmware part above: a device without firmware notices still shows
        // its status letters.
        if (isEdition(&KVAppSettings::isFostrel) || isEdition(&KVAppSettings::isObrant)
            || isEdition(&KVAppSettings::isTamsel)) {
            if ((r = router()))
                r->showStatusLetters(QByteArray(payload, length), this);
        }
        break;
    }
    case KVMsgChannelStatusTable: {
        // A device without a status table does not follow its channels one by one: the
        // report changes nothing, neither the tree's channel states nor the device row.
        if (!m_hasStatusTable)
            break;
        // The report must cover every channel; a shorter one is dropped before any entry changes.
        const qint64 needed = StatusTableHeaderSize + qint64(ChannelNum) * StatusTableEntryStride;
        if (length < needed)
            break;
        // Bit i is set when channel i reports 2 in byte 28 of its entry: channels 0 and 4 give 17.
        int mask = 0;
        for (int i = 0; i < int(ChannelNum); ++i) {
            const char* entry = payload + StatusTableHeaderSize + qint64(i) * StatusTableEntryStride;
            if (KVChannelStatusEntry* target = statusEntry(i))
                std::memcpy(target, entry, sizeof(KVChannelStatusEntry));
            // The mask has room for 32 channels; later channels must not pose as earlier ones.
            if (i < FlaggedChannels && quint8(entry[28]) == 2)
                mask |= int(1u << i);
        }
        // Told only after all entries are stored, so the tree and the table agree.
        if ((r = router())) {
            r->applyChannelMask(this, mask);
            r->refreshDevice(this, false);
        }
        break;
    }
    default:
        // Other codes are queued without their payload, whose layout is not checked here.
        queue(false);
        break;
    }
}
