#pragma once

#include <QFrame>

class KVLocalRecordRunningInfoModel;
class KvTableView;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

// The Record Management tab: loop recording and its days, the record drives taking part, and
// the status of every scheduled channel with Start and Stop for the checked ones.
class Widget_local_record_RunningInfo : public QFrame
{
    Q_OBJECT

public:
    explicit Widget_local_record_RunningInfo(QWidget* parent = nullptr);
    // Writes the save paths to the user's settings.
    ~Widget_local_record_RunningInfo() override;

    // Save, the drive ticks, Start and Stop need the local-record schedule right: loop recording
    // deletes recordings and the drives decide where they go.
    void applyRights();

    QCheckBox* loopBox() const { return m_pCheckLoop; }
    QLineEdit* daysEdit() const { return m_pEditDurationDay; }
    QTableWidget* diskTable() const { return m_pTableDisk; }
    QCheckBox* selectAllBox() const { return m_pCheckAll; }
    KvTableView* infoTable() const { return m_pTableInfo; }
    QPushButton* saveButton() const { return m_pBtnSave; }
    QPushButton* startButton() const { return m_pBtnStart; }
    QPushButton* stopButton() const { return m_pBtnStop; }
    QPushButton* foldButton() const { return m_pBtnShowOrHide; }
    QGroupBox* diskGroup() const { return m_pGroupBoxDisk; }

Q_SIGNALS:
    void StopOrStartRecord(bool loopOn);

public Q_SLOTS:
    void OnShowOrHideDisk();
    void OnSave();
    void OnStartCheckedRecord();
    void OnStopCheckedRecord();
    void OnDiskItemCheckeChanged(int row, int column);
    void OnDiskItemDoubleClick(QTableWidgetItem* item);
    void OnCheckDisk();
    void currentItemChangedRes(QTableWidgetItem* current, QTableWidgetItem* previous);
    void currentIndexChangedRes(const QString& text);
    void OnLoopStateChanged();
    void onHeaderClicked(int section);

private:
    void buildForm();
    bool mayEdit() const;
    void closeChooser(QTableWidgetItem* item);
    // Applies the folders picked in the path column; false when one was refused.
    bool applyChosenFolders();

    QGroupBox* m_pGroupBoxDisk = nullptr;
    QCheckBox* m_pCheckLoop = nullptr;
    QLineEdit* m_pEditDurationDay = nullptr;
    QTableWidget* m_pTableDisk = nullptr;
    QPushButton* m_pBtnSave = nullptr;
    QPushButton* m_pBtnShowOrHide = nullptr;
    QGroupBox* m_pGroupBoxInfo = nullptr;
    KvTableView* m_pTableInfo = nullptr;
    QPushButton* m_pBtnStart = nullptr;
    QPushButton* m_pBtnStop = nullptr;
    QCheckBox* m_pCheckAll = nullptr;
    KVLocalRecordRunningInfoModel* m_pModel = nullptr;
};
