#include "localplayback/widget_localvideo_controlbar_menu.h"

#include <QCoreApplication>
#include <QHBoxLayout>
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

int rowWidth(const QList<QWidget*>& buttons)
{
    int width = PopupPadding;
    for (const QWidget* button : buttons)
        width += button->width() + ButtonSpacing;
    return width;
}
} // namespace

Widget_LocalVideo_Controlbar_Menu::Widget_LocalVideo_Controlbar_Menu(
    QWidget* parent, const QList<QWidget*>& left, const QList<QWidget*>& right)
    : QFrame(parent)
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
    setButtons(left, right);
}

void Widget_LocalVideo_Controlbar_Menu::setButtons(const QList<QWidget*>& left, const QList<QWidget*>& right)
{
    m_leftButtons = left;
    m_rightButtons = right;
    // A popup never has decorations; saying so keeps platforms from adding frame margins.
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    takeAllItems(m_pFirstRow);
    takeAllItems(m_pSecondRow);
    for (const QList<QWidget*>* list : { &m_leftButtons, &m_rightButtons }) {
        for (QWidget* button : *list) {
            m_pFirstRow->addWidget(button);
            button->show();
        }
    }
    const bool empty = m_leftButtons.isEmpty() && m_rightButtons.isEmpty();
    setFixedHeight(empty ? 0 : RowHeight);
    // The rows share one line, yet the popup is only as wide as the wider list.
    setFixedWidth(qMax(rowWidth(m_leftButtons), rowWidth(m_rightButtons)));
}

void Widget_LocalVideo_Controlbar_Menu::leaveEvent(QEvent* event)
{
    QFrame::leaveEvent(event);
    QWidget* bar = parentWidget();
    if (QWidget* tile = bar ? bar->parentWidget() : nullptr) {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(tile, &leave);
    }
}
