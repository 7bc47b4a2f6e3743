/*
 * Runs a KVEmapPreview list over a KVEMapsModel and checks that adding, selecting, opening,
 * changing and deleting maps keep the thumbnails, the database rows and the picture files in step.
 * Before each test, init empties the database and the picture folder. Tests that need existing
 * maps store their rows before they build the model, which hands the list what it finds in the
 * database. Pictures are written either into the program's own folder or into a temporary one,
 * because deleting a map treats the two differently.
 */
#include "common/kvdatabase.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "emap/kvemap.h"
#include "emap/kvemappicturefolder.h"
#include "emap/kvemappreview.h"
#include "emap/kvemapshowwidget.h"
#include "emap/kvemapsmodel.h"
#include "emap/kvemaptable.h"
#include "emap/kvpiclable.h"
#include "kvtestsupport.h"
#include "widgets/model_msghelper.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TstKVEmapPreview : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void emptyListShowsOnlyAddButton();
    void firstAddHidesButtonAndOpensMap();
    void deletingLastMapBringsButtonBack();
    void deleteLeavesPicturesOutsideFolder();
    void deleteKeepsPictureSharedWithAnotherMap();
    void doubleClickOpensOnce();
    void showEmapByIdOpensListedMap();
    void changedPictureReplacesOldOnceStored();
    void failedChangeKeepsOldPicture();
    void clickSelectsThumbnail();
    void everyThumbnailShowsItsOwnPicture();

private:
    // Both picture helpers return the full path of a picture they have just written, or an empty
    // string if it could not be saved.
    QString folderPicture(const QString& fileName);
    QString outsidePicture(const QString& fileName);
    static bool noteShows(int textNumber);

    std::unique_ptr<Model_ServiceLocator> m_locator;
    // Stands for a place of the user's own, outside the picture folder, and is made anew for each
    // test.
    std::unique_ptr<QTemporaryDir> m_outside;
};

void TstKVEmapPreview::initTestCase()
{
    // QSignalSpy can record the label in editEmapRequest only if its pointer type is registered;
    // the tests read it back with value<KVPicLable*>().
    qRegisterMetaType<KVPicLable*>();
    QVERIFY(KvTest::setUpClient());
    KVLanguage::create(QDir(KvTest::programFolder()).absoluteFilePath(QStringLiteral("Language/ENU.xml")));
    Model_MsgHelper::registerService();
    m_locator = std::make_unique<Model_ServiceLocator>();
    m_locator->createLoginServices();
}

void TstKVEmapPreview::init()
{
    QString error;
    QVERIFY2(KvTest::freshDatabase(&error), qPrintable(error));
    // The picture folder outlives a test, so files of an earlier one are removed first. That
    // removes the folder too, and it has to be made again because saving an image creates no
    // folders.
    QDir(KVEmapPictureFolder::folder()).removeRecursively();
    QDir().mkpath(KVEmapPictureFolder::folder());
    m_outside = std::make_unique<QTemporaryDir>();
}

// Notes from one test are closed so that noteShows in the next one cannot find them.
void TstKVEmapPreview::cleanup()
{
    m_outside.reset();
    for (QWidget* note : KvTest::visibleNotes())
        note->close();
}

void TstKVEmapPreview::cleanupTestCase()
{
    m_locator.reset();
    KVLanguage::release();
}

namespace {

// The format is named, so the extension does not matter: Lobby.jpg holds PNG data too. PNG loses
// nothing, which lets a test compare exact colours later.
bool writePicture(const QString& path, const QColor& colour = Qt::darkGreen)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    return image.save(path, "PNG");
}

} // namespace

QString TstKVEmapPreview::folderPicture(const QString& fileName)
{
    // The file name is appended directly, so folder() has to end with a separator.
    const QString path = KVEmapPictureFolder::folder() + fileName;
    return writePicture(path) ? path : QString();
}

QString TstKVEmapPreview::outsidePicture(const QString& fileName)
{
    const QString path = m_outside->filePath(fileName);
    return writePicture(path) ? path : QString();
}

// Finds the numbered text anywhere in the labels of the visible notes. Where a note may appear
// only later, the callers repeat the check with QTRY_VERIFY.
bool TstKVEmapPreview::noteShows(int textNumber)
{
    const QString text = KVLanguage::text(textNumber);
    for (QWidget* note : KvTest::visibleNotes()) {
        for (const QLabel* label : note->findChildren<QLabel*>()) {
            if (label->text().contains(text))
                return true;
        }
    }
    return false;
}

void TstKVEmapPreview::emptyListShowsOnlyAddButton()
{
    KVEMapsModel model;
    KVEmapPreview list(nullptr, &model);
    list.resize(500, 400);
    QVERIFY(list.thumbnails().isEmpty());
    QVERIFY(list.addButton());
    QCOMPARE(list.addButton()->pos(), QPoint(9, 9));
    QCOMPARE(list.addButton()->text(), KVLanguage::text(465));
}

