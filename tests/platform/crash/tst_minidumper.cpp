/*
 * Lets a child copy of this test program crash in a chosen way and checks the report the crash
 * handler leaves behind. main splits the two roles: with --crash and a kind it runs crashChild,
 * otherwise it runs the tests, which start that child through QProcess with HOME pointing at a
 * temporary folder. The tests then look at the child's exit code, its standard error and the files
 * under that folder, so a crash doesn't take the test process down with it.
 */
#include "platform/crash/minidumper.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

// The crashes themselves run in a child process: this executable started again with
// "--crash <kind>".
namespace {

// Volatile, so the compiler has to read it and can't work out that the test in recurse is
// constant.
volatile int s_zero = 0;

// Uses up the stack. A call keeps at least 4096 bytes, so a stack of 8 MiB holds fewer than 2048
// calls. The addition after the inner call still needs the frame, so the recursion can't simply be
// turned into a loop.
int recurse(int depth)
{
    volatile char frame[4096];
    frame[0] = char(depth);
    if (depth < s_zero) // never true; keeps the compiler from calling this endless
        return 0;
    return recurse(depth + 1) + frame[0];
}

// Crashes in the named way while the dumper exists. The result 2 means the page couldn't be
// mapped, which the parent can tell from a crash's 128 plus signal number. A kind that isn't
// listed, such as the "none" used by normalEndWritesNothing, falls through to 0.
int crashChild(const char* kind)
{
    MiniDumper dumper(true);
    if (!std::strcmp(kind, "segv")) {
        // A real invalid access that is still well-defined code: a store into a page that may
        // not be written (a sanitizer build runs this too).
        void* page = ::mmap(nullptr, size_t(::sysconf(_SC_PAGESIZE)), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED)
            return 2;
        *static_cast<volatile int*>(page) = 1;
    } else if (!std::strcmp(kind, "abort")) {
        std::abort();
    } else if (!std::strcmp(kind, "fpe")) {
        // Raised directly, because an integer division by zero is undefined in C++ and doesn't
        // trap on every processor.
        std::raise(SIGFPE);
    } else if (!std::strcmp(kind, "overflow")) {
        return recurse(s_zero);
    }
    return 0;
}

} // namespace

class tst_MiniDumper : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reportNameShape();
    void crashWritesReportAndExitsNonZero_data();
    void crashWritesReportAndExitsNonZero();
    void normalEndWritesNothing();
    void reportNeverReplacesOrFollowsAFile();
    void reportFolderIsTheUsersAlone_data();
    void reportFolderIsTheUsersAlone();

private:
    static QString baseName();
    static QDir reportFolder(const QString& home);
    static QProcessEnvironment environment(const QString& home, const QByteArray& timeZone = QByteArray());
};

QString tst_MiniDumper::baseName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

// Where the report is expected: with home /tmp/h and a program named tst this is /tmp/h/tst/crash.
QDir tst_MiniDumper::reportFolder(const QString& home)
{
    return QDir(QDir(home).absoluteFilePath(baseName() + QStringLiteral("/crash")));
}

// Starts from the parent's environment, so settings such as library paths reach the child, and
// replaces HOME. An empty zone leaves TZ as inherited.
QProcessEnvironment tst_MiniDumper::environment(const QString& home, const QByteArray& timeZone)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    if (!timeZone.isEmpty())
        env.insert(QStringLiteral("TZ"), QString::fromLatin1(timeZone));
    return env;
}

void tst_MiniDumper::reportNameShape()
{
    const QDateTime when(QDate(2014, 5, 6), QTime(13, 4, 59));
    QCOMPARE(MiniDumper::makeDumpFileName(QStringLiteral("Example"), when),
             QStringLiteral("Example_2014_05_06_13_04_59.crash"));
}

