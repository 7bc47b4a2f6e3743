/*
 * Drives a page that plays local recordings in a grid of tiles, beside a search column and above a
 * control bar and a time bar. A day search or a dropped channel loads files into KVTreeModel,
 * gives a tile its channel and resets the time bar row of the same number. A tile's position in
 * m_videos is the key to the model's file lists, so an exchange of tiles must move all of these
 * together. Playback runs either tile by tile or as one synchronous playback, and a non-null
 * m_syncRecord means the second. Each control slot tests that pointer first. arrangeTiles does all
 * placing of tiles, from m_currentLayout and a first tile number.
 */
#include "localplayback/widget_local_playback.h"

#include "common/filesearch.h"
#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/kvgroupchannel.h"
#include "liveview/kvvideoscreenlayout.h"
#include "localplayback/kvloaclplaybackdelege.h"
#include "localplayback/kvplaybackvideoscreenlayoutmanager.h"
#include "localplayback/widget_local_playback_layoutmenu.h"
#include "localplayback/widget_local_playback_video.h"
#include "localplayback/widget_local_playback_videos.h"
#include "localplayback/widget_localplayback_timectrl.h"
#include "localrecord/kvtreemodel.h"
#include "localrecord/playslot.h"
#include "mainwindow/widget_void.h"
#include "platform/adapter/qkvadapterconstants.h"
#include "platform/adapter/qkvosadapter.h"
#include "playback/kvplaybackrules.h"
#include "users/kvcuruserright.h"
#include "users/kvusersmodel.h"
#include "widgets/kvcalendar.h"
#include "widgets/kvcombobox.h"
#include "widgets/kvsplashscreen.h"
#include "widgets/kvtreeview.h"
#include "widgets/model_msghelper.h"
#include "widgets/widget_searchbox.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLoggingCategory>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcLocalPlaybackPage, "kv.localplayback.page")

namespace {

// Text numbers for KVLanguage::text; showText takes such a number and looks the words up itself.
constexpr int TextSearching = 879;
constexpr int TextTypeContinuous = 1079;
constexpr int TextDropWhileSynchronous = 1383;
constexpr int TextChannelCount = 1392;
constexpr int TextAllRefused = 1393;
constexpr int TextSomeRefused = 1394;
// Our own: the library could not set up the synchronous playback.
constexpr int TextSyncNotCreated = 9000;

constexpr int ChannelItem = 3;
// LocalSource goes with the calls that create, start, stop and destroy the synchronous playback,
// LocalForm with those that set its mode or read its time. They are separate arguments and cannot
// stand in for each other.
constexpr int LocalSource = 1;
constexpr int LocalForm = 256;
// In milliseconds, as QTimer takes it, so the synchronous clock is read once a second.
constexpr int SyncClockInterval = 1000;
constexpr int LeftPanelWidth = 205;
constexpr int ControlBarHeight = 60;
constexpr int TimeBarHeight = 130;
constexpr int ChooserWidth = 126;
constexpr int ChooserHeight = 91;
// An index for the layout manager's layoutAt, not a number of tiles.
constexpr int FourTileLayout = 1;

} // namespace

// The form comes first because the tiles are handed m_timeCtrl and the connections below need the
// buttons. The first arrangement follows the loop, since arrangeTiles places tiles out of
// m_videos.
widget_local_playback::widget_local_playback(QWidget* parent)
    : QFrame(parent)
    , m_hostWindow(parent)
{
    m_layoutMenu = new Widget_local_playback_layoutMenu(this);
    buildForm();

    QElapsedTimer elapsed;
    elapsed.start();
    KVTreeModel* model = KVTreeModel::instance();
    m_tree->setModel(model);
    // The channels stay in sight: recordings of new channels come in while the page is open.
    m_tree->expandAll();
    connect(model, &QAbstractItemModel::rowsInserted, m_tree, &QTreeView::expandAll);
    connect(model, &QAbstractItemModel::modelReset, m_tree, &QTreeView::expandAll);
    qCDebug(lcLocalPlaybackPage) << "startTime1" << elapsed.nsecsElapsed() / 1000;
    for (int i = 0; i < TileCount; ++i) {
        auto* tile = new Widget_local_Playback_Video(this, this, m_timeCtrl);
        connect(tile, &Widget_local_Playback_Video::playStatusChanged, this,
            &widget_local_playback::playStatusChangeRes);
        connect(tile, &Widget_local_Playback_Video::mouseDoubleClickSignal, this,
            &widget_local_playback::mouseDoubleRes);
        connect(tile, &Widget_local_Playback_Video::curIndexChanged, this,
            &widget_local_playback::curIndexChangedRes);
        connect(tile, &Widget_local_Playback_Video::videoSelected2profressbarSel, this,
            &widget_local_playback::profressbarSelected);
        connect(
            tile, &Widget_local_Playback_Video::filePlayEnd, this, &widget_local_playback::filePlayEndRes);
        connect(tile, &Widget_local_Playback_Video::soundStateChanged, this,
            &widget_local_playback::soundStateChangedRes);
        connect(tile, &Widget_local_Playback_Video::speedStatusChanged, this,
            &widget_local_playback::updateSpeedStatus);
        connect(tile, &Widget_local_Playback_Video::switchVideoFrame, this,
            &widget_local_playback::switchVideoFrameRes);
        connect(tile, &Widget_local_Playback_Video::updateTimeposForPlay, this,
            &widget_local_playback::updateTimeposForPlayRes);
        // The number equals the list position only at the start. An exchange moves the tile in
        // m_videos but leaves this number alone, and referenceWindow relies on that.
        tile->setWndIndex(i);
        // Tiles start hidden; arrangeTiles shows just those it places.
        tile->hide();
        m_videos.append(tile);
    }
    qCDebug(lcLocalPlaybackPage) << "startTime2" << elapsed.nsecsElapsed() / 1000;
    setCurrentVideo(nullptr);
    // arrangeTiles looks the layout up by index while m_currentLayout is still unset, so
    // m_previousLayout can only be copied after this call.
    arrangeTiles(FourTileLayout, 0, 0);
    m_layoutIndex = FourTileLayout;
    m_previousLayout = m_currentLayout;

    // The page owns a volume popup, as the playback pages do; its sound button itself turns the
    // current tile's sound on and off with one click.
    m_pVolumePopup = new widget_void(this);
    m_pVolumePopup->hide();
    connect(m_pBtnSound, &QToolButton::clicked, this, &widget_local_playback::sound);
    connect(m_pBtnLayoutOne, &QToolButton::clicked, this, &widget_local_playback::layout1Response);
    // searchResponse has two overloads, one for the search text and one for a dropped channel;
    // qOverload picks the one whose arguments match the signal.
    connect(m_searchBox, &Widget_SearchBox::searchRequest, this,
        qOverload<const QString&>(&widget_local_playback::searchResponse));
    connect(m_videosWidget, &Widget_Local_Playback_Videos::searhRequest, this,
        qOverload<KVGroupChannel*, QWidget*>(&widget_local_playback::searchResponse));
    connect(m_videosWidget, &Widget_Local_Playback_Videos::switchLayoutMaxOrOneReq, this,
        &widget_local_playback::switchLayoutMaxOrOneRes);
    connect(m_pBtnSearch, &QPushButton::clicked, this, &widget_local_playback::searchRecFilesByDay);
    connect(m_pBtnPlay, &QToolButton::clicked, this, &widget_local_playback::play);
    connect(m_pBtnPause, &QToolButton::clicked, this, &widget_local_playback::pause);
    connect(m_pBtnStop, &QToolButton::clicked, this, &widget_local_playback::stop);
    connect(m_pBtnForward, &QToolButton::clicked, this, &widget_local_playback::fast);
    connect(m_pBtnBack, &QToolButton::clicked, this, &widget_local_playback::slow);
    connect(m_timeCtrl, &widget_Localplayback_timectrl::SendChangePos, this,
        &widget_local_playback::changePlayPos);
    connect(m_timeCtrl, &widget_Localplayback_timectrl::sendProgressbarPress, this,
        &widget_local_playback::progressbarPressRes);
    connect(m_CkbSynchronous, &QCheckBox::stateChanged, this, &widget_local_playback::sysCheckChanged);
    // Slots run in the order they were connected: the old day's files are cleared first, then the
    // calendar marks are rebuilt.
    connect(m_calendar, &KvCalendar::dateChanged, this, &widget_local_playback::clearAllRecfiles);
    connect(m_calendar, &KvCalendar::dateChanged, this, &widget_local_playback::searchRecFilesByMonth);
    // The tiles keep plain pointers to the model's channel nodes, so they have to let go while the
    // node still exists.
    connect(model, &KVTreeModel::channelNodeAboutToBeRemoved, this,
        &widget_local_playback::releaseRemovedChannelNode);
    connect(model, &KVTreeModel::LocalRecordChannleCheckBoxChange, this,
        &widget_local_playback::searchRecFilesByMonth);
    connect(m_pBtnFullScreen, &QToolButton::clicked, this, &widget_local_playback::FullScreen);
    connect(m_layoutMenu, &Widget_local_playback_layoutMenu::currentIndexChanged, this,
        &widget_local_playback::switchVideoLayout);
    connect(m_tree, &QAbstractItemView::clicked, this, &widget_local_playback::syncCurrentPlaybackVideo);
    if (KVUsersModel* users = Model_ServiceLocator::usersModel())
        connect(users, &KVUsersModel::curUserChangeSingal, this, &widget_local_playback::curUserChangeRes);

    updateButtons(KVPlayStopped, false);
    m_syncTimer = new QTimer(this);
    m_syncTimer->setInterval(SyncClockInterval);
    connect(m_syncTimer, &QTimer::timeout, this, &widget_local_playback::changeSysPointerTimer);
    m_pCbFileType->addItem(KVLanguage::text(TextTypeContinuous));
    m_pCbFileType->setCurrentIndex(0);
    qCDebug(lcLocalPlaybackPage) << "startTime3" << elapsed.nsecsElapsed() / 1000;

    // Kept as a pointer because the double-click slots compare m_currentLayout with it to tell
    // whether the one-tile view is shown.
    m_oneTileLayout = KVPlayBackVideoScreenLayoutManager::instance()->layoutAt(0);
    m_pBtnSound->setEnabled(false);
    // Tells the shared model that the page is open; the destructor sets it back to 0.
    model->m_localPlaybackOpen = 1;
}

