/*
 * Arranges a tile's buttons in one row and moves those that do not fit into a popup. build() makes
 * the menu button, popup and layout once and takes over the buttons; after that each resize has
 * layOutButtons() empty the row, bring the buttons back and deal them out anew from the current
 * width. Bar and popup also close together: hideEvent() closes the popup with the bar, and
 * eventFilter() hides the bar when the popup closes.
 */
#include "localplayback/widget_localvideo_controlbar.h"

#include "common/model_servicelocator.h"
#include "localplayback/widget_localvideo_controlbar_menu.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLoggingCategory>
#include <QToolButton>

Q_LOGGING_CATEGORY(lcLocalControlbar, "kv.localplayback.controlbar")

namespace {
constexpr int BarHeight = 30;
} // namespace

Widget_LocalVideo_Controlbar::Widget_LocalVideo_Controlbar(QWidget* parent)
    : Widget_LocalVideo_Controlbar(parent, {}, {})
{
}

Widget_LocalVideo_Controlbar::Widget_LocalVideo_Controlbar(
    QWidget* parent, const QList<QWidget*>& left, const QList<QWidget*>& right)
    : QFrame(parent)
    , m_leftButtons(left)
    , m_rightButtons(right)
{
    build();
}

// Runs once, from the constructor. The layout must exist before the first resize event, because
// layOutButtons() uses m_pLayout, m_pMenu and m_pMenuButton without a null test.
void Widget_LocalVideo_Controlbar::build()
{
    setObjectName(QStringLiteral("Widget_LocalVideo_Controlbar"));
    m_pMenuButton = new QToolButton(this);
    m_pMenuButton->setIconSize(QSize(8, 8));
    m_pMenuButton->setIcon(QIcon(Model_ServiceLocator::iconPath(QStringLiteral("menubutton"))));
    m_pMenuButton->setObjectName(QStringLiteral("right"));
    m_pMenuButton->hide();

    m_pMenu = new Widget_LocalVideo_Controlbar_Menu(this, {}, {});
    m_pMenu->installEventFilter(this);
    m_pMenu->hide();
    connect(m_pMenuButton, &QToolButton::clicked, this, &Widget_LocalVideo_Controlbar::showMenu);

    m_pLayout = new QHBoxLayout(this);
    m_pLayout->setContentsMargins(m_margin, 2, m_margin, 2);
    m_pLayout->setSpacing(m_spacing);

    // The application style sheet styles the buttons by these object names.
    for (QWidget* button : std::as_const(m_leftButtons)) {
        // layOutButtons() counts with this same width, so a button resized elsewhere would upset
        // its sum.
        button->setFixedWidth(m_leftButtonWidth);
        button->setObjectName(QStringLiteral("localleft"));
        button->setParent(this);
    }
    for (QWidget* button : std::as_const(m_rightButtons)) {
        button->setFixedWidth(m_rightButtonWidth);
        button->setObjectName(QStringLiteral("Localright"));
        button->setParent(this);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(BarHeight);
}

QSize Widget_LocalVideo_Controlbar::sizeHint() const
{
    return QSize(100, BarHeight);
}

// While the bar is visible, closing an open popup here also hides the bar and emits
// controlBarWasHiden(), by way of eventFilter().
void Widget_LocalVideo_Controlbar::hideMenu()
{
    m_pMenu->hide();
}

void Widget_LocalVideo_Controlbar::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    layOutButtons();
}

void Widget_LocalVideo_Controlbar::layOutButtons()
{
    // takeAt() hands the item to the caller; deleting it frees only the layout's entry, not the
    // button it held.
    while (QLayoutItem* item = m_pLayout->takeAt(0))
        delete item;
    m_pMenuButton->hide();
    // Buttons that sat in the popup come back here; whatever is not laid out below stays hidden.
    for (const QList<QWidget*>* list : { &m_leftButtons, &m_rightButtons }) {
        for (QWidget* button : *list) {
            button->hide();
            button->setParent(this);
        }
    }
    qCDebug(lcLocalControlbar) << "width() = " << width();
    const int space = width() - 2 * m_margin;
    const int leftCount = int(m_leftButtons.size());
    const int rightCount = int(m_rightButtons.size());
    auto place = [this](QWidget* button) {
        m_pLayout->addWidget(button);
        button->show();
    };
    auto addMenuButton = [this]() {
        m_pLayout->addWidget(m_pMenuButton);
        m_pMenuButton->show();
    };

    if (leftCount == 0) {
        const int n = space / (m_rightButtonWidth + m_spacing);
        for (int j = 0; j < n && j < rightCount; ++j)
            place(m_rightButtons.at(j));
        if (n < rightCount) {
            addMenuButton();
            m_pMenu->setButtons(m_rightButtons.mid(qMax(n, 0)), {});
        } else {
            m_pMenu->setButtons({}, {});
        }
        return;
    }

    // Room is counted in left-button cells here, for both lists. At width 300 the space is 290 and
    // n = 290 / 34 = 8; with 6 left and 5 right buttons r is 2, so two right buttons join the bar
    // and three go to the popup.
    const int n = space / (m_leftButtonWidth + m_spacing);
    for (int j = 0; j < n && j < leftCount; ++j)
        place(m_leftButtons.at(j));
    if (n < leftCount) {
        // The left list has priority: as long as one of its buttons lacks room, the whole right
        // list goes into the popup.
        m_pMenu->setButtons(m_leftButtons.mid(qMax(n, 0)), m_rightButtons);
        addMenuButton();
        return;
    }
    const int r = n - leftCount;
    if (r > rightCount) {
        for (QWidget* button : std::as_const(m_rightButtons))
            place(button);
        m_pMenu->setButtons({}, {});
        return;
    }
    for (int j = 0; j < r; ++j)
        place(m_rightButtons.at(j));
    const QList<QWidget*> rest = m_rightButtons.mid(r);
    // The popup must not keep naming buttons that are back on the bar.
    m_pMenu->setButtons({}, rest);
    if (!rest.isEmpty())
        addMenuButton();
}

void Widget_LocalVideo_Controlbar::showMenu()
{
    qCDebug(lcLocalControlbar) << m_pMenu->leftButtons().size() << m_pMenu->rightButtons().size();
    m_pMenu->raise();
    const QPoint global = m_pMenuButton->mapToGlobal(QPoint(0, 0));
    // The right edges line up: a button at global x 500, 20 wide, and a popup 120 wide give x =
    // 400.
    m_pMenu->move(
        global.x() + m_pMenuButton->width() - m_pMenu->width(), global.y() + m_pMenuButton->height());
    m_pMenu->show();
}

void Widget_LocalVideo_Controlbar::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    // eventFilter() sees this hide too, but a bar that was itself hidden is no longer visible by
    // then, so no signal is sent.
    if (m_pMenu->isVisible())
        m_pMenu->hide();
}

bool Widget_LocalVideo_Controlbar::eventFilter(QObject* watched, QEvent* event)
{
    // Closing the popup (a click outside it included) takes the bar away with it.
    if (watched == m_pMenu && event->type() == QEvent::Hide && isVisible()) {
        hide();
        Q_EMIT controlBarWasHiden();
    }
    return QFrame::eventFilter(watched, event);
}
