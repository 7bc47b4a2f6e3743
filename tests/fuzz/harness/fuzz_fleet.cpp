// The fleet file of the simulated recorders as the demo tool reads it: through the device
// library's own reading (size, type and range of every field), then the tool's own reading of
// the login account of each recorder.
#include "demofleetreader.h"
#include "fuzzsupport.h"

#include <QFile>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    KvFuzz::initialize(argc, argv, KvFuzz::App::Core);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = KvFuzz::writeInput(KvFuzz::bytes(data, size), QStringLiteral(".json"));
    QList<DemoFleet::Recorder> recorders;
    QString error;
    (void)DemoFleet::readFleet(path, &recorders, &error);
    QFile::remove(path);
    return 0;
}
