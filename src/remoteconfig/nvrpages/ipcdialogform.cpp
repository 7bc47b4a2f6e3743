/*
 * Builds the shared form pieces and ties a table's row selection to the check boxes in its first
 * column. The two directions are separate functions: checkAsSelected() copies the selection to the
 * box, selectRowAsChecked() copies the box to the selection. Both ask the selection model for the
 * current state, so nothing is stored here.
 */
#include "remoteconfig/nvrpages/ipcdialogform.h"

#include "common/kvlanguage.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableWidget>

QLabel* ipcFormLabel(QWidget* parent, const char* name, int text)
{
    auto* label = new QLabel(KVLanguage::text(text), parent);
    label->setObjectName(QLatin1String(name));
    label->setMinimumSize(150, 23);
    return label;
}

QHBoxLayout* ipcDialogButtons(QWidget* parent, QPushButton*& ok, QPushButton*& cancel)
{
    // Both buttons belong to parent. Nothing is connected here: the caller places the returned row
    // in its layout and connects the clicks.
    auto* buttons = new QHBoxLayout;
    ok = new QPushButton(KVLanguage::text(1487), parent);
    ok->setObjectName(QStringLiteral("m_pBtnOK"));
    ok->setFixedSize(135, 23);
    cancel = new QPushButton(KVLanguage::text(1488), parent);
    cancel->setObjectName(QStringLiteral("m_pBtnCancel"));
    cancel->setFixedSize(135, 23);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addStretch();
    return buttons;
}

void setUpCheckTable(QTableWidget* table)
{
    table->horizontalHeader()->setFixedHeight(30);
    table->verticalHeader()->hide();
    // Stops cell editors only; checkable items still react to clicks.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A plain click toggles a row and leaves the others picked, without a modifier key.
    table->setSelectionMode(QAbstractItemView::MultiSelection);
    table->setFocusPolicy(Qt::NoFocus);
    table->setShowGrid(false);
    table->setAlternatingRowColors(false);
}

bool checkAsSelected(QTableWidget* table, QTableWidgetItem* box, int row)
{
    const bool selected = table->selectionModel()->isRowSelected(row, QModelIndex());
    // Without the blocker, setting the box would emit the table's change signals as if the
    // operator had ticked it.
    const QSignalBlocker blocker(table);
    box->setCheckState(selected ? Qt::Checked : Qt::Unchecked);
    return selected;
}

void selectRowAsChecked(QTableWidget* table, int row, bool checked)
{
    const bool selected = table->selectionModel()->isRowSelected(row, QModelIndex());
    // Acts only when box and selection differ, so a repeated call changes nothing.
    if (checked && !selected) {
        table->selectRow(row);
    } else if (!checked && selected) {
        const QList<QTableWidgetSelectionRange> ranges = table->selectedRanges();
        for (const QTableWidgetSelectionRange& range : ranges) {
            if (row >= range.topRow() && row <= range.bottomRow()) {
                table->setRangeSelected(range, false);
                break;
            }
        }
    }
}
