// The screen auto-switch menu: the page's own countdown, the global tour that following pages
// take from the distributor, force, stop, and the state a page saves and restores.

#include "kvtestsupport.h"

#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/devmsgdistributor.h"
#include "mainwindow/mainviewstatus.h"
#include "mainwindow/screenswitchctrlmenu.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSlider>
#include <QTabWidget>
#include <QTest>

#include <memory>

namespace {

// The controls of one menu, found by the form's names.
struct Controls
{
    // Name lookups give null when the form has no such child. The two radio buttons are told apart
    // by their order on the page: the first makes the page independent, the second makes it follow
    // the global tour.
    explicit Controls(ScreenSwitchCtrlMenu* menu)
    {
        QWidget* sole = menu->findChild<QWidget*>(QStringLiteral("mSoleSwitchPage"));
        QWidget* global = menu->findChild<QWidget*>(QStringLiteral("mGlobalSwitchPage"));
        soleSlider = sole->findChild<QSlider*>();
        globalSlider = global->findChild<QSlider*>();
        const QList<QRadioButton*> radios = sole->findChildren<QRadioButton*>();
        // value() yields null for a missing entry where operator[] would assert.
        independent = radios.value(0);
        syncGlobal = radios.value(1);
        soleApply = menu->findChild<QPushButton*>(QStringLiteral("mSoleApply"));
        soleStop = menu->findChild<QPushButton*>(QStringLiteral("mSoleStop"));
        globalApply = menu->findChild<QPushButton*>(QStringLiteral("mGlobalApply"));
        globalStop = menu->findChild<QPushButton*>(QStringLiteral("mGlobalStop"));
        force = menu->findChild<QCheckBox*>(QStringLiteral("mGlobalForceSync"));
    }
    // Turns a renamed or missing control into a failed check instead of a crash at the first
    // click.
    bool complete() const
    {
        return soleSlider && globalSlider && independent && syncGlobal && soleApply && soleStop && globalApply
            && globalStop && force;
    }

    // The menu owns these widgets, so a Controls must not be used after its menu is gone. A
    // temporary one is enough for a single click.
    QSlider* soleSlider = nullptr;
    QSlider* globalSlider = nullptr;
    QRadioButton* independent = nullptr;
    QRadioButton* syncGlobal = nullptr;
    QPushButton* soleApply = nullptr;
    QPushButton* soleStop = nullptr;
    QPushButton* globalApply = nullptr;
    QPushButton* globalStop = nullptr;
    QCheckBox* force = nullptr;
};

// Builds the expected countdown from the same language text the menu uses, so the tests do not
// depend on its wording.
QString remain(int seconds)
{
    return KVLanguage::text(698).arg(seconds);
}

} // namespace

// Time is driven by hand: one call of processSoleScreenSwitch() or of the distributor's
// processScreenSwitch() stands for one second, so a 60 s tour needs no waiting. The global tour
// lives in static state of the menu class and in the distributor, not in a menu object, and
// therefore carries over from test to test unless it is stopped.
class tst_ScreenSwitchCtrlMenu : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    // First: the stored global tour is read by the first restore of the process only.
    void firstRestoreResumesStoredGlobalTour();
    void restoredPageResumesItsOwnTour();
    void intervalsStayInsideTheTable_data();
    void intervalsStayInsideTheTable();
    void ownTourCountsDownAndSwitches_data();
    void ownTourCountsDownAndSwitches();
    void stopClearsTheCountdown();
    void syncStopsOwnTourAndReturnKeepsOwnInterval();
    void globalTourWithoutForceLeavesIndependentPages();
    void globalTourWithForceTakesEveryPage();
    void globalStopClearsOnlyFollowingPages();
    void restartingGlobalTourRestartsItsCountdown();
    void saveStateHoldsIndexModeAndRunning();
    void showRefreshesControlsFromState();
    void togglesStandOnADarkGround_data();
    void togglesStandOnADarkGround();
    void labelsStandOnADarkGround();

private:
    // Asked of the locator at each use; there is something to return only between createServices()
    // and the reset in cleanupTestCase().
    static DevMsgDistributor* distributor() { return Model_ServiceLocator::devMsgDistributor(); }
    // Starts the global tour from a menu's global tab.
    static void startGlobal(ScreenSwitchCtrlMenu* menu, int index, bool force)
    {
        // Works through the real controls. Slider and check box are set before the click, because
        // apply takes what they show at that moment.
        Controls c(menu);
        c.globalSlider->setValue(index);
        c.force->setChecked(force);
        c.globalApply->click();
    }

    // Held by the test object so that the services outlive the single tests; menus and settings
    // reach them through static getters.
    std::unique_ptr<Model_ServiceLocator> m_locator;
};

