/*
 * Paints the picture area of a live tile. The owner supplies the library handles through setStream
 * and switches painting with setPlaying; the paint event lets the device library draw first and
 * falls back to the logo or plain black when it draws nothing.
 */
#include "liveview/videoscreen.h"

#include "common/kvappsettings.h"
#include "platform/adapter/qkvosadapter.h"

#include <QPainter>

VideoScreen::VideoScreen(QWidget* parent)
    : QWidget(parent)
{
    const KVAppSettings* settings = KVAppSettings::instance();
    m_logo = settings && (settings->isNimbi || settings->isPexa);
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette dark = palette();
    dark.setColor(QPalette::Window, Qt::black);
    setPalette(dark);
    setAutoFillBackground(true);
}

VideoScreen::~VideoScreen() = default;

void VideoScreen::setStream(KVAdapterHandle connection, KVAdapterHandle preview)
{
    m_connection = connection;
    m_preview = preview;
}

// Stopping also drops both handles, so setStream has to be called again before the next picture
// can be painted.
void VideoScreen::setPlaying(bool playing)
{
    m_playing = playing;
    if (!playing) {
        m_connection = nullptr;
        m_preview = nullptr;
    }
}

void VideoScreen::paintEvent(QPaintEvent* /*event*/)
{
    // The library paints its composed picture into this widget inside the paint event; the
    // widget keeps its own paint engine for that.
    if (m_playing && m_preview
        && QKVAdapterPlayNSynchroRePaint(m_connection, kvAdapterHandleId(m_preview)) != 0)
        return;
    QPainter painter(this);
    if (m_logo)
        painter.drawPixmap(rect(), QPixmap(QStringLiteral(":/icons/res/gray1/Nimbi.png")));
    else
        painter.fillRect(rect(), Qt::black);
}