widget_local_playback::~widget_local_playback()
{
    // A synchronous playback belongs to the whole page and is ended as one, before the tiles are
    // stopped singly further down.
    if (m_syncRecord)
        stop();
    clearAllRecfiles();
    // The tiles reach the page through its index object while they stop; they go while it
    // still exists.
    const QVector<Widget_local_Playback_Video*> tiles = m_videos;
    for (Widget_local_Playback_Video* tile : tiles)
        tile->stop();
    // The list is emptied before the tiles are deleted, so a slot of the page that runs meanwhile
    // finds no tile in it. The local copy still holds them for the deletion.
    m_videos.clear();
    qDeleteAll(tiles);
    // A grid shown full screen is a window of its own, outside the page's children.
    if (m_videosWidget->isFullScreenShown())
        delete m_videosWidget;
    KVTreeModel::instance()->m_localPlaybackOpen = 0;
}

// Parents are made before their children: the control bar must exist when makeButton is called,
// and the search column's panel when its widgets are built.
void widget_local_playback::buildForm()
{
    // A name the creator has already given is kept.
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ui_widget_local_playback"));
    resize(806, 695);
    auto* pageLayout = new QHBoxLayout(this);
    pageLayout->setObjectName(QStringLiteral("horizontalLayout"));
    pageLayout->setSpacing(0);
    pageLayout->setContentsMargins(0, 0, 0, 0);

    m_pLayoutLeft = new QFrame(this);
    m_pLayoutLeft->setObjectName(QStringLiteral("m_pLayoutLeft"));
    m_pLayoutLeft->setFixedWidth(LeftPanelWidth);
    m_pLayoutLeft->setFrameShape(QFrame::StyledPanel);
    m_pLayoutLeft->setFrameShadow(QFrame::Raised);
    auto* outer = new QVBoxLayout(m_pLayoutLeft);
    outer->setObjectName(QStringLiteral("verticalLayout_2"));
    outer->setContentsMargins(0, 0, 0, 5);
    auto* left = new QVBoxLayout;
    left->setObjectName(QStringLiteral("verticalLayout"));
    left->setContentsMargins(10, 5, 10, 0);
    outer->addLayout(left);

    // The widgets of the search column are not created in this function, yet m_tree is used right
    // after this call, so the call has to stay ahead of those lines.
    KVPlaybackRules::buildSearchColumn(m_pLayoutLeft, left,
        { m_searchBox, m_tree, m_pLbFileType, m_pCbFileType, m_CkbSynchronous, m_calendar, m_pBtnSearch });
    m_tree->setObjectName(QStringLiteral("m_localPlaybackTree"));
    m_tree->setFocusPolicy(Qt::NoFocus);
    // A view does not take ownership of its delegate; the tree as parent is what deletes it.
    m_tree->setItemDelegate(new KVLoaclPlayBackDelege(m_tree));
    pageLayout->addWidget(m_pLayoutLeft);

    auto* right = new QVBoxLayout;
    right->setObjectName(QStringLiteral("m_pLayoutRight"));
    right->setSpacing(0);
    m_pVideosStackedWidget = new QStackedWidget(this);
    m_pVideosStackedWidget->setObjectName(QStringLiteral("m_pVideosStackedWidget"));
    m_videosWidget = new Widget_Local_Playback_Videos(m_pVideosStackedWidget);
    m_videosWidget->setSourceTree(m_tree);
    m_pVideosStackedWidget->addWidget(m_videosWidget);
    // The stretch of 1 gives the tiles all the height that the two bars below leave, 60 and 130
    // pixels being fixed.
    right->addWidget(m_pVideosStackedWidget, 1);

    m_pControlBar = new QFrame(this);
    m_pControlBar->setObjectName(QStringLiteral("m_pControlBar"));
    m_pControlBar->setFixedHeight(ControlBarHeight);
    m_pControlBar->setAutoFillBackground(true);
    m_pControlBar->setFrameShape(QFrame::StyledPanel);
    m_pControlBar->setFrameShadow(QFrame::Raised);
    auto* bar = new QHBoxLayout(m_pControlBar);
    bar->setObjectName(QStringLiteral("horizontalLayout_2"));
    bar->setSpacing(12);
    bar->setContentsMargins(0, 0, 0, 0);
    m_pBtnPlay = makeButton("m_pBtnPlay", QStringLiteral("mainview-play"), 1384);
    m_pBtnPause = makeButton("m_pBtnPause", QStringLiteral("playback-stop"), 1385);
    m_pBtnStop = makeButton("m_pBtnStop", QStringLiteral("playback-exit"), 1386);
    m_pBtnBack = makeButton("m_pBtnBack", KVPlaybackRules::slowerButtonIcon(), 1388);
    m_pBtnForward = makeButton("m_pBtnForward", QStringLiteral("playback-forward"), 1387);
    m_pBtnFullScreen = makeButton("m_pBtnFullScreen", QStringLiteral("mainview-fullscreen"), 1389);
    m_pBtnLayoutOne = makeButton("m_pBtnLayoutOne", QStringLiteral("mainview-layout1"), 1390);
    m_pBtnSound = makeButton("m_pBtnSound", QStringLiteral("playback-sound_off"), 1391);
    m_pLbSpeed = KVPlaybackRules::layOutControlBar(m_pControlBar, bar,
        { m_pBtnPlay, m_pBtnPause, m_pBtnStop, m_pBtnBack, m_pBtnForward, m_pBtnFullScreen, m_pBtnLayoutOne,
            m_pBtnSound });
    right->addWidget(m_pControlBar);

    m_timeCtrl = new widget_Localplayback_timectrl(this);
    m_timeCtrl->setFixedHeight(TimeBarHeight);
    right->addWidget(m_timeCtrl);
    pageLayout->addLayout(right, 1);
}

