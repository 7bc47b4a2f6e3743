#pragma once

#include "remoteconfig/common/recordfields.h"

#include <QByteArray>
#include <QString>

// The older recorders' live display (501): one header for the recorder and one record per
// channel. Bytes the pages do not name travel back as the recorder sent them.
namespace LiveDisplayHeader {

constexpr int Size = 8;
constexpr int OffsetTimeChoice = 4; // device-wide choice labelled text 236
constexpr int OffsetSharedChoice = 5; // choice labelled text 237 when it is device-wide

} // namespace LiveDisplayHeader

namespace LiveDisplayRecord {

constexpr int Size = 104;
constexpr int OffsetPosition = 8; // choice labelled text 233, 0..4
constexpr int OffsetDisplay = 9; // choice labelled text 234, 0..1
constexpr int OffsetTimeCopy = 10; // the text-236 choice as the channel was left
constexpr int OffsetChannelChoice = 11; // choice labelled text 237 on recorders that keep it per channel
constexpr int OffsetName = 12;
constexpr int NameWidth = 20;
constexpr int OffsetLongName = 40;
constexpr int LongNameWidth = 32;

// The channel's name from the field the recorder uses, never read past that field.
inline QString name(const QByteArray& record, bool longNames)
{
    return longNames ? RecordFields::text(record, OffsetLongName, LongNameWidth)
                     : RecordFields::text(record, OffsetName, NameWidth);
}

// Writes the name into the field the recorder uses, zero-filled and cut at a character
// boundary: the short field keeps its terminating zero, a long name may fill all 32 bytes.
inline void setName(QByteArray& record, bool longNames, const QString& value)
{
    if (!longNames) {
        RecordFields::setText(record, OffsetName, NameWidth, value);
        return;
    }
    if (!RecordFields::fits(record, OffsetLongName, LongNameWidth))
        return;
    // Room for one more byte than the field, so the cut may fall exactly at its end.
    const QByteArray bytes = RecordFields::fittedText(value, LongNameWidth + 1);
    char* field = record.data() + OffsetLongName;
    std::memset(field, 0, size_t(LongNameWidth));
    std::memcpy(field, bytes.constData(), size_t(bytes.size()));
}

} // namespace LiveDisplayRecord
