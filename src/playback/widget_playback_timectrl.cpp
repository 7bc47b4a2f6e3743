/*
 * Draws a day ruler with a draggable time scale on top and rows of recording bars below, and turns
 * a click in a row into the signal SendChangePos. The visible window is held as a start time, a
 * first and last step and a pixel offset; the buttons and the header drag change these, and
 * leftEdgeSeconds() reduces them to the time at the left edge. xOfTime() and timeAt() map between
 * times and pixels from that edge, for painting and for the mouse. In synchronous mode one shared
 * pointer replaces the pointers of the rows. Changes end in update(), so the drawing itself
 * happens in paintEvent().
 */
#include "widget_playback_timectrl.h"

#include "kvplaybackrules.h"

#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include <cmath>

namespace {

constexpr int SecondsPerDay = 24 * 3600;
constexpr int MinutesPerDay = 24 * 60;
constexpr int ButtonSize = 20;
constexpr int ButtonTop = 5;
constexpr int BarInset = 2;
constexpr int BarHeight = 21;
constexpr int PointerLength = 21;
constexpr int CaretSize = 3;

// Minutes per step of each zoom level; the window always shows twelve steps.
constexpr int MinutesPerStepOfLevel[Widget_Playback_TimeCtrl::MaximumZoomLevel + 1]
    = { 120, 60, 30, 15, 10, 5 };

enum TextNumber {
    TextZoomOut = 1131,
    TextZoomIn = 1132,
    TextEarlier = 1133,
    TextLater = 1134,
    TextRowName = 1135,
};

const QColor HeaderColour(0x00, 0x00, 0x00);
const QColor RowsColour(0x1F, 0x1D, 0x1E);
const QColor GridColour(0x00, 0x00, 0x00);
const QColor ScaleColour(0x72, 0x72, 0x72);
const QColor HoverColour(0xFF, 0x00, 0x00);
const QColor CentreTimeColour(0xB1, 0x3B, 0x26);
const QColor PointerColour(0xFF, 0xFF, 0xFF);
const QColor DragPointerColour(0xFF, 0x00, 0x00);

int secondsOfDay(const KVAdapterTime& time)
{
    return time.hour * 3600 + time.minute * 60 + time.second;
}

// An invalid QTime returns -1 for each part, so it comes out as -3661, a moment before the day
// begins.
int secondsOfDay(const QTime& time)
{
    return time.hour() * 3600 + time.minute() * 60 + time.second();
}

int minutesOfDay(const QTime& time)
{
    return time.hour() * 60 + time.minute();
}

// Wraps into one day, because QTime(24, 0) is invalid: 1440 becomes 00:00. Adding a day before the
// second modulo handles negative input, as C++ keeps the sign of the remainder: -60 becomes 1380,
// which is 23:00.
QTime timeOfMinutes(int minutes)
{
    minutes = ((minutes % MinutesPerDay) + MinutesPerDay) % MinutesPerDay;
    return QTime(minutes / 60, minutes % 60);
}

QToolButton* makeButton(QWidget* parent, const char* icon, int textNumber)
{
    auto* button = new QToolButton(parent);
    button->setIcon(QIcon(Model_ServiceLocator::iconPath(QLatin1String(icon))));
    button->setIconSize(QSize(ButtonSize, ButtonSize));
    button->setAutoRaise(true);
    button->setToolTip(KVLanguage::text(textNumber));
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

Widget_Playback_TimeCtrl::Widget_Playback_TimeCtrl(QWidget* parent)
    : QWidget(parent)
    , m_rowNameFont(QStringLiteral("Arial"), 10)
{
    // Without tracking, Qt sends move events only while a button is held, and the hover time and
    // cursor shapes would not follow the mouse.
    setMouseTracking(true);

    m_zoomOutButton = makeButton(this, "playback-ruler-zoomout", TextZoomOut);
    m_zoomInButton = makeButton(this, "playback-ruler-zoomin", TextZoomIn);
    m_leftButton = makeButton(this, "playback-ruler-left", TextEarlier);
    m_rightButton = makeButton(this, "playback-ruler-right", TextLater);
    connect(m_zoomOutButton, &QToolButton::clicked, this, &Widget_Playback_TimeCtrl::btnZoomOut);
    connect(m_zoomInButton, &QToolButton::clicked, this, &Widget_Playback_TimeCtrl::btnZoomIn);
    connect(m_leftButton, &QToolButton::clicked, this, &Widget_Playback_TimeCtrl::btnNext);
    connect(m_rightButton, &QToolButton::clicked, this, &Widget_Playback_TimeCtrl::btnForward);
    // Dereferences all four buttons, so it must come after they are created.
    placeButtons();
}

Widget_Playback_TimeCtrl::~Widget_Playback_TimeCtrl() = default;

// --- Rows ------------------------------------------------------------------------------------

bool Widget_Playback_TimeCtrl::isValidRow(int row) const
{
    return row >= 0 && row < RowCount;
}

// Entries keep the order in which they are added. Add them in time order: a click is checked
// against the end of the last entry, and painting resolves overlaps against the bar painted
// before.
void Widget_Playback_TimeCtrl::addEntry(int row, KVRecordEntry entry)
{
    if (!isValidRow(row))
        return;
    m_rows[size_t(row)].entries.append(entry);
    update();
}

void Widget_Playback_TimeCtrl::clearRow(int row)
{
    if (!isValidRow(row))
        return;
    m_rows[size_t(row)].entries.clear();
    update();
}

KVRecordEntryList Widget_Playback_TimeCtrl::rowEntries(int row) const
{
    return isValidRow(row) ? m_rows[size_t(row)].entries : KVRecordEntryList();
}

int Widget_Playback_TimeCtrl::entryCount(int row) const
{
    return isValidRow(row) ? int(m_rows[size_t(row)].entries.size()) : 0;
}

// The row must be valid even for the shared time, otherwise the call is ignored. The shared time
// and the rows' own times are stored apart, so setting one leaves the other as it was.
void Widget_Playback_TimeCtrl::setPointerTime(int row, int hour, int minute, int second, bool shared)
{
    if (!isValidRow(row))
        return;
    const QTime time(hour, minute, second);
    if (shared)
        m_sharedPointerTime = time;
    else
        m_rows[size_t(row)].pointerTime = time;
    update();
}

// With shared set, the row is ignored and the call switches synchronous mode for the whole ruler.
// The rows' own playing flags are not touched and count again once that mode is off.
void Widget_Playback_TimeCtrl::setRowPlaying(int row, bool on, bool shared)
{
    if (shared) {
        m_synchronous = on;
    } else {
        if (!isValidRow(row))
            return;
        m_rows[size_t(row)].playing = on;
    }
    update();
}

// Returns the row's own time, also in synchronous mode, where the painted pointer follows the
// shared time instead. A row out of range gives an invalid QTime.
QTime Widget_Playback_TimeCtrl::pointerTime(int row) const
{
    return isValidRow(row) ? m_rows[size_t(row)].pointerTime : QTime();
}

bool Widget_Playback_TimeCtrl::isRowPlaying(int row) const
{
    return isValidRow(row) && m_rows[size_t(row)].playing;
}

// --- Geometry and time mapping -----------------------------------------------------------------

bool Widget_Playback_TimeCtrl::hasSteps() const
{
    return m_stepWidth >= 1;
}

int Widget_Playback_TimeCtrl::areaRight() const
{
    return NameWidth + VisibleSteps * m_stepWidth;
}

// The scroll offset is how far the first tick stands to the right of the row names, so the left
// edge lies that much before m_viewStart. With 120 minutes per step, 50 pixels per step, a start
// of 02:00 and an offset of 25, the edge is 7200 - 3600 = 3600 s, or 01:00. Divides by the step
// width, so callers check hasSteps() first.
int Widget_Playback_TimeCtrl::leftEdgeSeconds() const
{
    const double secondsPerStep = m_minutesPerStep * 60.0;
    return int(std::trunc(secondsOfDay(m_viewStart) - m_scrollOffset * secondsPerStep / m_stepWidth + 0.5));
}

// The result is not clipped to the window: times outside it give positions left of the names' edge
// or right of the area, and callers must clip.
int Widget_Playback_TimeCtrl::xOfTime(int secondsOfDay) const
{
    if (!hasSteps())
        return NameWidth;
    const int secondsPerStep = m_minutesPerStep * 60;
    const int d = secondsOfDay - leftEdgeSeconds();
    // Whole steps and the remainder are scaled apart and then rounded together. At 3600 s and 50
    // pixels per step, a time 5400 s after the edge gives 25 + 50 = 75 pixels.
    const double steps = double(m_stepWidth) * (d % secondsPerStep) / secondsPerStep
        + double(m_stepWidth) * (d / secondsPerStep);
    return NameWidth + int(std::trunc(steps + 0.5));
}

// The inverse of xOfTime(). Outside the scale area it returns an invalid time, which callers use
// as the sign that there is nothing under the mouse.
QTime Widget_Playback_TimeCtrl::timeAt(int x) const
{
    if (!hasSteps() || x < NameWidth || x > areaRight() - 1)
        return QTime();
    // 720 is 60 seconds times the twelve visible steps, which the divisor takes out again. With 60
    // minutes and 50 pixels per step, 75 pixels give 75 * 60 * 720 / 600 = 5400 s.
    int seconds
        = leftEdgeSeconds() + ((x - NameWidth) * m_minutesPerStep * 720) / (m_stepWidth * VisibleSteps);
    // A left edge scrolled before midnight gives negative seconds; they wrap to the end of the
    // day, so -60 becomes 86340, or 23:59:00.
    seconds = ((seconds % SecondsPerDay) + SecondsPerDay) % SecondsPerDay;
    return QTime(0, 0).addSecs(seconds);
}

int Widget_Playback_TimeCtrl::rowAt(int y) const
{
    // Must be tested before dividing: integer division truncates toward zero, so a position just
    // above the first row would otherwise count as row 0.
    if (y < HeaderHeight || y >= HeaderHeight + RowCount * RowHeight)
        return -1;
    return (y - HeaderHeight) / RowHeight;
}

bool Widget_Playback_TimeCtrl::inHeader(const QPoint& position) const
{
    return position.x() >= NameWidth && position.x() <= width() - 1 - m_rightMargin && position.y() >= 0
        && position.y() < HeaderHeight;
}

bool Widget_Playback_TimeCtrl::inRows(const QPoint& position) const
{
    return position.x() >= NameWidth && position.x() <= width() - 1 - m_rightMargin
        && rowAt(position.y()) >= 0;
}

void Widget_Playback_TimeCtrl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Below 172 pixels there is not a pixel per step: the ruler keeps a step width of 0 and
    // then shows only its background and row names.
    const int spare = qMax(0, width() - 2 * NameWidth);
    // The pixels left over from the twelve equal steps go to the right margin. A spare width of
    // 610 gives steps of 50 and adds 10 to the margin.
    m_stepWidth = spare / VisibleSteps;
    m_rightMargin = NameWidth + spare % VisibleSteps;
    if (m_stepWidth > 0)
        m_scrollOffset %= m_stepWidth;
    else
        m_scrollOffset = 0;
    placeButtons();
}

void Widget_Playback_TimeCtrl::placeButtons()
{
    const int right = width();
    m_zoomOutButton->setGeometry(right - 47, ButtonTop, ButtonSize, ButtonSize);
    m_zoomInButton->setGeometry(right - 23, ButtonTop, ButtonSize, ButtonSize);
    m_leftButton->setGeometry(48, ButtonTop, ButtonSize, ButtonSize);
    m_rightButton->setGeometry(right - 71, ButtonTop, ButtonSize, ButtonSize);
}

// --- Zoom, stepping and scale drag ----------------------------------------------------------

void Widget_Playback_TimeCtrl::btnZoomOut()
{
    if (m_zoomLevel < MaximumZoomLevel)
        setZoomLevel(m_zoomLevel + 1);
}

void Widget_Playback_TimeCtrl::btnZoomIn()
{
    if (m_zoomLevel > 0)
        setZoomLevel(m_zoomLevel - 1);
}

// Keeps the window near its present start, aligned to the new step, and drops the scroll offset.
// The level indexes the table unchecked, so callers keep it between 0 and MaximumZoomLevel. The
// first step times the minutes per step must equal the start time, since the limits for moving are
// tested on steps and the drawing uses the time.
void Widget_Playback_TimeCtrl::setZoomLevel(int level)
{
    const int start = minutesOfDay(m_viewStart);
    const int perStep = MinutesPerStepOfLevel[level];
    m_zoomLevel = level;
    m_minutesPerStep = perStep;
    m_stepsPerDay = MinutesPerDay / perStep;
    m_scrollOffset = 0;
    if (start + VisibleSteps * perStep <= MinutesPerDay) {
        // Rounds the start down to a whole step. From 07:45 to 30 minutes per step, the first step
        // is 465 / 30 = 15, the last 27 and the start 07:30.
        m_firstStep = start / perStep;
        m_lastStep = m_firstStep + VisibleSteps;
        m_viewStart = QTime(start / 60, perStep * ((start % 60) / perStep));
    } else {
        // The window would run past midnight: it ends there instead.
        m_lastStep = m_stepsPerDay;
        // From 20:00 to 30 minutes per step, the window would end at 1560 minutes; it becomes
        // steps 36 to 48, starting at 18:00.
        m_firstStep = m_stepsPerDay - VisibleSteps;
        m_viewStart = timeOfMinutes(MinutesPerDay - VisibleSteps * perStep);
    }
    update();
}

// Moves the start time and both step numbers together so that they keep agreeing. It does not
// check the limits of the day; callers compare the first or last step before the call.
void Widget_Playback_TimeCtrl::moveWindow(int steps)
{
    m_viewStart = timeOfMinutes(minutesOfDay(m_viewStart) + steps * m_minutesPerStep);
    m_firstStep += steps;
    m_lastStep += steps;
}

// Moves the window one step earlier and stops at the first step of the day.
void Widget_Playback_TimeCtrl::btnNext()
{
    if (m_firstStep <= 0)
        return;
    moveWindow(-1);
    if (m_stepWidth > 0)
        m_scrollOffset %= m_stepWidth;
    update();
}

// Moves the window one step later and stops when the last step is the end of the day.
void Widget_Playback_TimeCtrl::btnForward()
{
    if (m_lastStep >= m_stepsPerDay)
        return;
    moveWindow(1);
    if (m_stepWidth > 0)
        m_scrollOffset %= m_stepWidth;
    update();
}

// Returns false when the window could not move on, so that the time under the mouse changes.
bool Widget_Playback_TimeCtrl::dragScale(int dx)
{
    const int offset = m_scrollOffset + dx;
    if (dx <= 0) {
        if (offset >= 0) {
            m_scrollOffset = offset;
            return true;
        }
        if (m_lastStep < m_stepsPerDay) {
            moveWindow(1);
            // The window moved one step later, so a step's width is added to keep the scale under
            // the mouse. With steps of 50 pixels, an offset of 10 and a drag of -30, -20 becomes
            // 30.
            m_scrollOffset = (((offset + m_stepWidth) % m_stepWidth) + m_stepWidth) % m_stepWidth;
            return true;
        }
        return false;
    }
    // Past a full step the window starts one step earlier and the offset keeps the rest: with
    // steps of 50 pixels, 40 + 30 = 70 becomes 20.
    if (offset > m_stepWidth && m_firstStep > 0) {
        moveWindow(-1);
        m_scrollOffset = offset % m_stepWidth;
        return true;
    }
    // Nothing lies before the first step, so the scale snaps to midnight at the left edge.
    if (m_firstStep == 0) {
        m_scrollOffset = 0;
        return false;
    }
    m_scrollOffset = offset;
    return true;
}

void Widget_Playback_TimeCtrl::updateHoverText(int x)
{
    const QTime time = timeAt(x);
    m_hoverText = time.isValid()
        ? QString::asprintf("%02d:%02d:%02d", time.hour(), time.minute(), time.second())
        : QString();
}

// --- Mouse ------------------------------------------------------------------------------------

void Widget_Playback_TimeCtrl::mousePressEvent(QMouseEvent* event)
{
    const QPoint position = event->position().toPoint();
    if (inHeader(position)) {
        m_headerPressed = true;
    } else if (inRows(position)) {
        m_rowsPressed = true;
        if (!m_synchronous) {
            // The row is remembered so that the release counts only on the row where the press
            // began. Synchronous mode needs no row, as its pointer crosses all of them.
            m_pressedRow = rowAt(position.y());
            if (m_pressedRow < 0)
                return;
        }
        m_dragging = true;
        m_dragX = position.x() - NameWidth;
        update();
    }
}

void Widget_Playback_TimeCtrl::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint position = event->position().toPoint();
    m_hoverX = position.x();
    bool hoverFollows = true;
    if (inHeader(position)) {
        setCursor(Qt::OpenHandCursor);
        // Level 0 already shows the whole day, so there is nothing to drag. While the scale moves
        // along with the mouse, the time under it stays the same and the hover text is left alone.
        if (m_headerPressed && m_zoomLevel != 0 && hasSteps())
            hoverFollows = !dragScale(position.x() - m_lastMousePosition.x());
    } else if (inRows(position)) {
        setCursor(Qt::PointingHandCursor);
        if (m_rowsPressed) {
            m_dragX = position.x() - NameWidth;
            // On another row the drag pointer is hidden, but the press stays alive, so it shows
            // again when the mouse returns to the row.
            if (!m_synchronous)
                m_dragging = rowAt(position.y()) == m_pressedRow;
        }
    } else {
        setCursor(Qt::ArrowCursor);
        // Leaving the ruler area cancels the press in the rows, so a release after that sends no
        // position.
        m_rowsPressed = false;
        m_dragging = false;
    }
    if (hoverFollows)
        updateHoverText(position.x());
    // Set after dragScale(), which needs the distance from the previous move.
    m_lastMousePosition = position;
    update();
}