void TstKVEmapPreview::firstAddHidesButtonAndOpensMap()
{
    KVEMapsModel model;
    KVEmapPreview list(nullptr, &model);
    const QString path = folderPicture(QStringLiteral("Lobby.png"));
    // Takes the place of the modal add dialog, which would wait for a user. It hands over a new
    // map and returns 1, the value of QDialog::Accepted; the test does not delete the map, so it
    // belongs to the list's side from then on.
    list.setAddDialogRunner([&](KVEmap** result) {
        *result = new KVEmap(QStringLiteral("Lobby"), path);
        return 1;
    });
    QSignalSpy open(&list, &KVEmapPreview::editEmapRequest);
    // The button is fetched before the click, because addButton() returns null as soon as the list
    // holds a map.
    QPushButton* button = list.addButton();
    QVERIFY(button);
    button->click();

    QCOMPARE(open.size(), 1);
    auto* label = open[0][0].value<KVPicLable*>();
    QVERIFY(label && label->emap());
    QCOMPARE(label->emap()->Name, QStringLiteral("Lobby"));
    // The map is marked as opened by the time the request goes out, which is what blocks a second
    // opening.
    QVERIFY(label->emap()->opened);
    QCOMPARE(open[0][1].toBool(), false);
    QCOMPARE(list.thumbnails().size(), 1);
    QVERIFY(!list.addButton());
    QVERIFY(button->isHidden() || !list.findChildren<QPushButton*>().contains(button));
    QCOMPARE(model.emaps().size(), 1);
    const QList<KVEmap*> stored = KVEmapTable().getAllEmaps();
    // The count is taken and the rows are deleted before the comparison, because a failing
    // QCOMPARE returns at once and would leak them.
    const auto storedCount = stored.size();
    qDeleteAll(stored);
    QCOMPARE(storedCount, 1);
}

void TstKVEmapPreview::deletingLastMapBringsButtonBack()
{
    const QString path = folderPicture(QStringLiteral("Lobby.png"));
    // The temporary map is gone after this statement. Only its row remains, and the model has to
    // read the map from there.
    QVERIFY(KVEmapTable().addEmap(std::make_unique<KVEmap>(QStringLiteral("Lobby"), path).get()));
    KVEMapsModel model;
    KVEmapPreview list(nullptr, &model);
    list.resize(500, 400);
    QCOMPARE(list.thumbnails().size(), 1);
    QVERIFY(!list.addButton());

    // deleteSelectedEmap works on the current selection, so the thumbnail has to be clicked first.
    QTest::mouseClick(list.thumbnails()[0]->picLable(), Qt::LeftButton);
    QCOMPARE(list.selectedThumbnail(), list.thumbnails()[0]);
    list.deleteSelectedEmap();

    QVERIFY(list.thumbnails().isEmpty());
    QVERIFY(list.addButton());
    QCOMPARE(list.addButton()->pos(), QPoint(9, 9));
    // The picture lies in the program's own folder and no other map uses it, so it goes with the
    // map.
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(model.emaps().isEmpty());
    const QList<KVEmap*> rows = KVEmapTable().getAllEmaps();
    QVERIFY(rows.isEmpty());
    QTRY_VERIFY(noteShows(466));
}

void TstKVEmapPreview::deleteLeavesPicturesOutsideFolder()
{
    // Older maps may name the user's own picture, and a stored path may point anywhere:
    // only the picture folder's copies are ever removed.
    const QString original = outsidePicture(QStringLiteral("plan.png"));
    // The database file in use serves as the second picture path: a deletion that trusted the
    // stored path would remove the database itself.
    const QString database = KVDatabase::databasePath();
    for (const QString& path : { original, database }) {
        QVERIFY(KVEmapTable().addEmap(std::make_unique<KVEmap>(QStringLiteral("m"), path).get()));
    }
    KVEMapsModel model;
    KVEmapPreview list(nullptr, &model);
    // Each deletion takes its thumbnail out of the list, so the next map is always at index 0 and
    // has to be selected afresh.
    while (!list.thumbnails().isEmpty()) {
        QTest::mouseClick(list.thumbnails()[0]->picLable(), Qt::LeftButton);
        list.deleteSelectedEmap();
    }
    QVERIFY(QFileInfo(original).isFile());
    QVERIFY(QFileInfo(database).isFile());
}

