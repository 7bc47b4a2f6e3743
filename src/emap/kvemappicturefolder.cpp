/*
 * Decides which paths belong to the picture folder, builds names for new pictures, and deletes and
 * decodes the files. The folder test compares canonical paths, and freeTargetPath() and
 * removeUnusedPicture() both go through it before they give out or delete a path. Reading does not
 * depend on it: readPictures() shares a list of paths among threads, which call readPicture() for
 * one path at a time.
 */
#include "emap/kvemappicturefolder.h"

#include "emap/kvemap.h"
#include "emap/kvemapsmodel.h"
#include "emap/kvemaptable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace KVEmapPictureFolder {

namespace {

// The canonical form of what exists of the path, with the rest appended as written.
QString resolved(const QString& path)
{
    // canonicalFilePath() is empty for a file that does not exist, so a new file gets its parent's
    // canonical path plus its own name. Without a parent either, only the written path is cleaned.
    QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (parent.isEmpty())
        return QDir::cleanPath(info.absoluteFilePath());
    return parent + QLatin1Char('/') + info.fileName();
}

} // namespace

QString folder()
{
    return kvEmapFolder();
}

bool isPlainName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
        !name.contains(QChar(0));
}

bool containsFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QString base = QFileInfo(folder()).canonicalFilePath();
    if (base.isEmpty())
        return false;
    const QString file = resolved(path);
    // The added slash keeps a neighbour out: with base "/a/maps", "/a/maps2/x.png" does not match.
    return file.startsWith(base + QLatin1Char('/')) && file.size() > base.size() + 1;
}

QString targetPath(const QString& name, const QString& suffix)
{
    if (!isPlainName(name) || suffix.contains(QLatin1Char('/')) || suffix.contains(QLatin1Char('\\')))
        return {};
    return folder() + name + QLatin1Char('.') + suffix;
}

QString freeTargetPath(const QString& name, const QString& suffix)
{
    QString target = targetPath(name, suffix);
    // With plan.png and plan_1.png present, the loop ends at plan_2.png.
    for (int n = 1; !target.isEmpty() && QFileInfo::exists(target); ++n)
        target = targetPath(name + QStringLiteral("_%1").arg(n), suffix);
    if (target.isEmpty() || !containsFile(target))
        return {};
    return target;
}

bool removeUnusedPicture(const QString& path, KVEMapsModel* model, qint64 excludedMapId)
{
    if (!containsFile(path))
        return true;
    if (model) {
        const QString file = resolved(path);
        // Both sides are resolved, so two spellings of one file count as the same. A picture still
        // in use stays and reports true; false means that the delete failed.
        for (const KVEmap* emap : model->emaps()) {
            if (emap->ID != excludedMapId && resolved(emap->Path) == file)
                return true;
        }
    }
    return !QFileInfo::exists(path) || QFile::remove(path);
}

QImage readPicture(const QString& path, const QSize& scaledSize)
{
    QImageReader reader(path);
    // 16384 x 16384 at four bytes a pixel.
    reader.setAllocationLimit(1024);
    if (scaledSize.isValid())
        reader.setScaledSize(scaledSize);
    return reader.read();
}

QList<QImage> readPictures(const QStringList& paths, const QSize& scaledSize)
{
    // Full size from the start, and data() taken before a thread runs: the workers write to
    // separate elements and none makes the list detach or grow.
    QList<QImage> pictures(paths.size());
    QImage* const out = pictures.data();
    // Every worker takes the next unread path, so a slow picture holds up no other.
    std::atomic<qsizetype> next { 0 };
    auto readRemaining = [&] {
        for (qsizetype i = next++; i < paths.size(); i = next++)
            out[i] = readPicture(paths.at(i), scaledSize);
    };
    constexpr qsizetype MaxWorkers = 8;
    // Three paths on a 16-thread machine give three workers: two threads and the caller.
    // hardware_concurrency() may return 0, hence the 1u.
    const qsizetype workers = std::min(
        { qsizetype(std::max(1u, std::thread::hardware_concurrency())), MaxWorkers, paths.size() });
    std::vector<std::thread> threads;
    for (qsizetype n = 1; n < workers; ++n) {
        // Without another thread the ones already started, and this one, read the rest.
        try {
            threads.emplace_back(readRemaining);
        } catch (const std::system_error&) {
            break;
        }
    }
    readRemaining();
    // The workers use this function's locals by reference, so it must not return before they end.
    for (std::thread& thread : threads)
        thread.join();
    return pictures;
}

} // namespace KVEmapPictureFolder
