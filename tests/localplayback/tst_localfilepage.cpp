/*
 * Exercises the local file page with its picture and record tabs on files written to the
 * configured video and picture folders. One service locator and one group tree serve the whole
 * run; both folders are emptied before each case, and the playback slots and the player hook are
 * reset after it. A typical case writes files named by device, channel and time, picks a tree
 * node, runs the search and compares what the grid lists. Deletions pass through the confirm box,
 * which a zero-delay timer answers from inside the blocking call.
 */
#include "kvtestsupport.h"
#include "onedevicegroups.h"

#include "common/filesearch.h"
#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "localplayback/capturesearchwidget.h"
#include "localplayback/kvpictureview.h"
#include "localplayback/videosearchwidget.h"
#include "localplayback/widget_filemanagement.h"
#include "localrecord/kvtreemodel.h"
#include "localrecord/playslot.h"
#include "widgets/dialog_base.h"
#include "widgets/kvcombobox.h"
#include "widgets/model_msghelper.h"
#include "widgets/widget_confirmbox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <memory>

namespace {

// The client's group tree as the page sees it: group "Yard" (5) with device 9 and its channels
// 100 "Front" and 101 "Back", and group "Empty" (6) without devices.
class FileGroups : public LocalPlaybackTest::OneDeviceGroups
{
public:
    // The base class brings the group with the device, so the empty group is appended behind it:
    // row 0 leads to channels, row 1 to nothing. The search table picks its groups by these rows.
    FileGroups()
        : OneDeviceGroups({ QStringLiteral("Front"), QStringLiteral("Back") })
    {
        auto* empty = new KVGroup(QStringLiteral("Empty"), 1, this);
        empty->ID = 6;
        groupList.append(empty);
    }
    QModelIndex groupIndex(int row) const { return index(row, 0); }
    // Fixed to the first device of the first group, the only device of this tree. channelIndex()
    // builds on it, so its row 0 is channel 100 and its row 1 channel 101.
    QModelIndex deviceIndex() const { return index(0, 0, groupIndex(0)); }
    QModelIndex channelIndex(int row) const { return index(row, 0, deviceIndex()); }
    // Takes a channel out of the tree and deletes it, as deleting it on the device page does.
    void removeChannel(int row)
    {
        KVGroupDevice* device = groupList.first()->groupDevices().first();
        // Qt's model contract wants the row announced before the list changes and the removal
        // closed afterwards. Closing it makes persistent indexes on the row invalid, so a stored
        // choice cannot lead to the deleted channel.
        beginRemoveRows(deviceIndex(), row, row);
        delete device->channels().takeAt(row);
        endRemoveRows();
    }
};

// Set by the factory in initTestCase() and owned by the parent handed to that factory, so no case
// deletes it. The tree is shared between cases: one that changes it has to put it back.
FileGroups* s_groups = nullptr;

// Answers the next delete question with yes (or cancel) once it shows; its text lands in *text.
void answerDeleteQuestion(QString* text, bool yes)
{
    // The lambda runs at the next turn of an event loop, which is the one that spins while the box
    // waits for its answer. It must therefore be armed before the delete starts. It looks once:
    // without a visible box it does nothing and *text stays as it was. The string is held by
    // pointer and has to outlive the timer.
    QTimer::singleShot(0, [text, yes] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* box = top->findChild<Widget_ConfirmBox*>();
            if (!box || !top->isVisible())
                continue;
            // The label texts are appended without a separator, so callers look for parts with
            // contains() and clear the string before they use it for a second question.
            for (const QLabel* label : box->findChildren<QLabel*>())
                *text += label->text();
            yes ? box->yesRequest() : box->cancelRequest();
            // Leaves after the first box, since the answer may close windows that the list still
            // names.
            return;
        }
    });
}

// Drops the folders, so a comparison does not depend on how the folder part of a path is written.
// The order stays, so the order of the results is still compared.
QStringList namesOf(const QStringList& paths)
{
    QStringList names;
    for (const QString& path : paths)
        names.append(QFileInfo(path).fileName());
    return names;
}

} // namespace

