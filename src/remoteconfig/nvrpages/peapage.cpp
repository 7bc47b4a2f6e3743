/*
 * Edits one channel's rules as preview-pixel shapes and writes them back into the channel's
 * record. showRules unpacks a record into per-rule bit masks and the line and perimeter tables;
 * the lists and presses on the preview surface then change these, drawRules paints from them, and
 * storeRules puts the result into the record. Bit r of a mask and key r of a table belong to rule
 * r. The render thread reads the tables and the highlight and two-way masks, so those are touched
 * under their locks, while the remaining editing state stays with the GUI thread.
 */
#include "remoteconfig/nvrpages/peapage.h"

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
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cstdlib>

Q_LOGGING_CATEGORY(lcPeaPage, "orvik.remoteconfig.pea")

namespace {

namespace R = PeaChannelRecord;
using AlarmControls::selectEntry;

enum TextNumber {
    TextInfo = 1419,
    TextRuleNumber = 1421,
    TextRuleSwitch = 1422,
    TextRuleType = 1423,
    TextLine = 1424,
    TextPerimeter = 1425,
    TextTwoWay = 1426,
};

// The start point gets the marker colour, since that is where a press marks a shape. An unmarked
// shape is drawn in the shape colour, one picked for clearing in the marked colour, and the tick
// colour shows the crossing direction of a line.
const QColor MarkerColour(0x00, 0xFF, 0x00);
const QColor ShapeColour(0xFF, 0xFF, 0x00);
const QColor MarkedColour(0xFF, 0x00, 0x00);
const QColor TickColour(0x50, 0xF1, 0xF1);

QString text(int number)
{
    return KVLanguage::text(number);
}

} // namespace

void PEAPage::install()
{
    // A page made without a frame gets a channel count of 0 instead of reading through a null
    // pointer.
    RemoteSetWidget::setPageFactory(PEA, [](RemoteSetWidget* frame) -> ParamDlg* {
        return new PEAPage(frame, frame ? frame->channelCount() : 0);
    });
}

PEAPage::PEAPage(QWidget* parent, int channelCount)
    : AnalyticsPageBase(parent, channelCount,
        PageKind { PEA, R::ParamId, R::Size, &PreviewRunningFlags::pea, TextInfo, true })
{
    QGroupBox* group = newRuleGroup();
    m_pRuleNumber = ruleNumberList(group, Rules);
    m_pRuleSwitch = offOnList(group);
    // The order of the entries matters: index 0 is a line and index 1 a perimeter, matching a
    // clear and a set bit in the type mask.
    m_pRuleType = ruleList(group, { text(TextLine), text(TextPerimeter) });
    m_pTwoWay = offOnList(group);
    setRuleGroup(group,
        ruleGrid(group,
            { { TextRuleNumber, m_pRuleNumber }, { TextRuleSwitch, m_pRuleSwitch },
                { TextRuleType, m_pRuleType }, { TextTwoWay, m_pTwoWay } }));

    // The slots read and set the other lists too, so they are connected once all four lists exist.
    connect(m_pRuleNumber, &QComboBox::currentIndexChanged, this, &PEAPage::OnComboRuleNumberChanged);
    connect(m_pRuleSwitch, &QComboBox::currentIndexChanged, this, &PEAPage::OnComboRuleSwitchChanged);
    connect(m_pRuleType, &QComboBox::currentIndexChanged, this, &PEAPage::OnComboRuleTypeChanged);
    connect(m_pTwoWay, &QComboBox::currentIndexChanged, this, &PEAPage::OnComboTwoWayChanged);
    connect(m_pClearButton, &QPushButton::clicked, this, &PEAPage::OnClickBtnClear);
}

PEAPage::~PEAPage()
{
    // The render thread paints from this page's tables: no picture is drawn once it has stopped.
    m_preview.stop();
}

void PEAPage::initPage()
{
    AnalyticsPageBase::initPage();
    for (ParamTracking::ComboBox* list : { m_pRuleNumber, m_pRuleSwitch, m_pRuleType, m_pTwoWay })
        selectEntry(list, 0);
}

// Does nothing without a handle or while the preview is already running, so a repeated call does
// not start it twice. stopPreview mirrors this check.
void PEAPage::startPreview()
{
    if (!m_handle || m_preview.running())
        return;
    qCDebug(lcPeaPage) << "***PEA StartPreview***";
    AnalyticsPageBase::startPreview();
}

