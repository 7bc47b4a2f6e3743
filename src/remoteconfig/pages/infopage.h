#pragma once

#include "remoteconfig/frame/paramdlg.h"

#include <QByteArray>

#include <array>

class QFormLayout;
class QLabel;
class QLineEdit;

// The recorder's information record, read only: name, serial, firmware and other versions,
// channel counts. Which rows are offered depends on the edition and the recorder.
class InFoPage : public ParamDlg
{
    Q_OBJECT

public:
    static void install();
    static constexpr int RowCount = 15;

    explicit InFoPage(QWidget* parent = nullptr);

    int loadParams() override;
    int saveParams() override;
    void initPage() override;

    QLineEdit* field(int row) const { return m_fields.at(size_t(row)); }
    // Whether the row is still offered (not taken out by edition, recorder or content).
    bool rowShown(int row) const { return !m_removed.at(size_t(row)); }
    const QByteArray& record() const { return m_record; }

private:
    static void recordCallback(const void* record, void* user);
    void removeRow(int row);

    QByteArray m_record;
    QFormLayout* m_pForm = nullptr;
    std::array<QLabel*, RowCount> m_labels {};
    std::array<QLineEdit*, RowCount> m_fields {};
    std::array<bool, RowCount> m_removed {};
};
