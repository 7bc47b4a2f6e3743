#pragma once

// Event types, message codes and the constant sets carried through the device library.

#include <QEvent>

// Events posted to a device object (the receiver of its connection request).
enum KVDeviceEventType {
    KVEventConnectionState = QEvent::User + 0, // 1000
    KVEventDeviceMessage = QEvent::User + 6, // 1006
    KVEventDeviceNotice = QEvent::User + 16, // 1016
};

// Events posted to a playback or search page, a tile or a player.
enum KVPlaybackEventType {
    KVEventRecordSegment = QEvent::User + 3, // 1003, delivered inside QKVAdapterQueryRecord
    KVEventRecordDay = QEvent::User + 4, // 1004
    KVEventPlayInfo = QEvent::User + 5, // 1005
    KVEventDownloadProgress = QEvent::User + 8, // 1008
    KVEventCapturedPicture = QEvent::User + 9, // 1009, a QRGBImageEvent
};

// The library's further event types.
enum KVAdapterEventType {
    KVEventLanSearch = QEvent::User + 1, // 1001: found device, or null payload = search finished
    KVEventUpgradeProgress = QEvent::User + 7, // 1007
    KVEventRemoteTestResult = QEvent::User + 10, // 1010
    KVEventTalkState = QEvent::User + 11, // 1011
    KVEventRecordNotice = QEvent::User + 12, // 1012, delivered on the scheduled recorder's thread
};

// Codes of event 1000.
enum KVConnectionCode {
    KVConnConnecting = 2,
    KVConnLoggedIn = 101,
    KVConnLost = 103, // lost, not retried at once
    KVConnLostAfterPasswordChange = 104,
    KVConnLostRetrying = 105,
    KVConnLoginRefused = 106, // wrong user or password: the library stops retrying
    KVConnClosedByDevice = 107,
    KVConnNotice108 = 108,
    KVConnNotice109 = 109,
};

// Codes of event 1006.
enum KVDeviceMessageCode {
    KVMsgVideoLoss = 189,
    KVMsgChannelState = 190,
    KVMsgMotion = 191,
    KVMsgAlarmInput = 192,
    KVMsgUpgradeProgress = 203,
    KVMsgAnalyticsLines = 205,
    KVMsgAnalyticsAreas = 206,
    KVMsgStatusRecord = 610,
    KVMsgChannelStatusTable = 611,
    KVMsgExtraStatus1 = 612,
    KVMsgExtraStatus2 = 613,
    KVMsgStatusRecordNew = 614,
};

// Codes of event 1016.
enum KVDeviceNoticeCode {
    KVNoticeStopMainStreams = 306,
    KVNoticeStopRemotePlayback = 307,
};

// QKVAdapterSimpleCmd: the value sent with the subscription and status codes, and the
// (code, value) pair that starts the recorder's own firmware upgrade.
constexpr int KVSimpleCmdSubscribeValue = 890;
constexpr int KVSimpleCmdUpgradeCode = 0;
constexpr int KVSimpleCmdUpgradeValue = 320;

// Codes of event 1005.
enum KVPlayInfoCode {
    KVPlayInfoEnd = 11,
    KVPlayInfoFailed = 306,
};

// Codes of event 1008.
enum KVDownloadCode {
    KVDownloadComplete = 290,
    KVDownloadProgress = 295,
};

// Codes of event 1007.
enum KVUpgradeCode {
    KVUpgradeEnded390 = 390,
    KVUpgradeEnded391 = 391,
    KVUpgradeEnded392 = 392,
    KVUpgradeEnded393 = 393,
    KVUpgradeRunning = 394,
    KVUpgradeEnded395 = 395,
    KVUpgradeEnded396 = 396,
};

// Code of event 1011: the library ended the talk.
constexpr int KVTalkEndedByDevice = 350;

// Bit of QRGBImageEvent::flags(): the receiver saves the picture.
constexpr quint32 KVImageFlagSave = 0x20;

// Kinds of QKVAdapterQueryRecord.
enum KVRecordQueryKind {
    KVRecordQueryDay = 101,
    KVRecordQueryMonth = 102,
};

