#pragma once

// Request and response records of the device library.
//
// Records without pointers are wire layouts: packed, little-endian, with their sizes and field
// offsets checked at compile time, so they can be handed to the library (and read back from
// event payloads) byte for byte. Records that carry pointers are plain structs with the fields in
// their wire order and natural alignment; nobody may address them by byte offset.

#include "qkvadapterglobal.h"

#include <cstddef>

class QObject;
class QWidget;
class QPainter;

// ---------------------------------------------------------------------------------------------
// Callbacks
// ---------------------------------------------------------------------------------------------

// Overlay painter, run on the library's render thread on each picture it composes (see
// QKVAdapterPlayRegisterDrawFun). The painter is open on that picture, in the window's pixels.
typedef void (*KVDrawCallback)(QPainter* dc, int width, int height, void* user, int left, int top);
// Header and item callbacks of the parameter queries, run inside the query call.
typedef void (*KVParamCallback)(const void* record, void* user);

// ---------------------------------------------------------------------------------------------
// Handle objects
// ---------------------------------------------------------------------------------------------

// Preview, play and synchronous-play handles point at library objects that begin with a tag and
// then the stream's id (port / play id / sync id); the client reads only the id.
struct KVAdapterHandleObject
{
    qint32 tag;
    qint32 id;
};
static_assert(offsetof(KVAdapterHandleObject, id) == 4);

// The port / play id / sync id of a preview, play or synchronous-play handle; 0 for null.
inline int kvAdapterHandleId(KVAdapterHandle handle)
{
    return handle ? static_cast<const KVAdapterHandleObject*>(handle)->id : 0;
}

// Id of a synchronous playback handed to the tiles; 0 = the tile plays alone.
typedef quint32 QPlayHandle;

#pragma pack(push, 1)

// ---------------------------------------------------------------------------------------------
// Connection and device
// ---------------------------------------------------------------------------------------------

// Device information, filled by QKVAdapterGetDevInfo (always 328 bytes).
struct KVDeviceInfo
{
    quint32 modelLow; // 0: sub-type code
    quint32 modelHigh; // 4: 0x4B56 in bits 16-31, device kind in bits 8-11, model number in bits 0-7
    quint8 reserved8[112];
    quint8 accountRights[40]; // 120: rights block of the logged-in account
    quint32 temporaryQueryArgument; // 160: argument of query 310
    quint16 mainStreamFrameBudget; // 164
    quint8 channelCount; // 166: 0 = not reported
    quint8 videoStandard; // 167: 0 PAL, 1 NTSC
    quint8 alarmInputs; // 168
    quint8 alarmOutputs; // 169
    quint8 reserved170[3];
    // 173, non-zero: the recorder wants a new password (with the factory password), offers
    // firmware notices (with byte 231 bit 6), and uses the per-user account list layout.
    quint8 accountNotice;
    quint8 limitedChannels; // 174: leading channels with the limited switch (0 = all)
    quint8 reserved175[2];
    quint8 privacyMaskLimit; // 177: 0 means 4
    quint8 reserved178;
    quint8 bitrateFirst; // 179
    quint8 bitrateLast; // 180
    quint8 reserved181[3];
    quint8 frameRateClass; // 184
    quint8 talkCapability; // 185: non-zero = two-way talk
    quint8 reserved186[35];
    quint8 motionAreaLayout; // 221: 0, 1, 2
    quint8 resolutionFamily; // 222
    quint8 noMobileAccess; // 223
    quint8 reserved224[2];
    quint16 frameBudget960H; // 226
    quint8 capabilities228; // 228
    quint8 capabilities229; // 229
    quint8 capabilities230; // 230
    quint8 capabilities231; // 231
    quint8 capabilities232; // 232
    quint8 poePorts; // 233
    quint8 recorderVariant; // 234: 2 = newer layouts
    quint8 analyticsDivisor; // 235: 0 counts as 1
    quint8 reserved236[4];
    quint8 capabilities240; // 240
    quint8 fifteenFpsFourthResolution; // 241
    quint8 reserved242[2];
    quint8 ipChannelMode; // 244
    quint8 ipChannelCount; // 245: the last channels are IP channels
    quint8 hdLevels; // 246
    quint8 reserved247[33];
    quint16 subStreamFrameSumChecked; // 280
    quint8 frameSkipCapability; // 282: 0 none, 1 or 2
    quint8 reserved283[45];