// The distributor is registered before the services are created, and the check after that proves
// it is there. Without it neither the global tour nor cleanup() could work.
void tst_ScreenSwitchCtrlMenu::initTestCase()
{
    QVERIFY(KvTest::setUpClient());
    KVLanguage::create(QDir(KvTest::programFolder()).absoluteFilePath(QStringLiteral("Language/ENU.xml")));
    DevMsgDistributor::registerService();
    m_locator = std::make_unique<Model_ServiceLocator>();
    m_locator->createServices();
    QVERIFY(distributor());
    // An empty text stays empty whatever number is put in, so remain(39) and remain(0) would be
    // equal and the countdown comparisons would prove nothing.
    QVERIFY(!KVLanguage::text(698).isEmpty());
}

void tst_ScreenSwitchCtrlMenu::cleanupTestCase()
{
    m_locator.reset();
}

void tst_ScreenSwitchCtrlMenu::cleanup()
{
    // The global tour is the process's: every test leaves it off.
    ScreenSwitchCtrlMenu menu;
    // A fresh menu can stop a tour it did not start, as the state is shared. The slot is called
    // directly because click() does nothing on a disabled button.
    menu.doGlobalStopBtnClicked();
    QVERIFY(!distributor()->isScreenSwitchRunning());
}

void tst_ScreenSwitchCtrlMenu::firstRestoreResumesStoredGlobalTour()
{
    KVAppSettings* s = Model_ServiceLocator::appSettings();
    // Index 3 stands for 60 s. The page below is restored with index 1, so a 3 found afterwards
    // can only come from the settings.
    s->screenAutoSwitchInterval.setIntValue(3);
    s->screenAutoSwitchForceSync.setBoolValue(true);
    s->screenAutoSwitchIsOn.setBoolValue(true);
    // A menu made before any restore has not read the settings.
    ScreenSwitchCtrlMenu early;
    // Creating a menu reads nothing: the stored tour says on, yet the shared state is still off
    // and the index 0, a value outside the table's 1 to 5.
    QVERIFY(!ScreenSwitchCtrlMenu::isGlobalOn());
    QCOMPARE(ScreenSwitchCtrlMenu::globalIntervalIndex(), 0);

    ScreenSwitchCtrlMenu menu;
    // Attached before restoreState(), as the signal goes out during that call.
    QSignalSpy sync(distributor(), &DevMsgDistributor::syncAllScreenSwitchRequest);
    // The arguments are interval index, independent, running. This page follows the global tour
    // and has none of its own to resume.
    menu.restoreState(1, false, false);
    QVERIFY(ScreenSwitchCtrlMenu::isGlobalOn());
    QVERIFY(ScreenSwitchCtrlMenu::isForceSync());
    QCOMPARE(ScreenSwitchCtrlMenu::globalIntervalIndex(), 3);
    QVERIFY(distributor()->isScreenSwitchRunning());
    QCOMPARE(distributor()->screenSwitchInterval(), 60);
    QCOMPARE(sync.count(), 1);
    Controls c(&menu);
    // Text 697 is the caption of an apply button while its tour runs, 693 while it is off; the
    // tests below read the state off the buttons this way.
    QCOMPARE(c.globalApply->text(), KVLanguage::text(697));
    QVERIFY(c.globalStop->isEnabled());

    // Later restores take the page's values only.
    s->screenAutoSwitchInterval.setIntValue(5);
    ScreenSwitchCtrlMenu second;
    second.restoreState(2, false, false);
    QCOMPARE(ScreenSwitchCtrlMenu::globalIntervalIndex(), 3);
    QCOMPARE(sync.count(), 1);
}

