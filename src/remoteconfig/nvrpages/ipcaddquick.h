#pragma once

#include "widgets/widget_dialogbase.h"

#include <QByteArray>
#include <QList>
#include <QVector>

class QPushButton;
class QTableWidget;
struct RemoteDeviceContext;

// The cameras the recorder found on its network, with check boxes; Add puts the checked ones
// on free channels in one write. Ends with Yes (0) after Add, so the page reloads, and with
// Cancel otherwise.
class IPCAddQuick : public Widget_DialogBase
{
    Q_OBJECT

public:
    IPCAddQuick(QWidget* parent, RemoteDeviceContext* context);
    ~IPCAddQuick() override;

    // The page's occupied flags (1 = analogue row or a camera on it), its channel count and the
    // recorder's POE port count.
    void setChannelState(const int occupied[32], int channelCount, int poePortCount);

    virtual void initDialog();
    // Asks the recorder what it found and fills the table; the adapter's result.
    virtual int search();
    // Writes the checked cameras; 1 when none was checked (nothing sent), else the result
    // of the write (or 1 when no checked camera could be given a channel).
    virtual int addChecked();

    const QList<QByteArray>& entries() const { return m_entries; }
    QTableWidget* table() const { return m_pTable; }

public Q_SLOTS:
    void OnCancelClicked();
    void Refresh();
    void OnAddClicked();
    void OnCellClicked(int row, int column);
    void OnCellChanged(int row, int column);

protected:
    void showEvent(QShowEvent* event) override;

private:
    static void entryArrived(const void* entry, void* user);
    void fillTable();

    RemoteDeviceContext* m_pContext = nullptr;
    QTableWidget* m_pTable = nullptr;
    QPushButton* m_pSearchBtn = nullptr;
    QPushButton* m_pAddBtn = nullptr;
    QPushButton* m_pCancelBtn = nullptr;
    QList<QByteArray> m_entries;
    QVector<int> m_checked; // one per row
    int m_occupied[32] = {};
    int m_channelCount = 0;
    int m_poePortCount = 0;
};
