#pragma once

#include <QFrame>
#include <QList>
#include <QTreeView>

class KVLocalRecordStrategy;
class QCheckBox;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolButton;
class Widget_RecordSche_time;

// The group tree with a record-strategy check box per item.
class KVRecordScheTreeView : public QTreeView
{
    Q_OBJECT

public:
    using QTreeView::QTreeView;
    ~KVRecordScheTreeView() override;
};

// The Record Schedule tab: the group tree links channels to the strategy being edited, the list
// holds the strategies, and the editor on the right sets the stream, the file length and the
// half hours of every day or of single weekdays. The recorder follows at its next pass.
class Widget_local_record_schedule : public QFrame
{
    Q_OBJECT

public:
    explicit Widget_local_record_schedule(QWidget* parent = nullptr);
    ~Widget_local_record_schedule() override;

    // Enables the controls that change strategies exactly for a user with the local-record
    // schedule right; without it the day bars are closed too.
    void applyRights();

    // For the page's tests.
    KVRecordScheTreeView* treeView() const { return m_pTreeView; }
    QListWidget* strategyList() const { return m_pPolyceList; }
    QPushButton* newButton() const { return m_pNewStrategy; }
    QPushButton* deleteButton() const { return m_pDelStrategy; }
    QPushButton* saveButton() const { return m_SavePolyce; }
    QCheckBox* mainStreamBox() const { return m_pMainStream; }
    QCheckBox* subStreamBox() const { return m_pSubStream; }
    QLineEdit* switchTimeEdit() const { return m_pSwitchTimeEdit; }
    QCheckBox* everyDayBox() const { return m_pEveryDay; }
    // 0 Monday ... 6 Sunday.
    QCheckBox* weekDayBox(int index) const { return m_weekDayBoxes.value(index, nullptr); }
    // 0 every day, 1 Monday ... 7 Sunday.
    Widget_RecordSche_time* dayEditor(int weekDay) const { return m_dayEditors.value(weekDay, nullptr); }
    KVLocalRecordStrategy* currentStrategy() const;

public Q_SLOTS:
    void clickTreeItemRes(const QModelIndex& index);
    void clickStrategyWidgetItem(QListWidgetItem* item);
    void CurItemChangedRes(QListWidgetItem* current, QListWidgetItem* previous);
    void stateChangedRes(int state);
    void everyDayClickedRes(int state);
    void newStrateGyResponse();
    void delStrateGyResponse();
    void SaveStrategyResponse();
    void SetStreamType();
    void curUserChangeRes();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Ticking a channel links it to the group tree's current strategy: that is always the
    // strategy the list highlights.
    void makeHighlightedStrategyCurrent();
    void buildForm();
    void initTreeAndList();
    void buildDetailGrid();
    void initArrowButton();
    void connectSignals();
    void retranslate();
    void showStrategy(KVLocalRecordStrategy* strategy);
    // Makes the strategy the current one and shows it; tells the user when there is none.
    void openStrategy(KVLocalRecordStrategy* strategy);
    int storeDayMasks(qint64 strategyId);
    // storeDayMasks for a caller that holds the manager's recordMutex.
    int writeDayMasks(qint64 strategyId);
    void clearEditors();
    void showMinutesTip(int text);
    bool mayEdit() const;

    QHBoxLayout* horizontalLayout_3 = nullptr;
    KVRecordScheTreeView* m_pTreeView = nullptr;
    QGroupBox* groupBox = nullptr;
    QGroupBox* groupBox_3 = nullptr;
    QListWidget* m_pPolyceList = nullptr;
    QPushButton* m_pNewStrategy = nullptr;
    QPushButton* m_pDelStrategy = nullptr;
    QToolButton* toolButton = nullptr;
    QFrame* m_p2 = nullptr;
    QLabel* label = nullptr;
    QCheckBox* m_pEveryDay = nullptr;
    QCheckBox* m_pMonday = nullptr;
    QCheckBox* m_pTuesday = nullptr;
    QCheckBox* m_pWednesday = nullptr;
    QCheckBox* m_pThursday = nullptr;
    QCheckBox* m_pFriday = nullptr;
    QCheckBox* m_pSaturday = nullptr;
    QCheckBox* m_Sunday = nullptr;
    QPushButton* m_SavePolyce = nullptr;

    QGridLayout* m_pDetailGrid = nullptr;
    QHBoxLayout* m_pStreamRow = nullptr;
    QCheckBox* m_pMainStream = nullptr;
    QCheckBox* m_pSubStream = nullptr;
    QLabel* m_pSwitchTimeLabel = nullptr;
    QLineEdit* m_pSwitchTimeEdit = nullptr;
    QLabel* m_pMinuteLabel = nullptr;
    QHBoxLayout* m_pMinutesRow = nullptr;
    QWidget* m_pParentWindow = nullptr;
    QList<QCheckBox*> m_weekDayBoxes;
    QList<Widget_RecordSche_time*> m_dayEditors;
};
