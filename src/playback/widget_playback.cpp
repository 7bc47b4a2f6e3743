/*
 * Runs the remote playback page: it searches the recordings of channels, lists them on the
 * timeline and plays them in tiles. A search sets m_searchRow and queries the device; the segments
 * come back through customEvent, which adds them to that row of m_timeCtrl, and play() then works
 * from the filled rows. m_syncHandle decides how the control buttons act: while it is set they
 * drive one synchronous playback through m_syncRequest and m_syncMode, otherwise they go to each
 * tile. Tile index, position in m_videos and timeline row are the same number throughout.
 */
#include "playback/widget_playback.h"

#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/kvchangepwdopener.h"
#include "devices/kvdevice.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupsmodel.h"
#include "mainwindow/widget_void.h"
#include "platform/adapter/qkvadapterconstants.h"
#include "platform/adapter/qkvosadapter.h"
#include "playback/kvplaybackrules.h"
#include "playback/widget_playback_timectrl.h"
#include "playback/widget_playback_video.h"
#include "playback/widget_playback_videos.h"
#include "widgets/kvcalendar.h"
#include "widgets/kvcombobox.h"
#include "widgets/kvgroupsmodeldelege.h"
#include "widgets/kvtreeview.h"
#include "widgets/model_msghelper.h"
#include "widgets/widget_searchbox.h"

#include <QCheckBox>
#include <QDateTime>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

Q_DECLARE_LOGGING_CATEGORY(lcPlaybackTile)

namespace {

constexpr int TextTypeAll = 1078;
constexpr int TextTypeContinuous = 1079;
constexpr int TextTypeAlarm = 1080;
constexpr int TextTypeMotionDetection = 1081;
constexpr int TextTypeAlarmInput = 1082;
constexpr int TextTypeVideoLoss = 1083;
constexpr int TextTypeAnyEvent = 1084;
constexpr int TextDropWhileSynchronous = 1087;
constexpr int TextNothingFound = 1088;
constexpr int TextWindow = 1089;
constexpr int TextTypeManual = 1090;
constexpr int TextTypeMotion = 1091;
constexpr int TextChannelCount = 1104;
constexpr int TextOthersEmpty = 1105;
constexpr int TextNotLoggedIn = 1106;
constexpr int TextAccountRefused = 1474;

constexpr int DeviceKindWithStatus = 3;
constexpr int ChannelItem = 3;
// In milliseconds, so the pointer of a synchronous playback is updated once a second.
constexpr int SyncPointerInterval = 1000;
constexpr int LeftPanelWidth = 205;
constexpr int ControlBarHeight = 60;

// One function for all pages, set through installDownloadStopper. While it is null,
// stopBusyDownloads does nothing.
Widget_Playback::DownloadStopper s_downloadStopper = nullptr;

KVAppSettings* settings()
{
    return Model_ServiceLocator::appSettings();
}

} // namespace

// The order of the steps counts: buildForm creates the widgets that the rest fills and connects,
// the tiles need m_timeCtrl when they are made, and the first layout needs the finished tile list.
Widget_Playback::Widget_Playback(QWidget* parent)
    : QFrame(parent)
    , m_parentWindow(parent)
{
    buildForm();
    fillRecordTypes();

    // Set before dateChanged is connected, so the starting date triggers no search.
    m_calendar->setDate(QDate::currentDate());
    // Idle tiles forget the old day before the new month is searched.
    connect(m_calendar, &KvCalendar::dateChanged, this, &Widget_Playback::clearAllRecfiles);
    // Slots run in the order they were connected, so this connect has to stay after the one that
    // clears the tiles.
    connect(m_calendar, &KvCalendar::dateChanged, this, &Widget_Playback::searchRecFilesByMonth);
    if (KVGroupsModel* model = Model_ServiceLocator::groupsModel()) {
        m_tree->setModel(model);
        connect(model, &KVGroupsModel::modelCheckBoxChange, this, &Widget_Playback::searchRecFilesByMonth);
    }
    connect(m_tree, &QAbstractItemView::clicked, this, &Widget_Playback::syncCurrentPlaybackVideo);
    // searchResponse has two overloads, and qOverload picks the right one: the search box sends a
    // text, the video grid a channel with the widget it is meant for.
    connect(m_searchBox, &Widget_SearchBox::searchRequest, this,
        qOverload<const QString&>(&Widget_Playback::searchResponse));
    connect(m_videosWidget, &Widget_Playback_Videos::searhRequest, this,
        qOverload<KVGroupChannel*, QWidget*>(&Widget_Playback::searchResponse));
    connect(m_timeCtrl, &Widget_Playback_TimeCtrl::SendChangePos, this, &Widget_Playback::changePlayPos);

    for (int i = 0; i < TileCount; ++i) {
        auto* tile = new Widget_Playback_Video(this, this, m_timeCtrl);
        tile->setIndex(i);
        const int number = i + 1;
        // Window numbers count from 1 and are padded to two digits: index 0 gives 01, index 8
        // gives 09 and index 9 would give 10.
        tile->setTitle(KVLanguage::text(TextWindow)
            + (number <= 9 ? QString::asprintf("0%d", number) : QString::number(number)));
        connect(tile, &Widget_Playback_Video::playStatusChanged, this, &Widget_Playback::playStatusChangeRes);
        connect(tile, &Widget_Playback_Video::mouseDoubleClickSignal, this, &Widget_Playback::mouseDoubleRes);
        connect(tile, &Widget_Playback_Video::curIndexChanged, this, &Widget_Playback::curIndexChangedRes);
        connect(
            tile, &Widget_Playback_Video::soundStateChanged, this, &Widget_Playback::soundStateChangedRes);
        connect(tile, &Widget_Playback_Video::filePlayEnd, this, &Widget_Playback::filePlayEndRes);
        connect(tile, &Widget_Playback_Video::speedStatusChanged, this, &Widget_Playback::updateSpeedStatus);
        m_videos.append(tile);
    }
    setCurrentVideo(nullptr);
    // Puts the tiles into the grid for the first time, so it has to follow the loop that fills
    // m_videos.
    setVideoLayout(4);

    connect(m_pBtnSearch, &QPushButton::clicked, this, &Widget_Playback::searchRecFilesByDay);
    connect(m_pBtnPlay, &QToolButton::clicked, this, &Widget_Playback::play);
    connect(m_pBtnPause, &QToolButton::clicked, this, &Widget_Playback::pause);
    connect(m_pBtnStop, &QToolButton::clicked, this, &Widget_Playback::stop);
    connect(m_pBtnBack, &QToolButton::clicked, this, &Widget_Playback::slow);
    connect(m_pBtnForward, &QToolButton::clicked, this, &Widget_Playback::fast);
    connect(m_pBtnFullScreen, &QToolButton::clicked, this, &Widget_Playback::FullScreen);
    connect(m_pBtnLayoutOne, &QToolButton::clicked, this, &Widget_Playback::layout1Response);
    connect(m_pBtnLayoutTwo, &QToolButton::clicked, this, &Widget_Playback::layout4Response);
    // The page owns a volume popup, as the playback pages do; its sound button itself turns the
    // current tile's sound on and off with one click.
    m_pVolumePopup = new widget_void(this);
    m_pVolumePopup->hide();
    connect(m_pBtnSound, &QToolButton::clicked, this, &Widget_Playback::sound);
    connect(m_CkbSynchronous, &QCheckBox::stateChanged, this, &Widget_Playback::sysCheckChanged);
    // With synchronous false this enables all six buttons, the sound button among them, so the
    // line that disables the sound button has to come after it.
    updateControlButtons(KVPlayStopped, false);
    // The sound button waits for a current tile that plays.
    m_pBtnSound->setEnabled(false);

    // Left stopped here: play() starts it when a synchronous playback begins, and stop() ends it.
    m_syncTimer = new QTimer(this);
    m_syncTimer->setInterval(SyncPointerInterval);
    connect(m_syncTimer, &QTimer::timeout, this, &Widget_Playback::changeSysPointerTimer);
}

