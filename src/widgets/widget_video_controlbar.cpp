/*
 * Spreads two lists of tool buttons over a bar of fixed height and moves those without room into a
 * popup. Each resize runs layOutButtons, which empties the layout, takes every button back, places
 * as many as fit and hands the rest to the menu. The visibility of bar and popup is linked both
 * ways: hideEvent closes the popup with the bar, and eventFilter hides the bar when the popup
 * closes.
 */
#include "widgets/widget_video_controlbar.h"

#include "common/model_servicelocator.h"
#include "widgets/widget_video_controlbar_menu.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QToolButton>

namespace {
constexpr int BarHeight = 30;
constexpr int SixthPosition = 5;
} // namespace

Widget_Video_Controlbar::Widget_Video_Controlbar(QWidget* parent)
    : Widget_Video_Controlbar(parent, {}, {})
{
}

Widget_Video_Controlbar::Widget_Video_Controlbar(
    QWidget* parent, const QList<QToolButton*>& left, const QList<QToolButton*>& right)
    : QFrame(parent)
    , m_leftButtons(left)
    , m_rightButtons(right)
{
    build();
}

// Prepares the children and the buttons but places none of them; they enter the layout in
// layOutButtons, on a resize.
void Widget_Video_Controlbar::build()
{
    m_pMenuButton = new QToolButton(this);
    m_pMenuButton->setIconSize(QSize(8, 8));
    m_pMenuButton->setIcon(QIcon(Model_ServiceLocator::iconPath(QStringLiteral("menubutton"))));
    m_pMenuButton->setObjectName(QStringLiteral("right"));
    m_pMenuButton->setVisible(false);

    m_pMenu = new Widget_Video_Controlbar_Menu(this, {}, {});
    // The filter is how the bar learns that the popup has closed; see eventFilter.
    m_pMenu->installEventFilter(this);
    m_pMenu->setVisible(false);

    connect(m_pMenuButton, &QToolButton::clicked, this, &Widget_Video_Controlbar::showMenu);

    m_pLayout = new QHBoxLayout(this);
    m_pLayout->setContentsMargins(m_margin, 2, m_margin, 2);
    m_pLayout->setSpacing(m_spacing);

    // The application style sheet styles the buttons by these object names.
    for (QToolButton* button : std::as_const(m_leftButtons)) {
        button->setFixedWidth(m_leftButtonWidth);
        button->setObjectName(QStringLiteral("left"));
        // The bar becomes the parent and so the owner. QWidget::setParent also hides the button,
        // which stays so until layOutButtons shows it.
        button->setParent(this);
    }
    for (QToolButton* button : std::as_const(m_rightButtons)) {
        button->setFixedWidth(m_rightButtonWidth);
        button->setObjectName(QStringLiteral("right"));
        button->setParent(this);
    }

    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(BarHeight);
}

QSize Widget_Video_Controlbar::sizeHint() const
{
    return QSize(100, BarHeight);
}

// Closing the popup this way also passes through eventFilter, so a visible bar hides too and emits
// controlBarWasHiden.
void Widget_Video_Controlbar::hideMenu()
{
    m_pMenu->hide();
}

// The flag is read while the buttons are laid out, so a change to it shows at the next resize.
bool Widget_Video_Controlbar::isHiddenSixth(int position) const
{
    return m_hideSixthRightButton && position == SixthPosition;
}

void Widget_Video_Controlbar::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    layOutButtons();
}

