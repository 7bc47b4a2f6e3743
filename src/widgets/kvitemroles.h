#pragma once

#include <QString>
#include <Qt>

// Data roles that the kit's delegates and tree views read from the channel trees' models. The
// numbers are those the group tree answers; any model that wants the same look or drags
// answers them too.
namespace KvItemRole {
enum : int {
    ChannelCheck = Qt::UserRole + 1, // 33: check state 0/1/2, or UnShowCheckBox
    PreviewIcon = Qt::UserRole + 2, // 34: decoration of the live-view trees
    DropIndicator = Qt::UserRole + 3, // 35: bool, insertion line above (true) or below the row
    MapIcon = Qt::UserRole + 4, // 36: decoration of the e-map tree
    RecordStrategyCheck = Qt::UserRole + 5, // 37
    AlarmStrategyCheck = Qt::UserRole + 8, // 40
    // qint64 identifier of the item, unique within its level (group, device, channel). Drags
    // carry it instead of the item's address; see KvDragPayload.
    ItemId = Qt::UserRole + 64,
};

// What a check role answers for rows that must not show a check box.
inline QString unShowCheckBox()
{
    return QStringLiteral("UnShowCheckBox");
}
} // namespace KvItemRole
