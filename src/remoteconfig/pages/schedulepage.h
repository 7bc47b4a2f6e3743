#pragma once

#include "remoteconfig/common/copywidget.h"
#include "remoteconfig/frame/paramdlg.h"
#include "remoteconfig/pages/schedulerecord.h"

#include <QByteArray>
#include <QPointer>

#include <array>
#include <vector>

class KvComboBox;
class QLabel;
class QPushButton;
class RecScheduleBox;

namespace ParamTracking {
class ComboBox;
} // namespace ParamTracking

// Weekly recording schedule of the older recorders, in whole hours: for the chosen channel and
// weekday up to three rows of 24 hour cells, one per record type. Channels that offer the second
// schedule mode replace the second row by two lists per weekday. The records of every channel
// are read and written whole (RecordScheduleRecord); the shown day is stored into its record before
// another channel, day or mode is shown, before a copy and before a save.
class SchedulePage : public ParamDlg
{
    Q_OBJECT

public:
    static constexpr int ParamIdSchedule = RecordScheduleRecord::ParamId;
    static constexpr int RecordSize = RecordScheduleRecord::Size;
    // The records a page holds at most: the largest recorders have 64 channels.
    static constexpr int MaxRecords = 64;
    // Record offsets.
    static constexpr int OffsetMode0Rows = RecordScheduleRecord::OffsetMode0Rows;
    static constexpr int OffsetModeOffered = RecordScheduleRecord::OffsetModeOffered;
    static constexpr int OffsetMode = RecordScheduleRecord::OffsetMode;
    static constexpr int OffsetFirstList = RecordScheduleRecord::OffsetFirstList;
    static constexpr int OffsetSecondList = RecordScheduleRecord::OffsetSecondList;
    static constexpr int OffsetMode1First = RecordScheduleRecord::OffsetMode1First;
    static constexpr int OffsetMode1Third = RecordScheduleRecord::OffsetMode1Third;
    static constexpr int CopiedFrom = 8; // a channel copy keeps the first eight bytes

    explicit SchedulePage(QWidget* parent = nullptr);
    ~SchedulePage() override;

    // Builds this page for the dialog's Schedule button on the recorders that use it.
    static void install();
    // Whether a recorder of that kind and schedule layout uses this page.
    static bool usedFor(int deviceKind, int scheduleLayout);

    int loadParams() override;
    int saveParams() override;
    void initPage() override;

    // For the page's readers and tests.
    const std::vector<QByteArray>& records() const { return m_records; }
    bool loaded() const { return m_loaded; }
    int currentMode() const { return m_mode; }
    RecScheduleBox* row(int index) const { return m_rows[size_t(index)]; }
    QWidget* legend(int index) const { return m_legends[size_t(index)]; }
    KvComboBox* channelList() const { return m_pChannelList; }
    KvComboBox* weekList() const { return m_pWeekList; }
    ParamTracking::ComboBox* modeList() const { return m_pModeList; }
    ParamTracking::ComboBox* firstList() const { return m_pFirstList; }
    ParamTracking::ComboBox* secondList() const { return m_pSecondList; }
    QPushButton* copyButton() const { return m_pCopyButton; }
    QPushButton* weekCopyButton() const { return m_pWeekCopyButton; }
    CopyWidget* copyPopup() const { return m_pCopy.data(); }
    CopyWidget* weekCopyPopup() const { return m_pWeekCopy.data(); }

public Q_SLOTS:
    void doChannelComboBoxChanged();
    void doModeComboBoxChanged();
    void doWeekComboBoxChanged();
    void copyWindows();
    void clickCopyButtonOk();
    void weekCpoyWindows();
    void clickWeekCopyButtonOk();

private:
    bool holds(int channel) const;
    void storeDay(int channel, int weekday);
    void showDay(int channel, int weekday);
    void showChannel(int channel, int weekday, bool storeFirst);
    void applyModeVisibility(int mode);
    RecScheduleBox* makeRow(QWidget* parent, const QString& styleSheet);
    QWidget* makeLegend(QWidget* parent, const QColor& colour, int textNumber);

    std::vector<QByteArray> m_records;
    bool m_loaded = false;
    int m_mode = 0;
    int m_channel = 0;
    int m_weekday = 0;

    QLabel* m_pModeLabel = nullptr;
    ParamTracking::ComboBox* m_pModeList = nullptr;
    KvComboBox* m_pChannelList = nullptr;
    QPushButton* m_pCopyButton = nullptr;
    KvComboBox* m_pWeekList = nullptr;
    QPushButton* m_pWeekCopyButton = nullptr;
    std::array<RecScheduleBox*, 3> m_rows {};
    std::array<QWidget*, 3> m_legends {};
    QLabel* m_pFirstLabel = nullptr;
    ParamTracking::ComboBox* m_pFirstList = nullptr;
    QLabel* m_pSecondLabel = nullptr;
    ParamTracking::ComboBox* m_pSecondList = nullptr;
    QPointer<CopyWidget> m_pCopy;
    QPointer<CopyWidget> m_pWeekCopy;
};
