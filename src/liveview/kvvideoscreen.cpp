/*
 * Shows live video in a paged grid of tiles. m_videos keeps the tiles in order, and a tile's index
 * is its place; m_firstIndex and the current layout pick the stretch of that list on screen, which
 * restoreLayout() builds. Tree drops and slot calls pass the status and rights checks of the open
 * methods and end in setChannel() on a tile. Page, selection and layout changes run through
 * restoreLayout() and updatePageInfo(), which can call each other. A saved state waits for a
 * timer, and its tiles may wait further for a device login. A layout has to be set before pages
 * show tiles.
 */
#include "liveview/kvvideoscreen.h"

#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/kvchangepwdopener.h"
#include "devices/kvdevice.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupsmodel.h"
#include "liveview/kvvideoscreenlayout.h"
#include "liveview/kvvideoscreenlayoutmanager.h"
#include "liveview/mainviewtree.h"
#include "liveview/previewregistry.h"
#include "liveview/previewvideo.h"
#include "liveview/previewvideoframe.h"
#include "liveview/videocontrolbarmanager.h"
#include "users/kvcuruserright.h"
#include "widgets/model_msghelper.h"

#include <QAction>
#include <QCursor>
#include <QDragEnterEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QStackedWidget>

#include <algorithm>
#include <utility>

Q_LOGGING_CATEGORY(lcVideoScreen, "kv.liveview.grid")

namespace {

// Until this delay has passed, collectTileState() answers with the saved state itself, not with
// the still empty tiles.
constexpr int RestoreDelayMs = 600;
constexpr int TileLimit = 64;
constexpr int TileLimit128 = 128;

const char* const SelectedStyle = ".PreviewVideoFrame { border:1px solid rgb(255,255,0); }";
const char* const PlainStyle = ".PreviewVideoFrame { border: 1px solid rgb(0, 0, 0); }";
// Without the leading dot the selector also matches subclasses of PreviewVideoFrame; the two
// styles above match that exact class only.
const char* const ClearedStyle
    = "PreviewVideoFrame {background-color: rgb(78,76,87);border: 1px solid rgb(0, 0, 0);}";

// Recorders report a channel they cannot serve this way; the system's own words.
const char* const ChannelOfflineText = "Channel offline!";

// May be null, so callers test the result before reading a setting.
KVAppSettings* settings()
{
    return Model_ServiceLocator::appSettings();
}

// Takes a pointer to the setting's member, so one null check serves every flag; without a settings
// object a flag counts as off.
bool settingOn(KVSettingItem KVAppSettings::*item)
{
    KVAppSettings* all = settings();
    return all && (all->*item).boolValue();
}

void showMessage(const QString& text)
{
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showMessage(text);
}

// Without a current user's rights object the answer is no.
bool userMayView(KVGroupChannel* channel)
{
    KVCurUserRight* right = Model_ServiceLocator::curUserRight();
    return right && right->canLiveView(channel);
}

// Checks the right the device itself grants, apart from the user's right in userMayView(). A
// channel whose parent is not a KVGroupDevice has no such right to check and passes.
bool deviceAccountMayView(KVGroupChannel* channel)
{
    auto* groupDevice = qobject_cast<KVGroupDevice*>(channel->parent());
    return !groupDevice || groupDevice->hasChannelRight(KVGroupDevice::LiveViewRight, channel);
}

// The refusal part of an open message: who was refused and why.
QString refusedText(const QList<KVGroupChannel*>& refused, bool offline)
{
    // The name is shown only when exactly one channel was refused; two or more get the general
    // text 574. The reason applies to the whole list: with offline set, the offline text is given
    // even if some channels were refused for missing rights.
    QString text = refused.size() == 1 ? KVLanguage::text(573) + QLatin1Char(' ') + refused.first()->Name
                                       : KVLanguage::text(574);
    text += QLatin1Char(' ');
    text += offline ? QString::fromLatin1(ChannelOfflineText) : KVLanguage::text(1474);
    return text;
}

} // namespace