// The local file page and its two search tabs: the tree choice and the option, the searches over
// dated folders, opening, copying and deleting found files.

class tst_LocalFilePage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void searchFindsTheFilesOfTheChoice_data();
    void searchFindsTheFilesOfTheChoice();
    void searchWithoutChoiceKeepsTheGrid();
    void optionChangeClearsTheGridAndRestoresTheLabels();
    void deletedTreeItemLeavesNoChoice();
    void deleteQuestionCountsFilesLoadedInPlayback_data();
    void deleteQuestionCountsFilesLoadedInPlayback();
    void deletingARecordTakesItsCompanionPicture();
    void recordThatCannotBeDeletedIsToldAndStays();
    void targetTakesTheSourceSuffix_data();
    void targetTakesTheSourceSuffix();
    void copyOfOneFileGetsTheSuffixAndNeverOverwritesItself();
    void doubleClickedRecordPlaysFromItsStart();
    void pictureViewerOpensOnDoubleClickAndFollowsClicks();
    void foldButtonHidesAndRestoresTheTree();
    void treeFollowsTheOptionOfTheFrontTab();
    void buttonsActOnTheFrontTabOnly();

private:
    // A file of the kind under root's folder of day, for device and channel at time; its path.
    QString makeFile(const QString& root, qint64 device, qint64 channel, const QDateTime& time,
        const QString& suffix, int code = 1);
    QString videoRoot() const { return Model_ServiceLocator::appSettings()->videoPath.stringValue(); }
    QString pictureRoot() const { return Model_ServiceLocator::appSettings()->picturePath.stringValue(); }
    // The record files of today and yesterday the searches choose from, by letter. A folder lists
    // by name, so by device id first.
    void makeRecordFiles();

    std::unique_ptr<Model_ServiceLocator> m_locator;
    // Letter to full path, filled by makeRecordFiles() and emptied before each case. A letter that
    // is not in the map gives an empty string through value().
    QMap<QString, QString> m_files;
};

// Gives an empty string when the file cannot be created and does not fail the case itself. The
// device and channel names in the file name are the same whatever the ids, so a search can tell
// the files apart only by code, ids and time.
QString tst_LocalFilePage::makeFile(const QString& root, qint64 device, qint64 channel, const QDateTime& time,
    const QString& suffix, int code)
{
    const QString folder = root + QLatin1Char('/') + time.date().toString(QStringLiteral("yyyyMMdd"));
    // Makes missing parents too and succeeds when the folder is there already. Both matter: init()
    // removes the root folders whole, and several files share one day.
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/')
        + FileSearch::makeFileName(
            QStringLiteral("Gate camera"), QStringLiteral("Front"), code, device, channel, time)
        + QLatin1Char('.') + suffix;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    // Six bytes that are neither a video nor a picture. The copy case compares this size.
    file.write("frames");
    return path;
}

void tst_LocalFilePage::makeRecordFiles()
{
    // Read once, so the files agree on their day even if midnight passes while they are written.
    const QDate today = QDate::currentDate();
    const auto at = [today](int hour) { return QDateTime(today, QTime(hour, 0)); };
    m_files[QStringLiteral("a")] = makeFile(videoRoot(), 9, 100, at(1), QStringLiteral("264"));
    m_files[QStringLiteral("b")] = makeFile(videoRoot(), 9, 100, at(2), QStringLiteral("264"));
    m_files[QStringLiteral("c")] = makeFile(videoRoot(), 9, 101, at(3), QStringLiteral("264"));
    // A channel and a device that were deleted from the client.
    m_files[QStringLiteral("d")] = makeFile(videoRoot(), 9, 199, at(4), QStringLiteral("264"));
    m_files[QStringLiteral("e")] = makeFile(videoRoot(), 77, 500, at(5), QStringLiteral("264"));
    // Outside the range of the day.
    m_files[QStringLiteral("f")]
        = makeFile(videoRoot(), 9, 100, QDateTime(today.addDays(-1), QTime(6, 0)), QStringLiteral("264"));
}

