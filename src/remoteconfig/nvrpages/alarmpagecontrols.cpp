/*
 * Moves values between record bytes and controls, and builds small widgets shared by several
 * pages. The helpers work on one principle: what the operator did not or could not edit keeps its
 * earlier value, whether that is a blank list entry, a mask bit without a box or a copy target's
 * own channel mask.
 */
#include "remoteconfig/nvrpages/alarmpagecontrols.h"

#include "common/kvlanguage.h"
#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/common/recschedulebox.h"
#include "remoteconfig/frame/paramtracking.h"

#include <QComboBox>

namespace AlarmControls {

namespace {

constexpr int TextChannelItem = 1479;
const char* const CellStyle = ":checked {background-color: rgb(0, 147, 220);}";

} // namespace

void selectEntry(QComboBox* list, int entry)
{
    const QSignalBlocker blocker(list);
    list->setCurrentIndex(entry >= 0 && entry < list->count() ? entry : -1);
}

quint8 entryOf(const QComboBox* list, quint8 served)
{
    const int entry = list->currentIndex();
    return entry < 0 ? served : quint8(entry);
}

quint32 mergedMask(quint32 served, quint32 edited, quint32 shown)
{
    // With served 1010, edited 0001 and shown 0011 in binary, the result is 1001.
    return (served & ~shown) | (edited & shown);
}

quint32 lowBits(int count)
{
    if (count <= 0)
        return 0;
    // Shifting a 32-bit value by 32 is undefined, hence the separate case. A count of 4 gives 16 -
    // 1 = 15.
    return count >= 32 ? ~quint32(0) : (quint32(1) << count) - 1;
}

RecScheduleBox* cellRow(QWidget* parent, int width, int height)
{
    auto* row = new RecScheduleBox(parent, 1, false);
    row->setFirstNumber(1);
    row->setCellSize(width, height);
    row->hideHeader();
    row->setCellStyleSheet(QString::fromLatin1(CellStyle));
    return row;
}

ParamTracking::CheckBox* recordChannelBox(QWidget* parent, int channel)
{
    auto* box = new ParamTracking::CheckBox(parent);
    box->setText(KVLanguage::text(TextChannelItem) + QString::number(channel + 1));
    return box;
}

void copySettings(QByteArray& target, const QByteArray& source, int from, int size, int ownChannelsAt)
{
    // Saved before the replacement, which may run over the mask, and put back afterwards.
    const quint32 ownChannels = RecordFields::u32(target, ownChannelsAt);
    target.replace(from, size - from, source.mid(from, size - from));
    RecordFields::setU32(target, ownChannelsAt, ownChannels);
}

void copySettingsTo(
    QList<QByteArray>& records, int source, const QList<int>& targets, int from, int size, int ownChannelsAt)
{
    if (source < 0 || source >= records.size())
        return;
    // Held by value, so the settings stay the same even when source is also among the targets.
    const QByteArray settings = records.at(source);
    for (int target : targets) {
        if (target >= 0 && target < records.size())
            copySettings(records[target], settings, from, size, ownChannelsAt);
    }
}

} // namespace AlarmControls
