#pragma once

#include <QByteArray>

// Records of the alarm pages (alarm inputs 518/531, video diagnosis 567, device exceptions 517)
// and the rules their lists follow by customer edition and recorder kind. Kept apart from the
// widgets so that the byte layout and the rules can be checked without a window.

// One record per channel; the first records belong to the alarm inputs (record n = input n + 1).
namespace AlarmInputRecord {
constexpr int ParamId = 518;
constexpr int ParamIdSourced = 531; // the same records, for the input source 0 of newer recorders
constexpr int Size = 40;
constexpr int Type = 8; // list 0-2
constexpr int SingleOutput = 9; // the one output of a recorder of kind other than 3
constexpr int Delay = 10; // edition-dependent list, see EditionRules
constexpr int Option = 11; // list 0-4
constexpr int ChannelMask = 12; // 32-bit, bit i = channel i records
constexpr int Linkage = 16; // edition-dependent list
constexpr int Switch1467 = 17;
constexpr int Switch1468 = 18;
constexpr int Extra = 19; // switch, or list 0-8 under the value condition
constexpr int Outputs = 20; // one byte per output
constexpr int MaxOutputs = 16;
constexpr int Record = 36; // recording on: the channel boxes can be used
constexpr int Source = 37; // index of the input-source selector
} // namespace AlarmInputRecord

// One record per channel.
namespace VideoDiagnosisRecord {
constexpr int ParamId = 567;
constexpr int Size = 40;
constexpr int AlarmOn = 8;
constexpr int Sensitivity = 9; // 1-5
constexpr int List1469 = 10;
constexpr int List1470 = 11;
constexpr int Types = 12; // 32-bit, bit k = diagnosis type k watched
constexpr int TypeCount = 8;
constexpr int Outputs = 16; // one byte per output, or the output list with at most one output
constexpr int MaxOutputs = 4;
constexpr int RecordChannels = 20; // 32-bit
constexpr int RecordOn = 24;
constexpr int List1462 = 25;
constexpr int Switch1467 = 26;
constexpr int Switch1468 = 27;
constexpr int Switch1464 = 28;
constexpr int CopiedFrom = 8; // bytes 8 to the end go to other channels
} // namespace VideoDiagnosisRecord

// Three records, one per exception kind; record 2 belongs to the first entry of the kind list.
namespace DeviceEventRecord {
constexpr int ParamId = 517;
constexpr int Size = 32;
constexpr int Count = 3;
constexpr int ReactionOn = 8;
constexpr int List1469 = 9;
constexpr int Switch1467 = 10;
constexpr int Switch1468 = 11;
constexpr int OutputSwitch = 12;
constexpr int Value1470 = 13; // edition-dependent value, see EditionRules
constexpr int Outputs = 16; // one byte per output, or the output list with one output
constexpr int MaxOutputs = 16;

// The record an entry of the exception-kind list edits (entries and records run in opposite
// order), -1 for an index without one.
constexpr int recordOfEntry(int entry)
{
    return entry >= 0 && entry < Count ? Count - 1 - entry : -1;
}
} // namespace DeviceEventRecord

namespace EditionRules {

// Alarm inputs: the older recorders of these two editions lay the form out their own way.
constexpr bool alarmLayout(int kind, bool galvo, bool zemro)
{
    return kind == 0 && (zemro || galvo);
}
// Alarm inputs: the delay list stores the shifted values and byte 19 is a list.
constexpr bool alarmValues(int kind, bool galvo, bool zemro)
{
    return zemro || (galvo && kind != 3);
}
// Device exceptions: the shifted values of the 1470 list.
constexpr bool eventValues(int kind, bool galvo)
{
    return galvo && kind != 3;
}

// A list entry as stored: shifted lists store 0, 4, 5, 6 for entries 0-3. No entry (a value the
// list does not hold, shown blank) stores served as it came.
constexpr int storedValue(int entry, bool shifted, int served)
{
    if (entry < 0)
        return served;
    return shifted && entry != 0 ? entry + 3 : entry;
}

// The entry a stored value shows; -1 (blank) for a value no entry holds.
constexpr int shownEntry(int value, bool shifted, int entryCount)
{
    // Shifted lists hold no 1 to 3: entry 0 is a stored 0 only.
    const int entry = shifted ? (value == 0 ? 0 : (value > 3 ? value - 3 : -1)) : value;
    return entry >= 0 && entry < entryCount ? entry : -1;
}

} // namespace EditionRules

namespace AlarmOutputs {

// How many outputs a page can edit: what the recorder reports, at most what the record holds.
constexpr int editable(int reported, int recordHolds)
{
    return reported < 0 ? 0 : (reported > recordHolds ? recordHolds : reported);
}

// Bit i = byte offset + i is not zero, for i below count.
int maskOf(const QByteArray& record, int offset, int count);
// Byte offset + i = bit i of mask, for i below count; nothing past the record.
void writeMask(QByteArray& record, int offset, int count, int mask);

} // namespace AlarmOutputs
