#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <vector>

class Model_Alarm;

// The rows of the alarm dock: newest on top, at most `capacity` of them. The rows sit in a ring
// of fixed size, so a new row on top and the bottom row pushed out cost the same however full
// the list is. Each row keeps the texts its alarm had when the row was made, as the dock shows
// them; clicking the header sorts the rows once (new rows still come on top).
class KVAlarmRowsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int ColumnCount = 8;
    // Column 0 carries the row's alarm as an untyped pointer.
    static constexpr int AlarmPointerRole = Qt::UserRole + 1;
    // Columns 6 and 7 carry the file's full path; the button delegate draws its capture icon
    // where this role holds text.
    static constexpr int FilePathRole = Qt::UserRole;
    static constexpr int PictureColumn = 6;
    static constexpr int RecordColumn = 7;

    explicit KVAlarmRowsModel(int capacity, QObject* parent = nullptr);

    int capacity() const { return m_capacity; }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Orders the rows by the text of a column; equal texts keep their order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Puts the alarm's row on top. When the rows are full the bottom row goes first; its alarm
    // is returned (null when no row went).
    Model_Alarm* prependRow(Model_Alarm* alarm);
    // Takes the bottom row away and returns its alarm; null when there are no rows.
    Model_Alarm* removeBottomRow();
    // Replaces all rows with those of `alarms`, oldest first: the last one ends on top. Only the
    // newest `capacity` get a row.
    void resetRows(const QList<Model_Alarm*>& alarms);
    void clear();
    // The alarm of a row, null outside the rows.
    Model_Alarm* alarmAt(int row) const;

private:
    struct Row
    {
        Model_Alarm* alarm = nullptr;
        QString cells[ColumnCount];
        QString capturePath;
        QString recordPath;
    };

    static Row makeRow(Model_Alarm* alarm);
    const Row& rowAt(int row) const { return m_ring[slotOf(row)]; }
    int slotOf(int row) const { return (m_top + row) % m_capacity; }

    const int m_capacity;
    // Fixed size; row r lives in slot (m_top + r) % m_capacity.
    std::vector<Row> m_ring;
    int m_top = 0;
    int m_count = 0;
};