Widget_Playback::~Widget_Playback()
{
    // The synchronous playback is ended while the tiles still exist, because stop() also walks
    // through them.
    if (m_syncHandle)
        stop();
    // The tiles reach the page through its index object while they stop; they go while it
    // still exists.
    const QList<Widget_Playback_Video*> tiles = m_videos;
    // Emptied before the tiles are deleted, so a slot run by a stopping tile, such as
    // playStatusChangeRes, walks an empty list and not one with deleted tiles in it.
    m_videos.clear();
    qDeleteAll(tiles);
    // A grid shown full screen is a window of its own, outside the page's children.
    if (m_videosWidget->isFullScreenShown())
        delete m_videosWidget;
}

// The page has a search column of fixed width on the left. On the right the video grid, the
// timeline and the control bar lie one below the other, and the grid alone has a stretch, so it
// takes the spare height.
void Widget_Playback::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("Widget_Playback"));
    auto* pageLayout = new QHBoxLayout(this);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);

    m_pLayoutLeft = new QFrame(this);
    m_pLayoutLeft->setObjectName(QStringLiteral("m_pLayoutLeft"));
    m_pLayoutLeft->setMinimumWidth(LeftPanelWidth);
    m_pLayoutLeft->setMaximumWidth(LeftPanelWidth);
    auto* outer = new QVBoxLayout(m_pLayoutLeft);
    outer->setObjectName(QStringLiteral("verticalLayout_2"));
    outer->setContentsMargins(0, 0, 0, 0);
    auto* left = new QVBoxLayout;
    left->setObjectName(QStringLiteral("verticalLayout"));
    outer->addLayout(left);

    // Sets the seven members listed here, which point to nothing usable before this call. They
    // have to stand in the order of the fields of SearchColumn.
    KVPlaybackRules::buildSearchColumn(m_pLayoutLeft, left,
        { m_searchBox, m_tree, m_pLbFileType, m_pCbFileType, m_CkbSynchronous, m_calendar, m_pBtnSearch });
    // A view does not take ownership of its delegate, so the tree is given as its parent to delete
    // it.
    m_tree->setItemDelegate(new KVGroupsModelDelege(m_tree));
    // A click gives the tree the keyboard, so that the arrow keys open and close its groups.
    m_tree->setFocusPolicy(Qt::ClickFocus);
    pageLayout->addWidget(m_pLayoutLeft);

    auto* rightFrame = new QFrame(this);
    auto* right = new QVBoxLayout(rightFrame);
    right->setObjectName(QStringLiteral("m_pLayoutRight"));
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    m_pVideosStackedWidget = new QStackedWidget(rightFrame);
    m_pVideosStackedWidget->setObjectName(QStringLiteral("m_pVideosStackedWidget"));
    m_videosWidget = new Widget_Playback_Videos(m_pVideosStackedWidget);
    m_pVideosStackedWidget->addWidget(m_videosWidget);
    right->addWidget(m_pVideosStackedWidget, 1);
    m_timeCtrl = new Widget_Playback_TimeCtrl(rightFrame);
    m_timeCtrl->setFixedHeight(Widget_Playback_TimeCtrl::FixedHeight);
    right->addWidget(m_timeCtrl);

    // Has to exist before the first makeButton call, which passes it on as the parent of the
    // button.
    m_pControlBar = new QFrame(rightFrame);
    m_pControlBar->setObjectName(QStringLiteral("m_pControlBar"));
    m_pControlBar->setMinimumHeight(ControlBarHeight);
    m_pControlBar->setMaximumHeight(ControlBarHeight);
    m_pControlBar->setAutoFillBackground(true);
    auto* bar = new QHBoxLayout(m_pControlBar);
    bar->setObjectName(QStringLiteral("horizontalLayout_2"));
    m_pBtnPlay = makeButton("m_pBtnPlay", QStringLiteral("mainview-play"), 1092);
    m_pBtnPause = makeButton("m_pBtnPause", QStringLiteral("playback-stop"), 1093);
    m_pBtnStop = makeButton("m_pBtnStop", QStringLiteral("playback-exit"), 1094);
    m_pBtnBack = makeButton("m_pBtnBack", KVPlaybackRules::slowerButtonIcon(), 1096);
    m_pBtnForward = makeButton("m_pBtnForward", QStringLiteral("playback-forward"), 1095);
    m_pBtnFullScreen = makeButton("m_pBtnFullScreen", QStringLiteral("mainview-fullscreen"), 1097);
    m_pBtnLayoutOne = makeButton("m_pBtnLayoutOne", QStringLiteral("mainview-layout1"), 1098);
    m_pBtnLayoutTwo = makeButton("m_pBtnLayoutTwo", QStringLiteral("mainview-layout4"), 1099);
    m_pBtnSound = makeButton("m_pBtnSound", QStringLiteral("playback-sound_off"), 1100);
    // The order of this list is the order of the buttons on the bar from left to right.
    m_pLbSpeed = KVPlaybackRules::layOutControlBar(m_pControlBar, bar,
        { m_pBtnPlay, m_pBtnPause, m_pBtnStop, m_pBtnBack, m_pBtnForward, m_pBtnFullScreen, m_pBtnLayoutOne,
            m_pBtnLayoutTwo, m_pBtnSound });
    right->addWidget(m_pControlBar);
    pageLayout->addWidget(rightFrame, 1);
}

