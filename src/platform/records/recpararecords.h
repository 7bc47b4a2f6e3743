#pragma once

// Recording parameters (519): one header record of device settings, then one item per channel
// (item i = channel i). Each setting is a list index; every other byte goes back as it came.
namespace RecParaHeader {
constexpr int ParamId = 519;
constexpr int Size = 8; // also the word at 0
constexpr int Pack = 4; // list of text 598
constexpr int Duration = 5; // list of text 600
constexpr int DeviceSetting = 6; // list of text 604 when per device
} // namespace RecParaHeader

namespace RecParaItem {
constexpr int Size = 12;
constexpr int Record = 8; // list of text 599
constexpr int Stream = 9; // list of text 601
constexpr int ChannelSetting = 10; // list of text 604 when per channel
} // namespace RecParaItem
