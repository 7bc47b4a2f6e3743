#pragma once

#include <QSignalBlocker>
#include <QtGlobal>

class QComboBox;
class QWidget;
class RecScheduleBox;

namespace ParamTracking {
class CheckBox;
}

// Controls and quiet setters the alarm, diagnosis and exception pages build and fill alike.
namespace AlarmControls {

// Selects entry of list, the first entry when entry is out of range, without signals.
void selectEntry(QComboBox* list, int entry);

// Check boxes and checkable group boxes alike, without signals.
template <class Box> void setBox(Box* box, bool checked)
{
    const QSignalBlocker blocker(box);
    box->setChecked(checked);
}

// The selected entry as a record byte; 0 when nothing is selected.
quint8 entryOf(const QComboBox* list);

// A headerless row of numbered cells from 1, shown checked in the page blue.
RecScheduleBox* cellRow(QWidget* parent, int width, int height);

// The check box of recording channel channel (from 0), captioned with its number.
ParamTracking::CheckBox* recordChannelBox(QWidget* parent, int channel);

} // namespace AlarmControls
