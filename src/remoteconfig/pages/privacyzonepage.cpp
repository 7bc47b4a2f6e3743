/*
 * Turns each channel's 108-byte record into mask rectangles that can be drawn, selected, cleared
 * and copied over a live preview, then back into a record. initPage has to come first, because it
 * sets the channel count, mask limit and frame size the rest depends on; loadParams then fills
 * m_items and starts the preview. showZones unpacks one record into the editable list and
 * storeZones packs that list into the record named by m_lastIndex, so edits must be stored before
 * another channel is shown. Edits stay in m_items until saveParams sends the whole set in one
 * request.
 */
#include "remoteconfig/pages/privacyzonepage.h"

#include "common/kvlanguage.h"
#include "platform/adapter/qkvosadapter.h"
#include "remoteconfig/common/copywidget.h"
#include "remoteconfig/common/pagepreview.h"
#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/frame/paramtracking.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/frame/remotesetwidget.h"
#include "remoteconfig/pages/olderchannelpage.h"
#include "widgets/kvcombobox.h"
#include "widgets/model_msghelper.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cstddef>
#include <cstring>

Q_LOGGING_CATEGORY(lcPrivacyPage, "orvik.remoteconfig.privacy")

namespace {

using namespace OlderChannelPage;

enum TextNumber {
    TextInfo = 422,
    TextSwitch = 423,
    TextClear = 424,
    TextNotEditable = 1744,
};

// Index of the context byte that says how many masks the recorder accepts; initPage reads zero as
// the full four.
constexpr int ByteMaskLimit = 177;
// Both offsets come from the record's layout: eight head bytes put the switch at 8, and the switch
// with its three reserved bytes puts the first slot at 12.
constexpr int OffsetSwitch = int(offsetof(PrivacyZoneItem, on));
constexpr int OffsetZones = int(offsetof(PrivacyZoneItem, zones));
constexpr int ZoneSize = int(sizeof(struct PrivacyZone));
constexpr int StatusConnected = 2;
constexpr quint32 CapabilityMasks = 0x40;
// In preview pixels, and compared with a strict greater-than: a move of 3 is still a click, a move
// of 4 starts a mask.
constexpr int DragThreshold = 3;

// Byte position of a slot's field inside a channel's record. For the width (16 bytes into a slot)
// of slot 2 this is 12 + 2 * 24 + 16 = 76.
int zoneOffset(int slot, int field)
{
    return OffsetZones + slot * ZoneSize + field;
}

} // namespace

void PrivacyZonePage::install()
{
    // PrivacyZone without the struct keyword is the page index here, not the slot type of the same
    // name.
    const auto previous = RemoteSetWidget::pageFactory(PrivacyZone);
    RemoteSetWidget::setPageFactory(PrivacyZone, [previous](RemoteSetWidget* frame) -> ParamDlg* {
        // One class serves every kind of recorder.
        Q_UNUSED(previous);
        return new PrivacyZonePage(frame);
    });
}

bool PrivacyZonePage::privacyPreviewRunning()
{
    // m_pagePreview is constructed with a pointer to this same flag, so the answer needs no page
    // instance.
    return previewRunningFlags().privacyZone != 0;
}

