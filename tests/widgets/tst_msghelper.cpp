/*
 * Drives the popup notes from the outside: a notice goes in through Model_MsgHelper, and the tests
 * pick the resulting Widget_Popup out of the application's top-level widgets to check its labels,
 * place and lifetime. Clicks and link signals are then sent to the note, and their effect is read
 * from UrlRecorder or from the opener set for the local player. One locator, one recorder and one
 * temporary directory serve the whole run. Between tests, init() insists that no note is visible
 * and cleanup() deletes those still showing, which onlyNote() relies on.
 */
#include "common/filesearch.h"
#include "common/model_servicelocator.h"
#include "widgets/model_msghelper.h"
#include "widgets/picture_label.h"
#include "widgets/widget_popup.h"

#include "kvtestsupport.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

namespace {

// Hidden popups are left out, so an empty list does not prove that no note object exists;
// whichNoticesMakeANote() counts the top-level widgets for that.
QList<Widget_Popup*> notes()
{
    QList<Widget_Popup*> found;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* note = qobject_cast<Widget_Popup*>(w); note && note->isVisible())
            found << note;
    }
    return found;
}

// Picture_label is a QLabel too, so the search has to pass over it to reach the label with the
// text. Returns null if the note holds nothing but pictures.
QLabel* textLabelOf(Widget_Popup* note)
{
    for (QLabel* label : note->findChildren<QLabel*>()) {
        if (!qobject_cast<Picture_label*>(label))
            return label;
    }
    return nullptr;
}

// The target of the first link in a label's rich text, as the label reports it when clicked.
QString linkTarget(QLabel* label)
{
    // Parsing the HTML also decodes its entities: an href written with &amp;amp; comes back with a
    // plain ampersand, so the result can be compared with a raw path. Without a link the result is
    // empty.
    QTextDocument document;
    document.setHtml(label->text());
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isAnchor())
                return format.anchorHref();
        }
    }
    return {};
}

// Delivered directly to the widget and handled before the call returns, so the hover tests do not
// depend on where the real cursor is.
void sendEnter(QWidget* w)
{
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), w->mapToGlobal(QPointF(10, 10)));
    QCoreApplication::sendEvent(w, &enter);
}

void sendLeave(QWidget* w)
{
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(w, &leave);
}

} // namespace

// Stands in for the desktop: records every file URL the client asks to open.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public Q_SLOTS:
    // QDesktopServices calls this by the name given in initTestCase(), so it must remain a slot
    // called "open" that takes a QUrl.
    void open(const QUrl& url) { opened << url; }
};

class tst_MsgHelper : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void helperIsTheLocatorsService();
    void whichNoticesMakeANote_data();
    void whichNoticesMakeANote();
    void noteSitsInBottomRightCorner();
    void tenNotesPileUpInTheCorner();
    void noteExpiresAfterThreeSeconds();
    void hoverHoldsNoteUntilMouseLeaves();
    void messageTextIsNeverMarkup();
    void fileLinkTargetsTheFullPathEscaped();
    void pictureClickOpensPicture_data();
    void pictureClickOpensPicture();
    void linkOpensFolderOfFile();
    void recordClickGoesToLocalPlayer();
    void recordNoteShowsItsSnapshot();
    void styleSheetPaintsTheNote();

private:
    // Null when no note is visible and also when there are several, so a test that verifies the
    // pointer checks for exactly one.
    Widget_Popup* onlyNote();

    std::unique_ptr<Model_ServiceLocator> m_locator;
    UrlRecorder m_desktop;
    // Shared by all tests of the run: recordNoteShowsItsSnapshot() and styleSheetPaintsTheNote()
    // use the same record name in it, so each has to write the snapshot it expects.
    QTemporaryDir m_dir;
};

void tst_MsgHelper::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The helper is registered before the locator creates its login services; the tests then reach
    // it through instance().
    Model_MsgHelper::registerService();
    m_locator = std::make_unique<Model_ServiceLocator>();
    m_locator->createLoginServices();
    // From here on, file URLs passed to QDesktopServices::openUrl() end up in m_desktop instead of
    // starting a program.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_desktop, "open");
}

void tst_MsgHelper::cleanupTestCase()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    m_locator.reset();
}

void tst_MsgHelper::init()
{
    QVERIFY(notes().isEmpty());
    m_desktop.opened.clear();
}

