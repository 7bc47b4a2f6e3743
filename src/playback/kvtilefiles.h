#pragma once

#include <QString>

class KVGroupChannel;
class QRGBImageEvent;

// The files a playback tile (remote or local) has the library write: the checks before asking
// for one and what follows once it is written.
namespace KvTileFiles {

// A path the library's field cannot hold whole is refused: cut short it would name another
// file, possibly inside a character.
bool fitsPathField(const QString& path, int field);
// Whether a local recording's file and its snapshot both fit the library's request.
bool recordPathsFit(const QString& recordPath, const QString& snapshotPath);
// A file written for the tile is the user's alone, and the user is told where it is
// (noticeKind: Model_MsgHelper::NoticeKind).
void keepWrittenFile(const QString& path, int noticeKind);
// A picture the library took for the tile: one flagged to be saved is written as PNG to the
// channel's picture path of now (code: FileSearch's file kind) and kept. False only when the
// picture could not be written; true when there was nothing to write.
bool keepCapturedPicture(const QRGBImageEvent* picture, KVGroupChannel* channel, int code);

// The text of the number, shown to the user.
void showText(int number);
// "Channel N " before the text of the action, for an action the user's rights refuse on the
// channel (N counts from 1; 0 without a channel).
void showRefusal(const KVGroupChannel* channel, int actionText);

} // namespace KvTileFiles
