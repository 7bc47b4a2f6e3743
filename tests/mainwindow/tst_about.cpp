/*
 * Builds the About window from prepared settings and language texts and compares its labels, size
 * and picture with expected values. initTestCase has to run first: it loads the texts and obtains
 * the settings object that later tests write to. That object outlives each test, so tests that set
 * an edition flag clear it again.
 */
#include "common/kvappinfo.h"
#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "mainwindow/about.h"

#include "kvtestsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QScopeGuard>
#include <QTest>

class tst_About : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void showsProgramNameAndVersion();
    void editionLineOnlyInFostrel_data();
    void editionLineOnlyInFostrel();
    void pictureComesFromProgramFolder();
    void screenshot();

private:
    KVAppSettings* m_settings = nullptr;
};

void tst_About::initTestCase()
{
    KVAppInfo::fillFromExecutable(QCoreApplication::applicationFilePath());
    KVLanguage::create(KvTest::programFolder() + QStringLiteral("/Language/ENU.xml"));
    // Text 1745 is the expected edition line; if it were empty, comparing it with an empty label
    // would prove nothing.
    QVERIFY(!KVLanguage::text(1745).isEmpty());
    m_settings = KvTest::setUpClient();
    QVERIFY(m_settings);
}

void tst_About::showsProgramNameAndVersion()
{
    m_settings->version = QStringLiteral("3.2.1");
    About about;
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    QCOMPARE(about.nameLabel()->text(), KVLanguage::text(0) + QLatin1String(" : ") + name);
    QCOMPARE(about.versionLabel()->text(), KVLanguage::text(1) + QLatin1String("3.2.1"));
    QCOMPARE(about.objectName(), QStringLiteral("AboutInfo"));
    QCOMPARE(about.size(), QSize(400, 150));
    QCOMPARE(about.minimumSize(), about.maximumSize());
}

void tst_About::editionLineOnlyInFostrel_data()
{
    QTest::addColumn<bool>("fostrel");
    QTest::addColumn<bool>("otherEdition");
    // Pellundra has no flag of its own in these rows: it is the case where both are false.
    QTest::newRow("Fostrel") << true << false;
    QTest::newRow("Pellundra") << false << false;
    QTest::newRow("Obrant") << false << true;
}

void tst_About::editionLineOnlyInFostrel()
{
    QFETCH(bool, fostrel);
    QFETCH(bool, otherEdition);
    m_settings->isFostrel = fostrel;
    m_settings->isObrant = otherEdition;
    // A failed QCOMPARE returns early; the guard still clears both flags, so the next row starts
    // clean.
    auto restore = qScopeGuard([this] {
        m_settings->isFostrel = false;
        m_settings->isObrant = false;
    });
    About about;
    // A child widget counts as visible only once its window is shown; without this the Fostrel row
    // would fail.
    about.show();
    QCOMPARE(about.editionLabel()->isVisible(), fostrel);
    if (fostrel)
        QCOMPARE(about.editionLabel()->text(), KVLanguage::text(1745));
    QVERIFY(about.nameLabel()->isVisible());
    QVERIFY(about.versionLabel()->isVisible());
}

void tst_About::pictureComesFromProgramFolder()
{
    // The test executable lies in a folder laid out like the program's, window.png included.
    const QString picture
        = QFileInfo(QCoreApplication::applicationFilePath()).absolutePath() + QLatin1String("/window.png");
    // With the file missing, two null pictures could compare equal below.
    QVERIFY2(QFile::exists(picture), qPrintable(picture));
    About about;
    QCOMPARE(about.iconLabel()->size(), QSize(48, 48));
    QVERIFY(about.iconLabel()->hasScaledContents());
    // Scaled contents stretch only while painting, so the label's pixmap still has the file's own
    // size and can be compared pixel by pixel.
    QCOMPARE(about.iconLabel()->pixmap().toImage(), QPixmap(picture).toImage());
}

void tst_About::screenshot()
{
    const QString folder = qEnvironmentVariable("KV_SHOTS_DIR");
    if (folder.isEmpty())
        QSKIP("KV_SHOTS_DIR names the folder to write into");
    QFile styleSheet(QStringLiteral(":/qss/res/gray1/Kelvomar_gray1.qss"));
    QVERIFY(styleSheet.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(QString::fromUtf8(styleSheet.readAll()));
    // The flag is on only while the window is constructed, so a failing check further down cannot
    // leave it set.
    m_settings->isFostrel = true;
    About about;
    m_settings->isFostrel = false;
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    QVERIFY(about.grab().save(QDir(folder).filePath(QStringLiteral("h10-about.png"))));
    qApp->setStyleSheet(QString());
}

QTEST_MAIN(tst_About)
#include "tst_about.moc"