void tst_MiniDumper::crashWritesReportAndExitsNonZero_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QString>("signalText");
    QTest::addColumn<QByteArray>("timeZone");
    QTest::newRow("invalid access") << "segv" << int(SIGSEGV) << "SIGSEGV" << QByteArray();
    QTest::newRow("abort") << "abort" << int(SIGABRT) << "SIGABRT" << QByteArray();
    QTest::newRow("arithmetic") << "fpe" << int(SIGFPE) << "SIGFPE" << QByteArray();
    // Arrives as SIGSEGV too, but with the normal stack used up, so this row needs a handler that
    // runs on a stack of its own.
    QTest::newRow("stack overflow") << "overflow" << int(SIGSEGV) << "SIGSEGV" << QByteArray();
    // The name carries the local time of a zone whose offset is not whole hours.
    QTest::newRow("zone 12:45 or 13:45 east") << "abort" << int(SIGABRT) << "SIGABRT" << QByteArray("Pacific/Chatham");
    QTest::newRow("zone 3:30 or 2:30 west") << "abort" << int(SIGABRT) << "SIGABRT" << QByteArray("America/St_Johns");
}

void tst_MiniDumper::crashWritesReportAndExitsNonZero()
{
    QFETCH(QString, kind);
    QFETCH(int, signalNumber);
    QFETCH(QString, signalText);
    QFETCH(QByteArray, timeZone);
    const QTimeZone zone = timeZone.isEmpty() ? QTimeZone::systemTimeZone() : QTimeZone(timeZone);
    QVERIFY(zone.isValid());

    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcess child;
    child.setProcessEnvironment(environment(home.path(), timeZone));
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--crash"), kind});
    QVERIFY(child.waitForFinished(30000));
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);

    // The child has to exit by itself and not die of the signal, which then shows in the exit
    // code: SIGABRT is 6 on Linux and gives 134.
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 128 + signalNumber);
    QVERIFY(child.readAllStandardError().contains("-----------MiniDumper-----------\nCrash report written to"));

    const QString base = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    QDir folder(QDir(home.path()).absoluteFilePath(base + QStringLiteral("/crash")));
    const QStringList reports = folder.entryList(QDir::Files);
    QCOMPARE(reports.size(), 1);
    const QRegularExpression name(QStringLiteral("^%1_(\\d{4}_\\d\\d_\\d\\d_\\d\\d_\\d\\d_\\d\\d)\\.crash$").arg(base));
    const QRegularExpressionMatch match = name.match(reports.first());
    QVERIFY2(match.hasMatch(), qPrintable(reports.first()));
    QDateTime stamp = QDateTime::fromString(match.captured(1), QStringLiteral("yyyy_MM_dd_hh_mm_ss"));
    // Keeps the clock reading and changes the zone it is read in; no hours are shifted. The parsed
    // text becomes a moment that can be compared with the UTC limits.
    stamp.setTimeZone(zone);
    // The name holds whole seconds, so the lower limit loses its milliseconds: a limit of
    // 12:00:00.700 would otherwise reject a stamp of 12:00:00.
    QVERIFY2(stamp >= before.addMSecs(-before.time().msec()) && stamp <= after,
             qPrintable(match.captured(1) + QLatin1Char(' ') + before.toTimeZone(zone).toString(Qt::ISODate)));

    QFile report(folder.absoluteFilePath(reports.first()));
    QVERIFY(report.open(QIODevice::ReadOnly));
    const QString text = QString::fromLocal8Bit(report.readAll());
    QVERIFY2(text.contains(QStringLiteral("signal %1 %2").arg(signalNumber).arg(signalText)), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("Stack trace:\n")));
    // The trace holds frames, not just the heading.
    QVERIFY(text.section(QStringLiteral("Stack trace:\n"), 1).count(QLatin1Char('\n')) >= 3);
    QCOMPARE(report.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
}

