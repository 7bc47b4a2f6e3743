#pragma once

// The recorder's cloud storage and the e-mail that belongs to it, each one header record.
// Recorders of cloud type 3 exchange the long forms, every other cloud type the basic ones.
// Texts are zero-ended 8-bit text within their fields.

// Cloud storage, cloud type 3.
namespace CloudStorageRecord {
constexpr int ParamId = 563;
constexpr int Size = 464; // also the word at 0
constexpr int OffsetEnable = 388;
constexpr int OffsetSelection = 389;
constexpr int OffsetChoice = 390;
constexpr int OffsetSwitch = 391;
constexpr int OffsetShortText = 392;
constexpr int ShortTextWidth = 16;
constexpr int OffsetChannels = 424; // 32-bit, bit i = channel i
} // namespace CloudStorageRecord

// Cloud storage, other cloud types.
namespace CloudStorageBasicRecord {
constexpr int ParamId = 551;
constexpr int Size = 140; // also the word at 0
constexpr int OffsetChannels = 4; // 32-bit, bit i = channel i
constexpr int OffsetShortText = 8;
constexpr int ShortTextWidth = 16;
constexpr int OffsetChoice = 24;
constexpr int OffsetEnable = 25;
constexpr int OffsetSwitch = 26;
constexpr int OffsetAddress = 32;
constexpr int AddressWidth = 36;
} // namespace CloudStorageBasicRecord

// Cloud e-mail, other cloud types; the first 228 bytes of the long form too.
namespace CloudEmailBasicRecord {
constexpr int ParamId = 552;
constexpr int Size = 228; // also the word at 0
constexpr int OffsetServer = 4;
constexpr int OffsetAccount = 40;
constexpr int OffsetPassword = 76;
constexpr int TextWidth = 36;
constexpr int OffsetPort = 220; // signed 32-bit
constexpr int OffsetSsl = 224;
constexpr int OffsetMode = 225;
} // namespace CloudEmailBasicRecord

// Cloud e-mail, cloud type 3: the basic form followed by a receiver.
namespace CloudEmailRecord {
using CloudEmailBasicRecord::OffsetAccount;
using CloudEmailBasicRecord::OffsetMode;
using CloudEmailBasicRecord::OffsetPassword;
using CloudEmailBasicRecord::OffsetPort;
using CloudEmailBasicRecord::OffsetServer;
using CloudEmailBasicRecord::OffsetSsl;
using CloudEmailBasicRecord::TextWidth;
constexpr int ParamId = 564;
constexpr int Size = 240; // also the word at 0
constexpr int OffsetReceiver = 112;
} // namespace CloudEmailRecord