QToolButton* widget_local_playback::makeButton(const char* objectName, const QString& icon, int tooltip)
{
    return KVPlaybackRules::controlBarButton(m_pControlBar, objectName, icon, tooltip, QSize(32, 28));
}

// Finds a button by the object name that buildForm gave it, such as m_pBtnPlay, and returns null
// for a name no button has.
QToolButton* widget_local_playback::controlButton(const char* objectName) const
{
    return m_pControlBar->findChild<QToolButton*>(QLatin1String(objectName));
}

void widget_local_playback::customEvent(QEvent* /*event*/)
{
    // The library posts the synchronous playback's events to the tiles, never here.
}

// Without a message helper the text is dropped silently, so callers must not depend on the user
// having seen it.
void widget_local_playback::showText(int number) const
{
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showMessage(KVLanguage::text(number));
}

// A play port other than 0 is what counts as playing throughout the page.
bool widget_local_playback::anyTilePlays() const
{
    for (const Widget_local_Playback_Video* tile : m_videos) {
        if (tile->playPort() != 0)
            return true;
    }
    return false;
}

// Compares addresses only, so any object may be passed, null or the sender of a signal included;
// -1 means it is not one of the tiles. The result is the present position in the list, which an
// exchange changes, and not the tile's wndIndex.
int widget_local_playback::tileNumber(const QObject* object) const
{
    for (int i = 0; i < m_videos.size(); ++i) {
        if (m_videos.at(i) == object)
            return i;
    }
    return -1;
}

// A drop may land on a child widget inside a tile, so the parents are climbed until one of them is
// a tile. The climb ends at the grid, and a drop between tiles or a null widget gives null.
Widget_local_Playback_Video* widget_local_playback::tileOfWidget(QWidget* widget) const
{
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        // The address was found among the tiles, which is what makes the static cast below valid.
        if (tileNumber(w) >= 0)
            return static_cast<Widget_local_Playback_Video*>(w);
        if (w == m_videosWidget)
            break;
    }
    return nullptr;
}

bool widget_local_playback::isSyncTimerActive() const
{
    return m_syncTimer->isActive();
}

// ---------------------------------------------------------------------------------------------
// What the main window and the distributor ask

bool widget_local_playback::isPlaying() const
{
    // A synchronous playback counts as playing even when no tile has a play port.
    return m_syncRecord || anyTilePlays();
}

void widget_local_playback::stopAll()
{
    stop();
}

namespace {

// The tiles hold the playback tree's own copies of the channels, which carry the low 32 bits of
// the channel's ID: a channel of the group tree is found among them by its ID alone.
bool showsChannel(const Widget_local_Playback_Video* tile, const KVGroupChannel* channel)
{
    const KVGroupChannel* shown = tile->channel();
    // For example, IDs 0x100000005 and 5 agree in their low 32 bits and count as the same channel.
    // Two nulls do not match: a tile without a channel shows nothing.
    return shown && channel && quint32(quint64(shown->ID)) == quint32(quint64(channel->ID));
}

} // namespace

// Ends playback of one channel, wherever it is shown. In a synchronous playback a single tile is
// not taken out: the whole playback stops, and then the tiles with that channel release it.
// Otherwise only the matching tiles stop, and the rest play on.
void widget_local_playback::closeChannel(KVGroupChannel* channel)
{
    if (!channel)
        return;
    if (m_syncRecord) {
        stop();
        for (Widget_local_Playback_Video* tile : std::as_const(m_videos)) {
            if (showsChannel(tile, channel))
                tile->releaseChannelIfIdle();
        }
        return;
    }
    for (Widget_local_Playback_Video* tile : std::as_const(m_videos)) {
        if (!showsChannel(tile, channel))
            continue;
        tile->stop();
        tile->releaseChannelIfIdle();
    }
}

// Clears each trace of a node the model is about to delete: the tile's playback, its file list,
// its time bar row and its channel pointer. The comparison is by address, unlike closeChannel,
// because the node comes from the same model as the tiles' channels.
void widget_local_playback::releaseRemovedChannelNode(KVGroupChannel* node)
{
    for (int n = 0; node && n < m_videos.size(); ++n) {
        Widget_local_Playback_Video* tile = m_videos.at(n);
        // The loop goes on after a match, since nothing stops the same channel from being dropped
        // on two tiles.
        if (tile->channel() != node)
            continue;
        // This can happen for the first match only; stop() clears m_syncRecord.
        if (m_syncRecord)
            stop();
        tile->stop();
        KVTreeModel::instance()->removeTileMapping(n);
        m_timeCtrl->clearRowRanges(n);
        tile->setPlayable(false);
        tile->setChannel(nullptr);
    }
}

bool widget_local_playback::isVideoAreaFullScreen() const
{
    return m_videosWidget->isFullScreenShown();
}

// ---------------------------------------------------------------------------------------------
// Month and day searches

