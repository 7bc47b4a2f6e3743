#pragma once

#include <QBitArray>
#include <QColor>
#include <QFrame>
#include <QRect>
#include <QRegion>

class QVBoxLayout;

// The 48 half-hour cells of one day. A left press starts a drag that writes the opposite of the
// pressed cell's value into every cell between the pressed one and the one under the mouse; the
// release stores it. The bar tells nobody: its owner reads schedule() when it saves.
class RecScheduleBoard : public QFrame
{
    Q_OBJECT

public:
    static constexpr int CellCount = 48;

    explicit RecScheduleBoard(QWidget* parent = nullptr);

    void setSchedule(const QBitArray& bits);
    QBitArray schedule() const { return bits; }
    void rebuildRegion();

    double cellWidth() const { return m_cellWidth; }
    QColor gridColor() const { return m_gridColor; }
    QColor minorTickColor() const { return m_minorTickColor; }
    QRect dragRect() const { return m_dragRect; }
    QRegion selectedRegion() const { return m_selectedRegion; }

Q_SIGNALS:
    void checkStatusRequest();

public Q_SLOTS:
    void doCheckStatus();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Cell
    {
        int row = 0;
        int column = 0;
        bool operator==(const Cell& other) const { return row == other.row && column == other.column; }
    };
    Cell cellAt(const QPoint& point) const;
    int firstColumn() const;
    int lastColumn() const;

    QPoint m_pressPoint;
    QRect m_dragRect;
    QRect m_previousDragRect;
    QRegion m_selectedRegion;
    QColor m_fillColor = QColor(0, 150, 30, 255);
    QColor m_gridColor = QColor(100, 100, 100, 255);
    QColor m_minorTickColor = QColor(100, 100, 100, 155);
    Cell m_pressCell;
    Cell m_currentCell;
    bool m_paintValue = false;
    bool m_dragging = false;
    double m_cellWidth = 0;
    double m_cellHeight = 0;
    QBitArray bits = QBitArray(CellCount);
};

// The 24-hour ruler above the board: half-hour and two-hour ticks and the even hours.
class RecScheduleWidget : public QFrame
{
    Q_OBJECT

public:
    explicit RecScheduleWidget(QWidget* parent = nullptr);

    void setSchedule(const QBitArray& bits);
    QBitArray schedule() const;
    RecScheduleBoard* board() const { return m_board; }
    // The ruler's labels left to right, as painted.
    static QStringList labels();

public Q_SLOTS:
    void doRefreshSchedule();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_layout;
    RecScheduleBoard* m_board;
    QColor labelColor = QColor(0, 0, 0, 255);
};

// One day's editor on the record strategy page.
class Widget_RecordSche_time : public QFrame
{
    Q_OBJECT

public:
    explicit Widget_RecordSche_time(QWidget* parent = nullptr);

    void setSchedule(const QBitArray& bits);
    void clearSchedule();
    QBitArray schedule() const;
    // Disables the whole bar and records the state; only bars not disabled are stored.
    void setEditDisabled(bool disabled);
    bool isEditDisabled() const { return editDisabled; }
    RecScheduleWidget* ruler() const { return m_ruler; }

private:
    RecScheduleWidget* m_ruler;
    bool editDisabled = false;
};
