/*
 * Fills a single row with the buttons a derived class hands over and sizes the window from their
 * widths. Each call of layOutButtons() empties the rows and builds them again, so it can be
 * repeated whenever the set of buttons changes.
 */
#include "widgets/kvcontrolbarpopup.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {
constexpr int PopupPadding = 10;
constexpr int ButtonSpacing = 4;
constexpr int RowHeight = 30;

// Deletes the layout items only: an item does not own its widget, so the buttons survive and can
// be added again.
void takeAllItems(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0))
        delete item;
}

// Two buttons 24 wide give 10 + 28 + 28 = 66; an empty list gives the padding of 10.
int rowWidth(const QList<QWidget*>& buttons)
{
    int width = PopupPadding;
    for (const QWidget* button : buttons)
        width += button->width() + ButtonSpacing;
    return width;
}
} // namespace

KvControlbarPopup::KvControlbarPopup(QWidget* parent)
    : QFrame(parent, Qt::WindowFlags())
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
}

void KvControlbarPopup::layOutButtons(const QList<QWidget*>& first, const QList<QWidget*>& second)
{
    takeAllItems(m_pFirstRow);
    takeAllItems(m_pSecondRow);
    // The second list shares the one row; it is only measured apart.
    for (const QList<QWidget*>* list : { &first, &second }) {
        for (QWidget* button : *list) {
            m_pFirstRow->addWidget(button);
            // Moving a widget to a new parent hides it, so the button is shown after addWidget()
            // has made it a child of the popup.
            button->setVisible(true);
        }
    }
    const bool empty = first.isEmpty() && second.isEmpty();
    setFixedHeight(empty ? 0 : RowHeight);
    setFixedWidth(qMax(rowWidth(first), rowWidth(second)));
}

void KvControlbarPopup::leaveEvent(QEvent* event)
{
    QFrame::leaveEvent(event);
    QWidget* bar = parentWidget();
    // The popup's parent is the bar and the bar's parent the tile; either may be null. sendEvent()
    // delivers at once, so the event can live on the stack.
    if (QWidget* tile = bar ? bar->parentWidget() : nullptr) {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(tile, &leave);
    }
}