void widget_local_playback::searchRecFilesByMonth()
{
    // The old marks go before the checks below, so an empty or too large choice leaves the
    // calendar unmarked.
    m_calendar->clearMarkedDays();
    const QList<KVGroupChannel*> channels = KVTreeModel::instance()->checkedChannels();
    // The same limits as in the day search: more channels than tiles could not be shown, so no
    // days are offered for them.
    if (channels.isEmpty() || channels.size() > TileCount)
        return;
    for (KVGroupChannel* channel : channels) {
        if (!channel)
            break;
        const QList<QDate> days = KVTreeModel::instance()->recordDaysOfChannel(channel);
        // Days of several channels add up: a day is marked when at least one checked channel has
        // it in its list.
        for (const QDate& day : days)
            m_calendar->markDay(day);
    }
}

// Takes the files and channels from all tiles without stopping any playback. A tile that is
// playing keeps its port but loses its channel, and playStatusChangeRes tidies it up once the last
// playback has ended.
void widget_local_playback::clearAllRecfiles()
{
    // The model's lists are emptied before the rows are reloaded, so that the reload comes after
    // the change it has to show.
    KVTreeModel::instance()->clearTileFiles();
    for (int i = 0; i < m_videos.size(); ++i) {
        Widget_local_Playback_Video* tile = m_videos.at(i);
        if (!tile->channel())
            continue;
        m_timeCtrl->reloadRowRanges(i);
        tile->releaseChannelIfIdle();
        tile->setPlayable(false);
    }
    // In a loop of its own because the loop above still needs each channel to tell the used tiles
    // from the empty ones.
    for (Widget_local_Playback_Video* tile : std::as_const(m_videos))
        tile->setChannel(nullptr);
}

// Each way out of the day search passes through here, or the search button would stay disabled and
// the splash window open. It deletes the splash, so the caller must not touch it afterwards.
void widget_local_playback::endSearch(QWidget* busy)
{
    m_pBtnSearch->setEnabled(true);
    if (busy) {
        busy->hide();
        delete busy;
    }
}

// Fills the tiles from the checked channels for the chosen day. After the checks it loads the
// day's files once, then pairs channel i with tile i and sets up its row. It starts no playback;
// that is left to the play button.
void widget_local_playback::searchRecFilesByDay()
{
    // The splash has no parent, so no other object deletes it; endSearch does.
    auto* busy = new KvSplashScreen;
    busy->setPixmap(QPixmap(Model_ServiceLocator::iconPath(QStringLiteral("Start"))));
    busy->showMessage(KVLanguage::text(TextSearching), Qt::AlignCenter, Qt::red);
    busy->show();
    m_pBtnSearch->setEnabled(false);
    // This comes ahead of the checks, so even a search that ends early leaves the tiles without
    // channels.
    clearAllRecfiles();

    KVTreeModel* model = KVTreeModel::instance();
    const QList<KVGroupChannel*> channels = model->checkedChannels();
    if (channels.isEmpty() || channels.size() > TileCount) {
        endSearch(busy);
        showText(TextChannelCount);
        return;
    }
    // While a tile plays the search ends here, silently: the clearing above has taken every
    // tile's channel, the playing ones' too, and their rows keep their play lines until Stop.
    if (isPlaying()) {
        endSearch(busy);
        return;
    }
    // All rows are cleared, not just those about to be filled: after a search with four channels,
    // one with two must leave nothing in rows 2 and 3.
    for (int i = 0; i < TileCount; ++i) {
        m_timeCtrl->clearRowRanges(i);
        m_videos.at(i)->setPlayable(false);
    }
    const QDate day = m_calendar->selectedDate();
    if (!day.isValid()) {
        endSearch(busy);
        return;
    }
    // One call loads the files of the day; the loop then only maps the lists to tiles and reads
    // them.
    model->loadDayFiles(day);
    KVCurUserRight* right = Model_ServiceLocator::curUserRight();
    int refused = 0;
    // Channels keep their position when one is refused. With three checked and the second refused,
    // tiles 0 and 2 are filled and tile 1 stays empty.
    for (int i = 0; i < channels.size(); ++i) {
        KVGroupChannel* channel = channels.at(i);
        Widget_local_Playback_Video* tile = m_videos.at(i);
        // Without a rights object every channel is refused.
        if (!right || !right->canLocalPlayBack(channel)) {
            // Its day list goes too: no tile shows it, so it counts neither in the ruler's fit
            // nor among the files in playback.
            model->removeTileMapping(i);
            ++refused;
            continue;
        }
        tile->setChannel(channel);
        model->mapTileToChannel(i, i);
        const QList<PlayFileItem*>* files = model->tileFiles(i);
        // A channel with no files that day, whether its list is null or empty, still takes its
        // tile but cannot be played there.
        if (files && !files->isEmpty()) {
            tile->setPlayable(true);
            m_timeCtrl->resetRow(i);
        }
    }
    // Once, after the loop, because the ruler is fitted to the files of all rows together.
    m_timeCtrl->fitToFiles();
    endSearch(busy);
    // With three channels, three refused give the first text, one or two the second, and none
    // gives no message. The list is not empty here, so 0 refused never equals its size.
    if (refused == channels.size())
        showText(TextAllRefused);
    else if (refused > 0)
        showText(TextSomeRefused);
    // The tiles keep their channels; only the check marks go, so the next search begins with a new
    // choice.
    model->uncheckAllChannels();
}

// Puts a dropped channel on the tile under the pointer and starts it at once. The tile's old
// playback is wound up, the new channel is checked and its files loaded, and then either this tile
// plays alone or the whole page starts synchronously.
void widget_local_playback::searchResponse(KVGroupChannel* channel, QWidget* widget)
{
    if (!channel)
        return;
    // The synchronous playback opened its tiles when it began, so a drop is refused until it has
    // been stopped.
    if (m_syncRecord) {
        showText(TextDropWhileSynchronous);
        return;
    }
    Widget_local_Playback_Video* tile = tileOfWidget(widget);
    // Stored before the test, so a drop outside the tiles leaves -1 in m_lastTileIndex.
    m_lastTileIndex = tileNumber(tile);
    if (!tile)
        return;
    const int n = m_lastTileIndex;
    KVTreeModel* model = KVTreeModel::instance();
    // The dropped channel joins the checked ones, which hold at most 32; only the channel the
    // tile gives up makes room. Refused before the tile changes at all.
    const bool freesACheck = tile->playPort() != 0 && model->isChannelSelected(tile->channel());
    if (!model->isChannelSelected(channel) && model->checkedChannels().size() >= KVTreeModel::MaxPlayChannels
        && !freesACheck) {
        showText(TextChannelCount);
        return;
    }
    if (tile->playPort() != 0) {
        // The position timer goes first, so it cannot move the play line in a row that is being
        // cleared. The old channel is read from the tile for the removal, which therefore comes
        // before setChannel replaces it.
        tile->positionTimer()->stop();
        model->removeTileChannel(n, tile->channel());
        m_timeCtrl->clearRowRanges(n);
        tile->stop();
    }
    // From here until the new files are loaded the tile has nothing to play; the early returns
    // below leave it in that state.
    tile->setPlayable(false);
    const QDate day = m_calendar->selectedDate();
    if (!day.isValid())
        return;
    if (!model->addCheckedChannel(channel)) {
        showText(TextChannelCount);
        return;
    }
    // The files are loaded under this tile's number before the row is reset, and the ruler is
    // fitted last, when the new files are known.
    model->loadChannelDayFiles(channel, day, n);
    tile->setChannel(channel);
    m_timeCtrl->resetRow(n);
    m_timeCtrl->fitToFiles();
    // With the box ticked, play() starts all tiles together, not just this one.
    if (m_CkbSynchronous->checkState() == Qt::Checked) {
        play();
    } else {
        // Handle 0 means the tile plays by itself; in a synchronous start it is given the ID of
        // the shared record instead. The port is tested afterwards because play may not have
        // opened anything.
        tile->play(0);
        if (KVPlaybackRules::autoOpenSound() && tile->playPort() != 0)
            tile->openSound();
    }
    tile->setSelected(true);
    // The channel was checked only to load its files, so the check is taken back here as after a
    // day search.
    model->uncheckAllChannels();
}

