#pragma once

#include "remoteconfig/common/servedvalue.h"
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
    RemoteSetWidget::setPageFactory(
        index, [](RemoteSetWidget* frame) -> ParamDlg* { return new Page(frame); });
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

// Selects entry of list without signals. A value no entry holds leaves the list blank: the
// recorder may hold values this client does not list (another client, a newer firmware).
void selectEntry(QComboBox* list, int entry);

// Check boxes and checkable group boxes alike, without signals.
template <class Box> void setBox(Box* box, bool checked)
{
    const QSignalBlocker blocker(box);
    box->setChecked(checked);
}

// The selected entry as a record byte; served while the list is blank, so that a value no entry
// holds goes back as it came until the operator picks an entry.
quint8 entryOf(const QComboBox* list, quint8 served);

// Shows a switch's record byte without signals, checked for any byte but 0. Until the operator
// clicks the switch, the byte goes back as served; setting the switch by program is no click.
template <class Box> void showSwitch(Box* box, quint8 served)
{
    const QSignalBlocker blocker(box);
    ServedValue::watch(box);
    box->setChecked(served != 0);
    ServedValue::setUsed(box, false);
}

// A switch's record byte: served until the operator has clicked the switch since it was shown,
// then 0 or 1 by what it shows, also when clicked back to where it stood.
template <class Box> quint8 switchValue(const Box* box, quint8 served)
{
    return ServedValue::used(box) ? quint8(box->isChecked() ? 1 : 0) : served;
}

// The bits of shown from edited, every other bit as served: bits without a control go back as
// they came.
quint32 mergedMask(quint32 served, quint32 edited, quint32 shown);

// The mask of the first count bits (all 32 from 32 on, none below 1).
quint32 lowBits(int count);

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
