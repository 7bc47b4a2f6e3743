/*
 * A plain QTableView under its own class name; adds no behaviour.
 */
#include "alarm/kvalarmtableview.h"

KVAlarmTableView::KVAlarmTableView(QWidget* parent)
    : QTableView(parent)
{
}
