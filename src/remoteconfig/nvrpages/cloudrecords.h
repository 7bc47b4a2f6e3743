#pragma once

#include "remoteconfig/frame/paramdlg.h"

// The recorder's cloud storage and the e-mail that belongs to it. Recorders of cloud type 3
// exchange the long forms (563, 564), every other cloud type the basic ones (551, 552). The
// cloud type is bits 1-4 of device-information byte 230.
namespace CloudRecords {

constexpr int ByteCloudType = 230;
constexpr int ByteSelection = 231;
constexpr int ByteRecorderLayout = 234;
constexpr int LongFormType = 3;

int cloudType(const RemoteDeviceContext* context);
inline int cloudTypeOf(quint8 byte230)
{
    return (byte230 >> 1) & 0x0F;
}

// Cloud type 3.
namespace Storage {
constexpr int ParamId = 563;
constexpr int Size = 464;
constexpr int OffsetEnable = 388;
constexpr int OffsetSelection = 389;
constexpr int OffsetChoice = 390;
constexpr int OffsetSwitch = 391;
constexpr int OffsetShortText = 392;
constexpr int OffsetChannels = 424;
} // namespace Storage

// Other cloud types.
namespace StorageBasic {
constexpr int ParamId = 551;
constexpr int Size = 140;
constexpr int OffsetChannels = 4;
constexpr int OffsetShortText = 8;
constexpr int OffsetChoice = 24;
constexpr int OffsetEnable = 25;
constexpr int OffsetSwitch = 26;
constexpr int OffsetAddress = 32;
} // namespace StorageBasic

constexpr int ShortTextWidth = 16;
constexpr int AddressWidth = 36;
// More channels than this with the first choice are refused on cloud type 3; other cloud
// types take no more.
constexpr int MostChannels = 4;

// The two e-mail forms share their first 228 bytes.
namespace Email {
constexpr int ParamId = 564; // cloud type 3
constexpr int Size = 240;
constexpr int BasicParamId = 552; // other cloud types
constexpr int BasicSize = 228;
constexpr int OffsetServer = 4;
constexpr int OffsetAccount = 40;
constexpr int OffsetPassword = 76;
constexpr int OffsetReceiver = 112; // long form only
constexpr int TextWidth = 36;
constexpr int OffsetPort = 220;
constexpr int OffsetSsl = 224;
constexpr int OffsetMode = 225;
constexpr int ModeOff = 0;
constexpr int ModeOn = 1;
constexpr int ModeOwnService = 2; // the edition's own SMTP service
constexpr int OwnServicePort = 2525;
} // namespace Email

} // namespace CloudRecords