void tst_ScreenSwitchCtrlMenu::restoredPageResumesItsOwnTour()
{
    ScreenSwitchCtrlMenu menu;
    QSignalSpy ticks(&menu, &ScreenSwitchCtrlMenu::updateRemainTicksRequest);
    menu.restoreState(2, true, true);
    QVERIFY(menu.isRunning());
    QVERIFY(menu.isIndependent());
    // Index 2 is 40 s. Restoring starts a full countdown, not the rest of the one that was saved.
    QCOMPARE(menu.remaining(), 40);
    menu.processSoleScreenSwitch();
    // A tick counts down first and reports afterwards, so the first text says 39, not 40.
    QCOMPARE(ticks.last().at(0).toString(), remain(39));

    ScreenSwitchCtrlMenu idle;
    // A page saved with its tour off stays off but keeps its interval for the next start.
    idle.restoreState(4, true, false);
    QVERIFY(!idle.isRunning());
    QCOMPARE(idle.intervalIndex(), 4);
}

void tst_ScreenSwitchCtrlMenu::intervalsStayInsideTheTable_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("seconds");
    // Indexes count from 1. What lies below goes to the first interval and what lies above to the
    // last: 0 and -7 give 20 s, 6 and 1000 give 300 s.
    QTest::newRow("1") << 1 << 20;
    QTest::newRow("2") << 2 << 40;
    QTest::newRow("3") << 3 << 60;
    QTest::newRow("4") << 4 << 180;
    QTest::newRow("5") << 5 << 300;
    QTest::newRow("0 from a hand-edited file") << 0 << 20;
    QTest::newRow("negative") << -7 << 20;
    QTest::newRow("past the end") << 6 << 300;
    QTest::newRow("far past the end") << 1000 << 300;
}

void tst_ScreenSwitchCtrlMenu::intervalsStayInsideTheTable()
{
    QFETCH(int, index);
    QFETCH(int, seconds);
    QCOMPARE(ScreenSwitchCtrlMenu::intervalSeconds(index), seconds);
    // A restored page with such an index runs at that interval.
    ScreenSwitchCtrlMenu menu;
    menu.restoreState(index, true, true);
    // No tick has passed, so the remaining time is the whole interval the index was brought to.
    QCOMPARE(menu.remaining(), seconds);
}

void tst_ScreenSwitchCtrlMenu::ownTourCountsDownAndSwitches_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("seconds");
    // Two lengths, so that a countdown that ignored the slider could not pass both rows.
    QTest::newRow("20 s") << 1 << 20;
    QTest::newRow("40 s") << 2 << 40;
}

void tst_ScreenSwitchCtrlMenu::ownTourCountsDownAndSwitches()
{
    QFETCH(int, index);
    QFETCH(int, seconds);
    ScreenSwitchCtrlMenu menu;
    Controls c(&menu);
    QVERIFY(c.complete());
    QSignalSpy ticks(&menu, &ScreenSwitchCtrlMenu::updateRemainTicksRequest);
    QSignalSpy switches(&menu, &ScreenSwitchCtrlMenu::autoSwitchScreenRequest);
    c.soleSlider->setValue(index);
    c.soleApply->click();
    QVERIFY(menu.isRunning());
    QCOMPARE(c.soleApply->text(), KVLanguage::text(697));
    QVERIFY(c.soleStop->isEnabled());
    // Starting reports nothing; the first text comes with the first tick.
    QCOMPARE(ticks.count(), 0);

    // For 20 s, ticks 1 to 19 show 19 down to 1 without a switch, and tick 20 shows 0 and
    // switches. The second round must begin at 19 again, which proves that the countdown reloads
    // at 0 without a tick in between.
    for (int round = 1; round <= 2; ++round) {
        for (int expected = seconds - 1; expected >= 1; --expected) {
            menu.processSoleScreenSwitch();
            QCOMPARE(ticks.last().at(0).toString(), remain(expected));
            QCOMPARE(switches.count(), round - 1);
        }
        // The switch belongs to the tick that shows 0, not to the one after it.
        menu.processSoleScreenSwitch();
        QCOMPARE(ticks.last().at(0).toString(), remain(0));
        QCOMPARE(switches.count(), round);
    }
    // One text per tick: 40 for two rounds of 20 s. The switch adds none.
    QCOMPARE(ticks.count(), 2 * seconds);
    // The global tour's ticks do not reach an independent page.
    distributor()->processScreenSwitch();
    QCOMPARE(ticks.count(), 2 * seconds);
}

