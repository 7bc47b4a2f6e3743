#pragma once

#include "devices/kvdevicealarmactions.h"
#include "devices/kvgrouptreealarmservice.h"

#include "platform/adapter/qkvadapterrecords.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QVector>

class KVGroupChannel;
class KVGroupDevice;
class Model_Alarm;
class QStandardItemModel;
class QWidget;
struct ALARM_PROCESS_S;

// The process-wide alarm service: builds an alarm object from every accepted device alarm,
// keeps the newest 500 in a list, shows them as rows of the dock's item model (newest on top,
// filtered by type) and tells the maps about each alarm and about clearing. It is also the
// group tree's and the device list's way into the alarm area (installed while it exists).
// GUI thread only.
class Model_Alarms : public QObject, public KVGroupTreeAlarmService, public KVDeviceAlarmActions
{
    Q_OBJECT

public:
    // Bounds of the list and of the rows.
    static constexpr int MaxAlarms = 500;
    static constexpr int MaxRows = 500;
    static constexpr int ColumnCount = 8;
    static constexpr int AlarmPointerRole = Qt::UserRole + 1;

    explicit Model_Alarms(QObject* parent = nullptr);
    ~Model_Alarms() override;

    // Tells the service locator how to make the model and hand it the main window.
    static void registerService();

    void setMainWindow(QWidget* window);
    void addAlarm(KVGroupDevice* groupDevice, const KVDeviceAlarmRecord* record, int type);
    void setFilter(const QVector<int>& types);
    void refreshView();
    void clearAlarms();

    // The alarm a row of the item model shows, null for none.
    Model_Alarm* alarmAtRow(int row) const;
    // The alarm objects alive now: listed, shown or both.
    int liveAlarmCount() const;

    // --- KVGroupTreeAlarmService -------------------------------------------------------
    void addAlarm(KVGroupDevice* groupDevice, KVAlarmRecord* record, int kind) override;
    void stopChannelAlarmActions(KVGroupChannel* channel) override;
    bool deleteAllChannelStrategies() override;
    bool insertChannelStrategy(qint64 channelId, qint64 strategyId) override;
    bool mayConfigureAlarms() const override;

    // --- KVDeviceAlarmActions -----------------------------------------------------------
    void stopDeviceAlarmActions(KVDevice* device) override;

    int popupCount = 0;
    QPoint nextPopupPos;
    QRect popupScreen;
    QRect lastPopupRect;
    QWidget* mainWindow = nullptr;
    QList<Model_Alarm*> alarms;
    QStandardItemModel* itemModel = nullptr;
    QVector<int> typeFilter;
    QHash<KVGroupChannel*, ALARM_PROCESS_S*> channelStates;

Q_SIGNALS:
    void sendAlarmInfoForEmap(Model_Alarm* alarm, KVGroupChannel* channel);
    void clearAllAlarmForEmap();

private:
    void setHeader();
    void showRow(Model_Alarm* alarm);
    // Frees the alarm once neither the list nor a row refers to it.
    void releaseIfUnused(Model_Alarm* alarm);
    void removeRows(int first, int count);

    // Alarms that have a row now; an alarm that left the list lives while it has one.
    QSet<Model_Alarm*> shownAlarms;
};
