#pragma once

#include <QFrame>

#include <memory>

class KVGroup;
class KVLogsModel;

// The log search page: filters for user, log kind, minor type, group, group device and channel
// and a time span, Search, Backup and View Backup, and the result table. The current user's log
// right decides what may be used. Search first has the writer store the page's own log-search
// entry and runs the query when the writer reports it stored.
class Widget_Log : public QFrame
{
    Q_OBJECT

public:
    explicit Widget_Log(QWidget* parent = nullptr);
    ~Widget_Log() override;

    QWidget* parentWindow() const;
    void setParentWindow(QWidget* window);

    KVLogsModel* logsModel() const { return m_logsModel; }

    // Writes the table's rows to path; a file that cannot be written is reported to the user.
    bool backupTo(const QString& path);
    // Shows the rows of the backup at path; a damaged file shows what was read and says so.
    void importFrom(const QString& path);

public Q_SLOTS:
    void curuserChangeRes();
    void logTypeCurrentIndexChangedRes(int kind);
    void logSubTypeCurrentIndexChangedRes(int index);
    void groupCurrentIndexChangedRes(int index);
    void groupDeviceCurrentIndexChangedRes(int index);
    void searchBtnOnClicked();
    void backupBtnOnClicked();
    void importBtnOnClicked();
    void searchLogs();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Form;

    void buildForm();
    void setUpFilters();
    void styleView();
    void connectControls();
    void setTexts();
    void applyRights();
    void applyFilterFlags(int typeIndex);

    std::unique_ptr<Form> ui;
    QWidget* m_parentWindow = nullptr;
    KVLogsModel* m_logsModel = nullptr;
};
