#pragma once

#include <QString>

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

} // namespace KvTileFiles
