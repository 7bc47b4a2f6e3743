/*
 * Runs ProgressDialog inside a Dialog_Base shell on real files in a temporary folder, and
 * FileCopyWorker on its own. The dialog emits addCopyFile for one file after another; run() hooks
 * a test's step into that signal, so the step sees the dialog while that file is still pending.
 * Afterwards the tests look at what arrived in the target folder. The shell returns -1 in all
 * these runs, cancelled or not, so the outcome has to be read from the files, the status text and
 * notCopied().
 */
#include "kvtestsupport.h"

#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "localplayback/filecopyworker.h"
#include "localplayback/progressdialog.h"
#include "widgets/dialog_base.h"
#include "widgets/model_msghelper.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

// The copy dialog: one file at a time on its own thread, progress, Cancel, and what was not copied.

namespace {

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A missing file and an empty one both read as an empty array, so the tests write content that is
// not empty to tell a copy from its absence.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class tst_ProgressDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test calls this before each test function and again for each data row.
    void init();
    void oneFile();
    void threeFiles();
    void cancelDuringTheSecond();
    void filesNotCopiedAreReported();
    void escapeDuringACopyDoesNothing();
    void workerNeverOverwrites_data();
    void workerNeverOverwrites();

private:
    // Runs the dialog in its shell as the search tab does; step is called on every request, in the
    // GUI thread, before the worker has reported it done.
    int run(ProgressDialog* dialog, std::function<void(int, Dialog_Base*)> step = {});
    QStringList sources(int count);

