/*
 * Runs one scenario from files on disk to a finished copy. It writes records into dated folders,
 * finds them with FileSearch, shows them in a KVPictureView tied to a PageButtonBox, selects three
 * by mouse and has a ProgressDialog copy them to a folder that already holds one. The counts
 * checked at each stage depend on the stage before, so the steps cannot be reordered.
 */
#include "kvtestsupport.h"

#include "common/filesearch.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/filesearchlists.h"
#include "kvvideofilewriter.h"
#include "localplayback/kvpictureview.h"
#include "localplayback/pagebuttonbox.h"
#include "localplayback/progressdialog.h"
#include "qkvosadapter.h"
#include "widgets/dialog_base.h"
#include "widgets/model_msghelper.h"

#include <QDir>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

// The pieces of the local file lists together in one window, as a search tab puts them: files
// found under dated folders shown as pages of thumbnails, the selection copied elsewhere.

class tst_LocalFileListsWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void foundFilesPageAndCopy();

private:
    // Held for the whole run, so the services outlive each window the test opens.
    std::unique_ptr<Model_ServiceLocator> m_locator;
    QTemporaryDir m_dir;
};

void tst_LocalFileListsWindow::initTestCase()
{
    QVERIFY(KvTest::setUpClient());
    KVLanguage::create(QDir(KvTest::programFolder()).absoluteFilePath(QStringLiteral("Language/ENU.xml")));
    // The message service is registered before the locator is created and its login services are
    // set up.
    Model_MsgHelper::registerService();
    m_locator = std::make_unique<Model_ServiceLocator>();
    m_locator->createLoginServices();
    QCOMPARE(QKVAdapterInit(), 0);
}

void tst_LocalFileListsWindow::cleanupTestCase()
{
    QKVAdapterRelease();
    // Reset by hand, because the member itself would otherwise live on past the release of the
    // language below.
    m_locator.reset();
    KVLanguage::release();
}