enum KVRecordType {
    KVRecordType1 = 1,
    KVRecordType2 = 2,
    KVRecordType4 = 4,
    KVRecordType8 = 8,
    KVRecordType16 = 16,
    KVRecordType32 = 32,
    KVRecordType64 = 64,
    KVRecordType112 = 112,
    KVRecordTypeAll = -1,
};

enum KVPlayMode {
    KVPlayNormal = 1,
    KVPlayStopped = 2, // client state only, never sent
    KVPlayPause = 3,
    KVPlaySlow2 = 4,
    KVPlaySlow4 = 5,
    KVPlaySlow8 = 6,
    KVPlaySlow16 = 7,
    KVPlayFast2 = 16,
    KVPlayFast4 = 17,
    KVPlayFast8 = 18,
    KVPlayFast16 = 19,
    KVPlayFast32 = 20,
    KVPlaySingleFrame = 48,
};

// Command words of QKVAdapterPTZControl.
enum PtzCommand {
    PtzUp = 1,
    PtzDown = 2,
    PtzLeft = 3,
    PtzRight = 4,
    PtzUpLeft = 5,
    PtzUpRight = 6,
    PtzDownLeft = 7,
    PtzDownRight = 8,
    PtzZoomPlus = 11,
    PtzZoomMinus = 12,
    PtzFocusMinus = 13,
    PtzFocusPlus = 14,
    PtzIrisPlus = 15,
    PtzIrisMinus = 16,
    PtzAutoScan = 21,
    PtzCruise = 51,
    PtzPresetSet = 91,
    PtzPresetClear = 92,
    PtzPresetGoto = 93,
};

enum RemoteTestType {
    RemoteTestEmail = 301,
    RemoteTestDdns = 302,
    RemoteTestReboot = 303,
    RemoteTestCloudStorage = 321,
    RemoteTestFtp = 323,
    RemoteTestDdnsId = 403,
};

// Result values of QKVAdapterRemoteTest besides "running".
constexpr int KVRemoteTestRefused = 1;
constexpr int KVRemoteTestRefusedBusy = 801;

enum ParamId {
    ParamIpcSearch = 310,
    ParamLiveDisplay = 501,
    ParamInformation = 502,
    ParamDisks = 503,
    ParamUsers = 505,
    ParamMainStream = 507,
    ParamVideoColor = 508,
    ParamPrivacyZone = 509,
    ParamPtzSerial = 510,
    ParamNetwork = 511,
    ParamDdns = 512,
    ParamEmail = 514,
    ParamMotion = 516,
    ParamDeviceEvents = 517,
    ParamAlarmInput = 518,
    ParamRecordParameters = 519,
    ParamRecordSchedule = 520,
    ParamFactoryDefaults = 521,
    ParamDateTime = 524,
    ParamMaintenance = 525,
    ParamSubStream = 526,
    ParamMobileAccess = 527,
    ParamEmailSchedule = 528,
    ParamIpcChannel = 530,
    ParamAlarmInputNew = 531,
    ParamMobileStream = 545,
    ParamRtsp = 548,
    ParamFtp = 549,
    ParamCloudStorageBasic = 551,
    ParamCloudEmailBasic = 552,
    ParamAutoUpgrade = 556,
    ParamSystemId = 558,
    ParamCloudStorage = 563,
    ParamCloudEmail = 564,
    ParamPea = 566,
    ParamVideoDiagnosis = 567,
    ParamOsc = 568,
    ParamNvrMainStream = 570,
    ParamNvrSubStream = 571,
    ParamNvrMobileStream = 572,
    ParamChannelOsd = 573,
    ParamEmailWeekSchedule = 578,
    ParamCameraImage = 583,
    ParamAnalyticsSchedule = 585,
    ParamCameraImageChannel = 587,
    ParamLensShade = 592,
};

// Downloads: code of event 1008 with which a transfer that cannot finish (write failure, lost
// connection) ends; no 290 follows it.
constexpr int KVDownloadFailed = 291;
