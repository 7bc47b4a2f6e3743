/*
 * Draws the strip above a dialog's body and turns mouse input into requests. It does not close or
 * move the window itself: a click on the button and each step of a drag leave as signals, which
 * the shell acts on. A drag begins with a left press, reports one difference per mouse move and
 * ends with the left release; m_bDragging and m_lastPos carry the state between the handlers.
 */
#include "widgets/dialog_titlebar.h"

#include "common/model_servicelocator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

namespace {
constexpr int kTitleBarHeight = 30;
constexpr int kTitleWidth = 200;
} // namespace

Dialog_TitleBar::Dialog_TitleBar(QWidget* parent)
    : QFrame(parent)
    , m_pLayout(new QHBoxLayout)
    , m_pTitleLabel(new QLabel(this))
    , m_pCloseButton(new QToolButton)
{
    m_pTitleLabel->setAlignment(Qt::AlignCenter);
    m_pCloseButton->setIcon(QIcon(Model_ServiceLocator::iconPath(QStringLiteral("dialog-closebutton"))));
    connect(m_pCloseButton, &QToolButton::clicked, this, &Dialog_TitleBar::closeRequest);

    // Takes effect at once, so the shell's constructor can add this height to the body's before
    // anything is laid out.
    setFixedHeight(kTitleBarHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_pLayout->addStretch(1);
    m_pLayout->addWidget(m_pCloseButton);
    m_pLayout->setSizeConstraint(QLayout::SetMinimumSize);
    m_pLayout->setContentsMargins(0, 0, 5, 0);
    setLayout(m_pLayout);

    m_pTitleLabel->setFixedWidth(kTitleWidth);
    m_pCloseButton->setObjectName(QStringLiteral("toolbutton"));
    setObjectName(QStringLiteral("dialog_titlebar"));
}

void Dialog_TitleBar::setTitle(const QString& text)
{
    m_pTitleLabel->setText(text);
}

void Dialog_TitleBar::setCloseButtonVisible(bool visible)
{
    m_pCloseButton->setVisible(visible);
}

QSize Dialog_TitleBar::minimumSizeHint() const
{
    return QSize(0, kTitleBarHeight);
}

// The three mouse handlers leave the event unaccepted so the shell still sees it.
void Dialog_TitleBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_lastPos = event->globalPosition().toPoint();
        m_bDragging = true;
    }
    event->ignore();
}

void Dialog_TitleBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_bDragging = false;
    event->ignore();
}

void Dialog_TitleBar::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bDragging) {
        m_curPos = event->globalPosition().toPoint();
        // Each step is relative to the one before: from (500, 300) to (510, 304) it is (10, 4).
        // Global positions are needed because the bar travels with the window, and m_lastPos must
        // advance or the next step would count this distance again.
        Q_EMIT moveWindowRequest(m_curPos - m_lastPos);
        m_lastPos = m_curPos;
    }
    event->ignore();
}

void Dialog_TitleBar::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // Centred over the bar even when the bar is narrower than the label (it then overhangs
    // both ends equally).
    m_pTitleLabel->move((width() - m_pTitleLabel->width()) / 2, (height() - m_pTitleLabel->height()) / 2);
}