QToolButton* Widget_Playback::makeButton(const char* objectName, const QString& icon, int tooltip)
{
    return KVPlaybackRules::controlBarButton(m_pControlBar, objectName, icon, tooltip, QSize(32, 32));
}

// Finds a button by its object name, and returns null when the bar holds none with that name.
QToolButton* Widget_Playback::controlButton(const char* objectName) const
{
    return m_pControlBar->findChild<QToolButton*>(QLatin1String(objectName));
}

// The edition flags in the settings decide which record types the user can choose. The short list
// has three entries, the long one five, and one flag adds four more to either.
void Widget_Playback::fillRecordTypes()
{
    m_pCbFileType->clear();
    const KVAppSettings* s = settings();
    // True without settings and also when none of these flags is set; both cases lead to the long
    // list.
    const bool noEdition = !s
        || !(s->isGalvo || s->isTamsel || s->isObrant || s->isEdition3 || s->isEdition4 || s->isFostrel
            || s->isPellundra || s->isEdition7 || s->isVelmont || s->isKestrin || s->isPelorn || s->isNimbi
            || s->isZemro || s->isTessaly || s->isCorvadel || s->isPexa || s->isDravent);
    // With isEdition3 as the single flag set, noEdition is false and none of the flags here is
    // true, so the box gets the short list of three.
    const bool manualAndMotion
        = noEdition || s->isObrant || s->isPellundra || s->isTessaly || s->isCorvadel || s->isDravent;
    QList<std::pair<int, int>> items; // record type, text
    if (manualAndMotion) {
        items = { { KVRecordType1, TextTypeContinuous }, { KVRecordType8, TextTypeManual },
            { KVRecordType4, TextTypeMotion }, { KVRecordType2, TextTypeAlarm },
            { KVRecordTypeAll, TextTypeAll } };
    } else {
        items = { { KVRecordType1, TextTypeContinuous }, { KVRecordType2, TextTypeAlarm },
            { KVRecordTypeAll, TextTypeAll } };
    }
    if (s && s->isFostrel) {
        items += { { KVRecordType16, TextTypeMotionDetection }, { KVRecordType32, TextTypeAlarmInput },
            { KVRecordType64, TextTypeVideoLoss }, { KVRecordType112, TextTypeAnyEvent } };
    }
    // The record type is stored as the item's data, so currentRecordType() depends neither on the
    // position of an entry nor on the language of its text.
    for (const auto& [type, text] : std::as_const(items))
        m_pCbFileType->addItem(KVLanguage::text(text), type);
    m_pCbFileType->setCurrentIndex(0);
}

// A box without a current entry has no valid data, which counts as a search for all record types.
int Widget_Playback::currentRecordType() const
{
    const QVariant value = m_pCbFileType->currentData();
    return value.isValid() ? value.toInt() : KVRecordTypeAll;
}

// ---------------------------------------------------------------------------------------------
// Services for the rest of the program

bool Widget_Playback::isPlaying() const
{
    // The synchronous handle counts by itself, so the page is also playing when no tile holds a
    // play of its own.
    return m_syncHandle || anyTileHoldsPlay();
}

void Widget_Playback::stopPlayback()
{
    stop();
}

// Stops what plays of the channel and then takes its records out of each tile that shows it. A
// null channel is ignored, since it would otherwise match the tiles that have none.
void Widget_Playback::stopChannel(KVGroupChannel* channel)
{
    if (!channel)
        return;
    // A synchronous playback runs for all tiles together, so it is stopped as a whole, without
    // asking whether this channel takes part in it.
    if (m_syncHandle)
        stop();
    for (Widget_Playback_Video* tile : std::as_const(m_videos)) {
        if (tile->channel() != channel)
            continue;
        if (tile->playHandle() && !tile->isSynchronous())
            tile->stop();
        // Done for idle tiles as well, so that none of them keeps records of the channel.
        tile->clearRecords();
        tile->setRecordsPresent(false);
    }
}

