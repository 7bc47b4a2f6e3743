#pragma once

#include <QLatin1String>

// The element names of the log backup, shared by its reading and its writing.
namespace KVLogBackupTags {

constexpr QLatin1String RootTag("Logs");
constexpr QLatin1String RowTag("Log");
constexpr QLatin1String HappenTimeTag("HappenTime");
constexpr QLatin1String ContentTag("Content");
constexpr QLatin1String UserNameTag("UserName");
constexpr QLatin1String GroupNameTag("GroupName");
constexpr QLatin1String GroupDeviceNameTag("GroupDeviceName");
constexpr QLatin1String GroupChannelNameTag("GroupChannelName");

} // namespace KVLogBackupTags