    // Device kind (bits 8-11 of the type code): 0 older, 3 newer with per-channel status table,
    // 4 newer without IP-channel management.
    int deviceKind() const { return int((modelHigh >> 8) & 0x0F); }
};
static_assert(sizeof(KVDeviceInfo) == 328);
static_assert(offsetof(KVDeviceInfo, accountRights) == 120);
static_assert(offsetof(KVDeviceInfo, temporaryQueryArgument) == 160);
static_assert(offsetof(KVDeviceInfo, mainStreamFrameBudget) == 164);
static_assert(offsetof(KVDeviceInfo, channelCount) == 166);
static_assert(offsetof(KVDeviceInfo, alarmOutputs) == 169);
static_assert(offsetof(KVDeviceInfo, accountNotice) == 173);
static_assert(offsetof(KVDeviceInfo, limitedChannels) == 174);
static_assert(offsetof(KVDeviceInfo, privacyMaskLimit) == 177);
static_assert(offsetof(KVDeviceInfo, bitrateFirst) == 179);
static_assert(offsetof(KVDeviceInfo, bitrateLast) == 180);
static_assert(offsetof(KVDeviceInfo, frameRateClass) == 184);
static_assert(offsetof(KVDeviceInfo, talkCapability) == 185);
static_assert(offsetof(KVDeviceInfo, motionAreaLayout) == 221);
static_assert(offsetof(KVDeviceInfo, noMobileAccess) == 223);
static_assert(offsetof(KVDeviceInfo, frameBudget960H) == 226);
static_assert(offsetof(KVDeviceInfo, capabilities228) == 228);
static_assert(offsetof(KVDeviceInfo, capabilities232) == 232);
static_assert(offsetof(KVDeviceInfo, analyticsDivisor) == 235);
static_assert(offsetof(KVDeviceInfo, capabilities240) == 240);
static_assert(offsetof(KVDeviceInfo, fifteenFpsFourthResolution) == 241);
static_assert(offsetof(KVDeviceInfo, ipChannelMode) == 244);
static_assert(offsetof(KVDeviceInfo, hdLevels) == 246);
static_assert(offsetof(KVDeviceInfo, subStreamFrameSumChecked) == 280);
static_assert(offsetof(KVDeviceInfo, frameSkipCapability) == 282);

// One channel of the per-channel status table (device kind 3).
struct KVChannelStatusEntry
{
    quint8 reserved0[28];
    quint8 connectionState; // 28: 2 = camera online
    quint8 reserved29[11];
    quint32 protocol; // 40
    quint32 capabilities; // 44: bit 0 main, 1 sub, 2 mobile stream, 10 PTZ ...
};
static_assert(sizeof(KVChannelStatusEntry) == 48);
static_assert(offsetof(KVChannelStatusEntry, connectionState) == 28);
static_assert(offsetof(KVChannelStatusEntry, protocol) == 40);
static_assert(offsetof(KVChannelStatusEntry, capabilities) == 44);
typedef KVChannelStatusEntry ChannelStatusEntry;

// Message 611: an 8-byte header, then one 56-byte entry per channel whose first 48 bytes are
// the channel's status entry.
struct KVChannelStatusTableHeader
{
    quint32 size;
    quint32 channelCount;
};
static_assert(sizeof(KVChannelStatusTableHeader) == 8);
struct KVChannelStatusTableEntry
{
    KVChannelStatusEntry entry;
    quint8 reserved48[8];
};
static_assert(sizeof(KVChannelStatusTableEntry) == 56);
constexpr int kvChannelStatusTableSize(int channels)
{
    return int(sizeof(KVChannelStatusTableHeader)) + int(sizeof(KVChannelStatusTableEntry)) * channels;
}

// Message 190: one channel's state changed (device kind 3).
struct KVChannelStateMessage
{
    qint32 channel; // 0
    qint32 state; // 4: low byte = entry byte 28
    qint32 reserved8[2];
    qint32 protocol; // 16 -> entry +40
    qint32 capabilities; // 20 -> entry +44
};
static_assert(sizeof(KVChannelStateMessage) == 24);

// Messages 189 (video loss), 191 (motion), 192 (alarm input).
struct KVAlarmRecord
{
    qint32 channel; // 0: from 0
    qint32 state; // 4: 1 begins, 0 ends
    qint32 time[3]; // 8: not used by the client
};
static_assert(sizeof(KVAlarmRecord) == 20);
typedef KVAlarmRecord KVDeviceAlarmRecord;

