#pragma once

#include "devices/kvanalysisshapes.h"
#include "devices/kvmodel_base.h"
#include "platform/adapter/qkvadapterglobal.h"
#include "platform/adapter/qkvadapterrecords.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVector>

#include <array>
#include <atomic>
#include <functional>

class KVInAnalysis;
class KVVirtualChannel;

// A channel count that the library's render thread reads (the overlay painter's
// analysisLines/analysisObjects) while the GUI thread may change it, as after a login that
// reports another count. Every read and write is one atomic step; otherwise it behaves like the
// unsigned number it holds.
class KVChannelCount
{
public:
    constexpr KVChannelCount(unsigned int value = 0) noexcept
        : m_value(value)
    {
    }
    KVChannelCount(const KVChannelCount& other) noexcept
        : m_value(other.load())
    {
    }
    KVChannelCount& operator=(const KVChannelCount& other) noexcept
    {
        store(other.load());
        return *this;
    }
    KVChannelCount& operator=(unsigned int value) noexcept
    {
        store(value);
        return *this;
    }
    operator unsigned int() const noexcept { return load(); }
    KVChannelCount& operator++() noexcept
    {
        m_value.fetch_add(1, std::memory_order_relaxed);
        return *this;
    }
    KVChannelCount& operator--() noexcept
    {
        m_value.fetch_sub(1, std::memory_order_relaxed);
        return *this;
    }
    unsigned int load() const noexcept { return m_value.load(std::memory_order_relaxed); }
    void store(unsigned int value) noexcept { m_value.store(value, std::memory_order_relaxed); }

private:
    std::atomic<unsigned int> m_value;
};

// Connection state of a device.
enum DEV_LOGIN_STATE_E {
    DEV_LOGIN = 0,   // logged in
    DEV_LOGOUT = 1,  // never connected, or closed
    DEV_OFFLINE = 2, // connecting, or connection lost while the library retries
};

// One recorder or camera as the client knows it: its TDevice row, the state of its connection
// through the device library, what it told about itself after login, its per-channel status and
// alarm-sound flags, and for a virtual device the member channels taken from real devices.
// Lives on the GUI thread; only the analytics shapes are also read from the render thread.
class KVDevice : public KVModel_Base
{
    Q_OBJECT

public:
    using STATUS = DEV_LOGIN_STATE_E;
    using Handle = KVAdapterHandle; // the library's opaque connection handle

    static constexpr int RightsBlockSize = 40;
    static constexpr int FlaggedChannels = 32; // channels that carry alarm-sound flags and rights bits

    explicit KVDevice(QObject* parent = nullptr);
    ~KVDevice() override;

    KVDevice& operator=(const KVDevice& other);
    void assign(const KVDevice& other);

    // TDevice columns
    qint64 ID = -1;
    QString Name;
    QString Address;
    QString DeviceID;
    int IDType = 0;
    quint16 Port = 0;
    QString User;
    QString Password;
    KVChannelCount ChannelNum = 0; // also read on the render thread, see KVChannelCount

    KVAdapterHandle talkHandle = nullptr; // running two-way talk; null when none
    bool infoFlag = false;      // device information byte 185: two-way talk capability
    int mustChangePassword = 0; // 1 while the device still has its factory-default password
    // Where the user is in replacing that password: Widget_ChangePwd::PasswordState (0 nothing
    // asked, 1 a new one is required, 2 change under way, 3 changed, 4 change failed).
    int passwordState = 0;

    int deviceType = 0;
    bool capabilityA = false;
    bool capabilityB = false;
    bool hasExtraStatus = false;
    bool hasFirmwareNotice = false;

    // Alarm-sound bits per channel number (1 motion, 2 video loss, 4 alarm input). Channels
    // beyond the table have no flags: use alarmSoundFlag()/addAlarmSoundFlag() for any number.
    std::array<int, FlaggedChannels> alarmSoundFlags{};

    // The automatic firmware-check page that last asked this device; cleared by Qt when the
    // page goes away. The page implements KVUpgradeDetectPage.
    QPointer<QObject> upgradePage;

    // Written on the GUI thread, read also by the scheduled recorder's pass on its own thread.
    std::atomic<DEV_LOGIN_STATE_E> loginState { DEV_LOGOUT };
    int subscribeCount = 0;
    bool lossNoticeArmed = false;

    bool IsVirtualDevice = false;
    bool channelsEdited = false;
    bool renamePending = false;
    // Set on a stored virtual device that the virtual-device dialog deleted; the caller removes
    // the device after the dialog's Yes, and the dialog clears the mark on any other ending.
    bool pendingDelete = false;
    int maxVirtualChannels = 64;
    int lastUpgradeProgress = -1;
    QString pendingName;

    // Accessors
    STATUS status() const { return loginState; }
    Handle handle() const { return m_handle; }
    void setHandle(Handle handle) { m_handle = handle; }
    const quint8* accountRights() const { return m_accountRights.data(); }
    quint8* accountRights() { return m_accountRights.data(); }
    static QString statusText(int status);

    // Bit (channel) of the account's rights mask of the given right type (0 live view, 1 remote
    // playback, 2 PTZ, 3 the fourth kind); false for an invalid type, a block without that
    // right, or a channel outside the 32 the block describes.
    bool accountChannelRight(unsigned rightType, int channel) const;

    int alarmSoundFlag(int channel) const;
    void addAlarmSoundFlag(int channel, int bits);

    // Per-channel status table of a kind-3 device.
    bool hasStatusTable() const { return m_hasStatusTable; }
    int statusEntryCount() const { return m_channelStatus.size(); }
    KVChannelStatusEntry* statusEntry(int channel);
    const KVChannelStatusEntry* statusEntry(int channel) const;