    std::unique_ptr<Model_ServiceLocator> m_locator;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_ProgressDialog::initTestCase()
{
    QVERIFY(KvTest::setUpClient());
    KVLanguage::create(QDir(KvTest::programFolder()).absoluteFilePath(QStringLiteral("Language/ENU.xml")));
    Model_MsgHelper::registerService();
    m_locator = std::make_unique<Model_ServiceLocator>();
    m_locator->createLoginServices();
    QVERIFY(Model_MsgHelper::instance());
}

void tst_ProgressDialog::cleanupTestCase()
{
    m_locator.reset();
    KVLanguage::release();
}

void tst_ProgressDialog::init()
{
    // A new folder each time, because existing destinations are refused: a file left by an earlier
    // test would turn a copy into a failure. Replacing the pointer deletes the previous folder.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("to"))));
}

QStringList tst_ProgressDialog::sources(int count)
{
    QStringList files;
    QDir().mkpath(m_dir->filePath(QStringLiteral("from")));
    for (int i = 0; i < count; ++i) {
        files << m_dir->filePath(QStringLiteral("from/file%1.264").arg(i + 1));
        writeFile(files.last(), QByteArray("content ") + QByteArray::number(i + 1));
    }
    return files;
}

// The step and the lambda use locals of run() and of the test by reference, which holds because
// exec() does not return until the dialog is done. Tests copy what they need from the dialog while
// it runs and do not touch it after run() returns.
int tst_ProgressDialog::run(ProgressDialog* dialog, std::function<void(int, Dialog_Base*)> step)
{
    dialog->setObjectName(QStringLiteral("fileCopyDialog"));
    int requests = 0;
    Dialog_Base* shell = nullptr;
    connect(dialog, &ProgressDialog::addCopyFile, dialog, [&](const QString&, const QString&) {
        ++requests;
        if (step)
            step(requests, shell);
    });
    // Copying starts before the shell exists, so a request emitted from within startCopy() hands
    // the step a null shell. A step that needs the shell has to check it or wait for a later
    // request.
    dialog->startCopy();
    Dialog_Base frame(dialog, KVLanguage::text(111), nullptr);
    shell = &frame;
    frame.setCloseButtonVisible(false);
    const int result = frame.exec();
    return result;
}

void tst_ProgressDialog::oneFile()
{
    const QStringList files = sources(1);
    // With a single file the target is the full path of the copy, which may have a new name. With
    // several files the tests pass a folder instead.
    const QString target = m_dir->filePath(QStringLiteral("to/chosen name.264"));
    auto* dialog = new ProgressDialog(files, target);
    QCOMPARE(dialog->progressMaximum(), 1);
    QStringList seen;
    const int result = run(dialog,
        [&](int, Dialog_Base*) { seen << dialog->statusText() << QString::number(dialog->progressValue()); });
    QCOMPARE(result, -1);
    QCOMPARE(seen,
        (QStringList { KVLanguage::text(425) + QStringLiteral("chosen name.264"), QStringLiteral("0") }));
    QCOMPARE(readFile(target), QByteArray("content 1"));
}

void tst_ProgressDialog::threeFiles()
{
    const QStringList files = sources(3);
    auto* dialog = new ProgressDialog(files, m_dir->filePath(QStringLiteral("to")));
    QCOMPARE(dialog->progressMaximum(), 3);
    QStringList seen;
    int bar = -1;
    const int result = run(dialog, [&](int, Dialog_Base*) {
        seen << dialog->statusText() + QStringLiteral(" | ") + QString::number(dialog->progressValue());
        bar = dialog->progressValue();
    });
    QCOMPARE(result, -1);
    QStringList expected;
    // The bar counts finished files, so request i shows i - 1: the second entry ends in "file2.264
    // | 1". The arg() calls apply to the last literal alone, as they bind tighter than the plus
    // sign; the language text gets its numbers from replace().
    for (int i = 1; i <= 3; ++i)
        expected << KVLanguage::text(426)
                        .replace(QStringLiteral("%1"), QString::number(i))
                        .replace(QStringLiteral("%2"), QStringLiteral("3"))
                + QStringLiteral("file%1.264 | %2").arg(i).arg(i - 1);
    QCOMPARE(seen, expected);
    QCOMPARE(bar, 2);
    for (int i = 1; i <= 3; ++i)
        QCOMPARE(readFile(m_dir->filePath(QStringLiteral("to/file%1.264").arg(i))),
            QByteArray("content ") + QByteArray::number(i));
}

void tst_ProgressDialog::cancelDuringTheSecond()
{
    const QStringList files = sources(3);
    auto* dialog = new ProgressDialog(files, m_dir->filePath(QStringLiteral("to")));
    QString afterCancel;
    bool cancelEnabled = true;
    const int result = run(dialog, [&](int request, Dialog_Base*) {
        // Cancelling at the second request shows both halves of the rule: the file under way is
        // still copied whole, and the third is not started. Text and button are read right after
        // the click, before the dialog closes.
        if (request != 2)
            return;
        dialog->cancelButton()->click();
        afterCancel = dialog->statusText();
        cancelEnabled = dialog->cancelButton()->isEnabled();
    });
    QCOMPARE(result, -1);
    QCOMPARE(afterCancel, KVLanguage::text(427));
    QVERIFY(!cancelEnabled);
    QVERIFY(QFile::exists(m_dir->filePath(QStringLiteral("to/file1.264"))));
    QCOMPARE(readFile(m_dir->filePath(QStringLiteral("to/file2.264"))), QByteArray("content 2"));
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("to/file3.264"))));
}

void tst_ProgressDialog::filesNotCopiedAreReported()
{
    QStringList files = sources(3);
    const QString existing = m_dir->filePath(QStringLiteral("to/file2.264"));
    // File 2 meets an existing destination and file 3 has no source, so one run covers two kinds
    // of failure and shows that the copying goes on after the first.
    QVERIFY(writeFile(existing, "older"));
    QVERIFY(QFile::remove(files.at(2))); // a source gone since the search
    auto* dialog = new ProgressDialog(files, m_dir->filePath(QStringLiteral("to")));
    QStringList notCopied;
    connect(dialog, &QObject::destroyed, this, [] {});
    // Takes the list while the dialog still exists, at the moment it asks to be closed.
    connect(dialog, &Widget_DialogBase::doneRequest, this, [&] { notCopied = dialog->notCopied(); });
    QCOMPARE(run(dialog), -1);
    QCOMPARE(readFile(existing), QByteArray("older"));
    QCOMPARE(readFile(m_dir->filePath(QStringLiteral("to/file1.264"))), QByteArray("content 1"));
    // The entries follow the order of the files, and both name the source path, even where the
    // destination was the obstacle.
    QCOMPARE(notCopied,
        (QStringList {
            KVLanguage::text(9051).replace(QStringLiteral("%1"), QDir::toNativeSeparators(files.at(1))),
            KVLanguage::text(9052).replace(QStringLiteral("%1"), QDir::toNativeSeparators(files.at(2))) }));
    // The user sees the list when the dialog closes.
    QTRY_VERIFY(!KvTest::visibleNotes().isEmpty());
}