void tst_MsgHelper::cleanup()
{
    // notes() returns a list of its own, which the loop holds on to, so deleting the notes does
    // not disturb the iteration.
    for (Widget_Popup* note : notes())
        delete note;
    // The opener set by recordClickGoesToLocalPlayer() refers to local variables of that test, so
    // it must not stay in place for the next one.
    Model_MsgHelper::setLocalPlayerOpener({});
}

Widget_Popup* tst_MsgHelper::onlyNote()
{
    const auto shown = notes();
    return shown.size() == 1 ? shown.first() : nullptr;
}

void tst_MsgHelper::helperIsTheLocatorsService()
{
    QVERIFY(Model_MsgHelper::instance());
    QCOMPARE(Model_MsgHelper::instance(), Model_ServiceLocator::msgHelper());
    // The locator is the helper's QObject parent, so the helper is destroyed along with it in
    // cleanupTestCase().
    QCOMPARE(Model_MsgHelper::instance()->parent(), m_locator.get());
}

void tst_MsgHelper::whichNoticesMakeANote_data()
{
    QTest::addColumn<QString>("text");
    // In these rows 0 is a plain message, 1 a picture path and 2 a record path; other numbers are
    // refused.
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("shown");

    QTest::newRow("message") << "Camera 1 connected" << 0 << true;
    QTest::newRow("empty message") << "" << 0 << false;
    QTest::newRow("empty picture") << "" << 1 << false;
    QTest::newRow("png") << "/pic/a.png" << 1 << true;
    QTest::newRow("upper-case JPG") << "/pic/a.JPG" << 1 << true;
    QTest::newRow("bmp") << "/pic/a.bmp" << 1 << true;
    QTest::newRow("tiff") << "/pic/a.tiff" << 1 << true;
    // The accepted endings form a fixed set: "jpg" makes a note in either case of letters, "jpeg"
    // does not.
    QTest::newRow("jpeg") << "/pic/a.jpeg" << 1 << false;
    // Ends in the letters "png" but has no dot before them, so comparing the last letters alone
    // would wrongly accept it.
    QTest::newRow("picture without dot") << "/pic/apng" << 1 << false;
    QTest::newRow("record as picture") << "/pic/a.264" << 1 << false;
    QTest::newRow("record") << "/rec/a_5_1_2_20240305101112.264" << 2 << true;
    QTest::newRow("avi record") << "/rec/a.avi" << 2 << false;
    QTest::newRow("picture as record") << "/rec/a.png" << 2 << false;
    QTest::newRow("record without dot") << "/rec/a264" << 2 << false;
    // The path would pass as a picture, which leaves the kind as the one reason for refusal.
    QTest::newRow("kind 3") << "/pic/a.png" << 3 << false;
    QTest::newRow("negative kind") << "hello" << -1 << false;
}

void tst_MsgHelper::whichNoticesMakeANote()
{
    QFETCH(QString, text);
    QFETCH(int, kind);
    QFETCH(bool, shown);

    // Counts hidden widgets as well, so a note that was created but not shown would raise the
    // number.
    const int before = QApplication::topLevelWidgets().size();
    Model_MsgHelper::instance()->showFileMessage(text, kind);
    QCOMPARE(notes().size(), shown ? 1 : 0);
    // Deferred deletions normally wait for the event loop, so they are carried out by hand before
    // the widgets are counted again.
    if (!shown) {
        // A refused notice leaves no hidden note behind either.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(QApplication::topLevelWidgets().size(), before);
    }
}

void tst_MsgHelper::noteSitsInBottomRightCorner()
{
    Model_MsgHelper::instance()->showMessage(QStringLiteral("Saved"));
    Widget_Popup* note = onlyNote();
    QVERIFY(note);
    const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(note->size(), QSize(200, 150));
    // On an available area of 1920 x 1080 at the origin this gives (1719, 930): the 200 pixel wide
    // note leaves one column free at the right, and its 150 pixels of height end flush with the
    // bottom.
    QCOMPARE(note->pos(), QPoint(desktop.x() + desktop.width() - 201, desktop.y() + desktop.height() - 150));
    QCOMPARE(note->objectName(), QStringLiteral("tooltip"));
    QCOMPARE(note->windowType(), Qt::ToolTip);
}

void tst_MsgHelper::tenNotesPileUpInTheCorner()
{
    for (int i = 0; i < 10; ++i)
        Model_MsgHelper::instance()->showMessage(QStringLiteral("Notice %1").arg(i));
    const auto shown = notes();
    QCOMPARE(shown.size(), 10);
    // Notes are not stacked or shifted; each one covers the one before.
    for (Widget_Popup* note : shown)
        QCOMPARE(note->geometry(), shown.first()->geometry());
    // Each lives on its own timer: all of them go.
    QTRY_VERIFY_WITH_TIMEOUT(notes().isEmpty(), 10000);
}