void PEAPage::stopPreview()
{
    if (!m_handle || !m_preview.running())
        return;
    qCDebug(lcPeaPage) << "***PEA StopPreview***";
    AnalyticsPageBase::stopPreview();
}

// Falls back to rule 0 when the list has no selection (index -1) or stands outside the rules, so
// callers can use the result as a bit number or table key without a check of their own.
int PEAPage::ruleNumber() const
{
    const int r = m_pRuleNumber->currentIndex();
    return r >= 0 && r < Rules ? r : 0;
}

// Record coordinates are measured on the reference frame, table coordinates in pixels of the
// preview at its current size. Both directions truncate, so a point taken there and back can end
// up slightly off; storeRules avoids that for shapes nobody edited.
QPoint PEAPage::toPreview(int x, int y) const
{
    return QPoint(ReferenceFrame::toPreviewTruncated(x, m_previewWidth, ReferenceFrame::Width),
        ReferenceFrame::toPreviewTruncated(y, m_previewHeight, ReferenceFrame::Height));
}

QPoint PEAPage::toReference(QPoint at) const
{
    return QPoint(ReferenceFrame::toReferenceTruncated(at.x(), m_previewWidth, ReferenceFrame::Width),
        ReferenceFrame::toReferenceTruncated(at.y(), m_previewHeight, ReferenceFrame::Height));
}

// Puts the press sequence back to its start: the next press that hits no start point is taken as a
// first point. Both tables stay as they are, so a caller that abandons a perimeter must remove its
// entry itself. The stored points need no reset, as press sets them before reading them.
void PEAPage::resetEditing()
{
    m_waitingFirst = true;
    m_waitingNext = false;
    m_placedMask = 0;
    m_perimeterRule = -1;
}

// Replaces the whole editing state with the record's. The masks are set before the lists, so a
// list slot that runs meanwhile finds its index equal to the mask bit and drops no shape, and
// before the shape loop, which needs the type mask to tell lines from perimeters.
void PEAPage::showRules(const QByteArray& record)
{
    resetEditing();
    m_drawnMask = 0;
    m_editedMask = 0;
    for (int r = 0; r < Rules; ++r)
        m_shownSlots[size_t(r)] = record.mid(R::Slots + r * R::SlotSize, R::SlotSize);
    m_switchMask = RecordFields::u8(record, R::SwitchMask);
    m_typeMask = RecordFields::u8(record, R::TypeMask);
    {
        // Kept to this small block because the list slots take the mask lock as well, and a QMutex
        // cannot be locked twice by the same thread.
        QMutexLocker locker(&m_maskLock);
        m_highlightMask = 0;
        m_twoWayMask = RecordFields::u8(record, R::TwoWayMask);
    }
    selectEntry(m_pRuleNumber, 0);
    selectEntry(m_pRuleSwitch, bitOf(m_switchMask, 0));
    selectEntry(m_pRuleType, bitOf(m_typeMask, 0));
    selectEntry(m_pTwoWay, bitOf(RecordFields::u8(record, R::TwoWayMask), 0));
    m_pRuleType->setEnabled(bitOf(m_switchMask, 0));
    // Two-way applies to lines, so its list is open for a rule that is switched on and has a clear
    // type bit.
    m_pTwoWay->setEnabled(bitOf(m_switchMask, 0) && !bitOf(m_typeMask, 0));

    // Both locks are held for the whole refill, so a paint waits instead of finding a half-filled
    // table. drawRules releases the line lock before it takes the perimeter lock, so the two
    // threads cannot block each other.
    QMutexLocker lineLocker(&m_lineLock);
    QMutexLocker perimeterLocker(&m_perimeterLock);
    m_lines.clear();
    m_perimeters.clear();
    for (int r = 0; r < Rules; ++r) {
        const PeaRuleSlot slot = PeaRuleSlot::read(record, r);
        // An empty slot leaves the rule's drawn bit clear, which makes its number available to the
        // next shape the operator draws.
        if (!slot.holdsShape())
            continue;
        if (!bitOf(m_typeMask, r)) {
            m_lines.insert(r,
                PeaEditLine::between(
                    toPreview(slot.values[0], slot.values[1]), toPreview(slot.values[2], slot.values[3])));
        } else {
            // A point the recorder left unplaced stays unplaced: it is no vertex at the corner.
            PeaEditPerimeter perimeter = PeaEditPerimeter::unplaced();
            // Vertex k sits in values 2k and 2k + 1, so vertex 3 is read from values 6 and 7.
            for (int k = 0; k < 8; ++k) {
                const QPoint point(slot.values[size_t(2 * k)], slot.values[size_t(2 * k + 1)]);
                if (PeaEditPerimeter::placed(point))
                    perimeter.setPoint(k, toPreview(point.x(), point.y()));
            }
            m_perimeters.insert(r, perimeter);
        }
        // Set for a perimeter with missing points too: the record held a shape, so press must not
        // give the number to another one.
        m_drawnMask = withBit(m_drawnMask, r, true);
    }
}

