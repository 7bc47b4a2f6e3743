#pragma once

#include "remoteconfig/frame/paramdlg.h"
#include "remoteconfig/frame/remotetest.h"
#include "remoteconfig/nvrpages/pageremotetest.h"

#include <QByteArray>

class QGridLayout;
class QLabel;
class QPushButton;
class RecScheduleBox;

namespace ParamTracking {
class ComboBox;
class LineEdit;
} // namespace ParamTracking

// The recorder's cloud storage: on/off, the channels stored, its settings and the activation
// of the account. Lives inside the cloud holder page; the record's form follows the cloud type.
class CloudStoragePage : public ParamDlg
{
    Q_OBJECT

public:
    explicit CloudStoragePage(QWidget* parent = nullptr);
    ~CloudStoragePage() override;

    int loadParams() override;
    int saveParams() override;
    void initPage() override;

    int cloudType() const { return m_cloudType; }
    RemoteTestState& activationTest() { return m_activation.state(); }

    ParamTracking::ComboBox* enableList() const { return m_pEnableList; }
    ParamTracking::ComboBox* selectionList() const { return m_pSelectionList; }
    ParamTracking::ComboBox* choiceList() const { return m_pChoiceList; }
    ParamTracking::ComboBox* switchList() const { return m_pSwitchList; }
    ParamTracking::LineEdit* shortTextEdit() const { return m_pShortTextEdit; }
    ParamTracking::LineEdit* addressEdit() const { return m_pAddressEdit; }
    RecScheduleBox* channelRow() const { return m_pChannelRow; }
    QPushButton* activateButton() const { return m_pActivateButton; }
    QPushButton* emailButton() const { return m_pEmailButton; }
    const QByteArray& record() const;

public Q_SLOTS:
    void OnCurrentIndexChanged(int index);
    // The activation of the cloud account (no body); the recorder answers with an address.
    int OnBtnCloudStorageTest();
    // Nothing calls it when the dialog closes: a started activation runs to its end.
    void stopActivation();

protected:
    void customEvent(QEvent* event) override;

private:
    bool longForm() const { return m_cloudType == 3; }
    void takeRowOut(QLabel* label, QWidget* field);

    QGridLayout* m_pGrid = nullptr;
    ParamTracking::ComboBox* m_pEnableList = nullptr;
    QLabel* m_pSelectionLabel = nullptr;
    ParamTracking::ComboBox* m_pSelectionList = nullptr;
    RecScheduleBox* m_pChannelRow = nullptr;
    ParamTracking::ComboBox* m_pChoiceList = nullptr;
    ParamTracking::ComboBox* m_pSwitchList = nullptr;
    ParamTracking::LineEdit* m_pShortTextEdit = nullptr;
    QLabel* m_pAddressLabel = nullptr;
    ParamTracking::LineEdit* m_pAddressEdit = nullptr;
    QPushButton* m_pActivateButton = nullptr;
    QPushButton* m_pEmailButton = nullptr;
    int m_cloudType = 0;
    PageRemoteTest m_activation;
    QByteArray m_longRecord;
    QByteArray m_basicRecord;
};
