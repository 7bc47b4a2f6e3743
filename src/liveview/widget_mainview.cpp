/*
 * Runs the live view page: a device tree on the left, the tile grid beside it and a bar of buttons
 * below. Tree clicks, double clicks and menu actions arrive in slots that read the tree's current
 * item, check device state and user rights, and then act on the grid, the channel or the device
 * library. The grid reports back by signals, which refresh the tree selection and the bar. A
 * preview is looked up by channel through PreviewRegistry, so a tile may turn out to belong to a
 * grid other than this page's own.
 */
#include "liveview/widget_mainview.h"

#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/kvchangepwdopener.h"
#include "devices/kvdevice.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupchanneltable.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupsmodel.h"
#include "liveview/kvvideoscreen.h"
#include "liveview/kvvideoscreenlayout.h"
#include "liveview/kvvideoscreenlayoutmanager.h"
#include "liveview/mainviewtree.h"
#include "liveview/previewregistry.h"
#include "liveview/previewvideo.h"
#include "liveview/previewvideoframe.h"
#include "liveview/videocontrolbarmanager.h"
#include "liveview/widget_mainview_date.h"
#include "liveview/widget_mainview_layoutmenu.h"
#include "mainwindow/mainviewstatus.h"
#include "mainwindow/screenswitchctrlmenu.h"
#include "platform/adapter/kvdeviceevent.h"
#include "platform/adapter/qkvadapterconstants.h"
#include "platform/adapter/qkvadapterrecords.h"
#include "platform/adapter/qkvosadapter.h"
#include "users/kvcuruserright.h"
#include "widgets/kvitemdelegate.h"
#include "widgets/model_msghelper.h"

#include <QAction>
#include <QDateTime>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstring>

namespace {

Q_LOGGING_CATEGORY(lcMainViewPage, "kv.liveview.page")

constexpr int kTalkEventType = QEvent::User + 11; // 1011
// The one talk event code that customEvent acts on; talk events with another code are dropped
// there.
constexpr int kTalkEndedByDevice = 350;

// These values are stored as they are in the channel's StreamType and handed to the running
// preview.
enum StreamKind { MainStreamKind = 0, SubStreamKind = 1, MobileStreamKind = 2 };
// Tested against the capability word of a channel's status entry. A word of 0x6 offers both extra
// streams, 0x2 only the sub stream; the main stream has no bit here because it is not checked.
constexpr quint32 kSubStreamBit = 0x2;
constexpr quint32 kMobileStreamBit = 0x4;
constexpr int kDeviceKindWithStatusTable = 3;

constexpr int kDateTimeParam = 524;
constexpr int kDateTimeSize = 88;
// The shorter form of the date and time record. setDeviceTime uses it whenever the size word that
// comes back is not 88.
constexpr int kDateTimeOldSize = 72;
constexpr int kDateTimeBlock = 44; // the part after the size word

constexpr int kTextDeviceNotLoggedIn = 1036;
constexpr int kTextStreamNotStored = 1037;
constexpr int kTextNoMobileStream = 1779;
constexpr int kTextNoSubStream = 1780;
constexpr int kTextTimeSet = 645;
constexpr int kTextTimeNotSet = 1768;
constexpr int kTextTalkNotStarted = 9761;
constexpr int kTextInfo = 1032;

// The tile counts of layouts 0 to 16; the 128-tile layout is the one past them.
const QList<int> kTilesPerLayout = { 1, 4, 6, 8, 9, 10, 10, 13, 13, 14, 16, 17, 19, 22, 25, 32, 64 };
constexpr int kLargestLayout = 17;

// The function-local static is built on first use and shared by every page in the process. It
// holds an empty function until an opener is installed, so callers test it before calling.
Widget_MainView::RemoteConfigOpener& remoteConfigOpener()
{
    static Widget_MainView::RemoteConfigOpener opener;
    return opener;
}

std::function<void()>& devicePageOpener()
{
    static std::function<void()> opener;
    return opener;
}

KVCurUserRight* rights()
{
    return Model_ServiceLocator::curUserRight();
}

// The grid that shows a tile.
KVVideoScreen* gridOf(QWidget* widget)
{
    // The search starts with the widget itself and climbs its parents. A null widget, or one that
    // is not inside a grid, gives null.
    for (QObject* o = widget; o; o = o->parent()) {
        if (auto* grid = qobject_cast<KVVideoScreen*>(o))
            return grid;
    }
    return nullptr;
}

// Null means that the channel is not on display: the channel is null, it has no preview, or its
// preview has no frame.
PreviewVideoFrame* frameShowing(KVGroupChannel* channel)
{
    PreviewVideo* video = channel ? PreviewRegistry::findPreview(channel) : nullptr;
    return video ? video->videoFrame() : nullptr;
}

} // namespace

