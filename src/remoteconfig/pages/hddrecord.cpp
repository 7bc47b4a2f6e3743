/*
 * Decodes the raw header and item bytes of the disk list into plain structs, without keeping any
 * state.
 */
#include "remoteconfig/pages/hddrecord.h"

#include "remoteconfig/common/recordfields.h"

#include <bit>

namespace HddRecord {

Header header(const QByteArray& record)
{
    Header header;
    header.overwrite = RecordFields::u8(record, OffsetOverwrite);
    header.numberByRow = RecordFields::u8(record, OffsetNumbering) != 0;
    return header;
}

Disk disk(const QByteArray& item, int row, bool numberByRow)
{
    Disk disk;
    disk.state = RecordFields::u64(item, 8);
    // The other fields stay at their defaults, so a caller must test the state before using them.
    if (disk.state == 0)
        return disk;
    disk.number = row + 1;
    if (!numberByRow) {
        // The lowest set bit gives the number: mask 0x04 has two zeros below it and gives 3.
        const quint32 mask = RecordFields::u32(item, 4);
        // A disk without a mask bit keeps its place in the list.
        if (mask)
            disk.number = std::countr_zero(mask) + 1;
    }
    disk.capacity = RecordFields::u64(item, 24);
    disk.freeSpace = RecordFields::u64(item, 16);
    disk.recordingHours = RecordFields::u64(item, 32);
    return disk;
}

} // namespace HddRecord