void Widget_Playback_TimeCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    Q_UNUSED(event);
    // The position of the last move counts: the press and release of a click share it.
    const QPoint position = m_lastMousePosition;
    if (m_rowsPressed && inRows(position)) {
        const QTime time = timeAt(position.x());
        if (time.isValid()) {
            const int clicked = secondsOfDay(time);
            if (m_synchronous) {
                int latestEnd = 0;
                for (const Row& row : m_rows) {
                    if (!row.entries.isEmpty())
                        latestEnd = qMax(latestEnd, secondsOfDay(row.entries.last().segment.end));
                }
                // A click is accepted before the latest end among the rows' last entries, even in
                // a gap between recordings. With that end at 18:00:00, 17:59:59 is sent and
                // 18:00:00 is not. Row -1 stands for all rows.
                if (clicked < latestEnd)
                    emit SendChangePos(time, -1);
            } else if (rowAt(position.y()) == m_pressedRow && isValidRow(m_pressedRow)) {
                const KVRecordEntryList& entries = m_rows[size_t(m_pressedRow)].entries;
                if (!entries.isEmpty() && clicked < secondsOfDay(entries.last().segment.end))
                    emit SendChangePos(time, m_pressedRow);
            }
        }
    }
    setCursor(Qt::ArrowCursor);
    m_headerPressed = false;
    m_rowsPressed = false;
    m_dragging = false;
    update();
}

