#pragma once

#include "widgets/kvtablemodel.h"

#include <QList>
#include <QStringList>

class KVDevice;
struct FoundDeviceInfo;

// The recorders found on the local network by the LAN search, one row each in the order found.
// Rows are parentless KVDevice objects used as plain records (never connected): address, port
// and channel count of the found device. A column tells whether the device list already holds a
// device at that address and port.
class KVOnlineDevicesModel : public KvTableModel
{
    Q_OBJECT

public:
    explicit KVOnlineDevicesModel(QObject* parent = nullptr);
    ~KVOnlineDevicesModel() override;

    // Column titles from the text table (again after a change of language).
    void retranslateHeaders();

    // Appends a row made from a record the library posted; the record stays the caller's.
    void addFoundDevice(const FoundDeviceInfo* record);
    // Deletes every row object; called before a new search and when the search dialog closes.
    void clear();
    // The row's device, or null for an invalid index or one that is not a row of this model.
    KVDevice* deviceAt(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    enum Column { NumberColumn, AddedColumn, AddressColumn, PortColumn, ChannelsColumn };

    void deleteRows();

    QList<KVDevice*> rows;
    QStringList headers;
};