// Message 203: firmware upgrade progress of the recorder's own upgrade.
struct KVUpgradeProgressMessage
{
    quint8 percent;
    quint8 state; // 1 running; 0, 2 done; 3 failed
    quint8 reserved[2];
};
static_assert(sizeof(KVUpgradeProgressMessage) == 4);

// Message 205: analytics lines and perimeters, one block per channel.
struct KVPeaChannelBlock
{
    quint8 hasRules; // 0
    quint8 ruleMask; // 1: rules 0-7
    quint8 kindMask; // 2: bit set = perimeter, clear = line
    quint8 directionMask; // 3: bit set = two-way line
    quint8 reserved4[4];
    qint16 rules[8][16]; // 8 + 32 r: line x1, y1, x2, y2 (rest 0xFF) or eight points (704 x 576)
};
static_assert(sizeof(KVPeaChannelBlock) == 264);
static_assert(offsetof(KVPeaChannelBlock, rules) == 8);

// Message 206: analytics object areas, one block per channel.
struct KVOscChannelBlock
{
    quint8 hasRules; // 0
    quint8 ruleMask; // 1
    quint8 reserved2[6];
    quint8 areaMask[8]; // 8 + r: areas 0-3 of rule r
    qint16 areas[8][4][4]; // 16 + 8 (4 r + a): x1, y1, x2, y2 (704 x 576)
};
static_assert(sizeof(KVOscChannelBlock) == 272);
static_assert(offsetof(KVOscChannelBlock, areas) == 16);

// Messages 610 and 614: device status record.
struct KVDeviceStatusRecord
{
    quint32 size; // 0
    quint8 reserved4[16];
    quint32 motionMask; // 20: letter M with argument 0
    quint8 reserved24[4];
    quint32 inputMask; // 28: letter I with argument 0
    quint8 reserved32[4];
    quint8 channel0Health; // 36: letter H when != 1
    quint8 reserved37[263];
    quint8 channelCodes[32]; // 300 + n
    quint8 firmwareAnswer; // 332: 1 new firmware, 5 add and start
    quint8 reserved333[7];
    quint8 channelLetters[32]; // 340 + n
};
static_assert(sizeof(KVDeviceStatusRecord) == 372);
static_assert(offsetof(KVDeviceStatusRecord, motionMask) == 20);
static_assert(offsetof(KVDeviceStatusRecord, inputMask) == 28);
static_assert(offsetof(KVDeviceStatusRecord, channel0Health) == 36);
static_assert(offsetof(KVDeviceStatusRecord, channelCodes) == 300);
static_assert(offsetof(KVDeviceStatusRecord, firmwareAnswer) == 332);
static_assert(offsetof(KVDeviceStatusRecord, channelLetters) == 340);

#pragma pack(pop)

// Argument of QKVAdapterConnectionStartEx; the strings are copied during the call.
struct KVConnectionRequest
{
    const char* host;
    qint32 port;
    const char* user;
    const char* password;
    qint32 option1; // always 1
    qint32 option0; // always 0
    QObject* receiver; // receiver of events 1000, 1006, 1016
    void* context; // returned as the object of every event
    qint32 idType;
    const char* p2pHost; // IDType 1 only, else null
};

// Argument of QKVAdapterStartDualtalk.
struct KVTalkRequest
{
    QObject* receiver; // receiver of event 1011
    void* context; // returned as the object of event 1011
};

// ---------------------------------------------------------------------------------------------
// LAN search and network settings of a found device
// ---------------------------------------------------------------------------------------------

struct KVSearchDevRequest
{
    QObject* receiver;
    void* context;
};

#pragma pack(push, 1)

