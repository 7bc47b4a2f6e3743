#pragma once

#include <QObject>

// Which strategy a channel uses (a TChannelAlarmStrategy row); read only to hand to the tree.
class KVChannelAlarmStrategy : public QObject
{
    Q_OBJECT

public:
    explicit KVChannelAlarmStrategy(QObject* parent = nullptr);

    qint64 ChannelID = -1;
    qint64 StrategyID = -1;
};