void widget_local_playback::searchResponse(const QString& /*text*/)
{
    // The tree lists only the channels with local files; its search box filters nothing.
}

// ---------------------------------------------------------------------------------------------
// Play control

void widget_local_playback::play()
{
    // While a synchronous playback exists this button only returns it to normal speed, from pause
    // or from a faster or slower mode. A new one is never created over it.
    if (m_syncRecord) {
        if (m_syncMode == KVPlayNormal)
            return;
        m_syncMode = KVPlayNormal;
        updateButtons(KVPlayNormal, m_sysFlag);
        QKVAdapterSetPlayMode(
            m_syncHandle, kvAdapterHandleId(m_syncRecord), KVPlayNormal, LocalForm, referenceWindow(), 0);
        return;
    }
    // The box is not ticked: each tile is started by itself, and no shared record comes into
    // being.
    if (m_CkbSynchronous->checkState() != Qt::Checked) {
        m_sysFlag = false;
        KVPlaybackRules::playAllAlone(std::as_const(m_videos));
        return;
    }
    bool anything = false;
    for (int i = 0; i < TileCount; ++i) {
        // One row with files is enough to start. The reference tile, whose time drives the
        // synchronous clock, becomes the last one that has both files and a channel: with tiles 0
        // and 2 filled it is 2.
        if (m_timeCtrl->rowRangeCount(i) > 0) {
            anything = true;
            if (m_videos.at(i)->channel())
                m_referenceTile = i;
        }
    }
    if (!anything)
        return;
    m_sysFlag = true;
    const SyncPlayRequest receivers { this, this };
    m_syncRecord = QKVAdapterCreateSysRecordPlay(&m_syncHandle, &receivers, LocalSource);
    // On failure the handle, the reference tile and the flag go back to their idle values, so the
    // next press begins from the start.
    if (!m_syncRecord) {
        m_syncHandle = nullptr;
        m_referenceTile = -1;
        m_sysFlag = false;
        showText(TextSyncNotCreated);
        return;
    }
    const QPlayHandle id = QPlayHandle(kvAdapterHandleId(m_syncRecord));
    // Every tile joins under the ID of the record before that record is started, so that they
    // begin together.
    for (Widget_local_Playback_Video* tile : std::as_const(m_videos))
        tile->play(id);
    QKVAdapterStartSysRecordPlay(m_syncHandle, m_syncRecord, LocalSource);
    m_syncTimer->start();
    m_timeCtrl->setPlayState(0, true, true);
    m_syncMode = KVPlayNormal;
    // Sound on all tiles needs both settings: opening sound automatically and allowing several
    // sounds at once.
    if (KVPlaybackRules::autoOpenSound() && KVPlaybackRules::multiSound())
        openAllChannelsSound();
    updateButtons(KVPlayNormal, true);
}

void widget_local_playback::pause()
{
    if (m_syncRecord) {
        // Stored before updateButtons, which reads m_syncMode for the speed label.
        m_syncMode = KVPlayPause;
        QKVAdapterSetPlayMode(
            m_syncHandle, kvAdapterHandleId(m_syncRecord), KVPlayPause, LocalForm, referenceWindow(), 0);
        updateButtons(KVPlayPause, m_sysFlag);
        return;
    }
    // Without a shared record each tile is paused on its own.
    for (Widget_local_Playback_Video* tile : std::as_const(m_videos))
        tile->pause();
}

// Ends whatever plays, in either way, and may be called when nothing does. closeChannel, the user
// change and the destructor rely on it to leave m_syncRecord null.
void widget_local_playback::stop()
{
    if (m_syncRecord) {
        QKVAdapterStopSysRecordPlay(m_syncHandle, m_syncRecord, LocalSource);
        // The member is cleared before the tiles stop, so the destroy call needs this copy.
        // m_syncHandle, on the other hand, is passed by address and is cleared only afterwards.
        const KVAdapterHandle record = m_syncRecord;
        // The tiles see the playback as over while they stop, so none of them re-enters here.
        m_syncRecord = nullptr;
        QKVAdapterDestroySysRecordPlay(&m_syncHandle, record, LocalSource);
        for (Widget_local_Playback_Video* tile : std::as_const(m_videos))
            tile->stop();
        m_syncTimer->stop();
        m_timeCtrl->setPlayState(0, false, true);
        m_syncHandle = nullptr;
        m_referenceTile = -1;
        m_syncMode = KVPlayStopped;
        m_sysFlag = false;
        updateButtons(KVPlayStopped, false);
    } else {
        for (Widget_local_Playback_Video* tile : std::as_const(m_videos))
            tile->stop();
        m_pBtnPlay->setEnabled(true);
    }
    m_firstTile = 0;
}

int widget_local_playback::referenceWindow() const
{
    // The library knows each tile by the number it opened its files under, which an exchange
    // does not change; the reference tile's place in the list may differ from it.
    const Widget_local_Playback_Video* tile = m_videos.value(m_referenceTile);
    // With no reference tile, m_referenceTile is -1; QVector::value then returns null instead of
    // failing, and the library is given -1 as the window.
    return tile ? tile->wndIndex() : -1;
}

int widget_local_playback::syncFasterMode(int mode)
{
    return KVPlaybackRules::fasterMode(mode);
}

int widget_local_playback::syncSlowerMode(int mode)
{
    return KVPlaybackRules::slowerMode(mode);
}

// Only for a running synchronous playback: the record is passed on unchecked, and both callers
// test it first.
void widget_local_playback::setSyncMode(int mode)
{
    m_syncMode = mode;
    QKVAdapterSetPlayMode(
        m_syncHandle, kvAdapterHandleId(m_syncRecord), mode, LocalForm, referenceWindow(), 0);
    updateButtons(mode, m_sysFlag);
}

void widget_local_playback::fast()
{
    // Tiles playing alone each step from their own speed, so they may differ afterwards. A
    // synchronous playback has one speed, stepped from m_syncMode.
    if (!m_syncRecord) {
        for (Widget_local_Playback_Video* tile : std::as_const(m_videos))
            tile->fast();
        return;
    }
    setSyncMode(syncFasterMode(m_syncMode));
}

