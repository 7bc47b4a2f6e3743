#include "alarm/kvdockwidget.h"

#include <QVBoxLayout>

KvDockWidget::KvDockWidget(QWidget* parent)
    : QFrame(parent)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

void KvDockWidget::setBarWidget(QWidget* bar)
{
    if (m_bar)
        m_layout->removeWidget(m_bar);
    m_bar = bar;
    if (m_bar)
        m_layout->insertWidget(0, m_bar);
}

void KvDockWidget::setContentWidget(QWidget* content)
{
    if (m_content)
        m_layout->removeWidget(m_content);
    m_content = content;
    if (m_content)
        m_layout->addWidget(m_content);
}

void KvDockWidget::enterEvent(QEnterEvent* event)
{
    emit hide(false);
    QFrame::enterEvent(event);
}

void KvDockWidget::leaveEvent(QEvent* event)
{
    emit hide(true);
    QFrame::leaveEvent(event);
}

void KvDockWidget::resizeEvent(QResizeEvent* event)
{
    // Moving the dock into a tab and back re-parents its children; putting them back in
    // order keeps the bar above the lists.
    if (m_bar) {
        m_layout->removeWidget(m_bar);
        m_layout->addWidget(m_bar);
    }
    if (m_content) {
        m_layout->removeWidget(m_content);
        m_layout->addWidget(m_content);
    }
    QFrame::resizeEvent(event);
}