void PEAPage::storeRules(QByteArray& record)
{
    // The lists show one rule. Its bits are taken from them here, while the bits of the other
    // rules were kept up to date by the list slots.
    const int r = ruleNumber();
    m_switchMask = withBit(m_switchMask, r, m_pRuleSwitch->currentIndex() > 0);
    m_typeMask = withBit(m_typeMask, r, m_pRuleType->currentIndex() > 0);
    quint8 twoWay = 0;
    {
        QMutexLocker locker(&m_maskLock);
        m_twoWayMask = withBit(m_twoWayMask, r, m_pTwoWay->currentIndex() > 0);
        twoWay = m_twoWayMask;
    }
    RecordFields::setU8(record, R::SwitchMask, m_switchMask);
    RecordFields::setU8(record, R::TypeMask, m_typeMask);
    RecordFields::setU8(record, R::TwoWayMask, twoWay);
    // Rules 4 to 7 cannot be edited here: they go back as the recorder sent them. So does the
    // shape of a rule the operator left: converting it to preview pixels and back would move it
    // at every save. A slot that holds no shape is written empty.
    for (int rule = 0; rule < Rules; ++rule) {
        const QByteArray& shown = m_shownSlots[size_t(rule)];
        // A slot goes back unchanged if the rule was not edited, the record was long enough to
        // supply all its bytes, and its first point is placed. Read as signed 16-bit values,
        // 0xFFFF is -1, so a slot starting with it counts as holding no shape.
        const bool kept = !bitOf(m_editedMask, rule) && shown.size() == R::SlotSize
            && qint16(RecordFields::u16(shown, 0)) >= 0 && qint16(RecordFields::u16(shown, 2)) >= 0;
        // This pass gives every editable rule a slot, either the kept bytes or an empty one. The
        // two passes below then overwrite the slots of edited rules that have a finished shape, so
        // a shape that was cleared or dropped ends up as an empty slot.
        if (kept)
            record.replace(R::Slots + rule * R::SlotSize, R::SlotSize, shown);
        else
            PeaRuleSlot::empty().write(record, rule);
    }
    {
        QMutexLocker locker(&m_lineLock);
        for (auto it = m_lines.cbegin(); it != m_lines.cend(); ++it) {
            if (!bitOf(m_editedMask, it.key()))
                continue;
            PeaRuleSlot slot = PeaRuleSlot::empty();
            const QPoint start = toReference(QPoint(it->startX, it->startY));
            const QPoint end = toReference(QPoint(it->endX, it->endY));
            // A line fills the first four values and leaves the other twelve at -1. From (10, 20)
            // to (30, 40) on the reference frame, the slot holds 10, 20, 30, 40 and then -1
            // throughout.
            slot.values = { qint16(start.x()), qint16(start.y()), qint16(end.x()), qint16(end.y()), -1, -1,
                -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 };
            slot.write(record, it.key());
        }
    }
    QMutexLocker locker(&m_perimeterLock);
    for (auto it = m_perimeters.cbegin(); it != m_perimeters.cend(); ++it) {
        // A perimeter still being drawn is not a rule yet.
        if (!bitOf(m_drawnMask, it.key()) || !bitOf(m_editedMask, it.key()))
            continue;
        PeaRuleSlot slot = PeaRuleSlot::empty();
        for (int k = 0; k < 8; ++k) {
            const QPoint point = it->point(k);
            if (!PeaEditPerimeter::placed(point))
                continue;
            const QPoint reference = toReference(point);
            slot.values[size_t(2 * k)] = qint16(reference.x());
            slot.values[size_t(2 * k + 1)] = qint16(reference.y());
        }
        slot.write(record, it.key());
    }
}

