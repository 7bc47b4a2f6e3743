#pragma once

// Picture settings of a camera behind a newer recorder (104 bytes): one record per channel on
// recorders with a channel status table (587), one record for the recorder elsewhere (583). All
// values are single bytes except the shutter; bytes not named here are the recorder's own and
// go back as they came.
namespace CameraImageRecord {

constexpr int Size = 104;
constexpr int ChannelParamId = 587;
constexpr int DeviceParamId = 583;
constexpr int Channels = 32;
// The word the per-recorder query passes as its input record.
constexpr int QueryInputSize = 24;

constexpr int OffsetScene = 8;
constexpr int OffsetDelay = 9;
constexpr int OffsetLensFlip = 11;
constexpr int OffsetAngleFlip = 12;
constexpr int OffsetBacklight = 14;
constexpr int OffsetDefog = 15;
constexpr int OffsetNoise = 16;
constexpr int OffsetNoiseLevel = 17;
constexpr int OffsetWdr = 18;
constexpr int OffsetWdrLevel = 19;
constexpr int OffsetSharpness = 20;
constexpr int OffsetWhiteBalance = 21;
constexpr int OffsetRed = 22;
constexpr int OffsetGreen = 23;
constexpr int OffsetBlue = 24;
constexpr int OffsetExposure = 25;
constexpr int OffsetShutter = 28; // signed 32-bit

constexpr int NoiseManual = 2; // the noise level applies
constexpr int WdrOn = 1; // the WDR level applies
constexpr int WhiteBalanceManual = 1; // the colour gains apply

constexpr int DelayMaximum = 36;
constexpr int LevelMaximum = 255;
constexpr int ShutterItems = 23;

} // namespace CameraImageRecord