void tst_ScreenSwitchCtrlMenu::stopClearsTheCountdown()
{
    ScreenSwitchCtrlMenu menu;
    Controls c(&menu);
    QSignalSpy ticks(&menu, &ScreenSwitchCtrlMenu::updateRemainTicksRequest);
    // A stop while off does nothing.
    c.soleStop->setEnabled(true);
    // The button was enabled by hand first, since click() on a disabled one would not reach the
    // slot and the check would pass without testing it.
    c.soleStop->click();
    QCOMPARE(ticks.count(), 0);

    c.soleApply->click();
    menu.processSoleScreenSwitch();
    c.soleStop->click();
    QVERIFY(!menu.isRunning());
    // An empty text is how the menu tells its page to take the countdown off the display.
    QCOMPARE(ticks.last().at(0).toString(), QString());
    QCOMPARE(c.soleApply->text(), KVLanguage::text(693));
    QVERIFY(!c.soleStop->isEnabled());
}

void tst_ScreenSwitchCtrlMenu::syncStopsOwnTourAndReturnKeepsOwnInterval()
{
    ScreenSwitchCtrlMenu menu;
    Controls c(&menu);
    // Not the slider's value by chance: 4 has to be found again after the page has followed the
    // global tour and come back.
    c.soleSlider->setValue(4);
    c.soleApply->click();
    QVERIFY(menu.isRunning());

    c.syncGlobal->setChecked(true);
    QVERIFY(!menu.isRunning());
    QVERIFY(!menu.isIndependent());
    QVERIFY(!c.soleApply->isEnabled());
    QVERIFY(!c.soleSlider->isEnabled());
    // While following, the slider shows the global interval. The bound is needed because that
    // index is 0 until a tour has been read or started, and the slider begins at 1.
    QCOMPARE(c.soleSlider->value(), qBound(1, ScreenSwitchCtrlMenu::globalIntervalIndex(), 5));
    // Moving the slider to the global value must not be taken for a choice of the operator, or the
    // page's own interval would be lost here.
    QCOMPARE(menu.intervalIndex(), 4);

    c.independent->setChecked(true);
    QVERIFY(menu.isIndependent());
    // Coming back brings the interval but not the tour; the operator has to start it again.
    QVERIFY(!menu.isRunning());
    QVERIFY(c.soleApply->isEnabled());
    QCOMPARE(c.soleSlider->value(), 4);
    QCOMPARE(c.soleApply->text(), KVLanguage::text(693));
    QVERIFY(!c.soleStop->isEnabled());
}

void tst_ScreenSwitchCtrlMenu::globalTourWithoutForceLeavesIndependentPages()
{
    ScreenSwitchCtrlMenu own;
    ScreenSwitchCtrlMenu follower;
    Controls(&own).soleApply->click();
    Controls(&follower).syncGlobal->setChecked(true);
    // The spies start after the set-up clicks, so the counts below hold the effects of the global
    // tour alone.
    QSignalSpy ownSwitches(&own, &ScreenSwitchCtrlMenu::autoSwitchScreenRequest);
    QSignalSpy ownTicks(&own, &ScreenSwitchCtrlMenu::updateRemainTicksRequest);
    QSignalSpy followerSwitches(&follower, &ScreenSwitchCtrlMenu::autoSwitchScreenRequest);
    QSignalSpy followerTicks(&follower, &ScreenSwitchCtrlMenu::updateRemainTicksRequest);

    // Without force even the page whose menu starts the global tour keeps its own one.
    startGlobal(&own, 3, false);
    QVERIFY(distributor()->isScreenSwitchRunning());
    QCOMPARE(distributor()->screenSwitchInterval(), 60);
    QVERIFY(own.isRunning());
    QVERIFY(own.isIndependent());
    // The follower has no tour of its own, yet its button shows the running caption: it mirrors
    // the global state.
    QCOMPARE(Controls(&follower).soleApply->text(), KVLanguage::text(697));
    KVAppSettings* s = Model_ServiceLocator::appSettings();
    // The start is written to the settings at once, which is what the first restore of a later
    // process resumes.
    QCOMPARE(s->screenAutoSwitchInterval.intValue(), 3);
    QVERIFY(s->screenAutoSwitchIsOn.boolValue());
    QVERIFY(!s->screenAutoSwitchForceSync.boolValue());

    // Index 3 is 60 s: the first tick shows 59, the sixtieth shows 0 and brings the single switch.
    for (int i = 0; i < 60; ++i)
        distributor()->processScreenSwitch();
    QCOMPARE(followerSwitches.count(), 1);
    QCOMPARE(followerTicks.count(), 60);
    QCOMPARE(followerTicks.at(0).at(0).toString(), remain(59));
    QCOMPARE(followerTicks.last().at(0).toString(), remain(0));
    QCOMPARE(ownSwitches.count(), 0);
    // The independent page's countdown is not stepped here, so a text from it would mean that
    // global ticks leak into it.
    QCOMPARE(ownTicks.count(), 0);
}

