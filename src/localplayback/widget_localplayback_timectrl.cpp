/*
 * Draws a time axis above a stack of bars that show when recordings exist, and turns mouse
 * gestures on the bars into seek requests. The ruler owns the scale, a begin time and a step in
 * seconds per interval, and sends it to the bars by signal along with the interval width in
 * pixels; hover times travel back from the bars to the ruler. Seeks go up through the rows
 * container, which replaces the sender's own index by its present position, to the outer widget.
 * Bars keep a tile number instead of a list and ask the model when they paint.
 */
#include "localplayback/widget_localplayback_timectrl.h"

#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "localrecord/kvtreemodel.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLinearGradient>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

Q_LOGGING_CATEGORY(lcTimeBar, "kv.localplayback.timebar")

namespace {

constexpr int TextRow = 1135;
constexpr int TextEarlier = 1370;
constexpr int TextLater = 1371;
constexpr int TextZoomOut = 1372;
constexpr int TextZoomIn = 1373;
constexpr int RulerRowHeight = 30;
constexpr int BarHeight = 24;
constexpr int CaptionWidth = 80;

QPointer<KVTreeModel> s_model;
bool s_modelSet = false;

// A null time counts as midnight, and milliseconds are cut off.
int secondsOfDay(QTime t)
{
    return t.isValid() ? t.msecsSinceStartOfDay() / 1000 : 0;
}

QString rowCaption(int position)
{
    return QStringLiteral("%1%2").arg(KVLanguage::text(TextRow), QString::asprintf("%02d", position + 1));
}

} // namespace

// The width is the number of pixels one step takes, not that of the whole axis. With margin 18,
// step 7200 and width 60, x = 78 gives 60 * 7200 / 60 = 7200 seconds, so begin plus two hours. A
// pixel left of the margin gives an earlier time, and addSecs() wraps at midnight.
QTime LocalTimeAxis::timeAt(int x, int margin, QTime begin, int step, int width)
{
    if (width <= 0)
        return begin;
    const double seconds = double(x - margin) * step / width;
    return begin.addSecs(qint64(std::round(seconds)));
}

// The reverse of timeAt() within one day. Both times are reduced to seconds since midnight, so a
// time earlier than begin lands left of the margin instead of wrapping into the next day. With
// margin 18, step 3600 and width 50, a time 5400 seconds after begin gives 18 + 75 = 93.
int LocalTimeAxis::pixelOf(QTime t, int margin, QTime begin, int step, int width)
{
    if (step <= 0)
        return margin;
    const int d = secondsOfDay(t) - secondsOfDay(begin);
    const double offset = double(d) * width / step;
    return int(margin + offset + (d >= 0 ? 0.5 : -0.5));
}

// Only the clock times count, not the dates. A recording from 23:50 to 00:10 ends earlier than it
// begins and is drawn from 23:50 to 23:59:59; the part after midnight is left out.
void LocalTimeAxis::drawnSpan(const PlayFileItem& item, QTime* begin, QTime* end)
{
    *begin = item.begin.time();
    *end = item.end.time();
    if (*end < *begin)
        *end = QTime(23, 59, 59);
}

// --- ruler -------------------------------------------------------------------------------------

LocalTimeRuler_label::LocalTimeRuler_label(QWidget* parent)
    : QLabel(parent)
{
    // Without tracking, moves would arrive only with a button held and the hover time would stand
    // still.
    setMouseTracking(true);
    setCursor(Qt::OpenHandCursor);
}

LocalTimeRuler_label::~LocalTimeRuler_label() = default;

// Higher levels give shorter steps. MaxZoomLevel may not exceed 5, the last index of the table; a
// level out of range gives 0, on which ZoomChange() keeps the present step.
int LocalTimeRuler_label::stepOfLevel(int level)
{
    static const int steps[] = { 7200, 3600, 1800, 900, 600, 300 };
    return level >= 0 && level <= MaxZoomLevel ? steps[level] : 0;
}

QList<int> LocalTimeRuler_label::tickPositions() const
{
    // Whole multiples of the step from the begin on: fourteen when the begin is one of them,
    // thirteen otherwise. The last of fourteen stands one interval past the axis and is cut by
    // the ruler's edge.
    const int b = secondsOfDay(m_beginDateTime);
    // Seconds from the begin to the next whole multiple of the step; the outer modulo turns a full
    // step into 0. For 01:30 and a step of 7200 this is (7200 - 5400) % 7200 = 1800, a quarter of
    // an interval, and the first tick stands for 02:00.
    const int v = (m_step - b % m_step) % m_step;
    const int x0 = m_margin + v * m_intervalWidth / m_step;
    const int count = b % m_step == 0 ? 14 : 13;
    QList<int> positions;
    positions.reserve(count);
    for (int i = 0; i < count; ++i)
        positions << x0 + i * m_intervalWidth;
    return positions;
}

