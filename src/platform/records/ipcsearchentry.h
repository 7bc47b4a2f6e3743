#pragma once

// A camera the recorder finds on its network (310): one entry per camera, delivered by the
// search's entry callback. Texts are zero-ended within their fields.
namespace IpcSearchEntry {
constexpr int ParamId = 310;
constexpr int Size = 336; // also the word at 0
constexpr int OffsetAddress = 4; // IPv4, first octet first
constexpr int OffsetNetmask = 8; // four octets
constexpr int OffsetWords12 = 12; // three 32-bit words, kept for the channel record
constexpr int Words12Bytes = 12;
constexpr int OffsetPort = 24; // signed 32-bit
constexpr int OffsetWord28 = 28;
constexpr int OffsetName = 32;
constexpr int NameWidth = 44;
constexpr int OffsetPassword = 76;
constexpr int OffsetText112 = 112;
constexpr int TextWidth = 36; // password and the texts of that width
constexpr int OffsetProtocol = 148;
constexpr int OffsetByte149 = 149;
constexpr int OffsetByte150 = 150;
constexpr int OffsetPoeRelease = 151;
constexpr int OffsetMac = 152;
constexpr int OffsetOnPoePort = 188; // 1 = on a POE port of the recorder
constexpr int OffsetPoePortChannel = 189;
constexpr int OffsetWord192 = 192;
constexpr int OffsetWord196 = 196;
constexpr int OffsetVersion = 236;
constexpr int OffsetModel = 296;
} // namespace IpcSearchEntry
