#pragma once

#include "remoteconfig/frame/remotesetwidget.h"

#include <QByteArray>
#include <QList>
#include <QSignalBlocker>
#include <QtGlobal>

class QComboBox;
class QWidget;
class RecScheduleBox;

namespace ParamTracking {
class CheckBox;
}

// Controls, quiet setters and installers the alarm, diagnosis, exception, motion and camera pages
// share.
namespace AlarmControls {

// Makes Page the page of index for every kind of recorder, in place of any page before it.
template <class Page> void installForEveryRecorder(int index)
{
    RemoteSetWidget::setPageFactory(index, [](RemoteSetWidget* frame) -> ParamDlg* { return new Page(frame); });
}

// Makes the page `make` builds the page of index for the recorders `usedFor` takes; the others
// keep the page installed before it.
template <class UsedFor, class Make> void installOver(int index, UsedFor usedFor, Make make)
{
    const auto previous = RemoteSetWidget::pageFactory(index);
    RemoteSetWidget::setPageFactory(index, [previous, usedFor, make](RemoteSetWidget* frame) -> ParamDlg* {
        if (usedFor(frame))
            return make(frame);
        return previous ? previous(frame) : nullptr;
    });
}

// The newer recorders (device kinds 3 and 4).
inline bool newerRecorder(const RemoteSetWidget* frame)
{
    return frame->deviceKind() == 3 || frame->deviceKind() == 4;
}

// Makes Page the page of index for the newer recorders, the page before it for the others.
template <class Page> void installForNewerRecorders(int index)
{
    installOver(index, newerRecorder, [](RemoteSetWidget* frame) -> ParamDlg* { return new Page(frame); });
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

// Bytes from `from` up to `size` of source onto target, where target keeps its own 32-bit
// channel mask at `ownChannelsAt`: what a copy to other channels or inputs writes.
void copySettings(QByteArray& target, const QByteArray& source, int from, int size, int ownChannelsAt);
// The same from records[source] onto each of records[targets]; indexes out of range are passed by.
void copySettingsTo(
    QList<QByteArray>& records, int source, const QList<int>& targets, int from, int size, int ownChannelsAt);

} // namespace AlarmControls