void widget_local_playback::slow()
{
    if (!m_syncRecord) {
        for (Widget_local_Playback_Video* tile : std::as_const(m_videos))
            tile->slow();
        return;
    }
    setSyncMode(syncSlowerMode(m_syncMode));
}

QString widget_local_playback::speedText(int mode)
{
    return KVPlaybackRules::speedLabel(mode);
}

// Shows one speed for the page. In a synchronous playback that is m_syncMode, whatever mode was
// passed; otherwise it is the reported mode, and the label is emptied when the current tile is
// missing or not playing.
void widget_local_playback::updateSpeedStatus(int mode, bool sync)
{
    const Widget_local_Playback_Video* current = currentVideo();
    if (!sync && (!current || current->playPort() == 0)) {
        m_pLbSpeed->clear();
        return;
    }
    m_pLbSpeed->setText(speedText(sync ? m_syncMode : mode));
}

void widget_local_playback::updateButtons(int mode, bool sync)
{
    // The third value covers stop, slower, faster and sound together. So a stopped synchronous
    // playback offers only Play, a normal one everything but Play, and a paused one everything but
    // Pause.
    auto set = [this](bool play, bool pause, bool others) {
        m_pBtnPlay->setEnabled(play);
        m_pBtnPause->setEnabled(pause);
        for (QToolButton* b : { m_pBtnStop, m_pBtnBack, m_pBtnForward, m_pBtnSound })
            b->setEnabled(others);
    };
    // Tiles playing alone can be in different states at once, so no button is ruled out for them.
    if (!sync) {
        set(true, true, true);
        return;
    }
    if (mode == KVPlayNormal)
        set(false, true, true);
    else if (mode == KVPlayStopped)
        set(true, false, false);
    else if (mode == KVPlayPause)
        set(true, false, true);
    else if (KVPlaybackRules::isSpeedMode(mode))
        set(true, true, true);
    // Reads the members and not the arguments, so callers have to store m_syncMode before they
    // call.
    updateSpeedStatus(m_syncMode, m_sysFlag);
}

void widget_local_playback::sysCheckChanged(int state)
{
    // Ticking the box starts nothing. It hands control from the tiles to the page, and the buttons
    // follow m_syncMode: when that is KVPlayStopped, only Play is left enabled.
    if (state == Qt::Checked) {
        m_sysFlag = true;
        for (Widget_local_Playback_Video* tile : std::as_const(m_videos))
            tile->updateControlState(0, true);
        updateButtons(m_syncMode, true);
        return;
    }
    m_sysFlag = false;
    for (Widget_local_Playback_Video* tile : std::as_const(m_videos))
        tile->updateControlState(0, false);
    // All are switched on, which undoes what the synchronous state had disabled.
    for (QToolButton* b : { m_pBtnPlay, m_pBtnPause, m_pBtnStop, m_pBtnBack, m_pBtnForward, m_pBtnSound })
        b->setEnabled(true);
}

void widget_local_playback::changeSysPointerTimer()
{
    if (!m_syncRecord)
        return;
    // The time is read from the reference tile alone and then passed to every tile, so all of them
    // show the same moment.
    const qint64 played = QKVAdapterGetCurPlayedTime(
        m_syncHandle, kvAdapterHandleId(m_syncRecord), LocalForm, referenceWindow());
    // A time of 0 is taken as no position yet; this tick is skipped and the play lines stay where
    // they are.
    if (played == 0)
        return;
    const QDateTime at = FileSearch::microsecondsToDateTime(played);
    qCDebug(lcLocalPlaybackPage) << "dateTime" << at.toString(QStringLiteral("yyyyMMdd hh:mm:ss"));
    for (Widget_local_Playback_Video* tile : std::as_const(m_videos))
        tile->notifyPlayTime(at);
}

// Jumps to a time on the calendar's day. A synchronous playback moves all its tiles and ignores
// the row; otherwise only the tile of that row moves, and only if it is playing.
void widget_local_playback::changePlayPos(QTime time, int row)
{
    const QDate day = m_calendar->selectedDate();
    if (!day.isValid() || !time.isValid())
        return;
    // Built in UTC so that the clock time stays exactly as picked: no local daylight-saving change
    // can shift it or make it invalid.
    const QDateTime target(day, time, Qt::UTC);
    const qint64 at = FileSearch::dateTimeToMicroseconds(target);
    if (m_syncRecord) {
        // The clock rests during the jump, so no tick reads a time from a playback that is halted.
        m_syncTimer->stop();
        // Halted but not destroyed: the record and the tiles' ports stay valid, so the tiles can
        // be moved and the same record started again.
        QKVAdapterStopSysRecordPlay(m_syncHandle, m_syncRecord, LocalSource);
        for (Widget_local_Playback_Video* tile : std::as_const(m_videos)) {
            if (tile->channel() && tile->playPort() != 0 && tile->playHandle())
                QKVAdapterSetPlayTimePosEx(tile->playHandle(), tile->playPort(), at);
        }
        QKVAdapterStartSysRecordPlay(m_syncHandle, m_syncRecord, LocalSource);
        m_syncTimer->start();
        return;
    }
    if (row < 0 || row >= m_videos.size())
        return;
    Widget_local_Playback_Video* tile = m_videos.at(row);
    if (tile->playPort() == 0 || !tile->channel())
        return;
    // The tile's timer is paused so that a tick cannot put the old position back between the jump
    // and the update of the play line.
    tile->positionTimer()->stop();
    tile->setPlayPos(target);
    m_timeCtrl->setPlayTime(row, time);
    tile->positionTimer()->start();
}

void widget_local_playback::progressbarPressRes(int row)
{
    if (row < 0 || row >= m_videos.size())
        return;
    // A press in an empty row leaves the selection as it was.
    if (m_videos.at(row)->channel())
        m_videos.at(row)->setSelected(true);
}

// Locks the synchronous box and the calendar as soon as one tile plays, since both the way of
// playing and the day must hold until the end. They are released only when the last tile has given
// up its port, so one tile's stop does not unlock them while another plays on.
void widget_local_playback::playStatusChangeRes(bool playing)
{
    if (playing) {
        m_CkbSynchronous->setEnabled(false);
        m_calendar->setEnabled(false);
        updateSoundButton();
        return;
    }
    if (anyTilePlays())
        return;
    // Such tiles lost their channel while they were still playing, for instance through a day
    // search; they are marked unplayable now that they have ended.
    for (Widget_local_Playback_Video* tile : std::as_const(m_videos)) {
        if (!tile->channel())
            tile->setPlayable(false);
    }
    m_CkbSynchronous->setEnabled(true);
    m_calendar->setEnabled(true);
    updateSoundButton();
}

void widget_local_playback::curIndexChangedRes()
{
    updateSoundButton();
    // The selected tile leads the tree here; syncCurrentPlaybackVideo goes the other way, from a
    // click in the tree to a tile.
    syncPlayBackGroupTree(tileNumber(sender()));
}

void widget_local_playback::profressbarSelected()
{
    const int n = tileNumber(sender());
    if (n < 0)
        return;
    // A tile without a channel has no row to point at, so -1 is passed instead of its number.
    m_timeCtrl->highlightRow(m_videos.at(n)->channel() ? n : -1);
}