// Loads the lists with the chosen rule's bits. The two-way mask is copied out first, because
// setting the two-way list can run its slot, which takes the same lock.
void PEAPage::OnComboRuleNumberChanged(int index)
{
    if (index == -1)
        return;
    const int r = ruleNumber();
    quint8 twoWay = 0;
    {
        QMutexLocker locker(&m_maskLock);
        twoWay = m_twoWayMask;
    }
    selectEntry(m_pRuleSwitch, bitOf(m_switchMask, r));
    selectEntry(m_pRuleType, bitOf(m_typeMask, r));
    selectEntry(m_pTwoWay, bitOf(twoWay, r));
    m_pRuleType->setEnabled(bitOf(m_switchMask, r));
    m_pTwoWay->setEnabled(bitOf(m_switchMask, r) && !bitOf(m_typeMask, r));
}

// Switching a rule off locks its type and two-way lists but keeps its shape, type and direction,
// so switching it on again brings them back.
void PEAPage::OnComboRuleSwitchChanged(int index)
{
    if (index == -1)
        return;
    m_pRuleType->setEnabled(index != 0);
    m_pTwoWay->setEnabled(index != 0 && m_pRuleType->currentIndex() == 0);
    m_switchMask = withBit(m_switchMask, ruleNumber(), index != 0);
}

void PEAPage::OnComboRuleTypeChanged(int index)
{
    if (index == -1)
        return;
    const int r = ruleNumber();
    // A line cannot serve as a perimeter or the other way round, so a real change of type discards
    // the shape. Comparing with the mask first keeps the shape when the list was merely set to the
    // type the rule already has.
    if ((index != 0) != bitOf(m_typeMask, r)) {
        m_typeMask = withBit(m_typeMask, r, index != 0);
        dropShape(r);
    }
    if (m_pRuleType->isEnabled())
        m_pTwoWay->setEnabled(index == 0);
}

void PEAPage::OnComboTwoWayChanged(int index)
{
    if (index == -1)
        return;
    QMutexLocker locker(&m_maskLock);
    m_twoWayMask = withBit(m_twoWayMask, ruleNumber(), index != 0);
}

// Removes a rule's shape from whichever table holds it, along with its mark. The locks are taken
// one after another, each released before the next, so no lock order arises here.
void PEAPage::dropShape(int rule)
{
    {
        QMutexLocker locker(&m_lineLock);
        m_lines.remove(rule);
    }
    {
        QMutexLocker locker(&m_perimeterLock);
        m_perimeters.remove(rule);
    }
    {
        QMutexLocker locker(&m_maskLock);
        m_highlightMask = withBit(m_highlightMask, rule, false);
    }
    m_drawnMask = withBit(m_drawnMask, rule, false);
    // Marks the rule as edited although it has no shape now; otherwise storeRules would put the
    // old slot bytes back.
    m_editedMask = withBit(m_editedMask, rule, true);
    // A perimeter under way that lost its table entry cannot take further points.
    if (rule == m_perimeterRule)
        resetEditing();
}

void PEAPage::OnClickBtnClear()
{
    quint8 marked = 0;
    {
        // The marks are read and cleared under one lock, so a paint sees either the old marks or
        // none.
        QMutexLocker locker(&m_maskLock);
        marked = m_highlightMask;
        m_highlightMask = 0;
    }
    // Frees the numbers of the cleared rules. With rules 0 to 2 drawn (0x07) and rule 1 marked
    // (0x02), 0x05 is left, and the next shape becomes rule 1.
    m_drawnMask = quint8(m_drawnMask & ~marked);
    m_editedMask |= quint8(marked & AlarmControls::lowBits(Rules));
    {
        QMutexLocker locker(&m_lineLock);
        for (int r = 0; r < Rules; ++r) {
            if (bitOf(marked, r))
                m_lines.remove(r);
        }
    }
    {
        QMutexLocker locker(&m_perimeterLock);
        for (int r = 0; r < Rules; ++r) {
            if (bitOf(marked, r))
                m_perimeters.remove(r);
        }
    }
    // A perimeter under way that was marked has just lost its table entry, so its remaining points
    // have nowhere to go. One that was not marked carries on.
    if (m_perimeterRule >= 0 && bitOf(marked, m_perimeterRule))
        resetEditing();
}

bool PEAPage::eventFilter(QObject* watched, QEvent* event)
{
    // The position is relative to the surface, which puts it in the same pixels as the tables. The
    // event still goes on to the base class after the press is handled.
    if (watched == m_pSurface && event->type() == QEvent::MouseButtonPress && editingAllowed())
        press(static_cast<QMouseEvent*>(event)->position().toPoint());
    return AnalyticsPageBase::eventFilter(watched, event);
}