// Builds the control bar manager, the timer and the menu, but no tiles: those are made on demand
// by restoreLayout() and the open methods. The manager has to exist before the first tile, because
// createVideo() installs it as an event filter.
KVVideoScreen::KVVideoScreen(QWidget* parent)
    : QWidget(parent)
{
    QPalette black = palette();
    black.setColor(QPalette::All, QPalette::Window, Qt::black);
    setPalette(black);
    // A plain QWidget paints its palette's window colour only with this on; without it the black
    // set above would not show.
    setAutoFillBackground(true);
    setAcceptDrops(true);

    m_pControlBarManager = new VideoControlBarManager(this);
    // The layout used for an enlarged tile. maxmizeOrRestoreVideo() and collectTileState()
    // recognise the enlarged state by comparing against this pointer.
    m_pSingleLayout = KVVideoScreenLayoutManager::instance()->layoutAt(0);

    // The timer would repeat, so doRestorePreview() stops it as its first step.
    m_restoreTimer.setSingleShot(false);
    connect(&m_restoreTimer, &QTimer::timeout, this, &KVVideoScreen::doRestorePreview);
    connect(m_pControlBarManager, &VideoControlBarManager::setVideoSelRequest, this,
        &KVVideoScreen::setSelectedVideo);

    m_pMenu = new QMenu(this);
    auto addAction = [this](const char* icon, int text) {
        return m_pMenu->addAction(
            QIcon(Model_ServiceLocator::iconPath(QLatin1String(icon))), KVLanguage::text(text));
    };
    m_pStopAction = addAction("playback-exit", 560);
    // Queued, so the preview is stopped from the event loop and not from inside the menu's own
    // signal.
    connect(m_pStopAction, &QAction::triggered, this, &KVVideoScreen::stopCurPreview, Qt::QueuedConnection);
    m_pCaptureAction = addAction("playback-capture", 561);
    connect(m_pCaptureAction, &QAction::triggered, this, &KVVideoScreen::startCapture);
    m_pRecordAction = addAction("playback-record", 562);
    connect(m_pRecordAction, &QAction::triggered, this, &KVVideoScreen::startOrStopRecord);
    m_pPtzAction = addAction("playback-ptz", 564);
    connect(m_pPtzAction, &QAction::triggered, this, &KVVideoScreen::openPtzPanel);
    m_pMenu->addSeparator();
    const bool sharedEdition = settings() && settings()->isPellundra;
    m_pLastPageAction = addAction("playback-back", sharedEdition ? 565 : 566);
    connect(m_pLastPageAction, &QAction::triggered, this, &KVVideoScreen::lastScreenPage);
    m_pNextPageAction = addAction("playback-forward", 567);
    connect(m_pNextPageAction, &QAction::triggered, this, &KVVideoScreen::nextScreenPage);
    m_pMenu->addSeparator();
    m_pFullScreenAction = addAction("mainview-fullscreen", 580);
    connect(m_pFullScreenAction, &QAction::triggered, this, &KVVideoScreen::dofullOrRestoreScreen);
}

KVVideoScreen::~KVVideoScreen()
{
    m_restoreTimer.stop();
    // The tiles stop their previews as they go, and would report it to a grid that is half
    // gone: they go first, cut off from the grid and the bar.
    const QVector<PreviewVideoFrame*> tiles = std::exchange(m_videos, {});
    // Cleared along with the list, since the selected tile is one of those deleted below.
    m_pSelectedVideo = nullptr;
    for (PreviewVideoFrame* tile : tiles) {
        disconnect(tile, nullptr, this, nullptr);
        tile->removeEventFilter(this);
        tile->removeEventFilter(m_pControlBarManager);
    }
    qDeleteAll(tiles);
}

int KVVideoScreen::tileLimit()
{
    return settings() && settings()->channels128 ? TileLimit128 : TileLimit;
}

// Appends one hidden tile, so its index is the old size of m_videos. It stays hidden until
// restoreLayout() places it on the current page.
PreviewVideoFrame* KVVideoScreen::createVideo()
{
    auto* tile = new PreviewVideoFrame(this);
    connect(tile, &PreviewVideoFrame::videoStatusChanged, this, &KVVideoScreen::doVideoStatusChanged);
    connect(tile, &PreviewVideoFrame::previewStoped, this, &KVVideoScreen::doPreviewStoped);
    connect(tile, &PreviewVideoFrame::switchVideoFrame, this, &KVVideoScreen::doSwitchVideoFrame);
    // Filters installed last run first: the grid sees a tile's events before the bar does.
    tile->installEventFilter(m_pControlBarManager);
    tile->installEventFilter(this);
    tile->hide();
    m_videos.append(tile);
    return tile;
}

// At least 1 even before a layout is set, because the callers divide by it.
int KVVideoScreen::tilesPerPage() const
{
    const int count = m_pCurrentLayout ? m_pCurrentLayout->tileCount() : 0;
    return qMax(1, count);
}

// Gives 0 both when no tile has a channel and when only the first has one; either way the page
// arithmetic ends up with a single page.
int KVVideoScreen::lastOpenIndex() const
{
    for (int i = int(m_videos.size()) - 1; i >= 0; --i) {
        if (m_videos.at(i)->channel())
            return i;
    }
    return 0;
}

bool KVVideoScreen::isShown(const PreviewVideoFrame* tile) const
{
    // isHidden() is true only for a tile hidden explicitly, so a tile of the current page still
    // counts as shown while the grid itself is off screen. isVisible() would say no then.
    return tile && !tile->isHidden();
}

int KVVideoScreen::getOpenedVideoCount() const
{
    int count = 0;
    for (const PreviewVideoFrame* tile : m_videos) {
        if (tile->channel())
            ++count;
    }
    return count;
}

// --- Layout and pages ----------------------------------------------------------------------

int KVVideoScreen::restoreLayout(int first)
{
    // Lays out one page starting at tile first and returns the index after its last tile. All
    // tiles are hidden first, so those of the previous page do not linger, and the page's own
    // tiles are shown again only at the end.
    for (PreviewVideoFrame* tile : std::as_const(m_videos))
        tile->hide();
    // QWidget refuses a new layout while it still has one. Deleting the layout leaves the tiles
    // alone, as they are children of the grid widget.
    delete layout();

    auto* grid = new QGridLayout;
    grid->setContentsMargins(1, 1, 1, 1);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);

    int i = qMax(0, first);
    if (m_pCurrentLayout) {
        quint8 rows = 0, cols = 0;
        m_pCurrentLayout->gridSize(rows, cols);
        for (quint8 row = 0; row < rows; ++row) {
            for (quint8 col = 0; col < cols; ++col) {
                // A cell with span 0 takes no tile. In a 3 x 3 grid whose cell (0,0) has span 2
                // and whose three covered cells have span 0, six tiles are placed, the first over
                // 2 x 2 cells; from first = 6 they are tiles 6 to 11 and the result is 12.
                const quint8 span = m_pCurrentLayout->cellSpan(row, col);
                if (span == 0)
                    continue;
                // Tiles are made only when a page needs them, so m_videos grows with the largest
                // page end reached.
                while (m_videos.size() <= i)
                    createVideo();
                grid->addWidget(m_videos.at(i), row, col, span, span);
                ++i;
            }
        }
    }
    QWidget::setLayout(grid);
    // The page text may move the grid back to an earlier page, which lays itself out anew: the
    // tiles of this pass are then no longer in the layout and must stay hidden.
    const int pass = ++m_layoutPass;
    // A nested pass deletes the grid built above, so it must not be touched after this call. If
    // this pass is number 5 and the nested one 6, the comparison fails and the nested pass's end
    // is returned.
    updatePageInfo();
    if (pass != m_layoutPass)
        return m_layoutEnd;
    for (int j = qMax(0, first); j < i && j < m_videos.size(); ++j)
        m_videos.at(j)->show();
    m_layoutEnd = i;
    return i;
}

