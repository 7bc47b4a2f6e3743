#pragma once

#include <QString>

// One entry of a log type list that the log search offers.
struct KVLogTypeItem
{
    // Which of the search's object filters apply to entries of this type.
    enum FilterFlag : quint8 {
        GroupFilter = 1,
        GroupDeviceFilter = 2,
        GroupChannelFilter = 4,
    };

    // The LogType value a search passes; the all-types row has one above the list's largest.
    int value = 0;
    QString name;
    quint8 filterFlags = 0;
};