// The stopper is held outside the class instance, so a new one replaces the old for all pages, and
// null switches the stopping off.
void Widget_Playback::installDownloadStopper(DownloadStopper stopper)
{
    s_downloadStopper = stopper;
}

// Hands each tile to the installed function without checking here whether it has a download
// running.
void Widget_Playback::stopBusyDownloads()
{
    if (!s_downloadStopper)
        return;
    for (Widget_Playback_Video* tile : std::as_const(m_videos))
        s_downloadStopper(tile);
}

void Widget_Playback::FullScreen()
{
    m_videosWidget->toggleFullScreen();
}

bool Widget_Playback::isFullScreen() const
{
    return m_videosWidget->isFullScreenShown();
}

bool Widget_Playback::isSyncTimerActive() const
{
    return m_syncTimer->isActive();
}

// ---------------------------------------------------------------------------------------------
// Searches

bool Widget_Playback::deviceSearchable(const KVDevice* device)
{
    // Such a device can be searched without a login as long as it has its status table. Without
    // the table it needs DEV_LOGIN like the other kinds.
    if (device->deviceType == DeviceKindWithStatus && device->hasStatusTable())
        return true;
    return device->loginState == DEV_LOGIN;
}

// When this returns false, the month and day searches over the checked channels both end at once
// and do not go on to the next channel.
bool Widget_Playback::clearToOpen(KVDevice* device)
{
    return KVChangePwdOpener::clearToOpen(device, KVChangePwdOpener::RemotePlaybackTexts);
}

void Widget_Playback::showText(int number)
{
    showText(KVLanguage::text(number));
}

void Widget_Playback::showText(const QString& text)
{
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showMessage(text);
}

// Asks each checked channel's device which days of the month have recordings. The answers come
// back as KVEventRecordDay events, and customEvent marks those days in the calendar.
void Widget_Playback::searchRecFilesByMonth()
{
    // Cleared before the early returns, so that marks of the previous month or selection do not
    // stay when no query follows.
    m_calendar->clearMarkedDays();
    KVGroupsModel* model = Model_ServiceLocator::groupsModel();
    if (!model)
        return;
    const QList<KVGroupChannel*> channels = model->checkedChannels();
    // The limit is the same as in the day search, where each channel needs a tile, but here no
    // message is shown: this runs on every date or check box change and not on a request of the
    // user.
    if (channels.isEmpty() || channels.size() > TileCount)
        return;
    const QDate month = m_calendar->currentDate();
    for (KVGroupChannel* channel : channels) {
        KVDevice* device = channel->device;
        if (!device || !deviceSearchable(device))
            return;
        if (!clearToOpen(device))
            return;
        // QDate counts months from 1, so March is passed as 3. The page passes itself as well, as
        // the receiver of the answers.
        const KVRecordQuery query
            = KVPlaybackRules::monthQuery(channel->NO, month.year(), month.month(), this);
        QKVAdapterQueryRecord(device->handle(), &query, 0);
    }
}

void Widget_Playback::clearAllRecfiles()
{
    for (Widget_Playback_Video* tile : std::as_const(m_videos)) {
        // A tile that holds a play keeps its records, since it is still playing from them.
        if (tile->playHandle())
            continue;
        tile->clearRecords();
        tile->setRecordsPresent(false);
    }
}

// Spreads the checked channels over the tiles, starting at tile 0, and searches the selected day
// for each in turn. One message at the end sums up the refused and empty channels.
void Widget_Playback::searchRecFilesByDay()
{
    // Disabled while the search runs. Each return below has to enable it again, or the user could
    // not search a second time.
    m_pBtnSearch->setEnabled(false);
    KVGroupsModel* model = Model_ServiceLocator::groupsModel();
    const QList<KVGroupChannel*> channels = model ? model->takeCheckedChannels() : QList<KVGroupChannel*>();
    if (channels.isEmpty() || channels.size() > TileCount) {
        showText(TextChannelCount);
        m_pBtnSearch->setEnabled(true);
        return;
    }
    // Checked before the rows are cleared, so a running playback keeps its timeline.
    if (anyTileHoldsPlay()) {
        m_pBtnSearch->setEnabled(true);
        return;
    }
    // All rows are emptied, not just those about to be filled, so a search with fewer channels
    // leaves no rows from the one before.
    for (int i = 0; i < TileCount; ++i) {
        m_timeCtrl->clearRow(i);
        m_videos.at(i)->setRecordsPresent(false);
    }
    const QDate day = m_calendar->selectedDate();
    if (!day.isValid()) {
        m_pBtnSearch->setEnabled(true);
        return;
    }
    // customEvent adds arriving segments to the row named here, so it has to match the tile before
    // each query.
    m_searchRow = 0;
    bool refused = false;
    int refusedCount = 0;
    QString refusedText;
    for (KVGroupChannel* channel : channels) {
        KVGroupDevice* groupDevice = channel->groupDevice();
        if (!groupDevice)
            continue;
        // A refused channel does not use up a tile. With three channels checked and the second
        // refused, the first goes to row 0 and the third to row 1.
        if (!groupDevice->hasChannelRight(KVGroupDevice::PlaybackRight, channel)) {
            // Collects the refused channels counted from 1: NO 0 and NO 2 give "1,3," in front of
            // the message text.
            refusedText += QString::number(channel->NO + 1) + QLatin1Char(',');
            refused = true;
            ++refusedCount;
            continue;
        }
        KVDevice* device = channel->device;
        if (!device)
            continue;
        if (!clearToOpen(device)) {
            m_pBtnSearch->setEnabled(true);
            return;
        }
        if (m_searchRow >= 0 && m_searchRow < TileCount) {
            Widget_Playback_Video* tile = m_videos.at(m_searchRow);
            tile->setChannel(channel);
            tile->setDate(day);
            searchChannelDay(channel, day);
            // The count can be read at once because the segments were delivered during
            // searchChannelDay.
            if (m_timeCtrl->entryCount(m_searchRow) > 0)
                tile->setRecordsPresent(true);
        }
        // Moves on even when nothing was found, so a channel without recordings still keeps its
        // tile.
        ++m_searchRow;
    }
    m_pBtnSearch->setEnabled(true);
    // As soon as one row has entries the search counts as a success, and a message appears just
    // for refused channels.
    if (anyRowHasEntries()) {
        if (refused)
            showText(refusedText + KVLanguage::text(TextAccountRefused));
    } else if (refused) {
        QString text = refusedText + KVLanguage::text(TextAccountRefused);
        // Separates a refusal of all channels from a mixed result: with three checked and one
        // refused, 1 is less than 3, so the text adds that the others had nothing.
        if (refusedCount < channels.size())
            text += KVLanguage::text(TextOthersEmpty);
        showText(text);
    } else {
        showText(TextNothingFound);
    }
}

