#pragma once

#include <QList>
#include <QObject>
#include <QString>

class KVAlarmConfig;
class KVAlarmConfigStrategy;
class KVGroupChannel;
class QListWidget;

// Every alarm linkage strategy and its per-type records, in memory for the whole run. Made on
// first use; it loads the three tables once and hands the channel links to the group tree,
// which keeps each channel's strategy id from then on. Callers share its objects, not copies.
// GUI thread only.
class KVAlarmConfigModelMng : public QObject
{
    Q_OBJECT

public:
    static KVAlarmConfigModelMng* instance();

    QList<KVAlarmConfig*> configsOfRow(int row) const;
    KVAlarmConfigStrategy* findStrategy(qint64 id) const;
    QList<KVAlarmConfig*> configsOfChannel(KVGroupChannel* channel) const;
    // The strategy and its three records are stored together or not at all: null on failure.
    KVAlarmConfigStrategy* createStrategy(const QString& name);
    bool createDefaultConfigs(KVAlarmConfigStrategy* strategy);
    // True when exactly three records were taken out (they are not deleted).
    bool removeStrategyConfigs(KVAlarmConfigStrategy* strategy);
    bool deleteStrategy(int row);
    void fillStrategyList(QListWidget* list);
    bool updateConfig(KVAlarmConfig* config);

    QList<KVAlarmConfigStrategy*> strategies;
    QList<KVAlarmConfig*> configs;

    // For tests: forgets the instance (deleting it) so the next instance() loads again.
    static void resetForTests();

private:
    explicit KVAlarmConfigModelMng(QObject* parent = nullptr);
    ~KVAlarmConfigModelMng() override;
};