// Builds the widgets and their layout only. The lists stay empty and the buttons unconnected until
// initPage runs.
PrivacyZonePage::PrivacyZonePage(QWidget* parent)
    : ParamDlg(parent)
{
    setObjectName(QStringLiteral("pageWidget"));
    m_pInfoLabel->setText(text(TextInfo));

    auto* channelLabel = new QLabel(text(TextChannel), this);
    channelLabel->setFixedSize(60, 23);
    m_pChannelList = new KvComboBox(this);
    m_pChannelList->setFixedSize(132, 23);
    m_pCopyButton = new QPushButton(text(TextCopy), this);
    m_pCopyButton->setFixedSize(140, 23);
    m_pSwitch = new ParamTracking::CheckBox(this);
    m_pSwitch->setText(text(TextSwitch));
    m_pSwitch->setFixedSize(120, 32);
    m_pClearButton = new QPushButton(text(TextClear), this);
    m_pClearButton->setFixedSize(140, 23);
    auto* surface = new PreviewSurface(this, &m_pagePreview);
    surface->setFixedSize(PreviewWidth, PreviewHeight);
    m_pPreview = surface;
    // Mouse input on the preview reaches eventFilter this way, which is where masks are drawn and
    // selected.
    m_pPreview->installEventFilter(this);

    auto* channelRow = new QHBoxLayout;
    channelRow->setContentsMargins(0, 0, 0, 0);
    channelRow->setSpacing(0);
    channelRow->addSpacing(48);
    channelRow->addWidget(channelLabel);
    channelRow->addSpacing(30);
    channelRow->addWidget(m_pChannelList);
    channelRow->addSpacing(30);
    channelRow->addWidget(m_pCopyButton);
    channelRow->addStretch();
    auto* switchRow = new QHBoxLayout;
    switchRow->setContentsMargins(0, 0, 0, 0);
    switchRow->setSpacing(0);
    switchRow->addSpacing(48);
    switchRow->addWidget(m_pSwitch);
    switchRow->addSpacing(137);
    switchRow->addWidget(m_pClearButton);
    switchRow->addStretch();
    auto* previewRow = new QHBoxLayout;
    previewRow->setContentsMargins(0, 0, 0, 0);
    previewRow->setSpacing(0);
    previewRow->addSpacing(48);
    previewRow->addWidget(m_pPreview);
    previewRow->addStretch();

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(0);
    page->addSpacing(6);
    page->addWidget(m_pInfoLabel);
    page->addSpacing(30);
    page->addLayout(channelRow);
    page->addSpacing(6);
    page->addLayout(switchRow);
    page->addLayout(previewRow);
    page->addStretch();

    // Sender and receiver are the same object, so the slot runs directly inside the emit:
    // loadParams has already tried to start the preview when it returns.
    connect(this, &PrivacyZonePage::previewRequest, this, &PrivacyZonePage::doPreview);
}

PrivacyZonePage::~PrivacyZonePage()
{
    // No draw callback may reach the page once it is gone: the stop waits for one in flight.
    stopPreview();
    // The popup is created without a parent, so no other widget deletes it. The QPointer is null
    // if it is already gone, and deleting null does nothing.
    delete m_pCopy.data();
}

// Takes the recorder's limits from the context and prepares the channel list. Without a context
// the channel count keeps its value and four masks are allowed. It may run again: the connections
// are unique, so a slot is not called twice for one signal.
void PrivacyZonePage::initPage()
{
    m_channelCount = m_pContext ? m_pContext->byte(ByteChannelCount) : m_channelCount;
    const int limit = m_pContext ? m_pContext->byte(ByteMaskLimit) : 0;
    // A record holds four slots: a larger limit cannot be stored.
    m_limit = limit == 0 ? SlotsPerItem : qMin(limit, SlotsPerItem);
    // The frame size is the coordinate system of the stored rectangles. Both directions of the
    // conversion use it, so it must be set before a record is shown or stored.
    if (m_deviceKind == 4) {
        m_frameWidth = 1280;
        m_frameHeight = 720;
    } else {
        m_frameWidth = 704;
        m_frameHeight = 576;
    }
    // The two halves of the editable mask: -1 sets all 32 bits of each, so channels 0 to 63 count
    // as editable until a load narrows them.
    m_pageValue1 = -1;
    m_pageValue2 = -1;
    {
        // On a repeated call the list is already connected, and filling it unblocked would run the
        // channel change slot halfway through.
        const QSignalBlocker blocker(m_pChannelList);
        fillChannelList(m_pChannelList, m_pContext, m_channelCount, false);
        m_pChannelList->setCurrentIndex(m_channelCount > 0 ? 0 : -1);
    }
    connect(m_pChannelList, &QComboBox::currentIndexChanged, this, &PrivacyZonePage::OnCbnSelchangeComboCh,
        Qt::UniqueConnection);
    connect(m_pCopyButton, &QPushButton::clicked, this, &PrivacyZonePage::copyWindows, Qt::UniqueConnection);
    connect(
        m_pClearButton, &QPushButton::clicked, this, &PrivacyZonePage::clearMaskZone, Qt::UniqueConnection);
}

qint64 PrivacyZonePage::editableMask() const
{
    // Each half passes through quint32 first, otherwise a negative low half would spread its sign
    // into the high one. With a low half of -1 and a high half of 0 the result is 0xFFFFFFFF,
    // channels 0 to 31.
    return qint64((quint64(quint32(m_pageValue2)) << 32) | quint32(m_pageValue1));
}

