/*
 * Shows one channel's rules and rectangular areas over the live picture and writes the operator's
 * edits back. showRules() unpacks a record into per-rule bit masks, controls and an area table in
 * preview pixels; the list handlers and mouse events change that state, and storeRules() packs it
 * again. The GUI thread edits the table while the render thread paints it, so the table is reached
 * under m_areaLock and the drag corners under m_dragLock, and the two are not held together. A
 * record has to be shown before it is stored, because unedited areas go back from the bytes kept
 * at showing.
 */
#include "remoteconfig/nvrpages/oscpage.h"

#include "common/kvlanguage.h"
#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/frame/paramtracking.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/frame/remotesetwidget.h"
#include "remoteconfig/nvrpages/alarmpagecontrols.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cstdlib>

Q_LOGGING_CATEGORY(lcOscPage, "orvik.remoteconfig.osc")

namespace {

namespace R = OscChannelRecord;
using AlarmControls::selectEntry;
using AlarmControls::setBox;

// Numbers passed to KVLanguage::text() for the captions and list entries, so a changed value shows
// another string rather than failing to build.
enum TextNumber {
    TextInfo = 1409,
    TextRuleNumber = 1411,
    TextRuleSwitch = 1412,
    TextRuleType = 1413,
    TextObjectLeft = 1414,
    TextObjectRemoved = 1415,
    TextScene = 1416,
    TextScene0 = 1417,
    TextScene1 = 1418,
    TextAreas = 1784,
    TextArea = 1785,
};

const QColor AreaColour(0x00, 0x00, 0xFF);
const QColor MarkedColour(0xFF, 0x00, 0x00);
const QColor LabelColour(0x00, 0xFF, 0xFF);

QString text(int number)
{
    return KVLanguage::text(number);
}

// The style hint lets Qt fall back to a sans serif face where the named family is not installed.
QFont labelFont()
{
    QFont font(QStringLiteral("\u5B8B\u4F53"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(9);
    return font;
}

} // namespace

// Registers the factory through which the frame creates this page; a null frame gives a page with
// no channels.
void OSCPage::install()
{
    RemoteSetWidget::setPageFactory(OSC, [](RemoteSetWidget* frame) -> ParamDlg* {
        return new OSCPage(frame, frame ? frame->channelCount() : 0);
    });
}

OSCPage::OSCPage(QWidget* parent, int channelCount)
    : AnalyticsPageBase(parent, channelCount,
        PageKind { OSC, R::ParamId, R::Size, &PreviewRunningFlags::osc, TextInfo, false })
{
    QGroupBox* group = newRuleGroup();
    m_pRuleNumber = ruleNumberList(group, R::EditableRules);
    m_pRuleSwitch = offOnList(group);
    m_pRuleType = ruleList(group, { text(TextObjectLeft), text(TextObjectRemoved) });
    m_pScene = ruleList(group, { text(TextScene0), text(TextScene1) });
    QGridLayout* grid = ruleGrid(group,
        { { TextRuleNumber, m_pRuleNumber }, { TextRuleSwitch, m_pRuleSwitch }, { TextRuleType, m_pRuleType },
            { TextScene, m_pScene } });
    grid->addWidget(new QLabel(text(TextAreas), group), 4, 0, 1, 2);
    // Two boxes share a grid row below the caption in row 4: the fourth area (a = 3) lands in row
    // 5 + 3 / 2 = 6, column 1.
    for (int a = 0; a < AreasPerRule; ++a) {
        auto* box = new ParamTracking::CheckBox(group);
        box->setText(text(TextArea) + QString::number(a + 1));
        m_pAreaBoxes[size_t(a)] = box;
        grid->addWidget(box, 5 + a / 2, a % 2);
        // clicked is emitted for the operator's clicks but not for setChecked(), so ticking a box
        // from code does not come back through onAreaClicked().
        connect(box, &QCheckBox::clicked, this, &OSCPage::onAreaClicked);
    }
    setRuleGroup(group, grid);

    connect(m_pRuleNumber, &QComboBox::currentIndexChanged, this, &OSCPage::OnComboRuleNumberChanged);
    connect(m_pRuleSwitch, &QComboBox::currentIndexChanged, this, &OSCPage::OnComboRuleSwitchChanged);
    connect(m_pRuleType, &QComboBox::currentIndexChanged, this, &OSCPage::OnComboRuleTypeChanged);
    connect(m_pScene, &QComboBox::currentIndexChanged, this, &OSCPage::OnComboSceneChanged);
    connect(m_pClearButton, &QPushButton::clicked, this, &OSCPage::OnClickBtnClear);
}

OSCPage::~OSCPage()
{
    // The render thread paints from this page's table: no picture is drawn once it has stopped.
    m_preview.stop();
}

void OSCPage::initPage()
{
    AnalyticsPageBase::initPage();
    for (ParamTracking::ComboBox* list : { m_pRuleNumber, m_pRuleSwitch, m_pRuleType, m_pScene })
        selectEntry(list, 0);
}

// The base class does the loading and its result is returned unchanged; the log line needs at
// least one record, hence the test for an empty list.
int OSCPage::loadParams()
{
    const int result = AnalyticsPageBase::loadParams();
    if (!m_records.isEmpty())
        qCDebug(lcOscPage) << "QueryParam" << RecordFields::u16(m_records.first(), 48);
    return result;
}

int OSCPage::saveParams()
{
    const int result = AnalyticsPageBase::saveParams();
    if (!m_records.isEmpty())
        qCDebug(lcOscPage) << "SetParam" << RecordFields::u16(m_records.first(), 48);
    return result;
}

ParamTracking::CheckBox* OSCPage::areaBox(int area) const
{
    return area >= 0 && area < AreasPerRule ? m_pAreaBoxes[size_t(area)] : nullptr;
}

// Falls back to the first rule when the list has no selection (-1) or an index past the editable
// rules, so callers can use the result directly as an array index and bit number.
int OSCPage::ruleNumber() const
{
    const int r = m_pRuleNumber->currentIndex();
    return r >= 0 && r < R::EditableRules ? r : 0;
}

// Bit a stands for box a: with the first and third boxes ticked the mask is 1 + 4 = 5.
quint8 OSCPage::checkedAreas() const
{
    quint8 mask = 0;
    for (int a = 0; a < AreasPerRule; ++a)
        mask = withBit(mask, a, m_pAreaBoxes[size_t(a)]->isChecked());
    return mask;
}

quint8 OSCPage::areaByte(quint8 served) const
{
    // Bits past the area boxes go back as the recorder sent them.
    return quint8(AlarmControls::mergedMask(served, checkedAreas(), AlarmControls::lowBits(AreasPerRule)));
}

void OSCPage::showAreaBoxes(quint8 mask)
{
    for (int a = 0; a < AreasPerRule; ++a)
        setBox(m_pAreaBoxes[size_t(a)], bitOf(mask, a));
}

void OSCPage::showRules(const QByteArray& record)
{
    // The rule list starts again at rule 1, and its boxes with it, so that a later store writes
    // the boxes into the rule they were read from.
    selectEntry(m_pRuleNumber, 0);
    m_shownRule = 0;
    showAreaBoxes(RecordFields::u8(record, R::AreaEnable));
    m_switchMask = RecordFields::u8(record, R::SwitchMask);
    m_typeMask = RecordFields::u8(record, R::TypeMask);
    m_sceneMask = RecordFields::u8(record, R::SceneMask);
    // A drag still under way belongs to the record shown before; with m_drawing false, release()
    // stores nothing from it into the new one.
    m_drawing = false;
    m_moved = false;
    m_changePosted = false;
    // The edited bits and the kept slot bytes belong together: a clear bit means that storeRules()
    // may copy the slot from m_shownAreas, so both are renewed for each record shown.
    m_editedAreas = 0;
    m_shownAreas = record.mid(R::Areas, R::AreaCount * R::AreaSize);
    {
        QMutexLocker locker(&m_areaLock);
        m_areas.highlight.fill(0);
        m_areas.present.fill(0);
        for (int r = 0; r < Rules; ++r)
            m_areas.enabled[size_t(r)] = RecordFields::u8(record, R::AreaEnable + r);
        for (int i = 0; i < R::AreaCount; ++i) {
            const OscAreaSlot slot = OscAreaSlot::read(record, i);
            OscAreaSlot& entry = m_areas.areas[size_t(i)];
            // The slot is emptied first, so an area of the previous record cannot remain where
            // this record holds none; x1 == -1 is what the other methods test for an empty slot.
            entry = OscAreaSlot();
            if (!slot.holdsArea())
                continue;
            entry.x1
                = qint16(ReferenceFrame::toPreviewRounded(slot.x1, m_previewWidth, ReferenceFrame::Width));
            entry.y1
                = qint16(ReferenceFrame::toPreviewRounded(slot.y1, m_previewHeight, ReferenceFrame::Height));
            entry.x2
                = qint16(ReferenceFrame::toPreviewRounded(slot.x2, m_previewWidth, ReferenceFrame::Width));
            entry.y2
                = qint16(ReferenceFrame::toPreviewRounded(slot.y2, m_previewHeight, ReferenceFrame::Height));
            // Slots run rule by rule, four to a rule: slot 6 is rule index 6 / 4 = 1 and area bit
            // 6 % 4 = 2, the area labelled 2-3.
            m_areas.present[size_t(i / AreasPerRule)] |= quint8(1u << (i % AreasPerRule));
        }
        for (int r = 0; r < R::EditableRules; ++r)
            qCDebug(lcOscPage) << "SetChannelParam" << m_areas.present[size_t(r)];
    }
    selectEntry(m_pRuleSwitch, bitOf(m_switchMask, 0));
    selectEntry(m_pRuleType, bitOf(m_typeMask, 0));
    selectEntry(m_pScene, bitOf(m_sceneMask, 0));
    m_pRuleType->setEnabled(bitOf(m_switchMask, 0));
    m_pScene->setEnabled(bitOf(m_switchMask, 0));
}

// Writes the controls of the rule now chosen and the masks of the others. The other rules' area
// bytes are already in the record, since OnComboRuleNumberChanged() stores the boxes of a rule
// when it is left.
void OSCPage::storeRules(QByteArray& record)
{
    const int r = ruleNumber();
    m_switchMask = withBit(m_switchMask, r, m_pRuleSwitch->currentIndex() > 0);
    m_typeMask = withBit(m_typeMask, r, m_pRuleType->currentIndex() > 0);
    m_sceneMask = withBit(m_sceneMask, r, m_pScene->currentIndex() > 0);
    RecordFields::setU8(record, R::SwitchMask, m_switchMask);
    RecordFields::setU8(record, R::TypeMask, m_typeMask);
    RecordFields::setU8(record, R::SceneMask, m_sceneMask);
    RecordFields::setU8(record, R::AreaEnable + r, areaByte(RecordFields::u8(record, R::AreaEnable + r)));
    QMutexLocker locker(&m_areaLock);
    for (int i = 0; i < R::AreaCount; ++i) {
        const OscAreaSlot& entry = m_areas.areas[size_t(i)];
        // An area the operator left goes back as the record held it: converting it to preview
        // pixels and back would move it at every save. A slot that holds no area is written
        // empty.
        const bool edited = (m_editedAreas >> i) & 1u;
        // Three things allow the raw copy: the operator did not touch the slot, it holds an area,
        // and the kept bytes are complete. mid() returns fewer bytes for a short record, and then
        // the slot is converted from pixels instead.
        if (!edited && entry.x1 != -1 && m_shownAreas.size() == R::AreaCount * R::AreaSize) {
            record.replace(
                R::Areas + i * R::AreaSize, R::AreaSize, m_shownAreas.mid(i * R::AreaSize, R::AreaSize));
            continue;
        }
        OscAreaSlot slot;
        if (entry.x1 != -1) {
            slot.x1
                = qint16(ReferenceFrame::toReferenceRounded(entry.x1, m_previewWidth, ReferenceFrame::Width));
            slot.y1 = qint16(
                ReferenceFrame::toReferenceRounded(entry.y1, m_previewHeight, ReferenceFrame::Height));
            slot.x2
                = qint16(ReferenceFrame::toReferenceRounded(entry.x2, m_previewWidth, ReferenceFrame::Width));
            slot.y2 = qint16(
                ReferenceFrame::toReferenceRounded(entry.y2, m_previewHeight, ReferenceFrame::Height));
        }
        slot.write(record, i);
    }
}

// Swaps the controls from the rule in m_shownRule to the newly chosen one. The list already shows
// the new rule here, so m_shownRule is the one place that still tells whose boxes are on screen.
void OSCPage::OnComboRuleNumberChanged(int index)
{
    if (index == -1)
        return;
    QByteArray* record = recordOf(m_currentChannel);
    if (!record)
        return;
    const int p = ruleNumber();
    // This has to come before showAreaBoxes(), which overwrites the ticks of the rule being left;
    // afterwards they could no longer be stored.
    RecordFields::setU8(*record, R::AreaEnable + m_shownRule,
        areaByte(RecordFields::u8(*record, R::AreaEnable + m_shownRule)));
    showAreaBoxes(RecordFields::u8(*record, R::AreaEnable + p));
    // The masks are read at bit p, the rule the list now shows. Should a selection raise its
    // change signal, the handler writes the same bit back to the same rule.
    selectEntry(m_pRuleSwitch, bitOf(m_switchMask, p));
    selectEntry(m_pRuleType, bitOf(m_typeMask, p));
    selectEntry(m_pScene, bitOf(m_sceneMask, p));
    m_pRuleType->setEnabled(bitOf(m_switchMask, p));
    m_pScene->setEnabled(bitOf(m_switchMask, p));
    {
        QMutexLocker locker(&m_areaLock);
        // The enabled masks are reloaded after the store above, so the painter's table matches the
        // record, including the rule just left.
        for (int r = 0; r < Rules; ++r)
            m_areas.enabled[size_t(r)] = RecordFields::u8(*record, R::AreaEnable + r);
        // Choosing a rule marks all of its areas.
        m_areas.highlight.fill(0);
        m_areas.highlight[size_t(p)] = m_areas.present[size_t(p)];
    }
    // Updated last, because the store above still needs the old value.
    m_shownRule = p;
    repaintOverlay();
}

// Type and scene can be changed only while the rule is on. Switching it off leaves their mask bits
// as they are, so they are still there when it is switched on again.
void OSCPage::OnComboRuleSwitchChanged(int index)
{
    if (index == -1)
        return;
    m_switchMask = withBit(m_switchMask, ruleNumber(), index != 0);
    m_pRuleType->setEnabled(index != 0);
    m_pScene->setEnabled(index != 0);
}

void OSCPage::OnComboRuleTypeChanged(int index)
{
    if (index == -1)
        return;
    m_typeMask = withBit(m_typeMask, ruleNumber(), index != 0);
}

void OSCPage::OnComboSceneChanged(int index)
{
    if (index == -1)
        return;
    m_sceneMask = withBit(m_sceneMask, ruleNumber(), index != 0);
}

// Changes what is painted and which areas a drag may fill. The record's own byte follows later,
// when another rule is chosen or storeRules() runs.
void OSCPage::onAreaClicked()
{
    const quint8 mask = checkedAreas();
    // The painter reads the enabled masks: the store is made under its lock.
    QMutexLocker locker(&m_areaLock);
    m_areas.enabled[size_t(ruleNumber())] = mask;
}

// Removes the marked areas of all eight rules, not just the chosen one. With present 7 and
// highlight 5, gone is 5: the first and third areas are emptied and present drops to 2.
void OSCPage::OnClickBtnClear()
{
    QMutexLocker locker(&m_areaLock);
    for (int r = 0; r < Rules; ++r) {
        const quint8 gone = m_areas.present[size_t(r)] & m_areas.highlight[size_t(r)];
        for (int a = 0; a < AreasPerRule; ++a) {
            if (bitOf(gone, a)) {
                m_areas.areas[size_t(r * AreasPerRule + a)] = OscAreaSlot();
                m_editedAreas |= quint32(1) << (r * AreasPerRule + a);
            }
        }
        m_areas.present[size_t(r)] &= quint8(~gone);
        m_areas.highlight[size_t(r)] &= quint8(~gone);
        qCDebug(lcOscPage) << "Clear Button" << m_areas.present[size_t(r)];
    }
}

// Returns a copy taken under the lock, so the caller gets one consistent state and needs no lock
// to read it.
OSCPage::AreaState OSCPage::areaState() const
{
    QMutexLocker locker(&m_areaLock);
    return m_areas;
}

// The mouse handlers act on the picture surface while editing is allowed; the event still goes on
// to the base class, whose answer decides whether it is consumed.
bool OSCPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pSurface && editingAllowed()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            press(static_cast<QMouseEvent*>(event)->position().toPoint());
            break;
        case QEvent::MouseMove:
            move(static_cast<QMouseEvent*>(event)->position().toPoint());
            break;
        case QEvent::MouseButtonRelease:
            release();
            break;
        default:
            break;
        }
    }
    return AnalyticsPageBase::eventFilter(watched, event);
}

