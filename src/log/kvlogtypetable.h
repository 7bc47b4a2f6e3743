#pragma once

#include "log/kvlogtypeitem.h"

#include <QVector>

// The three type lists of the log search, in the order its combo boxes show them. Row 0 of
// every list is the all-types row. Built with the texts of the moment on first use; used on
// the GUI thread only.
class KVLogTypeTable
{
public:
    static KVLogTypeTable* instance();

    QVector<KVLogTypeItem> alarmKinds;
    QVector<KVLogTypeItem> operationTypes;
    QVector<KVLogTypeItem> systemTypes;

private:
    KVLogTypeTable();
};
