#pragma once

#include "devices/kvmodel_base.h"

#include <QDateTime>
#include <QString>

#include <atomic>

class KVDevice;
class KVGroupDevice;
class KVLocalRecordStrategy;

// One channel of a placed device: the unit that live view, playback, local recording, alarms,
// rights and maps pass around. Its live-view and playback states follow the device's login
// state (applyDeviceState) and are set by the tiles that open it.
class KVGroupChannel : public KVModel_Base
{
    Q_OBJECT
    // Read by the log builders, which know the tree items only as QObjects.
    Q_PROPERTY(qint64 ID MEMBER ID)

public:
    // Live-view and playback states.
    enum State {
        Unavailable = 0, // device not logged in, or the channel itself is offline
        Available = 1, // can be opened, not open
        Open = 2, // being previewed or played
        OpenWhileOffline = 3, // open while its device reconnects
    };

    explicit KVGroupChannel(QObject* parent = nullptr);
    KVGroupChannel(
        const QString& name, ushort no, qint64 groupDeviceId, ushort orderNum, QObject* parent = nullptr);
    // Entry of the local-playback tree, which lists channels that may no longer exist.
    KVGroupChannel(const QString& name, int id, KVGroupDevice* groupDevice);
    ~KVGroupChannel() override;

    // A channel its device's rights refuse (see refusedByRights) keeps its check mark cleared
    // and returns false.
    bool setCheckState(quint8 state) override;

    // The device's rights block holds 32-bit channel masks: a channel numbered 32 or above has
    // no live-view or playback right on its device and can never be opened. Such a channel
    // shows as unavailable and offers no check box, whatever its device reports. A channel
    // without a device has no rights to consult.
    bool refusedByRights() const;

    void setPreviewState(int state, bool redraw);
    int previewState() const { return m_previewState; }
    void setPlaybackState(int state, bool redraw);
    int playbackState() const { return m_playbackState; }
    // Moves both states after a change of the device's login state (0 logged in or channel
    // online, 1 logged out or channel not online, 2 offline while reconnecting).
    void applyDeviceState(int state);

    KVGroupDevice* groupDevice() const;

    // Kept in this order (wide fields first) so that no padding lies between them: a large
    // tree holds one of these per channel, and each byte is fresh memory on its first load.
    qint64 ID = -1;
    QString Name;
    qint64 GroupDeviceID = -1;
    // Local recording; the scheduled recorder reads these on its own thread under its mutex.
    KVLocalRecordStrategy* localRecordStrategy = nullptr;
    qint64 alarmStrategyId = -1;
    // The real device that serves the channel (for a virtual placement: the member's device).
    KVDevice* device = nullptr;
    QDateTime recordFileStart;
    KVDevice* virtualDevice = nullptr;
    qint64 VirtualChID = 0;
    ushort NO = 0;
    ushort StreamType = 1;
    ushort StreamContent = 1;
    ushort StreamProtocol = 1;
    ushort OrderNum = 0;
    bool onMap = false;
    bool inVirtualDevice = false;
    bool IsChecked = false; // record scheduled
    bool IsStart = false; // record started
    // Raised here on analytics alarms, read and cleared by the render thread of the live tile.
    std::atomic<bool> peaShapesChanged { false };
    std::atomic<bool> oscShapesChanged { false };
    int alarmStrategyFlag = 0;

signals:
    void checkStateChange();

private:
    void redrawRow();

    // One of State (or a caller's own value of the same small range).
    qint8 m_previewState = Unavailable;
    qint8 m_playbackState = Unavailable;
};
