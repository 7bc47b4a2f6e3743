/*
 * Runs one live preview at a time through the adapter library and supplies the grey surface it
 * appears on. A start first stops the preview that s_current names, then opens the stream, and
 * records the running state, the page's flag byte and s_current only once the library has returned
 * a handle. A stop clears that state together, so the flags and s_current agree with running().
 * Paint events ask the library for the picture and fall back to a grey fill.
 */
#include "remoteconfig/common/pagepreview.h"

#include "platform/adapter/qkvosadapter.h"

#include <QPainter>

#include <cstring>

namespace {

constexpr int StreamKindOlder = 3;
constexpr int StreamKindMain = 7;
constexpr int StreamKindSub = 8;
constexpr quint32 CapabilitySubStream = 0x02;
const QColor SurfaceGrey(100, 100, 100);

PagePreview* s_current = nullptr;

} // namespace

PreviewRunningFlags& previewRunningFlags()
{
    static PreviewRunningFlags flags;
    return flags;
}

PagePreview::PagePreview(quint8 PreviewRunningFlags::*flag)
    : m_flag(flag)
{
}

PagePreview::~PagePreview()
{
    // Keeps s_current from pointing at a destroyed object and the stream from outliving its owner.
    stop();
}

PreviewStreamChoice PagePreview::streamChoice(
    int deviceKind, const KVChannelStatusEntry* table, int tableCount, int channel, bool tableRuleOnEveryKind)
{
    PreviewStreamChoice choice;
    if (deviceKind != 3 && !tableRuleOnEveryKind) {
        choice.streamKind = StreamKindOlder;
        choice.subStream = 1;
        return choice;
    }
    const bool inTable = table && channel >= 0 && channel < tableCount;
    // A channel outside an existing table gets the main stream: with 16 entries and channel 20,
    // sub is false, giving kind 7 and subStream 0.
    const bool sub = !table || (inTable && (table[channel].capabilities & CapabilitySubStream));
    choice.streamKind = sub ? StreamKindSub : StreamKindMain;
    choice.subStream = sub ? 1 : 0;
    return choice;
}

bool PagePreview::start(KVAdapterHandle connection, int channel, PreviewStreamChoice choice, QObject* receiver,
    QWidget* surface, KVDrawCallback callback, void* user)
{
    // A start while running returns true but ignores its arguments; switching to another channel
    // needs a stop first.
    if (!connection || m_running)
        return m_running;
    if (s_current && s_current != this) {
        // stop clears s_current, so the pointer is kept for the handler, which then finds the
        // other preview no longer running.
        PagePreview* other = s_current;
        other->stop();
        if (other->m_stoppedByAnother)
            other->m_stoppedByAnother();
    }
    PreviewRequest request;
    std::memset(&request, 0, sizeof(request));
    request.channel = channel;
    request.subStream = quint8(choice.subStream);
    request.option8 = 0;
    request.option12 = 1;
    request.receiver = receiver;
    request.context = receiver;
    request.streamKind = choice.streamKind;
    PreviewWindow window;
    std::memset(&window, 0, sizeof(window));
    window.window = surface;
    m_handle = QKVAdapterStartPreview(connection, &request, &window);
    // No running state has been set yet, so a refusal leaves this preview stopped; another one
    // stopped above is not restarted.
    if (!m_handle)
        return false;
    m_connection = connection;
    m_channel = channel;
    m_running = true;
    previewRunningFlags().*m_flag = 1;
    s_current = this;
    // port() derives its value from m_handle, so the callback can be registered only after the
    // stream has opened.
    if (callback)
        QKVAdapterPlayRegisterDrawFun(connection, port(), callback, user, surface);
    return true;
}

int PagePreview::stop()
{
    if (!m_running)
        return 0;
    // The library waits here for a callback in flight: the caller holds none of the locks the
    // callback takes.
    const int result = QKVAdapterStopPreview(m_connection, m_handle);
    // The state is cleared whatever the library returned, so a second stop does not pass it the
    // same handle again.
    m_running = false;
    m_handle = nullptr;
    m_channel = -1;
    previewRunningFlags().*m_flag = 0;
    if (s_current == this)
        s_current = nullptr;
    return result;
}

int PagePreview::port() const
{
    return m_handle ? kvAdapterHandleId(m_handle) : 0;
}

void PagePreview::repaint() const
{
    if (m_running)
        QKVAdapterPlayNSynchroRePaint(m_connection, port());
}

bool PagePreview::paintSurface() const
{
    return m_running && QKVAdapterPlayNSynchroRePaint(m_connection, port()) != 0;
}

PagePreview* PagePreview::current()
{
    return s_current;
}

PreviewSurface::PreviewSurface(QWidget* parent, const PagePreview* preview)
    : QWidget(parent)
    , m_pPreview(preview)
{
    prepare(this);
}

void PreviewSurface::prepare(QWidget* surface)
{
    surface->setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette grey = surface->palette();
    grey.setColor(QPalette::Window, SurfaceGrey);
    grey.setColor(QPalette::WindowText, Qt::black);
    surface->setPalette(grey);
    surface->setAutoFillBackground(true);
}

void PreviewSurface::paint(QWidget* surface, const PagePreview* preview)
{
    if (preview && preview->paintSurface())
        return;
    // WA_OpaquePaintEvent makes Qt rely on the paint event to cover the whole widget, hence the
    // fill of the full rectangle.
    QPainter painter(surface);
    painter.fillRect(surface->rect(), SurfaceGrey);
}

void PreviewSurface::paintEvent(QPaintEvent*)
{
    paint(this, m_pPreview);
}