// Two rows name the same file. Deleting one map must leave the file, since the other thumbnail
// still needs it.
void TstKVEmapPreview::deleteKeepsPictureSharedWithAnotherMap()
{
    const QString path = folderPicture(QStringLiteral("Lobby.png"));
    QVERIFY(KVEmapTable().addEmap(std::make_unique<KVEmap>(QStringLiteral("Lobby"), path).get()));
    QVERIFY(KVEmapTable().addEmap(std::make_unique<KVEmap>(QStringLiteral("Hall"), path).get()));
    KVEMapsModel model;
    KVEmapPreview list(nullptr, &model);
    QTest::mouseClick(list.thumbnails()[0]->picLable(), Qt::LeftButton);
    list.deleteSelectedEmap();
    QCOMPARE(list.thumbnails().size(), 1);
    QVERIFY(QFileInfo(path).isFile());
}

void TstKVEmapPreview::doubleClickOpensOnce()
{
    const QString path = folderPicture(QStringLiteral("Lobby.png"));
    QVERIFY(KVEmapTable().addEmap(std::make_unique<KVEmap>(QStringLiteral("Lobby"), path).get()));
    KVEMapsModel model;
    KVEmapPreview list(nullptr, &model);
    QSignalSpy open(&list, &KVEmapPreview::editEmapRequest);
    KVPicLable* label = list.thumbnails()[0]->picLable();

    // A simulated double click contains ordinary presses and releases as well; together they must
    // lead to a single request.
    QTest::mouseDClick(label, Qt::LeftButton);
    QCOMPARE(open.size(), 1);
    QVERIFY(label->emap()->opened);

    // Opened elsewhere: the user is told and nothing opens.
    QTest::mouseDClick(label, Qt::LeftButton);
    QCOMPARE(open.size(), 1);
    QTRY_VERIFY(noteShows(527));
}

void TstKVEmapPreview::showEmapByIdOpensListedMap()
{
    KVEmap first(QStringLiteral("a"), folderPicture(QStringLiteral("a.png")));
    KVEmap second(QStringLiteral("b"), folderPicture(QStringLiteral("b.png")));
    QVERIFY(KVEmapTable().addEmap(&first));
    QVERIFY(KVEmapTable().addEmap(&second));
    KVEMapsModel model;
    KVEmapPreview list(nullptr, &model);
    QSignalSpy open(&list, &KVEmapPreview::editEmapRequest);
    // The second map is asked for, so that a lookup which simply took the first one would fail.
    // The flag passed here comes back as the second argument of the signal.
    list.showEmapById(int(second.ID), true);
    QCOMPARE(open.size(), 1);
    QCOMPARE(open[0][0].value<KVPicLable*>()->emap()->ID, second.ID);
    QCOMPARE(open[0][1].toBool(), true);
    // No map has this ID, so no request is sent and the count stays at 1.
    list.showEmapById(99999, false);
    QCOMPARE(open.size(), 1);
}

void TstKVEmapPreview::changedPictureReplacesOldOnceStored()
{
    const QString oldPath = folderPicture(QStringLiteral("Lobby.png"));
    const QString newPath = folderPicture(QStringLiteral("Lobby.jpg"));
    KVEmap row(QStringLiteral("Lobby"), oldPath);
    QVERIFY(KVEmapTable().addEmap(&row));
    KVEMapsModel model;
    KVEmapPreview list(nullptr, &model);

    // The copy is made after addEmap so that it carries the ID of the stored row, which ties the
    // change to that map.
    KVEmap changed(row);
    changed.Path = newPath;
    list.applyEmapChange(&changed);
    // The old file goes only because the change was stored and the row no longer names it. The
    // model's map and the tooltip have to show the new path as well.
    QVERIFY(!QFileInfo::exists(oldPath));
    QVERIFY(QFileInfo(newPath).isFile());
    QCOMPARE(model.emaps()[0]->Path, newPath);
    QCOMPARE(list.thumbnails()[0]->toolTip(), KVLanguage::text(469) + newPath);
}