void tst_LocalFilePage::initTestCase()
{
    QVERIFY(KvTest::setUpClient());
    QVERIFY(KvTest::freshDatabase());
    KVLanguage::create(QDir(KvTest::programFolder()).absoluteFilePath(QStringLiteral("Language/ENU.xml")));
    Model_MsgHelper::registerService();
    // The factory has to be known before the services are created; only then does the locator hand
    // out this tree as its groups model, which the last check of this method confirms.
    Model_ServiceLocator::registerFactory<KVGroupsModel>([](QObject* parent) {
        s_groups = new FileGroups;
        s_groups->setParent(parent);
        return s_groups;
    });
    m_locator = std::make_unique<Model_ServiceLocator>();
    m_locator->createLoginServices();
    m_locator->createServices();
    QVERIFY(Model_ServiceLocator::groupsModel() == s_groups);
}

void tst_LocalFilePage::cleanupTestCase()
{
    // The locator goes first, so its services are taken down while the language texts are still
    // loaded.
    m_locator.reset();
    KVLanguage::release();
}

void tst_LocalFilePage::init()
{
    // Files left by an earlier case lie in the same dated folders and would be found again, which
    // would upset results such as "four files for the device".
    QDir(videoRoot()).removeRecursively();
    QDir(pictureRoot()).removeRecursively();
    m_files.clear();
    // This is static state of FileSearch, so a new object in the next case would not start afresh
    // without the call.
    FileSearch::forgetTimeStamps();
}

void tst_LocalFilePage::cleanup()
{
    // One case fills a slot of the shared tree model by hand, and another installs an opener that
    // captures a local variable by reference. Both would outlive their case. QTest runs cleanup()
    // after a failed case as well, so the reset does not hang on a case reaching its end.
    KVTreeModel::instance()->clearTileFiles();
    VideoSearchWidget::setPlayerOpener(nullptr);
}

void tst_LocalFilePage::searchFindsTheFilesOfTheChoice_data()
{
    QTest::addColumn<int>("kind"); // 1 group, 2 device, 3 channel, 0 none
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("option");
    // The letters are keys of m_files in the order the grid has to list them. No row expects f, as
    // it lies in yesterday's folder.
    QTest::addColumn<QString>("expected");

    QTest::newRow("channel") << 3 << 0 << 0 << "ab";
    QTest::newRow("other channel") << 3 << 1 << 0 << "c";
    // Choosing channel 100 finds a and b only, but the device takes whatever carries device id 9.
    // So d comes along although the tree has no channel 199, while e of device 77 stays out.
    QTest::newRow("device, with its deleted channel") << 2 << 0 << 0 << "abcd";
    QTest::newRow("group") << 1 << 0 << 0 << "abcd";
    QTest::newRow("group without devices") << 1 << 1 << 0 << "";
    // Ids in a file name sort as text: "77" comes before "9", so e is listed ahead of d although
    // its time is an hour later.
    QTest::newRow("outside the tree, whatever is chosen") << 3 << 0 << 1 << "ed";
}

void tst_LocalFilePage::searchFindsTheFilesOfTheChoice()
{
    QFETCH(int, kind);
    QFETCH(int, row);
    QFETCH(int, option);
    QFETCH(QString, expected);
    makeRecordFiles();
    VideoSearchWidget tab;
    const QModelIndex index = kind == 1 ? s_groups->groupIndex(row)
        : kind == 2                     ? s_groups->deviceIndex()
                                        : s_groups->channelIndex(row);
    tab.doTreeItemClicked(index);
    // Set before the old file is added, because a change of the option empties the grid by itself.
    // This way only the search can be what removes the old file.
    tab.optionBox()->setCurrentIndex(option);
    // Something shown before goes.
    tab.pictureView()->addFiles({ QStringLiteral("/nowhere/old.264") });
    tab.searchFiles();
    QStringList wanted;
    for (QChar letter : expected)
        wanted.append(m_files.value(QString(letter)));
    QCOMPARE(namesOf(tab.pictureView()->files()), namesOf(wanted));
}