void widget_local_playback::updateTimeposForPlayRes(QTime time)
{
    // The row is looked up when the signal arrives, so it follows the tile's present place after
    // an exchange.
    const int n = tileNumber(sender());
    if (n >= 0)
        m_timeCtrl->setPlayTime(n, time);
}

void widget_local_playback::filePlayEndRes()
{
    stop();
}

void widget_local_playback::soundStateChangedRes()
{
    updateSoundButton();
}

// ---------------------------------------------------------------------------------------------
// Sound

void widget_local_playback::sound()
{
    KVPlaybackRules::switchSound(m_pBtnSound, currentVideo());
}

void widget_local_playback::updateSoundButton()
{
    // The button mirrors the current tile only; with none, or one that is not playing, both states
    // are passed as false.
    const Widget_local_Playback_Video* current = currentVideo();
    KVPlaybackRules::showSoundState(
        m_pBtnSound, current && current->playPort() != 0, current && current->isSoundOn());
}

void widget_local_playback::openAllChannelsSound()
{
    KVPlaybackRules::switchAllSound(std::as_const(m_videos), true);
}

void widget_local_playback::closeAllChannelsSound()
{
    KVPlaybackRules::switchAllSound(std::as_const(m_videos), false);
}

// ---------------------------------------------------------------------------------------------
// Tree and tiles, user change

void widget_local_playback::syncPlayBackGroupTree(int n)
{
    if (n < 0 || n >= m_videos.size())
        return;
    KVGroupChannel* channel = m_videos.at(n)->channel();
    // An empty tile gives an invalid index, so the tree is not left pointing at another tile's
    // channel by this code.
    const QModelIndex index = channel ? KVTreeModel::instance()->indexOfChannel(channel) : QModelIndex();
    KVPlaybackRules::selectInTree(m_tree, index);
}

void widget_local_playback::syncCurrentPlaybackVideo(const QModelIndex& index)
{
    KVTreeModel* model = KVTreeModel::instance();
    // The model is compared first, because an index may only be used with the model that made it.
    if (index.isValid() && index.model() == model && int(model->itemType(index)) == ChannelItem) {
        KVGroupChannel* channel = model->channelOfIndex(index);
        for (int n = 0; channel && n < m_videos.size(); ++n) {
            if (m_videos.at(n)->channel() != channel)
                continue;
            // The tile may be on another page of the grid, so its page is turned to before it is
            // selected. If several tiles show the channel, the lowest number wins.
            bringTileIntoView(n);
            m_videos.at(n)->setSelected(true);
            return;
        }
    }
    // Reached for a click on something other than a channel, or on a channel no tile shows: the
    // selection then goes away.
    if (Widget_local_Playback_Video* current = currentVideo())
        current->setSelected(false);
}

// Rights are checked only when a channel is put on a tile, so channels admitted for the previous
// user cannot stay. Playback is stopped first, then files, channels and rows are emptied.
void widget_local_playback::curUserChangeRes()
{
    stop();
    KVTreeModel::instance()->clearTileFiles();
    for (int i = 0; i < m_videos.size(); ++i) {
        Widget_local_Playback_Video* tile = m_videos.at(i);
        if (!tile->channel())
            continue;
        tile->setChannel(nullptr);
        tile->setPlayable(false);
        m_timeCtrl->reloadRowRanges(i);
    }
    m_videos.first()->setSelected(true);
}

// ---------------------------------------------------------------------------------------------
// The grid

void widget_local_playback::arrangeTiles(int layoutIndex, int firstTile, int mode)
{
    // An index of -1 means to keep m_currentLayout and only place the tiles anew. Mode 1 reuses
    // the present grid; the other modes build a new one.
    if (layoutIndex < -1 || layoutIndex >= KVPlayBackVideoScreenLayoutManager::LayoutCount)
        return;
    firstTile = qBound(0, firstTile, TileCount - 1);
    // With layoutIndex -1 the spared range is empty, as i would have to be at least firstTile and
    // at most firstTile - 1, so every tile is hidden here. Those that are placed are shown again
    // at the end.
    if (mode != 1) {
        for (int i = 0; i < m_videos.size(); ++i) {
            const bool spared
                = m_videos.at(i)->playHandle() && firstTile <= i && i <= firstTile + layoutIndex;
            if (!spared)
                m_videos.at(i)->hide();
        }
    }
    auto* grid = qobject_cast<QGridLayout*>(m_videosWidget->layout());
    if (mode == 1 && grid) {
        for (Widget_local_Playback_Video* tile : std::as_const(m_videos))
            grid->removeWidget(tile);
    } else {
        // Taking the layout down leaves the tiles to the container; the new grid takes them.
        delete m_videosWidget->layout();
        grid = new QGridLayout;
    }
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    // The index is used only while no layout is set. Callers that switch layouts therefore clear
    // m_currentLayout first.
    if (layoutIndex != -1 && !m_currentLayout)
        m_currentLayout = KVPlayBackVideoScreenLayoutManager::instance()->layoutAt(layoutIndex);
    int next = firstTile;
    if (m_currentLayout) {
        quint8 rows = 0;
        quint8 cols = 0;
        m_currentLayout->gridSize(rows, cols);
        // A QGridLayout never gives rows or columns back, and a reused one keeps its old
        // stretches. All go to 0 first, so that only the rows and columns of this layout share the
        // space.
        for (int r = 0; r < grid->rowCount(); ++r)
            grid->setRowStretch(r, 0);
        for (int c = 0; c < grid->columnCount(); ++c)
            grid->setColumnStretch(c, 0);
        for (quint8 r = 0; r < rows; ++r)
            grid->setRowStretch(r, 1);
        for (quint8 c = 0; c < cols; ++c)
            grid->setColumnStretch(c, 1);
        for (quint8 r = 0; r < rows && next < TileCount; ++r) {
            for (quint8 c = 0; c < cols && next < TileCount; ++c) {
                const quint8 span = m_currentLayout->cellSpan(r, c);
                // A cell with span 0 begins no tile and uses up no tile number. A 3 by 3 layout
                // with span 2 in one cell, 0 in the three cells that it covers and 1 elsewhere
                // places six tiles.
                if (span == 0)
                    continue;
                grid->addWidget(m_videos.at(next), r, c, span, span);
                ++next;
            }
        }
        // Re-placing keeps exactly the placed tiles visible as well.
        for (int i = 0; i < m_videos.size(); ++i) {
            if (i >= firstTile && i < next)
                m_videos.at(i)->show();
            else if (mode == 1)
                m_videos.at(i)->hide();
        }
    }
    // Only a newly built grid has to be installed; a reused one already belongs to the container.
    if (m_videosWidget->layout() != grid)
        m_videosWidget->setLayout(grid);
}