bool PrivacyZonePage::editable(int channel) const
{
    // The range is tested before the shift, because shifting a 64-bit value by 64 or more is
    // undefined. A channel past 63 is therefore never editable.
    return channel >= 0 && channel < 64 && (quint64(editableMask()) >> channel) & 1u;
}

// List rows and channels differ once unconnected channels are left out: with channels 0 and 2
// listed, row 1 is channel 2. The channel is kept as the row's data, and a row without a number
// there stands for itself. A row outside the list gives -1.
int PrivacyZonePage::channelOfIndex(int index) const
{
    if (index < 0 || index >= m_pChannelList->count())
        return -1;
    bool ok = false;
    const int channel = m_pChannelList->itemData(index).toInt(&ok);
    return ok ? channel : index;
}

// Scales to the device frame and drops the fraction. On a 704-wide frame, x = 101 becomes 704 *
// 101 / 550 = 129.28, stored as 129, which converts back to 100.78. This loss is why storeZones
// leaves unedited records alone.
QRect PrivacyZonePage::toDevice(const QRectF& r) const
{
    return QRect(int(m_frameWidth * r.left() / PreviewWidth), int(m_frameHeight * r.top() / PreviewHeight),
        int(m_frameWidth * r.width() / PreviewWidth), int(m_frameHeight * r.height() / PreviewHeight));
}

QRectF PrivacyZonePage::toWidget(const QRect& r) const
{
    const double sx = PreviewWidth / double(float(m_frameWidth));
    const double sy = PreviewHeight / double(float(m_frameHeight));
    return QRectF(sx * r.x(), sy * r.y(), sx * r.width(), sy * r.height());
}

QList<ZoneRect> PrivacyZonePage::zones() const
{
    QMutexLocker locker(&m_zoneMutex);
    return m_zones;
}

// Copies one record into the page passed as user. A record's position in m_items is later used as
// its channel number, so the records have to arrive in channel order.
void PrivacyZonePage::itemCallback(const void* record, void* user)
{
    auto* page = static_cast<PrivacyZonePage*>(user);
    if (page && record)
        page->m_items.emplace_back(static_cast<const char*>(record), ItemSize);
}

// Writes the switch and the masks on screen into the record of the channel last shown. It goes by
// m_lastIndex and not by the list's selection, which may already have moved on to the next
// channel.
void PrivacyZonePage::storeZones()
{
    const int channel = channelOfIndex(m_lastIndex);
    if (channel < 0 || channel >= int(m_items.size()))
        return;
    QByteArray& item = m_items[size_t(channel)];
    const bool on = m_pSwitch->isChecked();
    const QList<ZoneRect> shown = zones();
    QList<QRectF> rects;
    for (const ZoneRect& zone : shown)
        rects.append(zone.rect);
    // Compares with what showZones last displayed. Selection is not part of the comparison, so
    // merely clicking a mask does not rewrite the record.
    if (on == m_shownSwitch && rects == m_shownRects)
        return;
    RecordFields::setU8(item, OffsetSwitch, on ? 1 : 0);
    for (int slot = 0; slot < SlotsPerItem; ++slot) {
        // The slot size is written for empty slots as well, so each of the four carries it after a
        // store.
        RecordFields::setI32(item, zoneOffset(slot, offsetof(struct PrivacyZone, size)), ZoneSize);
        if (slot < shown.size()) {
            const QRect device = toDevice(shown.at(slot).rect);
            // A slot is marked as filled only while the switch is on. With it off, the rectangle's
            // numbers are still written but the slot reads back as empty.
            RecordFields::setI32(item, zoneOffset(slot, offsetof(struct PrivacyZone, valid)), on ? 1 : 0);
            RecordFields::setI32(item, zoneOffset(slot, offsetof(struct PrivacyZone, left)), device.x());
            RecordFields::setI32(item, zoneOffset(slot, offsetof(struct PrivacyZone, top)), device.y());
            RecordFields::setI32(item, zoneOffset(slot, offsetof(struct PrivacyZone, width)), device.width());
            RecordFields::setI32(
                item, zoneOffset(slot, offsetof(struct PrivacyZone, height)), device.height());
        } else {
            // Clearing this flag is enough to empty the slot; its old rectangle stays in the
            // record and showZones does not read it.
            RecordFields::setI32(item, zoneOffset(slot, offsetof(struct PrivacyZone, valid)), 0);
        }
    }
}

