/*
 * Fills a flat table with one KVDevice per found recorder and owns those objects until the rows
 * are cleared or the model is destroyed. Each cell index carries its row's device pointer, which
 * deviceAt() compares with the current rows before handing it out. Cell values are worked out on
 * request, so the added column follows the device list as it stands at that moment.
 */
#include "devices/kvonlinedevicesmodel.h"

#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/kvdevice.h"
#include "devices/kvdevicesmodel.h"
#include "platform/adapter/qkvadapterrecords.h"

#include <cstring>

namespace {

// A text field of the record: up to the first zero byte, never beyond the field.
QString fieldText(const char* field, size_t width)
{
    // A field filled to its last byte has no terminator, so the search stops at width: of a 4-byte
    // field, "ab" and a zero give length 2, while "abcd" gives 4.
    const void* end = std::memchr(field, 0, width);
    const qsizetype length = end ? static_cast<const char*>(end) - field : qsizetype(width);
    return QString::fromUtf8(field, length);
}

} // namespace

KVOnlineDevicesModel::KVOnlineDevicesModel(QObject* parent)
    : KvTableModel(parent)
{
    retranslateHeaders();
}

KVOnlineDevicesModel::~KVOnlineDevicesModel()
{
    deleteRows();
}

void KVOnlineDevicesModel::retranslateHeaders()
{
    headers.clear();
    // The titles must stay in the order of the Column values, and their number is also the column
    // count: 522 to 526 gives five.
    for (int text = 522; text <= 526; ++text)
        headers << KVLanguage::text(text);
    emit headerDataChanged(Qt::Horizontal, 0, int(headers.size()) - 1);
}

void KVOnlineDevicesModel::addFoundDevice(const FoundDeviceInfo* record)
{
    if (!record)
        return;
    auto* device = new KVDevice;
    device->Address = fieldText(record->address, sizeof record->address);
    device->Port = record->mediaPort;
    // The record's count is a signed word; a negative one is no channel count at all.
    device->ChannelNum = record->channelCount > 0 ? unsigned(record->channelCount) : 0u;
    // The new row's number is announced before the list grows, as Qt requires: with 3 rows
    // present, the new one is row 3.
    const int row = rows.size();
    beginInsertRows(QModelIndex(), row, row);
    rows.append(device);
    endInsertRows();
}

// Sends no model signals itself, so clear() wraps it in a model reset; the destructor calls it
// bare.
void KVOnlineDevicesModel::deleteRows()
{
    while (!rows.isEmpty()) {
        KVDevice* device = rows.takeLast();
        device->setParent(nullptr);
        delete device;
    }
}

void KVOnlineDevicesModel::clear()
{
    beginResetModel();
    deleteRows();
    m_hoveredRow = -1;
    endResetModel();
}

KVDevice* KVOnlineDevicesModel::deviceAt(const QModelIndex& index) const
{
    if (index.row() < 0 || index.column() < 0 || !index.internalPointer())
        return nullptr;
    // An index may outlive its device, so the pointer is only compared with the rows here and not
    // followed.
    auto* device = static_cast<KVDevice*>(index.internalPointer());
    return rows.contains(device) ? device : nullptr;
}

QModelIndex KVOnlineDevicesModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || !hasIndex(row, column, parent))
        return {};
    return createIndex(row, column, row < rows.size() ? rows.at(row) : nullptr);
}

int KVOnlineDevicesModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: rows have no children.
    return parent.isValid() ? 0 : int(rows.size());
}

int KVOnlineDevicesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(headers.size());
}

QVariant KVOnlineDevicesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows.size())
        return {};
    // A valid hover background wins over everything below; otherwise only the display role has a
    // value.
    if (QVariant tint = hoverBackground(index, role); tint.isValid())
        return tint;
    if (role != Qt::DisplayRole)
        return {};
    KVDevice* device = rows.at(index.row());
    switch (index.column()) {
    case NumberColumn:
        return index.row() + 1;
    case AddedColumn: {
        // Without a device list, each row reads "No".
        const KVDevicesModel* list = Model_ServiceLocator::devicesModel();
        return list && list->isDuplicate(device, false) ? QStringLiteral("Yes") : QStringLiteral("No");
    }
    case AddressColumn:
        return device->Address;
    case PortColumn:
        return int(device->Port);
    case ChannelsColumn:
        return device->ChannelNum.load();
    default:
        return {};
    }
}

QVariant KVOnlineDevicesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < headers.size())
        return headers.at(section);
    return {};
}
