#pragma once

#include <QStyle>
#include <QStyleOptionViewItem>

class QModelIndex;

// Painting steps that several of the kit's item delegates share.
namespace KvDelegatePainting {

// The option a kit delegate paints with: items never show a focus frame. With flipEnabled the
// current item (the one that had the focus bit) is painted with the opposite enabled state.
QStyleOptionViewItem withoutFocus(const QStyleOptionViewItem& option, bool flipEnabled = false);

// Replaces the option's decoration by the index's data for role, handled like Qt's own
// decoration role (pixmap, colour swatch, icon or image), so that one model can show different
// icons in different views. Leaves the option as it is when the role gives nothing.
void applyDecorationRole(QStyleOptionViewItem* option, const QModelIndex& index, int role);

} // namespace KvDelegatePainting
