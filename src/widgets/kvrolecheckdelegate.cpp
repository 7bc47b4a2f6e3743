/*
 * Shows and toggles a check box whose state lives in the model under m_checkRole.
 * initStyleOption() adds the box to the style option, and both the base class's painting and the
 * hit test in editorEvent() go through it, so the clickable rectangle follows the drawn one. A
 * toggle goes out through setData() alone; repainting the row rests on the model announcing the
 * change.
 */
#include "widgets/kvrolecheckdelegate.h"

#include "widgets/kvdelegatepainting.h"
#include "widgets/kvitemroles.h"

#include <QApplication>
#include <QMouseEvent>

KvRoleCheckDelegate::KvRoleCheckDelegate(int checkRole, bool flipCurrentEnabled, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_checkRole(checkRole)
    , m_flipCurrentEnabled(flipCurrentEnabled)
{
}

void KvRoleCheckDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyledItemDelegate::paint(
        painter, KvDelegatePainting::withoutFocus(option, m_flipCurrentEnabled), index);
}

bool KvRoleCheckDelegate::editorEvent(
    QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const Qt::ItemFlags flags = model->flags(index);
    if (!(flags & Qt::ItemIsUserCheckable) || !(flags & Qt::ItemIsEnabled)
        || !(option.state & QStyle::State_Enabled))
        return false;

    const QVariant value = index.data(m_checkRole);
    if (!value.isValid())
        return false;

    // Keys and everything else are swallowed: the box changes only by mouse.
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease
        && type != QEvent::MouseButtonDblClick)
        return true;

    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    QStyleOptionViewItem boxOption(option);
    // The option handed in does not yet announce a check box; without this step the style has no
    // indicator to place and the hit test would miss.
    initStyleOption(&boxOption, index);
    const QRect box = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &boxOption, widget);

    const auto* mouse = static_cast<QMouseEvent*>(event);
    // Returning false leaves a click beside the box to the view's own handling.
    if (mouse->button() != Qt::LeftButton || !box.contains(mouse->position().toPoint()))
        return false;

    // Toggling on the press (not the release) is what makes a double click end where it began.
    if (type == QEvent::MouseButtonRelease)
        return true;

    bool isInt = false;
    const int state = value.toInt(&isInt);
    // Text such as unShowCheckBox() fails the conversion, so a row without a box is never toggled.
    if (!isInt || state < 0 || state > 2)
        return true;
    // 0 and 1 both become 2, and 2 becomes 0, so a click never produces the partial state 1.
    const int toggled = state == Qt::Checked ? Qt::Unchecked : Qt::Checked;
    model->setData(index, toggled, m_checkRole);
    return true;
}

void KvRoleCheckDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    if (!index.isValid())
        return;

    option->index = index;
    const QVariant value = index.data(m_checkRole);
    if (value.isValid() && !value.isNull() && value.toString() != KvItemRole::unShowCheckBox()) {
        option->features |= QStyleOptionViewItem::HasCheckIndicator;
        option->checkState = static_cast<Qt::CheckState>(value.toInt());
    }
    // Runs last and keeps the box set above, unless the model also answers Qt::CheckStateRole,
    // whose state then takes its place.
    QStyledItemDelegate::initStyleOption(option, index);
}
