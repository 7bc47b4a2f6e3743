#pragma once

#include "remoteconfig/frame/paramdlg.h"

#include <QByteArray>

class QLabel;

namespace ParamTracking {
class ComboBox;
class LineEdit;
} // namespace ParamTracking

// The recorder's RTSP server (parameter 548): on/off, authentication, port and account.
// Recorders of the newer layout (byte 234 = 2) and the Fostrel edition ask for an account with
// a password of at least six characters.
class RTSPPage : public ParamDlg
{
    Q_OBJECT

public:
    explicit RTSPPage(QWidget* parent = nullptr);
    ~RTSPPage() override;

    static void install();

    int loadParams() override;
    int saveParams() override;
    void initPage() override;

    ParamTracking::ComboBox* enableList() const { return m_pEnableList; }
    ParamTracking::ComboBox* authList() const { return m_pAuthList; }
    ParamTracking::LineEdit* portEdit() const { return m_pPortEdit; }
    ParamTracking::LineEdit* userEdit() const { return m_pUserEdit; }
    ParamTracking::LineEdit* passwordEdit() const { return m_pPasswordEdit; }
    QLabel* instructionLabel() const { return m_pInstruction; }
    const QByteArray& record() const { return m_record; }

public Q_SLOTS:
    void OnCurrentIndexChanged(int index);

protected:
    void customEvent(QEvent* event) override;

private:
    bool accountRequired() const;

    ParamTracking::ComboBox* m_pEnableList = nullptr;
    ParamTracking::ComboBox* m_pAuthList = nullptr;
    ParamTracking::LineEdit* m_pPortEdit = nullptr;
    ParamTracking::LineEdit* m_pUserEdit = nullptr;
    ParamTracking::LineEdit* m_pPasswordEdit = nullptr;
    QLabel* m_pInstruction = nullptr;
    QByteArray m_record;
};
