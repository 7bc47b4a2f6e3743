/*
 * Drives the map list and the canvas together through the life of two maps: adding, zooming,
 * panning, saving, renaming, changing the picture, reopening and deleting. The list asks for a map
 * to be opened by signal, a connection in the test passes that to the canvas, and saving on the
 * canvas writes the view back into the map held by the model. Dialogs are filled in and triggered
 * by code instead of being shown. The steps form one long test because each builds on the maps and
 * files left by the one before.
 */
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "emap/kveditemapwidget.h"
#include "emap/kvemap.h"
#include "emap/kvemappicturefolder.h"
#include "emap/kvemappreview.h"
#include "emap/kvemapshowwidget.h"
#include "emap/kvemapsmodel.h"
#include "emap/kvflowlayout.h"
#include "emap/kvemaptable.h"
#include "emap/kvpiclable.h"
#include "emap/widget_addemap.h"
#include "emap/widget_emap_thumbnails_preview.h"
#include "kvtestsupport.h"
#include "widgets/model_msghelper.h"

#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

// A window with the map list and the canvas, driven the way the map page drives them.
class TstEmapWorkflow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void addRenameRepictureOpenZoomPanSaveDelete();

private:
    static void shot(QWidget* widget, const QString& name);
    std::unique_ptr<Model_ServiceLocator> m_locator;
};

void TstEmapWorkflow::initTestCase()
{
    // Makes the pointer type known to Qt's meta-type system at run time, so it can be carried as a
    // recorded or queued signal argument.
    qRegisterMetaType<KVPicLable*>();
    QVERIFY(KvTest::setUpClient());
    KVLanguage::create(QDir(KvTest::programFolder()).absoluteFilePath(QStringLiteral("Language/ENU.xml")));
    Model_MsgHelper::registerService();
    m_locator = std::make_unique<Model_ServiceLocator>();
    m_locator->createLoginServices();
    QString error;
    QVERIFY2(KvTest::freshDatabase(&error), qPrintable(error));
    // Pictures left by an earlier run would break the check at the end that the folder is empty.
    QDir(KVEmapPictureFolder::folder()).removeRecursively();
}

void TstEmapWorkflow::cleanupTestCase()
{
    // Notes still on screen are closed while the locator and the language texts exist; both are
    // released after this.
    for (QWidget* note : KvTest::visibleNotes())
        note->close();
    m_locator.reset();
    KVLanguage::release();
}

void TstEmapWorkflow::shot(QWidget* widget, const QString& name)
{
    // Pictures of the window for a person to look at, only when asked for.
    const QString folder = qEnvironmentVariable("KV_SHOTS_DIR");
    // Settles the layouts even when no picture is wanted. The thumbnail position checks come after
    // a call to this function, so this part must not be made to depend on the folder.
    if (widget->layout())
        widget->layout()->activate();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (!folder.isEmpty())
        widget->grab().save(QDir(folder).absoluteFilePath(name));
}

namespace {

// Returns the path, or an empty string if the file could not be written. QImage::save() picks the
// format from the suffix, so one helper produces both the PNG and the JPEG source.
QString drawPlan(const QString& path, QColor colour)
{
    QImage image(1600, 1200, QImage::Format_RGB32);
    image.fill(QColor(240, 240, 232));
    QPainter painter(&image);
    painter.setPen(QPen(colour, 6));
    for (int x = 0; x < 1600; x += 160)
        painter.drawLine(x, 0, x, 1200);
    for (int y = 0; y < 1200; y += 120)
        painter.drawLine(0, y, 1600, y);
    painter.setFont(QFont(QStringLiteral("Sans"), 80));
    painter.drawText(image.rect(), Qt::AlignCenter, QFileInfo(path).baseName());
    // Painting is finished before the image is saved.
    painter.end();
    return image.save(path) ? path : QString();
}

} // namespace