void KVVideoScreen::setLayout(KVVideoScreenLayout& layout)
{
    // Setting both pointers ends an enlarged state, since the enlarged state is nothing but these
    // two being different. Only the address is kept, so the layout must stay alive while the grid
    // uses it.
    m_pNormalLayout = &layout;
    m_pCurrentLayout = &layout;
    m_firstIndex = 0;
    restoreLayout(0);
    // A selected tile that did not fit on the first page gives the selection to the first tile.
    // Without a selection none is made.
    if (!m_videos.isEmpty() && m_pSelectedVideo && !isShown(m_pSelectedVideo))
        setSelectedVideo(m_videos.first());
}

void KVVideoScreen::nextScreenPage()
{
    // Pages run only up to the last open tile, then wrap to the first. With four tiles a page and
    // tile 5 the last open one, 0 goes to 4, and 8 would lie beyond 5, so it goes back to 0.
    m_firstIndex += tilesPerPage();
    if (m_firstIndex > lastOpenIndex())
        m_firstIndex = 0;
    restoreLayout(m_firstIndex);
    // The selection moves to the page's first tile only when the old one is no longer on screen.
    // m_firstIndex is read again because restoreLayout() may have changed it.
    if ((!m_pSelectedVideo || !isShown(m_pSelectedVideo)) && m_firstIndex < m_videos.size())
        setSelectedVideo(m_videos.at(m_firstIndex));
}

void KVVideoScreen::lastScreenPage()
{
    const int perPage = tilesPerPage();
    m_firstIndex -= perPage;
    // Going back from the first page wraps to the page of the last open tile: with four tiles a
    // page and tile 5 the last open one, 5 / 4 * 4 gives 4.
    if (m_firstIndex < 0)
        m_firstIndex = lastOpenIndex() / perPage * perPage;
    restoreLayout(m_firstIndex);
    if ((!m_pSelectedVideo || !isShown(m_pSelectedVideo)) && m_firstIndex < m_videos.size())
        setSelectedVideo(m_videos.at(m_firstIndex));
}

void KVVideoScreen::updatePageInfo()
{
    const int perPage = tilesPerPage();
    int last = lastOpenIndex();
    // The page has emptied, for example after its previews stopped. With four tiles a page, a page
    // start of 8 and tile 5 the last open one, the grid moves back to 4. The nested
    // restoreLayout() calls this method again, but then 4 is not beyond 5 and the recursion ends.
    if (m_firstIndex > last) {
        m_firstIndex = last / perPage * perPage;
        restoreLayout(m_firstIndex);
        last = lastOpenIndex();
        if (last < m_videos.size())
            setSelectedVideo(m_videos.at(last));
    }
    // Pages are counted from 1, the total up to the last open tile: a page start of 4 with tile 5
    // the last open one and four tiles a page gives page 2 of 2.
    emit updatePageInfoRequest(KVLanguage::text(577).arg(m_firstIndex / perPage + 1).arg(last / perPage + 1));
}

// --- Selection -----------------------------------------------------------------------------

void KVVideoScreen::setSelectedVideo(PreviewVideoFrame* tile)
{
    // A null tile clears the selection, after which openChannel() looks for an empty tile instead
    // of replacing the selected one.
    if (!tile) {
        if (m_pSelectedVideo) {
            m_pSelectedVideo->setStyleSheet(QLatin1String(ClearedStyle));
            m_pSelectedVideo->setSoundSelected(false);
            m_pControlBarManager->hidePtzPanel();
        }
        m_pSelectedVideo = nullptr;
        m_pControlBarManager->hideControlBar();
        m_pControlBarManager->setSelectedVideo(nullptr);
        syncGroupTree();
        emit curVideoStatusChanged(nullptr);
        updatePageInfo();
        return;
    }
    // Selecting the same tile again only repeats the signals, as its channel may have changed. The
    // layout and the PTZ panel are left as they are.
    if (tile == m_pSelectedVideo) {
        syncGroupTree();
        emit curVideoStatusChanged(tile);
        return;
    }

    PreviewVideoFrame* old = m_pSelectedVideo;
    if (old)
        old->setStyleSheet(QLatin1String(PlainStyle));
    m_pControlBarManager->setSelectedVideo(tile);
    // PTZ commands go to the selected tile: a panel opened for another camera must not steer
    // this one.
    m_pControlBarManager->hidePtzPanel();
    if (old)
        old->setSoundSelected(false);
    // Set before the calls below, since syncGroupTree() and updatePageInfo() work from the new
    // selection.
    m_pSelectedVideo = tile;
    tile->setSoundSelected(true);
    syncGroupTree();
    emit curVideoStatusChanged(tile);
    updatePageInfo();
    tile->setStyleSheet(QLatin1String(SelectedStyle));
    // Moves the page start to a multiple of the page size: tile 6 with four tiles a page gives 4.
    // A tile that is not on screen is selected without turning to its page.
    if (isShown(tile)) {
        m_firstIndex = int(m_videos.indexOf(tile)) / tilesPerPage() * tilesPerPage();
        restoreLayout(m_firstIndex);
    }
}

