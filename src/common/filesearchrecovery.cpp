// Record files cut short by the end of a run, and the names files are written under.

#include "common/filesearchrecovery.h"

#include "common/filesearch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcRecovery, "kv.common.recovery")

namespace {

const QString WritingMark = QStringLiteral(".part");
// The kind code of a download in a file name.
constexpr int DownloadCode = 0x101;

// Start of each unit of an Annex B stream (the first zero of a four-byte start code, else the
// first of three) and its unit type.
struct Unit
{
    qsizetype at = 0;
    int type = 0;
    bool firstSlice = false; // a slice that begins a picture (its first macroblock is 0)
};

QList<Unit> unitsOf(const QByteArray& data)
{
    QList<Unit> units;
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    const qsizetype size = data.size();
    for (qsizetype i = 0; i + 3 < size; ++i) {
        if (bytes[i] != 0 || bytes[i + 1] != 0 || bytes[i + 2] != 1)
            continue;
        const int type = bytes[i + 3] & 0x1f;
        // first_mb_in_slice leads the slice header; as an Exp-Golomb 0 it is the single bit 1.
        const bool first = (type == 1 || type == 5) && i + 4 < size && (bytes[i + 4] & 0x80) != 0;
        units.append({ i > 0 && bytes[i - 1] == 0 ? i - 1 : i, type, first });
        i += 2;
    }
    return units;
}

bool isSlice(int type)
{
    return type == 1 || type == 5;
}

} // namespace

QString FileSearch::writingPathFor(const QString& finishedPath)
{
    if (finishedPath.isEmpty())
        return QString();
    const QFileInfo info(finishedPath);
    if (info.suffix().isEmpty())
        return finishedPath + WritingMark;
    return finishedPath.left(finishedPath.size() - info.suffix().size() - 1) + WritingMark + QLatin1Char('.')
        + info.suffix();
}

bool FileSearch::isWritingPath(const QString& path)
{
    const QFileInfo info(path);
    return info.completeBaseName().endsWith(WritingMark);
}

QString FileSearch::finishedPathFor(const QString& writingPath)
{
    if (!isWritingPath(writingPath))
        return writingPath;
    const QFileInfo info(writingPath);
    const qsizetype markAt = writingPath.size() - info.suffix().size() - 1 - WritingMark.size();
    return writingPath.left(markAt) + writingPath.mid(markAt + WritingMark.size());
}

bool FileSearch::trimToLastWholePicture(const QString& path, qint64 tailBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const qint64 size = file.size();
    // Files run to gigabytes: only their end is read, and more of it while the end read so far
    // does not hold the last picture with a whole unit before it.
    qint64 window = qMax<qint64>(tailBytes, 16);
    for (;;) {
        const qint64 from = qMax<qint64>(0, size - window);
        if (!file.seek(from))
            return false;
        const QByteArray data = file.read(size - from);
        if (data.size() != size - from)
            return false;
        const QList<Unit> units = unitsOf(data);
        // The last picture: its first slice and the units (time, parameter sets) right before it.
        qsizetype first = -1;
        for (qsizetype i = units.size() - 1; i >= 0 && first < 0; --i) {
            if (units.at(i).firstSlice)
                first = i;
        }
        // Only a file with an earlier picture is cut: one picture is kept as it is.
        bool earlierPicture = false;
        for (qsizetype i = 0; i < first && !earlierPicture; ++i)
            earlierPicture = units.at(i).firstSlice;
        if (earlierPicture) {
            // A slice of the earlier picture stops the walk, so the units walked over lie wholly
            // inside what was read.
            while (first > 0 && !isSlice(units.at(first - 1).type))
                --first;
            return file.resize(from + units.at(first).at);
        }
        if (from == 0)
            return first >= 0;
        window *= 4;
    }
}

QStringList FileSearch::recoverCutRecordFiles(const QStringList& roots, const QStringList& folders)
{
    QStringList kept;
    QStringList searched;
    for (const QString& root : roots) {
        if (root.isEmpty() || !QFileInfo(root).isDir())
            continue;
        searched << QDir::cleanPath(root);
        const QDir dir(root);
        for (const QString& dated : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            searched << QDir::cleanPath(dir.filePath(dated));
    }
    for (const QString& folder : folders) {
        if (!folder.isEmpty())
            searched << QDir::cleanPath(folder);
    }
    searched.removeDuplicates();
    const QStringList filters { QStringLiteral("*") + WritingMark + QStringLiteral(".*") };
    for (const QString& folder : std::as_const(searched)) {
        const QDir dir(folder);
        for (const QString& name : dir.entryList(filters, QDir::Files)) {
            const QString writing = dir.filePath(name);
            const QString finished = finishedPathFor(writing);
            const bool ownRecording = readFileName(finished).code != DownloadCode
                && recordSuffixes().contains(QFileInfo(finished).suffix().toLower());
            if (!ownRecording || QFileInfo::exists(finished)) {
                QFile::remove(writing);
                qCInfo(lcRecovery) << "removed the unfinished file" << writing;
                continue;
            }
            if (trimToLastWholePicture(writing) && QFile::rename(writing, finished)) {
                kept << finished;
                qCInfo(lcRecovery) << "kept the recording cut short as" << finished;
            } else {
                QFile::remove(writing);
                qCInfo(lcRecovery) << "removed the unfinished file" << writing;
            }
        }
    }
    return kept;
}