void tst_LocalFilePage::searchWithoutChoiceKeepsTheGrid()
{
    makeRecordFiles();
    VideoSearchWidget tab;
    // f is from yesterday, so a search that really ran would not list it. Its staying shows that
    // the search left before it touched the grid.
    tab.pictureView()->addFiles({ m_files.value(QStringLiteral("f")) });
    tab.searchFiles();
    QCOMPARE(tab.pictureView()->files(), QStringList { m_files.value(QStringLiteral("f")) });
}

void tst_LocalFilePage::optionChangeClearsTheGridAndRestoresTheLabels()
{
    CaptureSearchWidget tab;
    QCOMPARE(tab.titleLabel()->text(), KVLanguage::text(11));
    QCOMPARE(tab.groupLabel()->text(), KVLanguage::text(93));
    QSignalSpy status(&tab, &FileSearchWidget::checkStatusRequest);
    tab.doTreeItemClicked(s_groups->channelIndex(1));
    QCOMPARE(tab.groupLabel()->text(), QStringLiteral("Yard"));
    QCOMPARE(tab.deviceLabel()->text(), QStringLiteral("Gate camera"));
    QCOMPARE(tab.channelLabel()->text(), QStringLiteral("Back"));
    // With a channel chosen, its device can be asked for but the group counts as not chosen. The
    // end of this case shows the other side: a click on the group itself makes chosenGroup()
    // return it.
    QCOMPARE(tab.chosenGroup(), nullptr);
    QCOMPARE(tab.chosenDevice(), s_groups->groups().first()->groupDevices().first());

    // The grid takes paths without a file behind them, so nothing has to be written for this case.
    tab.pictureView()->addFiles({ QStringLiteral("/nowhere/one.png") });
    tab.optionBox()->setCurrentIndex(1);
    QVERIFY(tab.pictureView()->files().isEmpty());
    QCOMPARE(tab.channelLabel()->text(), KVLanguage::text(93));
    QCOMPARE(status.count(), 1);
    // A click while outside the tree still moves the choice.
    tab.doTreeItemClicked(s_groups->groupIndex(0));
    QCOMPARE(tab.deviceLabel()->text(), KVLanguage::text(109));

    tab.pictureView()->addFiles({ QStringLiteral("/nowhere/two.png") });
    tab.optionBox()->setCurrentIndex(0);
    QVERIFY(tab.pictureView()->files().isEmpty());
    QCOMPARE(status.count(), 2);
    // The labels are rebuilt from the last click, which was the group, and not from the channel
    // clicked first: so "Yard" is followed by texts 109 and 110 instead of device and channel
    // names.
    QCOMPARE(tab.groupLabel()->text(), QStringLiteral("Yard"));
    QCOMPARE(tab.deviceLabel()->text(), KVLanguage::text(109));
    QCOMPARE(tab.channelLabel()->text(), KVLanguage::text(110));
    QCOMPARE(tab.chosenGroup(), s_groups->groups().first());
}

