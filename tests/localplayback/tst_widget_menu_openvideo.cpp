/*
 * Plays short generated record files in Widget_Menu_OpenVideo and compares the widget's state with
 * what the adapter library was asked to do. KVAdapterControl logs the library calls and reports
 * open playbacks, modes and sound, so a test can check both that a call was made with the right
 * arguments and that a refused action made none. Tests clear the log just before the action they
 * examine. The adapter is started once for the run; each test makes its own player, and cleanup()
 * destroys it and checks that no playback is left open.
 */
#include "kvtestsupport.h"
#include "kvtilefixture.h"

#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "localplayback/widget_menu_openvideo.h"
#include "platform/adapter/kvvideofilewriter.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"
#include "users/kvusersservices.h"
#include "widgets/widget_video.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QSlider>
#include <QTest>

#include <memory>

// The stand-alone player of local record files: its speed and control tables, its file list,
// the end of a file, seeking, sound, capture and zoom.

namespace {

// Times in the record files and the adapter calls are in microseconds.
constexpr qint64 Second = 1'000'000;
// Fixed in UTC, so the time stamps do not depend on the time zone of the machine.
const QDateTime FileStart(QDate(2026, 4, 7), QTime(9, 30), Qt::UTC);

} // namespace

class tst_Widget_Menu_OpenVideo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void speedLadder_data();
    void speedLadder();
    void controlsOfMode_data();
    void controlsOfMode();
    void speedButtonsSendTheLadder();
    void sameAbsolutePathKeepsOneEntry();
    void vanishedFileLosesItsEntry();
    void pathLongerThanTheFieldIsRefused();
    void endOfFileResetsLabelAndSlider();
    void sliderReleaseSeeksIntoTheFile();
    void startPositionIsApplied();
    void soundChoiceCarriesToTheNextFile();
    void deletingAnotherEntryKeepsPlaying();
    void captureWithoutPictureFolderCallsNothing();
    void captureWritesAPictureOfThePlayer();
    void zoomDrags_data();
    void zoomDrags();
    void listStartsHiddenAndFolds();

private:
    QString writeFile(const QString& name, int seconds);
    Widget_Menu_OpenVideo* makePlayer();
    static QList<qint64> lastArgumentsOf(const QString& function);

    // The tests share the locator and the folder, but not the player.
    std::unique_ptr<Model_ServiceLocator> m_locator;
    std::unique_ptr<Widget_Menu_OpenVideo> m_player;
    QTemporaryDir m_dir;
};

void tst_Widget_Menu_OpenVideo::initTestCase()
{
    QString error;
    QVERIFY2(KvTest::startTileClient(&error), qPrintable(error));
    KVUsersServices::registerServices();
    m_locator = std::make_unique<Model_ServiceLocator>();
    m_locator->createLoginServices();
    // The adapter reports success as 0. It has to be running before a player opens a file.
    QCOMPARE(QKVAdapterInit(), 0);
    QVERIFY(m_dir.isValid());
}

void tst_Widget_Menu_OpenVideo::cleanupTestCase()
{
    // The player goes first, as it may still hold a playback in the adapter; the adapter is
    // released after it, then the services and the language.
    m_player.reset();
    QKVAdapterRelease();
    m_locator.reset();
    KVLanguage::release();
}

void tst_Widget_Menu_OpenVideo::init()
{
    KvTest::freshMediaFolders();
    // Sound is off at the start of each test. The one that needs the setting turns it on itself,
    // and this line undoes that for the next.
    Model_ServiceLocator::appSettings()->autoOpenSound.setBoolValue(false);
    KVAdapterControl::clearCalls();
}

void tst_Widget_Menu_OpenVideo::cleanup()
{
    // Destroying the player has to close whatever it was playing, even in a test that did not stop
    // it. The count at the end catches a playback left open, and the notes are dropped so that the
    // next test starts with none.
    m_player.reset();
    KvTest::takeNoteTexts();
    QCOMPARE(KVAdapterControl::localPlayCount(), 0);
}

