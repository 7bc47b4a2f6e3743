#include "widgets/kvcombobox.h"

#include "widgets/kvitemdelegate.h"

#include <QListView>

KvComboBox::KvComboBox(QWidget* parent)
    : QComboBox(parent)
{
    // The combo box adopts the view; the delegate is given this box as owner so it dies with it.
    setView(new QListView());
    setItemDelegate(new KvItemDelegate(this));
    setMaxVisibleItems(10);
    // Styles that drop a combo box down as a menu show every item; the list form keeps ten.
    setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
}