void tst_MiniDumper::normalEndWritesNothing()
{
    QTemporaryDir home;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--crash"), QStringLiteral("none")});
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitCode(), 0);
    // Not even the report folder may appear, so it must not be made ahead of a crash.
    QVERIFY(QDir(home.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

void tst_MiniDumper::reportNeverReplacesOrFollowsAFile()
{
    QTemporaryDir home;
    QTemporaryDir elsewhere;
    QVERIFY(home.isValid() && elsewhere.isValid());
    const QString victim = QDir(elsewhere.path()).absoluteFilePath(QStringLiteral("victim"));
    QFile file(victim);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("untouched");
    file.close();
    // Every name the report could take in the next minute is a link already.
    const QDir folder = reportFolder(home.path());
    QVERIFY(QDir().mkpath(folder.path()));
    // Owner-only from the outset, so this run tests the links and not the folder's rights.
    QVERIFY(QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const QDateTime now = QDateTime::currentDateTime();
    // One link a second from two seconds ago to a minute ahead, 63 in all. The child has to crash
    // within that span for its first choice of name to be taken.
    for (int s = -2; s <= 60; ++s)
        QVERIFY(QFile::link(victim, folder.absoluteFilePath(MiniDumper::makeDumpFileName(baseName(), now.addSecs(s)))));

    QProcess child;
    child.setProcessEnvironment(environment(home.path()));
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--crash"), QStringLiteral("abort")});
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitCode(), 128 + SIGABRT);

    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("untouched"));
    const QFileInfoList reports = folder.entryInfoList(QDir::Files | QDir::System);
    QFileInfoList written;
    for (const QFileInfo& info : reports) {
        if (!info.isSymLink())
            written << info;
    }
    QCOMPARE(written.size(), 1);
    // A taken name gets a number: for a stamp ending in 59 the file ends in _59_2.crash. An
    // ordinary name for second 02 ends in _02.crash and so doesn't match.
    QVERIFY2(written.first().fileName().endsWith(QStringLiteral("_2.crash")), qPrintable(written.first().fileName()));
    QFile report(written.first().absoluteFilePath());
    QVERIFY(report.open(QIODevice::ReadOnly));
    QVERIFY(report.readAll().contains("Stack trace:"));
}

void tst_MiniDumper::reportFolderIsTheUsersAlone_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("made by the handler") << "absent";
    QTest::newRow("others may write in it") << "open to all";
    QTest::newRow("a link to another folder") << "link";
}

void tst_MiniDumper::reportFolderIsTheUsersAlone()
{
    QFETCH(QString, kind);
    QTemporaryDir home;
    QTemporaryDir elsewhere;
    QVERIFY(home.isValid() && elsewhere.isValid());
    const QDir folder = reportFolder(home.path());
    if (kind == QLatin1String("open to all")) {
        QVERIFY(QDir().mkpath(folder.path()));
        // Sets read, write and execute for owner, group and others; the rights of the last two
        // must be gone after the crash.
        QVERIFY(QFile::setPermissions(folder.path(), QFileDevice::Permissions(0x7777)));
    } else if (kind == QLatin1String("link")) {
        QVERIFY(QDir().mkpath(QFileInfo(folder.path()).absolutePath()));
        QVERIFY(QFile::link(elsewhere.path(), folder.path()));
    }

    QProcess child;
    child.setProcessEnvironment(environment(home.path()));
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--crash"), QStringLiteral("abort")});
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitCode(), 128 + SIGABRT);
    const QByteArray prompt = child.readAllStandardError();

    // A linked folder is refused outright: its target stays empty and the child reports the
    // failure on standard error, while the exit code checked above is the same as for a written
    // report.
    if (kind == QLatin1String("link")) {
        QVERIFY(QDir(elsewhere.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
        QVERIFY2(prompt.contains("Failed to create the crash report file"), prompt.constData());
        return;
    }
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(QFileInfo(folder.path()).permissions() & others, QFileDevice::Permissions());
    // The parent is checked just when the child made it; in the other case this test made it with
    // ordinary rights.
    if (kind == QLatin1String("absent"))
        QCOMPARE(QFileInfo(QFileInfo(folder.path()).absolutePath()).permissions() & others, QFileDevice::Permissions());
    const QFileInfoList reports = folder.entryInfoList(QDir::Files);
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports.first().permissions() & others, QFileDevice::Permissions());
}

int main(int argc, char** argv)
{
    // Handled before QCoreApplication exists, so the child crashes without an application object
    // and its arguments don't reach QTest.
    if (argc == 3 && !std::strcmp(argv[1], "--crash"))
        return crashChild(argv[2]);
    QCoreApplication app(argc, argv);
    tst_MiniDumper test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_minidumper.moc"
