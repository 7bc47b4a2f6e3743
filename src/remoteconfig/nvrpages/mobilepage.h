#pragma once

#include "remoteconfig/frame/paramdlg.h"

#include <QByteArray>

namespace ParamTracking {
class LineEdit;
}

// The account and port with which mobile clients reach the recorder (parameter 527). The port
// is shown but not editable in the Tamsel and Obrant editions, which send it back as loaded.
class MobilePage : public ParamDlg
{
    Q_OBJECT

public:
    explicit MobilePage(QWidget* parent = nullptr);
    ~MobilePage() override;

    static void install();

    int loadParams() override;
    int saveParams() override;
    void initPage() override;

    ParamTracking::LineEdit* userEdit() const { return m_pUserEdit; }
    ParamTracking::LineEdit* passwordEdit() const { return m_pPasswordEdit; }
    ParamTracking::LineEdit* portEdit() const { return m_pPortEdit; }
    const QByteArray& record() const { return m_record; }

protected:
    void customEvent(QEvent* event) override;

private:
    bool portKeptAsLoaded() const;

    ParamTracking::LineEdit* m_pUserEdit = nullptr;
    ParamTracking::LineEdit* m_pPasswordEdit = nullptr;
    ParamTracking::LineEdit* m_pPortEdit = nullptr;
    QByteArray m_record;
};
