#pragma once

#include "remoteconfig/frame/paramdlg.h"

#include <QByteArray>

#include <array>

class QLabel;
class QLineEdit;

namespace ParamTracking {
class ComboBox;
class LineEdit;
} // namespace ParamTracking

// The recorder's network settings (parameter 511): how it gets its address, the address rows,
// the ports, the dial-up and fourth-mode accounts and two switches. Which rows show follows the
// address mode; which modes are offered follows the recorder and the edition. Nothing is sent
// while a typed address or port is not one.
class NetworkPage : public ParamDlg
{
    Q_OBJECT

public:
    static constexpr int RowCount = 16;
    // Row indexes (the grid row less one).
    enum Row {
        RowMediaPort = 0,
        RowWebPort,
        RowValue,
        RowDialUpUser,
        RowDialUpPassword,
        RowModeThreeFirst,
        RowModeThreeSecond,
        RowModeThreeUser,
        RowModeThreePassword,
        RowAddress,
        RowMask,
        RowGateway,
        RowFirstDns,
        RowSecondDns,
        RowFirstSwitch,
        RowSecondSwitch,
    };

    explicit NetworkPage(QWidget* parent = nullptr);
    ~NetworkPage() override;

    // Builds this page for the dialog's Network button.
    static void install();

    int loadParams() override;
    int saveParams() override;
    void initPage() override;

    // The address mode the combo stands for (its item data).
    int modeOfCombo() const;
    // The mode a save writes: a loaded mode the list cannot show goes back unchanged until the
    // user picks another.
    int modeToSave() const;
    bool modeThreeOffered() const { return m_modeThreeOffered; }

    ParamTracking::ComboBox* modeList() const { return m_pModeList; }
    ParamTracking::ComboBox* firstSwitch() const { return m_pFirstSwitch; }
    ParamTracking::ComboBox* secondSwitch() const { return m_pSecondSwitch; }
    QLabel* rowLabel(int row) const;
    QWidget* rowField(int row) const;
    QLineEdit* edit(int row) const;
    const QByteArray& record() const { return m_record; }

public Q_SLOTS:
    void doChannelComboBoxMode();
    void OnEnChangeEditPort();

protected:
    void customEvent(QEvent* event) override;

private:
    // Shows the refusal box and puts the cursor into the field; always 1.
    int refuse(int row, int textNumber);

    std::array<QLabel*, RowCount> m_labels {};
    std::array<QWidget*, RowCount> m_fields {};
    // Rows shown per mode group: modes 0 and 2, mode 1, mode 3.
    std::array<std::array<quint8, RowCount>, 3> m_rowTables {};
    ParamTracking::ComboBox* m_pModeList = nullptr;
    ParamTracking::ComboBox* m_pFirstSwitch = nullptr;
    ParamTracking::ComboBox* m_pSecondSwitch = nullptr;
    int m_ownDeviceKind = 0;
    bool m_hasByte223 = false;
    bool m_modeThreeOffered = false;
    int m_unlistedMode = -1;
    QByteArray m_record;
};
