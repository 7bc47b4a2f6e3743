/*
 * Drives a live-view page's screen tour, either from the menu's own one-second timer or from
 * signals of the message distributor. Both paths end in the same two signals: one asks for the
 * next screen, the other carries the countdown text. Distributor ticks pass only while
 * m_independent is false, and switching to sync stops the menu's own timer. The global tour's
 * settings sit in one process-wide record, which the first restoreState loads and the global
 * buttons change and save. Menus do not watch that record; showEvent brings their controls up to
 * date with it.
 */
#include "mainwindow/screenswitchctrlmenu.h"

#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/devmsgdistributor.h"
#include "mainwindow/mainviewstatus.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The timer period, and also the factor that turns seconds into the milliseconds given to the
// distributor.
constexpr int kTick = 1000; // ms
constexpr int kButtonHeight = 20;

// Seconds per interval index 1 to 5.
constexpr int kIntervals[ScreenSwitchCtrlMenu::MaxIntervalIndex] = { 20, 40, 60, 180, 300 };
// The tick captions under which the slider's steps sit: 20 s, 40 s, 1 min, 3 min, 5 min.
constexpr int kTickTexts[ScreenSwitchCtrlMenu::MaxIntervalIndex] = { 1500, 1502, 1504, 1506, 1507 };

// Text ids resolved through KVLanguage::text when a caption is set, so a caption changes only when
// its setter runs again.
constexpr int kTextTitle = 688;
constexpr int kTextSoleTab = 689;
constexpr int kTextIndependent = 690;
constexpr int kTextSyncGlobal = 691;
constexpr int kTextInterval = 692;
constexpr int kTextStart = 693;
constexpr int kTextStop = 694;
constexpr int kTextGlobalTab = 695;
constexpr int kTextForceSync = 696;
constexpr int kTextRunning = 697;
constexpr int kTextRemain = 698;

const char* const kStyleSheet = "QSlider {\n    background-color: rgb(45, 45, 50);\n}\n\n"
                                "QSlider::groove:horizontal {\n     border: 1px solid #999999;\n"
                                "     height: 5px;\n     background: qlineargradient(x1:0, y1:0, x2:0, "
                                "y2:1, stop:0 #B1B1B1, stop:1 #c4c4c4);\n     margin: 2px 0;\n }\n\n"
                                "QSlider::handle:horizontal {\n     background: qlineargradient(x1:0, "
                                "y1:0, x2:1, y2:1, stop:0 #b4b4b4, stop:1 #8f8f8f);\n     border: 1px "
                                "solid #5c5c5c;\n     height: 10px;\n     width: 8px;\n     margin: -5px "
                                "0;\n     border-radius: 3px;\n}\n\nQRadioButton {\n    color: "
                                "white;\n\toutline: none;\n}\n\nQCheckBox {\n\tcolor: white;\n}";

// One per process, GUI thread only: every page's menu reads the same global tour.
struct GlobalTour
{
    // Stays 0 until settings or the global Start button supply an index; intervalSeconds then
    // answers 20 seconds, and a slider given 0 stands at 1.
    int intervalIndex = 0;
    bool force = false;
    bool on = false;
    // Set by the first restoreState in the process, so later menus neither reload the settings nor
    // start the global tour again.
    bool loaded = false;
};
GlobalTour g_tour;

// The text must hold a place marker, which arg replaces with the seconds.
QString remainText(int seconds)
{
    return KVLanguage::text(kTextRemain).arg(seconds);
}

} // namespace

namespace Ui {

// The menu's form: a title over two tabs, the current page's tour and the global tour.
class ScreenSwitchCtrlMenu
{
public:
    // These pointers do not own the widgets: Qt's parent tree deletes them along with the menu.
    QLabel* titleLabel = nullptr;
    QTabWidget* mTabWidget = nullptr;
    QWidget* mSoleSwitchPage = nullptr;
    QRadioButton* mSoleIndependent = nullptr;
    QRadioButton* mSoleSyncGlobal = nullptr;
    QLabel* label_2 = nullptr;
    // The leading colons reach the menu class itself; inside this namespace the bare name means
    // the form.
    QLabel* soleTicks[::ScreenSwitchCtrlMenu::MaxIntervalIndex] = {};
    QSlider* mSoleSlider = nullptr;
    QPushButton* mSoleApply = nullptr;
    QPushButton* mSoleStop = nullptr;
    QWidget* mGlobalSwitchPage = nullptr;
    QLabel* label_8 = nullptr;
    QLabel* globalTicks[::ScreenSwitchCtrlMenu::MaxIntervalIndex] = {};
    QSlider* mGlobalSlider = nullptr;
    QCheckBox* mGlobalForceSync = nullptr;
    QPushButton* mGlobalApply = nullptr;
    QPushButton* mGlobalStop = nullptr;

