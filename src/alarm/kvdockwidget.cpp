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
    // The bar stays above the lists. Taking them out of the layout and putting them back lays
    // the dock out again, after which the window places it again and resizes it once more: a
    // loop that never rests. So only a layout out of order is put back in order.
    if (!barAboveContent()) {
        if (m_bar) {
            m_layout->removeWidget(m_bar);
            m_layout->addWidget(m_bar);
        }
        if (m_content) {
            m_layout->removeWidget(m_content);
            m_layout->addWidget(m_content);
        }
    }
    QFrame::resizeEvent(event);
}

bool KvDockWidget::barAboveContent() const
{
    int next = 0;
    if (m_bar && m_layout->indexOf(m_bar) != next++)
        return false;
    return !m_content || m_layout->indexOf(m_content) == next;
}
