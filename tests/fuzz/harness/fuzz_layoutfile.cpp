// The window and view layout file as a start reads it: the settings file parsed, its arrays read
// within their limits, and every value brought into range before any window is rebuilt.
#include "fuzzsupport.h"
#include "mainwindow/layoutfilecheck.h"
#include "mainwindow/windowstatus.h"

#include <QFile>
#include <QSettings>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The check fits windows onto the screens there are.
    KvFuzz::initialize(argc, argv, KvFuzz::App::Gui);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = KvFuzz::writeInput(KvFuzz::bytes(data, size), QStringLiteral(".ini"));
    {
        QSettings file(path, QSettings::IniFormat);
        QList<WindowStatus> windows = LayoutFileCheck::checked(loadLayoutFile(file));
        for (WindowStatus& window : windows)
            LayoutFileCheck::sortByOrder(window.views);
    }
    QFile::remove(path);
    return 0;
}