void tst_MsgHelper::noteExpiresAfterThreeSeconds()
{
    QElapsedTimer clock;
    clock.start();
    Model_MsgHelper::instance()->showMessage(QStringLiteral("Gone soon"));
    // A QPointer turns null when its object is destroyed, so the wait below asks for the note to
    // be deleted, not just hidden.
    QPointer<Widget_Popup> note = onlyNote();
    QVERIFY(note);
    QTRY_VERIFY_WITH_TIMEOUT(note.isNull(), 10000);
    // The clock started before the note was made, and the limit lies 100 ms under three seconds,
    // so a timer that fires slightly early still passes.
    QVERIFY2(clock.elapsed() >= 2900, qPrintable(QString::number(clock.elapsed())));
}

void tst_MsgHelper::hoverHoldsNoteUntilMouseLeaves()
{
    Model_MsgHelper::instance()->showMessage(QStringLiteral("Held"));
    QPointer<Widget_Popup> note = onlyNote();
    QVERIFY(note);
    sendEnter(note);
    // Well past its life while the mouse rests on it.
    QTest::qWait(4000);
    QVERIFY(!note.isNull());
    QVERIFY(note->isVisible());

    QElapsedTimer sinceLeave;
    sinceLeave.start();
    sendLeave(note);
    QTRY_VERIFY_WITH_TIMEOUT(note.isNull(), 10000);
    // Measured from the leave event. By then the note is over four seconds old, so this shows that
    // it gets about three more seconds instead of vanishing at once.
    QVERIFY2(sinceLeave.elapsed() >= 2900, qPrintable(QString::number(sinceLeave.elapsed())));
}

void tst_MsgHelper::messageTextIsNeverMarkup()
{
    // Holds tags, a link and an ampersand, all of which have to appear literally. The plain text
    // format matters as much as the text, since a label left to detect the format itself would
    // render this as rich text.
    const QString name = QStringLiteral("<b>Gate</b> & <a href=\"/etc\">yard</a> offline");
    Model_MsgHelper::instance()->showMessage(name);
    Widget_Popup* note = onlyNote();
    QVERIFY(note);
    QLabel* text = textLabelOf(note);
    QCOMPARE(text->text(), name);
    QCOMPARE(text->textFormat(), Qt::PlainText);
}

void tst_MsgHelper::fileLinkTargetsTheFullPathEscaped()
{
    // The quotes would end an href attribute early, and the angle brackets and ampersand would be
    // read as markup, if the note put the path into its link unescaped.
    const QString path
        = QStringLiteral("/data/Orvik/picture/20240305/Gate \"A\" <1> & B_2_1_2_20240305101112.png");
    Model_MsgHelper::instance()->showFileMessage(path, 1);
    Widget_Popup* note = onlyNote();
    QVERIFY(note);
    QLabel* text = textLabelOf(note);
    QVERIFY(text);
    // linkTarget() has decoded the entities, so equality with the raw path shows that escaping
    // lost nothing.
    QCOMPARE(linkTarget(text), path);
    QTextDocument shown;
    shown.setHtml(text->text());
    // The visible text is the path cut to fit, never more than the path itself.
    QVERIFY(!shown.toPlainText().isEmpty());
    QVERIFY(shown.toPlainText().size() <= path.size());
}

void tst_MsgHelper::pictureClickOpensPicture_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("forward slashes") << "/data/pic/20240305/a_2.png";
    // In the C++ literal each pair is one backslash. Both rows expect the same URL with forward
    // slashes.
    QTest::newRow("backslashes") << "\\data\\pic\\20240305\\a_2.png";
}

void tst_MsgHelper::pictureClickOpensPicture()
{
    QFETCH(QString, path);
    Model_MsgHelper::instance()->showFileMessage(path, 1);
    Widget_Popup* note = onlyNote();
    QVERIFY(note);
    auto* picture = note->findChild<Picture_label*>();
    QVERIFY(picture && picture->isVisibleTo(note));
    QTest::mouseClick(picture, Qt::LeftButton);
    QCOMPARE(
        m_desktop.opened, QList<QUrl>({ QUrl::fromLocalFile(QStringLiteral("/data/pic/20240305/a_2.png")) }));
}

