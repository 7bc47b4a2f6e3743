#pragma once

#include <QFrame>
#include <QLabel>
#include <QList>
#include <QTime>
#include <QWidget>

#include <array>

class KVTreeModel;
class QHBoxLayout;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
struct PlayFileItem;

// Clock arithmetic of the time bar: a time axis that starts at begin at pixel margin and shows
// step seconds per width pixels.
namespace LocalTimeAxis {
QTime timeAt(int x, int margin, QTime begin, int step, int width);
int pixelOf(QTime t, int margin, QTime begin, int step, int width);
// The span of a file as a bar draws it, times of day; a file whose end lies before its begin
// on the clock crossed midnight and is drawn to the end of the day.
void drawnSpan(const PlayFileItem& item, QTime* begin, QTime* end);
} // namespace LocalTimeAxis

// The ruler of the time bar: one day's clock time in twelve intervals of 7200 down to 300
// seconds, scrolled by its buttons or by dragging; it shows its centre time and the time under
// the mouse.
class LocalTimeRuler_label : public QLabel
{
    Q_OBJECT

public:
    static constexpr int Margin = 18;
    static constexpr int Intervals = 12;
    static constexpr int MaxZoomLevel = 5;

    explicit LocalTimeRuler_label(QWidget* parent = nullptr);
    ~LocalTimeRuler_label() override;

    QTime beginTime() const { return m_beginDateTime; }
    QTime centreTime() const { return m_centreTime; }
    QTime hoverTime() const { return m_hoverTime; }
    int step() const { return m_step; }
    int intervalWidth() const { return m_intervalWidth; }
    int zoomLevel() const { return m_zoomLevel; }
    // Pixels of the ticks the ruler paints, the multiples of the step from its begin on.
    QList<int> tickPositions() const;
    int tickCount() const;
    int axisLeft() const { return m_margin; }
    int axisRight() const { return m_margin + m_rulerWidth; }
    static int stepOfLevel(int level);
    // Step and begin chosen from the day's earliest and latest file times; the zoom level stays.
    void fitTo(QTime start, QTime end);

Q_SIGNALS:
    void ZoomChangeSignal(int timeWidth, QTime beginDateTime);
    void RulerWidthChange(int width);

public Q_SLOTS:
    void forward();
    void back();
    void zoomout();
    void zoomin();
    void ZoomChange();
    void mouseMoveRes(QTime time);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void announce();

    QTime m_beginDateTime = QTime(12, 0);
    int m_margin = Margin;
    int m_step = 7200;
    int m_intervalWidth = 1;
    QColor m_tickColour = QColor(114, 114, 114);
    QColor m_textColour = QColor(255, 0, 0);
    int m_rulerWidth = Intervals;
    QTime m_centreTime = QTime(0, 0);
    int m_zoomLevel = 0;
    bool m_pressed = false;
    int m_lastX = 0;
    QTime m_hoverTime;
};

// The ruler row: the ruler between its scroll buttons, then the two zoom buttons.
class widget_Localplayback_TimeRuler : public QWidget
{
    Q_OBJECT

public:
    explicit widget_Localplayback_TimeRuler(QWidget* parent = nullptr);
    ~widget_Localplayback_TimeRuler() override;

    LocalTimeRuler_label* ruler() const { return m_ruler; }
    QToolButton* leftButton() const { return m_left; }
    QToolButton* rightButton() const { return m_right; }
    QToolButton* zoomOutButton() const { return m_zoomOut; }
    QToolButton* zoomInButton() const { return m_zoomIn; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QToolButton* m_left;
    QToolButton* m_right;
    QToolButton* m_zoomOut;
    QToolButton* m_zoomIn;
    LocalTimeRuler_label* m_ruler;
    QHBoxLayout* m_layout;
};

// The record bar of one row: the spans of its tile's files, the play line and the seek pointer.
class LocalRecTimeLabel : public QLabel
{
    Q_OBJECT

public:
    static constexpr int LeftMargin = 3;

    explicit LocalRecTimeLabel(QWidget* parent = nullptr);
    ~LocalRecTimeLabel() override;