// A press inside an existing area toggles its mark and starts no drag; elsewhere it may begin a
// new area for the chosen rule. Where areas overlap, the first in slot order takes the press.
void OSCPage::press(QPoint at)
{
    {
        QMutexLocker locker(&m_areaLock);
        for (int i = 0; i < R::AreaCount; ++i) {
            const int r = i / AreasPerRule;
            const int a = i % AreasPerRule;
            if (!bitOf(m_areas.present[size_t(r)], a))
                continue;
            const OscAreaSlot& area = m_areas.areas[size_t(i)];
            // The right and bottom edges are outside: an area from x1 = 10 to x2 = 50 takes
            // presses at x 10 to 49.
            if (at.x() < area.x1 || at.x() > area.x2 - 1 || at.y() < area.y1 || at.y() > area.y2 - 1)
                continue;
            m_areas.highlight[size_t(r)] ^= quint8(1u << a);
            // QMutex is not recursive by default, so the lock is released before calls that could
            // lead back into code taking it, such as drawAreas().
            locker.unlock();
            postChange();
            repaintOverlay();
            return;
        }
    }
    const int r = ruleNumber();
    bool full = false;
    {
        QMutexLocker locker(&m_areaLock);
        // Equal masks mean that each enabled area is already drawn, or that none is enabled (0 ==
        // 0), so there is no slot for a new rectangle.
        full = m_areas.present[size_t(r)] == m_areas.enabled[size_t(r)];
    }
    if (full) {
        m_drawing = false;
        return;
    }
    m_moved = false;
    m_changePosted = false;
    {
        QMutexLocker locker(&m_dragLock);
        m_dragStart = at;
        m_dragCurrent = at;
    }
    // Set after both corners, so a painter that sees the flag finds the new start point and not
    // the corners of the last drag.
    m_drawing = true;
}

