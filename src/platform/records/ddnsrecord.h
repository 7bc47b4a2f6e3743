#pragma once

// The recorder's dynamic DNS account (512): one header record. Texts are zero-ended UTF-8 within
// their fields.
namespace DdnsRecord {
constexpr int ParamId = 512;
constexpr int Size = 176; // also the word at 0
constexpr int Host = 4;
constexpr int User = 40;
constexpr int Password = 76;
constexpr int TextWidth = 36; // host, user and password
constexpr int ProviderMask = 112; // 32-bit, bit j = the recorder offers provider j
constexpr int Provider = 116;
constexpr int On = 117;
constexpr int State = 118; // registered (non-zero) or not
constexpr int DeviceId = 120; // the id of the providers without an account
constexpr int DeviceIdWidth = 12;
constexpr int Registration = 132; // the registration text
constexpr int RegistrationWidth = 44;
} // namespace DdnsRecord
