/*
 * Prepares one process-wide Qt application and a temporary folder, then turns raw input bytes into
 * a QByteArray or a file in that folder. The folder pointer stays null until initialize fills it,
 * so writeInput and folder may only be called after it. A failed write ends the run through
 * qFatal, whose message the installed handler prints before it aborts.
 */
#include "fuzzsupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace KvFuzz {

namespace {

std::unique_ptr<QTemporaryDir>& privateFolder()
{
    static std::unique_ptr<QTemporaryDir> dir;
    return dir;
}

void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtFatalMsg) {
        fprintf(stderr, "fatal: %s\n", qPrintable(message));
        abort();
    }
}

} // namespace

void initialize(int* argc, char*** argv, App app)
{
    if (QCoreApplication::instance())
        return;
    qInstallMessageHandler(quietMessages);
    // The application object lives as long as the process: libFuzzer ends it with exit().
    static int appArgc = 1;
    // Qt keeps using argc and argv for as long as the application exists, so both are static. Only
    // the program name is passed on, which keeps libFuzzer's own options away from Qt.
    static char* appArgv[] = { (*argv)[0], nullptr };
    if (app == App::Gui) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static QGuiApplication guiApp(appArgc, appArgv);
    } else {
        static QCoreApplication coreApp(appArgc, appArgv);
    }
    privateFolder() = std::make_unique<QTemporaryDir>();
}

QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

QString writeInput(const QByteArray& data, const QString& suffix)
{
    static quint64 counter = 0;
    const QString path = privateFolder()->filePath(QString::number(++counter) + suffix);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QString folder()
{
    return privateFolder()->path();
}

} // namespace KvFuzz
