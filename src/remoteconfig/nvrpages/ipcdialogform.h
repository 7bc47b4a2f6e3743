#pragma once

#include <QLabel>

class QHBoxLayout;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

// Pieces the IP-camera add and edit dialogs build their forms from.

// A form label with the text numbered text, named name.
QLabel* ipcFormLabel(QWidget* parent, const char* name, int text);

// A form entry of type Field, named name.
template <typename Field> Field* ipcFormField(QWidget* parent, const char* name)
{
    auto* field = new Field(parent);
    field->setObjectName(QLatin1String(name));
    field->setMinimumSize(180, 23);
    return field;
}

// The OK and Cancel buttons of a dialog, spread evenly in the returned row.
QHBoxLayout* ipcDialogButtons(QWidget* parent, QPushButton*& ok, QPushButton*& cancel);

// Read-only rows picked several at a time, a 30-pixel header and no grid or row header.
void setUpCheckTable(QTableWidget* table);

// Ticks box, the first cell of a table's row, as the row is selected, without signals from the
// table; tells whether it is.
bool checkAsSelected(QTableWidget* table, QTableWidgetItem* box, int row);

// Makes the selection of a table's row follow the check box of its first cell.
void selectRowAsChecked(QTableWidget* table, int row, bool checked);
