#pragma once

#include "mainwindow/viewstatus.h"

#include <QList>
#include <QRect>
#include <QString>

#include <functional>

class QSettings;

// The saved state of one window: where it stood and which pages it held.
struct WindowStatus
{
    // Top-left corner in global screen coordinates; width and height of the window's normal
    // (not full-screen) geometry.
    QRect windowGeometry;
    bool isFullScreen = false;
    // The window was the active one; kept, not used when the windows are rebuilt.
    bool isCurWindow = false;
    // False for a window that a tab was dragged into.
    bool isMainWindow = false;
    // The number of visible tabs minus 1 (-1 when it showed none).
    int maxTabIndex = 0;
    // One per page of the window, in the order of the main window's open-page list.
    QList<ViewStatus> views;

    friend bool operator==(const WindowStatus&, const WindowStatus&) = default;
};

// The most loadLayoutFile reads back. The client never writes more than a few hundred
// elements (at most four live-view pages of 128 tiles each); a damaged or edited file may claim
// any count, and every element it claims but lacks would still come back with default values.
namespace LayoutFileLimits {
constexpr int windows = 32;
constexpr int viewsPerWindow = 32;
constexpr int mainViewsPerView = 4;
constexpr int emapIdsPerView = 4;
constexpr int streamsPerMainView = 128;
// Elements of all arrays together, nested ones included.
constexpr int elements = 2048;
} // namespace LayoutFileLimits

// The window and view layout file "statusConfig" (ini format, user scope, organisation
// KVAppInfo::companyName, application KVAppInfo::statusConfigName). saveLayoutFile rewrites it
// from scratch, so keys of an older format do not survive, and leaves it to its owner alone;
// the previous file stays until the new one is complete;
// loadLayoutFile gives an empty list for an absent file. GUI thread.
void saveLayoutFile(const QList<WindowStatus>& windows);
QList<WindowStatus> loadLayoutFile();

// The moment of a save at which the new layout is complete in its own file and the previous
// one is still in place; tests stand in for a client that dies just then.
struct LayoutFileSave
{
    static std::function<void(const QString& newPath, const QString& path)> s_beforeReplace;
};

// The same on a settings object the caller opened.
void saveLayoutFile(QSettings& file, const QList<WindowStatus>& windows);
QList<WindowStatus> loadLayoutFile(QSettings& file);
