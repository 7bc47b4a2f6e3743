/*
 * Drives Widget_Menu_OpenPicture through setPicture() with images it generates, then looks at the
 * label's pixmap and the entries of the path box, both found by object name. A new picture
 * replaces the previous entry. A refused suffix empties both box and label, while a file with an
 * accepted suffix but unreadable content empties the label and keeps its path.
 */
#include "kvtestsupport.h"

#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "localplayback/widget_menu_openpicture.h"
#include "widgets/kvfilecombobox.h"

#include <QDir>
#include <QLabel>
#include <QTest>

// The picture viewer: the size a picture is shown at, which files it takes, and the one entry
// its callers keep in its path box.
class tst_Widget_Menu_OpenPicture : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void shownSize_data();
    void shownSize();
    void suffixDecides_data();
    void suffixDecides();
    void setPictureKeepsOneEntry();
    void unreadablePictureShowsNothing();
    void chooserStartsInThePictureFolder();

private:
    QString writePicture(const QString& name, const QSize& size);

    QTemporaryDir m_dir;
};

void tst_Widget_Menu_OpenPicture::initTestCase()
{
    QVERIFY(KvTest::setUpClient());
    KVLanguage::create(QDir(KvTest::programFolder()).absoluteFilePath(QStringLiteral("Language/ENU.xml")));
    QVERIFY(m_dir.isValid());
}

void tst_Widget_Menu_OpenPicture::cleanupTestCase()
{
    KVLanguage::release();
}

QString tst_Widget_Menu_OpenPicture::writePicture(const QString& name, const QSize& size)
{
    const QString path = m_dir.filePath(name);
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    // The format follows the suffix, so the bytes of a .jpg or .bmp are really of that kind. Qt
    // has no GIF writer; saving as GIF would fail and give an empty path instead of a file to
    // refuse.
    const QString format = QFileInfo(name).suffix().toLower() == QLatin1String("gif")
        ? QStringLiteral("png") // the content does not matter for a refused suffix
        : QFileInfo(name).suffix().toLower();
    return picture.save(path, format.toLatin1().constData()) ? path : QString();
}

void tst_Widget_Menu_OpenPicture::shownSize_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("shown");
    // The expected size comes from scaling to width 800 and then, if the height exceeds 550,
    // scaling to height 550. 1600x1200 becomes 800x600, which is too high, so 550 * 4 / 3 gives
    // 733x550. 400x300 takes the same way, as small pictures are enlarged too.
    QTest::newRow("4:3 large, limited by height") << QSize(1600, 1200) << QSize(733, 550);
    QTest::newRow("2:1 large, width 800") << QSize(1600, 800) << QSize(800, 400);
    QTest::newRow("4:3 small, enlarged then limited") << QSize(400, 300) << QSize(733, 550);
    QTest::newRow("exactly 550 at width 800") << QSize(800, 550) << QSize(800, 550);
}

void tst_Widget_Menu_OpenPicture::shownSize()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, shown);
    Widget_Menu_OpenPicture viewer;
    viewer.setPicture(writePicture(QStringLiteral("size.png"), picture));
    auto* label = viewer.findChild<QLabel*>(QStringLiteral("showPictureLabel"));
    QVERIFY(label);
    QCOMPARE(label->pixmap().size(), shown);
}

void tst_Widget_Menu_OpenPicture::suffixDecides_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("shown");
    QTest::newRow("upper-case PNG") << QStringLiteral("Shot.PNG") << true;
    QTest::newRow("jpg") << QStringLiteral("shot.jpg") << true;
    QTest::newRow("bmp") << QStringLiteral("shot.bmp") << true;
    QTest::newRow("gif") << QStringLiteral("shot.gif") << false;
}

void tst_Widget_Menu_OpenPicture::suffixDecides()
{
    QFETCH(QString, name);
    QFETCH(bool, shown);
    Widget_Menu_OpenPicture viewer;
    auto* box = viewer.findChild<KvFileComboBox*>(QStringLiteral("m_pSelectPicture"));
    auto* label = viewer.findChild<QLabel*>(QStringLiteral("showPictureLabel"));
    QVERIFY(box && label);
    // An accepted picture goes first, so that an empty label after the GIF means it was cleared
    // and not that it had been empty all along.
    viewer.setPicture(writePicture(QStringLiteral("before.png"), QSize(80, 60)));
    QVERIFY(!label->pixmap().isNull());
    viewer.setPicture(writePicture(name, QSize(80, 60)));
    QCOMPARE(!label->pixmap().isNull(), shown);
    // A refused file leaves the box, and the older picture is not brought back either.
    QCOMPARE(box->count(), shown ? 1 : 0);
}

void tst_Widget_Menu_OpenPicture::setPictureKeepsOneEntry()
{
    Widget_Menu_OpenPicture viewer;
    auto* box = viewer.findChild<KvFileComboBox*>(QStringLiteral("m_pSelectPicture"));
    auto* label = viewer.findChild<QLabel*>(QStringLiteral("showPictureLabel"));
    const QString first = writePicture(QStringLiteral("first.png"), QSize(1600, 800));
    const QString second = writePicture(QStringLiteral("second.jpg"), QSize(1600, 1200));
    viewer.setPicture(first);
    viewer.setPicture(second);
    // Setting the same path again must neither add an entry nor lose the picture.
    viewer.setPicture(second);
    QCOMPARE(box->count(), 1);
    QCOMPARE(viewer.picturePath(), second);
    // The height tells which picture is on show: the 1600x800 one would be 400 high, the 1600x1200
    // one is limited to 550.
    QCOMPARE(label->pixmap().height(), 550);
}

void tst_Widget_Menu_OpenPicture::unreadablePictureShowsNothing()
{
    Widget_Menu_OpenPicture viewer;
    auto* label = viewer.findChild<QLabel*>(QStringLiteral("showPictureLabel"));
    viewer.setPicture(writePicture(QStringLiteral("good.png"), QSize(80, 60)));
    QFile broken(m_dir.filePath(QStringLiteral("broken.png")));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    // The suffix is accepted, so the failure comes from decoding the content. The earlier good
    // picture must not stay in the label under the new path.
    broken.write("not a picture");
    broken.close();
    viewer.setPicture(broken.fileName());
    QVERIFY(label->pixmap().isNull());
    QCOMPARE(viewer.picturePath(), broken.fileName());
}

void tst_Widget_Menu_OpenPicture::chooserStartsInThePictureFolder()
{
    Widget_Menu_OpenPicture viewer;
    auto* box = viewer.findChild<KvFileComboBox*>(QStringLiteral("m_pSelectPicture"));
    QCOMPARE(box->fileMode(), QFileDialog::ExistingFile);
    QCOMPARE(box->directory(), Model_ServiceLocator::appSettings()->picturePath.stringValue());
}

QTEST_MAIN(tst_Widget_Menu_OpenPicture)
#include "tst_widget_menu_openpicture.moc"
