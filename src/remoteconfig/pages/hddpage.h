#pragma once

#include "remoteconfig/frame/paramdlg.h"

class QLabel;
class QTableWidget;
namespace ParamTracking {
class ComboBox;
} // namespace ParamTracking

// The recorder's disks with their state and capacities, and its overwrite setting. The
// position in the overwrite list is what the recorder receives.
class HDDPage : public ParamDlg
{
    Q_OBJECT

public:
    static void install();
    // Capacity text of a disk value: whole units of 2^20 as "G", else of 1024 as "M".
    static QString capacityText(quint64 value);

    explicit HDDPage(QWidget* parent = nullptr);

    int loadParams() override;
    int saveParams() override;
    void initPage() override;

    ParamTracking::ComboBox* overwriteList() const { return m_pOverwrite; }
    QTableWidget* table() const { return m_pTable; }

private:
    static void headerCallback(const void* record, void* user);
    static void itemCallback(const void* record, void* user);
    void setHeaders();

    QLabel* m_pOverwriteLabel = nullptr;
    ParamTracking::ComboBox* m_pOverwrite = nullptr;
    QTableWidget* m_pTable = nullptr;
    bool m_numberByRow = false;
};