void Widget_Video_Controlbar::layOutButtons()
{
    // takeAt hands the item over to the caller. Deleting it frees only the layout's entry, not the
    // button it stood for.
    while (QLayoutItem* item = m_pLayout->takeAt(0))
        delete item;
    m_pMenuButton->hide();
    // Buttons that sat in the popup come back here; whatever is not laid out below stays hidden.
    for (const QList<QToolButton*>* list : { &m_leftButtons, &m_rightButtons }) {
        for (QToolButton* button : *list) {
            button->hide();
            button->setParent(this);
        }
    }

    const int available = width() - 2 * m_margin;
    const int leftCount = int(m_leftButtons.size());
    const int rightCount = int(m_rightButtons.size());

    // A hidden sixth button is still added and uses up one place of the capacity, but being
    // invisible it takes no width.
    auto addRight = [this](int position) {
        QToolButton* button = m_rightButtons.at(position);
        m_pLayout->addWidget(button);
        button->setVisible(!isHiddenSixth(position));
    };
    // Collects the buttons from index first on. A negative first, which arises when the left
    // buttons alone exceed the capacity, means the whole list.
    auto overflowFrom = [this](const QList<QToolButton*>& list, int first, bool isRight) {
        QList<QToolButton*> overflow;
        for (int j = qMax(first, 0); j < list.size(); ++j) {
            if (!(isRight && isHiddenSixth(j)))
                overflow << list.at(j);
        }
        return overflow;
    };

    if (leftCount == 0) {
        // At a width of 200, 190 is available and 190 / (23 + 4) gives 7 buttons.
        const int capacity = available / (m_rightButtonWidth + m_spacing);
        m_pLayout->addStretch(1);
        for (int j = 0; j < capacity && j < rightCount; ++j)
            addRight(j);
        if (rightCount > capacity) {
            m_pLayout->addWidget(m_pMenuButton);
            m_pMenuButton->show();
            m_pMenu->setButtons(overflowFrom(m_rightButtons, capacity, true), {});
        } else {
            // Every button is back on the bar; the popup must not keep naming them.
            m_pMenu->setButtons({}, {});
        }
        return;
    }

    // Places are counted at the left button's width for both sides. At a width of 200, 190 / (30 +
    // 4) gives 5; three left buttons then leave 2 places for right ones, while seven would make
    // rightCapacity -2 and send every right button to the popup.
    const int capacity = available / (m_leftButtonWidth + m_spacing);
    for (int j = 0; j < capacity && j < leftCount; ++j) {
        m_pLayout->addWidget(m_leftButtons.at(j));
        m_leftButtons.at(j)->show();
    }
    // The stretch between the two groups pushes the right-hand buttons to the far end.
    m_pLayout->addStretch(1);
    const int rightCapacity = capacity - leftCount;
    for (int j = 0; j < rightCount && j < rightCapacity; ++j)
        addRight(j);

    // The popup holds every button without room: left-hand ones first, then right-hand ones.
    const QList<QToolButton*> overflow
        = overflowFrom(m_leftButtons, capacity, false) + overflowFrom(m_rightButtons, rightCapacity, true);
    const int wanted
        = rightCount * (m_rightButtonWidth + m_spacing) + leftCount * (m_leftButtonWidth + m_spacing);
    if (wanted > available || !overflow.isEmpty()) {
        m_pLayout->addWidget(m_pMenuButton);
        m_pMenuButton->show();
    }
    m_pMenu->setButtons(overflow, {});
}

void Widget_Video_Controlbar::showMenu()
{
    // The menu button's position is relative to the bar, so the bar does the mapping. The popup
    // opens just below the button with their right edges aligned: a button at x 500, 20 wide, puts
    // a popup 120 wide at x 400.
    const QPoint global = mapToGlobal(m_pMenuButton->pos());
    m_pMenu->move(
        global.x() + m_pMenuButton->width() - m_pMenu->width(), global.y() + m_pMenuButton->height());
    m_pMenu->show();
}

void Widget_Video_Controlbar::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    // The popup is a window of its own and would stay open without the bar. The bar already counts
    // as invisible here, so eventFilter neither hides it again nor emits the signal.
    if (m_pMenu->isVisible())
        m_pMenu->hide();
}

bool Widget_Video_Controlbar::eventFilter(QObject* watched, QEvent* event)
{
    // Closing the popup (a click outside it included) takes the bar away with it.
    if (watched == m_pMenu && event->type() == QEvent::Hide && isVisible()) {
        hide();
        Q_EMIT controlBarWasHiden();
    }
    return QFrame::eventFilter(watched, event);
}
