#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The options every program of a build with the address sanitizer runs with, tried on what they
// are there for.
class tst_SanitizerOptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void leakCheckEndsWholeWithATlsBlockThatBeginsAPage();
};

void tst_SanitizerOptions::leakCheckEndsWholeWithATlsBlockThatBeginsAPage()
{
    QTemporaryDir logs;
    QVERIFY(logs.isValid());
    // The helper's reports land here, where this test reads them, rather than in the run's folder.
    // One runtime reads both variables, and the last path it reads wins.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& variable : { QStringLiteral("ASAN_OPTIONS"), QStringLiteral("UBSAN_OPTIONS") }) {
        const QString options = environment.value(variable);
        environment.insert(
            variable, options + (options.isEmpty() ? "" : ":") + "log_path=" + logs.filePath("report"));
    }
    QProcess helper;
    helper.setProcessEnvironment(environment);
    helper.start(QStringLiteral(KV_TLS_HELPER), { QStringLiteral(KV_TLS_PROBE) });
    QVERIFY2(helper.waitForFinished(60000), qPrintable(helper.errorString()));

    QString reports;
    const QDir folder(logs.path());
    for (const QString& name : folder.entryList(QDir::Files)) {
        QFile report(folder.filePath(name));
        if (report.open(QIODevice::ReadOnly))
            reports += QString::fromLocal8Bit(report.readAll());
    }
    // Without the block in that place the run proves nothing.
    QCOMPARE(helper.readAllStandardOutput().trimmed(), QByteArray("TLS block at page offset 16"));
    QVERIFY2(reports.isEmpty(), qPrintable(reports));
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
    QCOMPARE(helper.exitCode(), 0);
}

QTEST_GUILESS_MAIN(tst_SanitizerOptions)
#include "tst_sanitizeroptions.moc"