void tst_MsgHelper::linkOpensFolderOfFile()
{
    const QString path = QStringLiteral("/data/rec/20240305/Hall #1 & more_5_1_2_20240305101112.264");
    Model_MsgHelper::instance()->showFileMessage(path, 2);
    Widget_Popup* note = onlyNote();
    QVERIFY(note);
    QLabel* text = textLabelOf(note);
    // Emitting the signal by hand avoids having to find the link's position inside the label. It
    // carries the full file path; the note has to reduce that to the folder.
    Q_EMIT text->linkActivated(linkTarget(text));
    QCOMPARE(m_desktop.opened, QList<QUrl>({ QUrl::fromLocalFile(QStringLiteral("/data/rec/20240305")) }));
}

void tst_MsgHelper::recordClickGoesToLocalPlayer()
{
    QStringList played;
    QList<qint64> positions;
    // Takes the place of the real player and notes what it is asked to play and from which
    // position.
    Model_MsgHelper::setLocalPlayerOpener([&](const QString& file, qint64 position) {
        played << file;
        positions << position;
    });
    const QString path = QStringLiteral("/data/rec/20240305/Hall_Door_5_1_2_20240305101112.264");
    Model_MsgHelper::instance()->showFileMessage(path, 2);
    Widget_Popup* note = onlyNote();
    QVERIFY(note);
    QTest::mouseClick(note->findChild<Picture_label*>(), Qt::LeftButton);
    QCOMPARE(played, QStringList({ path }));
    QCOMPARE(positions, QList<qint64>({ 0 }));
    // A record must go to the opener alone and not be opened through the desktop as well.
    QVERIFY(m_desktop.opened.isEmpty());
}

void tst_MsgHelper::recordNoteShowsItsSnapshot()
{
    // The snapshot belongs to the record by name: same folder, same base name, with .png in place
    // of .264.
    const QString record = m_dir.filePath(QStringLiteral("Hall_Door_5_1_2_20240305101112.264"));
    QImage snapshot(64, 48, QImage::Format_RGB32);
    snapshot.fill(Qt::darkCyan);
    QVERIFY(snapshot.save(m_dir.filePath(QStringLiteral("Hall_Door_5_1_2_20240305101112.png"))));

    Model_MsgHelper::instance()->showFileMessage(record, 2);
    Widget_Popup* note = onlyNote();
    QVERIFY(note);
    // The odd size identifies the picture: 64 x 48 is what was just written, and it must arrive
    // unscaled.
    QCOMPARE(note->findChild<Picture_label*>()->pixmap().size(), QSize(64, 48));
    // Makes room for the second notice, since onlyNote() returns null while two notes are visible.
    delete note;

    // Without a snapshot the note still comes, with an empty preview.
    Model_MsgHelper::instance()->showFileMessage(m_dir.filePath(QStringLiteral("other.264")), 2);
    note = onlyNote();
    QVERIFY(note);
    QVERIFY(note->findChild<Picture_label*>()->pixmap().isNull());
}

void tst_MsgHelper::styleSheetPaintsTheNote()
{
    QFile sheet(QStringLiteral(":/qss/res/gray1/Kelvomar_gray1.qss"));
    QVERIFY(sheet.open(QIODevice::ReadOnly));
    // Applies to the whole application, hence the reset at the end of the test.
    qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
    const QString record = m_dir.filePath(QStringLiteral("Hall_Door_5_1_2_20240305101112.264"));
    QImage snapshot(160, 90, QImage::Format_RGB32);
    snapshot.fill(QColor(70, 120, 90));
    // Asks FileSearch for the snapshot's place instead of spelling out the name.
    QVERIFY(snapshot.save(FileSearch::snapshotPathForRecord(record)));

    Model_MsgHelper::instance()->showFileMessage(record, 2);
    Widget_Popup* note = onlyNote();
    QVERIFY(note);
    const QImage image = note->grab().toImage();
    // The white text needs the dark background the sheet gives notes by their object name.
    QVERIFY(image.pixelColor(5, 5).lightness() < 128);
    // With this variable set, the rendered note is also saved to that directory for viewing;
    // otherwise nothing is written.
    const QString shots = qEnvironmentVariable("KV_SHOTS_DIR");
    if (!shots.isEmpty())
        image.save(shots + QStringLiteral("/popupnote.png"));
    qApp->setStyleSheet(QString());
}

QTEST_MAIN(tst_MsgHelper)
#include "tst_msghelper.moc"
