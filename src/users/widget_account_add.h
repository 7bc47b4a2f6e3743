#pragma once

#include "users/kvrightitem.h"
#include "widgets/widget_dialogbase.h"

#include <QList>
#include <QMap>

#include <memory>
#include <vector>

class KVUser;
class KvComboBox;
class KvRightListWidget;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTreeWidgetItem;
class Widget_Playback_GroupTree;

// Body of the dialog that adds a user (no user given) or modifies one (the user model's own
// row record, not owned). Besides the type, name and password it holds the rights editor: a
// list of privilege rows and, for the current row, the tree of channels, the list of devices or
// nothing (an operation right is the row's own check box). Every right can be changed only
// within the rights of the user's creator: the logged-in user when adding, the user's parent
// when modifying. Modifying oneself shows one's rights read-only; only the password may change.
//
// The modify form never shows a password: its fields start empty, and leaving them empty keeps
// the stored password. Save writes the user and all its rights as one change; when anything
// fails nothing is kept, a message says so and the dialog stays open. Success ends the dialog
// with Yes (0).
class Widget_Account_Add : public Widget_DialogBase
{
    Q_OBJECT

public:
    // Row keys of the privilege list, in list order.
    enum RowKey {
        RowLiveView,
        RowPTZControl,
        RowCapture,
        RowRecord,
        RowPlayback,
        RowDownloadRecord,
        RowRemoteRecord,
        RowLocalPlayBack,
        RowDeviceConfig,
        RowDualtalk,
        RowLogOP,
        RowEmapOP,
        RowLocalRecordSchuOP,
        RowAlarmConfig,
        RowDeviceOP,
        RowGroupOP,
        RowCount
    };

    explicit Widget_Account_Add(KVUser* user, QWidget* parent = nullptr);
    ~Widget_Account_Add() override;

    // The list page calls it before running the dialog.
    void setInitialFocus();

    bool isReadOnly() const { return m_bReadOnly; }

public Q_SLOTS:
    void save();
    void myselfPassChange(const QString& text);
    void itemChangedResponse(QListWidgetItem* item);
    void currentItemChangedResponse(QListWidgetItem* current, QListWidgetItem* previous);
    void itemChangedResponse(QTreeWidgetItem* item, int column);
    void defaultUserRight();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildForm();
    void initRightViews();
    void fillDeviceList(bool checkable);
    void fillGroupTree(int depth, bool checkable);
    void loadRights(KVUser* source);
    void loadModifyRights(KVUser* user);
    void initTypesAndRows();
    void initPrivilegeRows();
    void retranslate();
    void showCurrentRow();
    void showRow(int row);
    void storeRow(QListWidgetItem* row);
    void applyRowCheck(Qt::CheckState state, QListWidgetItem* row, int mode);

    void saveModify(const QString& password);
    void saveAdd(const QString& name, const QString& password);
    // The user's rights as the views now hold them, for the user of that ID.
    QList<QObject*> collectRights(const QList<KVRightItem*>& records, qint64 userId) const;
    bool writeRights(KVUser* user);
    void reportNotSaved();

    static int treeItemLevel(const QTreeWidgetItem* item);
    static KVRightItem* recordOf(const QTreeWidgetItem* item);
    static KVRightItem* recordOf(const QListWidgetItem* item);
    static void setItemEnabled(QTreeWidgetItem* item, bool enabled);
    static void setItemEnabled(QListWidgetItem* item, bool enabled);
    bool channelLimitHolds(const KVRightItem* record, int row) const;
    bool channelRightHolds(const KVRightItem* record, int row) const;
    void setChannelRight(KVRightItem* record, int row, bool on);
    bool deviceLimitHolds(const KVRightItem* record, int row) const;
    bool deviceRightHolds(const KVRightItem* record, int row) const;
    void setDeviceRight(KVRightItem* record, int row, bool on);
    bool operationLimitHolds(int row) const;
    bool operationRightHolds(int row) const;
    void setOperationRight(int row, bool on);
    int rowKind(int row) const { return m_rowKinds.value(row, -1); }
    bool twoLevels() const;
    // Takes a right object into the dialog's keeping.
    QObject* keep(QObject* right);

    // Form.
    QLabel* m_pLabelTitle = nullptr;
    QLabel* m_pLabelType = nullptr;
    QLabel* m_pLabelName = nullptr;
    QLabel* m_pLabelPassword = nullptr;
    QLabel* m_pLabelConfirm = nullptr;
    QLabel* m_pLabelRights = nullptr;
    KvComboBox* m_pCbUserType = nullptr;
    QLineEdit* m_pEdtUserName = nullptr;
    QLineEdit* m_pEdtPassword = nullptr;
    QLineEdit* m_pEdtConfirm = nullptr;
    QPushButton* m_pBtnSave = nullptr;
    QPushButton* m_pDefault = nullptr;
    KvRightListWidget* m_pListPrivilege = nullptr;
    Widget_Playback_GroupTree* m_pTreeGroup = nullptr;
    QHBoxLayout* m_pRightsLayout = nullptr;

    KVUser* m_pUser = nullptr;

    // Rights editor.
    bool m_bReadOnly = false;
    QMap<int, int> m_rowKinds;
    QList<QTreeWidgetItem*> m_groupItems;
    QList<QTreeWidgetItem*> m_groupDeviceItems;
    QList<QTreeWidgetItem*> m_channelItems;
    QList<QListWidgetItem*> m_deviceItems;
    QList<KVRightItem*> m_channelRecords;
    QList<KVRightItem*> m_deviceRecords;
    std::vector<std::unique_ptr<KVRightItem>> m_records;
    std::unique_ptr<KVBaseRightPair> m_pBaseRights;
    QListWidget* m_pDeviceList = nullptr;
    QListWidget* m_pPlaceholderList = nullptr;
};