Widget_MainView::Widget_MainView(QWidget* parent)
    : QFrame(parent)
    , m_pParentWindow(parent)
    , m_layoutIndex(1)
{
    // Neither menu is given a parent here, so the destructor deletes both.
    m_pLayoutMenu = new Widget_MainView_LayoutMenu;
    m_pScreenSwitchMenu = new ScreenSwitchCtrlMenu(nullptr);
    setObjectName(QStringLiteral("mainview"));
    // The form comes first because the grid is created inside its stacked widget and the
    // connections below need its buttons.
    buildForm();
    m_tilesPerLayout = kTilesPerLayout;
    setAcceptDrops(true);

    m_pVideoScreen = new KVVideoScreen(m_pStackedWidget);
    m_pStackedWidget->addWidget(m_pVideoScreen);
    // The starting index 1 is the four-tile entry of kTilesPerLayout. An index the manager does
    // not know gives null, and the grid then keeps the layout it was built with.
    if (KVVideoScreenLayout* layout = KVVideoScreenLayoutManager::instance()->layoutAt(m_layoutIndex))
        m_pVideoScreen->setLayout(*layout);

    // These stay disabled until doCurVideoStatusChanged hears of a tile that has both a channel
    // and a preview.
    m_pBtnRecording->setEnabled(false);
    m_pBtnCapture->setEnabled(false);
    m_pBtnVolume->setEnabled(false);
    m_pVideoModeSwitch->hide();

    // Buttons that concern only the grid are wired straight to it. Those that need the page's own
    // state, such as the layout index, a popup's position or the sound icon, go through a slot of
    // the page.
    connect(
        m_pVideoModeSwitch, &QToolButton::clicked, m_pVideoScreen, &KVVideoScreen::doVideoModeSwicthClicked);
    connect(m_pBtnFullScreen, &QToolButton::clicked, m_pVideoScreen, &KVVideoScreen::dofullOrRestoreScreen);
    connect(m_pBtnLayout, &QToolButton::clicked, this, &Widget_MainView::showLayoutMenu);
    connect(m_pBtnStopAll, &QToolButton::clicked, m_pVideoScreen, &KVVideoScreen::stopAllPreview);
    connect(m_pBtnRecording, &QToolButton::clicked, m_pVideoScreen, &KVVideoScreen::startOrStopRecord);
    connect(m_pBtnCapture, &QToolButton::clicked, m_pVideoScreen, &KVVideoScreen::startCapture);
    connect(m_pBtnPrve, &QToolButton::clicked, m_pVideoScreen, &KVVideoScreen::lastScreenPage);
    connect(m_pBtnNext, &QToolButton::clicked, m_pVideoScreen, &KVVideoScreen::nextScreenPage);
    connect(m_pBtnAutoSwitchScreen, &QToolButton::clicked, this, &Widget_MainView::showScreenAutoSwitchMenu);
    connect(m_pBtnVolume, &QToolButton::clicked, this, &Widget_MainView::doSoundButtonClicked);
    connect(m_pBtnShow, &QPushButton::clicked, this, &Widget_MainView::showGroupList);
    connect(m_pLayoutMenu, &Widget_MainView_LayoutMenu::currentIndexChanged, this,
        &Widget_MainView::switchScreenLayout);
    connect(
        m_pVideoScreen, &KVVideoScreen::syncGroupTreeRequest, this, &Widget_MainView::doSyncCurrentTreeIndex);
    connect(m_pVideoScreen, &KVVideoScreen::curVideoStatusChanged, this,
        &Widget_MainView::doCurVideoStatusChanged);
    connect(m_pVideoScreen, &KVVideoScreen::updatePageInfoRequest, mInfoLabel, &QLabel::setText);
    // Automatic switching uses the same grid slot as the Next button, so both turn pages in the
    // same way.
    connect(m_pScreenSwitchMenu, &ScreenSwitchCtrlMenu::autoSwitchScreenRequest, m_pVideoScreen,
        &KVVideoScreen::nextScreenPage);
    connect(m_pScreenSwitchMenu, &ScreenSwitchCtrlMenu::updateRemainTicksRequest, mRemainTicksLabel,
        &QLabel::setText);
    connectTree();

    m_pVideoModeSwitch->setToolTip(KVLanguage::text(1821));
    m_pBtnFullScreen->setToolTip(KVLanguage::text(1023));
    m_pBtnLayout->setToolTip(KVLanguage::text(1024));
    m_pBtnStopAll->setToolTip(KVLanguage::text(1025));
    m_pBtnRecording->setToolTip(KVLanguage::text(1026));
    m_pBtnCapture->setToolTip(KVLanguage::text(1027));
    m_pBtnPrve->setToolTip(KVLanguage::text(1028));
    m_pBtnNext->setToolTip(KVLanguage::text(1029));
    m_pBtnAutoSwitchScreen->setToolTip(KVLanguage::text(1030));
    m_pBtnVolume->setToolTip(KVLanguage::text(1031));
    mInfoLabel->setText(KVLanguage::text(kTextInfo));
}

Widget_MainView::~Widget_MainView()
{
    // A talk sends its events to the page that started it: the page's talks end with it.
    for (const QPointer<KVGroupDevice>& groupDevice : std::as_const(m_talkDevices)) {
        // The QPointer is null if the placement has been destroyed meanwhile.
        KVDevice* device = groupDevice ? groupDevice->device() : nullptr;
        // The handle must be among those this page started: a device's talk may have been started
        // by another page, and that one is left running. stopTalk shortens m_startedTalks but not
        // m_talkDevices, so this loop's list does not change under it.
        if (device && device->talkHandle && m_startedTalks.contains(device->talkHandle))
            stopTalk(groupDevice);
    }
    delete m_pLayoutMenu;
    delete m_pScreenSwitchMenu;
}