// Reads the tile numbers back from the grid itself, so the result tells what is placed now and not
// what m_firstTile says. Items that are not tiles are left out.
QList<int> widget_local_playback::placedTiles() const
{
    QList<int> placed;
    auto* grid = qobject_cast<QGridLayout*>(m_videosWidget->layout());
    if (!grid)
        return placed;
    for (int i = 0; i < grid->count(); ++i) {
        const int n = tileNumber(grid->itemAt(i)->widget());
        if (n >= 0)
            placed.append(n);
    }
    return placed;
}

// One past the last tile with a channel, so gaps count as used: with channels on tiles 0 and 5 the
// result is 6.
int widget_local_playback::usedTileCount() const
{
    for (int i = m_videos.size() - 1; i >= 0; --i) {
        if (m_videos.at(i)->channel())
            return i + 1;
    }
    return 0;
}

void widget_local_playback::bringTileIntoView(int n)
{
    if (n < 0 || n >= TileCount || !m_currentLayout)
        return;
    const int c = m_currentLayout->tileCount();
    if (c <= 0)
        return;
    if (n >= m_firstTile && n <= m_firstTile + c - 1)
        return;
    // Integer division gives the start of the page: with four tiles a page, tile 6 gives 4 * (6 /
    // 4) = 4, and tiles 4 to 7 are shown.
    m_firstTile = c * (n / c);
    arrangeTiles(-1, m_firstTile, 0);
}

void widget_local_playback::layout1Response()
{
    const QPoint at = m_pBtnLayoutOne->mapToGlobal(QPoint(0, 0));
    // The chooser opens upwards: its top is its own height, 91 pixels, above the top of the
    // button, so its lower edge meets the button.
    m_layoutMenu->setGeometry(at.x(), at.y() - ChooserHeight, ChooserWidth, ChooserHeight);
    m_layoutMenu->show();
}

void widget_local_playback::switchVideoLayout(int layoutIndex)
{
    if (layoutIndex < 0 || layoutIndex >= KVPlayBackVideoScreenLayoutManager::LayoutCount)
        return;
    // The one-tile view keeps a tile's number as the layout index: the layout of that number is
    // then not the one shown, and choosing it must show it.
    if (layoutIndex == m_layoutIndex
        && m_currentLayout == KVPlayBackVideoScreenLayoutManager::instance()->layoutAt(layoutIndex))
        return;
    // Cleared so that arrangeTiles fetches the layout for the new index instead of keeping the old
    // one.
    m_currentLayout = nullptr;
    m_layoutIndex = layoutIndex;
    arrangeTiles(layoutIndex, 0, 2);
    m_previousLayout = m_currentLayout;
    m_firstTile = 0;
}

void widget_local_playback::setVideoLayout()
{
    m_previousLayout = nullptr;
    // Cleared for the same reason as in switchVideoLayout; the previous layout can be copied only
    // once arrangeTiles has set the new one.
    m_currentLayout = nullptr;
    arrangeTiles(FourTileLayout, 0, 0);
    m_previousLayout = m_currentLayout;
    m_firstTile = 0;
}

void widget_local_playback::layout4Response()
{
    setVideoLayout();
}

// Toggles between the one-tile view and the layout before it. On the way back the page that holds
// the tile is shown: tile 5 with four tiles a page gives 4 * (5 / 4) = 4.
void widget_local_playback::mouseDoubleRes()
{
    const int n = tileNumber(sender());
    if (n < 0)
        return;
    if (m_currentLayout == m_oneTileLayout && m_previousLayout) {
        m_currentLayout = m_previousLayout;
        const int c = qMax(1, m_currentLayout->tileCount());
        m_firstTile = c * (n / c);
        arrangeTiles(-1, m_firstTile, 0);
        m_layoutIndex = 0;
        return;
    }
    // Remembered before it is replaced, as the next double-click returns to it.
    m_previousLayout = m_currentLayout;
    m_currentLayout = m_oneTileLayout;
    arrangeTiles(-1, n, 0);
    m_layoutIndex = n;
    m_firstTile = n;
}

void widget_local_playback::switchLayoutMaxOrOneRes(QWidget* widget)
{
    if (!widget)
        return;
    // The widget passed in is a child of the tile, so its direct parent is looked up; anything
    // nested deeper is ignored.
    const int n = tileNumber(widget->parentWidget());
    if (n < 0)
        return;
    if (m_currentLayout == m_oneTileLayout && m_previousLayout) {
        m_currentLayout = m_previousLayout;
        arrangeTiles(-1, 0, 0);
        return;
    }
    m_currentLayout = m_oneTileLayout;
    arrangeTiles(-1, n, 0);
}

void widget_local_playback::OnPreScreen()
{
    turnPage(false);
}

void widget_local_playback::OnNextScreen()
{
    turnPage(true);
}

// Moves on by a whole page among the tiles in use and wraps round at both ends. Nothing happens
// when those tiles fit on one page, or when no tile has a channel.
void widget_local_playback::turnPage(bool forward)
{
    if (!m_currentLayout)
        return;
    const int u = usedTileCount();
    const int c = m_currentLayout->tileCount();
    if (u == 0 || u <= c || c <= 0)
        return;
    // Past the last page comes the first one, before the first page the last one.
    int first = forward ? m_firstTile + c : m_firstTile - c;
    // With 10 tiles used and 4 a page the pages begin at 0, 4 and 8. Forward from 8 gives 12,
    // which is past the end, so 0; back from 0 gives 4 * (9 / 4) = 8.
    if (forward && first >= u)
        first = 0;
    else if (!forward && first < 0)
        first = c * ((u - 1) / c);
    m_firstTile = first;
    arrangeTiles(-1, m_firstTile, 0);
}

// Two tiles change places. The model's lists, m_videos, the reference tile, the grid and the time
// bar rows all go by position, so each of them is exchanged here; leaving one out would show a
// tile with another tile's files or times.
void widget_local_playback::switchVideoFrameRes(
    Widget_local_Playback_Video* source, Widget_local_Playback_Video* target)
{
    const int b = tileNumber(source);
    const int c = tileNumber(target);
    if (b < 0 || c < 0 || b == c)
        return;
    // Every search and drop unchecks the channels, so the tiles' lists go with the tiles whatever
    // is checked now; an empty tile takes its emptiness along too.
    KVTreeModel::instance()->exchangeTiles(b, c);
    // For b = 1 and c = 3, the tile from place 1 goes to 3 and the one from 3 goes to 1. Both
    // positions were looked up beforehand, since these two lines change what tileNumber returns.
    m_videos[c] = source;
    m_videos[b] = target;
    // The synchronous clock keeps reading the same tile at its new place.
    if (m_referenceTile == b)
        m_referenceTile = c;
    else if (m_referenceTile == c)
        m_referenceTile = b;
    // Each tile keeps its own number: the time bar's row map leads it to its row wherever the
    // exchanges took that row. Renumbering it as well would take it back to the other row.
    m_firstTile = 0;
    // Mode 1 places the tiles again in the same grid, in their new order and from tile 0 on.
    arrangeTiles(-1, 0, 1);
    m_timeCtrl->swapRows(b, c);
}

void widget_local_playback::FullScreen()
{
    m_videosWidget->toggleFullScreen();
}

bool widget_local_playback::isFullScreen() const
{
    return m_videosWidget->isFullScreenShown();
}
