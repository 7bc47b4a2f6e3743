#pragma once

// Shared by the tests of dialogs that must come up in front.

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QWidget>

// Watches every window for a raise (the z-order change it sends) after the window was last
// shown. raise() and activateWindow() do nothing on a hidden window, so a dialog that asks for
// them before it is shown can open behind the window that was active. The offscreen platform
// activates every window it shows, whatever was asked: the order is what a test can see there.
class RaiseAfterShowWatch : public QObject
{
public:
    RaiseAfterShowWatch() { qApp->installEventFilter(this); }
    ~RaiseAfterShowWatch() override { qApp->removeEventFilter(this); }
    RaiseAfterShowWatch(const RaiseAfterShowWatch&) = delete;
    RaiseAfterShowWatch& operator=(const RaiseAfterShowWatch&) = delete;

    // Asked while the window lives.
    bool raisedSinceShown(const QWidget* window) const { return m_raisedSinceShown.value(window, false); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->isWidgetType() || !static_cast<QWidget*>(watched)->isWindow())
            return false;
        if (event->type() == QEvent::Show)
            m_raisedSinceShown.insert(watched, false);
        else if (event->type() == QEvent::ZOrderChange && m_raisedSinceShown.contains(watched))
            m_raisedSinceShown.insert(watched, true);
        return false;
    }

private:
    QHash<const QObject*, bool> m_raisedSinceShown;
};