int LocalTimeRuler_label::tickCount() const
{
    return int(tickPositions().size());
}

void LocalTimeRuler_label::announce()
{
    Q_EMIT ZoomChangeSignal(m_step, m_beginDateTime);
    update();
}

// Moves the axis to earlier times by one interval. Begin and centre shift together, which keeps
// the centre six steps after the begin.
void LocalTimeRuler_label::forward()
{
    m_beginDateTime = m_beginDateTime.addSecs(-m_step);
    m_centreTime = m_centreTime.addSecs(-m_step);
    announce();
}

// Moves the axis to later times. QTime wraps, so a begin of 23:00 with a step of 7200 becomes
// 01:00.
void LocalTimeRuler_label::back()
{
    m_beginDateTime = m_beginDateTime.addSecs(m_step);
    m_centreTime = m_centreTime.addSecs(m_step);
    announce();
}

// Raises the level and so shortens the step, for example from 7200 to 3600 seconds per interval;
// zoomin() does the reverse. At the last level nothing is sent.
void LocalTimeRuler_label::zoomout()
{
    if (m_zoomLevel < MaxZoomLevel) {
        ++m_zoomLevel;
        ZoomChange();
    }
}

void LocalTimeRuler_label::zoomin()
{
    if (m_zoomLevel > 0) {
        --m_zoomLevel;
        ZoomChange();
    }
}

void LocalTimeRuler_label::ZoomChange()
{
    if (const int step = stepOfLevel(m_zoomLevel))
        m_step = step;
    // The centre time stays put and the begin follows from it. With the centre at 12:00, a step of
    // 7200 starts the axis at 00:00 and a step of 3600 at 06:00.
    m_beginDateTime = m_centreTime.addSecs(-6 * m_step);
    announce();
}

void LocalTimeRuler_label::fitTo(QTime start, QTime end)
{
    // Counts the clock hours touched, not the time passed: 08:10 to 11:50 gives 11 - 8 + 1 = 4,
    // which selects a step of 600 seconds.
    const int hours = end.hour() - start.hour() + 1;
    m_step = hours > 10 ? 7200
        : hours > 8     ? 3600
        : hours > 6     ? 1800
        : hours > 4     ? 900
        : hours > 2     ? 600
                        : 300;
    m_beginDateTime = start;
    m_centreTime = m_beginDateTime.addSecs(6 * m_step);
    announce();
}

void LocalTimeRuler_label::mouseMoveRes(QTime time)
{
    m_hoverTime = time;
    update();
}

void LocalTimeRuler_label::mousePressEvent(QMouseEvent* event)
{
    m_pressed = true;
    m_lastX = int(event->position().x());
}

void LocalTimeRuler_label::mouseReleaseEvent(QMouseEvent* event)
{
    Q_UNUSED(event)
    m_pressed = false;
}

void LocalTimeRuler_label::mouseMoveEvent(QMouseEvent* event)
{
    const int x = int(event->position().x());
    if (m_pressed && m_intervalWidth > 0) {
        const int dx = x - m_lastX;
        // The axis follows the mouse: with a step of 7200 and intervals of 60 pixels, 10 pixels to
        // the right give -1200 seconds, so the axis begins 20 minutes earlier. From 00:10 that
        // would wrap to 23:50, and the check below sets 00:00 instead.
        const auto shift = qint64(std::round(-double(dx) * m_step / m_intervalWidth));
        const QTime old = m_beginDateTime;
        QTime moved = old.addSecs(shift);
        // Dragging towards the morning stops at midnight; the other way wraps with the clock.
        if (shift < 0 && moved > old)
            moved = QTime(0, 0);
        m_beginDateTime = moved;
        m_centreTime = m_beginDateTime.addSecs(6 * m_step);
        qCDebug(lcTimeBar) << "m_beginDateTime prim" << m_beginDateTime;
        Q_EMIT ZoomChangeSignal(m_step, m_beginDateTime);
    }
    // Updated at each move, so dx is the distance since the last move and not since the press.
    m_lastX = x;
    if (x >= m_margin && x <= m_margin + m_rulerWidth)
        m_hoverTime = LocalTimeAxis::timeAt(x, m_margin, m_beginDateTime, m_step, m_intervalWidth);
    update();
}

