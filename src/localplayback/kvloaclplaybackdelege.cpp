/*
 * Draws and toggles the check box that the tree's model supplies under its own role instead of
 * Qt's standard check role. Painting goes through the base class, which calls back into
 * initStyleOption(), and that is where the box is added to the row. editorEvent() fills an option
 * the same way, so the area that reacts to the mouse is the area that was painted. The delegate
 * stores no state: a toggle is written to the model and read back from there.
 */
#include "localplayback/kvloaclplaybackdelege.h"

#include "widgets/kvitemroles.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStyle>

KVLoaclPlayBackDelege::KVLoaclPlayBackDelege(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

KVLoaclPlayBackDelege::~KVLoaclPlayBackDelege() = default;

void KVLoaclPlayBackDelege::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem copy(option);
    copy.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, copy, index);
}

void KVLoaclPlayBackDelege::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    if (!index.isValid() || !option)
        return;
    option->index = index;
    // Three kinds of answer occur: an invalid or null value and the marker text both mean no box,
    // anything else is read as a Qt::CheckState number.
    const QVariant check = index.data(KvItemRole::ChannelCheck);
    if (check.isValid() && !check.isNull() && check.toString() != KvItemRole::unShowCheckBox()) {
        option->features |= QStyleOptionViewItem::HasCheckIndicator;
        option->checkState = Qt::CheckState(check.toInt());
    }
    QStyledItemDelegate::initStyleOption(option, index);
    // The base reads Qt::CheckStateRole, which this tree does not answer.
    if (check.isValid() && !check.isNull() && check.toString() != KvItemRole::unShowCheckBox()) {
        option->features |= QStyleOptionViewItem::HasCheckIndicator;
        option->checkState = Qt::CheckState(check.toInt());
    }
}

bool KVLoaclPlayBackDelege::editorEvent(
    QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (!event || !model)
        return false;
    const Qt::ItemFlags flags = model->flags(index);
    if (!(flags & Qt::ItemIsUserCheckable) || !(option.state & QStyle::State_Enabled)
        || !(flags & Qt::ItemIsEnabled))
        return false;
    const QVariant value = index.data(KvItemRole::ChannelCheck);
    if (!value.isValid())
        return false;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();

    const QEvent::Type type = event->type();
    // Other events on an enabled, checkable row, key presses among them, are reported as handled
    // here, so the base class never gets to toggle the row.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease
        && type != QEvent::MouseButtonDblClick)
        return true;

    // The style places the indicator only for an option that has the check feature set, so the
    // view's option has to be filled first.
    QStyleOptionViewItem filled(option);
    initStyleOption(&filled, index);
    const QRect box = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &filled, widget);
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton || !box.contains(mouse->position().toPoint()))
        return false;
    // A double click counts as a second press, so two quick clicks take 0 to 2 and back to 0. A
    // partly checked row (1) becomes fully checked (2). A release inside the box is consumed
    // without a change.
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        // A row without a check box answers a text here and so never toggles.
        bool isNumber = false;
        const int state = value.toInt(&isNumber);
        if (isNumber && (state == 0 || state == 1))
            model->setData(index, 2, KvItemRole::ChannelCheck);
        else if (isNumber && state == 2)
            model->setData(index, 0, KvItemRole::ChannelCheck);
    }
    return true;
}
