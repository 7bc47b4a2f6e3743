#pragma once

#include "remoteconfig/common/copywidget.h"
#include "remoteconfig/frame/paramdlg.h"

#include <QByteArray>
#include <QPointer>

#include <array>
#include <vector>

class KvComboBox;
class QPushButton;

namespace ParamTracking {
class ComboBox;
} // namespace ParamTracking

// One channel's serial line to its pan-tilt-zoom camera (parameter 510): the page reads and
// writes the fields below and sends every other byte back as the recorder gave it.
namespace PtzSerialRecord {
constexpr int Size = 276;
constexpr int Protocol = 8;
constexpr int BaudRate = 9;
constexpr int DataBits = 10;
constexpr int StopBits = 11;
constexpr int Parity = 12;
constexpr int Enable = 13;
constexpr int Address = 16; // signed 32-bit, 1 to 255
} // namespace PtzSerialRecord

// The serial PTZ settings of every analogue channel of a recorder, one channel shown at a
// time. IP channels have no serial line and are not listed. Bus addresses must differ among
// the channels that are switched on.
class PIZPage : public ParamDlg
{
    Q_OBJECT

public:
    static constexpr int ParamIdPtzSerial = 510;
    enum Field {
        ProtocolField,
        BaudRateField,
        DataBitsField,
        StopBitsField,
        ParityField,
        EnableField,
        AddressField,
        FieldCount
    };

    explicit PIZPage(QWidget* parent = nullptr);
    ~PIZPage() override;

    // Builds this page for the dialog's PTZ button from now on.
    static void install();

    int loadParams() override;
    int saveParams() override;
    void initPage() override;

    // Channels with a serial line: the recorder's channels up to its first IP channel.
    int serialChannelCount() const;

    const std::vector<QByteArray>& records() const { return m_records; }
    KvComboBox* channelList() const { return m_pChannelList; }
    ParamTracking::ComboBox* fieldList(int field) const { return m_lists[size_t(field)]; }
    QPushButton* copyButton() const { return m_pCopyButton; }
    CopyWidget* copyPopup() const { return m_pCopyWidget; }

public Q_SLOTS:
    void doChannelComboBoxChanged();
    void copyWindows();
    void clickCopyButtonOk();

private:
    static void itemCallback(const void* record, void* user);
    // Stores the seven lists into the channel's record.
    void storeLists(int channel);
    void showRecord(int channel);
    int channelOfItem(int item) const;
    // Whether two switched-on channels share an address.
    bool addressConflict() const;

    std::vector<QByteArray> m_records;
    KvComboBox* m_pChannelList = nullptr;
    int m_lastShown = -1;
    std::array<ParamTracking::ComboBox*, FieldCount> m_lists {};
    QPushButton* m_pCopyButton = nullptr;
    QPointer<CopyWidget> m_pCopyWidget;
};
