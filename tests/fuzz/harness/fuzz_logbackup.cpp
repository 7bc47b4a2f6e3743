// A log backup as the log page's "View Backup" takes it: the file read into records and the
// records handed to the page's table, every cell of which is then shown.
#include "fuzzsupport.h"
#include "log/kvlogbackup.h"
#include "log/kvlogsmodel.h"
#include "log/kvlogstruct.h"

#include <QFile>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    KvFuzz::initialize(argc, argv, KvFuzz::App::Core);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = KvFuzz::writeInput(KvFuzz::bytes(data, size), QStringLiteral(".xml"));
    const KVLogBackup::ReadResult result = KVLogBackup::read(path);
    QFile::remove(path);
    KVLogsModel model;
    // The page shows no row of a file that is not a backup; the records are the model's.
    model.setLogs(result.status == KVLogBackup::ReadStatus::NotLogs ? QList<KVLogStruct*>() : result.logs);
    if (result.status == KVLogBackup::ReadStatus::NotLogs)
        qDeleteAll(result.logs);
    for (int row = 0; row < model.rowCount(); ++row) {
        for (int column = 0; column < model.columnCount(); ++column)
            (void)model.data(model.index(row, column), Qt::DisplayRole).toString();
    }
    return 0;
}
