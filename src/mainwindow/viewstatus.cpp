/*
 * Translates between page kind numbers and page object names through one table indexed by the
 * kind.
 */
#include "mainwindow/viewstatus.h"

namespace {

// In ViewType order.
const char* const kPageNames[ViewStatus::ViewTypeCount] = {
    "controlpanel",
    "mainview",
    "playback",
    "import",
    "log",
    "account",
    "device",
    "file",
    "emap",
    "localplayback",
    "localrecordschedule",
    "alarmconfig",
};

} // namespace

bool ViewStatus::isKnownViewType(int viewType)
{
    return viewType >= 0 && viewType < ViewTypeCount;
}

// Linear, case-sensitive search: "playback" gives 2, an empty name -1.
int ViewStatus::viewTypeOfPage(const QString& objectName)
{
    for (int viewType = 0; viewType < ViewTypeCount; ++viewType) {
        if (objectName == QLatin1String(kPageNames[viewType]))
            return viewType;
    }
    return -1;
}

// The range check must precede the lookup, since a number from a file could index outside the
// table.
QString ViewStatus::pageNameOfViewType(int viewType)
{
    return isKnownViewType(viewType) ? QString::fromLatin1(kPageNames[viewType]) : QString();
}