// Writes a 96x64 file at 10 frames a second and returns its path, or an empty string if it cannot
// be opened.
QString tst_Widget_Menu_OpenVideo::writeFile(const QString& name, int seconds)
{
    const QString path = m_dir.filePath(name);
    KVVideoFileWriter writer;
    if (!writer.open(path, 96, 64, 10))
        return QString();
    QImage picture(96, 64, QImage::Format_RGB32);
    const qint64 start = FileStart.toMSecsSinceEpoch() * 1000;
    // The stamps lie 0.1 s apart, starting at FileStart, so the last frame comes 0.1 s before the
    // full length: 3 seconds give 30 frames, and the last is at 2.9 s. The changing hue makes
    // neighbouring frames differ.
    for (int i = 0; i < seconds * 10; ++i) {
        picture.fill(QColor::fromHsv((i * 7) % 360, 200, 200));
        writer.writeFrame(picture, start + qint64(i) * Second / 10);
    }
    writer.close();
    return path;
}

// The fixture keeps ownership; the returned pointer is valid until cleanup() or the next call. The
// window is shown because some tests check visibility or send mouse events.
Widget_Menu_OpenVideo* tst_Widget_Menu_OpenVideo::makePlayer()
{
    m_player = std::make_unique<Widget_Menu_OpenVideo>();
    m_player->show();
    return m_player.get();
}

// Empty if the function was not called since the log was cleared. Callers must check for that, or
// use value(), before taking an element.
QList<qint64> tst_Widget_Menu_OpenVideo::lastArgumentsOf(const QString& function)
{
    const QList<KVAdapterControl::Call> calls = KVAdapterControl::callsOf(function);
    return calls.isEmpty() ? QList<qint64>() : calls.last().arguments;
}

// The ladder runs from 1/16 over 1/2 and x 2 to x 16 and stays put at its ends. Normal speed is
// not a rung: faster than 1/2 is x 2, and slower than x 2 is 1/2. Normal, pause and single frame
// all enter at 1/2 or x 2.
void tst_Widget_Menu_OpenVideo::speedLadder_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("slower");
    QTest::addColumn<int>("faster");
    QTest::newRow("normal") << int(KVPlayNormal) << int(KVPlaySlow2) << int(KVPlayFast2);
    QTest::newRow("pause") << int(KVPlayPause) << int(KVPlaySlow2) << int(KVPlayFast2);
    QTest::newRow("single frame") << int(KVPlaySingleFrame) << int(KVPlaySlow2) << int(KVPlayFast2);
    QTest::newRow("1/2") << int(KVPlaySlow2) << int(KVPlaySlow4) << int(KVPlayFast2);
    QTest::newRow("1/4") << int(KVPlaySlow4) << int(KVPlaySlow8) << int(KVPlaySlow2);
    QTest::newRow("1/8") << int(KVPlaySlow8) << int(KVPlaySlow16) << int(KVPlaySlow4);
    QTest::newRow("1/16 stays") << int(KVPlaySlow16) << int(KVPlaySlow16) << int(KVPlaySlow8);
    QTest::newRow("x 2") << int(KVPlayFast2) << int(KVPlaySlow2) << int(KVPlayFast4);
    QTest::newRow("x 4") << int(KVPlayFast4) << int(KVPlayFast2) << int(KVPlayFast8);
    QTest::newRow("x 8") << int(KVPlayFast8) << int(KVPlayFast4) << int(KVPlayFast16);
    QTest::newRow("x 16 stays") << int(KVPlayFast16) << int(KVPlayFast8) << int(KVPlayFast16);
}

void tst_Widget_Menu_OpenVideo::speedLadder()
{
    QFETCH(int, from);
    QFETCH(int, slower);
    QFETCH(int, faster);
    QCOMPARE(Widget_Menu_OpenVideo::slowerMode(from), slower);
    QCOMPARE(Widget_Menu_OpenVideo::fasterMode(from), faster);
}

// Play is off only at normal speed, where it would change nothing, and pause is off when paused or
// stopped. The other controls are off only when stopped. The speed text stays empty for modes
// outside the ladder.
void tst_Widget_Menu_OpenVideo::controlsOfMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("play");
    QTest::addColumn<bool>("pause");
    QTest::addColumn<bool>("others");
    QTest::addColumn<QString>("speed");
    QTest::newRow("normal") << int(KVPlayNormal) << false << true << true << QString();
    QTest::newRow("stopped") << int(KVPlayStopped) << true << false << false << QString();
    QTest::newRow("pause") << int(KVPlayPause) << true << false << true << QString();
    QTest::newRow("1/16") << int(KVPlaySlow16) << true << true << true << QStringLiteral("1/16");
    QTest::newRow("x 4") << int(KVPlayFast4) << true << true << true << QStringLiteral("x 4");
    QTest::newRow("single frame") << int(KVPlaySingleFrame) << true << true << true << QString();
}

