// A language file as start-up loads it into the text table, and every text fetched by number.
#include "common/kvlanguage.h"
#include "fuzzsupport.h"

#include <QFile>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    KvFuzz::initialize(argc, argv, KvFuzz::App::Core);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = KvFuzz::writeInput(KvFuzz::bytes(data, size), QStringLiteral(".xml"));
    KVLanguage language;
    language.load(path);
    QFile::remove(path);
    for (int id = -1; id <= language.count; ++id)
        (void)language.textAt(id);
    return 0;
}