void LocalTimeRuler_label::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    // Rounded down to whole pixels, so the intervals are equally wide and a few pixels may stay
    // unused at the right. The minimum of 1 keeps later divisions by the width valid in a very
    // narrow widget.
    m_intervalWidth = qMax(1, (width() - 2 * m_margin) / Intervals);
    m_rulerWidth = Intervals * m_intervalWidth;
    // Sends the width of one interval, not of the whole ruler.
    Q_EMIT RulerWidthChange(m_intervalWidth);
}

void LocalTimeRuler_label::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    const int bottom = rect().bottom();
    const int b = secondsOfDay(m_beginDateTime);
    // The same offset as in tickPositions(), because label i has to name the time of tick i; both
    // formulas must change together.
    const int v = (m_step - b % m_step) % m_step;
    const QTime first = m_beginDateTime.addSecs(v);

    painter.setPen(QPen(m_tickColour, 2));
    QFont font = painter.font();
    font.setPixelSize(10);
    painter.setFont(font);
    const QList<int> ticks = tickPositions();
    for (int i = 0; i < ticks.size(); ++i) {
        const int x = ticks.at(i);
        painter.drawLine(x, bottom, x, bottom - 6);
        painter.drawText(QRect(QPoint(x - 18, bottom - 18), QPoint(x + 17, bottom - 9)), Qt::AlignCenter,
            first.addSecs(qint64(i) * m_step).toString(QStringLiteral("hh:mm")));
    }

    painter.setPen(QPen(m_textColour, 1));
    font.setPixelSize(12);
    painter.setFont(font);
    // The box is 120 wide, so its middle lies 60 - 43 = 17 pixels right of half the ruler's width,
    // which matches the margin of 18 to within a pixel.
    painter.drawText(QRect(m_rulerWidth / 2 - 43, rect().top(), 120, 12), Qt::AlignCenter,
        m_centreTime.toString(QStringLiteral("hh:mm:ss")));
    if (m_hoverTime.isValid()) {
        font.setPixelSize(10);
        painter.setFont(font);
        const int x = LocalTimeAxis::pixelOf(m_hoverTime, m_margin, m_beginDateTime, m_step, m_intervalWidth);
        painter.drawText(QRect(x - 30, bottom - 18, 60, 10), Qt::AlignCenter,
            m_hoverTime.toString(QStringLiteral("hh:mm:ss")));
    }
}

// --- ruler row ---------------------------------------------------------------------------------

widget_Localplayback_TimeRuler::widget_Localplayback_TimeRuler(QWidget* parent)
    : QWidget(parent)
{
    auto makeButton = [this](const char* icon, int text) {
        auto* button = new QToolButton(this);
        button->setIcon(QIcon(Model_ServiceLocator::iconPath(QString::fromLatin1(icon))));
        button->setIconSize(QSize(16, 16));
        button->setToolTip(KVLanguage::text(text));
        button->setAutoRaise(true);
        return button;
    };
    m_left = makeButton("playback-ruler-left", TextEarlier);
    m_right = makeButton("playback-ruler-right", TextLater);
    m_zoomOut = makeButton("playback-ruler-zoomout", TextZoomOut);
    m_zoomIn = makeButton("playback-ruler-zoomin", TextZoomIn);
    m_ruler = new LocalTimeRuler_label(this);

    // The left button fills the space up to the caption column, so that the ruler's axis
    // (margin 18) lines up with the bars' axes (caption 80 plus margin 3).
    constexpr int LeftInset = 45;
    // With the numbers above this is 80 + 3 - 45 - 18 = 20 pixels. Inset, button and ruler margin
    // then add up to 83, where the bars' axes begin.
    m_left->setFixedWidth(
        CaptionWidth + LocalRecTimeLabel::LeftMargin - LeftInset - LocalTimeRuler_label::Margin);

    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(LeftInset, 0, 10, 0);
    m_layout->setSpacing(0);
    m_layout->addWidget(m_left, 0, Qt::AlignRight);
    m_layout->addWidget(m_ruler, 1);
    m_layout->addWidget(m_right);
    m_layout->addSpacing(6);
    m_layout->addWidget(m_zoomOut);
    m_layout->addSpacing(6);
    m_layout->addWidget(m_zoomIn);

    connect(m_left, &QToolButton::clicked, m_ruler, &LocalTimeRuler_label::forward);
    connect(m_right, &QToolButton::clicked, m_ruler, &LocalTimeRuler_label::back);
    connect(m_zoomOut, &QToolButton::clicked, m_ruler, &LocalTimeRuler_label::zoomout);
    connect(m_zoomIn, &QToolButton::clicked, m_ruler, &LocalTimeRuler_label::zoomin);
}