// Carried by the LAN search event; owned by the event.
struct FoundDeviceInfo
{
    char address[52]; // 0
    char netMask[16]; // 52
    char gateway[16]; // 68
    char extraAddress1[16]; // 84
    char extraAddress2[16]; // 100
    quint16 mediaPort; // 116
    quint8 reserved118[2];
    quint32 webPort; // 120
    qint32 mode; // 124: 2 = the address may be changed
    char altName[28]; // 128
    qint32 extraValue1; // 156
    qint32 extraValue2; // 160
    char firmwareVersion[40]; // 164
    char name[36]; // 204
    char mac[36]; // 240
    qint32 channelCount; // 276: 0 = ignore the record
};
static_assert(sizeof(FoundDeviceInfo) == 280);
static_assert(offsetof(FoundDeviceInfo, mediaPort) == 116);
static_assert(offsetof(FoundDeviceInfo, webPort) == 120);
static_assert(offsetof(FoundDeviceInfo, mode) == 124);
static_assert(offsetof(FoundDeviceInfo, altName) == 128);
static_assert(offsetof(FoundDeviceInfo, extraValue1) == 156);
static_assert(offsetof(FoundDeviceInfo, firmwareVersion) == 164);
static_assert(offsetof(FoundDeviceInfo, name) == 204);
static_assert(offsetof(FoundDeviceInfo, mac) == 240);
static_assert(offsetof(FoundDeviceInfo, channelCount) == 276);

// Argument of QKVAdapterSetNewDevInfo. Addresses: four bytes, first number in the lowest byte.
struct KVNewDevInfoRequest
{
    char tag[16]; // 0: "12"
    char user[10]; // 16: not terminated at full width
    char password[14]; // 26
    quint8 currentAddress[4]; // 40
    quint8 newAddress[4]; // 44
    quint8 netMask[4]; // 48
    quint8 gateway[4]; // 52
    quint8 extraAddress1[4]; // 56
    quint8 extraAddress2[4]; // 60
    quint16 mediaPort; // 64
    quint16 webPort; // 66
    quint8 reserved68[4];
    qint32 extraValue1; // 72
    qint32 extraValue2; // 76
    char mac[36]; // 80: Latin-1
};
static_assert(sizeof(KVNewDevInfoRequest) == 116);
static_assert(offsetof(KVNewDevInfoRequest, user) == 16);
static_assert(offsetof(KVNewDevInfoRequest, password) == 26);
static_assert(offsetof(KVNewDevInfoRequest, currentAddress) == 40);
static_assert(offsetof(KVNewDevInfoRequest, extraAddress2) == 60);
static_assert(offsetof(KVNewDevInfoRequest, mediaPort) == 64);
static_assert(offsetof(KVNewDevInfoRequest, webPort) == 66);
static_assert(offsetof(KVNewDevInfoRequest, extraValue1) == 72);
static_assert(offsetof(KVNewDevInfoRequest, mac) == 80);

// ---------------------------------------------------------------------------------------------
// Live preview and stream tools
// ---------------------------------------------------------------------------------------------

// Argument of QKVAdapterSetOsdString.
struct OsdTextRecord
{
    char fontFace[28]; // 0
    qint32 fontSize; // 28
    quint8 red, green, blue; // 32
    quint8 reserved35;
    qint32 x1, y1, x2, y2; // 36
    quint16 text[64]; // 52: zero-terminated 16-bit text
};
static_assert(sizeof(OsdTextRecord) == 180);
static_assert(offsetof(OsdTextRecord, red) == 32);
static_assert(offsetof(OsdTextRecord, x1) == 36);
static_assert(offsetof(OsdTextRecord, text) == 52);

// Argument of QKVAdapterPTZControl.
struct PtzControlRecord
{
    qint32 channel;
    qint32 argument1;
    qint32 argument2;
};
static_assert(sizeof(PtzControlRecord) == 12);

// Argument of QKVAdapterSetViewArea: inclusive rectangle in surface pixels.
struct ViewAreaRect
{
    qint32 left, top, right, bottom;
};
static_assert(sizeof(ViewAreaRect) == 16);

// Argument of QKVAdapterStartlocalrecordEx.
struct LocalRecordRequest
{
    qint32 options[4]; // 0
    char recordPath[260]; // 16
    char picturePath[260]; // 276
};
static_assert(sizeof(LocalRecordRequest) == 536);
static_assert(offsetof(LocalRecordRequest, recordPath) == 16);
static_assert(offsetof(LocalRecordRequest, picturePath) == 276);
typedef LocalRecordRequest KVLocalRecordRequest;

// Argument of QKVAdapterSwitchRecordFile.
struct RecordSwitchRequest
{
    quint8 reserved0[4];
    char recordPath[260]; // 4
    quint8 reserved264[8];
};
static_assert(sizeof(RecordSwitchRequest) == 272);
static_assert(offsetof(RecordSwitchRequest, recordPath) == 4);

#pragma pack(pop)