    void setupUi(QFrame* menu)
    {
        menu->setObjectName(QStringLiteral("ScreenSwitchCtrlMenu"));
        menu->resize(331, 239);
        menu->setFrameShape(QFrame::StyledPanel);
        menu->setFrameShadow(QFrame::Raised);
        menu->setStyleSheet(QLatin1String(kStyleSheet));
        auto* box = new QVBoxLayout(menu);
        titleLabel = new QLabel(menu);
        box->addWidget(titleLabel);

        mTabWidget = new QTabWidget(menu);
        mTabWidget->setObjectName(QStringLiteral("mTabWidget"));
        box->addWidget(mTabWidget);

        mSoleSwitchPage = new QWidget;
        mSoleSwitchPage->setObjectName(QStringLiteral("mSoleSwitchPage"));
        auto* sole = new QVBoxLayout(mSoleSwitchPage);
        auto* modes = new QHBoxLayout;
        mSoleIndependent = new QRadioButton(mSoleSwitchPage);
        mSoleIndependent->setObjectName(QStringLiteral("mSoleIndependent"));
        mSoleSyncGlobal = new QRadioButton(mSoleSwitchPage);
        mSoleSyncGlobal->setObjectName(QStringLiteral("mSoleSyncGlobal"));
        modes->addWidget(mSoleIndependent);
        modes->addWidget(mSoleSyncGlobal);
        sole->addLayout(modes);
        label_2 = new QLabel(mSoleSwitchPage);
        label_2->setObjectName(QStringLiteral("label_2"));
        sole->addWidget(label_2);
        mSoleSlider = addSlider(mSoleSwitchPage, sole, soleTicks, QStringLiteral("mSoleSlider"));
        auto* soleButtons = new QHBoxLayout;
        mSoleApply = addButton(mSoleSwitchPage, soleButtons, QStringLiteral("mSoleApply"));
        mSoleStop = addButton(mSoleSwitchPage, soleButtons, QStringLiteral("mSoleStop"));
        sole->addLayout(soleButtons);
        // The tab titles stay empty until retranslate sets them by position, so the page's own
        // tour must remain tab 0 and the global tour tab 1.
        mTabWidget->addTab(mSoleSwitchPage, QString());

        mGlobalSwitchPage = new QWidget;
        mGlobalSwitchPage->setObjectName(QStringLiteral("mGlobalSwitchPage"));
        auto* global = new QVBoxLayout(mGlobalSwitchPage);
        label_8 = new QLabel(mGlobalSwitchPage);
        label_8->setObjectName(QStringLiteral("label_8"));
        global->addWidget(label_8);
        mGlobalSlider = addSlider(mGlobalSwitchPage, global, globalTicks, QStringLiteral("mGlobalSlider"));
        mGlobalForceSync = new QCheckBox(mGlobalSwitchPage);
        mGlobalForceSync->setObjectName(QStringLiteral("mGlobalForceSync"));
        global->addWidget(mGlobalForceSync);
        auto* globalButtons = new QHBoxLayout;
        mGlobalApply = addButton(mGlobalSwitchPage, globalButtons, QStringLiteral("mGlobalApply"));
        mGlobalStop = addButton(mGlobalSwitchPage, globalButtons, QStringLiteral("mGlobalStop"));
        global->addLayout(globalButtons);
        mTabWidget->addTab(mGlobalSwitchPage, QString());
        // The global tour's tab is the one in front at first.
        mTabWidget->setCurrentIndex(1);

        // In sync mode the page's own tour controls mean nothing.
        QObject::connect(mSoleSyncGlobal, &QRadioButton::toggled, mSoleSlider, &QWidget::setDisabled);
        // The same signal re-enables these controls when sync is unchecked, whether or not a tour
        // runs. setIndependent and showEvent then put the Stop button right.
        QObject::connect(mSoleSyncGlobal, &QRadioButton::toggled, mSoleApply, &QWidget::setDisabled);
        QObject::connect(mSoleSyncGlobal, &QRadioButton::toggled, mSoleStop, &QWidget::setDisabled);
    }

private:
    // Builds a row of tick labels with a slider below it. The caller's array must have room for
    // MaxIntervalIndex labels; label i belongs to interval index i + 1, so the first one stands
    // for index 1.
    static QSlider* addSlider(QWidget* page, QVBoxLayout* box, QLabel** ticks, const QString& name)
    {
        auto* row = new QHBoxLayout;
        for (int i = 0; i < ::ScreenSwitchCtrlMenu::MaxIntervalIndex; ++i) {
            ticks[i] = new QLabel(page);
            ticks[i]->setAlignment(Qt::AlignCenter);
            row->addWidget(ticks[i]);
        }
        box->addLayout(row);
        auto* slider = new QSlider(Qt::Horizontal, page);
        slider->setObjectName(name);
        // The slider pulls a value outside 1 to 5 to the nearest end, so setting it from an
        // unchecked index cannot push it out of range.
        slider->setRange(::ScreenSwitchCtrlMenu::MinIntervalIndex, ::ScreenSwitchCtrlMenu::MaxIntervalIndex);
        // A click beside the handle or a page key moves one interval at a time instead of Qt's
        // default of ten.
        slider->setPageStep(1);
        slider->setTickPosition(QSlider::TicksAbove);
        slider->setTickInterval(1);
        box->addWidget(slider);
        return slider;
    }

