#pragma once

#include "remoteconfig/frame/remotesetwidget.h"

#include <QSignalBlocker>
#include <QtGlobal>

class QComboBox;
class QWidget;
class RecScheduleBox;

namespace ParamTracking {
class CheckBox;
}

// Controls and quiet setters the alarm, diagnosis, exception and motion pages build and fill alike.
namespace AlarmControls {

// Makes Page the page of index for every kind of recorder, in place of any page before it.
template <class Page> void installForEveryRecorder(int index)
{
    RemoteSetWidget::setPageFactory(index, [](RemoteSetWidget* frame) -> ParamDlg* { return new Page(frame); });
}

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
