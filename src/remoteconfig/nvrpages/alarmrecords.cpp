#include "remoteconfig/nvrpages/alarmrecords.h"

#include "remoteconfig/common/recordfields.h"

namespace AlarmOutputs {

int maskOf(const QByteArray& record, int offset, int count)
{
    quint32 mask = 0;
    for (int i = 0; i < count && i < 32; ++i) {
        if (RecordFields::u8(record, offset + i) != 0)
            mask |= quint32(1) << i;
    }
    return int(mask);
}

void writeMask(QByteArray& record, int offset, int count, int mask)
{
    for (int i = 0; i < count && i < 32; ++i) {
        const bool driven = (quint32(mask) >> i) & 1;
        // A byte that already says the same goes back as it came, whatever its value.
        if ((RecordFields::u8(record, offset + i) != 0) != driven)
            RecordFields::setU8(record, offset + i, driven ? 1 : 0);
    }
}

} // namespace AlarmOutputs
