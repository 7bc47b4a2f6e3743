/*
 * Adjusts style options before a delegate paints with them: withoutFocus() works on a copy, while
 * applyDecorationRole() changes the caller's option in place.
 */
#include "widgets/kvdelegatepainting.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QModelIndex>
#include <QPixmap>

namespace KvDelegatePainting {

QStyleOptionViewItem withoutFocus(const QStyleOptionViewItem& option, bool flipEnabled)
{
    QStyleOptionViewItem copy(option);
    if (copy.state & QStyle::State_HasFocus) {
        copy.state &= ~QStyle::State_HasFocus;
        if (flipEnabled)
            copy.state ^= QStyle::State_Enabled;
    }
    return copy;
}

void applyDecorationRole(QStyleOptionViewItem* option, const QModelIndex& index, int role)
{
    // The index is stored even when the role gives nothing; the decoration is then left alone.
    option->index = index;
    const QVariant value = index.data(role);
    if (!value.isValid() || value.isNull())
        return;

    option->features |= QStyleOptionViewItem::HasDecoration;
    switch (value.userType()) {
    case QMetaType::QPixmap: {
        const QPixmap pixmap = value.value<QPixmap>();
        option->icon = QIcon(pixmap);
        // A pixmap or an image imposes its own size: one of 48 x 48 replaces a decoration size of
        // 16 x 16.
        option->decorationSize = pixmap.size();
        break;
    }
    case QMetaType::QColor: {
        // A colour has no size of its own, so the swatch takes the one already in the option,
        // which the caller must have filled in.
        QPixmap swatch(option->decorationSize);
        swatch.fill(value.value<QColor>());
        option->icon = QIcon(swatch);
        break;
    }
    case QMetaType::QIcon: {
        const QIcon icon = value.value<QIcon>();
        QIcon::Mode mode = QIcon::Normal;
        // Disabled is tested first, so a selected item that is disabled gets the disabled icon.
        if (!(option->state & QStyle::State_Enabled))
            mode = QIcon::Disabled;
        else if (option->state & QStyle::State_Selected)
            mode = QIcon::Selected;
        const QIcon::State state = (option->state & QStyle::State_Open) ? QIcon::On : QIcon::Off;
        option->icon = icon;
        // The size passed in is an upper limit: with 16 x 16 asked for, an icon that only has 12 x
        // 12 gives 12 x 12.
        option->decorationSize = icon.actualSize(option->decorationSize, mode, state);
        break;
    }
    case QMetaType::QImage: {
        const QImage image = value.value<QImage>();
        option->icon = QIcon(QPixmap::fromImage(image));
        option->decorationSize = image.size();
        break;
    }
    default:
        break;
    }
}

} // namespace KvDelegatePainting
