/*
 * Arranges layout items in rows that wrap at the available width. One routine does the row
 * arithmetic both for measuring the height and for placing the items, so the two can't disagree.
 * Spacing comes from the constructor or, when negative there, from the parent. The layout owns its
 * items until they are taken out.
 */
#include "emap/kvflowlayout.h"

#include <QWidget>

KVFlowlayout::KVFlowlayout(QWidget* parent, int margin, int hSpacing, int vSpacing)
    : QLayout(parent)
    , m_hSpace(hSpacing)
    , m_vSpace(vSpacing)
{
    setContentsMargins(margin, margin, margin, margin);
}

KVFlowlayout::KVFlowlayout(int margin, int hSpacing, int vSpacing)
    : m_hSpace(hSpacing)
    , m_vSpace(vSpacing)
{
    setContentsMargins(margin, margin, margin, margin);
}

KVFlowlayout::~KVFlowlayout()
{
    // takeAt returns null once the list is empty, which ends the loop. Deleting an item does not
    // delete the widget it wraps; that belongs to its parent widget.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void KVFlowlayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
    // A thumbnail added to a list on screen must be placed at the next layout pass.
    invalidate();
}

int KVFlowlayout::horizontalSpacing() const
{
    return m_hSpace >= 0 ? m_hSpace : smartSpacing(QStyle::PM_LayoutHorizontalSpacing, Qt::Horizontal);
}

int KVFlowlayout::verticalSpacing() const
{
    return m_vSpace >= 0 ? m_vSpace : smartSpacing(QStyle::PM_LayoutVerticalSpacing, Qt::Vertical);
}

int KVFlowlayout::count() const
{
    return int(m_items.size());
}

QLayoutItem* KVFlowlayout::itemAt(int index) const
{
    // Null for an index out of range is part of the QLayout contract: Qt walks the items by
    // counting up until it gets null.
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* KVFlowlayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem* item = m_items.takeAt(index);
    invalidate();
    return item;
}

Qt::Orientations KVFlowlayout::expandingDirections() const
{
    return {};
}

bool KVFlowlayout::hasHeightForWidth() const
{
    return true;
}

int KVFlowlayout::heightForWidth(int width) const
{
    // The height of 0 does no harm, because doLayout never reads the bottom edge of the rectangle.
    return doLayout(QRect(0, 0, width, 0), true);
}

void KVFlowlayout::setGeometry(const QRect& rect)
{
    // The base class stores the rectangle, so geometry() is right before the items are placed.
    QLayout::setGeometry(rect);
    doLayout(rect, false);
}

QSize KVFlowlayout::sizeHint() const
{
    return minimumSize();
}

QSize KVFlowlayout::minimumSize() const
{
    QSize size;
    // Takes the largest width and the largest height separately: items of 40x20 and 30x50 give
    // 40x50. That is room for any single item, not for all of them; the rest is left to
    // heightForWidth.
    for (const QLayoutItem* item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

// Returns the height used, margins included, and moves items only when testOnly is false. With
// width 100, no margins, spacing 10 and three items of 40x20, the first two stand at x 0 and 50.
// The third would reach from 100 to 140, so it goes to x 0, y 30, and the result is 50.
int KVFlowlayout::doLayout(const QRect& rect, bool testOnly) const
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    getContentsMargins(&left, &top, &right, &bottom);
    const QRect effective = rect.adjusted(+left, +top, -right, -bottom);
    int x = effective.x();
    int y = effective.y();
    int lineHeight = 0;

    const int spaceX = horizontalSpacing();
    const int spaceY = verticalSpacing();
    for (QLayoutItem* item : m_items) {
        const QSize hint = item->sizeHint();
        int nextX = x + hint.width() + spaceX;
        // An item wider than the list stays on its line: a new line needs an item before it.
        if (nextX - spaceX > effective.right() && lineHeight > 0) {
            x = effective.x();
            y = y + lineHeight + spaceY;
            nextX = x + hint.width() + spaceX;
            lineHeight = 0;
        }
        if (!testOnly)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x = nextX;
        // The tallest item so far sets the distance to the next row.
        lineHeight = qMax(lineHeight, hint.height());
    }
    // The top margin is already contained in y, so only the bottom one is added. Subtracting
    // rect.y() makes the result a height, independent of where the layout stands.
    return y + lineHeight - rect.y() + bottom;
}

int KVFlowlayout::smartSpacing(QStyle::PixelMetric metric, Qt::Orientation orientation) const
{
    QObject* owner = parent();
    if (!owner)
        return -1;
    if (owner->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(owner);
        const int spacing = widget->style()->layoutSpacing(
            QSizePolicy::PushButton, QSizePolicy::PushButton, orientation, nullptr, widget);
        // Styles without their own layout spacing answer through the pixel metric.
        return spacing >= 0 ? spacing : widget->style()->pixelMetric(metric, nullptr, widget);
    }
    // The parent of a layout is either a widget or another layout, so here it is the enclosing
    // layout, whose spacing is taken over.
    return static_cast<QLayout*>(owner)->spacing();
}
