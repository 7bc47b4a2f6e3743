/*
 * Exercises the alarm lists, the bar above them and the dock that holds both, on alarms put
 * straight into the shared alarm model. The services are created once for the whole run, so the
 * model is state that passes from test to test, and cleanup() empties it and restores its filter
 * after each one. A typical test adds alarms, changes the stored Model_Alarm objects, calls
 * refreshView() so that the rows take the change in, and then reads the item model or clicks a
 * cell. The bar and the dock are also tested alone, by clicks and by mouse events sent to them
 * directly.
 */
#include "alarm/kvalarmrowsmodel.h"
#include "alarm/kvalarmtableview.h"
#include "alarm/kvdockwidget.h"
#include "alarm/model_alarm.h"
#include "alarm/model_alarms.h"
#include "alarm/widget_statusbar.h"
#include "alarm/widget_statusbottom.h"
#include "alarm/widget_statuswidget.h"
#include "alarmtestsupport.h"
#include "common/filesearch.h"
#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "kvtestsupport.h"
#include "localplayback/widget_menu_openpicture.h"
#include "widgets/dialog_base.h"
#include "widgets/model_msghelper.h"

#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

using KvTest::drawnIn;
using KvTest::holdsColour;

// Where a cell of the table lies in a picture of the widget top.
QRect cellIn(QWidget* top, const QTableView* view, int row, int column)
{
    // visualRect() answers in viewport coordinates, while a grabbed picture starts at the corner
    // of top. Without mapTo() the rectangle would be off by the header and by whatever lies above
    // the table. The view must be inside top for the mapping to hold.
    const QRect rect = view->visualRect(view->model()->index(row, column));
    return QRect(view->viewport()->mapTo(top, rect.topLeft()), rect.size());
}

} // namespace

class tst_AlarmDock : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Model_ServiceLocator> locator;
    std::unique_ptr<QObject> tree;

    Model_Alarms* alarms() const { return Model_ServiceLocator::alarmsModel(); }

    // Builds one placement with four channels and spreads the alarms over it. Channels go 0, 1, 2,
    // 3 and round again, the state is 1 for the first four alarms, 0 for the next four and 1 again
    // from the ninth, and types repeat 0, 1, 2. Alarm 5, for example, is on channel 1 with state 0
    // and type 2.
    void addAlarms(int count)
    {
        const AlarmTest::Placement placement
            = AlarmTest::makePlacement(tree.get(), "Lobby", "Recorder 1", 4, "Camera ");
        for (int i = 0; i < count; ++i) {
            const KVDeviceAlarmRecord r = AlarmTest::record(i % 4, (i / 4) % 2 ? 0 : 1);
            alarms()->addAlarm(placement.groupDevice, &r, i % 3);
        }
    }

