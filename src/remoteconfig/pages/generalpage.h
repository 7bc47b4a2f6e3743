#pragma once

#include "remoteconfig/frame/paramdlg.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class SolarDateEdit;
namespace ParamTracking {
class ComboBox;
class DateEdit;
class GroupBox;
class TimeEdit;
} // namespace ParamTracking

// The recorder's clock and time settings: the running date and time, display formats,
// daylight-saving time by week rule or by dates, and network time synchronisation. The record
// comes in two layouts (72 bytes from older recorders, 88 from newer ones) and goes back in the
// layout it came in.
class GeneralPage : public ParamDlg
{
    Q_OBJECT

public:
    static void install();
    // Host names of the time server table (index = the record's server byte).
    static QStringList timeServers();
    static void setTimeServers(const QStringList& hosts);

    // The solar calendar date of a Gregorian date (year, month, day in the date's fields).
    struct SolarDate
    {
        int year = 0;
        int month = 0;
        int day = 0;
    };
    static SolarDate toSolar(const QDate& gregorian);
    // The Gregorian date of a solar calendar date; invalid when there is none.
    static QDate fromSolar(int year, int month, int day);

    explicit GeneralPage(QWidget* parent = nullptr);

    int loadParams() override;
    int saveParams() override;
    void initPage() override;
    // Fills the page from a received record (88 or 72 bytes); values the edits cannot take
    // leave them as they are.
    void showRecord(const QByteArray& record);

    // For the page's readers and tests.
    const QByteArray& record() const { return m_record; }
    bool oldLayout() const { return m_oldLayout; }
    // The date and time the page shows, Gregorian also while the solar calendar is shown.
    QDateTime shownDateTime() const;
    ParamTracking::DateEdit* dateEdit() const { return m_pDate; }
    // Takes the place of the date edit while the solar calendar is shown.
    SolarDateEdit* solarDateEdit() const { return m_pSolarDate; }
    ParamTracking::TimeEdit* timeEdit() const { return m_pTime; }
    ParamTracking::ComboBox* dateFormatList() const { return m_pDateFormat; }
    ParamTracking::ComboBox* timeFormatList() const { return m_pTimeFormat; }
    ParamTracking::ComboBox* dstModeList() const { return m_pDstMode; }
    ParamTracking::GroupBox* dstGroup() const { return m_pDstGroup; }
    ParamTracking::DateEdit* dstStartDate() const { return m_pDstStartDate; }
    ParamTracking::DateEdit* dstEndDate() const { return m_pDstEndDate; }
    ParamTracking::TimeEdit* dateStartTime() const { return m_pDateStartTime; }
    ParamTracking::TimeEdit* dateEndTime() const { return m_pDateEndTime; }
    ParamTracking::GroupBox* syncGroup() const { return m_pSyncGroup; }
    ParamTracking::ComboBox* serverList() const { return m_pServer; }
    ParamTracking::ComboBox* zoneList() const { return m_pZone; }
    QLineEdit* amPmField() const { return m_pAmPm; }
    QLineEdit* nameField() const { return m_pName; }
    QLineEdit* flagField() const { return m_pFlag; }
    QPushButton* pcTimeButton() const { return m_pPcTime; }

public Q_SLOTS:
    void timeAdd();
    void OnBnClickedButtonPc();
    void OnCbnSelchangeDateformat();
    void OnCbnSelchangeTimeformat();
    void OnDtnDatetimechangeTime();
    void OnBnClickedCheckDst();
    void OnCbnSelchangeDstmode();

private:
    bool solarDisplay() const;
    void setShownDateTime(const QDateTime& value);
    void updateAmPm();
    int offset(int newOffset, int oldOffset) const { return m_oldLayout ? oldOffset : newOffset; }
    // True when the fields may be sent; otherwise the user was told at the field.
    bool checkFields();
    void reportToFrame(int result);

    QByteArray m_record;
    bool m_oldLayout = false;
    // What the DST period's fields showed after the load: a field the operator left goes back as
    // the recorder sent it, also when the edit could not show it.
    struct ShownPeriod
    {
        QDate date;
        QTime weekTime;
        QTime dateTime;
    };
    ShownPeriod m_shownStart;
    ShownPeriod m_shownEnd;
    ParamTracking::DateEdit* m_pDate = nullptr;
    SolarDateEdit* m_pSolarDate = nullptr;
    ParamTracking::TimeEdit* m_pTime = nullptr;
    ParamTracking::ComboBox* m_pDateFormat = nullptr;
    ParamTracking::ComboBox* m_pTimeFormat = nullptr;
    ParamTracking::ComboBox* m_pOption = nullptr;
    ParamTracking::ComboBox* m_pDstOption = nullptr;
    ParamTracking::ComboBox* m_pDstMode = nullptr;
    ParamTracking::ComboBox* m_pWeekStart[3] = {};
    ParamTracking::ComboBox* m_pWeekEnd[3] = {};
    ParamTracking::DateEdit* m_pDstStartDate = nullptr;
    ParamTracking::DateEdit* m_pDstEndDate = nullptr;
    ParamTracking::ComboBox* m_pServer = nullptr;
    ParamTracking::ComboBox* m_pZone = nullptr;
    ParamTracking::ComboBox* m_pSwitch154 = nullptr;
    ParamTracking::ComboBox* m_pSwitch1813 = nullptr;
    QLabel* m_pSwitch154Label = nullptr;
    QLabel* m_pSwitch1813Label = nullptr;
    QLineEdit* m_pName = nullptr;
    QLineEdit* m_pFlag = nullptr;
    QPushButton* m_pPcTime = nullptr;
    ParamTracking::TimeEdit* m_pWeekStartTime = nullptr;
    ParamTracking::TimeEdit* m_pWeekEndTime = nullptr;
    ParamTracking::TimeEdit* m_pDateStartTime = nullptr;
    ParamTracking::TimeEdit* m_pDateEndTime = nullptr;
    ParamTracking::GroupBox* m_pDstGroup = nullptr;
    QGroupBox* m_pWeekGroup = nullptr;
    QGroupBox* m_pDateGroup = nullptr;
    ParamTracking::GroupBox* m_pSyncGroup = nullptr;
    QLineEdit* m_pAmPm = nullptr;
};