// The reverse case: the row still names the old picture, so that file must stay, while the new
// one, which no map uses, is removed.
void TstKVEmapPreview::failedChangeKeepsOldPicture()
{
    const QString oldPath = folderPicture(QStringLiteral("Lobby.png"));
    const QString newPath = folderPicture(QStringLiteral("Lobby.jpg"));
    KVEmap row(QStringLiteral("Lobby"), oldPath);
    QVERIFY(KVEmapTable().addEmap(&row));
    KVEMapsModel model;
    KVEmapPreview list(nullptr, &model);
    {
        // The trigger refuses each update of a map row, so applyEmapChange fails at the database
        // while both files are still there.
        KVDatabase db;
        QVERIFY(db.query().exec(QStringLiteral(
            "CREATE TRIGGER failMapUpdate BEFORE UPDATE ON TEmap BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    }

    KVEmap changed(row);
    changed.Path = newPath;
    list.applyEmapChange(&changed);
    QVERIFY(QFileInfo(oldPath).isFile());
    QVERIFY(!QFileInfo::exists(newPath));
    QCOMPARE(model.emaps()[0]->Path, oldPath);
}

void TstKVEmapPreview::clickSelectsThumbnail()
{
    KVEmap first(QStringLiteral("a"), folderPicture(QStringLiteral("a.png")));
    KVEmap second(QStringLiteral("b"), folderPicture(QStringLiteral("b.png")));
    QVERIFY(KVEmapTable().addEmap(&first));
    QVERIFY(KVEmapTable().addEmap(&second));
    KVEMapsModel model;
    KVEmapPreview list(nullptr, &model);
    list.resize(500, 400);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    // Clicks the name and not the picture, since either part of a thumbnail has to select it.
    QTest::mouseClick(list.thumbnails()[1]->nameLabel(), Qt::LeftButton);
    QCOMPARE(list.selectedThumbnail(), list.thumbnails()[1]);
    // The border as drawn: orange for the selected thumbnail, grey for the others.
    const auto borderOf
        = [](KVEmapShowWidget* thumbnail) { return QColor(thumbnail->grab().toImage().pixel(1, 1)); };
    QVERIFY(list.thumbnails()[1]->isHighlighted());
    QCOMPARE(borderOf(list.thumbnails()[1]), QColor(255, 85, 0));
    QVERIFY(!list.thumbnails()[0]->isHighlighted());
    QCOMPARE(borderOf(list.thumbnails()[0]), QColor(160, 160, 181));
    // Empty space clears the selection.
    QTest::mouseClick(&list, Qt::LeftButton, {}, QPoint(480, 380));
    QVERIFY(!list.selectedThumbnail());
    QVERIFY(!list.thumbnails()[1]->isHighlighted());
    QCOMPARE(borderOf(list.thumbnails()[1]), QColor(160, 160, 181));
}

void TstKVEmapPreview::everyThumbnailShowsItsOwnPicture()
{
    // More maps than a list reads at once, each in a colour of its own, between a file that is
    // no picture and a path with no file.
    constexpr int Pictures = 20;
    QList<QColor> colours;
    for (int i = 0; i < Pictures; ++i) {
        // The hues lie 360 / 20 = 18 degrees apart, so map 5 gets hue 90 and no two pictures share
        // a colour.
        colours.append(QColor::fromHsv(i * 360 / Pictures, 255, 200));
        const QString path = KVEmapPictureFolder::folder() + QStringLiteral("map%1.png").arg(i);
        QVERIFY(writePicture(path, colours.last()));
        KVEmap emap(QStringLiteral("map %1").arg(i), path);
        QVERIFY(KVEmapTable().addEmap(&emap));
        // The two bad maps are stored right after map 10, so good pictures come before and after
        // them. A result assigned to the wrong thumbnail would then show up as a wrong colour.
        if (i == Pictures / 2) {
            const QString brokenPath = KVEmapPictureFolder::folder() + QStringLiteral("broken.png");
            QFile broken(brokenPath);
            QVERIFY(broken.open(QIODevice::WriteOnly));
            broken.write("no picture");
            broken.close();
            KVEmap brokenMap(QStringLiteral("broken"), brokenPath);
            QVERIFY(KVEmapTable().addEmap(&brokenMap));
            KVEmap missingMap(
                QStringLiteral("missing"), KVEmapPictureFolder::folder() + QStringLiteral("gone.png"));
            QVERIFY(KVEmapTable().addEmap(&missingMap));
        }
    }
    KVEMapsModel model;
    KVEmapPreview list(nullptr, &model);
    // The bad maps get thumbnails too, which makes 22.
    QCOMPARE(list.thumbnails().size(), Pictures + 2);
    int coloured = 0;
    for (KVEmapShowWidget* thumbnail : list.thumbnails()) {
        const QString name = thumbnail->emap()->Name;
        const QPixmap picture = thumbnail->picLable()->pixmap();
        if (name == QLatin1String("broken") || name == QLatin1String("missing")) {
            QVERIFY2(picture.isNull(), qPrintable(name));
            continue;
        }
        // The number follows the four characters of "map ", so "map 7" gives 7, the index of its
        // colour.
        const int index = name.mid(4).toInt();
        QCOMPARE(picture.size(), QSize(KVEmapShowWidget::PictureSize, KVEmapShowWidget::PictureSize));
        QCOMPARE(picture.toImage().pixel(100, 100), colours.at(index).rgb());
        ++coloured;
    }
    // Counts the compared pictures, so the loop cannot pass by having skipped some.
    QCOMPARE(coloured, Pictures);
    // Checked without waiting: both notes have to be visible once the list has been built.
    QVERIFY(noteShows(470));
    QVERIFY(noteShows(471));
}

QTEST_MAIN(TstKVEmapPreview)
#include "tst_kvemappreview.moc"