private Q_SLOTS:
    // The message helper and the alarm model are registered before the locator creates its
    // services. The final check matters because cleanup() uses alarms() after each test without
    // testing it for null.
    void initTestCase()
    {
        AlarmTest::prepareTexts();
        QVERIFY(KvTest::setUpClient());
        Model_MsgHelper::registerService();
        Model_Alarms::registerService();
        locator = std::make_unique<Model_ServiceLocator>();
        locator->createLoginServices();
        locator->createServices();
        QVERIFY(alarms());
    }

    void init() { tree = std::make_unique<QObject>(); }

    // The alarms were made from placements built on tree, so they are cleared while the tree still
    // exists. The filter is put back because boxesMapToTypes() leaves its own in the shared model,
    // in one case an empty one that would hide the rows of the next test.
    void cleanup()
    {
        alarms()->clearAlarms();
        alarms()->setFilter({ 0, 1, 2 });
        tree.reset();
    }

    void cleanupTestCase() { locator.reset(); }

    void alarmButtonTogglesTheLists_data()
    {
        QTest::addColumn<bool>("maximised");
        QTest::newRow("at the bottom") << false;
        QTest::newRow("in a tab") << true;
    }

    // At the bottom, the first click shows the lists and sends HideClicked(false), and the second
    // hides them again. When maximised, both clicks leave isBarHidden() true and send no
    // HideClicked. AlarmClicked comes on both clicks either way, so a listener can still react to
    // the button in a tab.
    void alarmButtonTogglesTheLists()
    {
        QFETCH(bool, maximised);
        Widget_StatusBar bar(false, true);
        bar.maximised = maximised;
        QSignalSpy hideSpy(&bar, &Widget_StatusBar::HideClicked);
        QSignalSpy alarmSpy(&bar, &Widget_StatusBar::AlarmClicked);
        QTest::mouseClick(bar.m_pAlarmButton, Qt::LeftButton);
        QCOMPARE(bar.isBarHidden(), maximised);
        QTest::mouseClick(bar.m_pAlarmButton, Qt::LeftButton);
        QCOMPARE(bar.isBarHidden(), true);
        QCOMPARE(alarmSpy.size(), 2);
        QCOMPARE(hideSpy.size(), maximised ? 0 : 2);
        if (!maximised)
            QCOMPARE(hideSpy.first().first().toBool(), false);
    }

    void mouseOverShowsListsOnlyWithAutoHide()
    {
        KvDockWidget dock;
        Widget_StatusBar bar(false, true);
        dock.setBarWidget(&bar);
        // The dock only reports the mouse through its hide signal; the bar decides whether to
        // follow it. The test makes this connection itself, and sendEvent() delivers at once, so
        // the bar's state can be read right after each event.
        connect(&dock, &KvDockWidget::hide, &bar, &Widget_StatusBar::setAutoHide);
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QApplication::sendEvent(&dock, &enter);
        QCOMPARE(bar.isBarHidden(), true);
        // Until this switch is clicked, entering the dock changes nothing. Afterwards entering
        // shows the lists and leaving hides them, except while the bar is maximised.
        bar.btnAutoHideClicked();
        QApplication::sendEvent(&dock, &enter);
        QCOMPARE(bar.isBarHidden(), false);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&dock, &leave);
        QCOMPARE(bar.isBarHidden(), true);
        bar.maximised = true;
        QApplication::sendEvent(&dock, &enter);
        QCOMPARE(bar.isBarHidden(), true);
        // The bar is declared after the dock and is therefore destroyed before it, so the dock has
        // to let go of it first.
        dock.setBarWidget(nullptr);
    }

    // The start value is read rather than assumed, so the test holds whatever the default is. Each
    // bar lives in its own scope and stands for one run of the program: if the first starts on, it
    // switches off, the second must start off and switches back on, and the third must start on.
    // Both directions are thus stored and read again.
    void soundSwitchSurvivesARestart()
    {
        KVAppSettings::remove(Widget_StatusBar::alarmSoundKey());
        bool first = false;
        {
            Widget_StatusBar bar(false, true);
            first = bar.isAlarmSoundOn();
            QSignalSpy soundSpy(&bar, &Widget_StatusBar::AlarmSoundClicked);
            bar.btnAlarmSoundClicked();
            QCOMPARE(soundSpy.size(), 1);
            QCOMPARE(soundSpy.first().first().toBool(), !first);
        }
        {
            Widget_StatusBar bar(false, true);
            QCOMPARE(bar.isAlarmSoundOn(), !first);
            bar.btnAlarmSoundClicked();
        }
        Widget_StatusBar bar(false, true);
        QCOMPARE(bar.isAlarmSoundOn(), first);
    }

    void boxesMapToTypes_data()
    {
        QTest::addColumn<bool>("motion");
        QTest::addColumn<bool>("videoLoss");
        QTest::addColumn<bool>("alarmInput");
        QTest::addColumn<QVector<int>>("types");
        // The order within each list counts, since the vectors are compared element by element:
        // motion 0, video loss 2, alarm input 1.
        QTest::newRow("all") << true << true << true << QVector<int> { 0, 2, 1 };
        QTest::newRow("motion") << true << false << false << QVector<int> { 0 };
        QTest::newRow("video loss") << false << true << false << QVector<int> { 2 };
        QTest::newRow("alarm input") << false << false << true << QVector<int> { 1 };
        QTest::newRow("none") << false << false << false << QVector<int> {};
    }

    void boxesMapToTypes()
    {
        QFETCH(bool, motion);
        QFETCH(bool, videoLoss);
        QFETCH(bool, alarmInput);
        QFETCH(QVector<int>, types);
        addAlarms(9);
        Widget_StatusWidget lists;
        lists.bottom()->m_pMotionBox->setChecked(motion);
        lists.bottom()->m_pVideoLossBox->setChecked(videoLoss);
        lists.bottom()->m_pAlarmInputBox->setChecked(alarmInput);
        // setChecked() sends no signal for a box that already has the wanted state, so the slot is
        // called directly to have the filter built from the boxes in each data row.
        lists.stateChanged(0);
        QCOMPARE(alarms()->typeFilter, types);
        // Nine alarms with types i % 3 make three of each type, so two types would leave six rows,
        // all three leave nine and none leaves an empty table.
        QCOMPARE(alarms()->itemModel->rowCount(), 3 * int(types.size()));
        // The time column holds a whole date and time on one line; the others are 130 wide.
        QVERIFY(lists.alarmView->columnWidth(0) >= 130);
        QVERIFY(lists.alarmView->columnWidth(0)
            > lists.alarmView->fontMetrics().horizontalAdvance(QStringLiteral("2026-12-15 08:42:27")));
        QVERIFY(!lists.alarmView->wordWrap());
        for (int column = 1; column <= 5; ++column)
            QCOMPARE(lists.alarmView->columnWidth(column), 130);
    }

    void missingPictureGivesThreeNotesAndNoWindow()
    {
        addAlarms(1);
        // The folder itself does not exist, so the file cannot be there either.
        const QString path = QDir::tempPath() + QStringLiteral("/no-such-folder/alarm.png");
        alarms()->alarms.first()->capturePath = path;
        alarms()->refreshView();
        Widget_StatusWidget lists;
        lists.clicked(alarms()->itemModel->index(0, 6));
        // The notes are waited for and then read once as a whole. The path is expected with the
        // separators of the platform, not as it was stored.
        QTRY_VERIFY(AlarmTest::noteTexts().contains(KVLanguage::text(1179)));
        const QStringList notes = AlarmTest::noteTexts();
        QVERIFY(notes.contains(QDir::toNativeSeparators(path)));
        QVERIFY(notes.contains(KVLanguage::text(1180)));
        QVERIFY(!lists.pictureDialog());
    }

    void pictureOpensWithItsStoredPath()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("alarm.png"));
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        QVERIFY(image.save(path));
        addAlarms(1);
        alarms()->alarms.first()->capturePath = path;
        alarms()->refreshView();
        // The cell shows the file name alone, while capturePath keeps the whole path that the
        // viewer needs.
        QCOMPARE(alarms()->itemModel->index(0, 6).data().toString(), QStringLiteral("alarm.png"));
        // The main window installs the local files' viewer; so does this test.
        Widget_StatusWidget::installPictureViewerMaker(&Widget_Menu_OpenPicture::viewerFor);
        Widget_StatusWidget lists;
        // A cell without a link and a click elsewhere open nothing.
        lists.clicked(alarms()->itemModel->index(0, 7));
        lists.clicked(alarms()->itemModel->index(0, 2));
        QVERIFY(!lists.pictureDialog());
        lists.clicked(alarms()->itemModel->index(0, 6));
        QVERIFY(lists.pictureDialog());
        QVERIFY(lists.pictureDialog()->isVisible());
        QCOMPARE(lists.pictureDialog()->size(), QSize(800, 600));
        auto* viewer = lists.pictureDialog()->findChild<Widget_Menu_OpenPicture*>();
        QVERIFY(viewer);
        QCOMPARE(viewer->picturePath(), QFileInfo(path).absoluteFilePath());
        QCOMPARE(alarms()->alarms.first()->capturePath, path);
        // Deleting the dialog takes the viewer inside it along, before the temporary folder is
        // removed at the end of the scope.
        delete lists.pictureDialog();
    }

    void recordingOpensInTheLocalPlayerAtTheAlarmTime()
    {
        QString opened;
        qint64 position = -1;
        Model_MsgHelper::setLocalPlayerOpener([&](const QString& file, qint64 start) {
            opened = file;
            position = start;
        });
        addAlarms(1);
        Model_Alarm* alarm = alarms()->alarms.first();
        alarm->recordPath = QStringLiteral("/records/20260101/a_b_129.264");
        alarms()->refreshView();
        Widget_StatusWidget lists;
        lists.clicked(alarms()->itemModel->index(0, 7));
        // The opener holds references to the two locals above, so it is replaced before the
        // function can return. That comes ahead of the checks because a failing QCOMPARE returns
        // at once.
        Model_MsgHelper::setLocalPlayerOpener({});
        QCOMPARE(opened, alarm->recordPath);
        QCOMPARE(position, FileSearch::dateTimeToMicroseconds(alarm->time));
    }

    void dockWithRowsScreenshot()
    {
        addAlarms(12);
        // The last two of the twelve alarms get a link each, so with the newest on top, index 11
        // lands in row 0 and index 10 in row 1.
        alarms()->alarms.at(10)->capturePath = QStringLiteral("/pictures/20261215/Lobby_Camera2_0.png");
        alarms()->alarms.at(11)->recordPath = QStringLiteral("/records/20261215/Lobby_Camera3_129.264");
        alarms()->refreshView();
        KvDockWidget dock;
        dock.setObjectName(QStringLiteral("alarm"));
        // The dock is the parent of both widgets and destroys them, so nothing has to be detached
        // at the end.
        auto* bar = new Widget_StatusBar(false, false, &dock);
        auto* lists = new Widget_StatusWidget(&dock);
        lists->setColumnWidth();
        dock.setBarWidget(bar);
        dock.setContentWidget(lists);
        dock.resize(1100, 230);
        dock.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dock));
        QCOMPARE(lists->alarmView->model()->rowCount(), 12);
        const QImage picture = dock.grab().toImage();
        // The newest alarms come first: the recording and the picture stand in the first rows as
        // blue links, where the others say in plain text that there is none.
        const QAbstractItemModel* rows = lists->alarmView->model();
        int recorded = -1;
        int captured = -1;
        for (int row = 0; row < rows->rowCount(); ++row) {
            // The whole path is read from Qt::UserRole, since the text of the cell is shortened. A
            // path that is found nowhere leaves -1 and fails the checks below.
            if (rows->index(row, 7).data(Qt::UserRole).toString() == alarms()->alarms.at(11)->recordPath)
                recorded = row;
            if (rows->index(row, 6).data(Qt::UserRole).toString() == alarms()->alarms.at(10)->capturePath)
                captured = row;
        }
        QCOMPARE(recorded, 0);
        QCOMPARE(captured, 1);
        // The visible part of the table in the dock's coordinates. A cell of column 7 that lies
        // inside it can be reached without scrolling at this dock width.
        const QRect shown = QRect(
            lists->alarmView->viewport()->mapTo(&dock, QPoint()), lists->alarmView->viewport()->size());
        for (int row = 0; row < 3; ++row) {
            QVERIFY(shown.contains(cellIn(&dock, lists->alarmView, row, 7)));
            QVERIFY(drawnIn(picture, cellIn(&dock, lists->alarmView, row, 2)));
            QVERIFY(drawnIn(picture, cellIn(&dock, lists->alarmView, row, 7)));
        }
        QVERIFY(holdsColour(picture, cellIn(&dock, lists->alarmView, 0, 7), Qt::blue));
        QVERIFY(holdsColour(picture, cellIn(&dock, lists->alarmView, 1, 6), Qt::blue));
        QVERIFY(!holdsColour(picture, cellIn(&dock, lists->alarmView, 1, 7), Qt::blue));
        QVERIFY(!holdsColour(picture, cellIn(&dock, lists->alarmView, 2, 7), Qt::blue));
        QVERIFY(!holdsColour(picture, cellIn(&dock, lists->alarmView, 2, 6), Qt::blue));
        QVERIFY(KvTest::saveShot(picture, QStringLiteral("h6-dock.png")));
    }
};

QTEST_MAIN(tst_AlarmDock)
#include "tst_alarmdock.moc"