void Widget_Playback_TimeCtrl::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hoverText.clear();
    update();
}

// --- Painting ---------------------------------------------------------------------------------

void Widget_Playback_TimeCtrl::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);

    painter.fillRect(QRect(0, 0, width(), HeaderHeight), HeaderColour);
    painter.fillRect(QRect(0, HeaderHeight, width(), qMax(0, height() - HeaderHeight)), RowsColour);
    painter.setPen(GridColour);
    painter.drawLine(NameWidth, HeaderHeight, NameWidth, height());

    if (hasSteps()) {
        paintScale(painter);

        if (!m_hoverText.isEmpty()) {
            painter.setPen(HoverColour);
            painter.drawText(QRect(m_hoverX - 30, 12, 60, 10), Qt::AlignCenter, m_hoverText);
        }

        const int middle = NameWidth + 6 * m_stepWidth;
        const QTime centre = timeAt(middle);
        QFont centreFont = font();
        centreFont.setPixelSize(12);
        painter.setFont(centreFont);
        painter.setPen(CentreTimeColour);
        // The box is 120 wide and starts at six steps plus 20, so its centre is at six steps plus
        // 80. That matches the middle for a NameWidth of 80; a change of that constant needs one
        // here too.
        painter.drawText(QRect(6 * m_stepWidth + 20, 0, 120, 12), Qt::AlignCenter,
            centre.isValid() ? centre.toString(QStringLiteral("hh:mm:ss")) : QString());
    }

    const QString rowName = KVLanguage::text(TextRowName);
    painter.setFont(m_rowNameFont);
    for (int r = 0; r < RowCount; ++r) {
        const int top = HeaderHeight + RowHeight * r;
        painter.setPen(GridColour);
        painter.drawLine(0, top, width(), top);
        painter.setPen(ScaleColour);
        painter.drawText(QRect(0, top, NameWidth, RowHeight), Qt::AlignCenter,
            QStringLiteral("%1 0%2").arg(rowName).arg(r + 1));
    }

    // The mapping below divides by the step width, so a ruler without steps ends here, with its
    // row names already drawn.
    if (!hasSteps())
        return;

    // Bars come before the pointers, which would otherwise be covered by them.
    for (int r = 0; r < RowCount; ++r)
        paintRowBars(painter, r);

    const int pointerLimit = width() - 1 - m_rightMargin;
    auto visible = [&](int x) { return x >= NameWidth && x < pointerLimit; };
    if (m_synchronous) {
        const int x = xOfTime(secondsOfDay(m_sharedPointerTime));
        if (visible(x)) {
            painter.setPen(PointerColour);
            painter.drawLine(x, HeaderHeight + BarInset, x, height());
        }
        if (m_dragging) {
            painter.setPen(DragPointerColour);
            painter.drawLine(NameWidth + m_dragX, HeaderHeight, NameWidth + m_dragX, height());
        }
    } else {
        for (int r = 0; r < RowCount; ++r) {
            if (!m_rows[size_t(r)].playing)
                continue;
            const int x = xOfTime(secondsOfDay(m_rows[size_t(r)].pointerTime));
            if (visible(x))
                paintPointer(painter, x, r, PointerColour);
        }
        if (m_dragging && isValidRow(m_pressedRow))
            paintPointer(painter, NameWidth + m_dragX, m_pressedRow, DragPointerColour);
    }
}

