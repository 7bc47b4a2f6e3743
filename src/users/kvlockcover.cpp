/*
 * Hides the client's windows while a lock window is up. The constructor covers the visible windows
 * with black child widgets, then an application-wide event filter holds back windows shown later
 * and resizes the covers. The destructor undoes both.
 */
#include "users/kvlockcover.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QWidget>

namespace {

const char* const kCoverName = "lockCover";

} // namespace

KvLockCover::KvLockCover(QWidget* lockWindow)
    : m_lockWindow(lockWindow)
{
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (window->isVisible() && !belongsToLock(window))
            cover(window);
    }
    qApp->installEventFilter(this);
}

KvLockCover::~KvLockCover()
{
    // The filter goes first, otherwise the show() calls below would be caught and held again.
    qApp->removeEventFilter(this);
    // A cover is a child of its window and dies with it; the QPointer is then null and the delete
    // does nothing.
    for (const QPointer<QWidget>& each : std::as_const(m_covers))
        delete each.data();
    // Shown now, as they would have been without the lock.
    for (const QPointer<QWidget>& window : std::as_const(m_held)) {
        if (!window)
            continue;
        window->setAttribute(Qt::WA_DontShowOnScreen, false);
        // A held window already counts as visible, so show() alone would do nothing; hiding it
        // first makes it really appear.
        if (window->isVisible()) {
            window->hide();
            window->show();
        }
    }
}

QWidget* KvLockCover::coverOf(const QWidget* window)
{
    return window ? window->findChild<QWidget*>(QLatin1String(kCoverName), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

bool KvLockCover::belongsToLock(const QWidget* window) const
{
    if (window->windowType() == Qt::ToolTip)
        return true;
    // Walking up the parents also lets through dialogs opened from the lock window.
    for (const QObject* o = window; o; o = o->parent()) {
        if (o == m_lockWindow)
            return true;
    }
    return false;
}

void KvLockCover::cover(QWidget* window)
{
    auto* cover = new QWidget(window);
    cover->setObjectName(QLatin1String(kCoverName));
    QPalette palette = cover->palette();
    palette.setColor(QPalette::Window, Qt::black);
    cover->setPalette(palette);
    cover->setAutoFillBackground(true);
    cover->setGeometry(window->rect());
    cover->raise();
    cover->show();
    m_covers.append(cover);
}

bool KvLockCover::eventFilter(QObject* watched, QEvent* event)
{
    if (!watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    // The m_held test keeps a window that is shown twice from being listed twice.
    if (event->type() == QEvent::Show && widget->isWindow() && !belongsToLock(widget)
        && !m_held.contains(widget)) {
        // Set before the window system maps it: the window stays off the screen.
        widget->setAttribute(Qt::WA_DontShowOnScreen, true);
        m_held.append(widget);
    } else if (event->type() == QEvent::Resize && widget->isWindow()) {
        if (QWidget* each = coverOf(widget))
            each->setGeometry(widget->rect());
    }
    // The event is only observed, so it still reaches its widget.
    return false;
}