    static QPushButton* addButton(QWidget* page, QHBoxLayout* row, const QString& name)
    {
        auto* button = new QPushButton(page);
        button->setObjectName(name);
        button->setMaximumHeight(kButtonHeight);
        row->addWidget(button);
        return button;
    }
};

} // namespace Ui

ScreenSwitchCtrlMenu::ScreenSwitchCtrlMenu(QWidget* parent)
    : QFrame(parent)
    , ui(std::make_unique<Ui::ScreenSwitchCtrlMenu>())
{
    // The form has to exist before anything below, since the rest of the constructor works on its
    // widgets.
    ui->setupUi(this);
    setWindowFlags(Qt::Popup);
    m_distributor = Model_ServiceLocator::devMsgDistributor();
    m_timer = new QTimer(this);
    m_timer->setInterval(kTick);
    m_tabBar = ui->mTabWidget->tabBar();
    m_tabBar->setDrawBase(false);

    // From here the names set in setupUi are replaced. Both sliders share one name, as do both
    // radio buttons, so a single style rule by name covers the pair.
    setObjectName(QStringLiteral("screenSwitchCtrlMenu"));
    ui->mTabWidget->setObjectName(QStringLiteral("screenSwitchMenuTabWidget"));
    m_tabBar->setObjectName(QStringLiteral("screenSwitchMenuTabBar"));
    ui->mSoleSlider->setObjectName(QStringLiteral("screenSwitchSlider"));
    ui->mGlobalSlider->setObjectName(QStringLiteral("screenSwitchSlider"));
    ui->mSoleIndependent->setObjectName(QStringLiteral("screenSwitchRadioBox"));
    ui->mSoleSyncGlobal->setObjectName(QStringLiteral("screenSwitchRadioBox"));
    // The labels of the tab pages took their style sheet rules when the pages joined the menu,
    // under the form's name: the rules written for the names above (white labels on the dark
    // ground) reach them only once they are polished again. The toggles keep the look they have.
    for (QLabel* label : findChildren<QLabel*>()) {
        style()->unpolish(label);
        style()->polish(label);
    }

    m_intervalIndex = MinIntervalIndex;
    m_independent = true;
    m_running = false;
    // The start state is set before the toggled signals are connected to this class, so
    // setIndependent does not run and no countdown text is sent while the menu is being built.
    ui->mSoleIndependent->setChecked(true);
    ui->mSoleSlider->setValue(m_intervalIndex);
    ui->mSoleStop->setEnabled(false);
    ui->mGlobalStop->setEnabled(false);

    // Without a distributor the menu still offers the page's own tour; the global path simply gets
    // no signals.
    if (m_distributor) {
        connect(m_distributor, &DevMsgDistributor::multiScreenSwitchRequest, this,
            &ScreenSwitchCtrlMenu::processGlobalScreenSwitch);
        connect(m_distributor, &DevMsgDistributor::syncAllScreenSwitchRequest, this,
            &ScreenSwitchCtrlMenu::doSyncWithGlobal);
        connect(m_distributor, &DevMsgDistributor::screenSwitchRemainTick, this,
            &ScreenSwitchCtrlMenu::processGlobalRemainTicks);
    }
    // The timer is connected here but not started; startSoleTour does that.
    connect(m_timer, &QTimer::timeout, this, &ScreenSwitchCtrlMenu::processSoleScreenSwitch);
    connect(ui->mSoleApply, &QPushButton::clicked, this, &ScreenSwitchCtrlMenu::doSoleApplyBtnClicked);
    connect(ui->mSoleStop, &QPushButton::clicked, this, &ScreenSwitchCtrlMenu::doSoleStopBtnClicked);
    connect(ui->mGlobalApply, &QPushButton::clicked, this, &ScreenSwitchCtrlMenu::doGlobalApplyBtnClicked);
    connect(ui->mGlobalStop, &QPushButton::clicked, this, &ScreenSwitchCtrlMenu::doGlobalStopBtnClicked);
    connect(ui->mSoleIndependent, &QRadioButton::toggled, this, &ScreenSwitchCtrlMenu::setIndependent);
    connect(ui->mSoleSyncGlobal, &QRadioButton::toggled, this, &ScreenSwitchCtrlMenu::setSyncWithGlobal);

    // Comes last because the Start captions depend on m_running and on the global tour's state.
    retranslate();
}

