#pragma once

// What the older recorders' per-channel pages share in handling their channel records.

#include "common/kvlanguage.h"
#include "remoteconfig/frame/paramdlg.h"

#include <QComboBox>
#include <QString>
#include <QVector>

namespace OlderChannelPage {

// Texts and device information bytes of the older recorders' channel lists.
constexpr int TextChannelItem = 1479;
constexpr int TextChannel = 1481;
constexpr int TextCopy = 1482;
constexpr int ByteChannelCount = 166;
constexpr int ByteIpChannels = 244;
constexpr int ByteIpChannelCount = 245;

inline QString text(int number)
{
    return KVLanguage::text(number);
}

// Refills `list` with one item per channel, its data the channel. With `markIpChannels`, the
// last channels are marked as IP channels where the recorder reports that it has them.
inline void fillChannelList(
    QComboBox* list, const RemoteDeviceContext* context, int channelCount, bool markIpChannels)
{
    list->clear();
    const bool ipChannels
        = markIpChannels && context && (context->byte(ByteIpChannels) & 0x0F) != 0;
    const int ipCount = ipChannels ? context->byte(ByteIpChannelCount) : 0;
    for (int channel = 0; channel < channelCount; ++channel) {
        QString name = text(TextChannelItem) + QString::number(channel + 1);
        if (ipChannels && channel >= channelCount - ipCount)
            name += QStringLiteral("-IP");
        list->addItem(name, channel);
    }
}

// Copies the record of channel `source` over the records of the channels ticked in `mask`
// (bit i: channel i) that `usable` accepts; nothing is copied unless the source is held and
// usable. Each target keeps its own channel word, and its own limited switch where the source
// lies past the first `switchChannels` channels.
template <typename Record, typename Usable>
void copyToTickedChannels(
    QVector<Record>& records, int source, quint64 mask, int switchChannels, Usable usable)
{
    if (source < 0 || source >= records.size() || !usable(records[source]))
        return;
    for (int i = 0; i < records.size(); ++i) {
        if (i == source || i >= 64 || !(mask & (quint64(1) << i)) || !usable(records[i]))
            continue;
        Record& target = records[i];
        const auto channelWord = target.channelWord;
        const auto limitedSwitch = target.limitedSwitch;
        target = records[source];
        target.channelWord = channelWord;
        if (source + 1 > switchChannels)
            target.limitedSwitch = limitedSwitch;
    }
}

} // namespace OlderChannelPage