void Widget_Playback_TimeCtrl::paintScale(QPainter& painter) const
{
    QFont labelFont = font();
    labelFont.setPixelSize(10);
    painter.setFont(labelFont);
    // With an offset of 0, the thirteenth tick falls exactly on the right edge of the area; with
    // any other offset it would lie beyond it.
    const int ticks = m_scrollOffset == 0 ? VisibleSteps : VisibleSteps - 1;
    for (int o = 0; o <= ticks; ++o) {
        const int x = NameWidth + m_scrollOffset + o * m_stepWidth;
        painter.setPen(QPen(ScaleColour, 2));
        painter.drawLine(x, 24, x, HeaderHeight);
        painter.setPen(ScaleColour);
        painter.drawText(QRect(x - 15, 12, 30, 10), Qt::AlignCenter, tickLabel(o));
    }
}

QString Widget_Playback_TimeCtrl::tickLabel(int tick) const
{
    const int minutes = minutesOfDay(m_viewStart) + tick * m_minutesPerStep;
    // The hour wraps, so the end of the day is labelled 00:00: 1440 / 60 = 24 becomes 0.
    return QString::asprintf("%02d:%02d", (minutes / 60) % 24, minutes % 60);
}

// Paints entries in list order, each one clipped to the window and compared with the bar painted
// last. An entry wholly before or after the window normally ends up with its start at or past its
// end and is skipped.
void Widget_Playback_TimeCtrl::paintRowBars(QPainter& painter, int row) const
{
    const int top = HeaderHeight + RowHeight * row + BarInset;
    const int limit = areaRight();
    int lastEnd = 0;
    int lastPriority = 1;
    for (const KVRecordEntry& entry : m_rows[size_t(row)].entries) {
        const int priority = KVPlaybackRules::recordTypePriority(entry.segment.recordType);
        int x1 = xOfTime(secondsOfDay(entry.segment.start));
        int x2 = qMin(xOfTime(secondsOfDay(entry.segment.end)), limit);
        // A recording shorter than a pixel still gets one, so that it stays visible. This comes
        // before the clip on the left, so that an entry before the window is not widened into
        // view.
        if (x1 == x2)
            x2 = x1 + 1;
        x1 = qMax(x1, NameWidth);
        // A bar of lower priority does not cover the one before it.
        if (x1 < lastEnd && priority < lastPriority)
            x1 = lastEnd;
        if (x1 >= x2)
            continue;
        QLinearGradient gradient(0, top, 0, top + BarHeight);
        gradient.setColorAt(0, QColor::fromRgba(entry.colour));
        gradient.setColorAt(1, Qt::black);
        painter.fillRect(QRect(x1, top, x2 - x1, BarHeight), gradient);
        lastEnd = x2;
        lastPriority = priority;
    }
}

// Draws a vertical line with an arrow head pointing up at its top. The x position must already be
// checked, as nothing is clipped here.
void Widget_Playback_TimeCtrl::paintPointer(QPainter& painter, int x, int row, const QColor& colour) const
{
    const int y = HeaderHeight + RowHeight * row + BarInset;
    painter.setPen(colour);
    painter.drawLine(x, y, x, y + PointerLength);
    painter.drawLine(x - CaretSize, y + CaretSize, x, y);
    painter.drawLine(x + CaretSize, y + CaretSize, x, y);
}
