#pragma once

#include "remoteconfig/frame/paramdlg.h"

#include <QByteArray>

namespace ParamTracking {
class LineEdit;
}

// The recorder's system id number, 0-999 (parameter 558). Where the page index of the same
// name is in scope, the class is named as `class SystemID`.
class SystemID : public ParamDlg
{
    Q_OBJECT

public:
    explicit SystemID(QWidget* parent = nullptr);
    ~SystemID() override;

    static void install();

    int loadParams() override;
    int saveParams() override;
    void initPage() override;

    ParamTracking::LineEdit* idEdit() const { return m_pIdEdit; }

protected:
    void customEvent(QEvent* event) override;

private:
    ParamTracking::LineEdit* m_pIdEdit = nullptr;
    QByteArray m_record;
};
