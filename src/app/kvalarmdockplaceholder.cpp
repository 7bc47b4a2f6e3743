/*
 * Supplies plain frames for an alarm dock: a dock that puts a bar above its content, the bar with
 * its two buttons, and a stack of two empty pages. Window_Base reaches the dock through the
 * callbacks that installDockAccess() registers. The bar keeps its own hidden state and reports
 * clicks as signals; acting on them is left to the listener.
 */
#include "app/kvalarmdockplaceholder.h"

#include "mainwindow/window_base.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

KvAlarmDockPlaceholder::KvAlarmDockPlaceholder(QWidget* parent)
    : QFrame(parent)
    , m_pLayout(new QVBoxLayout(this))
{
    m_pLayout->setContentsMargins(0, 0, 0, 0);
    m_pLayout->setSpacing(0);
}

void KvAlarmDockPlaceholder::setBarWidget(QWidget* bar)
{
    m_pBar = bar;
    // Index 0 keeps the bar on top even when the content was set first.
    m_pLayout->insertWidget(0, bar);
}

void KvAlarmDockPlaceholder::setContentWidget(QWidget* content)
{
    m_pContent = content;
    // The stretch of 1 gives the content the spare height, while the alarm bar stays at its fixed
    // 30 pixels.
    m_pLayout->addWidget(content, 1);
}

void KvAlarmDockPlaceholder::installDockAccess()
{
    // The callbacks cast the dock unchecked, so they may be given only a KvAlarmDockPlaceholder.
    // The bar's type is checked: with no bar or another kind, isBarHidden gives false and leaveTab
    // does nothing.
    Window_Base::AlarmDockAccess access;
    access.isBarHidden = [](QWidget* dock) {
        auto* bar = qobject_cast<KvAlarmBarPlaceholder*>(static_cast<KvAlarmDockPlaceholder*>(dock)->barWidget());
        return bar && bar->isBarHidden();
    };
    access.leaveTab = [](QWidget* dock) {
        if (auto* bar
            = qobject_cast<KvAlarmBarPlaceholder*>(static_cast<KvAlarmDockPlaceholder*>(dock)->barWidget())) {
            bar->setDockButtonsVisible(true);
            // Needed along with showing the buttons, since both ignore clicks while inTab is set.
            bar->inTab = false;
        }
    };
    access.contentWidget
        = [](QWidget* dock) { return static_cast<KvAlarmDockPlaceholder*>(dock)->contentWidget(); };
    Window_Base::setAlarmDockAccess(access);
}

KvAlarmBarPlaceholder::KvAlarmBarPlaceholder(bool autoHide, bool hidden, QWidget* parent)
    : QFrame(parent)
    , m_autoHide(autoHide)
    , m_hidden(hidden)
    , m_pHideButton(new QToolButton(this))
    , m_pMaxButton(new QToolButton(this))
{
    setObjectName(QStringLiteral("alarmbar"));
    setFixedHeight(30);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->addStretch(1);
    m_pMaxButton->setObjectName(QStringLiteral("alarmmax"));
    m_pMaxButton->setText(QStringLiteral("\u25a1"));
    m_pHideButton->setObjectName(QStringLiteral("alarmhide"));
    m_pHideButton->setText(m_hidden ? QStringLiteral("\u25b2") : QStringLiteral("\u25bc"));
    layout->addWidget(m_pMaxButton);
    layout->addWidget(m_pHideButton);
    connect(m_pMaxButton, &QToolButton::clicked, this, [this] {
        if (!inTab)
            Q_EMIT MaxClicked();
    });
    connect(m_pHideButton, &QToolButton::clicked, this, [this] {
        if (inTab)
            return;
        // The state flips before the signal, so listeners get the new one: a visible bar showing
        // the down arrow changes to the up arrow and emits HideClicked(true).
        m_hidden = !m_hidden;
        m_pHideButton->setText(m_hidden ? QStringLiteral("\u25b2") : QStringLiteral("\u25bc"));
        Q_EMIT HideClicked(m_hidden);
    });
}

void KvAlarmBarPlaceholder::setDockButtonsVisible(bool visible)
{
    m_pHideButton->setVisible(visible);
    m_pMaxButton->setVisible(visible);
}

void KvAlarmBarPlaceholder::setAutoHide(bool autoHide)
{
    // Only stores the flag; the hidden state and the buttons stay as they are.
    m_autoHide = autoHide;
}

KvAlarmListsPlaceholder::KvAlarmListsPlaceholder(QWidget* parent)
    : QFrame(parent)
    , m_pStack(new QStackedWidget(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pStack);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    m_pStack->addWidget(new QWidget(m_pStack));
    m_pStack->addWidget(new QWidget(m_pStack));
}

void KvAlarmListsPlaceholder::setCurrentIndex(int index)
{
    // Only 0 and 1 have a page; the stack ignores any other index and keeps its current page.
    m_pStack->setCurrentIndex(index);
}

int KvAlarmListsPlaceholder::currentIndex() const
{
    return m_pStack->currentIndex();
}

// The real lists size their table's columns here.
void KvAlarmListsPlaceholder::setColumnWidth() {}
