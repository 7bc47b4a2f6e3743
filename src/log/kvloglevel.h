#pragma once

// The object level of an operation or alarm log row: which ID columns its INSERT stores.
// Any other value (3 included) is not a level, and such a record is not stored.
enum KVLogLevel : int {
    KVLogLevel_User = 1, // UserID
    KVLogLevel_Group = 2, // UserID, GroupID
    KVLogLevel_GroupDevice = 4, // UserID, GroupID, GroupDeviceID
    KVLogLevel_GroupChannel = 5, // UserID, GroupID, GroupDeviceID, GroupChannelID
};