void tst_LocalFilePage::deletedTreeItemLeavesNoChoice()
{
    makeRecordFiles();
    VideoSearchWidget tab;
    tab.doTreeItemClicked(s_groups->channelIndex(1));
    QVERIFY(tab.chosenChannel());
    s_groups->removeChannel(1);
    // Appends channel 101 behind channel 100, so it is at row 1 again for later cases. As a guard
    // it also runs when a failed check returns early.
    const auto restore = qScopeGuard([] {
        KVGroupDevice* device = s_groups->groups().first()->groupDevices().first();
        device->channels().append(new KVGroupChannel(QStringLiteral("Back"), 101, device));
    });
    QCOMPARE(tab.chosenChannel(), nullptr);
    QVERIFY(!tab.storedTreeIndex().isValid());
    // The device of the gone channel is not searched in its place.
    tab.pictureView()->addFiles({ m_files.value(QStringLiteral("f")) });
    tab.searchFiles();
    QCOMPARE(tab.pictureView()->files(), QStringList { m_files.value(QStringLiteral("f")) });
    QCOMPARE(tab.chosenDevice(), nullptr);
    QCOMPARE(tab.channelLabel()->text(), KVLanguage::text(93));
    // Going away and back rebuilds the labels from the stored choice. Text 93 in the end shows
    // that the name of the deleted channel is not brought back.
    tab.optionBox()->setCurrentIndex(1);
    tab.optionBox()->setCurrentIndex(0);
    QCOMPARE(tab.channelLabel()->text(), KVLanguage::text(93));
}

void tst_LocalFilePage::deleteQuestionCountsFilesLoadedInPlayback_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("loaded");
    QTest::addColumn<int>("prefix"); // 0: none

    QTest::newRow("the one file loaded") << 1 << 1 << 106;
    QTest::newRow("one file, not loaded") << 1 << 0 << 0;
    QTest::newRow("two of three loaded") << 3 << 2 << 105;
    QTest::newRow("one of three loaded") << 3 << 1 << 0;
    QTest::newRow("all three loaded") << 3 << 3 << 104;
}

void tst_LocalFilePage::deleteQuestionCountsFilesLoadedInPlayback()
{
    QFETCH(int, selected);
    QFETCH(int, loaded);
    QFETCH(int, prefix);
    // The count is a part of the question in any case, and a prefix comes before it only for some
    // mixes. With 3 selected and 2 loaded the question is text 105 followed by text 107 with 3
    // filled in; with 1 of 3 loaded it is the count alone.
    const QString count = KVLanguage::text(107).arg(selected);
    QCOMPARE(FileSearchWidget::deleteQuestion(selected, loaded),
        (prefix ? KVLanguage::text(prefix) : QString()) + count);
}

void tst_LocalFilePage::deletingARecordTakesItsCompanionPicture()
{
    makeRecordFiles();
    const QString a = m_files.value(QStringLiteral("a"));
    const QString b = m_files.value(QStringLiteral("b"));
    const QString c = m_files.value(QStringLiteral("c"));
    // b has a bmp companion; a png of another base name stays.
    const QString companion = b.left(b.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".bmp");
    QImage(8, 8, QImage::Format_RGB32).save(companion);
    // Appended to the whole name, this gives "....264x.png". It begins like record a, but the part
    // before its last dot differs, so it must not count as the companion of a.
    const QString stranger = a + QStringLiteral("x.png");
    QImage(8, 8, QImage::Format_RGB32).save(stranger);
    // Local playback holds a and b.
    PlaySlot* slot = KVTreeModel::instance()->m_playSlots.first();
    // Loads two of the three records that are selected below, the mix for which the question
    // starts with text 105. cleanup() clears the slot again.
    slot->files = new QList<PlayFileItem*>;
    for (const QString& path : { a, b })
        slot->files->append(new PlayFileItem { path, QDateTime(), QDateTime() });

    VideoSearchWidget tab;
    tab.resize(900, 600);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    tab.doTreeItemClicked(s_groups->deviceIndex());
    tab.searchFiles();
    KVPictureView* view = tab.pictureView();
    // a, b, c and d carry device id 9. Item numbers 0 to 2 below are therefore a, b and c.
    QCOMPARE(view->files().size(), 4);
    // Sends a bare press straight to the view. The first press without a modifier starts the
    // selection, and the next two with Control add to it.
    const auto press = [view](int item, Qt::KeyboardModifiers modifiers) {
        const QPoint point = view->itemRect(item).center();
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(point), QPointF(view->mapToGlobal(point)),
            Qt::LeftButton, Qt::LeftButton, modifiers);
        QApplication::sendEvent(view, &event);
    };
    press(0, {});
    press(1, Qt::ControlModifier);
    press(2, Qt::ControlModifier);
    QCOMPARE(view->selectedFiles(), (QStringList { a, b, c }));

    // Cancel deletes nothing.
    QString question;
    answerDeleteQuestion(&question, false);
    // Returns only once the box is answered, so the question can be checked on the very next line.
    tab.deleteSelected();
    QVERIFY(question.contains(KVLanguage::text(105)));
    QVERIFY(question.contains(KVLanguage::text(107).arg(3)));
    QVERIFY(QFile::exists(a) && QFile::exists(b) && QFile::exists(c));

    question.clear();
    answerDeleteQuestion(&question, true);
    tab.deleteSelected();
    QVERIFY(!QFile::exists(a) && !QFile::exists(b) && !QFile::exists(c));
    QVERIFY(!QFile::exists(companion));
    QVERIFY(QFile::exists(stranger));
    QCOMPARE(view->files(), QStringList { m_files.value(QStringLiteral("d")) });
}