    // Virtual-device member channels
    QList<KVVirtualChannel*> virtualChannels() const { return m_virtualChannels; }
    KVVirtualChannel* virtualChannelAt(int position) const;
    KVVirtualChannel* virtualChannelById(qint64 id) const;
    void removeVirtualChannelAt(int position);
    void setVirtualChannelMarked(int position, bool marked);
    int addVirtualChannels(KVDevice* source, int channel, quint64* addedMask);
    void removeMarkedVirtualChannels();
    // Stores the members added and moved in the edited copy and takes the added ones over; all
    // of them or none. False when they could not be stored: this device and the copy are then
    // as they were.
    bool saveVirtualChannels(KVDevice* edited);
    // The whole edit of the virtual-device dialog in one transaction: the rows of the members
    // marked for removal go, the copy's added and moved members are stored and a pending name
    // is written; only then do the members leave, join and move, and the name change. False
    // when any of it could not be stored: nothing was, and this device and the copy are as
    // they were (marks and pending name included; what to do with them is the caller's).
    bool applyVirtualEdits(KVDevice* edited);
    void loadVirtualChannels();
    void renumberVirtualChannels();
    void applyPendingName();
    // Takes ownership of channels made elsewhere (the virtual-device dialog's new device).
    void appendVirtualChannel(KVVirtualChannel* channel);
    // A member channel leaves this virtual device: every view of the placements' channels that
    // show it closes. Nothing while the device is logged out, when nothing of it can be shown.
    void closeVirtualChannelViews(qint64 virtualChannelId);

    // Analytics shapes; safe from the render thread.
    void clearAnalysis();
    bool analysisLines(unsigned channel, QVector<PeaLineShape>* lines, QVector<PeaPerimeterShape>* perimeters);
    bool analysisObjects(unsigned channel, QVector<OscAreaShape>* areas);
    void readPeaShapes(const void* payload, int length);
    void readOscShapes(const void* payload, int length);

    // Connection
    void openConnection();
    void closeConnection(bool skipRow);
    Handle connect();
    void stopConnection(Handle handle);
    // Reads the device information into info (zeroed by the caller); 0 on success.
    int queryDeviceInfo(Handle handle, KVDeviceInfo* info);
    void setStatus(DEV_LOGIN_STATE_E state);
    void markOffline();
    void loadDeviceInfo();
    // What a login's device information tells: kind, capabilities, channel count and status
    // table, and the reports to subscribe to.
    void applyDeviceInfo(const KVDeviceInfo& info);
    void clearTalkAndHandle();

    // Pause before a session that the recorder ended itself is opened again; negative: never.
    static void setReconnectDelay(int milliseconds);
    static int reconnectDelay();

    // Sizes of the device's reports, bounds for every read of a payload.
    static constexpr int DeviceInfoSize = 328;
    static constexpr int StatusTableHeaderSize = 8;
    static constexpr int StatusTableEntryStride = 56;
    static constexpr int ChannelStateMessageSize = 24;
    static constexpr int UpgradeProgressSize = 2;
    static constexpr int PeaBlockSize = 264;
    static constexpr int OscBlockSize = 272;
    static constexpr int StatusRecordSize = 372;
    static constexpr int StatusRecordFirmwareByte = 332;

signals:
    void updataChannelNum(int channelNum);
    void loginSuccessful(bool loggedIn);

public slots:
    void stateChange(DEV_LOGIN_STATE_E state);

protected:
    void customEvent(QEvent* event) override;

private:
    void handleConnectionState(int code);
    void handleDeviceMessage(int code, const char* payload, int length);
    void handleDeviceNotice(int code);
    void handleClosedByDevice(int code);
    void handleConnectionLost(int noticeText);
    void showDeviceNote(int textNumber) const;
    void resizeStatusTable(int channels);
    void freeStatusTable();
    void requestStatusRecord();
    // Halves of storing an edited member list: the rows (inside the caller's transaction), the
    // undoing of what the rows changed in memory when the transaction does not commit, and the
    // taking over of the stored new members.
    bool storeVirtualChannelRows(KVDevice* edited, QList<KVVirtualChannel*>* inserted,
                                 QList<QPair<KVVirtualChannel*, int>>* moved);
    static void undoVirtualChannelRows(const QList<KVVirtualChannel*>& inserted,
                                       const QList<QPair<KVVirtualChannel*, int>>& moved);
    // One transaction around before(), the member rows and after(); when any of them or the
    // commit fails, it is rolled back and the members are put back as they were.
    bool storeVirtualEdit(KVDevice* edited, QList<KVVirtualChannel*>* inserted,
                          const std::function<bool()>& before, const std::function<bool()>& after);
    void takeVirtualChannels(KVDevice* edited, const QList<KVVirtualChannel*>& inserted);
    // A member whose row is gone leaves the list with what depends on it.
    void dropVirtualChannel(KVVirtualChannel* member);
    void setAnalysisEntry(int channel, bool found, bool pea, const QVector<PeaLineShape>& lines,
                          const QVector<PeaPerimeterShape>& perimeters, const QVector<OscAreaShape>& areas);

    std::atomic<Handle> m_handle { nullptr }; // also read by the scheduled recorder's pass
    std::array<quint8, RightsBlockSize> m_accountRights{};
    QVector<KVChannelStatusEntry> m_channelStatus;
    bool m_hasStatusTable = false;
    QList<KVVirtualChannel*> m_virtualChannels;
    QHash<int, KVInAnalysis*> m_analysis;
    QMutex m_mutex; // guards m_analysis and the lifetime of its entries
    QTimer m_reconnectTimer;

    static inline int s_reconnectDelay = 30000;
};

Q_DECLARE_METATYPE(DEV_LOGIN_STATE_E)
