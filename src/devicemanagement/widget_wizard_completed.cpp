/*
 * An empty widget with an object name and a starting size of 400 by 300.
 */
#include "devicemanagement/widget_wizard_completed.h"

Widget_Wizard_Completed::Widget_Wizard_Completed(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Widget_Wizard_Completed"));
    resize(400, 300);
}

Widget_Wizard_Completed::~Widget_Wizard_Completed() = default;
