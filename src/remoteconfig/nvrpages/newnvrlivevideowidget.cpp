/*
 * Shows a channel's picture on a surface with a name label and a time label above it that the user
 * can drag. The page sets texts, formats and positions; an event filter on both labels turns mouse
 * events into moves, and labelMoved reports a drop at a new place. Positions are clamped to the
 * widget and kept in its pixels. A one-second timer rewrites the time label from the played time
 * of the preview whose handles setPreviewHandle stored.
 */
#include "remoteconfig/nvrpages/newnvrlivevideowidget.h"

#include "common/filesearch.h"
#include "common/kvlanguage.h"
#include "platform/adapter/qkvosadapter.h"
#include "remoteconfig/common/pagepreview.h"

#include <QDateTime>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

constexpr int TextName = 1481;
const QString LabelStyle
    = QStringLiteral("background-color:rgb(100, 100, 100);border:1px solid red;color:white");

} // namespace

NewNVRLiveVideoWidget::NewNVRLiveVideoWidget(QWidget* parent, const PagePreview* preview)
    : QWidget(parent)
{
    m_pSurface = new PreviewSurface(this, preview);
    // Mouse events over the picture go to this widget instead of the surface; the labels are
    // siblings of the surface and still get their own.
    m_pSurface->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pSurface);

    // The labels are children of the widget but not in its layout, which would otherwise undo
    // their moves.
    m_pNameLabel = new QLabel(KVLanguage::text(TextName), this);
    m_pNameLabel->setFixedHeight(LabelHeight);
    m_pNameLabel->setStyleSheet(LabelStyle);
    m_pNameLabel->adjustSize();
    m_pTimeLabel
        = new QLabel(QDateTime::currentDateTime().toString(QStringLiteral("MM-dd-yyyy HH:mm:ss")), this);
    // A fixed width keeps the clamping limit the same whatever format the text has.
    m_pTimeLabel->setFixedSize(TimeLabelWidth, LabelHeight);
    m_pTimeLabel->setStyleSheet(LabelStyle);
    m_pNameLabel->installEventFilter(this);
    m_pTimeLabel->installEventFilter(this);
    m_pNameLabel->move(0, 0);
    m_pTimeLabel->move(0, 0);

    m_refreshTimer.setInterval(1000);
    connect(&m_refreshTimer, &QTimer::timeout, this, &NewNVRLiveVideoWidget::RefreshTime);
    m_refreshTimer.start();
}

NewNVRLiveVideoWidget::~NewNVRLiveVideoWidget()
{
    m_refreshTimer.stop();
}

void NewNVRLiveVideoWidget::setPreviewHandle(KVAdapterHandle connection, KVAdapterHandle preview)
{
    m_connection = connection;
    m_preview = preview;
}

void NewNVRLiveVideoWidget::setChannelName(const QString& name)
{
    // The label may grow here without being clamped again, so a caller has to set the position
    // afterwards, as showChannel does.
    m_pNameLabel->setText(name.isEmpty() ? KVLanguage::text(TextName) : name);
    m_pNameLabel->adjustSize();
}

QPoint NewNVRLiveVideoWidget::clampLabelPosition(QPoint p, QSize label) const
{
    // In a widget 375 wide, a label 120 wide can go no further right than 255, so x 300 becomes
    // 255. A label 400 wide ends at -25.
    if (p.x() < 0)
        p.setX(0);
    if (p.y() < 0)
        p.setY(0);
    if (p.x() > width() - label.width())
        p.setX(width() - label.width());
    if (p.y() > height() - label.height())
        p.setY(height() - label.height());
    return p;
}

void NewNVRLiveVideoWidget::moveNameLabel(QPoint position)
{
    position = clampLabelPosition(position, m_pNameLabel->size());
    m_pNameLabel->move(position);
    // The clamped position is kept, so namePosition agrees with where the label really stands.
    m_namePosition = position;
}

void NewNVRLiveVideoWidget::moveTimeLabel(QPoint position)
{
    position = clampLabelPosition(position, m_pTimeLabel->size());
    m_pTimeLabel->move(position);
    m_timePosition = position;
}

