#pragma once

#include <QString>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QWidget;

// What the network-service and cloud pages share in building and checking their forms.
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
// Selects entry without signals; an entry the list does not hold selects nothing new.
void selectQuietly(QComboBox* list, int entry);
// A horizontal box with margin and spacing 0 that starts with a spacing.
QHBoxLayout* indentedRow(int indent);

// Tells the operator why nothing was sent, in a confirm box titled "Prompt" (text 1623), and
// puts the cursor into the field at fault. Always 1, the page's refusal.
int refuseAt(QWidget* field, int textNumber);
// A decimal port typed into an edit, 1-65535; false for anything else.
bool parsePort(const QString& text, quint32* port);

} // namespace ServicePageForms