widget_Localplayback_TimeRuler::~widget_Localplayback_TimeRuler() = default;

void widget_Localplayback_TimeRuler::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.fillRect(rect(), QBrush(Qt::black, Qt::SolidPattern));
}

// --- record bar --------------------------------------------------------------------------------

LocalRecTimeLabel::LocalRecTimeLabel(QWidget* parent)
    : QLabel(parent)
    , m_area(QPoint(0, 0), QPoint(-1, -1))
{
    setObjectName(QStringLiteral("ProgressBarLable"));
    setMouseTracking(true);
}

LocalRecTimeLabel::~LocalRecTimeLabel() = default;

QTime LocalRecTimeLabel::timeAt(int x) const
{
    return LocalTimeAxis::timeAt(x, m_leftMargin, m_beginTime, m_step, m_intervalWidth);
}

int LocalRecTimeLabel::pixelOf(QTime t) const
{
    return LocalTimeAxis::pixelOf(t, m_leftMargin, m_beginTime, m_step, m_intervalWidth);
}

void LocalRecTimeLabel::setScale(int step, QTime begin)
{
    m_step = step;
    m_beginTime = begin;
    // The playhead is kept as a time and its pixel worked out again, so it stays on the same
    // moment when the axis moves or zooms.
    m_playPosition = pixelOf(m_playTime);
    update();
}

void LocalRecTimeLabel::setIntervalWidth(int width)
{
    m_intervalWidth = width;
    // The area is empty until the first call, so no press, seek or hover gets through before that.
    // Its right edge is included, so the end of the axis can still be hit.
    m_area = QRect(
        QPoint(LeftMargin, 0), QPoint(LeftMargin + LocalTimeRuler_label::Intervals * width, BarHeight));
    m_playPosition = pixelOf(m_playTime);
    update();
}

void LocalRecTimeLabel::setEntriesTile(int tile)
{
    m_entriesTile = tile;
    update();
}

// A tile of -1 stands for a cleared row and gives null, as a missing model does, so the result has
// to be checked.
QList<PlayFileItem*>* LocalRecTimeLabel::entries() const
{
    // Read at each use: the model frees a day's lists when another day is loaded.
    KVTreeModel* model = widget_Localplayback_timectrl::model();
    return model && m_entriesTile >= 0 ? model->tileFiles(m_entriesTile) : nullptr;
}

// Each call, also one that stops, puts the playhead back to the start of the axis:
// timeAt(m_leftMargin) is m_beginTime, as the distance to the margin is 0. Only a later
// setPlayTime() moves it on.
void LocalRecTimeLabel::setPlayState(bool playing, bool synchronous)
{
    m_playing = playing;
    m_synchronous = synchronous;
    m_pointerPosition = m_leftMargin;
    m_playPosition = m_leftMargin;
    m_playTime = timeAt(m_leftMargin);
    update();
}

void LocalRecTimeLabel::setPlayTime(QTime time)
{
    m_playTime = time;
    m_playPosition = pixelOf(time);
    update();
}

void LocalRecTimeLabel::showSyncPointer(int x, bool show)
{
    m_pointerPosition = x;
    m_showPointer = show;
    update();
}

// Reports the press only. m_pressed is left to the double click, so the release of a simple click
// does not seek.
void LocalRecTimeLabel::mousePressEvent(QMouseEvent* event)
{
    if (m_area.contains(event->position().toPoint())) {
        Q_EMIT progressBarPress();
        update();
    }
}

// Qt delivers press, release, double click, release. The seek goes out here at once and again from
// mouseReleaseEvent() if the button comes up inside the area, so dragging with the second click
// held corrects the position.
void LocalRecTimeLabel::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (!m_area.contains(at))
        return;
    m_seekTime = timeAt(at.x());
    m_pressed = true;
    m_showPointer = true;
    Q_EMIT SendChangePos(m_seekTime, m_rowIndex);
}

