/*
 * Feeds files to Widget_Menu_OpenLog through its path box and reads the result from its editor.
 * Making an entry current causes the viewer to load that file, decode it from GBK, lower-case it
 * and show it as plain text. KvGbkText is also tested directly, and notes raised by a failed load
 * are drained between tests so that one test does not see another's.
 */
#include "kvtestsupport.h"
#include "kvtilefixture.h"

#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "localplayback/kvgbktext.h"
#include "localplayback/widget_menu_openlog.h"
#include "widgets/kvfilecombobox.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QTextEdit>

#include <memory>

// The log viewer: GBK text shown decoded, lower-cased and plain, from files the user may only
// read; a file that cannot be read is told and changes nothing.
class tst_Widget_Menu_OpenLog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void gbkDecoding_data();
    void gbkDecoding();
    void readOnlyGbkLogShownLowerCased();
    void unreadableLogIsToldAndKeepsTheText();
    void chooserStartsInTheLogFolder();

private:
    QString writeLog(const QString& name, const QByteArray& bytes);
    static void choose(Widget_Menu_OpenLog* viewer, const QString& path);

    std::unique_ptr<Model_ServiceLocator> m_locator;
    // One folder serves the whole run, so file names are shared between tests; missing.log must
    // not be written by any of them.
    QTemporaryDir m_dir;
};

void tst_Widget_Menu_OpenLog::initTestCase()
{
    QString error;
    QVERIFY2(KvTest::startTileClient(&error), qPrintable(error));
    m_locator = std::make_unique<Model_ServiceLocator>();
    m_locator->createLoginServices();
    QVERIFY(m_dir.isValid());
}

void tst_Widget_Menu_OpenLog::cleanupTestCase()
{
    m_locator.reset();
    KVLanguage::release();
}

void tst_Widget_Menu_OpenLog::cleanup()
{
    KvTest::takeNoteTexts();
}

// Gives the full path, or an empty string if the file could not be opened or written whole.
QString tst_Widget_Menu_OpenLog::writeLog(const QString& name, const QByteArray& bytes)
{
    QFile file(m_dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    // Closing writes out the buffered bytes before the viewer opens the file.
    file.close();
    return file.fileName();
}

// What the chooser does with a chosen path: item 0 and the current item.
void tst_Widget_Menu_OpenLog::choose(Widget_Menu_OpenLog* viewer, const QString& path)
{
    // If an entry was already current, the insertion pushes it to position 1, and setting index 0
    // is then a real change for the viewer to react to.
    viewer->pathBox()->insertItem(0, path);
    viewer->pathBox()->setCurrentIndex(0);
}

void tst_Widget_Menu_OpenLog::gbkDecoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << QByteArray("Login OK") << QStringLiteral("Login OK");
    QTest::newRow("two-byte characters") << QByteArray("\xc8\xd5\xd6\xbe") << QStringLiteral("日志");
    // The space after the escape matters: without it the B would be read as a further hex digit.
    // In the last row a lone first byte of a pair is dropped, not replaced by a marker character.
    QTest::newRow("mixed") << QByteArray("A\xc8\xd5 B") << QStringLiteral("A日 B");
    QTest::newRow("cut at the end") << QByteArray("ok\xc8") << QStringLiteral("ok");
}

void tst_Widget_Menu_OpenLog::gbkDecoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(KvGbkText::decode(bytes), text);
}

void tst_Widget_Menu_OpenLog::readOnlyGbkLogShownLowerCased()
{
    const QString path
        = writeLog(QStringLiteral("client.log"), QByteArray("ABC \xc8\xd5\xd6\xbe <b>Error</b>\n"));
    // With write permission removed, an ordinary user can open the log for reading only, so a
    // viewer that asked for write access would fail here.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
    Widget_Menu_OpenLog viewer;
    choose(&viewer, path);
    // Plain text: the markup of a log line is shown, not rendered.
    QCOMPARE(viewer.editor()->toPlainText(), QStringLiteral("abc 日志 <b>error</b>\n"));
}

void tst_Widget_Menu_OpenLog::unreadableLogIsToldAndKeepsTheText()
{
    Widget_Menu_OpenLog viewer;
    choose(&viewer, writeLog(QStringLiteral("first.log"), QByteArray("FIRST")));
    QCOMPARE(viewer.editor()->toPlainText(), QStringLiteral("first"));
    // Empties the notes after the good file, so that the message found below belongs to the
    // missing one.
    KvTest::takeNoteTexts();
    choose(&viewer, m_dir.filePath(QStringLiteral("missing.log")));
    QCOMPARE(viewer.editor()->toPlainText(), QStringLiteral("first"));
    QVERIFY(KvTest::notesContain(KvTest::takeNoteTexts(), KVLanguage::text(9101)));
}

void tst_Widget_Menu_OpenLog::chooserStartsInTheLogFolder()
{
    Widget_Menu_OpenLog viewer;
    QCOMPARE(viewer.pathBox()->fileMode(), QFileDialog::ExistingFile);
    QCOMPARE(viewer.pathBox()->directory(), Model_ServiceLocator::appSettings()->logPath.stringValue());
    QCOMPARE(viewer.size(), QSize(788, 560));
}

QTEST_MAIN(tst_Widget_Menu_OpenLog)
#include "tst_widget_menu_openlog.moc"