void tst_LocalFileListsWindow::foundFilesPageAndCopy()
{
    // 23 record files over two days, every third with a companion picture, one unreadable.
    const QString root = m_dir.filePath(QStringLiteral("video"));
    // Files 0 to 11 fall on this day, 12 to 22 on the next, one minute apart from 08:00. File 13
    // becomes 20310315/Shop_Front door_5_3_11_20310315081300.264.
    const QDate first(2031, 3, 14);
    for (int i = 0; i < 23; ++i) {
        const QDate day = first.addDays(i / 12);
        const QString folder = root + QLatin1Char('/') + day.toString(QStringLiteral("yyyyMMdd"));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder
            + QStringLiteral("/Shop_Front door_5_3_%1_%2.264")
                  .arg(10 + i % 4)
                  .arg(
                      QDateTime(day, QTime(8, 0).addSecs(i * 60)).toString(QStringLiteral("yyyyMMddhhmmss")));
        // The junk file carries a proper name, so the search still counts it among the 23.
        if (i == 5) {
            QFile junk(path);
            QVERIFY(junk.open(QIODevice::WriteOnly));
            junk.write("not a record");
            continue;
        }
        KVVideoFileWriter writer;
        QVERIFY(writer.open(path, 160, 120, 10));
        QImage frame(160, 120, QImage::Format_RGB32);
        // The hue must stay below 360; file 22 reaches 330.
        frame.fill(QColor::fromHsv(i * 15, 160, 210));
        QVERIFY(writer.writeFrame(frame, 1773475200LL * 1000000));
        writer.close();
        if (i % 3 == 0) {
            QImage companion(320, 240, QImage::Format_RGB32);
            // Same hue as the frame but darker and stronger, so a thumbnail shows which of the two
            // it came from.
            companion.fill(QColor::fromHsv(i * 15, 255, 120));
            QVERIFY(companion.save(FileSearch::snapshotPathForRecord(path)));
        }
    }
    QStringList found;
    // The range runs to the last second of the second day. The pattern leaves the eight companion
    // pictures out.
    FileSearch::searchChannelFiles(found, nullptr, nullptr, { root }, QDateTime(first, QTime(0, 0)),
        QDateTime(first.addDays(1), QTime(23, 59, 59)), { QStringLiteral("*.264") });
    QCOMPARE(found.size(), 23);

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* view = new KVPictureView(&window);
    // A child widget does not fill its background by itself; without this the palette colour would
    // not show.
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, QColor(230, 230, 230));
    view->setPalette(palette);
    auto* box = new PageButtonBox(&window);
    layout->addWidget(view, 1);
    layout->addWidget(box, 0, Qt::AlignRight);
    // Connected both ways, and before the files are added, so that the box hears the first page
    // count. The circle ends because the view sends no signal when the page stays the same.
    connect(box, &PageButtonBox::pageIndexChanged, view, &KVPictureView::setCurPage);
    connect(view, &KVPictureView::pageCountChanged, box, &PageButtonBox::setPageCount);
    connect(view, &KVPictureView::curPageChanged, box, &PageButtonBox::setCurrentPage);
    window.resize(1024, 680);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    view->addFiles(found);
    QCOMPARE(view->pageCount(), 2);
    QCOMPARE(box->pageCount(), 2);

    // A press alone is enough to select, so no release is sent.
    const auto press = [view](int item, Qt::KeyboardModifiers modifiers) {
        const QPoint point = view->itemRect(item).center();
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(point), QPointF(view->mapToGlobal(point)),
            Qt::LeftButton, Qt::LeftButton, modifiers);
        QApplication::sendEvent(view, &event);
    };
    press(1, {});
    press(5, Qt::ControlModifier);
    press(7, Qt::ControlModifier);
    const QStringList selected = view->selectedFiles();
    QCOMPARE(selected.size(), 3);
    const QImage shot = window.grab().toImage();
    // Only the page on show is loaded: 20 of the 23 files.
    QCOMPARE(view->cachedThumbnails(), 20);
    // Saved outside the temporary folder, so the picture outlasts the run.
    shot.save(QDir(KvTest::programFolder()).absoluteFilePath(QStringLiteral("localfilelists.png")));

    const QString target = m_dir.filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(target));
    // One of them is there already: it stays, and the user hears of it.
    QFile existing(QDir(target).filePath(QFileInfo(selected.at(2)).fileName()));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("kept");
    // Closed before the copy starts, so the four bytes are on the disk; the size checked at the
    // end shows they were not replaced.
    existing.close();
    auto* dialog = new ProgressDialog(selected, target);
    dialog->setObjectName(QStringLiteral("fileCopyDialog"));
    dialog->startCopy();
    Dialog_Base shell(dialog, KVLanguage::text(111), nullptr);
    shell.setCloseButtonVisible(false);
    QStringList notCopied;
    // Connected after startCopy(), so the result has to arrive later, from the event loop that
    // exec() runs.
    connect(dialog, &Widget_DialogBase::doneRequest, this, [&] { notCopied = dialog->notCopied(); });
    // Nobody presses a button here: the dialog ends by itself once the copy is done.
    QCOMPARE(shell.exec(), -1);
    QCOMPARE(QFileInfo(QDir(target).filePath(QFileInfo(selected.at(0)).fileName())).size(),
        QFileInfo(selected.at(0)).size());
    QVERIFY(QFile::exists(QDir(target).filePath(QFileInfo(selected.at(1)).fileName())));
    QCOMPARE(QFileInfo(existing.fileName()).size(), 4);
    QCOMPARE(notCopied.size(), 1);
    // The entry has to name the third selected file, the one already in the target folder.
    QVERIFY(notCopied.first().contains(QFileInfo(selected.at(2)).fileName()));
}

QTEST_MAIN(tst_LocalFileListsWindow)
#include "tst_localfilelistswindow.moc"