// Argument of QKVAdapterStartPreview.
struct PreviewRequest
{
    qint32 channel; // 0-based
    quint8 subStream; // 1 sub, 0 main
    quint8 reserved5;
    quint8 option6; // 1 in the alarm model's hidden preview
    quint8 reserved7;
    qint32 option8; // 0
    qint32 option12; // 1
    QObject* receiver; // user object, receiver of the preview's events
    void* context; // the same object again
    qint32 streamKind; // 3, 7 (main) or 8 (sub)
};

// Window of a preview; all zero = the preview draws nowhere.
struct PreviewWindow
{
    QWidget* window;
    qint32 reserved[3];
};
typedef PreviewWindow PreviewWindowRecord;

// Argument of QKVAdapterCapture (live, remote, alarm and local forms share the layout).
struct CaptureRecord
{
    qint32 channel; // alarm form: device channel
    QObject* receiver; // local player form
    char path[260];
    qint32 word268;
    qint16 short272;
    qint16 short274;
    qint32 windowIndex;
    qint32 mode;
};
typedef CaptureRecord KVCaptureRequest;
typedef CaptureRecord CaptureRequest;

// ---------------------------------------------------------------------------------------------
// Remote playback and download
// ---------------------------------------------------------------------------------------------

#pragma pack(push, 1)

// Recorder wall-clock time.
struct KVAdapterTime
{
    quint16 year;
    quint8 month; // 1-12
    quint8 day;
    quint8 hour;
    quint8 minute;
    quint8 second;
    quint8 reserved;
};
static_assert(sizeof(KVAdapterTime) == 8);

// Payload of event 1003.
struct KVRecordSegment
{
    qint32 reserved0;
    KVAdapterTime start; // 4
    KVAdapterTime end; // 12
    qint32 recordType; // 20: one KVRecordType
    quint32 size; // 24: bytes
};
static_assert(sizeof(KVRecordSegment) == 28);
static_assert(offsetof(KVRecordSegment, recordType) == 20);

// Payload of event 1004: a day with recordings.
struct KVRecordDay
{
    qint32 reserved0;
    quint16 year; // 4
    quint8 month; // 6
    quint8 day; // 7
};
static_assert(sizeof(KVRecordDay) == 8);

// Third argument of QKVAdapterReposRecordData.
struct KVRepositionPair
{
    KVAdapterTime from;
    KVAdapterTime to;
};
static_assert(sizeof(KVRepositionPair) == 16);

// Target of a download.
struct KVDownloadTarget
{
    char path[260];
    qint32 format; // 1 ".264", 2 ".avi"
};
static_assert(sizeof(KVDownloadTarget) == 264);

#pragma pack(pop)

// Argument of QKVAdapterQueryRecord.
struct KVRecordQuery
{
    qint32 kind; // 101 one day of one channel, 102 one month
    qint32 channel; // 101: channel; 102: mask 1 << (channel & 31)
    KVAdapterTime start;
    KVAdapterTime end;
    qint32 recordTypeMask;
    QObject* receiver; // receiver of 1003 / 1004
    void* context;
};

// Second argument of QKVAdapterStartNetRecordPlay.
struct KVRecordPlayRequest
{
    qint32 channel;
    qint32 recordTypeMask;
    KVAdapterTime start;
    KVAdapterTime end;
    QObject* receiver; // receiver of 1005 / 1009 (the tile)
    void* context;
};

// Third argument of QKVAdapterStartNetRecordPlay.
struct KVRecordPlayTarget
{
    QWidget* surface;
    qint32 syncId; // 0 alone
    qint32 flags; // 64 alone, 128 synchronous
    qint32 windowIndex;
};

// First argument of the remote synchronous-playback create / destroy.
struct KVSyncPlayRequest
{
    KVAdapterHandle connection; // reference channel's device, null when idle
    qint32 referenceWindow; // -1 when idle
    qint32 frameSkipCapability;
};

// Receiver pair of the synchronous-playback create call (remote and local).
struct SyncPlayRequest
{
    QObject* receiver;
    void* context;
};
typedef SyncPlayRequest KVReceiverPair;

// Argument of QKVAdapterStartDownloadRecord; everything it points to lives only for the call.
struct KVDownloadRequest
{
    qint32 channel;
    const KVRecordSegment* segment;
    const KVDownloadTarget* target;
    QObject* receiver; // receiver of 1008
    void* context;
};

