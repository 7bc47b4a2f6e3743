#pragma once

#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>

class KVGroupChannel;
class KVLocalRecordSchedule;
class KVLocalRecordStrategy;
class KVLocalRecordStrategyTime;
class QListWidget;
class QListWidgetItem;

// The record strategies, their day rows and the channels' links, loaded once for the process and
// shared by the strategy page (GUI thread) and the scheduled recorder (its own thread).
//
// recordMutex serialises the recorder's passes with the GUI thread's changes to devices,
// channels and strategies; timeMutex guards the day rows. When both are held recordMutex comes
// first.
class KVRecordScheModelManager : public QObject
{
    Q_OBJECT
public:
    // Created by the first call, which installs the group tree's record service and loads;
    // lives until the process ends.
    static KVRecordScheModelManager* instance();
    // Only managers made for tests are ever destroyed.
    ~KVRecordScheModelManager() override;

    QMutex recordMutex;

    // Default name of a new strategy; empty for a null widget.
    QString nextStrategyName(QListWidget* widget) const;
    // Stores a new strategy, lists it and makes its item current. A strategy that cannot be
    // stored is told and not listed.
    void newStrategy(QListWidget* widget);
    bool updateStrategy(KVLocalRecordStrategy* strategy);
    void fillStrategyList(QListWidget* widget);
    QListWidgetItem* itemOfStrategy(KVLocalRecordStrategy* strategy) const;
    KVLocalRecordStrategy* strategyOfItem(QListWidgetItem* item) const;
    // Asks, then deletes the strategy of the current item under recordMutex. The caller must not
    // hold recordMutex: the question runs a modal loop.
    void deleteCurrentStrategy(QListWidget* widget);

    // The rows themselves; a reader holds recordMutex while it uses them.
    QList<KVLocalRecordStrategyTime*> strategyTimes(qint64 strategyId);
    // Frees the strategy's day rows. Callers replacing rows hold recordMutex around the removal
    // and the re-adds, so a pass never sees a freed row nor the strategy without rows.
    bool removeStrategyTimes(qint64 strategyId);
    // Takes the row; a row whose insert fails stays listed, unsaved, for the exit rewrite.
    bool addStrategyTime(KVLocalRecordStrategyTime* row);
    bool rewriteStrategyTimes(const QList<KVLocalRecordStrategyTime*>& rows);
    void saveStrategyTimes();

    QList<KVLocalRecordStrategy*> listedStrategies() const;
    QList<KVLocalRecordStrategy*> strategies() const { return m_strategies; }
    QList<KVLocalRecordSchedule*> schedules() const { return m_schedules; }
    void clearStrategies();

    // Builds a manager without loading and without making it the instance: for tests.
    static KVRecordScheModelManager* createForTest();
    void load();

private:
    KVRecordScheModelManager() = default;

    QList<KVLocalRecordStrategy*> m_strategies;
    QList<KVLocalRecordSchedule*> m_schedules;
    QMap<KVLocalRecordStrategy*, QListWidgetItem*> m_items;
    QList<KVLocalRecordStrategyTime*> m_times;
    QMutex timeMutex;
};

// Installs the manager's side of the group tree's record service (schedule rows, strategy links).
void installRecordScheduleService(KVRecordScheModelManager* manager);