void tst_Widget_Menu_OpenVideo::controlsOfMode()
{
    QFETCH(int, mode);
    QFETCH(bool, play);
    QFETCH(bool, pause);
    QFETCH(bool, others);
    QFETCH(QString, speed);
    const Widget_Menu_OpenVideo::ControlState state = Widget_Menu_OpenVideo::controlsOf(mode);
    QCOMPARE(state.play, play);
    QCOMPARE(state.pause, pause);
    QCOMPARE(state.others, others);
    QCOMPARE(Widget_Menu_OpenVideo::speedText(mode), speed);
}

void tst_Widget_Menu_OpenVideo::speedButtonsSendTheLadder()
{
    Widget_Menu_OpenVideo* player = makePlayer();
    auto* slowButton = player->findChild<QAbstractButton*>(QStringLiteral("slowBtn"));
    auto* playButton = player->findChild<QAbstractButton*>(QStringLiteral("playBtn"));
    auto* speed = player->findChild<QLabel*>(QStringLiteral("Speed"));
    QVERIFY(slowButton && playButton && speed);
    // Stopped: nothing to slow down.
    QVERIFY(!slowButton->isEnabled());
    player->openFile(writeFile(QStringLiteral("ladder.264"), 4), 0);
    QVERIFY(player->playHandle());
    QVERIFY(!playButton->isEnabled());
    // Normal goes to 1/2 and then to 1/4. The mode is read from the adapter as well, so a change
    // that stayed in the widget would show up.
    slowButton->click();
    slowButton->click();
    QCOMPARE(player->playMode(), int(KVPlaySlow4));
    QCOMPARE(KVAdapterControl::localPlayMode(player->playPort()), int(KVPlaySlow4));
    QCOMPARE(speed->text(), QStringLiteral("1/4"));
    // From 1/4 to 1/2 and then straight to x 2, passing over normal speed.
    player->fast();
    player->fast();
    QCOMPARE(player->playMode(), int(KVPlayFast2));
    player->pause();
    QVERIFY(!player->isTimerRunning());
    // After a pause, play goes back to normal speed, not to the x 2 that was set before.
    player->play();
    QCOMPARE(player->playMode(), int(KVPlayNormal));
    QCOMPARE(KVAdapterControl::localPlayMode(player->playPort()), int(KVPlayNormal));
    QVERIFY(player->isTimerRunning());
}

void tst_Widget_Menu_OpenVideo::sameAbsolutePathKeepsOneEntry()
{
    Widget_Menu_OpenVideo* player = makePlayer();
    const QString path = writeFile(QStringLiteral("twice.264"), 2);
    const QString other = writeFile(QStringLiteral("other.264"), 2);
    auto* list = player->findChild<QListWidget*>(QStringLiteral("listWidget"));
    QVERIFY(list);
    player->openFile(path, 0);
    player->openFile(other, 0);
    // The same file named another way is still the same entry.
    const QString roundabout = QFileInfo(path).absolutePath() + QStringLiteral("/../")
        + QFileInfo(QFileInfo(path).absolutePath()).fileName() + QStringLiteral("/twice.264");
    // The path leaves the folder and enters it again, so as text it differs from the first one.
    // The entry must be matched by its resolved path; otherwise the list would grow to 3.
    player->openFile(roundabout, 0);
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->currentRow(), 0);
    QCOMPARE(list->item(0)->text(), QStringLiteral("twice.264"));
    QCOMPARE(list->item(0)->toolTip(), QFileInfo(path).absoluteFilePath());
    QVERIFY(player->playHandle());
    // Three files were opened in turn, but opening one ends the playback before it.
    QCOMPARE(KVAdapterControl::localPlayCount(), 1);
}

void tst_Widget_Menu_OpenVideo::vanishedFileLosesItsEntry()
{
    Widget_Menu_OpenVideo* player = makePlayer();
    const QString kept = writeFile(QStringLiteral("kept.264"), 2);
    const QString gone = writeFile(QStringLiteral("gone.264"), 2);
    auto* list = player->findChild<QListWidget*>(QStringLiteral("listWidget"));
    player->openFile(kept, 0);
    player->openFile(gone, 0);
    // Ends the playback of the file first, so that it is not in use when it is removed.
    player->stop();
    QVERIFY(QFile::remove(gone));
    KvTest::takeNoteTexts();
    // itemDoubleClicked() gets no argument and works on the current row, so the row is chosen
    // here.
    list->setCurrentRow(1);
    player->itemDoubleClicked();
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->item(0)->text(), QStringLiteral("kept.264"));
    QCOMPARE(player->playMode(), int(KVPlayStopped));
    QVERIFY(!player->playHandle());
    QVERIFY(KvTest::notesContain(KvTest::takeNoteTexts(), KVLanguage::text(1075)));
}