void tst_LocalFilePage::recordThatCannotBeDeletedIsToldAndStays()
{
    makeRecordFiles();
    // A folder under a record file's name cannot be removed as a file.
    const QString stuck = videoRoot() + QLatin1Char('/')
        + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("/stuck.264");
    // The folder inside keeps it from being empty, so a call that removes empty directories fails
    // on it too.
    QVERIFY(QDir().mkpath(stuck + QStringLiteral("/inside")));
    const QString a = m_files.value(QStringLiteral("a"));
    const QString b = m_files.value(QStringLiteral("b"));
    const auto notesOf = [] {
        QStringList texts;
        for (QWidget* note : KvTest::visibleNotes()) {
            for (const QLabel* label : note->findChildren<QLabel*>())
                texts << label->text();
        }
        return texts;
    };
    // Notes of earlier cases may still be on screen, so the case compares against this count and
    // not against zero.
    const int before = int(notesOf().count(KVLanguage::text(761)));
    VideoSearchWidget tab;
    // The entry that fails stands in the middle on purpose: b behind it must still be deleted, and
    // the returned list names only what is really gone.
    QCOMPARE(tab.removeFiles({ a, stuck, b }), (QStringList { a, b }));
    QCOMPARE(int(notesOf().count(KVLanguage::text(761))), before + 1);
    QVERIFY(QFileInfo(stuck).isDir());

    // Pictures fail without a word.
    CaptureSearchWidget pictures;
    QVERIFY(pictures.removeFiles({ stuck }).isEmpty());
    QCOMPARE(int(notesOf().count(KVLanguage::text(761))), before + 1);
    // Closed here so that they are not counted or left on screen in later cases.
    for (QWidget* note : KvTest::visibleNotes())
        note->close();
}

void tst_LocalFilePage::targetTakesTheSourceSuffix_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("adjusted");

    QTest::newRow("no suffix") << "/copies/door"
                               << "/copies/door.264";
    QTest::newRow("another suffix") << "/copies/door.avi"
                                    << "/copies/door.264";
    QTest::newRow("a dotted name") << "/copies/door.1.mp4"
                                   << "/copies/door.1.264";
    QTest::newRow("the same suffix") << "/copies/door.264"
                                     << "/copies/door.264";
}

void tst_LocalFilePage::targetTakesTheSourceSuffix()
{
    QFETCH(QString, target);
    QFETCH(QString, adjusted);
    // The target is changed in place. Only the part after the last dot is replaced, so
    // "door.1.mp4" becomes "door.1.264", while a name without a dot gets the suffix appended.
    FileSearchWidget::adjustTargetSuffix(QStringLiteral("/video/20310314/Gate_Front_1_9_100_1.264"), target);
    QCOMPARE(target, adjusted);
}

