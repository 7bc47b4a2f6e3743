#include "platform/crash/minidumper.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>
#include <cstring>

// The crashes themselves run in a child process: this executable started again with
// "--crash <kind>".
namespace {

volatile int s_zero = 0;

int recurse(int depth)
{
    volatile char frame[4096];
    frame[0] = char(depth);
    if (depth < s_zero) // never true; keeps the compiler from calling this endless
        return 0;
    return recurse(depth + 1) + frame[0];
}

int crashChild(const char* kind)
{
    MiniDumper dumper(true);
    if (!std::strcmp(kind, "segv")) {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    } else if (!std::strcmp(kind, "abort")) {
        std::abort();
    } else if (!std::strcmp(kind, "fpe")) {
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
};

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
    QTest::newRow("null pointer") << "segv" << int(SIGSEGV) << "SIGSEGV";
    QTest::newRow("abort") << "abort" << int(SIGABRT) << "SIGABRT";
    QTest::newRow("arithmetic") << "fpe" << int(SIGFPE) << "SIGFPE";
    QTest::newRow("stack overflow") << "overflow" << int(SIGSEGV) << "SIGSEGV";
}

void tst_MiniDumper::crashWritesReportAndExitsNonZero()
{
    QFETCH(QString, kind);
    QFETCH(int, signalNumber);
    QFETCH(QString, signalText);

    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    child.setProcessEnvironment(env);
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--crash"), kind});
    QVERIFY(child.waitForFinished(30000));
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);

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
    const QDateTime stamp = QDateTime::fromString(match.captured(1), QStringLiteral("yyyy_MM_dd_hh_mm_ss"));
    QVERIFY(stamp >= before.addMSecs(-before.time().msec()) && stamp <= after);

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
    QVERIFY(QDir(home.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

int main(int argc, char** argv)
{
    if (argc == 3 && !std::strcmp(argv[1], "--crash"))
        return crashChild(argv[2]);
    QCoreApplication app(argc, argv);
    tst_MiniDumper test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_minidumper.moc"