// ---------------------------------------------------------------------------------------------
// Local files
// ---------------------------------------------------------------------------------------------

struct LocalPlayOpenRequest
{
    QWidget* surface; // null = no picture
    quint32 syncId; // 0 alone
    qint32 flags; // 320 player, 192 probe, 64 tile alone, 128 tile synchronous
    qint32 tileIndex;
};

struct LocalPlayFileRequest
{
    qint32 port; // written by the library
    QObject* receiver;
    void* context;
    char path[260];
};

#pragma pack(push, 1)

// One file of a local list play; arrays use a stride of 296 bytes.
struct LocalPlayFileEntry
{
    char path[260]; // 0
    quint8 reserved260[20];
    qint64 begin; // 280: device time (us)
    qint64 end; // 288
};
static_assert(sizeof(LocalPlayFileEntry) == 296);
static_assert(offsetof(LocalPlayFileEntry, begin) == 280);

// Argument of QKVAdapterCreatePicbylocalFile.
struct RecordThumbnailRequest
{
    quint8 reserved0[16];
    char recordPath[260]; // 16
    char picturePath[260]; // 276
};
static_assert(sizeof(RecordThumbnailRequest) == 536);
static_assert(offsetof(RecordThumbnailRequest, picturePath) == 276);

#pragma pack(pop)

struct LocalFileListPlayRequest
{
    qint32 port; // written by the library
    QObject* receiver;
    void* context;
    const LocalPlayFileEntry* entries; // copied during the call
    qint32 count;
};

// ---------------------------------------------------------------------------------------------
// Parameters
// ---------------------------------------------------------------------------------------------

#pragma pack(push, 1)

struct ParamSelector
{
    quint32 size; // 8
    quint32 channelMask; // bit n = channel n; 0xFFFFFFFF all
};
static_assert(sizeof(ParamSelector) == 8);

// Parameter 508.
struct VideoColorRecord
{
    quint32 size; // 16
    quint32 channelMask;
    quint8 colour;
    quint8 brightness;
    quint8 contrast;
    quint8 saturation;
    quint8 restoreDefaults;
    quint8 reserved13[3];
};
static_assert(sizeof(VideoColorRecord) == 16);

// Parameter 524: date and time. The first word tells the layout: 88 new, 72 old.
struct KVDateTimeRecord
{
    quint32 size; // 0
    quint32 blockSize; // 4: 44
    quint16 yearSince2000; // 8
    quint8 month; // 10
    quint8 day; // 11
    quint8 hour; // 12
    quint8 minute; // 13
    quint8 second; // 14
    quint8 reserved15;
    quint8 timeFormat; // 16
    quint8 dateFormat; // 17
    quint8 dstOn; // 18
    quint8 dstOption; // 19
    quint8 dstMode; // 20
    quint8 rest21[67]; // 21: week rule, DST dates, time-sync block and the layout's tail
};
static_assert(sizeof(KVDateTimeRecord) == 88);
static_assert(offsetof(KVDateTimeRecord, yearSince2000) == 8);
static_assert(offsetof(KVDateTimeRecord, timeFormat) == 16);
constexpr int KVDateTimeRecordOldSize = 72;

// Parameter 505: account list.
struct UserListHeader
{
    quint8 bytes[48];
};
static_assert(sizeof(UserListHeader) == 48);

struct SoleUserInfo
{
    quint8 reserved0[8];
    char shortPassword[8]; // 8
    char shortPasswordConfirm[8]; // 16
    char userName[9]; // 24
    quint8 reserved33;
    quint8 passwordSwitch; // 34
    quint8 accountSwitch; // 35
    quint8 reserved36[4];
    quint32 operationRights; // 40
    quint32 liveMask; // 44
    quint32 playbackMask; // 48
    quint32 backupMask; // 52
    quint32 ptzMask; // 56
    quint8 liveSwitch; // 60
    quint8 playbackSwitch; // 61
    quint8 backupSwitch; // 62
    quint8 ptzSwitch; // 63
    quint8 reserved64[16];
    char longPassword[32]; // 80
    char longPasswordConfirm[32]; // 112
};
static_assert(sizeof(SoleUserInfo) == 144);
static_assert(offsetof(SoleUserInfo, userName) == 24);
static_assert(offsetof(SoleUserInfo, passwordSwitch) == 34);
static_assert(offsetof(SoleUserInfo, operationRights) == 40);
static_assert(offsetof(SoleUserInfo, liveSwitch) == 60);
static_assert(offsetof(SoleUserInfo, longPassword) == 80);
static_assert(offsetof(SoleUserInfo, longPasswordConfirm) == 112);

