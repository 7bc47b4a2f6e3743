#include "recordsupport.h"

#include "platform/adapter/qkvosadapter.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

// The font configuration library keeps its configuration until the process ends without a
// pointer the leak checker can follow; it is loaded at the first text drawn, during some input.
// The same rule as the test suite's suppressions: a system library's own keep, nothing of ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

namespace {

QTemporaryDir& home()
{
    // Removed with everything in it when the process ends.
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/fuzz-test-home-XXXXXX"));
    return folder;
}

void quietMessages(QtMsgType, const QMessageLogContext&, const QString&) { }

} // namespace

namespace FuzzRecordSupport {

void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    qputenv("HOME", home().path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home().path() + QStringLiteral("/.config")).toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietMessages);
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = { name, nullptr };
    new QApplication(argc, argv);
}

bool ensureDeviceLibrary()
{
    ensureApplication();
    static const bool started = QKVAdapterInit() == KVAdapterSuccess;
    return started;
}

QByteArray homeFolder()
{
    return home().path().toLocal8Bit();
}

} // namespace FuzzRecordSupport