// Replaces the edited masks with those of the given row's record and makes that row the one
// storeZones writes to. Masks not stored before the call are lost. A row without a record gives an
// empty mask list and leaves the switch as it is.
void PrivacyZonePage::showZones(int index)
{
    const int channel = channelOfIndex(index);
    QList<ZoneRect> shown;
    if (channel >= 0 && channel < int(m_items.size())) {
        const QByteArray& item = m_items[size_t(channel)];
        m_pSwitch->setChecked(RecordFields::u8(item, OffsetSwitch) != 0);
        for (int slot = 0; slot < SlotsPerItem && shown.size() < SlotsPerItem; ++slot) {
            // The first empty slot ends the list, so filled slots have to be contiguous from slot
            // 0. storeZones keeps to this by writing the masks in list order.
            if (RecordFields::i32(item, zoneOffset(slot, offsetof(struct PrivacyZone, valid))) == 0)
                break;
            // In floating point: a recorder's corner plus size may lie beyond any int.
            const auto field
                = [&](size_t at) { return double(RecordFields::i32(item, zoneOffset(slot, int(at)))); };
            const double sx = PreviewWidth / double(float(m_frameWidth));
            const double sy = PreviewHeight / double(float(m_frameHeight));
            // Masks read from a record start out selected, unlike freshly drawn ones, so the clear
            // button removes them unless they are clicked first.
            shown.append(ZoneRect { QRectF(sx * field(offsetof(struct PrivacyZone, left)),
                                        sy * field(offsetof(struct PrivacyZone, top)),
                                        sx * field(offsetof(struct PrivacyZone, width)),
                                        sy * field(offsetof(struct PrivacyZone, height))),
                true });
        }
    }
    // The state storeZones later compares with, to tell whether the user changed anything.
    m_shownSwitch = m_pSwitch->isChecked();
    m_shownRects.clear();
    for (const ZoneRect& zone : std::as_const(shown))
        m_shownRects.append(zone.rect);
    {
        // The list is built before the lock is taken, so the render thread waits for no more than
        // the assignment.
        QMutexLocker locker(&m_zoneMutex);
        m_zones = shown;
    }
    m_lastIndex = index;
    requestRepaint();
}

int PrivacyZonePage::loadParams()
{
    // The callback appends the items; a refused query gives back the last good load's.
    std::vector<QByteArray> previous;
    // Leaves m_items empty for the callback to append to. If the query fails, swapping back also
    // discards records that had already arrived.
    previous.swap(m_items);
    const ParamSelector selector { sizeof(ParamSelector), 0xFFFFFFFFu };
    // m_items is read further down without waiting, so the callbacks must have run by the time
    // this returns.
    const int result = ParamRequests::queryAsync(
        m_handle, ParamIdPrivacyZone, &selector, 0, nullptr, ItemSize, itemCallback, this);
    if (result != 0) {
        m_items.swap(previous);
        setEnabled(false);
        return result;
    }
    // For this kind the list holds connected channels only and is rebuilt on each load, while the
    // mask marks those whose capabilities allow privacy masks.
    if (m_deviceKind == 3) {
        const QSignalBlocker blocker(m_pChannelList);
        // Has to be read before the list is cleared, since the row is translated to a channel
        // through the list. With nothing shown yet, channel 0 is preferred.
        const int remembered = qMax(0, channelOfIndex(m_lastIndex));
        m_pChannelList->clear();
        quint64 mask = 0;
        for (int channel = 0; channel < m_channelCount && channel < m_channelStatusCount; ++channel) {
            const KVChannelStatusEntry* entry = m_pChannelStatus ? m_pChannelStatus + channel : nullptr;
            if (!entry || entry->connectionState != StatusConnected)
                continue;
            m_pChannelList->addItem(text(TextChannelItem) + QString::number(channel + 1), channel);
            if ((entry->capabilities & CapabilityMasks) && channel < 64)
                mask |= quint64(1) << channel;
        }
        // The 64-bit mask is split over two ints: channel 33 sets bit 1 of the upper half, so
        // m_pageValue2 becomes 2. editableMask joins them again.
        m_pageValue1 = int(quint32(mask));
        m_pageValue2 = int(quint32(mask >> 32));
        int chosen = -1;
        // Selects the channel shown before if it is still editable, otherwise the first editable
        // one. With channels 1, 4 and 6 editable and 4 remembered, row 0 is taken first, then
        // replaced by row 1, where the loop stops. If none is editable the selection is -1.
        for (int i = 0; i < m_pChannelList->count(); ++i) {
            const int channel = channelOfIndex(i);
            if (editable(channel) && (chosen < 0 || channel == remembered))
                chosen = i;
            if (chosen >= 0 && channelOfIndex(chosen) == remembered)
                break;
        }
        m_lastIndex = chosen;
        qCDebug(lcPrivacyPage) << "m_nPreSel" << m_lastIndex;
        // The signals are still blocked here, so this does not start the channel change slot;
        // showZones is called below instead.
        m_pChannelList->setCurrentIndex(m_lastIndex);
    } else {
        m_pageValue1 = -1;
        m_pageValue2 = -1;
        if (m_lastIndex == -1)
            m_lastIndex = 0;
    }
    if (!m_items.empty())
        showZones(m_lastIndex);
    paramTrackingState().tracking = 1;
    Q_EMIT previewRequest();
    setEnabled(true);
    return 0;
}

