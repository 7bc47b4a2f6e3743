#pragma once

#include "remoteconfig/frame/paramdlg.h"
#include "remoteconfig/nvrpages/ipcchannelrecord.h"

#include <QByteArray>
#include <QIcon>
#include <QList>

class QPushButton;
class QTableWidget;

// The recorder's channels and the IP cameras on them, one table row per channel. Every
// operation (add, edit, delete, delete checked, quick add) is written to the recorder at once
// and the table is loaded again; the page keeps no unsaved changes.
class IPCamera : public ParamDlg
{
    Q_OBJECT

public:
    static void install();

    explicit IPCamera(QWidget* parent = nullptr);

    int loadParams() override;
    int saveParams() override;
    void initPage() override;

    const QList<QByteArray>& records() const { return m_records; }
    QTableWidget* table() const { return m_pTable; }
    QPushButton* deleteButton() const { return m_pDeleteBtn; }
    QPushButton* quickAddButton() const { return m_pQuickAddBtn; }
    quint64 occupiedMask() const { return m_occupiedMask; }
    // Whether row is an analogue channel of a hybrid recorder.
    bool isAnalogRow(int row) const;

    int rowChecked[32] = {};
    int rowOccupied[32] = {};

Q_SIGNALS:
    void tableRequest(OPERATION_FLAG flag, int nRow);

public Q_SLOTS:
    void tableReponse(OPERATION_FLAG flag, int nRow);
    void OnCellClicked(int row, int column);
    void OnCellChanged(int row, int column);
    void OnDeleteClicked();
    void OnQuickAddClicked();
    void refrush();

private:
    static void recordArrived(const void* record, void* user);
    void fillTable();
    void fitTextColumns();
    // The online icon and protocol of a row with a camera, from the channel status table.
    void showChannelState(int row);
    void showChannelStatesLater();
    int writeOperation();
    // Whether the POE ports' channels are reserved and row is one of them.
    bool poeReserved(int row) const;
    bool poeRestricted() const;
    // Whether the account may change the configuration; tells the user when not.
    bool mayWrite();
    void writeFailed();
    // Shows an add or edit dialog body; an accepted record replaces the row's and is written.
    void runRecordDialog(QWidget* body, int row);

    QTableWidget* m_pTable = nullptr;
    QPushButton* m_pDeleteBtn = nullptr;
    QPushButton* m_pQuickAddBtn = nullptr;
    QList<QByteArray> m_records;
    QList<QByteArray> m_arrived; // filled by a load in progress
    quint64 m_occupiedMask = 0;
    OPERATION_FLAG m_pendingFlag = OPERATION_NONE;
    int m_pendingRow = -1;
    int m_poePortCount = 0;
    int m_analogCount = 0;
    QIcon m_iconAdd;
    QIcon m_iconDelete;
    QIcon m_iconEdit;
    QIcon m_iconOn;
    QIcon m_iconOff;
};