// Builds the widgets only; signals are connected later by the constructor. The upper row takes all
// spare height and the bar below keeps its fixed 60 pixels.
void Widget_MainView::buildForm()
{
    resize(712, 581);
    auto* box = new QVBoxLayout(this);
    box->setSpacing(0);
    box->setContentsMargins(0, 0, 0, 0);

    auto* top = new QHBoxLayout;
    top->setSpacing(0);
    m_pGroupTree = new MainViewTree(this);
    m_pGroupTree->setObjectName(QStringLiteral("m_pGroupTree"));
    m_pGroupTree->setIconSize(QSize(25, 25));
    m_pGroupTree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pGroupTree->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_pGroupTree->setAnimated(true);
    m_pGroupTree->setItemsExpandable(true);
    m_pGroupTree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_pGroupTree->setHeaderHidden(true);
    m_pGroupTree->setFocusPolicy(Qt::NoFocus);
    m_pGroupTree->setItemDelegate(new KvItemDelegate(m_pGroupTree));
    // Without a model the tree stays empty; the methods that read the current item test for the
    // missing model as well.
    if (KVGroupsModel* model = Model_ServiceLocator::groupsModel())
        m_pGroupTree->setModel(model);
    top->addWidget(m_pGroupTree);
    m_pBtnShow = new QPushButton(this);
    m_pBtnShow->setMaximumWidth(10);
    m_pBtnShow->setIconSize(QSize(8, 8));
    m_pBtnShow->setIcon(QIcon(Model_ServiceLocator::iconPath(QStringLiteral("hide"))));
    m_pBtnShow->setObjectName(QStringLiteral("showorhide"));
    top->addWidget(m_pBtnShow);
    m_pStackedWidget = new QStackedWidget(this);
    m_pStackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    top->addWidget(m_pStackedWidget, 1);
    box->addLayout(top, 1);

    m_pControlBar = new QFrame(this);
    m_pControlBar->setObjectName(QStringLiteral("m_pControlBar"));
    m_pControlBar->setFixedHeight(60);
    m_pControlBar->setFrameShape(QFrame::StyledPanel);
    m_pControlBar->setFrameShadow(QFrame::Raised);
    m_pControlBar->setAutoFillBackground(true);
    auto* bar = new QHBoxLayout(m_pControlBar);
    bar->setSpacing(12);
    // This expanding spacer and the one at the end share the spare width, which keeps the buttons
    // away from both edges.
    bar->addItem(new QSpacerItem(224, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    const QSize large(32, 28);
    const QSize small(24, 24);
    m_pVideoModeSwitch = addToolButton(QStringLiteral("m_pVideoModeSwitch"), "playback-record", small);
    m_pBtnFullScreen = addToolButton(QStringLiteral("m_pBtnFullScreen"), "mainview-fullscreen", large);
    m_pBtnLayout = addToolButton(QStringLiteral("m_pBtnLayout"), "mainview-layout1", large);
    m_pBtnStopAll = addToolButton(QStringLiteral("m_pBtnStopAll"), "mainview-stop", large);
    m_pBtnRecording = addToolButton(QStringLiteral("m_pBtnRecording"), "playback-record", large);
    m_pBtnCapture = addToolButton(QStringLiteral("m_pBtnCapture"), "playback-capture", large);
    m_pBtnPrve = addToolButton(QStringLiteral("m_pBtnPrve"), "playback-back-show", large);
    m_pBtnNext = addToolButton(QStringLiteral("m_pBtnNext"), "playback-forward-show", large);
    m_pBtnAutoSwitchScreen
        = addToolButton(QStringLiteral("m_pBtnAutoSwitchScreen"), "auto-switch-screen", small);
    m_pBtnVolume = addToolButton(QStringLiteral("m_pBtnVolume"), "playback-sound_off", large);
    for (QToolButton* button : { m_pVideoModeSwitch, m_pBtnFullScreen, m_pBtnLayout, m_pBtnStopAll,
             m_pBtnRecording, m_pBtnCapture, m_pBtnPrve, m_pBtnNext, m_pBtnAutoSwitchScreen, m_pBtnVolume })
        bar->addWidget(button);
    bar->addItem(new QSpacerItem(20, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    mRemainTicksLabel = new QLabel(m_pControlBar);
    mRemainTicksLabel->setObjectName(QStringLiteral("mRemainTicksLabel"));
    mRemainTicksLabel->setStyleSheet(
        QStringLiteral("QLabel {\t\n\tcolor: rgb(255, 228, 20);\n\tfont: 75 11pt \"Century\";\n}"));
    bar->addWidget(mRemainTicksLabel);
    bar->addItem(new QSpacerItem(20, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    mInfoLabel = new QLabel(m_pControlBar);
    mInfoLabel->setObjectName(QStringLiteral("mInfoLabel"));
    mInfoLabel->setStyleSheet(
        QStringLiteral("QLabel {\n\tcolor: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                       "stop:0 #d0d0d0, stop:1 #909090);\n\tfont: 75 11pt \"Century\";\n}"));
    bar->addWidget(mInfoLabel);
    bar->addItem(new QSpacerItem(100, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    box->addWidget(m_pControlBar);

    m_pDate = new Widget_MainView_Date;
    // Position 0 puts the date to the left of the leading spacer. Adding it to the layout also
    // gives it the bar as its parent, so it is deleted with the bar.
    bar->insertWidget(0, m_pDate);
}

// The name passed in survives only in the formName property, because the object name is replaced
// by one common to all these buttons. Looking up a button by a name such as m_pBtnLayout has to go
// through that property. The caller adds the button to the layout.
QToolButton* Widget_MainView::addToolButton(const QString& name, const char* icon, const QSize& iconSize)
{
    auto* button = new QToolButton(m_pControlBar);
    button->setObjectName(name);
    button->setIconSize(iconSize);
    button->setIcon(QIcon(Model_ServiceLocator::iconPath(QLatin1String(icon))));
    // The name the application style sheet draws the bar's buttons by.
    button->setObjectName(QStringLiteral("controlbutton"));
    button->setProperty("formName", name);
    return button;
}

// Needs the tree and its actions, so it runs after buildForm.
void Widget_MainView::connectTree()
{
    MainViewTree* tree = m_pGroupTree;
    connect(tree, &QTreeView::doubleClicked, this, &Widget_MainView::doTreeItemDoubleClicked);
    connect(tree, &QTreeView::clicked, this, &Widget_MainView::syncCurrentVideo);
    // The parameter type selects the overload without arguments where a slot such as mainStream
    // also has one taking a channel. The inner lambda drops the checked flag that triggered
    // carries.
    auto on = [this, tree](MainViewTree::Entry entry, void (Widget_MainView::*slot)()) {
        connect(tree->action(entry), &QAction::triggered, this, [this, slot] { (this->*slot)(); });
    };
    on(MainViewTree::GroupMainStreamAll, &Widget_MainView::mainStreamAll);
    on(MainViewTree::GroupSubStreamAll, &Widget_MainView::subStreamAll);
    on(MainViewTree::GroupDeviceTime, &Widget_MainView::setDevTimeAll);
    on(MainViewTree::DeviceOpenAll, &Widget_MainView::openAllChannel);
    on(MainViewTree::DeviceCloseAll, &Widget_MainView::closeAllChannel);
    on(MainViewTree::DeviceMainStreamAll, &Widget_MainView::mainStreamAll1);
    on(MainViewTree::DeviceSubStreamAll, &Widget_MainView::subStreamAll1);
    on(MainViewTree::DeviceMobileStreamAll, &Widget_MainView::mobileStreamAll1);
    on(MainViewTree::DeviceRemoteConfig, &Widget_MainView::remoteConfig);
    // The opener is looked up at each click, so it may be installed after the page was built.
    connect(tree->action(MainViewTree::DeviceManagement), &QAction::triggered, this, [] {
        if (devicePageOpener())
            devicePageOpener()();
    });
    on(MainViewTree::ChannelMainStream, &Widget_MainView::mainStream);
    on(MainViewTree::ChannelSubStream, &Widget_MainView::subStream);
    on(MainViewTree::ChannelMobileStream, &Widget_MainView::mobileStream);
    // These two are connected directly because their slots take the checked flag: subscribeAlarm
    // uses it as the wanted state, while devDualTalk ignores it and goes by the device's talk
    // handle.
    connect(tree->action(MainViewTree::DeviceAlarmSubscription), &QAction::triggered, this,
        &Widget_MainView::subscribeAlarm);
    connect(tree->action(MainViewTree::DeviceTalk), &QAction::triggered, this, &Widget_MainView::devDualTalk);
}

// Replaces the opener for all pages at once; passing an empty function removes it again.
void Widget_MainView::setRemoteConfigOpener(RemoteConfigOpener opener)
{
    remoteConfigOpener() = std::move(opener);
}

void Widget_MainView::setDevicePageOpener(std::function<void()> opener)
{
    devicePageOpener() = std::move(opener);
}

// Returns the first layout with enough tiles, which works because the counts never decrease. Five
// channels give index 2 with 6 tiles, 10 give index 5 rather than 6, and 65 run past the list and
// give 17. Zero channels give index 0.
int Widget_MainView::layoutForChannelCount(int channels)
{
    for (int i = 0; i < kTilesPerLayout.size(); ++i) {
        if (kTilesPerLayout.at(i) >= channels)
            return i;
    }
    return kLargestLayout;
}

// Takes a language text number, not the text itself. Without a message helper the message is
// dropped silently.
void Widget_MainView::showMessage(int textNumber)
{
    if (Model_MsgHelper* helper = Model_ServiceLocator::msgHelper())
        helper->showMessage(KVLanguage::text(textNumber));
}

// --- View state ---------------------------------------------------------------------------------

MainViewStatus Widget_MainView::saveViewState() const
{
    // The state is gathered from three owners: the page knows the layout index, the grid its
    // tiles, and the switch menu its interval and flags. restoreViewState hands the parts back to
    // the same three.
    MainViewStatus status;
    status.screenIndex = m_layoutIndex;
    m_pVideoScreen->collectTileState(status);
    m_pScreenSwitchMenu->saveState(status);
    return status;
}

void Widget_MainView::restoreViewState(const MainViewStatus& status)
{
    // A layout file edited by hand may name no layout: the page keeps its own then.
    KVVideoScreenLayout* layout = KVVideoScreenLayoutManager::instance()->layoutAt(status.screenIndex);
    // The index changes only together with the grid's layout, so that a later saveViewState does
    // not store an index that was never applied.
    if (layout)
        m_layoutIndex = status.screenIndex;
    hideControlBar();
    if (layout)
        m_pVideoScreen->setLayout(*layout);
    // The tiles are restored after the layout is set, so their state meets the arrangement it was
    // saved with. If the layout was unknown, it is applied to the current one.
    m_pVideoScreen->restoreTileState(status);
    m_pScreenSwitchMenu->restoreState(
        status.autoSwitchInterval, status.autoSwitchIndependent != 0, status.autoSwitchIsOn != 0);
}

bool Widget_MainView::hasOpenedVideo() const
{
    return m_pVideoScreen->getOpenedVideoCount() != 0;
}

void Widget_MainView::stopAllPreview()
{
    m_pVideoScreen->stopAllPreview();
}

// --- The distributor's view of the page ------------------------------------------------------

QVector<KVLiveTile*> Widget_MainView::liveTiles() const
{
    QVector<KVLiveTile*> tiles;
    // Frames without a preview are left out, so a position in the result is not a tile number.
    for (PreviewVideoFrame* frame : m_pVideoScreen->videos()) {
        if (frame && frame->previewVideo())
            tiles << frame->previewVideo();
    }
    return tiles;
}

void Widget_MainView::hideControlBar()
{
    m_pVideoScreen->controlBarManager()->hideControlBar();
}

void Widget_MainView::updatePageInfo()
{
    m_pVideoScreen->updatePageInfo();
}

void Widget_MainView::syncGroupTree()
{
    m_pVideoScreen->syncGroupTree();
}

// Without a channel and preview in the selected tile the icon stays as it is;
// doCurVideoStatusChanged is what puts it back to the sound-off picture.
void Widget_MainView::updateSoundButton()
{
    PreviewVideoFrame* frame = m_pVideoScreen->selectedVideo();
    if (!frame || !frame->channel() || !frame->previewVideo())
        return;
    m_pBtnVolume->setIcon(QIcon(Model_ServiceLocator::iconPath(frame->previewVideo()->isSoundOn()
            ? QStringLiteral("playback-sound_on")
            : QStringLiteral("playback-sound_off"))));
}

// --- Popups and the tree ------------------------------------------------------------------------

void Widget_MainView::showPopupAbove(QWidget* popup, QToolButton* button, int width, int height)
{
    // The button's geometry is relative to the control bar, hence the mapping through the bar. The
    // popup's lower edge lands on the button's top edge: with the button at screen height 700 and
    // a popup 140 high, the popup starts at 560.
    const QPoint corner = m_pControlBar->mapToGlobal(button->geometry().topLeft());
    popup->setGeometry(corner.x(), corner.y() - height, width, height);
    popup->show();
}

void Widget_MainView::showLayoutMenu()
{
    showPopupAbove(m_pLayoutMenu, m_pBtnLayout, 255, 140);
}

void Widget_MainView::showScreenAutoSwitchMenu()
{
    showPopupAbove(m_pScreenSwitchMenu, m_pBtnAutoSwitchScreen, 325, 250);
}

// An index without a layout changes nothing. The control bar is hidden first because it lies over
// a tile that the new layout may move or resize.
void Widget_MainView::switchScreenLayout(int index)
{
    KVVideoScreenLayout* layout = KVVideoScreenLayoutManager::instance()->layoutAt(index);
    if (!layout)
        return;
    hideControlBar();
    m_layoutIndex = index;
    m_pVideoScreen->setLayout(*layout);
}

void Widget_MainView::showGroupList()
{
    // isHidden reports the tree's own setting, whereas isVisible would also be false while the
    // page itself is not shown. The icon names the next action, so hiding the tree sets the show
    // icon.
    const bool shown = !m_pGroupTree->isHidden();
    m_pGroupTree->setVisible(!shown);
    m_pBtnShow->setIcon(
        QIcon(Model_ServiceLocator::iconPath(shown ? QStringLiteral("show") : QStringLiteral("hide"))));
}

QModelIndex Widget_MainView::currentIndex() const
{
    return m_pGroupTree->currentIndex();
}

// Gives OBJECT_INVALID without a model. The menu slots check this type before they use the current
// item.
int Widget_MainView::currentType() const
{
    KVGroupsModel* model = Model_ServiceLocator::groupsModel();
    return model ? model->itemType(currentIndex()) : OBJECT_INVALID;
}

QObject* Widget_MainView::currentItem() const
{
    KVGroupsModel* model = Model_ServiceLocator::groupsModel();
    return model ? model->itemFromIndex(currentIndex()) : nullptr;
}

// Null for a group or channel node, so callers need only this one check to know that a device is
// current.
KVGroupDevice* Widget_MainView::currentGroupDevice() const
{
    return currentType() == OBJECT_GROUP_DEVICE ? qobject_cast<KVGroupDevice*>(currentItem()) : nullptr;
}

// Only channel nodes react. A channel already on display is enlarged or restored where it is; any
// other is opened in this page's grid once the login and password checks pass.
void Widget_MainView::doTreeItemDoubleClicked(const QModelIndex& index)
{
    KVGroupsModel* model = Model_ServiceLocator::groupsModel();
    if (!model || model->itemType(index) != OBJECT_CHANNEL)
        return;
    auto* channel = qobject_cast<KVGroupChannel*>(model->itemFromIndex(index));
    auto* groupDevice = channel ? qobject_cast<KVGroupDevice*>(channel->parent()) : nullptr;
    if (!groupDevice || !groupDevice->device())
        return;
    // The operator is told why the channel does not open.
    if (groupDevice->device()->status() != DEV_LOGIN) {
        showMessage(kTextDeviceNotLoggedIn);
        return;
    }
    // The same check guards openAllChannel, subscribeAlarm and remoteConfig, each time after the
    // login test.
    if (!KVChangePwdOpener::clearToOpen(groupDevice->device(), KVChangePwdOpener::LiveViewTexts))
        return;
    // Opening it again would ask for a second preview of the same channel, so the double click
    // toggles the size of the existing tile instead. The tile's own grid is used, which need not
    // be this page's.
    if (PreviewVideoFrame* frame = frameShowing(channel)) {
        if (KVVideoScreen* grid = gridOf(frame)) {
            grid->controlBarManager()->hideControlBar();
            grid->maxmizeOrRestoreVideo();
        }
        return;
    }
    m_pVideoScreen->openChannel(channel);
    // Whether the open worked is read back from the registry; the bar is refreshed only if the
    // channel now has a frame.
    if (frameShowing(channel))
        doCurVideoStatusChanged(m_pVideoScreen->selectedVideo());
}

// Carries a click in the tree over to the tiles. A node that is not a channel, or a channel that
// is not on display, clears the selection in this page's grid.
void Widget_MainView::syncCurrentVideo(const QModelIndex& index)
{
    KVGroupsModel* model = Model_ServiceLocator::groupsModel();
    if (!model || model->itemType(index) != OBJECT_CHANNEL) {
        m_pVideoScreen->setSelectedVideo(nullptr);
        return;
    }
    auto* channel = qobject_cast<KVGroupChannel*>(model->itemFromIndex(index));
    PreviewVideoFrame* frame = frameShowing(channel);
    KVVideoScreen* grid = frame ? gridOf(frame) : nullptr;
    if (!grid) {
        m_pVideoScreen->setSelectedVideo(nullptr);
        hideControlBar();
        return;
    }
    if (grid == m_pVideoScreen) {
        m_pVideoScreen->setSelectedVideo(frame);
        hideControlBar();
        return;
    }
    // The tile is in another grid, so this page's selection is cleared first; otherwise a tile
    // here would stay selected beside the one clicked. The control bars of both grids are hidden.
    m_pVideoScreen->setSelectedVideo(nullptr);
    grid->setSelectedVideo(frame);
    hideControlBar();
    grid->controlBarManager()->hideControlBar();
}

// The opposite direction to syncCurrentVideo. Setting the current index in code does not emit the
// tree's clicked signal, so the two do not call each other in a loop.
void Widget_MainView::doSyncCurrentTreeIndex(const QModelIndex& index)
{
    if (index.row() >= 0 && index.column() >= 0 && index.model()) {
        m_pGroupTree->setCurrentIndex(index);
        m_pGroupTree->scrollTo(index);
    } else {
        // This removes the highlight but leaves the tree's current index alone, so currentIndex
        // can still name the earlier node.
        m_pGroupTree->clearSelection();
    }
}

// Brings the bar in line with the tile it is given. A null frame, an empty one or one without a
// preview puts every button handled here into its disabled, idle look and closes the PTZ panel.
void Widget_MainView::doCurVideoStatusChanged(PreviewVideoFrame* frame)
{
    KVGroupChannel* channel = frame ? frame->channel() : nullptr;
    PreviewVideo* video = frame ? frame->previewVideo() : nullptr;
    if (!channel || !video) {
        m_pVideoScreen->controlBarManager()->hidePtzPanel();
        m_pBtnCapture->setEnabled(false);
        m_pBtnRecording->setEnabled(false);
        m_pBtnRecording->setIcon(QIcon(Model_ServiceLocator::iconPath(QStringLiteral("playback-record"))));
        m_pBtnVolume->setIcon(QIcon(Model_ServiceLocator::iconPath(QStringLiteral("playback-sound_off"))));
        m_pBtnVolume->setEnabled(false);
        return;
    }
    KVCurUserRight* right = rights();
    // Capture and recording depend on the user's rights for this very channel, and a missing
    // rights object counts as no right. The volume button needs no right.
    m_pBtnCapture->setEnabled(right && right->canCapture(channel));
    m_pBtnRecording->setEnabled(right && right->canRecord(channel));
    m_pBtnVolume->setEnabled(true);
    m_pBtnVolume->setIcon(QIcon(Model_ServiceLocator::iconPath(
        video->isSoundOn() ? QStringLiteral("playback-sound_on") : QStringLiteral("playback-sound_off"))));
    m_pBtnRecording->setIcon(QIcon(Model_ServiceLocator::iconPath(
        video->isRecording() ? QStringLiteral("playback-record_r") : QStringLiteral("playback-record"))));
    // The open PTZ panel follows the selected tile, so it must not stay up when the selection
    // moves to a channel the user may not control.
    if (!right || !right->canPTZControl(channel))
        m_pVideoScreen->controlBarManager()->hidePtzPanel();
}

void Widget_MainView::doSoundButtonClicked()
{
    hideControlBar();
    PreviewVideoFrame* frame = m_pVideoScreen->selectedVideo();
    if (!frame || !frame->channel())
        return;
    // The sound is toggled before the icon is refreshed, because updateSoundButton reads the new
    // state from the preview.
    frame->toggleSound();
    updateSoundButton();
}

// --- Opening and closing a device's channels ----------------------------------------------------

void Widget_MainView::openAllChannel()
{
    // A null device stands for the one that is current in the tree.
    openAllChannel(nullptr, QModelIndex());
}

// Opens all channels of one device. A device that is not logged in is passed over without a
// message, unlike a double click on one of its channels.
void Widget_MainView::openAllChannel(KVGroupDevice* groupDevice, const QModelIndex& index)
{
    if (!groupDevice)
        groupDevice = currentGroupDevice();
    if (!groupDevice || groupDevice->deviceStatus() != DEV_LOGIN || !groupDevice->device())
        return;
    if (!KVChangePwdOpener::clearToOpen(groupDevice->device(), KVChangePwdOpener::LiveViewTexts))
        return;
    // The layout is chosen before the channels are opened so that there are enough tiles for them.
    // A device with 16 channels gets index 10 with exactly 16 tiles, one with 20 gets index 13
    // with 22.
    switchScreenLayout(layoutForChannelCount(int(groupDevice->channels().size())));
    m_pVideoScreen->openDeviceRequest(groupDevice, QModelIndex());
    Q_UNUSED(index);
}

void Widget_MainView::closeAllChannel()
{
    KVGroupDevice* groupDevice = currentGroupDevice();
    if (!groupDevice)
        return;
    // Each tile is found by its channel, so previews in other grids are stopped too. Channels that
    // are not on display are skipped, and the layout stays as it is.
    for (KVGroupChannel* channel : groupDevice->channels()) {
        if (PreviewVideoFrame* frame = frameShowing(channel))
            frame->stopPreview();
    }
    hideControlBar();
}

// --- Stream type --------------------------------------------------------------------------------

void Widget_MainView::changeStream(KVGroupChannel* channel, int stream)
{
    // A null channel means the tree's current one, which is how the menu slots call this.
    if (!channel) {
        if (currentType() != OBJECT_CHANNEL)
            return;
        channel = qobject_cast<KVGroupChannel*>(currentItem());
        if (!channel)
            return;
    }
    // Nothing is stored and the running preview is not disturbed when the stream is already the
    // wanted one.
    if (channel->StreamType == stream)
        return;
    KVDevice* device = channel->device;
    // Only devices of this kind are checked against their status table; for other kinds the
    // request is accepted as it stands. The main stream passes unchecked.
    if (stream != MainStreamKind && device && device->deviceType == kDeviceKindWithStatusTable) {
        // A channel the device did not report has no entry, hence no such stream.
        const KVChannelStatusEntry* entry = device->statusEntry(channel->NO);
        // With a capability word of 0x3 the sub stream passes, since 0x2 is set, and the mobile
        // stream is refused, since 0x4 is not.
        const quint32 bit = stream == SubStreamKind ? kSubStreamBit : kMobileStreamBit;
        if (!entry || !(entry->capabilities & bit)) {
            showMessage(stream == SubStreamKind ? kTextNoSubStream : kTextNoMobileStream);
            return;
        }
    }
    // The channel object is changed first, because the table update is given that object. If
    // storing fails the user is told, but the new type stays in memory and the preview below is
    // still switched.
    channel->StreamType = ushort(stream);
    if (!KVGroupChannelTable().updateGroupChannel(channel))
        showMessage(kTextStreamNotStored);
    // A channel without a preview has only its stored type changed.
    if (PreviewVideo* video = PreviewRegistry::findPreview(channel))
        video->setMainStream(stream);
}

// Every channel goes through changeStream by itself, so one that lacks the stream shows its own
// message and does not hold up the rest.
void Widget_MainView::changeDeviceStream(KVGroupDevice* groupDevice, int stream)
{
    if (!groupDevice)
        groupDevice = currentGroupDevice();
    if (!groupDevice)
        return;
    const QList<KVGroupChannel*> channels = groupDevice->channels();
    for (KVGroupChannel* channel : channels) {
        // The null test matters: changeStream would take a null channel to mean the tree's current
        // one.
        if (channel)
            changeStream(channel, stream);
    }
}

// Works only while a group node is current, and covers each channel of each device in that group.
void Widget_MainView::changeGroupStream(int stream)
{
    if (currentType() != OBJECT_GROUP)
        return;
    auto* group = qobject_cast<KVGroup*>(currentItem());
    if (!group)
        return;
    const QList<KVGroupDevice*> devices = group->groupDevices();
    for (KVGroupDevice* groupDevice : devices) {
        if (groupDevice)
            changeDeviceStream(groupDevice, stream);
    }
}

// The slots without arguments serve the tree's menu and act on its current item.
void Widget_MainView::mainStream()
{
    changeStream(nullptr, MainStreamKind);
}
void Widget_MainView::subStream()
{
    changeStream(nullptr, SubStreamKind);
}
void Widget_MainView::mobileStream()
{
    changeStream(nullptr, MobileStreamKind);
}
// The overloads with an argument ignore null, so a caller that has no channel does not change the
// tree's current one by accident.
void Widget_MainView::mainStream(KVGroupChannel* channel)
{
    if (channel)
        changeStream(channel, MainStreamKind);
}
void Widget_MainView::subStream(KVGroupChannel* channel)
{
    if (channel)
        changeStream(channel, SubStreamKind);
}
void Widget_MainView::mobileStream(KVGroupChannel* channel)
{
    if (channel)
        changeStream(channel, MobileStreamKind);
}
// The same pairing for whole devices: without an argument the tree's current device is meant, and
// the overloads further down ignore a null device.
void Widget_MainView::mainStreamAll1()
{
    changeDeviceStream(nullptr, MainStreamKind);
}
void Widget_MainView::subStreamAll1()
{
    changeDeviceStream(nullptr, SubStreamKind);
}
void Widget_MainView::mobileStreamAll1()
{
    changeDeviceStream(nullptr, MobileStreamKind);
}
void Widget_MainView::mainStreamAll1(KVGroupDevice* groupDevice)
{
    if (groupDevice)
        changeDeviceStream(groupDevice, MainStreamKind);
}
void Widget_MainView::subStreamAll1(KVGroupDevice* groupDevice)
{
    if (groupDevice)
        changeDeviceStream(groupDevice, SubStreamKind);
}
void Widget_MainView::mobileStreamAll1(KVGroupDevice* groupDevice)
{
    if (groupDevice)
        changeDeviceStream(groupDevice, MobileStreamKind);
}
// Groups have no overload with an argument; the current tree node decides.
void Widget_MainView::mainStreamAll()
{
    changeGroupStream(MainStreamKind);
}
void Widget_MainView::subStreamAll()
{
    changeGroupStream(SubStreamKind);
}

// --- Two-way talk -------------------------------------------------------------------------------

void Widget_MainView::devDualTalk(bool)
{
    // Starts a talk or ends the running one. The handle is kept in the KVDevice, so the choice
    // depends on the device and not on which of its placements in the tree was clicked.
    KVGroupDevice* groupDevice = currentGroupDevice();
    if (!groupDevice || groupDevice->isVirtual())
        return;
    // A placement whose device was removed has nothing to talk with.
    KVDevice* device = groupDevice->device();
    if (!device)
        return;
    KVCurUserRight* right = rights();
    // The user's right is checked for stopping as well as for starting.
    if (!right || !right->canDualtalk(device))
        return;
    if (device->status() != DEV_LOGIN) {
        showMessage(kTextDeviceNotLoggedIn);
        return;
    }
    if (device->talkHandle) {
        stopTalk(groupDevice);
        return;
    }
    // The request names this page and the placement. customEvent later compares the object in the
    // event with the placements kept in m_talkDevices.
    const KVTalkRequest request { this, groupDevice };
    KVAdapterHandle talk = QKVAdapterStartDualtalk(groupDevice->deviceHandle(), &request);
    if (!talk) {
        showMessage(kTextTalkNotStarted);
        return;
    }
    // The handle is recorded twice: in the device, where a second click finds it, and in
    // m_startedTalks, which tells the destructor that this page owns the talk.
    device->talkHandle = talk;
    m_startedTalks.append(talk);
    // Entries whose placement has been destroyed have become null; they are cleared out here so
    // that the list does not keep growing.
    m_talkDevices.removeAll(nullptr);
    if (!m_talkDevices.contains(groupDevice))
        m_talkDevices.append(groupDevice);
}

// The placement must not be null; its device may be. Without a running talk nothing happens, so a
// second call does no harm.
void Widget_MainView::stopTalk(KVGroupDevice* groupDevice)
{
    KVDevice* device = groupDevice->device();
    if (!device || !device->talkHandle)
        return;
    QKVAdapterStopDualtalk(groupDevice->deviceHandle(), device->talkHandle);
    // The handle is taken off the list before the device's copy is cleared, since that copy
    // supplies the value to remove. The placement stays in m_talkDevices, where later loops find
    // no handle for it.
    m_startedTalks.removeAll(device->talkHandle);
    device->talkHandle = nullptr;
}

// Receives events posted with the talk event type 1011; other custom events go on to QFrame.
void Widget_MainView::customEvent(QEvent* event)
{
    if (int(event->type()) != kTalkEventType) {
        QFrame::customEvent(event);
        return;
    }
    // The type number alone does not prove the class of the event, so the cast is checked at run
    // time.
    auto* deviceEvent = dynamic_cast<KVDeviceEvent*>(event);
    if (!deviceEvent || deviceEvent->code() != kTalkEndedByDevice || !deviceEvent->object())
        return;
    // The event names the placement the talk was started for; only one still alive is touched.
    for (const QPointer<KVGroupDevice>& groupDevice : std::as_const(m_talkDevices)) {
        // The event's pointer is only compared as an address and not followed, because the object
        // behind it may already be gone.
        if (groupDevice && static_cast<void*>(groupDevice.data()) == deviceEvent->object()) {
            stopTalk(groupDevice);
            return;
        }
    }
}

// --- Alarm subscription and remote configuration ----------------------------------------------

void Widget_MainView::subscribeAlarm(bool on)
{
    // A placement that is not logged in, or has no device, is left unchanged and no message is
    // shown.
    KVGroupDevice* groupDevice = currentGroupDevice();
    if (!groupDevice || groupDevice->deviceStatus() != DEV_LOGIN || !groupDevice->device())
        return;
    if (!KVChangePwdOpener::clearToOpen(groupDevice->device(), KVChangePwdOpener::LiveViewTexts))
        return;
    groupDevice->setAlarmSubscribed(on);
}

void Widget_MainView::remoteConfig()
{
    // Works on the current device node; virtual placements have no single device to configure.
    KVGroupDevice* groupDevice = currentGroupDevice();
    if (!groupDevice || groupDevice->isVirtual())
        return;
    KVDevice* device = groupDevice->device();
    if (!device)
        return;
    // The menu entry may have been built before the user's rights changed.
    KVCurUserRight* right = rights();
    if (!right || !right->canDeviceConfig(device))
        return;
    if (device->status() != DEV_LOGIN) {
        showMessage(kTextDeviceNotLoggedIn);
        return;
    }
    if (!KVChangePwdOpener::clearToOpen(device, KVChangePwdOpener::LiveViewTexts))
        return;
    // The dialog lives in a later area, which the program installs at start-up; a host that
    // installs none (a test of this page alone) has nothing to open.
    if (remoteConfigOpener())
        remoteConfigOpener()(device);
    else
        qCDebug(lcMainViewPage) << "no remote configuration dialog is installed";
}

// --- Device time --------------------------------------------------------------------------------

void Widget_MainView::setDevTimeAll()
{
    // Devices are handled one after another, and each that answers the query shows its own result
    // message.
    if (currentType() != OBJECT_GROUP)
        return;
    auto* group = qobject_cast<KVGroup*>(currentItem());
    if (!group)
        return;
    const QList<KVGroupDevice*> devices = group->groupDevices();
    for (KVGroupDevice* groupDevice : devices) {
        if (groupDevice)
            setDeviceTime(groupDevice);
    }
}

// Reads the device's date and time record, replaces only the time fields and writes it back in the
// form the device used. The time comes from this computer's local clock.
void Widget_MainView::setDeviceTime(KVGroupDevice* groupDevice)
{
    quint8 record[kDateTimeSize] = {};
    quint8 oldRecord[kDateTimeOldSize] = {};
    quint8 block[kDateTimeBlock] = {};
    const ParamRequest query { kDateTimeParam, nullptr, record, kDateTimeSize, nullptr, 0, 0 };
    // Both parameter calls return 0 on success. A failed query ends here, before anything is
    // written.
    if (QKVAdapterQueryParamEx(groupDevice->deviceHandle(), &query) != 0)
        return;
    quint32 size = 0;
    // The first four bytes hold the record's size. They are copied out because a byte array need
    // not be aligned for a 32-bit read.
    std::memcpy(&size, record, sizeof size);
    // 88 means the current form; any other answer is treated as the 72-byte form.
    const bool older = size != kDateTimeSize;
    if (older) {
        // The first 72 bytes are kept and the size word is set to 72, whatever size the device had
        // reported.
        std::memcpy(oldRecord, record, kDateTimeOldSize);
        const quint32 oldSize = kDateTimeOldSize;
        std::memcpy(oldRecord, &oldSize, sizeof oldSize);
    }
    // The 44 bytes cover record offsets 4 to 47 and so fit in both forms. Starting from the
    // device's own bytes keeps the fields that are not replaced below.
    std::memcpy(block, record + 4, kDateTimeBlock);
    // The block starts at record offset 4: year at 8, then month, day, hour, minute, second.
    const QDateTime now = QDateTime::currentDateTime();
    // The year is sent as a count from 2000, so 2031 becomes 31. It takes two bytes at block
    // offsets 4 and 5, which are record offsets 8 and 9, and the month follows at block offset 6.
    const quint16 year = quint16(now.date().year() - 2000);
    std::memcpy(block + 4, &year, sizeof year);
    block[6] = quint8(now.date().month());
    block[7] = quint8(now.date().day());
    block[8] = quint8(now.time().hour());
    block[9] = quint8(now.time().minute());
    block[10] = quint8(now.time().second());
    quint8* inUse = older ? oldRecord : record;
    // The size word before the block and the bytes after it stay as they were read or set above.
    std::memcpy(inUse + 4, block, kDateTimeBlock);
    quint32 sent = 0;
    // Read back only for the log line, which then shows 88 or 72.
    std::memcpy(&sent, inUse, sizeof sent);
    qCDebug(lcMainViewPage) << (older ? "Old SetParam" : "new SetParam") << sent;
    // The request passes the form chosen above, whose leading size word tells the two forms apart.
    const ParamSetRequest set { kDateTimeParam, inUse, nullptr, 0, 0 };
    showMessage(QKVAdapterSetParam(groupDevice->deviceHandle(), &set) == 0 ? kTextTimeSet : kTextTimeNotSet);
}