void tst_Widget_Menu_OpenVideo::pathLongerThanTheFieldIsRefused()
{
    Widget_Menu_OpenVideo* player = makePlayer();
    // Two folders of 200 characters: the file exists but its path does not fit the library's field.
    const QString deep
        = QStringLiteral("%1/%2").arg(QString(200, QLatin1Char('a')), QString(200, QLatin1Char('b')));
    QVERIFY(QDir(m_dir.path()).mkpath(deep));
    const QString path = writeFile(deep + QStringLiteral("/long.264"), 2);
    // Makes sure that the file was really written; without this, the refusal below could come from
    // a missing file instead of a long path.
    QVERIFY(!path.isEmpty());
    KvTest::takeNoteTexts();
    player->openFile(path, 0);
    QVERIFY(!player->playHandle());
    QCOMPARE(player->playMode(), int(KVPlayStopped));
    // The length must be checked before the library is called, so the log may not contain a start
    // call.
    QVERIFY(KVAdapterControl::callsOf(QStringLiteral("QKVAdapterStartLocalPlayHandle")).isEmpty());
    QVERIFY(KvTest::notesContain(KvTest::takeNoteTexts(), KVLanguage::text(1951)));
}

void tst_Widget_Menu_OpenVideo::endOfFileResetsLabelAndSlider()
{
    Widget_Menu_OpenVideo* player = makePlayer();
    auto* label = player->findChild<QLabel*>(QStringLiteral("label"));
    auto* slider = player->findChild<QSlider*>(QStringLiteral("videoSlider"));
    QVERIFY(label && slider);
    player->openFile(writeFile(QStringLiteral("short.264"), 3), 0);
    QVERIFY(player->playHandle());
    // The duration runs from the first frame to the last: 30 frames give 2.9 s, not 3. The label
    // drops the fraction, which is why it ends in 00:00:02.
    QCOMPARE(player->duration(), qint64(29) * Second / 10);
    QTRY_VERIFY_WITH_TIMEOUT(label->text().endsWith(QStringLiteral("/00:00:02")), 5000);
    // The file plays in real time to its end, hence the long timeout. Nobody calls stop() here;
    // the player has to notice the end, reset its display and close the playback by itself.
    QTRY_COMPARE_WITH_TIMEOUT(player->playMode(), int(KVPlayStopped), 10000);
    QCOMPARE(label->text(), QStringLiteral("00:00:00/00:00:00"));
    QCOMPARE(slider->value(), 0);
    QVERIFY(!slider->isEnabled());
    QCOMPARE(KVAdapterControl::localPlayCount(), 0);
}

void tst_Widget_Menu_OpenVideo::sliderReleaseSeeksIntoTheFile()
{
    Widget_Menu_OpenVideo* player = makePlayer();
    auto* slider = player->findChild<QSlider*>(QStringLiteral("videoSlider"));
    player->openFile(writeFile(QStringLiteral("seek.264"), 5), 0);
    QVERIFY(player->playHandle());
    // Pressing the slider halts the timer and releasing it starts the timer again; the value set
    // in between is what counts for the jump.
    player->videoSliderPressed();
    QVERIFY(!player->isTimerRunning());
    slider->setValue(50);
    KVAdapterControl::clearCalls();
    player->videoSliderReleased();
    QVERIFY(player->isTimerRunning());
    const QList<qint64> seek = lastArgumentsOf(QStringLiteral("QKVAdapterSetPlayTimePos"));
    QVERIFY(!seek.isEmpty());
    // The library takes an absolute time, so the file's start time is added. A slider value of 50
    // means half way: 5 seconds of frames last 4.9 s, and the jump goes 2.45 s past the start.
    QCOMPARE(seek.last(), player->startTime() + player->duration() / 2);
}