void TstEmapWorkflow::addRenameRepictureOpenZoomPanSaveDelete()
{
    QTemporaryDir sources;
    const QString lobbyPlan = drawPlan(sources.filePath(QStringLiteral("lobby.png")), Qt::darkBlue);
    const QString yardPlan = drawPlan(sources.filePath(QStringLiteral("yard.jpg")), Qt::darkRed);
    const QStringList sourcesBefore = QDir(sources.path()).entryList(QDir::Files);

    // Declared before the window, so that on leaving the test the window and its list, which uses
    // the model, are destroyed first.
    KVEMapsModel model;
    QWidget window;
    window.resize(1300, 700);
    auto* layout = new QHBoxLayout(&window);
    auto* list = new KVEmapPreview(&window, &model);
    auto* canvas = new KVEditEmapWidget(&window);
    // Wide enough for two thumbnails side by side; the position checks further down expect both in
    // the first row.
    list->setMinimumWidth(460);
    canvas->setMinimumWidth(800);
    layout->addWidget(list);
    layout->addWidget(canvas);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    connect(list, &KVEmapPreview::editEmapRequest, canvas,
        [&](KVPicLable* label, bool) { canvas->openEmap(label, canvas->width(), canvas->height()); });

    // Add two maps through the dialog body, as the shell would run it.
    auto addThrough = [&](const QString& name, const QString& picture) {
        // Takes the place of the modal dialog. name and picture are captured by value because the
        // list stores the runner, which outlives this call of addThrough.
        list->setAddDialogRunner([&, name, picture](KVEmap** result) {
            Widget_AddEmap dialog(nullptr, &model);
            QSignalSpy done(&dialog, &Widget_AddEmap::doneRequest);
            dialog.nameEdit()->setText(name);
            dialog.pathEdit()->setText(picture);
            // Reports through doneRequest, whose first argument is the result code and whose
            // second is the new map. If no signal comes, the runner answers -1 with a null map.
            dialog.addEmap();
            *result = done.isEmpty() ? nullptr : qobject_cast<KVEmap*>(done[0][1].value<QObject*>());
            return done.isEmpty() ? -1 : int(done[0][0].value<ResultType>());
        });
        list->addEmapResponse();
    };
    // The button stands in the empty list and is gone once the two maps are there.
    QVERIFY(list->addButton());
    addThrough(QStringLiteral("Lobby"), lobbyPlan);
    // Adding a map also opens it: the list's edit request has already reached the canvas, which is
    // now in edit mode. It is saved and closed before the next map is added.
    QCOMPARE(canvas->currentPicLable()->emap()->Name, QStringLiteral("Lobby"));
    QVERIFY(canvas->isEditMode());
    QVERIFY(canvas->saveAndCloseEmap());
    addThrough(QStringLiteral("Yard"), yardPlan);
    QVERIFY(canvas->saveAndCloseEmap());
    QCOMPARE(list->thumbnails().size(), 2);
    QVERIFY(!list->addButton());

    // Open the first, zoom in and pan, save.
    list->showEmapById(int(model.emaps()[0]->ID), false);
    QVERIFY(canvas->currentPicLable());
    for (int i = 0; i < 10; ++i)
        canvas->largerres();
    for (int i = 0; i < 5; ++i) {
        canvas->forwordToRight();
        canvas->forwordToDown();
    }
    // Read before closing, to be compared with what saving puts into the map.
    const double zoom = canvas->zoom();
    const QRectF view = canvas->overviewPanel()->view();
    QVERIFY(zoom > 1);
    QVERIFY(view.x() > 0 && view.y() > 0);
    shot(&window, QStringLiteral("h6-canvas.png"));
    QVERIFY(canvas->saveAndCloseEmap());
    // The model keeps this same object through the rename and the picture change, so the pointer
    // stays valid and shows the new values.
    KVEmap* lobby = model.emaps()[0];
    QCOMPARE(lobby->ZoomRate, zoom);

    // Rename it, then give it the yard's picture.
    KVEmapShowWidget* lobbyThumb = list->thumbnails()[0];
    {
        Widget_AddEmap dialog(lobbyThumb->picLable(), nullptr, &model);
        QSignalSpy done(&dialog, &Widget_AddEmap::doneRequest);
        dialog.nameEdit()->setText(QStringLiteral("Hall"));
        dialog.modifyEmap();
        // value() gives an empty default where the index is out of range, so a missing signal ends
        // in a null pointer and a failed check instead of a crash. The changed record belongs to
        // the test; applyEmapChange() is lent the pointer.
        std::unique_ptr<KVEmap> changed(qobject_cast<KVEmap*>(done.value(0).value(1).value<QObject*>()));
        QVERIFY(changed);
        list->applyEmapChange(changed.get());
    }
    QCOMPARE(lobby->Name, QStringLiteral("Hall"));
    // Copied now because applying the new picture changes lobby->Path.
    const QString oldPicture = lobby->Path;
    {
        Widget_AddEmap dialog(lobbyThumb->picLable(), nullptr, &model);
        QSignalSpy done(&dialog, &Widget_AddEmap::doneRequest);
        dialog.pathEdit()->setText(yardPlan);
        dialog.modifyEmap();
        std::unique_ptr<KVEmap> changed(qobject_cast<KVEmap*>(done.value(0).value(1).value<QObject*>()));
        QVERIFY(changed);
        list->applyEmapChange(changed.get());
    }
    // The stored file takes the current name of the map and the suffix of the new source: "Hall"
    // with yard.jpg gives Hall.jpg. The previous picture must be gone from the folder.
    QCOMPARE(lobby->Path, KVEmapPictureFolder::folder() + QStringLiteral("Hall.jpg"));
    QVERIFY(!QFileInfo::exists(oldPicture));
    QCOMPARE(lobbyThumb->toolTip(), KVLanguage::text(469) + lobby->Path);
    shot(&window, QStringLiteral("h6-list.png"));
    const QMargins margins = list->flowLayout()->contentsMargins();
    QCOMPARE(list->thumbnails()[0]->pos(), QPoint(margins.left(), margins.top()));
    // The second thumbnail starts after the left margin, one 200 pixel wide thumbnail and the
    // horizontal spacing, in the same row as the first.
    QCOMPARE(list->thumbnails()[1]->pos(),
        QPoint(margins.left() + 200 + list->flowLayout()->horizontalSpacing(), margins.top()));

    // Reopen: the saved zoom and view come back.
    list->showEmapById(int(lobby->ID), false);
    QCOMPARE(canvas->zoom(), lobby->ZoomRate);
    // The view rectangle is stored in the map as CoordinateX, CoordinateY, Width and Height.
    QCOMPARE(canvas->overviewPanel()->view(),
        QRectF(lobby->CoordinateX, lobby->CoordinateY, lobby->Width, lobby->Height));
    QVERIFY(canvas->saveAndCloseEmap());

    // Delete both; the add button comes back and the folder is empty.
    while (!list->thumbnails().isEmpty()) {
        // The click selects the thumbnail that deleteSelectedEmap() then removes. The list is
        // asked again on each pass, and the loop ends only if each pass shortens it.
        QTest::mouseClick(list->thumbnails()[0]->picLable(), Qt::LeftButton);
        list->deleteSelectedEmap();
    }
    QVERIFY(list->addButton());
    QVERIFY(QDir(KVEmapPictureFolder::folder()).entryList(QDir::Files).isEmpty());
    // The user's own pictures were only read.
    QCOMPARE(QDir(sources.path()).entryList(QDir::Files), sourcesBefore);
    QVERIFY(QFileInfo(lobbyPlan).isFile() && QFileInfo(yardPlan).isFile());
}

QTEST_MAIN(TstEmapWorkflow)
#include "tst_emapworkflow.moc"