void KVVideoScreen::maxmizeOrRestoreVideo()
{
    // Nothing can be enlarged when the chosen layout is already the single one; the two states
    // could not be told apart.
    if (!m_pSelectedVideo || m_pNormalLayout == m_pSingleLayout)
        return;
    if (m_pCurrentLayout == m_pNormalLayout) {
        // Only a tile with a channel is enlarged. Its index is then never beyond lastOpenIndex(),
        // so updatePageInfo() does not page away from it.
        if (!m_pSelectedVideo->channel())
            return;
        m_pCurrentLayout = m_pSingleLayout;
        m_firstIndex = int(m_videos.indexOf(m_pSelectedVideo));
    } else {
        // The layout is switched first, because tilesPerPage() reads it. Tile 6 enlarged has page
        // start 6; back in a layout of four it becomes 4, the page that holds the tile.
        m_pCurrentLayout = m_pNormalLayout;
        m_firstIndex = int(m_videos.indexOf(m_pSelectedVideo)) / tilesPerPage() * tilesPerPage();
    }
    restoreLayout(m_firstIndex);
}

void KVVideoScreen::syncGroupTree()
{
    if (!m_pSelectedVideo)
        return;
    // A selected tile without a channel sends an invalid index, whereas with no selection nothing
    // is sent at all.
    QModelIndex index;
    if (KVGroupChannel* channel = m_pSelectedVideo->channel()) {
        if (KVGroupsModel* model = Model_ServiceLocator::groupsModel())
            index = model->indexOfItem(channel);
    }
    emit syncGroupTreeRequest(index);
}

// --- Opening -------------------------------------------------------------------------------

void KVVideoScreen::openChannel(KVGroupChannel* channel)
{
    // Opens one channel: in the selected tile, replacing what it shows, or else in the first empty
    // tile. Device state and both rights are checked before any tile is touched.
    if (!channel)
        return;
    const int state = channel->previewState();
    if (state != KVGroupChannel::Available && state != KVGroupChannel::Open) {
        showMessage(KVLanguage::text(575));
        return;
    }
    if (!userMayView(channel) || !deviceAccountMayView(channel)) {
        showMessage(KVLanguage::text(1474));
        return;
    }
    if (m_videos.isEmpty())
        return;

    if (m_pSelectedVideo) {
        m_pSelectedVideo->setChannel(channel);
        if (settingOn(&KVAppSettings::autoOpenSound))
            m_pSelectedVideo->setSound(true);
    } else {
        // The last tile is the fallback when every tile is taken, so its channel is replaced.
        PreviewVideoFrame* target = m_videos.last();
        for (PreviewVideoFrame* tile : std::as_const(m_videos)) {
            if (!tile->channel()) {
                target = tile;
                break;
            }
        }
        target->setChannel(channel);
        setSelectedVideo(target);
    }
    syncGroupTree();
    updatePageInfo();
}

void KVVideoScreen::openChannels(QList<KVGroupChannel*> channels)
{
    // Fills empty tiles from the front and leaves the selection and occupied tiles alone. Several
    // tiles may start here, so sound needs the multi-sound setting as well as the automatic one.
    const int limit = tileLimit();
    const bool withSound
        = settingOn(&KVAppSettings::autoOpenSound) && settingOn(&KVAppSettings::enableMultiSound);
    int next = 0;
    for (KVGroupChannel* channel : std::as_const(channels)) {
        // A channel that already has a preview is skipped, so opening a group twice does not open
        // its channels twice.
        if (!channel || PreviewRegistry::findPreview(channel))
            continue;
        // next only moves forward: a tile just given a channel is passed over in the next round.
        // It never exceeds the list's size, so at most one new tile is needed per channel.
        while (next < m_videos.size() && m_videos.at(next)->channel())
            ++next;
        if (next >= limit)
            break;
        if (next == m_videos.size())
            createVideo();
        PreviewVideoFrame* tile = m_videos.at(next);
        tile->setChannel(channel);
        if (withSound)
            tile->setSound(true);
    }
    updatePageInfo();
}

// Opens the channels that pass the checks even when others are refused, after showing one message
// for all the refusals. A device that is not logged in opens nothing.
void KVVideoScreen::openDeviceRequest(KVGroupDevice* groupDevice, QModelIndex)
{
    if (!groupDevice)
        return;
    if (groupDevice->deviceStatus() != DEV_LOGIN) {
        showMessage(KVLanguage::text(576));
        return;
    }
    QList<KVGroupChannel*> accepted;
    QList<KVGroupChannel*> refused;
    bool offline = false;
    for (KVGroupChannel* channel : groupDevice->channels()) {
        if (channel && channel->previewState() == KVGroupChannel::Available) {
            if (userMayView(channel) && groupDevice->hasChannelRight(KVGroupDevice::LiveViewRight, channel))
                accepted << channel;
            else
                refused << channel;
        } else if (channel) {
            refused << channel;
            offline = true;
        } else {
            offline = true;
        }
    }
    if (!refused.isEmpty() || offline) {
        // A missing channel counts as refused; it has no name to show.
        if (refused.isEmpty())
            showMessage(KVLanguage::text(574) + QLatin1Char(' ') + QString::fromLatin1(ChannelOfflineText));
        else
            showMessage(refusedText(refused, offline));
    }
    openChannels(accepted);
}