    void setScale(int step, QTime begin);
    void setIntervalWidth(int width);
    // The tile whose loaded files the bar shows (read from the model when painted); -1 none.
    void setEntriesTile(int tile);
    int entriesTile() const { return m_entriesTile; }
    QList<PlayFileItem*>* entries() const;
    void setRowIndex(int index) { m_rowIndex = index; }
    int rowIndex() const { return m_rowIndex; }
    void setPlayState(bool playing, bool synchronous);
    void setPlayTime(QTime time);
    void showSyncPointer(int x, bool show);
    bool isPlaying() const { return m_playing; }
    bool pointerShown() const { return m_showPointer; }
    int playPosition() const { return m_playPosition; }
    QTime playTime() const { return m_playTime; }
    QRect area() const { return m_area; }
    QTime timeAt(int x) const;
    int pixelOf(QTime t) const;

Q_SIGNALS:
    void mouseMove(QTime time);
    void SendChangePos(QTime time, int index);
    void showSynMouseSignal(int x, bool show);
    void progressBarPress();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QTime m_beginTime = QTime(12, 0);
    int m_step = 7200;
    int m_intervalWidth = 1;
    QRect m_area;
    bool m_playing = false;
    bool m_synchronous = false;
    bool m_pressed = false;
    bool m_showPointer = false;
    int m_pointerPosition = LeftMargin;
    int m_playPosition = LeftMargin;
    QTime m_playTime;
    int m_rowIndex = -1;
    int m_leftMargin = LeftMargin;
    int m_entriesTile = -1;
    QTime m_seekTime;
};

// One row of the time bar: its caption and its record bar.
class widget_Localplayback_ProgressBar : public QFrame
{
    Q_OBJECT

public:
    static constexpr int RowHeight = 25;

    explicit widget_Localplayback_ProgressBar(QWidget* parent = nullptr);
    ~widget_Localplayback_ProgressBar() override;

    void setIndex(int index);
    void reload(int tile);
    void clearRanges();
    void setPlayState(bool playing, bool synchronous);
    void setPlayTime(QTime time);
    void showSyncPointer(int x, bool show);
    void setHighlighted(bool highlighted);
    void setCaption(const QString& text);
    QString caption() const;
    LocalRecTimeLabel* bar() const { return m_bar; }

private:
    int m_index = -1;
    QLabel* m_caption;
    LocalRecTimeLabel* m_bar;
    QHBoxLayout* m_layout;
};

// The 32 record rows, one per tile.
class widget_Localplayback_AllBars : public QWidget
{
    Q_OBJECT

public:
    static constexpr int MaxRows = 32;

    widget_Localplayback_AllBars(QWidget* parent, int count);
    ~widget_Localplayback_AllBars() override;

    int count() const { return m_count; }
    widget_Localplayback_ProgressBar* rowAt(int position) const;
    int positionOf(const QObject* row) const;
    int mapped(int tile) const { return tile >= 0 && tile < MaxRows ? m_rowMap[size_t(tile)] : -1; }
    void setSynchronous(bool synchronous) { m_synchronous = synchronous; }
    bool isSynchronous() const { return m_synchronous; }
    void swapRows(int a, int b);

Q_SIGNALS:
    void mouseMoveSignal(QTime time);
    void SendChangePos(QTime time, int index);
    void MousePressSignal(int index);

public Q_SLOTS:
    void zoomChangeRes(int timeWidth, QTime beginDateTime);
    void rulerWidthChange(int width);
    void mouseMoveRes(QTime time);
    void SendChangePosRes(QTime time, int index);
    void ShowSynMousePointer(int x, bool show);
    void progressBarPressRes();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::array<widget_Localplayback_ProgressBar*, MaxRows> m_rows {};
    int m_count;
    bool m_synchronous = false;
    QVBoxLayout* m_layout = nullptr;
    std::array<quint8, MaxRows> m_rowMap {};
};

// The time bar under the local playback tiles: the ruler row and the 32 record rows.
class widget_Localplayback_timectrl : public QWidget
{
    Q_OBJECT

public:
    explicit widget_Localplayback_timectrl(QWidget* parent = nullptr);
    ~widget_Localplayback_timectrl() override;

    // The model whose loaded day lists the rows show; the process's one unless set (tests).
    static KVTreeModel* model();
    static void setModel(KVTreeModel* model);

    void fitToFiles();
    void resetRow(int row);
    void reloadRowRanges(int row);
    void clearRowRanges(int row);
    int rowRangeCount(int row) const;
    void setPlayState(int row, bool playing, bool synchronous);
    void setPlayTime(int row, const QTime& time);
    void highlightRow(int row);
    void swapRows(int a, int b);

    widget_Localplayback_TimeRuler* rulerRow() const { return m_ruler; }
    widget_Localplayback_AllBars* rows() const { return m_bars; }

Q_SIGNALS:
    void SendChangePos(QTime dt, int index);
    void sendProgressbarPress(int index);

public Q_SLOTS:
    void SendChangePosRes(QTime dt, int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    widget_Localplayback_AllBars* m_bars;
    widget_Localplayback_TimeRuler* m_ruler;
    QVBoxLayout* m_layout;
    QScrollArea* m_scroll;
    int m_count = widget_Localplayback_AllBars::MaxRows;
};
