#pragma once

#include <QString>

// Room the library's files may take under a folder, as a small or nearly full disk would leave
// (tests and demonstrations). Every record file and picture written below the folder takes its
// bytes from the room; a write that does not fit fails as on a full disk, and once the room is
// used up no new file can be made there. bytes < 0 lifts the limit. The environment variable
// QKV_ADAPTER_WRITE_LIMIT ("<bytes>:<folder>") sets one when the library is first used.
// Thread-safe.
void kvSetWriteLimit(const QString& folder, qint64 bytes);
// Whether a new file may be made at path: not where the room is used up.
bool kvHasWriteRoom(const QString& path);
// Takes bytes for a file at path from its folder's room; false when they do not fit.
bool kvTakeWriteRoom(const QString& path, qint64 bytes);