int PrivacyZonePage::saveParams()
{
    // The request carries one record for each channel, so nothing is sent unless the last load
    // delivered exactly that many.
    if (int(m_items.size()) != m_channelCount)
        return 1;
    storeZones();
    // Reads the stored record back, so the page shows the rounded positions the recorder gets and
    // compares later edits with those.
    showZones(m_lastIndex);
    QByteArray items;
    // The records go out as one contiguous block: 16 channels make 16 * 108 = 1728 bytes. The
    // request below is given the number of records, not of bytes.
    items.reserve(qsizetype(ItemSize) * qsizetype(m_items.size()));
    for (const QByteArray& item : m_items)
        items.append(item);
    const int result
        = ParamRequests::set(m_handle, ParamIdPrivacyZone, nullptr, items.constData(), int(m_items.size()));
    qCDebug(lcPrivacyPage) << "ret =" << result;
    // Runs whether or not the request succeeded. After a failure the edits remain in m_items and
    // can be sent again.
    showZones(m_pChannelList->currentIndex());
    return result;
}

void PrivacyZonePage::OnCbnSelchangeComboCh()
{
    if (m_items.empty())
        return;
    const int index = m_pChannelList->currentIndex();
    const int channel = channelOfIndex(index);
    // A channel that cannot have masks is refused: the list returns to the previous row, with
    // signals blocked so that this slot does not call itself, and a message names the channel
    // counted from 1.
    if (m_deviceKind == 3 && !editable(channel)) {
        {
            const QSignalBlocker blocker(m_pChannelList);
            m_pChannelList->setCurrentIndex(m_lastIndex);
        }
        if (Model_MsgHelper* messages = Model_MsgHelper::instance())
            messages->showMessage(text(TextChannelItem) + QString::number(channel + 1) + QLatin1Char(' ')
                + text(TextNotEditable));
        return;
    }
    // doPreview does nothing while a preview runs, so the old one must stop first. storeZones then
    // still sees the previous row in m_lastIndex, and showZones moves it on; swapping those two
    // would lose the edits.
    stopPreview();
    doPreview();
    storeZones();
    showZones(index);
}

// Starts the preview of the selected channel, or does nothing if one is running, there is no
// device handle or no channel is selected. The page itself is handed over as the callback's user
// pointer, so the preview must be stopped before the page is destroyed.
void PrivacyZonePage::doPreview()
{
    if (m_pagePreview.running() || !m_handle)
        return;
    const int channel = channelOfIndex(m_pChannelList->currentIndex());
    if (channel < 0)
        return;
    m_previewChannel = channel;
    const PreviewStreamChoice choice
        = PagePreview::streamChoice(m_deviceKind, m_pChannelStatus, m_channelStatusCount, channel);
    m_pagePreview.start(m_handle, channel, choice, this, m_pPreview, drawCallback, this);
}

int PrivacyZonePage::resumePreview()
{
    if (m_pagePreview.running())
        return 0;
    doPreview();
    return m_pagePreview.running() ? 0 : 1;
}

void PrivacyZonePage::stopPreview()
{
    // No mask mutex is held here: the stop waits for a callback that may be taking one.
    m_lastStopResult = m_pagePreview.stop();
    m_pPreview->update();
}

void PrivacyZonePage::requestRepaint()
{
    m_pagePreview.repaint();
}