void LocalRecTimeLabel::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (m_area.contains(at))
        Q_EMIT mouseMove(timeAt(at.x()));
    m_pointerPosition = at.x();
    // In synchronous play the signal returns through ShowSynMousePointer() to showSyncPointer() of
    // the rows in use, this one included, so their red lines move together.
    if (m_pressed && m_synchronous)
        Q_EMIT showSynMouseSignal(at.x(), m_showPointer);
    update();
}

void LocalRecTimeLabel::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (m_pressed && m_area.contains(at)) {
        const QTime t = timeAt(at.x());
        qCDebug(lcTimeBar) << t.toString(QStringLiteral("hh:mm:ss"));
        Q_EMIT SendChangePos(t, m_rowIndex);
    }
    m_pressed = false;
    m_showPointer = false;
    // Clearing m_showPointer affects this bar alone; the others lose their pointer through the
    // signal.
    if (m_synchronous)
        Q_EMIT showSynMouseSignal(at.x(), false);
    update();
}

void LocalRecTimeLabel::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    QPainter painter(this);
    const QRect own = rect();
    const int top = own.top();
    const int bottom = own.bottom();
    const int h = own.height();
    if (const QList<PlayFileItem*>* list = entries()) {
        for (const PlayFileItem* item : *list) {
            QTime s;
            QTime e;
            LocalTimeAxis::drawnSpan(*item, &s, &e);
            const int x1 = pixelOf(s);
            const int x2 = pixelOf(e);
            if (x2 < x1)
                continue;
            // Clipped to the area; a span of zero or one pixel is drawn two pixels wide.
            if (x2 - 1 < m_area.left() - 1 || x1 > m_area.right())
                continue;
            const int left = qMax(x1, m_area.left());
            // QRect includes its right edge, so the span ends at x2 - 1. For x1 = x2 = 100 right
            // starts as 99 and is then set to 101, which keeps very short recordings visible.
            int right = qMin(x2 - 1, m_area.right());
            if (left >= right)
                right = left + 1;
            const QRect span(
                QPoint(left, qMax(top + 1, m_area.top())), QPoint(right, qMin(top + h - 2, m_area.bottom())));
            QLinearGradient gradient(QPointF(x1, top), QPointF(x1, bottom));
            gradient.setColorAt(0, QColor(0, 255, 0));
            gradient.setColorAt(1, Qt::black);
            painter.fillRect(span, gradient);
        }
    }
    auto caret = [&painter, top](int x) {
        painter.drawLine(x - 3, top + 3, x, top);
        painter.drawLine(x + 3, top + 3, x, top);
    };
    if (m_playing) {
        painter.setPen(QPen(Qt::white, 1));
        if (m_area.contains(QPoint(m_playPosition, top))) {
            painter.drawLine(m_playPosition, top - 1, m_playPosition, bottom + 1);
            if (!m_synchronous)
                caret(m_playPosition);
        }
    }
    if (m_showPointer) {
        painter.setPen(QPen(Qt::red, 1));
        if (m_area.contains(QPoint(m_pointerPosition, top))) {
            painter.drawLine(m_pointerPosition, top, m_pointerPosition, bottom);
            if (!m_synchronous)
                caret(m_pointerPosition);
        }
    }
}

// --- row ---------------------------------------------------------------------------------------

widget_Localplayback_ProgressBar::widget_Localplayback_ProgressBar(QWidget* parent)
    : QFrame(parent)
{
    // The style sheet in setHighlighted() selects the frame by this name; under another name the
    // border would be lost.
    setObjectName(QStringLiteral("progressBar"));
    setMouseTracking(true);
    setFixedHeight(RowHeight);
    m_caption = new QLabel(this);
    m_caption->setFixedWidth(CaptionWidth);
    m_bar = new LocalRecTimeLabel(this);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addWidget(m_caption);
    m_layout->addWidget(m_bar);
}

widget_Localplayback_ProgressBar::~widget_Localplayback_ProgressBar() = default;

// Ties the row to the tile of the same number. The row index only travels with SendChangePos,
// while the tile decides which list is drawn.
void widget_Localplayback_ProgressBar::setIndex(int index)
{
    m_index = index;
    m_bar->setRowIndex(index);
    m_bar->setEntriesTile(index);
}

void widget_Localplayback_ProgressBar::reload(int tile)
{
    m_bar->setEntriesTile(tile);
}

