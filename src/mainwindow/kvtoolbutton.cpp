/*
 * Stacks a tool button over a caption label and passes the inner button's signals on as its own,
 * so callers connect to this widget alone.
 */
#include "mainwindow/kvtoolbutton.h"

#include "mainwindow/toolbutton.h"

#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

KVToolButton::KVToolButton(QWidget* parent)
    : QWidget(parent)
    , m_button(new ToolButton)
    , m_caption(new QLabel)
{
    m_caption->setWordWrap(true);
    m_caption->setAlignment(Qt::AlignHCenter);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Both children were created without a parent; adding them to the layout makes this widget
    // their parent, and it deletes them.
    layout->addWidget(m_button);
    layout->addWidget(m_caption);

    connect(m_button, &ToolButton::clicked, this, &KVToolButton::clicked);
    connect(m_button, &ToolButton::mouseEnter, this, &KVToolButton::mouseEnter);
}

void KVToolButton::setText(const QString& text)
{
    m_button->setText(text);
    m_caption->setText(text);
}

void KVToolButton::setIcon(const QIcon& icon)
{
    m_button->setIcon(icon);
}

void KVToolButton::setIconSize(const QSize& size)
{
    m_button->setIconSize(size);
    m_caption->setFixedWidth(size.width());
}