void KVVideoScreen::openGroupRequest(KVGroup* group, QModelIndex)
{
    if (!group)
        return;
    // Devices on their factory password are asked for a new one and opened nothing of. The
    // dialogs run first: while one runs, the group may change, so the group is walked afresh
    // afterwards.
    QList<KVDevice*> waiting;
    for (KVGroupDevice* groupDevice : group->groupDevices()) {
        KVDevice* device = groupDevice->device();
        if (groupDevice->deviceStatus() != DEV_OFFLINE && KVChangePwdOpener::needsNewPassword(device))
            waiting << device;
    }
    // Turns null if the group is deleted while a dialog runs; nothing of the group may be read
    // after that.
    const QPointer<KVGroup> guard(group);
    KVChangePwdOpener::clearToOpen(waiting, KVChangePwdOpener::VideoScreenTexts);
    if (!guard)
        return;

    QList<KVGroupChannel*> accepted;
    QList<KVGroupChannel*> refused;
    int offlineDevices = 0;
    for (KVGroupDevice* groupDevice : group->groupDevices()) {
        if (groupDevice->deviceStatus() == DEV_OFFLINE) {
            ++offlineDevices;
            continue;
        }
        KVDevice* device = groupDevice->device();
        // A device that was just asked is skipped even if its password has now been changed. The
        // second password test catches devices that came in, or came online, while the dialogs
        // ran.
        if (!device || waiting.contains(device) || KVChangePwdOpener::needsNewPassword(device))
            continue;
        for (KVGroupChannel* channel : groupDevice->channels()) {
            if (userMayView(channel) && groupDevice->hasChannelRight(KVGroupDevice::LiveViewRight, channel))
                accepted << channel;
            else
                refused << channel;
        }
    }
    QString message;
    if (!refused.isEmpty())
        message = refusedText(refused, false);
    // Offline devices are reported once for the whole group, after the refused channels if there
    // are any.
    if (offlineDevices > 0) {
        if (!message.isEmpty())
            message += QLatin1Char(' ');
        message += KVLanguage::text(575);
    }
    showMessage(message);
    openChannels(accepted);
}

bool KVVideoScreen::askForNewPassword(KVDevice* device)
{
    return !KVChangePwdOpener::clearToOpen(device, KVChangePwdOpener::VideoScreenTexts);
}

// --- Stopping and tile commands ------------------------------------------------------------

void KVVideoScreen::stopCurPreview()
{
    // Goes through the control bar and page text afterwards, since stopping the last open tile of
    // a page can send the grid back to an earlier page.
    if (m_pSelectedVideo)
        m_pSelectedVideo->stopPreview();
    m_pControlBarManager->hideControlBar();
    updatePageInfo();
    syncGroupTree();
}

void KVVideoScreen::stopAllPreview()
{
    for (PreviewVideoFrame* tile : std::as_const(m_videos)) {
        if (tile->channel())
            tile->stopPreview();
    }
    m_pControlBarManager->hideControlBar();
    updatePageInfo();
    syncGroupTree();
}

void KVVideoScreen::doPreviewStoped(PreviewVideoFrame* tile)
{
    updatePageInfo();
    syncGroupTree();
    // Compared after updatePageInfo(), which may already have selected another tile and reported
    // that one.
    if (tile && tile == m_pSelectedVideo)
        emit curVideoStatusChanged(tile);
}

void KVVideoScreen::startCapture()
{
    if (m_pSelectedVideo)
        m_pSelectedVideo->capture();
}

void KVVideoScreen::switchRecord()
{
    if (m_pSelectedVideo)
        m_pSelectedVideo->switchRecord();
}

// Unlike switchRecord(), this also refreshes the bar and tells the page, so their buttons follow
// the new recording state.
void KVVideoScreen::startOrStopRecord()
{
    if (!m_pSelectedVideo)
        return;
    m_pSelectedVideo->record();
    m_pControlBarManager->updateButtonStatus();
    emit curVideoStatusChanged(m_pSelectedVideo);
}

void KVVideoScreen::openAllVideosSound()
{
    // With multi-sound off, neither this nor closeAllVideosSound() touches a tile. The closing
    // signal carries null when nothing is selected.
    if (!settingOn(&KVAppSettings::enableMultiSound))
        return;
    for (PreviewVideoFrame* tile : std::as_const(m_videos)) {
        if (tile->channel())
            tile->setSound(true);
    }
    m_pControlBarManager->updateButtonStatus();
    emit curVideoStatusChanged(m_pSelectedVideo);
}

void KVVideoScreen::closeAllVideosSound()
{
    if (!settingOn(&KVAppSettings::enableMultiSound))
        return;
    for (PreviewVideoFrame* tile : std::as_const(m_videos)) {
        if (tile->channel())
            tile->setSound(false);
    }
    m_pControlBarManager->updateButtonStatus();
    emit curVideoStatusChanged(m_pSelectedVideo);
}

