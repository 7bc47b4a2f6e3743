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
    list->setCurrentIndex(entry >= 0 && entry < list->count() ? entry : (list->count() > 0 ? 0 : -1));
}

quint8 entryOf(const QComboBox* list)
{
    return quint8(qMax(0, list->currentIndex()));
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
    const quint32 ownChannels = RecordFields::u32(target, ownChannelsAt);
    target.replace(from, size - from, source.mid(from, size - from));
    RecordFields::setU32(target, ownChannelsAt, ownChannels);
}

void copySettingsTo(
    QList<QByteArray>& records, int source, const QList<int>& targets, int from, int size, int ownChannelsAt)
{
    if (source < 0 || source >= records.size())
        return;
    const QByteArray settings = records.at(source);
    for (int target : targets) {
        if (target >= 0 && target < records.size())
            copySettings(records[target], settings, from, size, ownChannelsAt);
    }
}

} // namespace AlarmControls
