#pragma once

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

class KVEMapsModel;

// The map pictures live in the folder beside the user settings file. These helpers keep every
// write and delete of the map area inside that folder: a map name becomes a file name only
// when it is a plain name, and a stored path may point anywhere (the user's own original).
namespace KVEmapPictureFolder {

// The folder, ending in "/".
QString folder();
// No separators, not "." or "..", not empty.
bool isPlainName(const QString& name);
// The file lies inside the folder (after resolving ".." and links of the existing part).
bool containsFile(const QString& path);
// folder + name + "." + suffix; when that file exists, the first free name + "_<n>." + suffix.
// Empty when name is not plain or the result would lie outside the folder.
QString freeTargetPath(const QString& name, const QString& suffix);
// folder + name + "." + suffix whether or not it exists; empty when name is not plain.
QString targetPath(const QString& name, const QString& suffix);
// Removes the picture of a map when it lies inside the folder and no map of the model other
// than excludedMapId still names it. True when the file is gone or was never the folder's.
bool removeUnusedPicture(const QString& path, KVEMapsModel* model, qint64 excludedMapId);

// Reads a map picture, scaled while decoding when scaledSize is valid. Site plans run to tens
// of megapixels, beyond the image reader's default allocation limit.
QImage readPicture(const QString& path, const QSize& scaledSize = QSize());
// Reads several pictures as readPicture does, decoding on worker threads; the result holds one
// picture per path in the same order, null where a path could not be read.
QList<QImage> readPictures(const QStringList& paths, const QSize& scaledSize = QSize());

} // namespace KVEmapPictureFolder