void tst_LocalFilePage::copyOfOneFileGetsTheSuffixAndNeverOverwritesItself()
{
    makeRecordFiles();
    const QString a = m_files.value(QStringLiteral("a"));
    const QDir folder(QFileInfo(a).absolutePath());
    const QStringList before = folder.entryList(QDir::Files);
    VideoSearchWidget tab;
    // Source and target are the same path. The copy is refused with false, and the unchanged
    // listing shows that no file was added under another name.
    QVERIFY(!tab.copyFiles({ a }, a));
    QCOMPARE(folder.entryList(QDir::Files), before);

    QTemporaryDir elsewhere;
    QVERIFY(tab.copyFiles({ a }, elsewhere.filePath(QStringLiteral("door"))));
    QCOMPARE(QFileInfo(elsewhere.filePath(QStringLiteral("door.264"))).size(), QFileInfo(a).size());
    QVERIFY(tab.copyFiles({ a, m_files.value(QStringLiteral("c")) }, elsewhere.path()));
    // With two sources the target is a folder and the files keep their own names: door.264 from
    // the single copy plus a and c make three.
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files).size(), 3);
}

void tst_LocalFilePage::doubleClickedRecordPlaysFromItsStart()
{
    QStringList played;
    VideoSearchWidget::setPlayerOpener([&played](const QString& path, qint64 position) {
        // Path and position are joined in one string, so a single comparison covers both of them
        // and the number of calls.
        played << path + QLatin1Char('@') + QString::number(position);
    });
    VideoSearchWidget tab;
    QCOMPARE(tab.titleLabel()->text(), KVLanguage::text(760));
    QCOMPARE(tab.nameFilters(), QStringList { QStringLiteral("*.264") });
    emit tab.pictureView()->mouseDoubleClicked(QStringLiteral("/video/x.264"));
    QCOMPARE(played, QStringList { QStringLiteral("/video/x.264@0") });
}

void tst_LocalFilePage::pictureViewerOpensOnDoubleClickAndFollowsClicks()
{
    // Pictures are named with code 0 where the records use 1. The content is no valid image, and
    // the viewer window is still expected to open.
    const QString first
        = makeFile(pictureRoot(), 9, 100, QDateTime::currentDateTime(), QStringLiteral("png"), 0);
    CaptureSearchWidget tab;
    QCOMPARE(tab.nameFilters(),
        (QStringList { QStringLiteral("*.png"), QStringLiteral("*.bmp"), QStringLiteral("*.tiff"),
            QStringLiteral("*.jpg") }));
    // A click while no viewer is open opens none.
    emit tab.pictureView()->mouseClicked(first);
    QCOMPARE(tab.pictureShell(), nullptr);
    emit tab.pictureView()->mouseDoubleClicked(first);
    // A QPointer turns null when the window is deleted, so the later checks would fail cleanly if
    // the tab replaced its window instead of showing it again.
    QPointer<Dialog_Base> shell = tab.pictureShell();
    QVERIFY(shell && shell->isVisible());
    QCOMPARE(shell->size(), QSize(800, 600));
    // Later opens reuse the window; it goes with the tab.
    shell->hide();
    emit tab.pictureView()->mouseClicked(first);
    QVERIFY(!shell->isVisible());
    emit tab.pictureView()->mouseDoubleClicked(first);
    QCOMPARE(tab.pictureShell(), shell.data());
    QVERIFY(shell->isVisible());
}