void PrivacyZonePage::postChange()
{
    // The event queue takes ownership of the event and deletes it after delivery, which happens
    // later from the event loop and not inside this call.
    QCoreApplication::postEvent(this, new ParamTracking::ParamChangedEvent);
}

// Turns mouse input on the preview into edits: a press on a mask toggles its selection, a press
// elsewhere starts a rubber band, and releasing after a real drag adds a mask. It returns false
// for the preview, so the widget still handles the events itself.
bool PrivacyZonePage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_pPreview)
        return ParamDlg::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const QPoint point = static_cast<QMouseEvent*>(event)->position().toPoint();
        bool toggled = false;
        int count = 0;
        {
            QMutexLocker locker(&m_zoneMutex);
            count = int(m_zones.size());
            for (ZoneRect& zone : m_zones) {
                const QRectF& r = zone.rect;
                // The edges belong to the mask. Where masks overlap, the first in the list is the
                // one toggled.
                if (point.x() >= r.left() && point.x() <= r.right() && point.y() >= r.top()
                    && point.y() <= r.bottom()) {
                    zone.selected = !zone.selected;
                    toggled = true;
                    break;
                }
            }
        }
        if (toggled) {
            postChange();
            requestRepaint();
            break;
        }
        // With the list full no band starts, so the moves and the release that follow add nothing.
        if (count < m_limit) {
            QMutexLocker locker(&m_bandMutex);
            m_bandStart = point;
            m_bandCurrent = point;
            m_drawing = true;
        }
        break;
    }
    case QEvent::MouseMove: {
        const QPoint point = static_cast<QMouseEvent*>(event)->position().toPoint();
        bool changed = false;
        {
            QMutexLocker locker(&m_bandMutex);
            // The threshold applies until the drag has begun. After that each move counts, so the
            // band can shrink again to less than the threshold.
            if (m_drawing
                && (m_moved || qAbs(point.x() - m_bandStart.x()) > DragThreshold
                    || qAbs(point.y() - m_bandStart.y()) > DragThreshold)) {
                // The widget keeps receiving moves outside its area while a button is held;
                // clamping keeps the mask within the picture.
                m_bandCurrent = QPoint(
                    qBound(0, point.x(), m_pPreview->width()), qBound(0, point.y(), m_pPreview->height()));
                changed = true;
            }
        }
        if (changed) {
            m_moved = true;
            postChange();
            requestRepaint();
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        QPoint start;
        QPoint current;
        bool drew = false;
        {
            // The band is copied out and ended under its own mutex, which is released before the
            // zone mutex is taken below. A press without a real drag leaves drew false and adds no
            // mask.
            QMutexLocker locker(&m_bandMutex);
            drew = m_drawing && m_moved;
            start = m_bandStart;
            current = m_bandCurrent;
            m_drawing = false;
        }
        m_moved = false;
        if (drew) {
            // Makes the rectangle independent of the drag's direction: from (200, 150) to (120,
            // 90) gives the corner (120, 90) and a size of 80 by 60.
            const QRectF rect(qMin(start.x(), current.x()), qMin(start.y(), current.y()),
                qAbs(current.x() - start.x()), qAbs(current.y() - start.y()));
            QMutexLocker locker(&m_zoneMutex);
            // The limit may have been reached meanwhile (a load): a mask past it is not kept.
            if (m_zones.size() < m_limit)
                m_zones.append(ZoneRect { rect, false });
        }
        requestRepaint();
        break;
    }
    default:
        break;
    }
    return false;
}

// Removes the selected masks from the list only; the record changes at the next storeZones. The
// remaining masks keep their order and move up into the freed slots then.
void PrivacyZonePage::clearMaskZone()
{
    int removed = 0;
    {
        QMutexLocker locker(&m_zoneMutex);
        for (auto it = m_zones.begin(); it != m_zones.end();) {
            if (it->selected) {
                it = m_zones.erase(it);
                ++removed;
            } else {
                ++it;
            }
        }
    }
    // One change event for each removed mask, posted after the lock is released; with nothing
    // selected none is posted.
    for (int i = 0; i < removed; ++i)
        postChange();
    requestRepaint();
}

void PrivacyZonePage::drawCallback(
    QPainter* dc, int /*width*/, int /*height*/, void* user, int /*left*/, int /*top*/)
{
    if (dc && user)
        static_cast<PrivacyZonePage*>(user)->drawOverlay(dc);
}

