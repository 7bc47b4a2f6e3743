#pragma once

#include "remoteconfig/nvrpages/weekschedulepage.h"

// The analysis schedule (one WeekScheduleRecord per channel): per channel, the half hours of the week in
// which each of the recorder's three analysis functions runs.
class NewDVRSchedulePage : public WeekSchedulePage
{
    Q_OBJECT

public:
    // The two further arguments are not used.
    NewDVRSchedulePage(QWidget* parent, int, int);

    // Builds this page for the dialog's analysis schedule button.
    static void install();

    int loadParams() override;
    int saveParams() override;

public Q_SLOTS:
    void OnComboChannelChanged(int index);
};
