/*
 * Declares a settings page that keeps the raw records of all channels and edits them through one
 * set of controls. The frame calls initPage, loadParams and saveParams through the base class,
 * while showChannel and storeChannel carry one channel between its record and the controls. The
 * slots react to the operator, and the accessors expose the controls without giving up ownership.
 */
#pragma once

#include "remoteconfig/frame/paramdlg.h"

#include <QByteArray>
#include <QList>
#include <QPointer>

#include <array>

class CopyWidget;
class QCheckBox;
class QGridLayout;
class QGroupBox;
class QPushButton;
class RecScheduleBox;

namespace ParamTracking {
class CheckBox;
class ComboBox;
class GroupBox;
class Slider;
} // namespace ParamTracking

// Video diagnosis, channel by channel: which picture faults the recorder watches for, how
// sensitive it is, and what a fault sets off (outputs, recording on chosen channels, further
// switches and lists). Type bits whose boxes a recorder does not offer go back as loaded.
class AVDPage : public ParamDlg
{
    Q_OBJECT

public:
    // Also sizes m_channelBoxes and caps the number of recording cells; bit 31 is the last a
    // 32-bit mask can hold.
    static constexpr int MaxChannelBoxes = 32; // the recording channels are a 32-bit mask

    explicit AVDPage(QWidget* parent = nullptr);
    ~AVDPage() override;

    static void install();

    int loadParams() override;
    int saveParams() override;
    void initPage() override;

    void showChannel();
    void storeChannel();

    // Stays -1 until a load has shown a channel.
    int shownIndex() const { return m_shownIndex; }
    int outputCount() const { return m_outputCount; }
    // Edits to the shown channel appear here only after storeChannel has run.
    const QList<QByteArray>& records() const { return m_records; }

    // For the page's tests.
    ParamTracking::ComboBox* channelList() const { return m_pChannelList; }
    ParamTracking::Slider* sensitivity() const { return m_pSensitivity; }
    ParamTracking::GroupBox* alarmGroup() const { return m_pAlarmGroup; }
    ParamTracking::ComboBox* list1469() const { return m_pList1469; }
    ParamTracking::ComboBox* list1470() const { return m_pList1470; }
    ParamTracking::ComboBox* list1462() const { return m_pList1462; }
    ParamTracking::ComboBox* outputList() const { return m_pOutputList; }
    RecScheduleBox* outputCells() const { return m_pOutputCells; }
    RecScheduleBox* recordCells() const { return m_pRecordCells; }
    ParamTracking::CheckBox* recordBox() const { return m_pRecordBox; }
    ParamTracking::CheckBox* typeBox(int bit) const;
    ParamTracking::CheckBox* switch1464() const { return m_pSwitch1464; }
    ParamTracking::CheckBox* switch1467() const { return m_pSwitch1467; }
    ParamTracking::CheckBox* switch1468() const { return m_pSwitch1468; }
    QPushButton* copyButton() const { return m_pCopyButton; }
    // Null when no popup exists.
    CopyWidget* copyPopup() const { return m_pCopy.data(); }
    QGroupBox* recordGroup() const { return m_pRecordGroup; }

public Q_SLOTS:
    void OnComboChannelChanged(int index);
    void OnComboTypeChanged(int index);
    void OnClickBtnSelAll();
    void OnClickBtnChannel();
    void OnClickBtnCopy();
    void OnClickCopyButtonOk();
    void OnChkRecordStatusChange();

private:
    QByteArray* recordOf(int index);

    // One record per channel, in channel order, empty until the first successful load. It can be
    // longer than the channel list when the device reports a divisor above 1.
    QList<QByteArray> m_records;
    // Channel whose values the controls hold. It lags behind the list's selection during a channel
    // change, which lets storeChannel find the right record.
    int m_shownIndex = -1;
    // Number of outputs that can be edited, set by initPage and used for both reading and writing
    // the output cells.
    int m_outputCount = 0;
    // Keeps a repeated initPage from connecting the signals twice.
    bool m_connected = false;

    ParamTracking::ComboBox* m_pChannelList = nullptr;
    QPushButton* m_pCopyButton = nullptr;
    ParamTracking::Slider* m_pSensitivity = nullptr;
    QGridLayout* m_pTypeGrid = nullptr;
    // Indexed by bit of the type mask. The size has to cover R::TypeCount, because the constructor
    // and the loops over the mask index up to it.
    std::array<ParamTracking::CheckBox*, 8> m_typeBoxes {};
    ParamTracking::GroupBox* m_pAlarmGroup = nullptr;
    ParamTracking::ComboBox* m_pList1469 = nullptr;
    ParamTracking::ComboBox* m_pList1470 = nullptr;
    ParamTracking::ComboBox* m_pList1462 = nullptr;
    ParamTracking::CheckBox* m_pSwitch1464 = nullptr;
    ParamTracking::CheckBox* m_pSwitch1467 = nullptr;
    ParamTracking::CheckBox* m_pSwitch1468 = nullptr;
    ParamTracking::ComboBox* m_pOutputList = nullptr;
    RecScheduleBox* m_pOutputCells = nullptr;
    ParamTracking::CheckBox* m_pRecordBox = nullptr;
    RecScheduleBox* m_pRecordCells = nullptr;
    // Built but never shown: no record field reads these boxes.
    QGroupBox* m_pRecordGroup = nullptr;
    QCheckBox* m_pAllChannelsBox = nullptr;
    std::array<QCheckBox*, MaxChannelBoxes> m_channelBoxes {};
    // Becomes null by itself when the popup is destroyed, so the page can delete or test it at any
    // time.
    QPointer<CopyWidget> m_pCopy;
};
