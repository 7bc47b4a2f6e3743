#pragma once

#include "remoteconfig/frame/paramdlg.h"

#include <QByteArray>

class KvComboBox;
class QCheckBox;
class QGridLayout;
class QLabel;
class QPushButton;
class RecScheduleBox;

namespace ParamTracking {
class CheckBox;
class ComboBox;
class GroupBox;
} // namespace ParamTracking

// How the recorder reacts to three kinds of its own exceptions, one record each, edited one
// at a time and read and written together. The kind list runs opposite to the records: its
// first entry edits the last record.
class EventsPage : public ParamDlg
{
    Q_OBJECT

public:
    // Type codes of the recorders whose exceptions drive no outputs.
    static constexpr quint32 PlainSubTypeA = 0x00060100;
    static constexpr quint32 PlainSubTypeB = 0x00060200;
    static constexpr quint32 PlainType = 0x4B560003;

    explicit EventsPage(QWidget* parent = nullptr);
    ~EventsPage() override;

    static void install();

    int loadParams() override;
    int saveParams() override;
    void initPage() override;

    // The controls written into the shown record, and a record shown.
    void storeShown();
    void showRecord(int record);

    int shownRecord() const { return m_shownRecord; }
    int nextRecord() const { return m_nextRecord; }
    const QByteArray& records() const { return m_records; }
    QByteArray record(int index) const;
    bool valueCondition() const { return m_valueCondition; }
    int outputCount() const { return m_outputCount; }
    bool outputsHidden() const { return m_outputsHidden; }

    // For the page's tests.
    KvComboBox* kindList() const { return m_pKindList; }
    ParamTracking::GroupBox* group() const { return m_pGroup; }
    ParamTracking::ComboBox* outputList() const { return m_pOutputList; }
    ParamTracking::ComboBox* list1470() const { return m_pList1470; }
    ParamTracking::ComboBox* list1469() const { return m_pList1469; }
    ParamTracking::CheckBox* switch1467() const { return m_pSwitch1467; }
    ParamTracking::CheckBox* switch1468() const { return m_pSwitch1468; }
    RecScheduleBox* outputCells() const { return m_pOutputCells; }

public Q_SLOTS:
    void doChannelComboBoxChanged();
    void OnBnClickedCheckAlarm();
    void OnBnClickedCheckOutput();

private:
    void followOutput();

    QByteArray m_records;
    int m_shownRecord = -1;
    int m_nextRecord = 2;
    quint32 m_deviceWord1 = 0;
    quint32 m_deviceWord2 = 0;
    int m_outputCount = 0;
    bool m_valueCondition = false;
    bool m_outputsHidden = false;
    bool m_connected = false;

    KvComboBox* m_pKindList = nullptr;
    QPushButton* m_pCopyButton = nullptr;
    ParamTracking::GroupBox* m_pGroup = nullptr;
    QGridLayout* m_pGrid = nullptr;
    QLabel* m_pOutputLabel = nullptr;
    ParamTracking::ComboBox* m_pOutputList = nullptr;
    QLabel* m_pLabel1470 = nullptr;
    ParamTracking::ComboBox* m_pList1470 = nullptr;
    QLabel* m_pLabel1469 = nullptr;
    ParamTracking::ComboBox* m_pList1469 = nullptr;
    ParamTracking::CheckBox* m_pSwitch1467 = nullptr;
    ParamTracking::CheckBox* m_pSwitch1468 = nullptr;
    RecScheduleBox* m_pOutputCells = nullptr;
    ParamTracking::CheckBox* m_pHiddenSwitch = nullptr;
};
