#pragma once

#include "remoteconfig/frame/paramdlg.h"

#include <QByteArray>
#include <QPointer>

#include <array>

class CopyWidget;
class KvComboBox;
class QLabel;
class QPushButton;
class RecScheduleBox;

// The hours in which an older recorder sends e-mail (one EmailScheduleRecord): two
// rows of 24 hour cells per channel and weekday and one row per weekday for all channels. Up to
// 16 channels the recorder keeps the first pair of blocks, above that the second; the other pair
// goes back as it came. Sits inside the e-mail holder and carries no page name.
class EmailSchedulePage : public ParamDlg
{
    Q_OBJECT

public:
    static constexpr int Days = 7;

    explicit EmailSchedulePage(QWidget* parent = nullptr);
    ~EmailSchedulePage() override;

    int loadParams() override;
    int saveParams() override;
    void initPage() override;

    // The offset of the mask of a row (0, 1 or 2) for a channel and day, -1 when out of range.
    int maskOffset(int row, int channel, int day) const;
    quint32 mask(int row, int channel, int day) const;

    const QByteArray& record() const { return m_record; }
    KvComboBox* channelList() const { return m_pChannelList; }
    KvComboBox* weekdayList() const { return m_pWeekdayList; }
    RecScheduleBox* row(int index) const { return m_rows.at(size_t(index)); }
    QPushButton* copyButton() const { return m_pCopyButton; }
    QPushButton* weekCopyButton() const { return m_pWeekCopyButton; }
    QPushButton* returnButton() const { return m_pReturnButton; }
    CopyWidget* copyPopup() const { return m_pCopyPopup.data(); }
    CopyWidget* weekCopyPopup() const { return m_pWeekCopyPopup.data(); }
    int shownChannel() const { return m_shownChannel; }
    int shownWeekday() const { return m_shownWeekday; }

public Q_SLOTS:
    void doChannelComboBoxChanged();
    void OnCbnSelchangeComboChooseweekday();
    void copyWindows();
    void clickCopyButtonOk();
    void weekCopy();
    void clickWeekCopyButtonOk();

private:
    void store(int channel, int day);
    void show(int channel, int day);
    int comboChannel() const;
    int comboDay() const;
    void reportChange();
    void setMask(int row, int channel, int day, quint32 value);

    QByteArray m_record;
    int m_scheduleChannels = 0;
    int m_shownChannel = 0;
    int m_shownWeekday = 0;

    KvComboBox* m_pChannelList = nullptr;
    KvComboBox* m_pWeekdayList = nullptr;
    QPushButton* m_pCopyButton = nullptr;
    QPushButton* m_pWeekCopyButton = nullptr;
    QPushButton* m_pReturnButton = nullptr;
    std::array<RecScheduleBox*, 3> m_rows {};
    QWidget* m_pSecondLegend = nullptr;
    QPointer<CopyWidget> m_pCopyPopup;
    QPointer<CopyWidget> m_pWeekCopyPopup;
};
