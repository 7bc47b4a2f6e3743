#pragma once

#include "platform/adapter/qkvadapterglobal.h"

#include <QPoint>
#include <QTimer>
#include <QWidget>

class PagePreview;
class QLabel;

// The preview of the live display page of newer recorders: the surface the channel's picture is
// rendered into and, above it, the two labels that stand where the recorder writes the channel
// name and the date and time. The user drags them; the positions kept are widget pixels, which
// the page turns into the recorder's 704 x 576 frame. The time label follows the device time of
// the picture on screen, refreshed every second in the page's date and time formats.
class NewNVRLiveVideoWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int LabelHeight = 20;
    static constexpr int TimeLabelWidth = 120;

    // preview: the page's preview, whose picture the surface paints (may be null).
    explicit NewNVRLiveVideoWidget(QWidget* parent = nullptr, const PagePreview* preview = nullptr);
    ~NewNVRLiveVideoWidget() override;

    // A null preview handle stops the played-time display.
    void setPreviewHandle(KVAdapterHandle connection, KVAdapterHandle preview);
    // Empty: the label's own caption.
    void setChannelName(const QString& name);
    void moveNameLabel(QPoint position);
    void moveTimeLabel(QPoint position);
    QPoint namePosition() const { return m_namePosition; }
    QPoint timePosition() const { return m_timePosition; }
    void setDateFormat(int dateFormat);
    void setTimeFormat(int timeFormat, int dateFormat);
    int dateFormat() const { return m_dateFormat; }
    int timeFormat() const { return m_timeFormat; }

    // Keeps a label of that size inside the widget: left and top first, then right and bottom (a
    // label larger than the widget therefore ends at a negative coordinate).
    QPoint clampLabelPosition(QPoint position, QSize label) const;
    // The device time (microseconds, rounded to the nearest second) in the formats; empty for a
    // format the page does not offer.
    static QString timeText(qint64 microseconds, int dateFormat, int timeFormat);

    // Puts both labels above the surface, after the library started rendering into it.
    void raiseLabels();

    QWidget* surface() const { return m_pSurface; }
    QLabel* nameLabel() const { return m_pNameLabel; }
    QLabel* timeLabel() const { return m_pTimeLabel; }

Q_SIGNALS:
    // The user dropped a label at another place.
    void labelMoved();

public Q_SLOTS:
    void RefreshTime();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    qint64 playedTime() const;
    void showTime();
    // The label at once after a format change, in the short forms the change writes.
    void rewriteTime(int dateFormat, int timeFormat);

    QLabel* m_pNameLabel = nullptr;
    QLabel* m_pTimeLabel = nullptr;
    QWidget* m_pSurface = nullptr;
    QPoint m_namePosition;
    QPoint m_timePosition;
    QPoint m_pressPoint;
    QPoint m_dragPosition;
    bool m_dragging = false;
    QPoint m_dragStart; // where the dragged label stood when pressed
    KVAdapterHandle m_connection = nullptr;
    KVAdapterHandle m_preview = nullptr;
    QTimer m_refreshTimer;
    int m_dateFormat = 0;
    int m_timeFormat = 0;
};