// Sends the query for one channel and one day. The caller has to set m_searchRow beforehand,
// because the segments arrive before this returns and go to that row. Without a device it returns
// silently, and with one that cannot be searched it tells the user.
void Widget_Playback::searchChannelDay(KVGroupChannel* channel, const QDate& day)
{
    KVDevice* device = channel ? channel->device : nullptr;
    if (!device)
        return;
    if (!deviceSearchable(device)) {
        showText(TextNotLoggedIn);
        return;
    }
    const int type = currentRecordType();
    // The tile is given the type that was searched for, since the choice in the box can change
    // afterwards.
    if (m_searchRow >= 0 && m_searchRow < TileCount)
        m_videos.at(m_searchRow)->setRecordType(type);
    const KVRecordQuery query = KVPlaybackRules::dayQuery(channel->NO, day, type, this);
    // Every segment of the day arrives as an event 1003 during this call, for row m_searchRow.
    QKVAdapterQueryRecord(device->handle(), &query, 0);
}

void Widget_Playback::customEvent(QEvent* event)
{
    // Custom event numbers start at QEvent::User, which is 1000, so the type is compared as a
    // plain int, for example 1003 for a segment.
    switch (int(event->type())) {
    case KVEventRecordSegment: {
        KVRecordSegment segment {};
        // Segments without a row are dropped. That is the case when m_searchRow is -1 after a
        // request that hit no tile, or equal to TileCount after a day search that used all tiles.
        if (m_searchRow < 0 || m_searchRow >= TileCount
            || !KVPlaybackRules::segmentFromEvent(event, &segment))
            return;
        m_timeCtrl->addEntry(m_searchRow, KVRecordEntry::fromSegment(segment));
        return;
    }
    case KVEventRecordDay: {
        const QDate day = KVPlaybackRules::recordDayFromEvent(event);
        if (day.isValid())
            m_calendar->markDay(day);
        return;
    }
    // Other events go on to the base class.
    default:
        QFrame::customEvent(event);
    }
}

// Searches the selected day for a single channel and starts it in the tile that widget belongs to,
// replacing what the tile had before.
void Widget_Playback::searchResponse(KVGroupChannel* channel, QWidget* widget)
{
    if (!channel)
        return;
    // A synchronous playback spans all tiles, so no single tile may change its channel while it
    // runs.
    if (m_syncHandle) {
        showText(TextDropWhileSynchronous);
        return;
    }
    KVGroupDevice* groupDevice = channel->groupDevice();
    if (groupDevice && !groupDevice->hasChannelRight(KVGroupDevice::PlaybackRight, channel)) {
        showText(TextAccountRefused);
        return;
    }
    Widget_Playback_Video* tile = nullptr;
    // The widget may be a child lying inside a tile, so the search climbs through its parents
    // until it meets a tile. That tile must also be in m_videos, which rules out one of another
    // page.
    for (QWidget* w = widget; w && !tile; w = w->parentWidget()) {
        if (auto* candidate = qobject_cast<Widget_Playback_Video*>(w);
            candidate && m_videos.contains(candidate))
            tile = candidate;
    }
    if (!tile) {
        // Makes customEvent drop any segment that might still arrive, instead of adding it to the
        // row of an earlier search.
        m_searchRow = -1;
        return;
    }
    m_searchRow = tile->index();
    // Stopped while it still has its old channel, before its row is cleared and the new channel is
    // set.
    if (tile->playHandle())
        tile->stop();
    // Emptied first, so that the count read after the search covers nothing but the new segments.
    m_timeCtrl->clearRow(m_searchRow);
    tile->setRecordsPresent(false);
    const QDate day = m_calendar->selectedDate();
    if (day.isValid()) {
        tile->setDate(day);
        tile->setChannel(channel);
        searchChannelDay(channel, day);
    }
    // An invalid day ends here too: no search ran, so the row is still empty.
    if (m_timeCtrl->entryCount(m_searchRow) == 0) {
        showText(TextNothingFound);
        return;
    }
    tile->setRecordsPresent(true);
    // With the box checked, play() starts a synchronous playback for all filled rows and not just
    // for this tile.
    if (m_CkbSynchronous->checkState() == Qt::Checked) {
        play();
    } else {
        // Zero takes the place of the synchronous playback's id, so the tile plays by itself.
        tile->play(0);
        // The play handle is checked again because starting may have failed, and a sound that is
        // already on is left alone.
        if (KVPlaybackRules::autoOpenSound() && tile->playHandle() && !tile->isSoundOn())
            tile->openSound();
    }
    tile->setSelected(true);
}

void Widget_Playback::searchResponse(const QString& /*text*/)
{
    // The search box of this page finds nothing: the tree shows every channel.
}

bool Widget_Playback::anyTileHoldsPlay() const
{
    for (const Widget_Playback_Video* tile : m_videos) {
        if (tile->playHandle())
            return true;
    }
    return false;
}

