#pragma once

#include <QString>
#include <QStringList>

// Names record files are written under, and the files a run left under them.
namespace FileSearch {

// A record file is written under a name of its own, "<base>.part.<suffix>" (the suffix still
// names the format), and renamed to its finished path once complete, so that a file cut by a
// crash or kill is never taken for a whole one. Pure string work.
QString writingPathFor(const QString& finishedPath);
bool isWritingPath(const QString& path);
// The finished path of a writing path; the path itself when it is none.
QString finishedPathFor(const QString& writingPath);
// At start, files left under their writing names below the record folders (a run ended while
// they were written): a recording of the client's own (an elementary stream) is cut back to its
// last whole picture and gets its finished name, so that it lists and plays with the times it
// holds; a download, which is only part of a recording the recorder still keeps, is removed.
// Files are looked for in each root and its dated folders, and in each of folders alone (a
// folder that already holds record files), never anywhere else. Returns the finished paths of
// the recordings kept.
QStringList recoverCutRecordFiles(const QStringList& roots, const QStringList& folders = {});
// Cuts an elementary stream back to its last whole picture: everything from the start of its
// last picture's first unit on goes (a unit cut short lies there). False when it holds no picture.
// Reads the file from its end, tailBytes first and more only when they hold too little.
bool trimToLastWholePicture(const QString& path, qint64 tailBytes = 1 << 20);
} // namespace FileSearch