// Input records some queries take in the selector slot: their size words.
constexpr quint32 KVInformationInputSize = 404; // 502
constexpr quint32 KVMaintenanceInputSize = 272; // 525
constexpr quint32 KVCameraImageInputSize = 24; // 583

// ---------------------------------------------------------------------------------------------
// Remote tests and firmware upgrade
// ---------------------------------------------------------------------------------------------

// Body of test 301.
struct EmailTestBody
{
    quint16 sslIndex;
    quint16 smtpPort;
    char smtpServer[36]; // 4
    char sender[36]; // 40
    char receiver[36]; // 76
    char password[36]; // 112
    quint8 reserved148[16];
};
static_assert(sizeof(EmailTestBody) == 164);
static_assert(offsetof(EmailTestBody, password) == 112);

// Body of test 302.
struct DdnsTestBody
{
    quint8 provider;
    char host[36]; // 1
    char user[36]; // 37
    char password[36]; // 73
    quint8 reserved109[15];
};
static_assert(sizeof(DdnsTestBody) == 124);
static_assert(offsetof(DdnsTestBody, password) == 73);

// Body of test 323.
struct FtpTestBody
{
    char server[36];
    qint32 port; // 36
    char user[36]; // 40
    char password[36]; // 76
    quint8 reserved112[16];
};
static_assert(sizeof(FtpTestBody) == 128);
static_assert(offsetof(FtpTestBody, password) == 76);

// Payload of event 1010 for tests 301, 302, 303, 323.
struct RemoteTestResult
{
    qint32 code;
    char text[128]; // zero-terminated
};
static_assert(offsetof(RemoteTestResult, text) == 4);

// Payload of event 1010 for test 321.
struct RemoteTestCloudResult
{
    quint8 reserved0;
    qint8 code; // 1
    quint8 reserved2[2];
    char text[256]; // 4: for code 0 the address to open
};
static_assert(offsetof(RemoteTestCloudResult, code) == 1);
static_assert(offsetof(RemoteTestCloudResult, text) == 4);

// Payload of event 1010 for test 403.
struct RemoteTestDdnsIdResult
{
    char id[36];
    qint32 value; // 36: -1 = no id
};
static_assert(offsetof(RemoteTestDdnsIdResult, value) == 36);

#pragma pack(pop)

// Argument of QKVAdapterQueryParamEx: buffers filled during the call.
struct ParamRequest
{
    qint32 paramId;
    const ParamSelector* selector;
    void* header;
    qint32 headerSize;
    void* items;
    qint32 itemSize;
    qint32 itemCount;
};

// Argument of QKVAdapterQueryParam: callbacks run during the call.
struct ParamAsyncRequest
{
    qint32 paramId;
    const void* input; // selector, the page's own record, a size word, or null
    qint32 headerSize;
    KVParamCallback headerCallback;
    qint32 itemSize;
    KVParamCallback itemCallback;
    void* user;
    qint32 reserved;
};

// Argument of QKVAdapterSetParam.
struct ParamSetRequest
{
    qint32 paramId;
    const void* header; // header record, or a selector for per-channel sets, or null
    const void* items; // contiguous item records, or null
    qint32 itemCount;
    qint32 reserved;
};

// Argument of QKVAdapterQueryTemporaryParam.
struct TemporaryParamRequest
{
    qint32 paramId; // 310
    qint32 reserved4;
    const quint32* argument;
    qint32 reserved12[4];
    qint32 entrySize; // 336
    KVParamCallback entryCallback;
    void* user;
};

// Argument of QKVAdapterRemoteTest; the body lives only for the call.
struct RemoteTestRequest
{
    quint16 testType;
    quint16 reserved2;
    const void* body;
    qint32 bodySize;
    qint32 timeoutMs;
    QObject* receiver; // receiver of 1010
    void* context;
};

// Argument of QKVAdapterStartRemoteUpgrade; the path lives only for the call.
struct KVUpgradeRequest
{
    const char* firmwarePath;
    qint32 upgradeType; // 3 or 1
    QObject* receiver; // receiver of 1007
    void* context;
};