void KVVideoScreen::doVideoModeSwicthClicked()
{
    for (PreviewVideoFrame* tile : std::as_const(m_videos)) {
        if (tile->channel())
            tile->toggleDisplayScale();
    }
}

void KVVideoScreen::doVideoStatusChanged()
{
    m_pControlBarManager->updateButtonStatus();
    // The page's own buttons follow the selected tile (a recording the library ended, a sound
    // another tile took).
    if (m_pSelectedVideo && sender() == m_pSelectedVideo)
        emit curVideoStatusChanged(m_pSelectedVideo);
}

void KVVideoScreen::openPtzPanel()
{
    m_pControlBarManager->openPtzPanel();
}

// --- Swapping ------------------------------------------------------------------------------

void KVVideoScreen::doSwitchVideoFrame(PreviewVideoFrame* source, PreviewVideoFrame* target)
{
    // Handles a tile dropped on another, within this grid or from a second one. A tile dropped on
    // itself is ignored.
    if (!source || !target || source == target)
        return;
    const int from = int(m_videos.indexOf(source));
    const int to = int(m_videos.indexOf(target));
    if (from >= 0 && to >= 0) {
        // Same grid: the tiles change places and keep playing.
        m_videos.swapItemsAt(from, to);
        restoreLayout(m_firstIndex);
        return;
    }
    // Another grid's tile: both channels move, so both previews restart.
    KVGroupChannel* a = source->channel();
    KVGroupChannel* b = target->channel();
    // The source is emptied first, so no channel sits in two tiles at once: with A in the source
    // and B in the target, the steps give none and B, none and A, then B and A.
    source->setChannel(nullptr);
    target->setChannel(a);
    source->setChannel(b);
    if (auto* other = qobject_cast<KVVideoScreen*>(source->parentWidget()))
        other->controlBarManager()->hideControlBar();
}

// --- Saved state ---------------------------------------------------------------------------

void KVVideoScreen::collectTileState(MainViewStatus& state) const
{
    if (m_savedState) {
        // The saved tiles have not been opened yet: they are kept as they were saved.
        state.screenBeginIndex = m_savedState->screenBeginIndex;
        state.isScreenEnlarge = m_savedState->isScreenEnlarge;
        state.streams = m_savedState->streams;
        return;
    }
    state.screenBeginIndex = m_firstIndex;
    // An enlarged tile counts only when the chosen layout is a different one; a grid set to the
    // single layout is not enlarged.
    state.isScreenEnlarge
        = (m_pCurrentLayout == m_pSingleLayout && m_pNormalLayout != m_pSingleLayout) ? 1 : 0;
    for (int i = 0; i < m_videos.size(); ++i) {
        PreviewVideoFrame* tile = m_videos.at(i);
        KVGroupChannel* channel = tile->channel();
        if (!channel)
            continue;
        StreamStatus stream;
        stream.groupChannelID = channel->ID;
        stream.videoIndex = i;
        stream.isCurSelected = tile == m_pSelectedVideo ? 1 : 0;
        PreviewVideo* preview = PreviewRegistry::findPreview(channel);
        stream.isSoundOn = preview && preview->isSoundOn() ? 1 : 0;
        state.streams.append(stream);
    }
    // Tiles still waiting for a login are saved too, unless an open channel has taken their place:
    // a waiting entry for tile 3 is left out once tile 3 has a channel.
    for (const StreamStatus& waiting : m_waitingTiles) {
        const bool taken = std::any_of(state.streams.cbegin(), state.streams.cend(),
            [&waiting](const StreamStatus& open) { return open.videoIndex == waiting.videoIndex; });
        if (!taken)
            state.streams.append(waiting);
    }
}

void KVVideoScreen::restoreTileState(const MainViewStatus& state)
{
    // With the setting off nothing is restored. A second call before the timer fires replaces the
    // first state and starts the delay afresh; entries left waiting from an earlier restore are
    // given up.
    if (!settingOn(&KVAppSettings::liveViewStatus))
        return;
    m_savedState = state;
    m_waitingTiles.clear();
    m_restoreTimer.start(RestoreDelayMs);
}

void KVVideoScreen::doRestorePreview()
{
    m_restoreTimer.stop();
    if (!m_savedState)
        return;
    // Copied and reset before any tile is opened, so that from here on collectTileState() reads
    // the tiles and the waiting list.
    const MainViewStatus state = *m_savedState;
    m_savedState.reset();
    for (const StreamStatus& saved : state.streams) {
        // A recorder still logging in: its tile opens once it is in, however late.
        if (!openChannelInTile(saved))
            m_waitingTiles.append(saved);
    }
    // A page start from a damaged file would make tiles without bound: the first page then.
    int first = state.screenBeginIndex;
    // Valid starts are 0 to 63, or 0 to 127 with the higher limit.
    if (first < 0 || first >= tileLimit())
        first = 0;
    m_firstIndex = first;
    restoreLayout(m_firstIndex);
    // For an enlarged grid the saved page start is the tile's own index, which is why that tile is
    // selected here. If its channel is not open yet, maxmizeOrRestoreVideo() leaves the normal
    // layout in place.
    if (state.isScreenEnlarge && m_firstIndex < m_videos.size()) {
        setSelectedVideo(m_videos.at(m_firstIndex));
        maxmizeOrRestoreVideo();
    }
}