void tst_Widget_Menu_OpenVideo::startPositionIsApplied()
{
    Widget_Menu_OpenVideo* player = makePlayer();
    const QString path = writeFile(QStringLiteral("start.264"), 4);
    // An absolute time as well, two seconds into the file. The value 0 used further down is not a
    // time but means the beginning.
    const qint64 position = FileStart.toMSecsSinceEpoch() * 1000 + 2 * Second;
    player->openFile(path, quint64(position));
    // The time is the second argument. Had no call been made, value(1) would give 0 and the
    // comparison would fail instead of reading past the end.
    QCOMPARE(lastArgumentsOf(QStringLiteral("QKVAdapterSetPlayTimePos")).value(1), position);
    // From the beginning: no jump at all.
    KVAdapterControl::clearCalls();
    player->openFile(path, 0);
    QVERIFY(player->playHandle());
    QVERIFY(KVAdapterControl::callsOf(QStringLiteral("QKVAdapterSetPlayTimePos")).isEmpty());
}

void tst_Widget_Menu_OpenVideo::soundChoiceCarriesToTheNextFile()
{
    // Set before the player is made, so it holds whether the player reads it when it is built or
    // when it opens a file.
    Model_ServiceLocator::appSettings()->autoOpenSound.setBoolValue(true);
    Widget_Menu_OpenVideo* player = makePlayer();
    player->openFile(writeFile(QStringLiteral("loud.264"), 3), 0);
    QVERIFY(player->isSoundOn());
    QVERIFY(KVAdapterControl::isSoundOpen(player->playPort()));
    player->sound();
    QVERIFY(!player->isSoundOn());
    QVERIFY(!KVAdapterControl::isSoundOpen(player->playPort()));
    // The user's choice in this player wins over the setting, which would open the sound again for
    // the new file.
    player->openFile(writeFile(QStringLiteral("quiet.264"), 3), 0);
    QVERIFY(player->playHandle());
    QVERIFY(!player->isSoundOn());
    QVERIFY(!KVAdapterControl::isSoundOpen(player->playPort()));
    // The setting itself is never written.
    QVERIFY(Model_ServiceLocator::appSettings()->autoOpenSound.boolValue());
}

void tst_Widget_Menu_OpenVideo::deletingAnotherEntryKeepsPlaying()
{
    Widget_Menu_OpenVideo* player = makePlayer();
    auto* list = player->findChild<QListWidget*>(QStringLiteral("listWidget"));
    player->openFile(writeFile(QStringLiteral("first.264"), 3), 0);
    player->openFile(writeFile(QStringLiteral("second.264"), 3), 0);
    // Opening the second file made it the playing one. Choosing row 0 makes the current row and
    // the playing entry differ, which is the case tested here.
    list->setCurrentRow(0);
    player->deleteOneItem();
    QCOMPARE(list->count(), 1);
    QVERIFY(player->playHandle());
    QCOMPARE(QFileInfo(player->currentPath()).fileName(), QStringLiteral("second.264"));
    // The playing entry goes with the playback.
    player->deleteOneItem();
    QCOMPARE(list->count(), 0);
    QVERIFY(!player->playHandle());
    // Clearing an empty list and playing without an entry must both do nothing.
    player->clearAllItems();
    player->play();
    QVERIFY(!player->playHandle());
}

void tst_Widget_Menu_OpenVideo::captureWithoutPictureFolderCallsNothing()
{
    Widget_Menu_OpenVideo* player = makePlayer();
    player->openFile(writeFile(QStringLiteral("nofolder.264"), 3), 0);
    QVERIFY(player->playHandle());
    Model_ServiceLocator::appSettings()->picturePath.setStringValue(QString());
    KVAdapterControl::clearCalls();
    // With no folder to write to, capture() has to give up before it reaches the library, and
    // without the message checked below.
    player->capture();
    QVERIFY(KVAdapterControl::callsOf(QStringLiteral("QKVAdapterCapture")).isEmpty());
    QVERIFY(!KvTest::notesContain(KvTest::takeNoteTexts(), KVLanguage::text(1076)));
}