void OSCPage::move(QPoint at)
{
    if (!m_drawing)
        return;
    QPoint start;
    {
        QMutexLocker locker(&m_dragLock);
        start = m_dragStart;
    }
    // The distance is measured from the start on each axis: from (100, 100), a move to (103, 98)
    // is ignored and (104, 100) drags. Coming back near the start leaves the last corner in place.
    if (std::abs(at.x() - start.x()) <= DragDistance && std::abs(at.y() - start.y()) <= DragDistance)
        return;
    // A drag brings many move events; the flag reports the change once for each press.
    if (!m_changePosted) {
        postChange();
        m_changePosted = true;
    }
    // Keeps the dragged corner inside the picture when the pointer leaves it: with a preview width
    // of 352, x = 400 becomes 351 and x = -5 becomes 1.
    const QPoint clamped(qBound(1, at.x(), m_previewWidth - 1), qBound(1, at.y(), m_previewHeight - 1));
    {
        QMutexLocker locker(&m_dragLock);
        m_dragCurrent = clamped;
    }
    m_moved = true;
    repaintOverlay();
}

// Turns a finished drag into an area of the chosen rule. A press that never passed the drag
// distance stores nothing.
void OSCPage::release()
{
    if (!m_drawing || !m_moved)
        return;
    const int r = ruleNumber();
    QPoint start;
    QPoint end;
    {
        QMutexLocker locker(&m_dragLock);
        start = m_dragStart;
        end = m_dragCurrent;
    }
    {
        QMutexLocker locker(&m_areaLock);
        qCDebug(lcOscPage) << "eventFilter" << m_areas.present[size_t(r)] << m_areas.enabled[size_t(r)];
        for (int a = 0; a < AreasPerRule; ++a) {
            // Takes the first area that is enabled and still empty: with present 1 and enabled 11
            // (bits 0, 1 and 3) that is a = 1. If there is none, the loop ends without storing.
            if (bitOf(m_areas.present[size_t(r)], a) || !bitOf(m_areas.enabled[size_t(r)], a))
                continue;
            OscAreaSlot& area = m_areas.areas[size_t(r * AreasPerRule + a)];
            // The corners are sorted, since a drag may run in any direction: from (50, 80) to (20,
            // 40) gives x1 20, y1 40, x2 50, y2 80. The hit test in press() relies on this order.
            area.x1 = qint16(qMin(start.x(), end.x()));
            area.y1 = qint16(qMin(start.y(), end.y()));
            area.x2 = qint16(qMax(start.x(), end.x()));
            area.y2 = qint16(qMax(start.y(), end.y()));
            m_areas.present[size_t(r)] |= quint8(1u << a);
            // Without this bit storeRules() would write the slot's old bytes back in place of the
            // new rectangle.
            m_editedAreas |= quint32(1) << (r * AreasPerRule + a);
            break;
        }
    }
    // Cleared after the table is filled, so the painter does not meet a moment when the rectangle
    // is in neither place.
    m_drawing = false;
    m_moved = false;
    m_changePosted = false;
}