bool KVVideoScreen::openChannelInTile(const StreamStatus& saved)
{
    // Returns true when the entry is finished with, whether opened or given up, and false only
    // when it should be tried again after a login. The callers keep just the false ones.
    KVGroupChannel* channel = nullptr;
    if (KVGroupsModel* model = Model_ServiceLocator::groupsModel()) {
        for (KVGroup* group : model->groups()) {
            for (KVGroupDevice* groupDevice : group->groupDevices()) {
                for (KVGroupChannel* candidate : groupDevice->channels()) {
                    if (candidate && candidate->ID == saved.groupChannelID) {
                        channel = candidate;
                        break;
                    }
                }
                if (channel)
                    break;
            }
            if (channel)
                break;
        }
    }
    if (!channel) {
        qCDebug(lcVideoScreen) << "saved channel" << saved.groupChannelID << "no longer exists";
        return true;
    }
    auto* groupDevice = qobject_cast<KVGroupDevice*>(channel->parent());
    KVDevice* device = groupDevice ? groupDevice->device() : nullptr;
    if (!device || KVChangePwdOpener::needsNewPassword(device))
        return true;
    // The index comes from a file: a tile beyond the grid's limit is not made.
    if (saved.videoIndex < 0 || saved.videoIndex >= tileLimit()) {
        qCDebug(lcVideoScreen) << "saved tile index" << saved.videoIndex << "is outside the grid";
        return true;
    }
    // Fills the list up to the saved place so that at() below is in range: with 4 tiles and a
    // saved index of 9, six hidden tiles are made, 4 to 9.
    while (m_videos.size() <= saved.videoIndex)
        createVideo();
    if (!userMayView(channel))
        return true;
    PreviewVideoFrame* tile = m_videos.at(saved.videoIndex);
    // The operator has put something else there meanwhile.
    if (tile->channel())
        return true;
    // Tested before the channel's state, which is set only after the login and would say nothing
    // useful earlier.
    if (device->status() != DEV_LOGIN) {
        waitForLogin(device);
        return false;
    }
    if (channel->previewState() == KVGroupChannel::Unavailable)
        return true;
    tile->setChannel(channel);
    if (saved.isSoundOn)
        tile->setSound(true);
    if (saved.isCurSelected)
        setSelectedVideo(tile);
    return true;
}

void KVVideoScreen::waitForLogin(KVDevice* device)
{
    // One connection per device is enough, however many tiles wait for it, since
    // openWaitingTiles() tries them all. A deleted device leaves a null entry, so a new one at the
    // same address is not taken for it.
    for (const QPointer<QObject>& awaited : std::as_const(m_awaitedDevices)) {
        if (awaited == device)
            return;
    }
    m_awaitedDevices.append(device);
    // Queued: the login's report comes before the device has set its channels' states.
    connect(
        device, &KVDevice::loginSuccessful, this,
        [this](bool loggedIn) {
            if (loggedIn)
                openWaitingTiles();
        },
        Qt::QueuedConnection);
}

void KVVideoScreen::openWaitingTiles()
{
    // The list is taken out first, because the loop puts entries back into it. Entries of devices
    // still logged out return to it, and waitForLogin() finds those devices already listed.
    const QList<StreamStatus> waiting = std::exchange(m_waitingTiles, {});
    for (const StreamStatus& saved : waiting) {
        if (!openChannelInTile(saved))
            m_waitingTiles.append(saved);
    }
}

// --- Events --------------------------------------------------------------------------------

bool KVVideoScreen::eventFilter(QObject* watched, QEvent* event)
{
    // Returning false lets the event go on to the bar's filter and to the tile itself. The first
    // press of a double click has already selected the tile, so the double click enlarges the one
    // under the cursor.
    auto* tile = qobject_cast<PreviewVideoFrame*>(watched);
    if (!tile || !m_videos.contains(tile))
        return false;
    if (event->type() == QEvent::MouseButtonPress)
        setSelectedVideo(tile);
    else if (event->type() == QEvent::MouseButtonDblClick)
        maxmizeOrRestoreVideo();
    return false;
}

void KVVideoScreen::prepareContextMenu(bool* showMenu)
{
    *showMenu = true;
    KVGroupChannel* channel = m_pSelectedVideo ? m_pSelectedVideo->channel() : nullptr;
    if (channel) {
        m_pStopAction->setEnabled(true);
        PreviewVideo* preview = PreviewRegistry::findPreview(channel);
        // A channel without a running preview gets no menu at all; an empty tile does get one,
        // with the tile commands disabled.
        if (!preview) {
            *showMenu = false;
            return;
        }
        m_pRecordAction->setText(KVLanguage::text(preview->isRecording() ? 578 : 562));
        // Rights matter only while the channel is open; in other states capture, record and PTZ
        // stay disabled. Enabling is set on each path because the same actions are reused for the
        // next tile.
        if (channel->previewState() == KVGroupChannel::Open) {
            KVCurUserRight* right = Model_ServiceLocator::curUserRight();
            m_pCaptureAction->setEnabled(right && right->canCapture(channel));
            m_pRecordAction->setEnabled(right && right->canRecord(channel));
            m_pPtzAction->setEnabled(right && right->canPTZControl(channel));
        } else {
            m_pCaptureAction->setEnabled(false);
            m_pRecordAction->setEnabled(false);
            m_pPtzAction->setEnabled(false);
        }
    } else {
        m_pStopAction->setEnabled(false);
        m_pCaptureAction->setEnabled(false);
        m_pRecordAction->setEnabled(false);
        m_pPtzAction->setEnabled(false);
    }
    m_pFullScreenAction->setText(KVLanguage::text(m_fullScreen ? 579 : 580));
}