void tst_ScreenSwitchCtrlMenu::globalTourWithForceTakesEveryPage()
{
    ScreenSwitchCtrlMenu own;
    ScreenSwitchCtrlMenu other;
    Controls(&own).soleApply->click();
    Controls(&other).soleApply->click();
    QVERIFY(own.isRunning() && other.isRunning());

    startGlobal(&own, 2, true);
    // Both pages must give up their own tours and follow, including the one whose menu was not
    // used.
    for (ScreenSwitchCtrlMenu* menu : { &own, &other }) {
        QVERIFY(!menu->isRunning());
        QVERIFY(!menu->isIndependent());
        QVERIFY(Controls(menu).syncGlobal->isChecked());
    }
    QVERIFY(Model_ServiceLocator::appSettings()->screenAutoSwitchForceSync.boolValue());
    QSignalSpy otherSwitches(&other, &ScreenSwitchCtrlMenu::autoSwitchScreenRequest);
    // Index 2 is 40 s, so 40 ticks bring exactly one switch to the page that was taken over.
    for (int i = 0; i < 40; ++i)
        distributor()->processScreenSwitch();
    QCOMPARE(otherSwitches.count(), 1);
}

void tst_ScreenSwitchCtrlMenu::globalStopClearsOnlyFollowingPages()
{
    ScreenSwitchCtrlMenu own;
    ScreenSwitchCtrlMenu follower;
    Controls(&own).soleApply->click();
    Controls(&follower).syncGlobal->setChecked(true);
    startGlobal(&follower, 1, false);
    // One tick first, so that the follower has a countdown on display for the stop to clear.
    distributor()->processScreenSwitch();

    // Attached after that tick: the single text counted below is the empty one sent by the stop.
    QSignalSpy ownTicks(&own, &ScreenSwitchCtrlMenu::updateRemainTicksRequest);
    QSignalSpy followerTicks(&follower, &ScreenSwitchCtrlMenu::updateRemainTicksRequest);
    // Stopped from the menu that started it (another menu shows the tour on its next showing).
    Controls c(&follower);
    c.globalStop->click();
    QVERIFY(!distributor()->isScreenSwitchRunning());
    QVERIFY(!ScreenSwitchCtrlMenu::isGlobalOn());
    QVERIFY(!Model_ServiceLocator::appSettings()->screenAutoSwitchIsOn.boolValue());
    QCOMPARE(followerTicks.count(), 1);
    QCOMPARE(followerTicks.at(0).at(0).toString(), QString());
    // The independent page gets no empty text, which would wipe the countdown of a tour that is
    // still running.
    QCOMPARE(ownTicks.count(), 0);
    QVERIFY(own.isRunning());
    QCOMPARE(c.globalApply->text(), KVLanguage::text(693));
    QVERIFY(!c.globalStop->isEnabled());
    QCOMPARE(c.soleApply->text(), KVLanguage::text(693));
}

void tst_ScreenSwitchCtrlMenu::restartingGlobalTourRestartsItsCountdown()
{
    ScreenSwitchCtrlMenu follower;
    Controls(&follower).syncGlobal->setChecked(true);
    startGlobal(&follower, 1, false);
    QSignalSpy ticks(&follower, &ScreenSwitchCtrlMenu::updateRemainTicksRequest);
    for (int i = 0; i < 5; ++i)
        distributor()->processScreenSwitch();
    // Index 1 is 20 s, and five ticks leave 15.
    QCOMPARE(ticks.last().at(0).toString(), remain(15));
    startGlobal(&follower, 1, false);
    distributor()->processScreenSwitch();
    // A restart with the same interval counts from 20 again: the next tick shows 19, where a
    // countdown that went on would show 14.
    QCOMPARE(ticks.last().at(0).toString(), remain(19));
}

