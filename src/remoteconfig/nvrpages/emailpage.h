#pragma once

#include "remoteconfig/frame/paramdlg.h"
#include "remoteconfig/nvrpages/pageremotetest.h"

#include <QByteArray>

#include <array>

class QFormLayout;
class QGroupBox;
class QLabel;
class QPushButton;

namespace ParamTracking {
class ComboBox;
class LineEdit;
} // namespace ParamTracking

// The recorder's outgoing mail (one EmailRecord): SMTP server, port, SSL, sending
// account and password, up to three receivers and the attachment choice, and the test e-mail.
// It sits inside the e-mail holder, so it carries no page name: its edits reach the holder.
class EmailPage : public ParamDlg
{
    Q_OBJECT

public:
    static constexpr int TestBodySize = 164;
    static constexpr int ModeOff = 0;
    static constexpr int ModeOn = 1;
    static constexpr int ModeEditionService = 2;

    // holder: the page the frame shows for the e-mail button; the test disables and gives back
    // that page.
    explicit EmailPage(QWidget* holder);
    ~EmailPage() override;

    int loadParams() override;
    int saveParams() override;
    void initPage() override;

    // Stops the test e-mail when it was started in this dialog.
    void stopEmailTest();
    PageRemoteTest& emailTest() { return m_test; }
    bool scheduleSupported() const { return m_scheduleSupported; }
    // Whether receivers 2 and 3 are on the form.
    bool moreReceiversShown() const { return m_moreReceiversShown; }
    // The test body the settings on screen make.
    QByteArray testBody() const;
    const QByteArray& record() const { return m_record; }

    ParamTracking::ComboBox* modeList() const { return m_pModeList; }
    ParamTracking::ComboBox* sslList() const { return m_pSslList; }
    ParamTracking::ComboBox* choiceList() const { return m_pChoiceList; }
    ParamTracking::LineEdit* portEdit() const { return m_pPortEdit; }
    ParamTracking::LineEdit* serverEdit() const { return m_pServerEdit; }
    ParamTracking::LineEdit* accountEdit() const { return m_pAccountEdit; }
    ParamTracking::LineEdit* passwordEdit() const { return m_pPasswordEdit; }
    ParamTracking::LineEdit* receiverEdit(int index) const { return m_receiverEdits.at(size_t(index)); }
    QLabel* passwordLabel() const { return m_pPasswordLabel; }
    QGroupBox* settingsGroup() const { return m_pGroup; }
    QPushButton* scheduleButton() const { return m_pScheduleButton; }
    QPushButton* testButton() const { return m_pTestButton; }

public Q_SLOTS:
    void disableChose(int mode);
    int OnBtnEMailTest();
    void OnCbnSelchangeComboSsl();
    void OnBnClickedBtnSchedule();

protected:
    void customEvent(QEvent* event) override;

private:
    bool deviceMatchesScheduleRule() const;
    void refuse(int textNumber) const;

    QByteArray m_record;
    PageRemoteTest m_test;
    bool m_keepTexts = false;
    bool m_scheduleSupported = false;
    bool m_moreReceiversShown = false;

    ParamTracking::ComboBox* m_pModeList = nullptr;
    QPushButton* m_pScheduleButton = nullptr;
    QGroupBox* m_pGroup = nullptr;
    QFormLayout* m_pForm = nullptr;
    ParamTracking::ComboBox* m_pSslList = nullptr;
    ParamTracking::LineEdit* m_pPortEdit = nullptr;
    ParamTracking::LineEdit* m_pServerEdit = nullptr;
    ParamTracking::LineEdit* m_pAccountEdit = nullptr;
    ParamTracking::LineEdit* m_pPasswordEdit = nullptr;
    QLabel* m_pPasswordLabel = nullptr;
    std::array<ParamTracking::LineEdit*, 3> m_receiverEdits {};
    std::array<QLabel*, 3> m_receiverLabels {};
    ParamTracking::ComboBox* m_pChoiceList = nullptr;
    QPushButton* m_pTestButton = nullptr;
};