// Finds the shape whose start point lies under the press, or returns -1 and leaves the flag alone.
// Lines are tried before perimeters and lower rule numbers first; walking the rule numbers instead
// of the hash keeps that order fixed when markers overlap.
int PEAPage::hitRule(QPoint at, bool* line) const
{
    // Covers the 6 by 6 box in which drawRules puts the start marker. For a start at x = 100,
    // presses from 97 to 102 hit and 103 misses.
    const auto near = [at](QPoint start) {
        return at.x() >= start.x() - 3 && at.x() <= start.x() + 2 && at.y() >= start.y() - 3
            && at.y() <= start.y() + 2;
    };
    {
        QMutexLocker locker(&m_lineLock);
        for (int r = 0; r < Rules; ++r) {
            const auto it = m_lines.constFind(r);
            if (it != m_lines.cend() && near(QPoint(it->startX, it->startY))) {
                *line = true;
                return r;
            }
        }
    }
    QMutexLocker locker(&m_perimeterLock);
    for (int r = 0; r < Rules; ++r) {
        const auto it = m_perimeters.constFind(r);
        if (it != m_perimeters.cend() && PeaEditPerimeter::placed(it->point(0)) && near(it->point(0))) {
            *line = false;
            return r;
        }
    }
    return -1;
}

// A press on a start point toggles that shape's mark; any other press adds a point. A line is
// finished by its second point. A perimeter takes eight presses: the second one creates it with
// points 0 and 1, the third adds point 2, and the eighth adds point 7 and completes it.
void PEAPage::press(QPoint at)
{
    bool line = false;
    const int hit = hitRule(at, &line);
    if (hit >= 0) {
        // The change is posted once, until resetChangeMark clears the flag. Marking a shape counts
        // as a change as well.
        if (!m_changePosted) {
            postChange();
            m_changePosted = true;
        }
        quint8 mask = 0;
        {
            QMutexLocker locker(&m_maskLock);
            m_highlightMask ^= quint8(1u << hit);
            mask = m_highlightMask;
        }
        const bool marked = bitOf(mask, hit);
        qCDebug(lcPeaPage) << (line ? (marked ? "Line Check" : "Line Uncheck")
                                    : (marked ? "Perimeter Check" : "Perimeter UnCheck"))
                           << hit << mask;
        return;
    }
    int shapes = 0;
    {
        QMutexLocker locker(&m_lineLock);
        shapes += int(m_lines.size());
    }
    {
        QMutexLocker locker(&m_perimeterLock);
        shapes += int(m_perimeters.size());
    }
    // With every rule taken, a new shape cannot start. A perimeter under way is already counted in
    // its table, so without the test of the placed mask the last free rule's perimeter could not
    // be finished.
    if (m_placedMask == 0 && shapes >= Rules)
        return;
    // A press at the surface's very edge can report -1.
    const QPoint point(at.x() == -1 ? 0 : at.x(), at.y() == -1 ? 0 : at.y());
    if (m_waitingFirst) {
        m_firstPoint = point;
        m_waitingFirst = false;
        m_waitingNext = true;
        m_placedMask = 0;
        m_perimeterRule = -1;
        return;
    }
    m_lastPoint = point;
    // The distance is measured from the first point, also for the later points of a perimeter.
    // With the first at (50, 50), a press at (53, 47) is ignored and one at (54, 50) is taken.
    if (std::abs(point.x() - m_firstPoint.x()) <= CloseDistance
        && std::abs(point.y() - m_firstPoint.y()) <= CloseDistance)
        return;
    // The points of a perimeter under way go to it, even when a lower rule was cleared meanwhile.
    int rule = m_placedMask != 0 ? m_perimeterRule : -1;
    // A new shape goes to the lowest rule without one, whichever rule the list shows, and that
    // rule's type bit decides between line and perimeter. With rules 0 and 2 drawn (0x05), it
    // becomes rule 1.
    for (int r = 0; r < Rules && rule < 0; ++r) {
        if (!bitOf(m_drawnMask, r))
            rule = r;
    }
    if (rule < 0)
        return;
    if (!bitOf(m_typeMask, rule)) {
        const PeaEditLine made = PeaEditLine::between(m_firstPoint, m_lastPoint);
        m_drawnMask = withBit(m_drawnMask, rule, true);
        m_editedMask = withBit(m_editedMask, rule, true);
        {
            QMutexLocker locker(&m_lineLock);
            m_lines.insert(rule, made);
        }
        resetEditing();
    } else {
        int j = 0;
        // Finds the first point not yet placed. A placed mask of 0x07 gives 3; an empty mask gives
        // 0, meaning the perimeter has to be created.
        while (j < 8 && bitOf(m_placedMask, j))
            ++j;
        if (j == 0) {
            PeaEditPerimeter perimeter = PeaEditPerimeter::unplaced();
            perimeter.setPoint(0, m_firstPoint);
            perimeter.setPoint(1, m_lastPoint);
            {
                QMutexLocker locker(&m_perimeterLock);
                m_perimeters.insert(rule, perimeter);
            }
            // Points 0 and 1 are in place. The rule number is remembered because the drawn bit
            // stays clear until the last point, so later presses could not find the rule through
            // that mask.
            m_placedMask |= 0x03;
            m_perimeterRule = rule;
            m_editedMask = withBit(m_editedMask, rule, true);
        } else if (j < 8) {
            {
                QMutexLocker locker(&m_perimeterLock);
                const auto it = m_perimeters.find(rule);
                if (it != m_perimeters.end())
                    it->setPoint(j, m_lastPoint);
            }
            m_placedMask = withBit(m_placedMask, j, true);
            if (j == 7) {
                m_drawnMask = withBit(m_drawnMask, rule, true);
                resetEditing();
            }
        }
    }
    repaintOverlay();
    if (!m_changePosted) {
        postChange();
        m_changePosted = true;
    }
}