// Render thread: the masks under the zone mutex, then the band under the band mutex.
void PrivacyZonePage::drawOverlay(QPainter* painter)
{
    painter->save();
    // An alpha of 50 out of 255 tints the masked area and leaves the video visible beneath it.
    const QColor fill(255, 0, 0, 50);
    {
        QMutexLocker locker(&m_zoneMutex);
        for (const ZoneRect& zone : std::as_const(m_zones)) {
            const QRect r(
                int(zone.rect.x()), int(zone.rect.y()), int(zone.rect.width()), int(zone.rect.height()));
            // An unselected mask gets a fully transparent pen, so the yellow outline marks
            // selected masks only.
            painter->setPen(QPen(zone.selected ? QColor(255, 255, 0, 255) : QColor(255, 255, 0, 0), 1));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(r);
            painter->fillRect(r, fill);
        }
    }
    {
        QMutexLocker locker(&m_bandMutex);
        // From the press until the threshold is passed both points are equal, so the band has no
        // area and nothing is painted.
        if (m_drawing) {
            const QRect band(qMin(m_bandStart.x(), m_bandCurrent.x()),
                qMin(m_bandStart.y(), m_bandCurrent.y()), qAbs(m_bandCurrent.x() - m_bandStart.x()),
                qAbs(m_bandCurrent.y() - m_bandStart.y()));
            painter->fillRect(band, fill);
        }
    }
    painter->restore();
}

// Opens the popup for choosing target channels. It needs a complete load, and a popup from an
// earlier click is deleted first, so there is one at a time.
void PrivacyZonePage::copyWindows()
{
    if (m_channelCount <= 0 || int(m_items.size()) != m_channelCount)
        return;
    delete m_pCopy.data();
    m_pCopy = new CopyWidget(nullptr, m_channelCount, 0, editableMask());
    m_pCopy->move(m_pCopyButton->mapToGlobal(QPoint(0, m_pCopyButton->height())));
    m_pCopy->show();
    const int shown = channelOfIndex(m_pChannelList->currentIndex());
    if (shown >= 0 && shown < CopyWidget::MaxChannels && m_pCopy->channelBoxes[size_t(shown)]) {
        // The channel being copied from is ticked and locked. It therefore appears among the
        // chosen channels, and the copy loop skips it.
        m_pCopy->channelBoxes[size_t(shown)]->setChecked(true);
        m_pCopy->channelBoxes[size_t(shown)]->setEnabled(false);
    }
    connect(m_pCopy->okButton, &QPushButton::clicked, this, &PrivacyZonePage::clickCopyButtonOk);
}

// Copies the shown channel's switch and masks to the ticked channels. This changes the records in
// memory; the recorder gets them with the next saveParams.
void PrivacyZonePage::clickCopyButtonOk()
{
    if (!m_pCopy)
        return;
    m_pCopy->copyMask = 0;
    QList<int> chosen;
    for (int channel = 0; channel < m_pCopy->channelCount; ++channel) {
        QCheckBox* box = m_pCopy->channelBoxes[size_t(channel)];
        if (box && box->isChecked()) {
            chosen.append(channel);
            // copyMask takes channels 0 to 31 only, while the copying goes by the chosen list: a
            // ticked channel 35 is missing from the mask but still receives the masks.
            if (channel < 32)
                m_pCopy->copyMask |= 1 << channel;
        }
    }
    if (!chosen.isEmpty())
        postChange();
    // Stores the edits on screen first, so the copies include changes not yet saved.
    storeZones();
    const int shown = channelOfIndex(m_lastIndex);
    if (shown >= 0 && shown < int(m_items.size())) {
        const QByteArray& from = m_items[size_t(shown)];
        for (int channel : std::as_const(chosen)) {
            if (channel == shown || channel >= int(m_items.size()))
                continue;
            QByteArray& to = m_items[size_t(channel)];
            // Only the switch and the four slots are taken over; the target keeps its own head and
            // reserved bytes. The slots are 96 bytes replaced by 96, so the record stays 108 bytes
            // long.
            to[OffsetSwitch] = from.at(OffsetSwitch);
            to.replace(OffsetZones, SlotsPerItem * ZoneSize, from.mid(OffsetZones, SlotsPerItem * ZoneSize));
        }
    }
    m_pCopy->close();
}