void tst_Widget_Menu_OpenVideo::captureWritesAPictureOfThePlayer()
{
    Widget_Menu_OpenVideo* player = makePlayer();
    player->openFile(writeFile(QStringLiteral("Door_Cam 1_1025_7_9_20260407093000.264"), 3), 0);
    QVERIFY(player->playHandle());
    // Waits until the playback reports a position, so that there is a picture to capture.
    QTRY_VERIFY(QKVAdapterGetCurPlayedTime(player->playHandle(), player->playPort(), 256, 0) != 0);
    player->capture();
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    const QDir folder(
        Model_ServiceLocator::appSettings()->picturePath.stringValue() + QLatin1Char('/') + today);
    // Pictures go into a subfolder of the picture folder named after the current day.
    const QStringList pictures = folder.entryList({ QStringLiteral("*.png") }, QDir::Files);
    QCOMPARE(pictures.size(), 1);
    // The start of the picture's name is built from the record file's name. The first part
    // contains an underscore itself, so cutting at the first underscore would lose " Cam 1"; the
    // field 1025 appears as 512, while 7 and 9 are kept.
    QVERIFY2(
        pictures.first().startsWith(QStringLiteral("Door_Cam 1_512_7_9_")), qPrintable(pictures.first()));
}

// Each drag starts at (50, 50). The threshold applies to each axis by itself: (53, 53) is about
// 4.2 px away in a straight line and is ignored, while (50, 54) is 4 px away, all on one axis, and
// zooms.
void tst_Widget_Menu_OpenVideo::zoomDrags_data()
{
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<bool>("zooms");
    QTest::newRow("a click restores") << QPoint(50, 50) << false;
    QTest::newRow("3 px is ignored") << QPoint(53, 53) << false;
    QTest::newRow("4 px draws") << QPoint(50, 54) << true;
    QTest::newRow("a band") << QPoint(150, 120) << true;
}

void tst_Widget_Menu_OpenVideo::zoomDrags()
{
    QFETCH(QPoint, to);
    QFETCH(bool, zooms);
    Widget_Menu_OpenVideo* player = makePlayer();
    // The video surface needs its final size and must be able to take mouse events before the
    // drag.
    QVERIFY(QTest::qWaitForWindowExposed(player));
    player->openFile(writeFile(QStringLiteral("zoom.264"), 4), 0);
    QVERIFY(player->playHandle());
    player->zoom();
    QVERIFY(player->isZoomOn());
    QCOMPARE(KVAdapterControl::drawCallbacksOf(player), 1);
    auto* surface = player->findChild<Widget_Video*>(QStringLiteral("widget"));
    QVERIFY(surface);
    KVAdapterControl::clearCalls();
    KvTest::dragOver(surface, QPoint(50, 50), to);
    const QList<qint64> area = lastArgumentsOf(QStringLiteral("QKVAdapterSetViewArea"));
    QVERIFY(!area.isEmpty());
    // The call logs port, left, top, right, bottom, width, height.
    if (zooms) {
        QCOMPARE(area.mid(1, 4), (QList<qint64> { 50, 50, to.x(), to.y() }));
        QCOMPARE(area.mid(5, 2), (QList<qint64> { surface->width(), surface->height() }));
    } else {
        // A width and height of 0 ask for the whole picture again. The call is made even for a
        // drag that is ignored, so the log is not empty in this case.
        QCOMPARE(area.mid(5, 2), (QList<qint64> { 0, 0 }));
    }
    // Stopping switches the zoom off first: no callback is left on the dialog.
    player->stop();
    QVERIFY(!player->isZoomOn());
    QCOMPARE(KVAdapterControl::drawCallbacksOf(player), 0);
}

void tst_Widget_Menu_OpenVideo::listStartsHiddenAndFolds()
{
    Widget_Menu_OpenVideo* player = makePlayer();
    auto* list = player->findChild<QListWidget*>(QStringLiteral("listWidget"));
    auto* remove = player->findChild<QAbstractButton*>(QStringLiteral("deleteRecFile"));
    auto* clear = player->findChild<QAbstractButton*>(QStringLiteral("ClearRecFiles"));
    QVERIFY(list && remove && clear);
    QVERIFY(player->isListHidden());
    QVERIFY(!list->isVisible() && !remove->isVisible() && !clear->isVisible());
    // The method switches the state despite its name: called on a hidden list, it shows the list
    // and both buttons.
    player->hideListWidget();
    QVERIFY(!player->isListHidden());
    QVERIFY(list->isVisible() && remove->isVisible() && clear->isVisible());
    player->hideListWidget();
    QVERIFY(!list->isVisible() && !remove->isVisible() && !clear->isVisible());
}

QTEST_MAIN(tst_Widget_Menu_OpenVideo)
#include "tst_widget_menu_openvideo.moc"
