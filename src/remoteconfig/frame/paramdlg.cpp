/*
 * Implements what the configuration pages share: reading single bytes of the device-information
 * record, taking over the dialog's context and turning a reported edit into a dirty mark.
 * setDeviceContext copies the handle, kind and schedule layout into the page, so those copies do
 * not follow later changes of the context, while the rights checks read the record through the
 * pointer each time. customEvent receives ParamChangedEvent, sets the page's dirty byte and passes
 * the news up to the dialog body.
 */
#include "remoteconfig/frame/paramdlg.h"

#include "platform/adapter/qkvosadapter.h"
#include "remoteconfig/frame/paramtracking.h"

#include <QApplication>
#include <QLabel>

#include <cstring>

namespace {

constexpr int ByteDeviceKind = 5;
constexpr int ByteAccountRights = 120;
constexpr int ByteChannelCount = 166;
constexpr int ByteNewUserList = 173;
constexpr int ByteScheduleLayout = 234;

} // namespace

int remoteDeviceKind(const KVDeviceInfo& info)
{
    // Only the low four bits count, and only 3 and 4 are kept: a byte of 0x13 gives 3, a byte of
    // 0x05 gives 0.
    const int kind = deviceInfoByte(info, ByteDeviceKind) & 0x0F;
    return (kind == 3 || kind == 4) ? kind : 0;
}

quint8 deviceInfoByte(const KVDeviceInfo& info, int offset)
{
    if (offset < 0 || offset >= int(sizeof(KVDeviceInfo)))
        return 0;
    return reinterpret_cast<const quint8*>(&info)[offset];
}

bool pageLoopOpen(const QWidget* frame)
{
    const QWidget* modal = QApplication::activeModalWidget();
    // With a null frame any modal window counts. Otherwise the window that holds the frame is left
    // out, because the configuration dialog is itself modal while it runs.
    return modal && (!frame || modal != frame->window());
}

void RemoteDeviceContext::clearPassword()
{
    password.fill(QChar(0));
    password.clear();
}

ParamDlg::ParamDlg(QWidget* parent)
    : Widget_DialogBase(parent)
{
    hide();
    m_pInfoLabel = new QLabel(this);
    m_pInfoLabel->setObjectName(QStringLiteral("info"));
    m_pInfoLabel->setFixedSize(560, 50);
    m_pInfoLabel->setWordWrap(true);
}

ParamDlg::~ParamDlg()
{
    m_channelCount = 0;
    m_handle = nullptr;
}

void ParamDlg::setDeviceContext(RemoteDeviceContext* context)
{
    m_pContext = context;
    if (!context)
        return;
    m_deviceKind = remoteDeviceKind(context->info);
    m_scheduleLayout = context->byte(ByteScheduleLayout);
    m_handle = context->handle;
    // A count set before this call is kept; the record's byte is taken only when the count is
    // still 0.
    if (m_channelCount == 0)
        m_channelCount = context->byte(ByteChannelCount);
}

bool ParamDlg::configurationAllowed() const
{
    return m_pContext && (m_pContext->byte(ByteAccountRights) & 0x01);
}

bool ParamDlg::hasNewUserList() const
{
    return m_pContext && m_pContext->byte(ByteNewUserList) != 0;
}

QString ParamDlg::title() const
{
    const QString text = m_pInfoLabel ? m_pInfoLabel->text() : QString();
    const int colon = text.indexOf(QLatin1Char(':'));
    // An info text of "Network: settings" gives "Network"; a text without a colon is returned
    // whole.
    return colon < 0 ? text : text.left(colon);
}

void ParamDlg::customEvent(QEvent* event)
{
    if (event->type() != ParamTracking::ParamChangedEventType) {
        Widget_DialogBase::customEvent(event);
        return;
    }
    // setDirty ignores the index -1, so a page that was never given an index marks nothing but
    // still notifies the body.
    paramTrackingState().setDirty(m_pageIndex, true);
    ParamTracking::reportPageDirty(this);
}

namespace ParamRequests {

int query(KVAdapterHandle handle, int paramId, const ParamSelector* selector, void* header, int headerSize,
    void* items, int itemSize, int itemCount)
{
    ParamRequest request;
    // Zeroing first means that a field not assigned below goes out as zero and not as leftover
    // stack contents.
    std::memset(&request, 0, sizeof(request));
    request.paramId = paramId;
    request.selector = selector;
    request.header = header;
    request.headerSize = headerSize;
    request.items = items;
    request.itemSize = itemSize;
    request.itemCount = itemCount;
    return QKVAdapterQueryParamEx(handle, &request);
}

int queryAsync(KVAdapterHandle handle, int paramId, const void* input, int headerSize,
    KVParamCallback headerCallback, int itemSize, KVParamCallback itemCallback, void* user)
{
    ParamAsyncRequest request;
    std::memset(&request, 0, sizeof(request));
    request.paramId = paramId;
    request.input = input;
    request.headerSize = headerSize;
    request.headerCallback = headerCallback;
    request.itemSize = itemSize;
    request.itemCallback = itemCallback;
    request.user = user;
    return QKVAdapterQueryParam(handle, &request);
}

int set(KVAdapterHandle handle, int paramId, const void* header, const void* items, int itemCount)
{
    ParamSetRequest request;
    std::memset(&request, 0, sizeof(request));
    request.paramId = paramId;
    request.header = header;
    request.items = items;
    request.itemCount = itemCount;
    return QKVAdapterSetParam(handle, &request);
}

} // namespace ParamRequests
