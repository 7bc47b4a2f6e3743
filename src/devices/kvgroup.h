#pragma once

#include "devices/kvmodel_base.h"

#include <QList>
#include <QString>

class KVGroupDevice;

// A named group of the tree. It owns its placements (QObject children and list).
class KVGroup : public KVModel_Base
{
    Q_OBJECT
    // Read by the log builders, which know the tree items only as QObjects.
    Q_PROPERTY(qint64 ID MEMBER ID)

public:
    explicit KVGroup(QObject* parent = nullptr);
    KVGroup(const QString& name, ushort orderNum, QObject* parent = nullptr);
    // Entry of the local-playback tree: ID and Name of another group, no placements.
    KVGroup(const KVGroup* other, QObject* parent = nullptr);
    ~KVGroup() override;

    QList<KVGroupDevice*>& groupDevices() { return m_groupDevices; }
    const QList<KVGroupDevice*>& groupDevices() const { return m_groupDevices; }
    KVGroupDevice* groupDeviceAt(int row) const;

    // Replaces the placements with the stored ones, each with its channels.
    void loadGroupDevices();
    // Takes over placements read for this group (in display order, channels already
    // adopted), replacing the current ones.
    void adoptGroupDevices(const QList<KVGroupDevice*>& groupDevices);
    // Deletes the placement's row; only when that succeeds the object goes too.
    void removeGroupDeviceAt(int index);
    void removeGroupDevice(KVGroupDevice* groupDevice);
    // 1 same address and port (kind 0), 2 same name (kind 1); 0 no conflict.
    int findGroupDeviceConflict(KVGroupDevice* groupDevice, int kind) const;
    bool setCheckState(quint8 state) override;
    // While checkStateChange() is being emitted: the placement whose check state changed;
    // null when the group changed all of its placements.
    KVGroupDevice* checkChangeSource() const { return m_checkChangeSource; }
    // A placement's check state changed (source; null: some placements did): the group's own
    // state is counted again and reported. Placements that report to the group call it
    // themselves (KVGroupDevice::reportsTo).
    void placementCheckStateChanged(KVGroupDevice* source);

    qint64 ID = -1;
    QString Name;
    ushort OrderNum = 0;
    int recordStrategyCheck = 0;

signals:
    void checkStateChange();
    void dostroyDev(KVGroupDevice* groupDevice);

public slots:
    void destroyedResponse(QObject* groupDevice);
    void checkStateChangeResponse();

private:
    QList<KVGroupDevice*> m_groupDevices;
    KVGroupDevice* m_checkChangeSource = nullptr;
};
