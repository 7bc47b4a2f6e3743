#pragma once

#include "platform/records/schedulerecords.h"
#include "remoteconfig/nvrpages/weekschedulepage.h"

#include <array>

// Week schedules of newer recorders on the four-type board. Mode 0 is the recording schedule
// (the grid of each channel's RecordScheduleRecord; the bytes before it carried as they came).
// Mode 1 is the e-mail schedule (an EmailScheduleHeader grid of on/off cells and one
// WeekScheduleRecord per channel); its type 2 is one schedule for the whole recorder,
// kept in the header and carried to every channel.
class NewNVRSchedulePage : public WeekSchedulePage
{
    Q_OBJECT

public:
    static constexpr int DeviceWideType = 2;

    // byte168: the device information's byte 168; byte234: the holder's copy of byte 234 (the
    // dialog passes 0).
    NewNVRSchedulePage(QWidget* parent, int mode, int byte168, RemoteDeviceContext* context, int byte234);

    // Builds the mode-0 page for the dialog's Schedule button on newer recorders; other
    // recorders keep the page installed before.
    static void install();
    // Whether a recorder of that kind and schedule layout (byte 234) uses this page.
    static bool usedFor(int deviceKind, int scheduleLayout);
    // The board's type mask for a mode and device.
    static int typeMaskFor(int mode, int byte168, int deviceKind, int byte234, quint8 byte230);

    int loadParams() override;
    int saveParams() override;
    void initPage() override;

    int mode() const { return m_mode; }
    QByteArray emailHeader() const;

public Q_SLOTS:
    void OnComboChannelChanged(int index);

private:
    void showChannel(int index);
    // Mode 1: the shown channel's type 2 into every other channel.
    void spreadDeviceWideType();

    int m_mode = 0;
    int m_byte168 = 0;
    int m_byte234 = 0;
    int m_contextKind = 0;
    quint8 m_byte230 = 0;
    std::array<char, EmailScheduleHeader::Size> m_header {};
};
