/*
 * Selects the pressed row before the base class handles the press, and compares check states
 * around a release to report a toggle.
 */
#include "users/kvrightlistwidget.h"

#include <QMouseEvent>

KvRightListWidget::KvRightListWidget(QWidget* parent)
    : QListWidget(parent)
{
}

void KvRightListWidget::mousePressEvent(QMouseEvent* event)
{
    QListWidgetItem* item = itemAt(event->position().toPoint());
    if (item && item != currentItem())
        setCurrentItem(item);
    QListWidget::mousePressEvent(event);
}

void KvRightListWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_checkEnabled) {
        // Skipping the base class here is what keeps the check box from toggling.
        event->accept();
        return;
    }
    QListWidgetItem* item = itemAt(event->position().toPoint());
    if (!item) {
        QListWidget::mouseReleaseEvent(event);
        return;
    }
    // Taken before the base class runs, because its release handling does the toggling.
    const Qt::CheckState before = item->checkState();
    QListWidget::mouseReleaseEvent(event);
    // The handler may have removed the row; look it up again before announcing it.
    if (row(item) >= 0 && item->checkState() != before)
        Q_EMIT itemStateChanged(item);
}