// Defined here, where the form class is complete, because unique_ptr needs the full type to delete
// it and the header only declares it.
ScreenSwitchCtrlMenu::~ScreenSwitchCtrlMenu() = default;

// Index 4 reads entry 3 and gives 180 seconds; 0 is raised to 1 and gives 20, and 9 is lowered to
// 5 and gives 300.
int ScreenSwitchCtrlMenu::intervalSeconds(int index)
{
    return kIntervals[std::clamp(index, MinIntervalIndex, MaxIntervalIndex) - 1];
}

// This is the stored index, which may lie outside 1 to 5 when it came from the settings;
// intervalSeconds brings it into range.
int ScreenSwitchCtrlMenu::globalIntervalIndex()
{
    return g_tour.intervalIndex;
}

bool ScreenSwitchCtrlMenu::isForceSync()
{
    return g_tour.force;
}

bool ScreenSwitchCtrlMenu::isGlobalOn()
{
    return g_tour.on;
}

void ScreenSwitchCtrlMenu::retranslate()
{
    ui->titleLabel->setText(KVLanguage::text(kTextTitle));
    ui->mTabWidget->setTabText(0, KVLanguage::text(kTextSoleTab));
    ui->mTabWidget->setTabText(1, KVLanguage::text(kTextGlobalTab));
    ui->mSoleIndependent->setText(KVLanguage::text(kTextIndependent));
    ui->mSoleSyncGlobal->setText(KVLanguage::text(kTextSyncGlobal));
    ui->label_2->setText(KVLanguage::text(kTextInterval));
    ui->label_8->setText(KVLanguage::text(kTextInterval));
    for (int i = 0; i < MaxIntervalIndex; ++i) {
        ui->soleTicks[i]->setText(KVLanguage::text(kTickTexts[i]));
        ui->globalTicks[i]->setText(KVLanguage::text(kTickTexts[i]));
    }
    ui->mGlobalForceSync->setText(KVLanguage::text(kTextForceSync));
    ui->mSoleApply->setText(KVLanguage::text(m_running ? kTextRunning : kTextStart));
    ui->mSoleStop->setText(KVLanguage::text(kTextStop));
    ui->mGlobalApply->setText(KVLanguage::text(g_tour.on ? kTextRunning : kTextStart));
    ui->mGlobalStop->setText(KVLanguage::text(kTextStop));
}

// Saves m_intervalIndex rather than the slider's position, because in sync mode the slider shows
// the global interval.
void ScreenSwitchCtrlMenu::saveState(MainViewStatus& status) const
{
    status.autoSwitchInterval = m_intervalIndex;
    status.autoSwitchIndependent = m_independent ? 1 : 0;
    status.autoSwitchIsOn = m_running ? 1 : 0;
}