// Cuts this row's link to its tile and leaves the model's list alone; reload() or setIndex()
// restores the link.
void widget_Localplayback_ProgressBar::clearRanges()
{
    m_bar->setEntriesTile(-1);
    m_bar->setPlayState(false, false);
}

void widget_Localplayback_ProgressBar::setPlayState(bool playing, bool synchronous)
{
    m_bar->setPlayState(playing, synchronous);
}

void widget_Localplayback_ProgressBar::setPlayTime(QTime time)
{
    m_bar->setPlayTime(time);
}

void widget_Localplayback_ProgressBar::showSyncPointer(int x, bool show)
{
    m_bar->showSyncPointer(x, show);
}

void widget_Localplayback_ProgressBar::setHighlighted(bool highlighted)
{
    // Both states have a border of one pixel, so switching changes the colour and not the space
    // for the contents.
    setStyleSheet(highlighted
            ? QStringLiteral("QFrame#progressBar {border: 1px solid rgba(255,255, 0, 150);}")
            : QStringLiteral("QFrame#progressBar {border: 1px solid rgb(0,0,0);}"));
}

void widget_Localplayback_ProgressBar::setCaption(const QString& text)
{
    m_caption->setText(text);
}

QString widget_Localplayback_ProgressBar::caption() const
{
    return m_caption->text();
}

// --- rows --------------------------------------------------------------------------------------

widget_Localplayback_AllBars::widget_Localplayback_AllBars(QWidget* parent, int count)
    : QWidget(parent)
    , m_count(qBound(0, count, int(MaxRows)))
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // All MaxRows rows are built whatever the count, so rowAt() has a row for each valid position.
    // The count decides the height and which rows receive the scale.
    for (int i = 0; i < MaxRows; ++i) {
        auto* row = new widget_Localplayback_ProgressBar(this);
        LocalRecTimeLabel* bar = row->bar();
        connect(bar, &LocalRecTimeLabel::mouseMove, this, &widget_Localplayback_AllBars::mouseMoveRes);
        connect(
            bar, &LocalRecTimeLabel::SendChangePos, this, &widget_Localplayback_AllBars::SendChangePosRes);
        connect(bar, &LocalRecTimeLabel::showSynMouseSignal, this,
            &widget_Localplayback_AllBars::ShowSynMousePointer);
        connect(bar, &LocalRecTimeLabel::progressBarPress, this,
            &widget_Localplayback_AllBars::progressBarPressRes);
        row->setIndex(i);
        row->setHighlighted(false);
        row->setCaption(rowCaption(i));
        m_layout->addWidget(row);
        m_rows[size_t(i)] = row;
        // Entry i holds the position now taken by the row built as number i; swapRows() keeps this
        // true.
        m_rowMap[size_t(i)] = quint8(i);
    }
    setFixedHeight(m_count * widget_Localplayback_ProgressBar::RowHeight);
    m_layout->addStretch();
}

widget_Localplayback_AllBars::~widget_Localplayback_AllBars() = default;

widget_Localplayback_ProgressBar* widget_Localplayback_AllBars::rowAt(int position) const
{
    return position >= 0 && position < MaxRows ? m_rows[size_t(position)] : nullptr;
}

// Compares pointers, since the index stored in a bar is not updated by swapRows().
int widget_Localplayback_AllBars::positionOf(const QObject* row) const
{
    for (int i = 0; i < MaxRows; ++i) {
        if (m_rows[size_t(i)] == row)
            return i;
    }
    return -1;
}

void widget_Localplayback_AllBars::zoomChangeRes(int timeWidth, QTime beginDateTime)
{
    for (int i = 0; i < m_count; ++i)
        m_rows[size_t(i)]->bar()->setScale(timeWidth, beginDateTime);
}

void widget_Localplayback_AllBars::rulerWidthChange(int width)
{
    for (int i = 0; i < m_count; ++i)
        m_rows[size_t(i)]->bar()->setIntervalWidth(width);
}

void widget_Localplayback_AllBars::mouseMoveRes(QTime time)
{
    Q_EMIT mouseMoveSignal(time);
}

void widget_Localplayback_AllBars::SendChangePosRes(QTime time, int index)
{
    Q_UNUSED(index)
    const QObject* bar = sender();
    // The bar's parent is its row. When called directly instead of through a signal, sender() is
    // null and nothing is sent on.
    const int position = bar ? positionOf(bar->parent()) : -1;
    if (position >= 0)
        Q_EMIT SendChangePos(time, position);
}