// Runs on the render thread for the overlay. The masks are copied first, so the mask lock is not
// held while painting, and the painter's state is saved and restored for the caller.
void PEAPage::drawRules(QPainter* painter)
{
    quint8 highlight = 0;
    quint8 twoWay = 0;
    {
        QMutexLocker locker(&m_maskLock);
        highlight = m_highlightMask;
        twoWay = m_twoWayMask;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setBrush(Qt::NoBrush);
    const QPen markerPen(MarkerColour, 1);
    const QPen tickPen(TickColour, 1);
    {
        QMutexLocker locker(&m_lineLock);
        for (auto it = m_lines.cbegin(); it != m_lines.cend(); ++it) {
            const PeaEditLine& l = *it;
            const QPen shapePen(bitOf(highlight, it.key()) ? MarkedColour : ShapeColour, 1);
            painter->setPen(shapePen);
            painter->drawLine(l.startX, l.startY, l.endX, l.endY);
            painter->drawEllipse(QRect(l.endX - 3, l.endY - 3, 6, 6));
            painter->setPen(markerPen);
            painter->drawEllipse(QRect(l.startX - 3, l.startY - 3, 6, 6));
            painter->setPen(tickPen);
            // A two-way line shows the whole tick across it; a one-way line shows the half from
            // the tick's A end to the middle.
            if (bitOf(twoWay, it.key()))
                painter->drawLine(l.tickAX, l.tickAY, l.tickBX, l.tickBY);
            else
                painter->drawLine(l.tickAX, l.tickAY, l.midX, l.midY);
        }
    }
    {
        QMutexLocker locker(&m_perimeterLock);
        for (auto it = m_perimeters.cbegin(); it != m_perimeters.cend(); ++it) {
            const PeaEditPerimeter& p = *it;
            painter->setPen(QPen(bitOf(highlight, it.key()) ? MarkedColour : ShapeColour, 1));
            int k = 0;
            // Draws the edges up to the first missing point, so a perimeter under way shows as an
            // open path. The closing edge and the start marker appear once all eight points are
            // placed.
            while (
                k < 7 && PeaEditPerimeter::placed(p.point(k)) && PeaEditPerimeter::placed(p.point(k + 1))) {
                painter->drawLine(p.point(k), p.point(k + 1));
                ++k;
            }
            if (p.placedCount() == 8) {
                painter->drawLine(p.point(7), p.point(0));
                painter->setPen(markerPen);
                painter->drawEllipse(QRect(p.point(0).x() - 3, p.point(0).y() - 3, 6, 6));
            }
        }
    }
    painter->restore();
}

// Returns a copy taken under the lock. QHash shares its data until one side changes, so later
// edits do not reach the snapshot.
QHash<int, PeaEditLine> PEAPage::lines() const
{
    QMutexLocker locker(&m_lineLock);
    return m_lines;
}

QHash<int, PeaEditPerimeter> PEAPage::perimeters() const
{
    QMutexLocker locker(&m_perimeterLock);
    return m_perimeters;
}

quint8 PEAPage::highlightMask() const
{
    QMutexLocker locker(&m_maskLock);
    return m_highlightMask;
}

quint8 PEAPage::twoWayMask() const
{
    QMutexLocker locker(&m_maskLock);
    return m_twoWayMask;
}
