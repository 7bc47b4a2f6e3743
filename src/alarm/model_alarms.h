#pragma once

#include "alarm/alarm_process_s.h"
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

#include <functional>

class KVAlarmConfig;
class KVAlarmRowsModel;
class KVGroupChannel;
class KVGroupDevice;
class Model_Alarm;
class QWidget;

// The process-wide alarm service: builds an alarm object from every accepted device alarm,
// keeps the newest 500 in a list, shows them as rows of the dock's item model (newest on top,
// filtered by type; a ring of rows, so a storm of alarms costs the same per alarm however full
// the list is) and tells the maps about each alarm and about clearing. It is also the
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
    static_assert(MaxAlarms == MaxRows, "a filter change rebuilds the rows from the list");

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

    // --- Linkage actions ------------------------------------------------------------------
    // Releases every channel's actions: the main window's close.
    void stopAllAlarmActions();
    // Every channel of a virtual device with that member id (-1: nothing).
    void stopVirtualChannelAlarmActions(qint64 virtualChannelId) override;

    void startAlarmRecord(KVGroupChannel* channel, KVAlarmConfig* config, ALARM_PROCESS_S* state, Model_Alarm* alarm);
    KVAdapterHandle startHiddenPreview(KVGroupChannel* channel);
    QString startAlarmLocalRecord(KVGroupChannel* channel, KVAdapterHandle preview);
    void stopAlarmLocalRecord(KVGroupChannel* channel, KVAdapterHandle preview);
    QString alarmCapturePath(KVGroupChannel* channel);
    bool captureAlarmPicture(KVGroupChannel* channel, const QString& path);
    void showAlarmPopup(KVGroupChannel* channel, KVAlarmConfig* config, ALARM_PROCESS_S* state, Model_Alarm* alarm);
    void releaseChannelActions(KVGroupChannel* channel, ALARM_PROCESS_S*& state);
    void playAlarmSound(KVAlarmConfig* config, Model_Alarm* alarm);

    // The hidden preview request of a channel (its stream kind follows the device's kind).
    static PreviewRequest hiddenPreviewRequest(KVGroupChannel* channel, QObject* receiver);
    // Length in milliseconds of a linkage timer of the given minutes.
    static int linkageTimerLength(int minutes);
    // At most this many popups are open at once.
    static constexpr int MaxPopups = 32;
    static constexpr int PopupStep = 30;
    // Popup windows alive now.
    int openPopupCount() const;

    int popupCount = 0;
    QPoint nextPopupPos;
    QRect popupScreen;
    QRect lastPopupRect;
    QWidget* mainWindow = nullptr;
    QList<Model_Alarm*> alarms;
    KVAlarmRowsModel* itemModel = nullptr;
    QVector<int> typeFilter;
    QHash<KVGroupChannel*, ALARM_PROCESS_S*> channelStates;
    // Geometry of the screen that holds a window; unset, popups are neither placed nor shown.
    // The default asks the window's own screen; tests put screens of their own here.
    std::function<QRect(QWidget*)> desktop;

Q_SIGNALS:
    void sendAlarmInfoForEmap(Model_Alarm* alarm, KVGroupChannel* channel);
    void clearAllAlarmForEmap();
    void processAlarmCaptureSignal(KVGroupChannel* channel, ALARM_PROCESS_S* state);
    // A linkage sound was started with this file (type: the alarm's).
    void linkageSoundPlayed(int type, const QString& file);

public Q_SLOTS:
    void processAlarmCapture(KVGroupChannel* channel, ALARM_PROCESS_S* state);
    void stopRecord();
    void onTimeoutPopup();
    void onClosePopupWindow();

private:
    // Chooses the channel's linkage record for the alarm and runs its actions; returns the
    // record whose sound follows the row, null for none.
    KVAlarmConfig* runLinkageActions(KVGroupChannel* channel, Model_Alarm* alarm);
    // A popup gone however it went: forget it, stop its timer, free its place.
    void forgetPopup(QObject* window, bool stopTimer);
    KVGroupChannel* channelOfRecordTimer(QObject* timer) const;
    KVGroupChannel* channelOfPopupTimer(QObject* timer) const;
    void showRow(Model_Alarm* alarm);
    // Frees the alarm once neither the list nor a row refers to it.
    void releaseIfUnused(Model_Alarm* alarm);

    struct PopupEntry
    {
        KVGroupChannel* channel = nullptr;
        // Whether it was shown, and so holds a place in popupCount.
        bool counted = false;
    };
    QHash<QObject*, PopupEntry> m_popups;

    // Alarms that have a row now; an alarm that left the list lives while it has one.
    QSet<Model_Alarm*> shownAlarms;
    // The alarms of `alarms`, to tell in one look whether an alarm is still listed.
    QSet<Model_Alarm*> listedAlarms;
};
