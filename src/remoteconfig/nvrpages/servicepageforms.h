#pragma once

#include "remoteconfig/frame/remotesetwidget.h"

#include <QString>

#include <initializer_list>
#include <utility>

class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

// What the service pages (network services, cloud, e-mail and DDNS) share in installing,
// building, reading and checking their forms.
namespace ServicePageForms {

QString text(int number);
// The editions whose rules these pages follow.
bool isTamsel();
bool isObrant();
bool isFostrel();

// A label of fixed size.
QLabel* fixedLabel(const QString& text, QWidget* parent, int width, int height = 23);
// Fills an on/off list (texts 1485, 1486) and selects off, without signals.
void fillOffOn(QComboBox* list);
// Selects entry without signals; for an entry the list does not hold it shows no item, so that
// the recorder's value is kept (see chosenOr).
void selectQuietly(QComboBox* list, int entry);
// The list's position, or kept while it shows no item.
int chosenOr(const QComboBox* list, int kept);
// A horizontal box with margin and spacing 0 that starts with a spacing.
QHBoxLayout* indentedRow(int indent);
// The column of a page: margin 12 and spacing 0, its info label 6 from the top, then the
// gap to what the page adds below.
QVBoxLayout* pageColumn(QWidget* page, QLabel* info, int gap);
// A form grid of margin 0 whose rows stand 8 apart.
QGridLayout* formGrid(int horizontalSpacing);
// From the grid's first row on, a row a field: the label of its text (120 wide) and the field,
// 180 by 23. The number of rows added.
int addFormRows(QGridLayout* grid, QWidget* page, std::initializer_list<std::pair<int, QWidget*>> rows);

// Asks the recorder for the page's one record of paramId (a zeroed record of its size, with its
// size word set, goes as the query's buffer). Only a success replaces the record; a failure
// disables the page. The query's result.
int queryRecord(ParamDlg* page, int paramId, QByteArray& record);

// Tells the operator why nothing was sent, in a confirm box titled "Prompt" (text 1623), and
// puts the cursor into the field at fault. Always 1, the page's refusal.
int refuseAt(QWidget* field, int textNumber);
// A decimal port typed into an edit, 1-65535; false for anything else.
bool parsePort(const QString& text, quint32* port);

// Makes Page the page of index whenever the dialog has a frame; without one, the page built
// for index before keeps being built.
template <class Page> void installInFront(int index)
{
    const auto previous = RemoteSetWidget::pageFactory(index);
    RemoteSetWidget::setPageFactory(index, [previous](RemoteSetWidget* frame) -> ParamDlg* {
        if (frame)
            return new Page(frame);
        return previous ? previous(frame) : nullptr;
    });
}

} // namespace ServicePageForms
