#pragma once

// The recorder's outgoing mail (514): one header record. Texts are zero-ended 8-bit text within
// their fields.
namespace EmailRecord {
constexpr int ParamId = 514;
constexpr int Size = 228; // also the word at 0
constexpr int Server = 4;
constexpr int Account = 40;
constexpr int Password = 76;
constexpr int Receivers[3] = { 112, 148, 184 };
constexpr int TextWidth = 36; // server, account, password and receivers
constexpr int Port = 220; // signed 32-bit
constexpr int Mode = 224; // 0 off, 1 on, 2 the edition's own SMTP service
constexpr int Ssl = 225;
constexpr int Choice = 226; // list 0-3
} // namespace EmailRecord

// The hours in which an older recorder sends e-mail (528): one header record of 32-bit hour
// masks (bit h = hour h), 8 day slots per channel. Recorders with at most 16 channels use the
// small pair of row blocks, the others the large pair; the third row is one set for all channels.
namespace EmailScheduleRecord {
constexpr int ParamId = 528;
constexpr int Size = 3112;
constexpr int FirstRowSmall = 4;
constexpr int SecondRowSmall = 516;
constexpr int ThirdRow = 1028;
constexpr int FirstRowLarge = 1064;
constexpr int SecondRowLarge = 2088;
constexpr int SmallChannels = 16; // channels of each small block
constexpr int LargeChannels = 32; // channels of each large block
constexpr int DaySlots = 8; // slots 0-6 the weekdays, slot 7 unused

// The mask of a channel and day slot in a block beginning at base.
constexpr int maskOffset(int base, int channel, int slot)
{
    return base + 4 * DaySlots * channel + 4 * slot;
}
} // namespace EmailScheduleRecord
