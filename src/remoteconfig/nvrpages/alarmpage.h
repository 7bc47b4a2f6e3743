#pragma once

#include "remoteconfig/frame/paramdlg.h"

#include <QByteArray>
#include <QList>
#include <QPointer>

#include <array>

class CopyWidget;
class KvComboBox;
class QCheckBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class RecScheduleBox;

namespace ParamTracking {
class CheckBox;
class ComboBox;
} // namespace ParamTracking

// How the recorder reacts to each of its alarm inputs: option lists and switches, the channels
// that record and the alarm outputs driven. The records of every channel are loaded at once;
// the first ones belong to the inputs, one of which the controls show at a time. Leaving an
// input writes the controls back into its record first, so edits survive until Apply.
class AlarmPage : public ParamDlg
{
    Q_OBJECT

public:
    static constexpr int MaxChannelBoxes = 32; // the channel mask is 32 bits wide

    explicit AlarmPage(QWidget* parent = nullptr);
    ~AlarmPage() override;

    static void install();

    int loadParams() override;
    int saveParams() override;
    void initPage() override;

    // Sets the controls from an input's record, after writing the shown input back when asked.
    void showInput(int input, bool writeBack);
    void hideChannelBoxes(int n);

    // Where the edition rules put the page.
    bool layoutCondition() const { return m_layoutCondition; }
    bool valueCondition() const { return m_valueCondition; }
    int inputCount() const { return m_inputCount; }
    int outputCount() const { return m_outputCount; }
    int shownInput() const { return m_shownInput; }
    const QList<QByteArray>& records() const { return m_records; }

    // For the page's tests.
    KvComboBox* inputList() const { return m_pInputList; }
    KvComboBox* sourceList() const { return m_pSourceList; }
    ParamTracking::ComboBox* typeList() const { return m_pTypeList; }
    ParamTracking::ComboBox* delayList() const { return m_pDelayList; }
    ParamTracking::ComboBox* optionList() const { return m_pOptionList; }
    ParamTracking::ComboBox* linkageList() const { return m_pLinkageList; }
    ParamTracking::ComboBox* specialList() const { return m_pSpecialList; }
    ParamTracking::CheckBox* switch1467() const { return m_pSwitch1467; }
    ParamTracking::CheckBox* switch1468() const { return m_pSwitch1468; }
    ParamTracking::CheckBox* switch1464() const { return m_pSwitch1464; }
    ParamTracking::CheckBox* outputBox() const { return m_pOutputBox; }
    ParamTracking::CheckBox* recordBox() const { return m_pRecordBox; }
    ParamTracking::CheckBox* allChannelsBox() const { return m_pAllChannelsBox; }
    ParamTracking::CheckBox* channelBox(int channel) const;
    QGroupBox* channelGroup() const { return m_pChannelGroup; }
    RecScheduleBox* outputCells() const { return m_pOutputCells; }
    QPushButton* copyButton() const { return m_pCopyButton; }
    CopyWidget* copyPopup() const { return m_pCopy.data(); }
    QGridLayout* grid() const { return m_pGrid; }

public Q_SLOTS:
    void OnCbnSelchangeComboCh();
    void OnBnClickedCheckAll();
    void OnBnClickedButtonCopy();
    void clickCopyButtonOk();
    void OnBnClickedCheckRec();
    void OnBnClickedCheckCh1();
    void OnCbnSelchangeComboIO();
    void OnBnClickedCheckOut();
    void OnBnClickedCheck4();
    void OnBnClickedCheckAll2();

private:
    void storeShown();
    void placeEditionWidgets();
    int boxCount() const;

    QList<QByteArray> m_records;
    int m_shownInput = -1;
    int m_inputCount = 0;
    int m_outputCount = 0;
    int m_lastSource = -1;
    bool m_zemro = false;
    bool m_galvo = false;
    bool m_layoutCondition = false;
    bool m_valueCondition = false;
    bool m_connected = false;

    QGridLayout* m_pGrid = nullptr;
    QPushButton* m_pCopyButton = nullptr;
    QLabel* m_pSourceLabel = nullptr;
    KvComboBox* m_pSourceList = nullptr;
    KvComboBox* m_pInputList = nullptr;
    ParamTracking::ComboBox* m_pTypeList = nullptr;
    QLabel* m_pDelayLabel = nullptr;
    ParamTracking::ComboBox* m_pDelayList = nullptr;
    ParamTracking::ComboBox* m_pOptionList = nullptr;
    ParamTracking::ComboBox* m_pLinkageList = nullptr;
    QLabel* m_pSpecialLabel = nullptr;
    ParamTracking::ComboBox* m_pSpecialList = nullptr;
    ParamTracking::CheckBox* m_pSwitch1467 = nullptr;
    ParamTracking::CheckBox* m_pSwitch1468 = nullptr;
    ParamTracking::CheckBox* m_pSwitch1464 = nullptr;
    ParamTracking::CheckBox* m_pOutputBox = nullptr;
    QLabel* m_pOutputLabel = nullptr;
    RecScheduleBox* m_pOutputCells = nullptr;
    ParamTracking::CheckBox* m_pRecordBox = nullptr;
    ParamTracking::CheckBox* m_pAllChannelsBox = nullptr;
    QGroupBox* m_pChannelGroup = nullptr;
    std::array<ParamTracking::CheckBox*, MaxChannelBoxes> m_channelBoxes {};
    QPointer<CopyWidget> m_pCopy;
};
