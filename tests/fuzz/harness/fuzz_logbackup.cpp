// A log backup as the log page's "View Backup" takes it: the file read into records, every one of
// whose texts the page's table then shows.
#include "fuzzsupport.h"
#include "log/kvlogbackup.h"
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
    qsizetype shown = 0;
    for (const KVLogStruct* log : result.logs) {
        for (const QString* text : { &log->HappenTime, &log->ContentText, &log->UserName, &log->GroupName,
                 &log->GroupDeviceName, &log->GroupChannelName })
            shown += text->size();
    }
    qDeleteAll(result.logs);
    return shown < 0;
}