// Takes the page's saved state and, on the first call in the process, also loads the global tour
// and resumes it if it was on. An independent page that was running starts again with a full
// countdown, since the seconds left are not saved.
void ScreenSwitchCtrlMenu::restoreState(int intervalIndex, bool independent, bool running)
{
    if (!g_tour.loaded) {
        // Set before the settings are asked for, so if there are none the defaults stand and no
        // later menu tries again.
        g_tour.loaded = true;
        if (KVAppSettings* s = Model_ServiceLocator::appSettings()) {
            g_tour.intervalIndex = s->screenAutoSwitchInterval.intValue();
            g_tour.force = s->screenAutoSwitchForceSync.boolValue();
            g_tour.on = s->screenAutoSwitchIsOn.boolValue();
        }
        if (g_tour.on) {
            if (m_distributor)
                m_distributor->startScreenSwitch(intervalSeconds(g_tour.intervalIndex) * kTick);
            // Updates this menu alone; the others do the same when they are shown.
            showGlobalButtons();
        }
    }
    m_intervalIndex = intervalIndex;
    m_independent = independent;
    m_running = running;
    // For a following page the radio buttons are left as they are until showEvent checks the right
    // one. Until then m_independent by itself lets the distributor's ticks through.
    if (m_independent) {
        ui->mSoleIndependent->setChecked(true);
        if (m_running)
            startSoleTour();
    }
}

// Starts or restarts the countdown: starting a QTimer that is already active begins its period
// anew, so pressing Start during a tour gives the current screen a full interval again.
void ScreenSwitchCtrlMenu::startSoleTour()
{
    // The length is fixed here, so moving the slider changes nothing in a running tour until Start
    // is pressed.
    m_intervalSeconds = intervalSeconds(m_intervalIndex);
    m_remaining = m_intervalSeconds;
    m_timer->start();
    m_running = true;
    ui->mSoleApply->setText(KVLanguage::text(kTextRunning));
    ui->mSoleStop->setEnabled(true);
}

// The slider is read here and not while it moves. In independent mode a position that was never
// applied is lost at the next showing, when showEvent sets the slider back to m_intervalIndex.
void ScreenSwitchCtrlMenu::doSoleApplyBtnClicked()
{
    m_intervalIndex = ui->mSoleSlider->value();
    m_independent = ui->mSoleIndependent->isChecked();
    if (!m_independent)
        return;
    startSoleTour();
}

// With 20 seconds, the first tick sends 19 and the twentieth sends 0, asks for the next screen and
// refills the count to 20. The following tick sends 19 again, so screens change every 20 ticks and
// the text never shows 20.
void ScreenSwitchCtrlMenu::processSoleScreenSwitch()
{
    --m_remaining;
    emit updateRemainTicksRequest(remainText(m_remaining));
    if (m_remaining <= 0) {
        m_remaining = m_intervalSeconds;
        emit autoSwitchScreenRequest();
    }
}

// Stops the page's own tour but leaves the page independent and its interval unchanged. The empty
// text at the end tells the listener that there is no countdown to show.
void ScreenSwitchCtrlMenu::doSoleStopBtnClicked()
{
    if (!m_running)
        return;
    m_timer->stop();
    m_running = false;
    ui->mSoleApply->setText(KVLanguage::text(kTextStart));
    ui->mSoleStop->setEnabled(false);
    emit updateRemainTicksRequest(QString());
}

// Runs for both toggles of the radio button and acts only when it becomes checked. The slider goes
// back to the page's own interval, which sync mode had covered with the global one.
void ScreenSwitchCtrlMenu::setIndependent(bool on)
{
    if (!on)
        return;
    ui->mSoleIndependent->setChecked(true);
    ui->mSoleSlider->setValue(m_intervalIndex);
    m_independent = true;
    if (m_running) {
        ui->mSoleApply->setText(KVLanguage::text(kTextRunning));
        ui->mSoleStop->setEnabled(true);
    } else {
        // A page coming from sync had its own tour stopped there, so it waits for Start.
        // Unchecking the sync button has just enabled Stop, which is why it is disabled again
        // here.
        ui->mSoleApply->setText(KVLanguage::text(kTextStart));
        ui->mSoleStop->setEnabled(false);
        emit updateRemainTicksRequest(QString());
    }
}

// Reached from the radio button and from doSyncWithGlobal, so it must also work when the page
// already follows the global tour.
void ScreenSwitchCtrlMenu::setSyncWithGlobal(bool on)
{
    if (!on)
        return;
    // The own timer has to stop, or its ticks would send countdown texts and screen requests
    // alongside the distributor's.
    if (m_running) {
        m_timer->stop();
        m_running = false;
    }
    ui->mSoleSyncGlobal->setChecked(true);
    m_independent = false;
    // The page's own index stays for a later return to independent.
    ui->mSoleSlider->setValue(g_tour.intervalIndex);
    // No text is sent while the global tour runs; the distributor's next tick brings one.
    if (g_tour.on) {
        ui->mSoleApply->setText(KVLanguage::text(kTextRunning));
    } else {
        ui->mSoleApply->setText(KVLanguage::text(kTextStart));
        emit updateRemainTicksRequest(QString());
    }
}

