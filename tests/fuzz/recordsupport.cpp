#include "recordsupport.h"

#include "platform/adapter/qkvosadapter.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QThreadPool>

#include <cstdlib>

// The font configuration library keeps part of its configuration until the process ends without
// a pointer the leak checker can follow. The same rule as the test suite's suppressions: a
// system library's own keep, never anything of ours.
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
    // The application lives as long as the process (libFuzzer never returns from its loop), so
    // nothing ends the threads that painting and conversions borrow from Qt's shared pool; they
    // are ended here, at exit, before the leak check stops every thread to read it.
    // Kept to the end as well: a thread that expires while the fuzzer looks for leaks
    // would be torn down in the middle of that look.
    QThreadPool::globalInstance()->setExpiryTimeout(-1);
    std::atexit([] {
        if (QThreadPool* pool = QThreadPool::globalInstance())
            pool->waitForDone();
    });
    // The font database is read at the first text drawn, which takes seconds on a busy machine:
    // read here, it is not charged to the first input as a hang.
    QImage picture(64, 16, QImage::Format_ARGB32);
    QPainter painter(&picture);
    painter.drawText(picture.rect(), QStringLiteral("00:00"));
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
