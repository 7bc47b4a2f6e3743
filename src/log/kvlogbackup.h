#pragma once

#include <QList>
#include <QString>

class KVLogStruct;
class KVLogsModel;
class QIODevice;

// The XML backup of the log page's rows: root "Logs", one "Log" per row with the six shown
// texts. A backup is a plain export of what the table shows; viewing one stores nothing.
class KVLogBackup
{
public:
    // Reading stops at these; what was read before is kept and the file counts as damaged.
    // No more rows than are read back are written (see WriteResult::TooManyRows).
    static constexpr qsizetype MaxRows = 1000000;
    static constexpr qsizetype MaxFieldLength = 4096;
    static constexpr int MaxFieldDepth = 16;

    enum class WriteResult {
        Written,
        OpenFailed,
        WriteFailed, // the partly written file has been removed
        // More rows than a backup is read back with: nothing is written, so that no backup
        // the client makes is later taken for a damaged one.
        TooManyRows,
    };
    // The rows a backup holds at most, MaxRows unless a test lowered it.
    static qsizetype rowLimit();
    // Test hook: a lower limit for writing and reading (0: MaxRows again).
    static void setRowLimitForTest(qsizetype rows);
    // Writes the model's rows, in table order, to path (replacing what was there).
    static WriteResult write(const QString& path, const KVLogsModel& model);
    // The same onto an open device.
    static bool write(QIODevice* device, const KVLogsModel& model);

    enum class ReadStatus {
        Read,
        OpenFailed,
        // The root element is not "Logs": nothing of the file is a log row.
        NotLogs,
        // Not well-formed, or past a bound: logs holds the rows read before that.
        Damaged,
    };
    struct ReadResult
    {
        ReadStatus status = ReadStatus::Read;
        // New records without parent; the caller owns them.
        QList<KVLogStruct*> logs;
    };
    static ReadResult read(const QString& path);
    static ReadResult read(QIODevice* device);
};