QString NewNVRLiveVideoWidget::timeText(qint64 microseconds, int dateFormat, int timeFormat)
{
    // Rows are the time format, columns the date format. Three in the afternoon reads 15:00:00 in
    // row 0 and 03:00:00 PM in row 1.
    static const char* const formats[2][3] = {
        { "MM-dd-yyyy HH:mm:ss", "yyyy-MM-dd HH:mm:ss", "dd-MM-yyyy HH:mm:ss" },
        { "MM-dd-yyyy hh:mm:ss AP", "yyyy-MM-dd hh:mm:ss AP", "dd-MM-yyyy hh:mm:ss AP" },
    };
    if (dateFormat < 0 || dateFormat > 2 || timeFormat < 0 || timeFormat > 1)
        return QString();
    return FileSearch::microsecondsToDateTime(microseconds)
        .toString(QLatin1String(formats[timeFormat][dateFormat]));
}

void NewNVRLiveVideoWidget::setDateFormat(int dateFormat)
{
    // Stored even when it is -1; the timer then gets an empty text from timeText and leaves the
    // label as it is.
    m_dateFormat = dateFormat;
    // At once in the 24-hour form, whatever the time format; the next tick writes the chosen one.
    rewriteTime(dateFormat, 0);
}

void NewNVRLiveVideoWidget::setTimeFormat(int timeFormat, int dateFormat)
{
    // Only the time format is kept. The date format given here serves this one rewrite, while the
    // timer uses the value from setDateFormat.
    m_timeFormat = timeFormat;
    rewriteTime(dateFormat, timeFormat);
}

void NewNVRLiveVideoWidget::rewriteTime(int dateFormat, int timeFormat)
{
    // Until the next tick a 12-hour choice shows the hour of the 24-hour clock without a leading zero.
    static const char* const formats[2][3] = {
        { "MM-dd-yyyy HH:mm:ss", "yyyy-MM-dd HH:mm:ss", "dd-MM-yyyy HH:mm:ss" },
        { "MM-dd-yyyy H:mm:ss", "yyyy-MM-dd H:mm:ss", "dd-MM-yyyy H:mm:ss" },
    };
    if (dateFormat < 0 || dateFormat > 2 || timeFormat < 0 || timeFormat > 1)
        return;
    m_pTimeLabel->setText(FileSearch::microsecondsToDateTime(playedTime())
                              .toString(QLatin1String(formats[timeFormat][dateFormat])));
}

void NewNVRLiveVideoWidget::raiseLabels()
{
    m_pNameLabel->raise();
    m_pTimeLabel->raise();
}

qint64 NewNVRLiveVideoWidget::playedTime() const
{
    // Without both handles there is nothing to ask, and the time counts as 0.
    if (!m_connection || !m_preview)
        return 0;
    return QKVAdapterGetCurPlayedTime(m_connection, kvAdapterHandleId(m_preview), 0, 0);
}

void NewNVRLiveVideoWidget::showTime()
{
    const QString text = timeText(playedTime(), m_dateFormat, m_timeFormat);
    if (!text.isEmpty())
        m_pTimeLabel->setText(text);
}

void NewNVRLiveVideoWidget::RefreshTime()
{
    showTime();
}

bool NewNVRLiveVideoWidget::eventFilter(QObject* watched, QEvent* event)
{
    auto* label = qobject_cast<QLabel*>(watched);
    if (!label || (label != m_pNameLabel && label != m_pTimeLabel))
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The position is relative to the label, which moves along with the pointer. Pressed at x
        // 5 and dragged to x 15, the label shifts by 10, and the pointer is at 5 within it again.
        m_pressPoint = mouse->position().toPoint();
        label->raise();
        m_dragStart = label->pos();
        m_dragging = true;
        break;
    }
    case QEvent::MouseMove:
        if (m_dragging) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            m_dragPosition = clampLabelPosition(
                label->pos() + (mouse->position().toPoint() - m_pressPoint), label->size());
            // The label moves at once, but namePosition and timePosition change only on release,
            // so a position read during a drag is still the old one.
            label->move(m_dragPosition);
            if (m_connection && m_preview)
                QKVAdapterPlayNSynchroRePaint(m_connection, kvAdapterHandleId(m_preview));
        }
        break;
    case QEvent::MouseButtonRelease:
        if (m_dragging) {
            if (label == m_pNameLabel)
                m_namePosition = label->pos();
            else
                m_timePosition = label->pos();
            m_dragging = false;
            // A plain click, or a drag that ends where it began, emits nothing and so does not
            // mark the page as changed.
            if (label->pos() != m_dragStart)
                Q_EMIT labelMoved();
        }
        break;
    default:
        break;
    }
    // The event goes on to the base class instead of being swallowed, so the label still receives
    // it.
    return QWidget::eventFilter(watched, event);
}
