#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

// What a locked client shows: nothing of its windows but the lock itself. While it lives, every
// window open at the lock has its content covered, and a window that comes up meanwhile (an alarm
// popup with live video, a note) stays off the screen until the lock ends, when it shows.
class KvLockCover : public QObject
{
    Q_OBJECT

public:
    explicit KvLockCover(QWidget* lockWindow);
    ~KvLockCover() override;

    // The window's cover while the lock lasts; null when it has none.
    static QWidget* coverOf(const QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool belongsToLock(const QWidget* window) const;
    void cover(QWidget* window);

    QPointer<QWidget> m_lockWindow;
    QList<QPointer<QWidget>> m_covers;
    QList<QPointer<QWidget>> m_held;
};