void tst_LocalFilePage::foldButtonHidesAndRestoresTheTree()
{
    Widget_FileManagement page;
    page.resize(1000, 600);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QCOMPARE(page.showOrHideButton()->objectName(), QStringLiteral("showorhide"));
    QCOMPARE(page.treePanel()->width(), 205);
    QCOMPARE(page.treeView()->model(), s_groups);
    // QIcon has no comparison of its own, so the icons are rendered to images of one size and
    // those are compared.
    const QImage hideIcon = page.showOrHideButton()->icon().pixmap(8, 8).toImage();
    QTest::mouseClick(page.showOrHideButton(), Qt::LeftButton);
    QVERIFY(page.treePanel()->isHidden());
    QVERIFY(page.showOrHideButton()->icon().pixmap(8, 8).toImage() != hideIcon);
    QTest::mouseClick(page.showOrHideButton(), Qt::LeftButton);
    QVERIFY(!page.treePanel()->isHidden());
    QCOMPARE(page.showOrHideButton()->icon().pixmap(8, 8).toImage(), hideIcon);
}

void tst_LocalFilePage::treeFollowsTheOptionOfTheFrontTab()
{
    Widget_FileManagement page;
    QCOMPARE(page.tabWidget()->currentWidget(), page.pictureTab());
    QCOMPARE(page.tabWidget()->tabText(0), KVLanguage::text(1001));
    QCOMPARE(page.tabWidget()->tabText(1), KVLanguage::text(1002));
    QVERIFY(page.treeView()->isEnabled());
    page.pictureTab()->optionBox()->setCurrentIndex(1);
    QVERIFY(!page.treeView()->isEnabled());
    // The option belongs to the tab, not to the page. The record tab is still at entry 0, so the
    // tree is usable there, and going back to the picture tab disables it again.
    page.tabWidget()->setCurrentWidget(page.recordTab());
    QVERIFY(page.treeView()->isEnabled());
    page.tabWidget()->setCurrentWidget(page.pictureTab());
    QVERIFY(!page.treeView()->isEnabled());
    page.pictureTab()->optionBox()->setCurrentIndex(0);
    QVERIFY(page.treeView()->isEnabled());
    // A click in the tree reaches both tabs.
    emit page.treeView()->clicked(s_groups->channelIndex(0));
    QCOMPARE(page.pictureTab()->channelLabel()->text(), QStringLiteral("Front"));
    QCOMPARE(page.recordTab()->channelLabel()->text(), QStringLiteral("Front"));
}

void tst_LocalFilePage::buttonsActOnTheFrontTabOnly()
{
    makeRecordFiles();
    const QString a = m_files.value(QStringLiteral("a"));
    Widget_FileManagement page;
    page.resize(1100, 700);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.tabWidget()->setCurrentWidget(page.recordTab());
    emit page.treeView()->clicked(s_groups->channelIndex(0));
    page.recordTab()->searchFiles();
    KVPictureView* view = page.recordTab()->pictureView();
    // Channel 100 has a and b today, so item 0 is a.
    QCOMPARE(view->files().size(), 2);
    const QPoint point = view->itemRect(0).center();
    QTest::mouseClick(view, Qt::LeftButton, {}, point);
    QCOMPARE(view->selectedFiles(), QStringList { a });

    // With the picture tab in front, nothing there is selected: no question, nothing deleted.
    page.tabWidget()->setCurrentWidget(page.pictureTab());
    QString question;
    answerDeleteQuestion(&question, true);
    QTest::mouseClick(page.deleteButton(), Qt::LeftButton);
    // Lets the armed timer run out while no box is open. Still pending, it would answer the next
    // question in place of the one armed for it.
    QTest::qWait(50);
    QVERIFY(question.isEmpty());
    QVERIFY(QFile::exists(a));

    page.tabWidget()->setCurrentWidget(page.recordTab());
    answerDeleteQuestion(&question, true);
    QTest::mouseClick(page.deleteButton(), Qt::LeftButton);
    QVERIFY(question.contains(KVLanguage::text(107).arg(1)));
    QVERIFY(!QFile::exists(a));
    QCOMPARE(view->files(), QStringList { m_files.value(QStringLiteral("b")) });
}

// Creates the QApplication that the widgets need and runs the slots in the order of their
// declaration. The moc output is included below because the Q_OBJECT class is defined in a source
// file and not in a header.
QTEST_MAIN(tst_LocalFilePage)
#include "tst_localfilepage.moc"
