#pragma once

#include <QFrame>
#include <QItemSelection>

class KvTableView;
class QItemSelectionModel;
class QPushButton;

// The user list page: the logged-in user and every user below it in the creation tree, with
// Add, Modify and Delete. An operator adds and deletes nobody; nobody deletes itself; under
// two-level permission only the top user adds.
class Widget_AccountManagement : public QFrame
{
    Q_OBJECT

public:
    explicit Widget_AccountManagement(QWidget* parent = nullptr);
    ~Widget_AccountManagement() override;

    // The window that hosts the page now (not owned).
    QWidget* hostWidget() const { return m_pHostWidget; }
    void setHostWidget(QWidget* host) { m_pHostWidget = host; }

public Q_SLOTS:
    void addAccountResponse();
    void modifyAccountResponse();
    void deleteAccountResponse();
    void selectionChangedResponse(const QItemSelection& selected, const QItemSelection& deselected);
    void curuserChangeRes();

private:
    void buildForm();
    void setUpTable();
    void updateButtons();
    bool addAllowed() const;
    void retranslate();

    QPushButton* m_pBtnAdd = nullptr;
    QPushButton* m_pBtnModify = nullptr;
    QPushButton* m_pBtnDelete = nullptr;
    KvTableView* m_pTableUser = nullptr;
    QItemSelectionModel* m_pSelectionModel = nullptr;
    QWidget* m_pHostWidget = nullptr;
};
