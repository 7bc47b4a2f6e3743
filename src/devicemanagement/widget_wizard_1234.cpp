/*
 * Stacks the step strip, the header and the two pages in one column and keeps them on the same
 * step. Control enters through showStep(): its signal reaches strip and header over the
 * connections made in the constructor, while the page stack is switched directly.
 */
#include "devicemanagement/widget_wizard_1234.h"

#include "devicemanagement/widget_wizard_completed.h"
#include "devicemanagement/widget_wizard_importgroup.h"
#include "devicemanagement/widget_wizard_info.h"
#include "devicemanagement/widget_wizard_step.h"

#include <QStackedWidget>
#include <QVBoxLayout>

Widget_Wizard_1234::Widget_Wizard_1234(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Widget_Wizard_1234"));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    m_step = new Widget_Wizard_Step(this);
    column->addWidget(m_step);
    m_info = new Widget_Wizard_Info(this);
    m_info->setMinimumWidth(250);
    column->addWidget(m_info);
    m_pages = new QStackedWidget(this);
    // The import page's host window is this page: it opens its dialogs over the wizard.
    m_import = new Widget_Wizard_ImportGroup(this);
    m_completed = new Widget_Wizard_Completed(this);
    m_pages->addWidget(m_import);
    m_pages->addWidget(m_completed);
    m_pages->setCurrentIndex(0);
    column->addWidget(m_pages);

    // No signal is sent during construction: strip and header start on step 0 by their own
    // constructors.
    connect(this, &Widget_Wizard_1234::showInfoRequest, m_step, &Widget_Wizard_Step::setCurrentIndex);
    connect(this, &Widget_Wizard_1234::showInfoRequest, m_info, &Widget_Wizard_Info::setCurrentIndex);
}

Widget_Wizard_1234::~Widget_Wizard_1234() = default;

void Widget_Wizard_1234::showStep(int index)
{
    // Index 0 is the import page and 1 the closing page, the order of the addWidget() calls.
    Q_EMIT showInfoRequest(index);
    m_pages->setCurrentIndex(index);
}
