#pragma once

#include "platform/records/cloudrecords.h"
#include "remoteconfig/frame/paramdlg.h"

// The recorder's cloud storage and the e-mail that belongs to it. Recorders of cloud type 3
// exchange the long forms (CloudStorageRecord, CloudEmailRecord), every other cloud type the
// basic ones. The cloud type is bits 1-4 of device-information byte 230.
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

// More channels than this with the first choice are refused on cloud type 3; other cloud
// types take no more.
constexpr int MostChannels = 4;

// The modes of the e-mail forms' mode byte.
namespace Email {
constexpr int ModeOff = 0;
constexpr int ModeOn = 1;
constexpr int ModeOwnService = 2; // the edition's own SMTP service
constexpr int OwnServicePort = 2525;
} // namespace Email

} // namespace CloudRecords
