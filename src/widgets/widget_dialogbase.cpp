#include "widgets/widget_dialogbase.h"

#include <QPainter>
#include <QStyleOption>

Widget_DialogBase::Widget_DialogBase(QWidget* parent)
    : QWidget(parent)
{
}

Widget_DialogBase::Widget_DialogBase(void* context, QWidget* parent)
    : QWidget(parent)
    , m_pContext(context)
{
}

void Widget_DialogBase::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    // A plain QWidget subclass ignores the style sheet's background unless it draws PE_Widget.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
