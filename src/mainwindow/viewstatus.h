#pragma once

#include "mainwindow/mainviewstatus.h"

#include <QList>
#include <QString>

// The saved state of one page (tab) of a window.
struct ViewStatus
{
    // The page kinds as the layout file numbers them. A page's kind is its object name.
    enum ViewType : int {
        ViewTypeControlPanel = 0,
        ViewTypeMainView,
        ViewTypePlayback,
        ViewTypeImport,
        ViewTypeLog,
        ViewTypeAccount,
        ViewTypeDevice,
        ViewTypeFile,
        ViewTypeEmap,
        ViewTypeLocalPlayback,
        ViewTypeLocalRecordSchedule,
        ViewTypeAlarmConfig,
        ViewTypeCount
    };

    // The page kind, one of ViewType; read back from a file it may be any number.
    int viewType = 0;
    // The page was the current tab of its window.
    bool isCurView = false;
    // The page's position among its window's tabs: the visible tabs first, then the entries
    // of the overflow menu.
    int order = 0;
    // Exactly one element for a live-view page, empty otherwise.
    QList<MainViewStatus> mainViews;
    // Exactly one element for a map page, the map shown (-1 for the map list), else empty.
    QList<int> emapIds;

    friend bool operator==(const ViewStatus&, const ViewStatus&) = default;

    static bool isKnownViewType(int viewType);
    // The kind of the pages with that object name ("mainview", "log" ...), or -1 for a name
    // that no saved kind has.
    static int viewTypeOfPage(const QString& objectName);
    // The object name of the pages of that kind; empty for a number that is no kind.
    static QString pageNameOfViewType(int viewType);
};
