#pragma once

#include <QFrame>
#include <QList>
#include <QModelIndex>
#include <QPointer>

#include <functional>

class KVAlarmConfig;
class KvFileComboBox;
class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTreeView;

// The alarm linkage page: the group tree (ticking channels links them to the strategy shown),
// the strategy list with New and Delete, and one panel per alarm type above Save. The records
// shown are the linkage manager's own objects, so the alarm actions read what Save changed.
class Widget_AlarmConfig : public QFrame
{
    Q_OBJECT

public:
    explicit Widget_AlarmConfig(QWidget* parent = nullptr);
    ~Widget_AlarmConfig() override;

    QWidget* parentWindow() const;
    void setParentWindow(QWidget* window);

    // Asks whether the current strategy may go; the default runs the confirm box. Tests answer
    // here instead. Process-wide.
    using DeleteConfirmer = std::function<bool(QWidget* page)>;
    static void setDeleteConfirmer(DeleteConfirmer confirmer);

    // The controls of one alarm type's panel (absent ones stay null).
    struct Panel
    {
        QCheckBox* capture = nullptr;
        QCheckBox* record = nullptr;
        QLineEdit* recordTime = nullptr;
        QLabel* recordUnit = nullptr;
        QCheckBox* popup = nullptr;
        QLineEdit* popupTime = nullptr;
        QCheckBox* sound = nullptr;
        KvFileComboBox* soundFile = nullptr;
        QLabel* pictureCountLabel = nullptr;
        QLineEdit* pictureCount = nullptr;
    };

    QTreeView* m_pTreeView = nullptr;
    QListWidget* listWidget = nullptr;
    QPushButton* m_pNewStartrgy = nullptr;
    QPushButton* m_pDelStrategy = nullptr;
    QPushButton* m_strategySave = nullptr;
    QFrame* m_pmotionPanel = nullptr;
    QFrame* m_VideoLostPannel = nullptr;
    QFrame* m_IOPannel = nullptr;
    Panel motion;
    Panel videoLoss;
    Panel alarmInput;
    QList<KVAlarmConfig*> shownConfigs;

public Q_SLOTS:
    void addStrategy();
    void delStraTegy();
    void SaveConcreteStrategy();
    void itemClickRes(QListWidgetItem* item);
    void currentItemChangedres(QListWidgetItem* current, QListWidgetItem* previous);
    void clickTreeItemRes(const QModelIndex& index);
    void validateLineEdit(const QString& text);
    void stateChangedRes(int state);
    void curUserChangeRes();

private:
    void buildForm();
    void buildPanel(QFrame* frame, Panel* panel, int alarmType);
    void clearControls();
    void showConfigs();
    void setEditDisabled(bool disabled);
    bool mayEdit() const;
    // Shows the tooltip at an edit and gives it the focus.
    void complain(QLineEdit* edit, int text);
    void applyPanel(KVAlarmConfig* config);

    QPointer<QWidget> m_parentWindow;
};
