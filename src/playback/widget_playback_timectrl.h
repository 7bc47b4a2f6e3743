#pragma once

#include "kvrecordentry.h"

#include <QFont>
#include <QPoint>
#include <QTime>
#include <QWidget>

#include <array>

class QToolButton;

// The 24-hour ruler under the tiles of the remote playback page: one row per tile holding the
// recordings its day search found as coloured bars, a pointer per playing row (or one for all
// rows in synchronous playback), a scale that zooms from the whole day down to one hour and
// scrolls, and clicks that ask to play a row's recordings from the clicked time.
class Widget_Playback_TimeCtrl : public QWidget
{
    Q_OBJECT

public:
    static constexpr int RowCount = 4;
    static constexpr int HeaderHeight = 30;
    static constexpr int RowHeight = 25;
    static constexpr int NameWidth = 80;
    static constexpr int VisibleSteps = 12;
    static constexpr int MaximumZoomLevel = 5;
    // The height the page gives the ruler: the header and four rows.
    static constexpr int FixedHeight = HeaderHeight + RowCount * RowHeight;

    explicit Widget_Playback_TimeCtrl(QWidget* parent = nullptr);
    ~Widget_Playback_TimeCtrl() override;

    // Row operations of the page and the tiles; a row outside 0 to 3 is ignored. Each repaints.
    void addEntry(int row, KVRecordEntry entry);
    void clearRow(int row);
    KVRecordEntryList rowEntries(int row) const;
    int entryCount(int row) const;
    // shared: the pointer of synchronous playback, else the row's own pointer.
    void setPointerTime(int row, int hour, int minute, int second, bool shared);
    // shared: synchronous playback on or off, else whether the row's pointer is drawn.
    void setRowPlaying(int row, bool on, bool shared);

    int zoomLevel() const { return m_zoomLevel; }
    int minutesPerStep() const { return m_minutesPerStep; }
    int stepsPerDay() const { return m_stepsPerDay; }
    int firstStep() const { return m_firstStep; }
    int lastStep() const { return m_lastStep; }
    QTime viewStart() const { return m_viewStart; }
    int scrollOffset() const { return m_scrollOffset; }
    int stepWidth() const { return m_stepWidth; }
    int rightMargin() const { return m_rightMargin; }
    bool isSynchronous() const { return m_synchronous; }
    QTime sharedPointerTime() const { return m_sharedPointerTime; }
    QTime pointerTime(int row) const;
    bool isRowPlaying(int row) const;
    QString hoverText() const { return m_hoverText; }
    bool isDragging() const { return m_dragging; }

    // The x of a time of day (seconds after midnight) in the current window; meaningful only
    // while the ruler is wide enough to have steps.
    int xOfTime(int secondsOfDay) const;
    // The time of day an x stands for; invalid outside the ruler area or without steps.
    QTime timeAt(int x) const;
    // The row under a y; -1 outside the rows.
    int rowAt(int y) const;
    // The label of a tick of the scale (0 at the left edge of the window): hours wrap at
    // midnight.
    QString tickLabel(int tick) const;

signals:
    void SendChangePos(QTime tm, int wndIndex);

public slots:
    void btnZoomOut();
    void btnZoomIn();
    void btnNext();
    void btnForward();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct Row
    {
        KVRecordEntryList entries;
        QTime pointerTime = QTime(0, 0, 0);
        bool playing = false;
    };

    bool hasSteps() const;
    bool isValidRow(int row) const;
    int leftEdgeSeconds() const;
    int areaRight() const;
    bool inHeader(const QPoint& position) const;
    bool inRows(const QPoint& position) const;
    void setZoomLevel(int level);
    void moveWindow(int steps);
    bool dragScale(int dx);
    void updateHoverText(int x);
    void placeButtons();
    void paintScale(QPainter& painter) const;
    void paintRowBars(QPainter& painter, int row) const;
    void paintPointer(QPainter& painter, int x, int row, const QColor& colour) const;

    std::array<Row, RowCount> m_rows;
    int m_zoomLevel = 0;
    int m_minutesPerStep = 120;
    int m_stepsPerDay = 12;
    int m_firstStep = 0;
    int m_lastStep = 12;
    QTime m_viewStart = QTime(0, 0);
    int m_scrollOffset = 0;
    int m_stepWidth = 0;
    int m_rightMargin = 15;
    bool m_synchronous = false;
    QTime m_sharedPointerTime = QTime(0, 0, 0);
    QString m_hoverText;
    int m_hoverX = 0;
    QPoint m_lastMousePosition;
    bool m_headerPressed = false;
    bool m_rowsPressed = false;
    bool m_dragging = false;
    int m_pressedRow = -1;
    int m_dragX = 0;
    QFont m_rowNameFont;

    QToolButton* m_zoomOutButton = nullptr;
    QToolButton* m_zoomInButton = nullptr;
    QToolButton* m_leftButton = nullptr;
    QToolButton* m_rightButton = nullptr;

    // Record download: the dialog keeps its download statuses in the row's entries
public:
    // The row's entries to read and write in place; null for a row outside 0 to 3.
    KVRecordEntryList* editableRowEntries(int row)
    {
        return isValidRow(row) ? &m_rows[size_t(row)].entries : nullptr;
    }
};
