/*
 * Rebuilds a saved window list as a fresh one, bringing its numbers into range on the way, and
 * leaves the input unchanged. checked walks the windows and hands each page of a known kind to
 * checkedView, which passes a live-view page's state on to checkedMainView; window rectangles go
 * through checkedGeometry. sortByOrder is a separate step that rearranges one window's pages in
 * place.
 */
#include "mainwindow/layoutfilecheck.h"

#include "widgets/kvscreenfit.h"

#include <QLoggingCategory>
#include <QSet>

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcLayoutFile)

namespace LayoutFileCheck {

namespace {

// Far beyond any desktop, near enough to zero that no sum of two overflows.
constexpr int kFarthestCoordinate = 1 << 20;

int flag(int value)
{
    return value != 0 ? 1 : 0;
}

bool inRange(int value, int first, int last)
{
    return value >= first && value <= last;
}

QRect checkedGeometry(const QRect& geometry)
{
    if (!geometry.isValid())
        return QRect();
    // Width and height from the corners: QRect::width() of a rectangle spanning int overflows.
    const qint64 width = qint64(geometry.right()) - geometry.left() + 1;
    const qint64 height = qint64(geometry.bottom()) - geometry.top() + 1;
    // With left and width both at most 1048576, the right edge is at most 2097151, far inside the
    // range of int.
    if (!inRange(geometry.left(), -kFarthestCoordinate, kFarthestCoordinate)
        || !inRange(geometry.top(), -kFarthestCoordinate, kFarthestCoordinate) || width > kFarthestCoordinate
        || height > kFarthestCoordinate)
        return QRect();
    // A place on a screen that is gone (or a resolution now smaller) comes back where the title
    // bar can be seen and grabbed.
    return KvScreenFit::keptReachable(geometry, KvScreenFit::workAreas());
}

MainViewStatus checkedMainView(const MainViewStatus& saved)
{
    MainViewStatus mainView;
    mainView.screenIndex = inRange(saved.screenIndex, 0, gridLayouts - 1) ? saved.screenIndex : noGridLayout;
    mainView.screenBeginIndex
        = inRange(saved.screenBeginIndex, 0, tilesPerPage - 1) ? saved.screenBeginIndex : 0;
    mainView.isScreenEnlarge = flag(saved.isScreenEnlarge);
    mainView.autoSwitchInterval = inRange(saved.autoSwitchInterval, firstSwitchInterval, lastSwitchInterval)
        ? saved.autoSwitchInterval
        : firstSwitchInterval;
    mainView.autoSwitchIndependent = flag(saved.autoSwitchIndependent);
    mainView.autoSwitchIsOn = flag(saved.autoSwitchIsOn);

    // The first usable entry for a tile wins. Given valid channels and the tiles 3, 3 and 130, the
    // second 3 is a repeat and 130 is past 127, so one stream remains.
    QSet<int> usedTiles;
    bool selected = false;
    for (const StreamStatus& stream : saved.streams) {
        if (!inRange(stream.videoIndex, 0, tilesPerPage - 1) || stream.groupChannelID <= 0
            || usedTiles.contains(stream.videoIndex))
            continue;
        // Marked only after the entry has passed, so a rejected entry does not block a later good
        // one for the same tile.
        usedTiles.insert(stream.videoIndex);
        StreamStatus tile = stream;
        // One tile is the selected one.
        tile.isCurSelected = !selected ? flag(stream.isCurSelected) : 0;
        selected = selected || tile.isCurSelected;
        tile.isSoundOn = flag(stream.isSoundOn);
        mainView.streams.append(tile);
    }
    return mainView;
}

ViewStatus checkedView(const ViewStatus& saved)
{
    ViewStatus view;
    view.viewType = saved.viewType;
    view.isCurView = saved.isCurView;
    // Several pages may end up with order 0; sortByOrder then gives position 0 to the first of
    // them.
    view.order = inRange(saved.order, 0, LayoutFileLimits::viewsPerWindow - 1) ? saved.order : 0;
    if (view.viewType == ViewStatus::ViewTypeMainView && !saved.mainViews.isEmpty())
        view.mainViews.append(checkedMainView(saved.mainViews.first()));
    if (view.viewType == ViewStatus::ViewTypeEmap && !saved.emapIds.isEmpty())
        view.emapIds.append(saved.emapIds.first() >= 0 ? saved.emapIds.first() : -1);
    return view;
}

} // namespace

QList<WindowStatus> checked(const QList<WindowStatus>& windows)
{
    QList<WindowStatus> result;
    int unknownPages = 0;
    for (const WindowStatus& saved : windows) {
        WindowStatus window;
        window.windowGeometry = checkedGeometry(saved.windowGeometry);
        window.isFullScreen = saved.isFullScreen;
        window.isCurWindow = saved.isCurWindow;
        window.isMainWindow = saved.isMainWindow;
        window.maxTabIndex = std::clamp(saved.maxTabIndex, -1, LayoutFileLimits::viewsPerWindow - 1);
        for (const ViewStatus& view : saved.views) {
            if (!ViewStatus::isKnownViewType(view.viewType)) {
                ++unknownPages;
                continue;
            }
            window.views.append(checkedView(view));
        }
        // A window whose pages were all left out is still kept, with an empty page list.
        result.append(window);
    }
    if (unknownPages > 0)
        qCWarning(lcLayoutFile) << "layout file names" << unknownPages << "pages of no known kind: left out";
    return result;
}

// Orders 2, 0, 1 become 0, 2, 1 after the first swap and 0, 1, 2 after the second. The search
// starts at the position itself, so pages already placed are not moved again.
void sortByOrder(QList<ViewStatus>& views)
{
    for (qsizetype position = 0; position < views.size(); ++position) {
        for (qsizetype candidate = position; candidate < views.size(); ++candidate) {
            if (views.at(candidate).order == position) {
                views.swapItemsAt(position, candidate);
                break;
            }
        }
    }
}

} // namespace LayoutFileCheck