bool Widget_Playback::anyRowHasEntries() const
{
    for (int i = 0; i < TileCount; ++i) {
        if (m_timeCtrl->entryCount(i) > 0)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Play control

void Widget_Playback::play()
{
    // A synchronous playback exists already, so no second one is created. Play brings it back to
    // normal speed from a pause or a speed mode, and does nothing when it already runs normally.
    if (m_syncHandle) {
        if (m_syncMode == KVPlayNormal)
            return;
        m_syncMode = KVPlayNormal;
        updateControlButtons(m_syncMode, true);
        QKVAdapterSetPlayMode(m_syncRequest.connection, kvAdapterHandleId(m_syncHandle), KVPlayNormal, 1,
            m_syncRequest.referenceWindow, 0);
        return;
    }
    // Without the box checked each tile plays on its own, and no synchronous state is set up.
    if (m_CkbSynchronous->checkState() != Qt::Checked) {
        m_sysFlag = false;
        KVPlaybackRules::playAllAlone(std::as_const(m_videos));
        return;
    }

    // The loop does not stop at the first match, so the last row that has both entries and a
    // channel becomes the reference: with rows 0 and 2 filled it is 2.
    int reference = -1;
    bool records = false;
    for (int i = 0; i < TileCount; ++i) {
        if (m_timeCtrl->entryCount(i) > 0) {
            records = true;
            if (m_videos.at(i)->channel())
                reference = i;
        }
    }
    // Nothing has been changed up to here, so leaving is possible without any cleanup.
    if (!records || reference < 0)
        return;
    KVDevice* device = m_videos.at(reference)->channel()->device;
    if (!device)
        return;
    m_sysFlag = true;
    // The reference device's frame skip capability goes into the request, where fast() and slow()
    // read it later for the step value.
    KVDeviceInfo info {};
    device->queryDeviceInfo(device->handle(), &info);
    m_syncRequest = KVPlaybackRules::syncPlayRequest(device->handle(), reference, info.frameSkipCapability);
    const KVReceiverPair receivers = KVPlaybackRules::receiverPair(this);
    // The order is create, attach the tiles, start. The tiles need the id of the new playback, and
    // it is started once they have been told to join.
    m_syncHandle = QKVAdapterCreateSysRecordPlay(&m_syncRequest, &receivers, 0);
    if (!m_syncHandle) {
        // Creation failed, so the request gives up its connection. The null handle keeps the
        // buttons on the path of the single tiles.
        m_syncRequest.connection = nullptr;
        return;
    }
    const QPlayHandle syncId = QPlayHandle(kvAdapterHandleId(m_syncHandle));
    for (Widget_Playback_Video* tile : std::as_const(m_videos))
        tile->play(syncId);
    QKVAdapterStartSysRecordPlay(m_syncRequest.connection, m_syncHandle, 0);
    // Kept because a position on the timeline is a time without a date; changePlayPos takes the
    // day from here.
    m_syncDate = m_calendar->selectedDate();
    m_syncTimer->start();
    // Row 0 stands for the whole synchronous playback on the timeline, marked by the true at the
    // end, as in stop() and changeSysPointerTimer().
    m_timeCtrl->setRowPlaying(0, true, true);
    m_syncMode = KVPlayNormal;
    // Sound is opened for all tiles at once just when both settings allow it.
    if (KVPlaybackRules::autoOpenSound() && KVPlaybackRules::multiSound())
        openAllChannelsSound();
    updateControlButtons(m_syncMode, true);
}

// Pauses the synchronous playback as a whole, or each tile by itself when there is none. Storing
// KVPlayPause lets play() see that it has to resume.
void Widget_Playback::pause()
{
    if (m_syncHandle) {
        m_syncMode = KVPlayPause;
        QKVAdapterSetPlayMode(m_syncRequest.connection, kvAdapterHandleId(m_syncHandle), KVPlayPause, 1,
            m_syncRequest.referenceWindow, 0);
        updateControlButtons(m_syncMode, true);
        return;
    }
    for (Widget_Playback_Video* tile : std::as_const(m_videos))
        tile->pause();
}

// In a synchronous playback the next mode is worked out from m_syncMode, so repeated presses go up
// step by step. The step value depends on the new mode and on the frame skip capability stored at
// the start.
void Widget_Playback::fast()
{
    if (!m_syncHandle) {
        for (Widget_Playback_Video* tile : std::as_const(m_videos))
            tile->fast();
        return;
    }
    m_syncMode = KVPlaybackRules::fasterMode(m_syncMode);
    QKVAdapterSetPlayMode(m_syncRequest.connection, kvAdapterHandleId(m_syncHandle), m_syncMode, 1,
        m_syncRequest.referenceWindow,
        KVPlaybackRules::stepValue(m_syncMode, m_syncRequest.frameSkipCapability));
    updateControlButtons(m_syncMode, true);
}

// The counterpart of fast(): the same path with slowerMode, so both buttons move along one scale
// held in m_syncMode.
void Widget_Playback::slow()
{
    if (!m_syncHandle) {
        for (Widget_Playback_Video* tile : std::as_const(m_videos))
            tile->slow();
        return;
    }
    m_syncMode = KVPlaybackRules::slowerMode(m_syncMode);
    QKVAdapterSetPlayMode(m_syncRequest.connection, kvAdapterHandleId(m_syncHandle), m_syncMode, 1,
        m_syncRequest.referenceWindow,
        KVPlaybackRules::stepValue(m_syncMode, m_syncRequest.frameSkipCapability));
    updateControlButtons(m_syncMode, true);
}

// Ends the synchronous playback, or each single tile when there is none. It can be called when
// nothing plays, and the page then just passes the stop on to its tiles.
void Widget_Playback::stop()
{
    if (!m_syncHandle) {
        for (Widget_Playback_Video* tile : std::as_const(m_videos))
            tile->stop();
        return;
    }
    // Both calls need the request and the handle of the running playback, so these are reset after
    // them: stop first, then destroy.
    QKVAdapterStopSysRecordPlay(m_syncRequest.connection, m_syncHandle, 0);
    QKVAdapterDestroySysRecordPlay(&m_syncRequest, m_syncHandle, 0);
    // The tiles see the playback as over while they stop, so none of them re-enters here.
    m_syncHandle = nullptr;
    for (Widget_Playback_Video* tile : std::as_const(m_videos))
        tile->stop();
    m_syncTimer->stop();
    m_timeCtrl->setRowPlaying(0, false, true);
    // Sets the shared pointer back to 00:00:00.
    m_timeCtrl->setPointerTime(0, 0, 0, 0, true);
    m_syncDate = QDate();
    m_syncRequest = KVPlaybackRules::idleSyncPlayRequest();
    m_syncMode = KVPlayStopped;
    // While m_sysFlag is true, the stopped mode leaves just the play button enabled; when it is
    // false, all six buttons are enabled.
    updateControlButtons(m_syncMode, m_sysFlag);
}

// Each tile reports its own end. The synchronous playback goes on until the last tile has given up
// its play, and is then stopped as a whole.
void Widget_Playback::filePlayEndRes()
{
    if (m_syncHandle && !anyTileHoldsPlay())
        stop();
}

void Widget_Playback::changeSysPointerTimer()
{
    if (!m_syncHandle)
        return;
    const qint64 played = QKVAdapterGetCurPlayedTime(
        m_syncRequest.connection, kvAdapterHandleId(m_syncHandle), 1, m_syncRequest.referenceWindow);
    // Zero is taken as no time known, so the pointer and the titles stay as they were until the
    // next tick.
    if (played == 0)
        return;
    for (Widget_Playback_Video* tile : std::as_const(m_videos))
        tile->SetTitelTime();
    // The timeline covers a single day, so the date is dropped and just the time of day moves the
    // pointer.
    const QTime at = KVPlaybackRules::playedDateTime(quint64(played)).time();
    m_timeCtrl->setPointerTime(0, at.hour(), at.minute(), at.second(), true);
}

// Moves playback to a time chosen on the timeline. The date is added here: the day of the
// synchronous playback, or that of the tile whose row was used.
void Widget_Playback::changePlayPos(QTime time, int wndIndex)
{
    const QDate day = m_syncHandle
        ? m_syncDate
        : (wndIndex >= 0 && wndIndex < m_videos.size() ? m_videos.at(wndIndex)->date() : QDate());
    // This also catches a window index out of range, because such an index gave an invalid day
    // above.
    if (!day.isValid() || !time.isValid())
        return;
    const KVRepositionPair position = KVPlaybackRules::repositionPair(day, time);
    if (m_syncHandle) {
        // The same position is sent to each tile that plays, since each holds its own play handle
        // on its own device.
        for (Widget_Playback_Video* tile : std::as_const(m_videos)) {
            if (tile->channel() && tile->playHandle() && tile->channel()->device)
                QKVAdapterReposRecordData(tile->channel()->device->handle(), tile->playHandle(), &position);
        }
        return;
    }
    // The index is in range here, as any other has already led to the return above.
    Widget_Playback_Video* tile = m_videos.at(wndIndex);
    if (tile->playHandle() && tile->channel() && tile->channel()->device)
        QKVAdapterReposRecordData(tile->channel()->device->handle(), tile->playHandle(), &position);
}

// Switches between synchronous control and control of the single tiles. It starts or stops no
// playback and changes just the flag, the tiles' own controls and the buttons of the bar.
void Widget_Playback::sysCheckChanged(int state)
{
    if (state == Qt::Checked) {
        m_sysFlag = true;
        for (Widget_Playback_Video* tile : std::as_const(m_videos))
            tile->updateControls(true);
        // m_syncMode picks the buttons, so while stopped just the play button stays enabled until
        // a synchronous playback starts.
        updateControlButtons(m_syncMode, true);
        return;
    }
    m_sysFlag = false;
    for (Widget_Playback_Video* tile : std::as_const(m_videos))
        tile->updateControls(false);
    for (QToolButton* b : { m_pBtnPlay, m_pBtnPause, m_pBtnStop, m_pBtnBack, m_pBtnForward, m_pBtnSound })
        b->setEnabled(true);
}

// In synchronous operation the buttons follow the state of the one playback. Otherwise all stay
// enabled, because the tiles can be in different states at the same time.
void Widget_Playback::updateControlButtons(int mode, bool synchronous)
{
    // The arguments stand for play, pause, stop, slow, fast and sound, in that order.
    auto set = [this](bool play, bool pause, bool stop, bool slow, bool fast, bool sound) {
        m_pBtnPlay->setEnabled(play);
        m_pBtnPause->setEnabled(pause);
        m_pBtnStop->setEnabled(stop);
        m_pBtnBack->setEnabled(slow);
        m_pBtnForward->setEnabled(fast);
        m_pBtnSound->setEnabled(sound);
    };
    if (!synchronous) {
        set(true, true, true, true, true, true);
        return;
    }
    // Play is disabled at normal speed, where play() would do nothing. It is enabled in the speed
    // modes, where it leads back to normal speed. A mode that fits none of the branches leaves the
    // buttons as they were.
    if (mode == KVPlayNormal)
        set(false, true, true, true, true, true);
    else if (mode == KVPlayStopped)
        set(true, false, false, false, false, false);
    else if (mode == KVPlayPause)
        set(true, false, true, true, true, true);
    else if (KVPlaybackRules::isSpeedMode(mode))
        set(true, true, true, true, true, true);
    // Callers that change the mode have to store it in m_syncMode first, since the label is taken
    // from there and not from the mode argument.
    updateSpeedStatus(m_syncMode, true);
}

// Shows the speed of the current tile, or nothing when no tile is current or it holds no play. For
// a synchronous playback the mode passed in is ignored in favour of m_syncMode.
void Widget_Playback::updateSpeedStatus(int mode, bool sysPlay)
{
    const Widget_Playback_Video* tile = currentVideo();
    if (tile && tile->playHandle())
        m_pLbSpeed->setText(KVPlaybackRules::speedLabel(sysPlay ? m_syncMode : mode));
    else
        m_pLbSpeed->clear();
}

// ---------------------------------------------------------------------------------------------
// Layouts, sound, the tree

void Widget_Playback::setVideoLayout(int layout)
{
    // The tiles are first taken out of the grid, so each layout starts from an empty one.
    // removeWidget neither hides nor deletes a tile, which is why it is hidden separately.
    QGridLayout* grid = m_videosWidget->gridLayout();
    for (Widget_Playback_Video* tile : std::as_const(m_videos)) {
        tile->hide();
        grid->removeWidget(tile);
    }
    if (layout == 1) {
        // Row 1 and column 1 may still have a stretch from the layout of four. At zero they leave
        // the room to the single tile.
        grid->setRowStretch(0, 1);
        grid->setRowStretch(1, 0);
        grid->setColumnStretch(1, 0);
        int shown = 0;
        // Asking for the single layout again moves on to the next tile, and after the last one the
        // remainder leads back to tile 0. Without a current tile it goes on from the one shown
        // last.
        if (m_layout == 1) {
            const Widget_Playback_Video* current = currentVideo();
            const int from = current ? current->index() : m_shownIndex;
            shown = (from + 1) % TileCount;
        } else {
            // Coming from another layout, the current tile is the one enlarged, or tile 0 when
            // there is none.
            const Widget_Playback_Video* current = currentVideo();
            shown = current ? current->index() : 0;
            m_layout = 1;
        }
        m_shownIndex = shown;
        Widget_Playback_Video* tile = m_videos.at(shown);
        grid->addWidget(tile, 0, 0);
        tile->setSelected(true);
        tile->show();
    } else if (layout == 4) {
        grid->setRowStretch(0, 1);
        grid->setRowStretch(1, 1);
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 1);
        m_layout = 4;
        for (int i = 0; i < TileCount; ++i) {
            // Fills the grid row by row in two columns: tile 1 goes to row 0, column 1, and tile 2
            // to row 1, column 0.
            grid->addWidget(m_videos.at(i), i / 2, i % 2);
            m_videos.at(i)->show();
        }
    }
}

void Widget_Playback::layout1Response()
{
    setVideoLayout(1);
}

void Widget_Playback::layout4Response()
{
    setVideoLayout(4);
}

// A double click switches between one tile and four. From the layout of four this shows the
// current tile, since m_layout is not yet 1.
void Widget_Playback::mouseDoubleRes()
{
    setVideoLayout(m_layout == 1 ? 4 : 1);
}

void Widget_Playback::sound()
{
    KVPlaybackRules::switchSound(m_pBtnSound, currentVideo());
}

void Widget_Playback::openAllChannelsSound()
{
    KVPlaybackRules::switchAllSound(std::as_const(m_videos), true);
}

void Widget_Playback::closeAllChannelsSound()
{
    KVPlaybackRules::switchAllSound(std::as_const(m_videos), false);
}

// Without a current tile both values are false, so the button shows neither a play nor an open
// sound.
void Widget_Playback::updateSoundButton()
{
    const Widget_Playback_Video* tile = currentVideo();
    KVPlaybackRules::showSoundState(m_pBtnSound, tile && tile->playHandle(), tile && tile->isSoundOn());
}

// While any tile plays, the day and the synchronous box are locked, so neither can change under a
// running playback. They are released when the last tile has stopped.
void Widget_Playback::playStatusChangeRes(bool play)
{
    if (play) {
        m_CkbSynchronous->setEnabled(false);
        m_calendar->setEnabled(false);
    } else if (!anyTileHoldsPlay()) {
        m_CkbSynchronous->setEnabled(true);
        m_calendar->setEnabled(true);
    }
    updateSoundButton();
}

// When another tile becomes current, the sound button and the selection in the tree both have to
// follow it.
void Widget_Playback::curIndexChangedRes()
{
    updateSoundButton();
    syncPlayBackGroupTree();
}

void Widget_Playback::soundStateChangedRes()
{
    updateSoundButton();
}

// Selects the channel of the current tile in the tree. syncCurrentPlaybackVideo does the reverse,
// from the tree to the tile.
void Widget_Playback::syncPlayBackGroupTree()
{
    const Widget_Playback_Video* tile = currentVideo();
    if (!tile)
        return;
    const auto* model = qobject_cast<const KVGroupsModel*>(m_tree->model());
    // A tile without a channel, or a tree without this kind of model, gives an invalid index,
    // which is passed on as no entry to select.
    const QModelIndex index = model && tile->channel() ? model->indexOfItem(tile->channel()) : QModelIndex();
    KVPlaybackRules::selectInTree(m_tree, index);
}

// Selects the tile that shows the clicked channel. Clicks on other items of the tree, or on a
// channel that no tile shows, change nothing.
void Widget_Playback::syncCurrentPlaybackVideo(const QModelIndex& index)
{
    const auto* model = qobject_cast<const KVGroupsModel*>(index.model());
    if (!model || model->itemType(index) != ChannelItem)
        return;
    const auto* channel = qobject_cast<KVGroupChannel*>(model->itemFromIndex(index));
    for (Widget_Playback_Video* tile : std::as_const(m_videos)) {
        // The null check is needed because a null channel would match the first empty tile. If
        // several tiles show the channel, the one with the lowest index is selected.
        if (channel && tile->channel() == channel) {
            tile->setSelected(true);
            return;
        }
    }
}