void widget_Localplayback_AllBars::progressBarPressRes()
{
    const QObject* bar = sender();
    const int position = bar ? positionOf(bar->parent()) : -1;
    if (position >= 0)
        Q_EMIT MousePressSignal(position);
}

void widget_Localplayback_AllBars::ShowSynMousePointer(int x, bool show)
{
    if (!m_synchronous)
        return;
    for (int i = 0; i < m_count; ++i)
        m_rows[size_t(i)]->showSyncPointer(x, show);
}

void widget_Localplayback_AllBars::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QRect own = rect();
    for (int i = 0; i < m_count; ++i) {
        // Both corners belong to a QRect, so a row is 25 pixels high: row 2 runs from 50 to 74.
        // The number has to agree with RowHeight.
        m_rows[size_t(i)]->setGeometry(
            QRect(QPoint(own.left(), own.top() + 25 * i), QPoint(own.right(), own.top() + 25 * i + 24)));
    }
}

// Exchanges two rows on screen, following the tiles. With a = 0 and b = 2, the row that stood at 0
// still names tile 0 and is given tile 2, unless clearRanges() has set it to -1. The model's lists
// must change places too, or the rows would show the wrong recordings.
void widget_Localplayback_AllBars::swapRows(int a, int b)
{
    if (a < 0 || a >= MaxRows || b < 0 || b >= MaxRows)
        return;
    std::swap(m_rows[size_t(a)], m_rows[size_t(b)]);
    // A row reads its list through a tile number, and the tiles' lists changed places with the
    // tiles: a moved row follows its list to the tile that now shows it. A cleared row stays so.
    if (a != b) {
        LocalRecTimeLabel* nowAtA = m_rows[size_t(a)]->bar();
        LocalRecTimeLabel* nowAtB = m_rows[size_t(b)]->bar();
        if (nowAtA->entriesTile() == b)
            nowAtA->setEntriesTile(a);
        if (nowAtB->entriesTile() == a)
            nowAtB->setEntriesTile(b);
    }
    // Finds the entries that hold the two positions and swaps their contents, which keeps the map
    // a permutation. With a == b the first branch takes the single entry, holdsB stays -1 and the
    // map is unchanged.
    int holdsA = -1;
    int holdsB = -1;
    for (int i = 0; i < MaxRows; ++i) {
        if (m_rowMap[size_t(i)] == a && holdsA < 0)
            holdsA = i;
        else if (m_rowMap[size_t(i)] == b && holdsB < 0)
            holdsB = i;
    }
    if (holdsA >= 0 && holdsB >= 0)
        std::swap(m_rowMap[size_t(holdsA)], m_rowMap[size_t(holdsB)]);

    // A widget takes only one layout, so the old one has to go before the new one is set. Deleting
    // it leaves the rows alive, as they belong to this widget.
    delete m_layout;
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    for (int i = 0; i < MaxRows; ++i) {
        widget_Localplayback_ProgressBar* row = m_rows[size_t(i)];
        row->hide();
        m_layout->addWidget(row);
        row->setCaption(QStringLiteral("window%1").arg(i + 1));
    }
    for (widget_Localplayback_ProgressBar* row : m_rows)
        row->show();
}

// --- the bar -----------------------------------------------------------------------------------

widget_Localplayback_timectrl::widget_Localplayback_timectrl(QWidget* parent)
    : QWidget(parent)
{
    m_ruler = new widget_Localplayback_TimeRuler(this);
    m_ruler->setFixedHeight(RulerRowHeight);
    m_bars = new widget_Localplayback_AllBars(this, m_count);
    m_bars->setFixedHeight(m_count * widget_Localplayback_ProgressBar::RowHeight);
    m_scroll = new QScrollArea(this);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    if (m_count <= widget_Localplayback_AllBars::MaxRows)
        m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(m_bars);
    m_layout = new QVBoxLayout(this);
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_ruler, 1);
    m_layout->addWidget(m_scroll);

    LocalTimeRuler_label* ruler = m_ruler->ruler();
    // Scale and interval width go from the ruler to the bars, and the hover time comes back. The
    // ruler sends the width when it is resized, so the connections have to exist before the widget
    // is first laid out.
    connect(
        ruler, &LocalTimeRuler_label::ZoomChangeSignal, m_bars, &widget_Localplayback_AllBars::zoomChangeRes);
    connect(ruler, &LocalTimeRuler_label::RulerWidthChange, m_bars,
        &widget_Localplayback_AllBars::rulerWidthChange);
    connect(
        m_bars, &widget_Localplayback_AllBars::mouseMoveSignal, ruler, &LocalTimeRuler_label::mouseMoveRes);
    connect(m_bars, &widget_Localplayback_AllBars::SendChangePos, this,
        &widget_Localplayback_timectrl::SendChangePosRes);
    connect(m_bars, &widget_Localplayback_AllBars::MousePressSignal, this,
        &widget_Localplayback_timectrl::sendProgressbarPress);
}