void tst_ProgressDialog::escapeDuringACopyDoesNothing()
{
    const QStringList files = sources(3);
    auto* dialog = new ProgressDialog(files, m_dir->filePath(QStringLiteral("to")));
    bool openAfterEscape = false;
    const int result = run(dialog, [&](int request, Dialog_Base* shell) {
        // Waits for the second request, when the shell exists and files are still to come. The key
        // and the close event are delivered directly, so visibility and isCopying() can be read at
        // once.
        if (request != 2 || !shell)
            return;
        QTest::keyClick(shell, Qt::Key_Escape);
        QCloseEvent close;
        QApplication::sendEvent(shell, &close);
        openAfterEscape = shell->isVisible() && dialog->isCopying();
    });
    QCOMPARE(result, -1);
    QVERIFY(openAfterEscape);
    for (int i = 1; i <= 3; ++i)
        QVERIFY(QFile::exists(m_dir->filePath(QStringLiteral("to/file%1.264").arg(i))));
}

// A failure of 0 stands for success, so the worker's failure codes have to differ from 0.
void tst_ProgressDialog::workerNeverOverwrites_data()
{
    QTest::addColumn<bool>("sourceExists");
    QTest::addColumn<bool>("destinationExists");
    QTest::addColumn<bool>("destinationFolderExists");
    QTest::addColumn<int>("failure"); // 0: copied
    QTest::newRow("copied") << true << false << true << 0;
    QTest::newRow("destination exists") << true << true << true << int(FileCopyWorker::DestinationExists);
    QTest::newRow("source missing") << false << false << true << int(FileCopyWorker::SourceUnreadable);
    QTest::newRow("destination folder missing")
        << true << false << false << int(FileCopyWorker::DestinationUnwritable);
}

void tst_ProgressDialog::workerNeverOverwrites()
{
    QFETCH(bool, sourceExists);
    QFETCH(bool, destinationExists);
    QFETCH(bool, destinationFolderExists);
    QFETCH(int, failure);
    const QString from = m_dir->filePath(QStringLiteral("source.png"));
    if (sourceExists)
        QVERIFY(writeFile(from, "new"));
    // init() makes the folder "to" but not "none", so the second path has no parent folder.
    const QString to = m_dir->filePath(
        destinationFolderExists ? QStringLiteral("to/copy.png") : QStringLiteral("none/copy.png"));
    if (destinationExists)
        QVERIFY(writeFile(to, "old"));
    FileCopyWorker worker;
    QSignalSpy failed(&worker, &FileCopyWorker::copyFailed);
    QSignalSpy finished(&worker, &FileCopyWorker::copyFinished);
    // The worker is called directly in this thread, so its signals have reached the spies when
    // doCopy() returns. copyFinished comes once in failed runs too; copyFailed comes in addition,
    // with the reason as its third argument.
    worker.doCopy(from, to);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(failed.size(), failure ? 1 : 0);
    if (failure)
        QCOMPARE(failed.first().at(2).toInt(), failure);
    // An existing destination must keep its old bytes, and the other failures must leave nothing
    // readable behind.
    QCOMPARE(readFile(to),
        failure == 0            ? QByteArray("new")
            : destinationExists ? QByteArray("old")
                                : QByteArray());
}

QTEST_MAIN(tst_ProgressDialog)
#include "tst_progressdialog.moc"
