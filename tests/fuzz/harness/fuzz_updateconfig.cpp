// The update configuration file as the update check takes the server's copy: read, its version
// compared with the running one and its file names judged before anything is fetched by them.
#include "app/kvupdateconfig.h"
#include "fuzzsupport.h"

#include <QFile>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    KvFuzz::initialize(argc, argv, KvFuzz::App::Core);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The download stops at the limit: nothing longer reaches the reader.
    if (size > size_t(KVUpdateConfig::sizeLimit))
        return -1;
    const QString path = KvFuzz::writeInput(KvFuzz::bytes(data, size), QStringLiteral(".ini"));
    const std::optional<KVUpdateConfig> config = KVUpdateConfig::read(path);
    QFile::remove(path);
    if (!config)
        return 0;
    (void)KVUpdateConfig::isServerVersionNewer(QStringLiteral("1.0.0"), config->version);
    (void)KVUpdateConfig::isServerVersionNewer(config->version, QStringLiteral("1.0.0"));
    (void)KVUpdateConfig::isPlainFileName(config->appFileName);
    (void)KVUpdateConfig::isPlainFileName(config->iniFileName);
    return 0;
}
