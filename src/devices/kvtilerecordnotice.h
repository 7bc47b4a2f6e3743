#pragma once

class QEvent;
class QString;

// The record notice the library posts to a tile (live or playback) that records its stream.
namespace KvTileRecordNotice {

// Whether the event says that the library closed the record file of the stream behind handle
// because it could not write on it; a notice for another stream, or any other event, is not.
bool isWriteFailure(const QEvent* event, const void* handle);
// Tells the user that the recording into recordPath stopped, naming the folder to check.
void tellWriteFailure(const QString& recordPath);

} // namespace KvTileRecordNotice