widget_Localplayback_timectrl::~widget_Localplayback_timectrl() = default;

// A model given to setModel() is used as long as it lives; once it is destroyed the result is null
// and not the shared instance. setModel(nullptr) returns to the instance.
KVTreeModel* widget_Localplayback_timectrl::model()
{
    return s_modelSet ? s_model.data() : KVTreeModel::instance();
}

void widget_Localplayback_timectrl::setModel(KVTreeModel* model)
{
    s_model = model;
    s_modelSet = model != nullptr;
}

void widget_Localplayback_timectrl::resizeEvent(QResizeEvent* event)
{
    Q_UNUSED(event)
}

void widget_Localplayback_timectrl::fitToFiles()
{
    KVTreeModel* tree = model();
    if (!tree)
        return;
    // The bounds are read only after this call. fitTo() then rescales the bars through
    // ZoomChangeSignal.
    tree->updateDayTimeBounds();
    m_ruler->ruler()->fitTo(tree->m_dayStartTime, tree->m_dayEndTime);
}

// Sets the row's index as well as its tile, where reloadRowRanges() sets the tile alone. A row out
// of range is passed over.
void widget_Localplayback_timectrl::resetRow(int row)
{
    if (widget_Localplayback_ProgressBar* bar = m_bars->rowAt(row))
        bar->setIndex(row);
}

void widget_Localplayback_timectrl::reloadRowRanges(int row)
{
    if (widget_Localplayback_ProgressBar* bar = m_bars->rowAt(row))
        bar->reload(row);
}

void widget_Localplayback_timectrl::clearRowRanges(int row)
{
    if (row >= 0 && row < m_count)
        m_bars->rowAt(row)->clearRanges();
}

// Counts the whole list, also recordings outside the visible axis. A row out of range, a cleared
// row and an empty list all give 0.
int widget_Localplayback_timectrl::rowRangeCount(int row) const
{
    if (row < 0 || row >= m_count)
        return 0;
    const QList<PlayFileItem*>* list = m_bars->rowAt(row)->bar()->entries();
    return list ? int(list->size()) : 0;
}

void widget_Localplayback_timectrl::setPlayState(int row, bool playing, bool synchronous)
{
    // The flag is kept in m_bars, where setPlayTime() and ShowSynMousePointer() read it later. In
    // synchronous play the row argument is ignored and the rows in use change together.
    m_bars->setSynchronous(synchronous);
    if (synchronous) {
        for (int i = 0; i < m_count; ++i)
            m_bars->rowAt(i)->setPlayState(playing, true);
    } else if (row >= 0 && row < m_count) {
        if (widget_Localplayback_ProgressBar* bar = m_bars->rowAt(m_bars->mapped(row)))
            bar->setPlayState(playing, false);
    }
}

// Depends on the mode set by the last setPlayState() call, so that call has to come first.
void widget_Localplayback_timectrl::setPlayTime(int row, const QTime& time)
{
    if (m_bars->isSynchronous()) {
        for (int i = 0; i < m_count; ++i)
            m_bars->rowAt(i)->setPlayTime(time);
    } else if (row >= 0 && row < m_count) {
        m_bars->rowAt(row)->setPlayTime(time);
    }
}

// At most one row is marked; a number that fits no row, such as -1, removes the mark everywhere.
void widget_Localplayback_timectrl::highlightRow(int row)
{
    for (int i = 0; i < widget_Localplayback_AllBars::MaxRows; ++i)
        m_bars->rowAt(i)->setHighlighted(i == row);
}

void widget_Localplayback_timectrl::swapRows(int a, int b)
{
    m_bars->swapRows(a, b);
}

// The index is the row's present position, already worked out by the rows container.
void widget_Localplayback_timectrl::SendChangePosRes(QTime dt, int index)
{
    Q_EMIT SendChangePos(dt, index);
}
