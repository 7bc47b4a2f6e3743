#pragma once

#include "devices/kvdevice.h"
#include "devices/kvupgradedetectpage.h"
#include "remoteconfig/frame/paramdlg.h"

#include <QByteArray>
#include <QPointer>

class QCheckBox;
class QPushButton;

namespace ParamTracking {
class CheckBox;
class ComboBox;
} // namespace ParamTracking

// The recorder's own firmware check: whether it upgrades itself and checks for new firmware
// (parameter 556), and Detect, which asks it to check now. In the Kestrin edition the answer
// comes back to this page, and an offer the operator takes puts the recorder on the upgrade
// list.
class AutoUpgrade : public ParamDlg, public KVUpgradeDetectPage
{
    Q_OBJECT

public:
    static constexpr int ParamIdAutoUpgrade = 556;
    static constexpr int RecordSize = 88;
    static constexpr int ModeByte = 4;
    static constexpr int CheckByte = 5;
    static constexpr int DetectCode = 610;

    explicit AutoUpgrade(QWidget* parent = nullptr);
    ~AutoUpgrade() override;

    // Builds this page for the dialog's automatic upgrade button from now on; the page's
    // device is the frame's.
    static void install();

    void setDevice(KVDevice* device) { m_pDevice = device; }
    KVDevice* device() const { return m_pDevice; }

    int loadParams() override;
    int saveParams() override;
    void initPage() override;
    void showDetectResult(int result) override;

    const QByteArray& record() const { return m_record; }
    ParamTracking::ComboBox* modeList() const { return m_pModeList; }
    ParamTracking::CheckBox* checkBox() const { return m_pCheckBox; }
    QPushButton* detectButton() const { return m_pDetectButton; }

public Q_SLOTS:
    void OnDetectBtnClicked();

private:
    QPointer<KVDevice> m_pDevice;
    ParamTracking::ComboBox* m_pModeList = nullptr;
    ParamTracking::CheckBox* m_pCheckBox = nullptr;
    QPushButton* m_pDetectButton = nullptr;
    QByteArray m_record;
};
