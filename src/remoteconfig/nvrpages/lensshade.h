#pragma once

#include "remoteconfig/frame/paramdlg.h"

#include <QByteArray>

class QLabel;

namespace ParamTracking {
class ComboBox;
} // namespace ParamTracking

// The newer recorders' lens shading switch (one LensShadeRecord): one on/off choice. Everything
// else in the record goes back to the recorder as it came.
class LensShade : public ParamDlg
{
    Q_OBJECT

public:
    explicit LensShade(QWidget* parent = nullptr);

    static void install();

    int loadParams() override;
    // 1 before a load (nothing is sent); else the recorder's answer.
    int saveParams() override;
    void initPage() override;

    const QByteArray& record() const { return m_record; }
    ParamTracking::ComboBox* switchList() const { return m_pSwitchList; }

private:
    static void takeRecord(const void* record, void* user);

    QByteArray m_record;
    bool m_loaded = false;
    QLabel* m_pSwitchLabel = nullptr;
    ParamTracking::ComboBox* m_pSwitchList = nullptr;
};
