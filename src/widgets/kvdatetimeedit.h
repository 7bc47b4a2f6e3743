#pragma once

#include <QDateTimeEdit>

#include <memory>

class KvDateTimeEditPopup;

// The date-and-time field of the search forms: a QDateTimeEdit that keeps its keyboard and
// spin editing, while its drop-down arrow opens a popup with a calendar and a time list.
// Confirming the popup sets the value and reports it through dateChangeEvent.
class KvDateTimeEdit : public QDateTimeEdit
{
    Q_OBJECT

public:
    // Width of the arrow zone at the right edge that opens the popup.
    static constexpr int ArrowZoneWidth = 17;
    // A press this soon after the popup hid is the press that closed it.
    static constexpr int ReopenGuardMs = 300;

    explicit KvDateTimeEdit(QWidget* parent = nullptr);
    ~KvDateTimeEdit() override;

    KvDateTimeEditPopup* popup() const { return m_pPopup.get(); }

Q_SIGNALS:
    void dateChangeEvent(const QDateTime& endTime);

public Q_SLOTS:
    // Sets the value and tells the owner in one step.
    void currentDateTimeChanged(const QDateTime& datetime);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    // A top-level window of its own, kept for the editor's whole life.
    std::unique_ptr<KvDateTimeEditPopup> m_pPopup;
};
