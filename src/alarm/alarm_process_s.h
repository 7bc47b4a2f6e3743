#pragma once

#include "platform/adapter/qkvadapterrecords.h"

#include <QList>
#include <QPointer>
#include <QString>

class KVAlarmConfig;
class QTimer;
class QWidget;

// The linkage-action state of one channel, owned by the alarm model (one per channel at most).
struct ALARM_PROCESS_S
{
    // 1 while the channel's picture is being taken.
    int busy = 0;
    // The channel's linkage records, the manager's own objects (not owned).
    QList<KVAlarmConfig*> channelConfigs;
    // Path of the channel's latest alarm picture.
    QString capturePath;
    // Path of the running alarm recording; empty when none runs.
    QString recordPath;
    // Ends the recording; null until the first recording.
    QTimer* recordTimer = nullptr;
    // The hidden preview that feeds the recording; null when none.
    KVAdapterHandle previewHandle = nullptr;
    // Closes the popup; null until the first popup.
    QTimer* popupTimer = nullptr;
    // The open popup; a popup closed any way at all (Escape, the window system) clears itself.
    QPointer<QWidget> popupWindow;
};
