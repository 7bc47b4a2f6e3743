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
// A tile's recording is written under its writing name (FileSearch::writingPathFor), so that a
// file cut by a crash or kill is never taken for a whole one; once the library has closed it,
// it takes its own name.
void finishRecordFile(const QString& path);
// A picture that could not be written at path: the tile's own failure text, then the folder to
// check, named (the stream had a picture; what failed is the file).
void tellPictureNotSaved(const QString& failure, const QString& path);
// A picture the library took for the tile: one flagged to be saved is written as PNG to the
// channel's picture path of now (code: FileSearch's file kind) and kept; one that cannot be
// written is told with the tile's failure text and the folder (tellPictureNotSaved).
void keepCapturedPicture(
    const QRGBImageEvent* picture, KVGroupChannel* channel, int code, const QString& failure);

// The text of the number, shown to the user; with an argument, the text's %1 is that argument.
void showText(int number, const QString& argument = QString());
// "Channel N " before the text of the action, for an action the user's rights refuse on the
// channel (N counts from 1; 0 without a channel).
void showRefusal(const KVGroupChannel* channel, int actionText);

} // namespace KvTileFiles
