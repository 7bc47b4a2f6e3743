#pragma once

#include <QDateTime>
#include <QFrame>

class KvCalendar;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTimeEdit;

// The drop-down of KvDateTimeEdit: a month calendar, the half hours of a day and a time editor.
// Yes hands the chosen day and time on; a click outside closes it without a word.
class KvDateTimeEditPopup : public QFrame
{
    Q_OBJECT

public:
    explicit KvDateTimeEditPopup(QWidget* parent = nullptr);
    ~KvDateTimeEditPopup() override;

    // When the popup was last hidden; null before the first hide.
    QDateTime hideTime() const { return m_hideTime; }
    KvCalendar* calendar() const { return m_pCalendar; }
    QListWidget* timeList() const { return m_pTimeList; }
    QTimeEdit* timeEdit() const { return m_pTimeEdit; }
    QPushButton* yesButton() const { return m_pYesButton; }

Q_SIGNALS:
    void currentDateTimeChanged(const QDateTime& datetime);

public Q_SLOTS:
    void currentItemChanged(QListWidgetItem* current, QListWidgetItem* previous);
    void yesResponse();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    QDateTime m_hideTime;
    KvCalendar* m_pCalendar = nullptr;
    QLabel* m_pTitle = nullptr;
    QListWidget* m_pTimeList = nullptr;
    QTimeEdit* m_pTimeEdit = nullptr;
    QFrame* m_pFrame = nullptr;
    QPushButton* m_pYesButton = nullptr;
};
