#include "widgets/widget_video_controlbar_menu.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int PopupPadding = 10;
constexpr int ButtonSpacing = 4;
constexpr int RowHeight = 30;

void takeAllItems(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0))
        delete item;
}
} // namespace

Widget_Video_Controlbar_Menu::Widget_Video_Controlbar_Menu(
    QWidget* parent, const QList<QToolButton*>& first, const QList<QToolButton*>& second)
    : QFrame(parent, Qt::WindowFlags())
    , m_firstButtons(first)
    , m_secondButtons(second)
    , m_pLayout(new QVBoxLayout(this))
    , m_pFirstRow(new QHBoxLayout)
    , m_pSecondRow(new QHBoxLayout)
{
    for (QBoxLayout* layout : { static_cast<QBoxLayout*>(m_pLayout), static_cast<QBoxLayout*>(m_pFirstRow),
             static_cast<QBoxLayout*>(m_pSecondRow) }) {
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    m_pLayout->addLayout(m_pFirstRow);
    m_pLayout->addLayout(m_pSecondRow);
    // A popup never has decorations; saying so keeps platforms from adding frame margins.
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    relayout();
}

void Widget_Video_Controlbar_Menu::setButtons(
    const QList<QToolButton*>& first, const QList<QToolButton*>& second)
{
    if (first != m_firstButtons)
        m_firstButtons = first;
    if (second != m_secondButtons)
        m_secondButtons = second;
    relayout();
}

void Widget_Video_Controlbar_Menu::relayout()
{
    takeAllItems(m_pFirstRow);
    takeAllItems(m_pSecondRow);

    int firstWidth = PopupPadding;
    int secondWidth = PopupPadding;
    for (QToolButton* button : std::as_const(m_firstButtons)) {
        m_pFirstRow->addWidget(button);
        button->setVisible(true);
        firstWidth += button->width() + ButtonSpacing;
    }
    // The second list shares the one row; it is only measured apart.
    for (QToolButton* button : std::as_const(m_secondButtons)) {
        m_pFirstRow->addWidget(button);
        button->setVisible(true);
        secondWidth += button->width() + ButtonSpacing;
    }
    const bool empty = m_firstButtons.isEmpty() && m_secondButtons.isEmpty();
    setFixedHeight(empty ? 0 : RowHeight);
    setFixedWidth(qMax(firstWidth, secondWidth));
}

void Widget_Video_Controlbar_Menu::leaveEvent(QEvent* event)
{
    QFrame::leaveEvent(event);
    QWidget* bar = parentWidget();
    if (QWidget* tile = bar ? bar->parentWidget() : nullptr) {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(tile, &leave);
    }
}