void tst_ScreenSwitchCtrlMenu::saveStateHoldsIndexModeAndRunning()
{
    ScreenSwitchCtrlMenu menu;
    Controls c(&menu);
    c.soleSlider->setValue(5);
    c.soleApply->click();
    MainViewStatus status;
    menu.saveState(status);
    QCOMPARE(status.autoSwitchInterval, 5);
    QCOMPARE(status.autoSwitchIndependent, 1);
    QCOMPARE(status.autoSwitchIsOn, 1);

    // The same status is filled twice, so the second save has to overwrite both flags with 0. The
    // interval stays 5 although the slider now shows the global one.
    c.syncGlobal->setChecked(true);
    menu.saveState(status);
    QCOMPARE(status.autoSwitchInterval, 5);
    QCOMPARE(status.autoSwitchIndependent, 0);
    QCOMPARE(status.autoSwitchIsOn, 0);
}

void tst_ScreenSwitchCtrlMenu::showRefreshesControlsFromState()
{
    ScreenSwitchCtrlMenu starter;
    // A forced start converts the menus that exist at that moment. The one made next is not
    // touched and has to learn of the tour when it is shown.
    startGlobal(&starter, 4, true);
    ScreenSwitchCtrlMenu menu;
    Controls c(&menu);
    // Made after the forced start, so still on its own.
    QVERIFY(menu.isIndependent());
    menu.show();
    // The controls are compared after the window is up, since showing it is what refreshes them.
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    QCOMPARE(c.globalSlider->value(), 4);
    QVERIFY(c.force->isChecked());
    QCOMPARE(c.globalApply->text(), KVLanguage::text(697));
    QVERIFY(c.globalStop->isEnabled());
    QVERIFY(c.independent->isChecked());
    QCOMPARE(c.soleApply->text(), KVLanguage::text(693));
    QVERIFY(!c.soleStop->isEnabled());
    QCOMPARE(menu.objectName(), QStringLiteral("screenSwitchCtrlMenu"));
    QCOMPARE(c.soleSlider->objectName(), QStringLiteral("screenSwitchSlider"));
    QVERIFY(menu.windowFlags() & Qt::Popup);
    // Pictures are saved only when this variable names a folder; a plain run writes none.
    const QString shots = qEnvironmentVariable("KV_SHOTS_DIR");
    if (!shots.isEmpty())
        QVERIFY(menu.grab().save(QDir(shots).filePath(QStringLiteral("h9-screenswitchmenu.png"))));
    menu.hide();
}

void tst_ScreenSwitchCtrlMenu::togglesStandOnADarkGround_data()
{
    QTest::addColumn<QString>("page");
    // The place among the page's radio buttons and check boxes, counted from 0.
    QTest::addColumn<int>("toggle");
    QTest::newRow("independent") << QStringLiteral("mSoleSwitchPage") << 0;
    QTest::newRow("follow the global tour") << QStringLiteral("mSoleSwitchPage") << 1;
    QTest::newRow("force") << QStringLiteral("mGlobalSwitchPage") << 0;
}

void tst_ScreenSwitchCtrlMenu::togglesStandOnADarkGround()
{
    QFETCH(QString, page);
    QFETCH(int, toggle);
    QFile styleSheet(QStringLiteral(":/qss/res/gray1/Kelvomar_gray1.qss"));
    QVERIFY(styleSheet.open(QIODevice::ReadOnly));
    // Set on the application before the menu is made, so the menu is styled from the start. The
    // inner block ends the menu's life before the style sheet is taken off again.
    qApp->setStyleSheet(QString::fromUtf8(styleSheet.readAll()));
    {
        ScreenSwitchCtrlMenu menu;
        // Comes before show(), because changing the flags hides a widget.
        menu.setWindowFlags(Qt::Window);
        auto* tabs = menu.findChild<QTabWidget*>();
        QWidget* tab = menu.findChild<QWidget*>(page);
        QVERIFY(tabs && tab);
        // A tab page that is not in front is not drawn, and the grabbed picture would show another
        // page at the button's place.
        tabs->setCurrentWidget(tab);
        menu.show();
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        const QList<QAbstractButton*> toggles = tab->findChildren<QAbstractButton*>();
        QAbstractButton* button = nullptr;
        int seen = 0;
        for (QAbstractButton* candidate : toggles) {
            // The search also finds push buttons. They are passed over without being counted, so
            // toggle 0 of the global page is its first check box even if a push button comes
            // before it.
            if (!qobject_cast<QRadioButton*>(candidate) && !qobject_cast<QCheckBox*>(candidate))
                continue;
            if (seen++ == toggle)
                button = candidate;
        }
        QVERIFY(button);
        // The ground is the colour most of the button's box shows; its text is drawn in its
        // foreground colour.
        const QImage image = menu.grab().toImage();
        // The picture begins at the menu's corner, so the button's box has to be in the menu's
        // coordinates, not in those of its parent.
        const QRect box(button->mapTo(&menu, QPoint(0, 0)), button->size());
        QHash<QRgb, int> counts;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                ++counts[image.pixel(x, y)];
        QRgb ground = 0;
        int most = 0;
        // Text strokes and the indicator cover less than the ground does, so the most frequent
        // colour is taken as the ground.
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > most) {
                most = it.value();
                ground = it.key();
            }
        const QColor text = button->palette().color(button->foregroundRole());
        // Lightness runs from 0 to 255: text at 220 on a ground of 40 differs by 180 and passes,
        // text at 110 differs by 70 and fails.
        const int contrast = qAbs(QColor(ground).lightness() - text.lightness());
        QVERIFY2(contrast > 120,
            qPrintable(QStringLiteral("text %1 on ground %2").arg(text.name(), QColor(ground).name())));
    }
    qApp->setStyleSheet(QString());
}