void KVVideoScreen::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    if (event->button() != Qt::RightButton)
        return;
    // A right press on a tile arrives here only if the tile leaves the event unaccepted. By then
    // eventFilter() has selected that tile, so the menu describes it.
    bool showMenu = false;
    prepareContextMenu(&showMenu);
    if (showMenu)
        m_pMenu->exec(event->globalPosition().toPoint());
}

void KVVideoScreen::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        dofullOrRestoreScreen();
    QWidget::keyPressEvent(event);
}

void KVVideoScreen::resizeEvent(QResizeEvent* event)
{
    // The grid layout holds only the tiles, so the bar has to be placed again when sizes change.
    QWidget::resizeEvent(event);
    if (m_pSelectedVideo)
        m_pControlBarManager->placeOverTile(m_pSelectedVideo);
}

void KVVideoScreen::dofullOrRestoreScreen()
{
    // Remembered from the first use, because the grid has no parent while it is full screen and
    // could not find its way back.
    if (!m_pStackedWidget)
        m_pStackedWidget = qobject_cast<QStackedWidget*>(parentWidget());
    if (!m_pStackedWidget)
        return;
    if (!m_fullScreen) {
        m_pStackedWidget->removeWidget(this);
        // Without a parent the grid becomes a window of its own. This comes before the main window
        // is hidden, which would otherwise hide the grid with it.
        setParent(nullptr);
        setWindowFlags(Qt::SubWindow);
        m_pStackedWidget->window()->hide();
        // Moves the window to the cursor first, so that it fills the screen the cursor is on.
        move(QCursor::pos());
        showFullScreen();
        setFocus();
        m_fullScreen = true;
    } else {
        showNormal();
        // Changing the window flags hides the widget, which is why show() follows below.
        setWindowFlags(Qt::Widget);
        // Takes the grid back as a child, but as the last page of the stack, so its page index may
        // differ from before.
        m_pStackedWidget->addWidget(this);
        m_pStackedWidget->setCurrentWidget(this);
        show();
        m_pStackedWidget->window()->show();
        m_fullScreen = false;
    }
}

// --- Drops from the channel tree -----------------------------------------------------------

void KVVideoScreen::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(MainViewTree::dragFormat())) {
        // accept() keeps the action set here; acceptProposedAction() would put the drag's own
        // proposal back.
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void KVVideoScreen::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasFormat(MainViewTree::dragFormat())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

PreviewVideoFrame* KVVideoScreen::visibleTileAt(const QPoint& position) const
{
    // Hidden tiles keep the geometry of their last page and would match too, so only shown ones
    // count. Tile geometry is in grid coordinates, the same as a drop position.
    for (PreviewVideoFrame* tile : m_videos) {
        if (isShown(tile) && tile->geometry().contains(position))
            return tile;
    }
    return nullptr;
}

void KVVideoScreen::dropEvent(QDropEvent* event)
{
    if (!event->mimeData()->hasFormat(MainViewTree::dragFormat())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    // The drag names its item; one that is gone meanwhile, or a drag from elsewhere, names none.
    const QModelIndex index = MainViewTree::droppedIndex(event->mimeData(), event->source());
    // An invalid index has no model, so this one cast covers both a vanished item and an index
    // from some other model.
    const auto* model = qobject_cast<const KVGroupsModel*>(index.model());
    if (!model)
        return;
    QObject* item = model->itemFromIndex(index);
    const QPoint position = event->position().toPoint();
    dropItem(model->itemType(index), item, index, position);
}

void KVVideoScreen::dropItem(int kind, QObject* item, const QModelIndex& index, const QPoint& position)
{
    switch (kind) {
    case OBJECT_GROUP:
        if (auto* group = qobject_cast<KVGroup*>(item)) {
            // No password question is needed here, since openGroupRequest() asks for each device
            // of the group itself.
            openGroupRequest(group, index);
            setSelectedVideo(nullptr);
        }
        break;
    case OBJECT_GROUP_DEVICE:
        if (auto* groupDevice = qobject_cast<KVGroupDevice*>(item)) {
            KVDevice* device = groupDevice->device();
            if (!device)
                break;
            if (askForNewPassword(device))
                break;
            if (PreviewVideoFrame* tile = visibleTileAt(position))
                setSelectedVideo(tile);
            openDeviceRequest(groupDevice, index);
            setSelectedVideo(nullptr);
        }
        break;
    case OBJECT_CHANNEL:
        if (auto* channel = qobject_cast<KVGroupChannel*>(item)) {
            auto* groupDevice = qobject_cast<KVGroupDevice*>(channel->parent());
            KVDevice* device = groupDevice ? groupDevice->device() : nullptr;
            if (!device)
                break;
            // Asked before the selection changes, so a refused drop leaves the grid as it was.
            if (askForNewPassword(device))
                break;
            // openChannel() opens in the selected tile, so the tile under the drop has to be
            // selected first. A drop beside the tiles goes to the tile selected before, or to an
            // empty one if there is none.
            if (PreviewVideoFrame* tile = visibleTileAt(position))
                setSelectedVideo(tile);
            openChannel(channel);
            emit curVideoStatusChanged(m_pSelectedVideo);
        }
        break;
    default:
        break;
    }
}
