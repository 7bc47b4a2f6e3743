#pragma once

// The record index the local benchmarks measure against: rows of many channels on many days, all
// with known times, so that nothing has to be probed.

#include "localrecord/kvlocalrecordfileinfo.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QTemporaryDir>
#include <QTime>

namespace KvBench {

// The rows asked for on the command line (first argument, 100 000 by default) and the channels
// they spread over (second argument, 256 by default, never fewer than 32).
struct IndexSize
{
    int rows;
    int channels;
};

inline IndexSize indexSize(int argc, char** argv)
{
    return { argc > 1 ? QByteArray(argv[1]).toInt() : 100000,
        argc > 2 ? qMax(32, QByteArray(argv[2]).toInt()) : 256 };
}

// `size.rows` record rows over `size.channels` channels of 16 devices, 48 half-hour files a
// channel and day: the 48 files of `day` first, the rest on the days before. The caller owns the
// rows. False when the file they all stand for cannot be written into `home`.
inline bool fillIndexRows(
    const QTemporaryDir& home, const IndexSize& size, const QDate& day, QList<KVLocalRecordFileInfo*>& rows)
{
    constexpr int Devices = 16;
    constexpr int FilesPerDay = 48;

    // One small file stands for all rows: existence is what the day lists check.
    const QString file = home.filePath(QStringLiteral("rec.264"));
    {
        QFile touch(file);
        if (!touch.open(QIODevice::WriteOnly))
            return false;
        touch.write("x");
    }
    rows.reserve(size.rows);
    for (int i = 0; i < size.rows; ++i) {
        auto* row = new KVLocalRecordFileInfo;
        const int channel = i % size.channels;
        const int nth = i / size.channels;
        row->ID = i + 1;
        row->GroupDevId = 1 + channel % Devices;
        row->ChannelId = 1000 + channel;
        row->filePath = file;
        const QDate rowDay = nth < FilesPerDay ? day : day.addDays(-1 - nth / FilesPerDay);
        const QTime begin = QTime(0, 0).addSecs((nth % FilesPerDay) * 1800);
        row->StartTime = QDateTime(rowDay, begin, Qt::UTC);
        row->EndTime = row->StartTime.addSecs(1700);
        row->SaveTime = row->StartTime;
        row->timesSaved = true;
        rows.append(row);
    }
    return true;
}

} // namespace KvBench