void tst_ScreenSwitchCtrlMenu::labelsStandOnADarkGround()
{
    QFile styleSheet(QStringLiteral(":/qss/res/gray1/Kelvomar_gray1.qss"));
    QVERIFY(styleSheet.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(QString::fromUtf8(styleSheet.readAll()));
    // Takes the style sheet off on each way out, a failed check included. It is declared before
    // the menu, so the menu is destroyed first.
    const auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    // Shown as the live-view page shows it: a popup whose window flags nobody changes (a change
    // of them polishes the whole menu again).
    ScreenSwitchCtrlMenu menu;
    auto* tabs = menu.findChild<QTabWidget*>();
    QVERIFY(tabs);
    for (int page = 0; page < tabs->count(); ++page) {
        tabs->setCurrentIndex(page);
        // Shown anew for each tab, after the tab is chosen, so that the picture holds the labels
        // of that page.
        menu.show();
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        const QImage image = menu.grab().toImage();
        int seen = 0;
        for (QLabel* label : menu.findChildren<QLabel*>()) {
            // The search covers both tab pages; labels of the page behind are not visible and
            // would be measured on pixels that are not theirs. An empty label has no text to
            // measure.
            if (!label->isVisible() || label->text().isEmpty())
                continue;
            ++seen;
            // The ground is the colour most of the label's box shows; the text's lightest pixel
            // stands well apart from it.
            const QRect box(label->mapTo(&menu, QPoint(0, 0)), label->size());
            QHash<QRgb, int> counts;
            // The lightest pixel stands for the text colour, because smoothed glyph edges blend
            // into the ground and would make an average too dark.
            int lightest = 0;
            for (int y = box.top(); y <= box.bottom(); ++y) {
                for (int x = box.left(); x <= box.right(); ++x) {
                    const QRgb pixel = image.pixel(x, y);
                    ++counts[pixel];
                    lightest = qMax(lightest, QColor(pixel).lightness());
                }
            }
            QRgb ground = 0;
            int most = 0;
            for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
                if (it.value() > most) {
                    most = it.value();
                    ground = it.key();
                }
            }
            // Two conditions: the ground itself is dark, and the text is far lighter. Ground 50
            // with a lightest pixel of 210 gives 160 and passes; with 190 it gives 140 and fails.
            QVERIFY2(QColor(ground).lightness() < 80 && lightest - QColor(ground).lightness() > 150,
                qPrintable(QStringLiteral("\"%1\": lightest %2 on ground %3")
                               .arg(label->text())
                               .arg(lightest)
                               .arg(QColor(ground).name())));
        }
        // The title, the interval caption and the five tick labels.
        QCOMPARE(seen, 7);
        menu.hide();
        // The picture was grabbed before the menu was hidden; its number is the tab's index, so
        // the tabs do not overwrite one another.
        const QString shots = qEnvironmentVariable("KV_SHOTS_DIR");
        if (!shots.isEmpty())
            QVERIFY(
                image.save(QDir(shots).filePath(QStringLiteral("screenswitchmenu-labels-%1.png").arg(page))));
    }
}

// Qt Test runs the slots in the order they are declared, which the first-restore test depends on.
QTEST_MAIN(tst_ScreenSwitchCtrlMenu)
#include "tst_screenswitchctrlmenu.moc"