// Paints the enabled areas with their rule-area labels, then the rectangle being dragged. save()
// and restore() hand the painter back with the pen, brush and font it came with.
void OSCPage::drawAreas(QPainter* painter)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setBrush(Qt::NoBrush);
    painter->setFont(labelFont());
    const QPen areaPen(AreaColour, 1);
    const QPen markedPen(MarkedColour, 1);
    const QPen labelPen(LabelColour, 1);
    {
        QMutexLocker locker(&m_areaLock);
        for (int r = 0; r < Rules; ++r) {
            for (int a = 0; a < AreasPerRule; ++a) {
                const OscAreaSlot& area = m_areas.areas[size_t(r * AreasPerRule + a)];
                if (!bitOf(m_areas.enabled[size_t(r)], a) || area.x1 == -1)
                    continue;
                painter->setPen(bitOf(m_areas.highlight[size_t(r)], a) ? markedPen : areaPen);
                painter->drawRect(QRect(area.x1, area.y1, area.x2 - area.x1, area.y2 - area.y1));
                painter->setPen(labelPen);
                painter->drawText(QRect(area.x1 + 1, area.y1 + 1, 40, 16), Qt::AlignLeft | Qt::AlignTop,
                    QString::number(r + 1) + QLatin1Char('-') + QString::number(a + 1));
            }
        }
    }
    // The corners are copied under the lock and drawn after it is released, so mouse moves on the
    // GUI thread wait as briefly as possible.
    if (m_drawing.load()) {
        QPoint start;
        QPoint end;
        {
            QMutexLocker locker(&m_dragLock);
            start = m_dragStart;
            end = m_dragCurrent;
        }
        painter->setPen(areaPen);
        painter->drawRect(QRect(qMin(start.x(), end.x()), qMin(start.y(), end.y()), qAbs(end.x() - start.x()),
            qAbs(end.y() - start.y())));
    }
    painter->restore();
}