// Saves the whole global record. Without settings the tour still works, but its state is not kept
// for the next start.
void ScreenSwitchCtrlMenu::writeGlobalSettings() const
{
    KVAppSettings* s = Model_ServiceLocator::appSettings();
    if (!s)
        return;
    s->screenAutoSwitchInterval.setIntValue(g_tour.intervalIndex);
    s->screenAutoSwitchForceSync.setBoolValue(g_tour.force);
    s->screenAutoSwitchIsOn.setBoolValue(g_tour.on);
}

void ScreenSwitchCtrlMenu::showGlobalButtons()
{
    ui->mGlobalApply->setText(KVLanguage::text(g_tour.on ? kTextRunning : kTextStart));
    ui->mGlobalStop->setEnabled(g_tour.on);
}

// Starts the global tour with the values of the second tab, or restarts it if it is already on.
// The record is filled first because the slots that answer the distributor read it; index 2, for
// example, is passed on as 40000 milliseconds.
void ScreenSwitchCtrlMenu::doGlobalApplyBtnClicked()
{
    g_tour.intervalIndex = ui->mGlobalSlider->value();
    g_tour.force = ui->mGlobalForceSync->isChecked();
    g_tour.on = true;
    writeGlobalSettings();
    if (m_distributor)
        m_distributor->startScreenSwitch(intervalSeconds(g_tour.intervalIndex) * kTick);
    showGlobalButtons();
}

// Stops the global tour for the whole process, though only this menu's buttons change at once. Its
// interval and force flag are kept and saved with it.
void ScreenSwitchCtrlMenu::doGlobalStopBtnClicked()
{
    if (!g_tour.on)
        return;
    if (m_distributor)
        m_distributor->stopScreenSwitch();
    g_tour.on = false;
    showGlobalButtons();
    // An independent page keeps its caption, which speaks of its own tour.
    if (!m_independent)
        ui->mSoleApply->setText(KVLanguage::text(kTextStart));
    writeGlobalSettings();
}

// With the force flag set, independent pages are switched to sync too and lose their running tour.
// Without it, only pages that already follow are refreshed.
void ScreenSwitchCtrlMenu::doSyncWithGlobal()
{
    if (!m_independent || g_tour.force)
        setSyncWithGlobal(true);
}

// The distributor's signal reaches every connected menu, so an independent page has to ignore it
// here to keep to its own countdown.
void ScreenSwitchCtrlMenu::processGlobalScreenSwitch()
{
    if (!m_independent)
        emit autoSwitchScreenRequest();
}

void ScreenSwitchCtrlMenu::processGlobalRemainTicks(int remain)
{
    if (m_independent)
        return;
    // A negative count means there is nothing to show and becomes an empty text, while 0 is still
    // shown as a number.
    emit updateRemainTicksRequest(remain < 0 ? QString() : remainText(remain));
}

// Brings the controls into line with the page's state and the global record, which another page's
// menu may have changed since the last showing.
void ScreenSwitchCtrlMenu::showEvent(QShowEvent* event)
{
    ui->mGlobalSlider->setValue(g_tour.intervalIndex);
    ui->mGlobalForceSync->setChecked(g_tour.force);
    showGlobalButtons();
    ui->mSoleSlider->setValue(m_intervalIndex);
    // Checking one radio button unchecks the other, whose slot then does nothing.
    if (m_independent)
        ui->mSoleIndependent->setChecked(true);
    else
        ui->mSoleSyncGlobal->setChecked(true);
    // The slots above run only if a radio button really changed, so captions and slider are set
    // again here for the case where it was already checked.
    if (m_independent) {
        ui->mSoleApply->setText(KVLanguage::text(m_running ? kTextRunning : kTextStart));
        ui->mSoleStop->setEnabled(m_running);
    } else {
        // Stop is left alone, because checking the sync button has disabled it through the
        // connections made in setupUi.
        ui->mSoleApply->setText(KVLanguage::text(g_tour.on ? kTextRunning : kTextStart));
        ui->mSoleSlider->setValue(g_tour.intervalIndex);
    }
    QFrame::showEvent(event);
}
