#include "widgets/kvdialogactivation.h"

#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

namespace {

// Lives as a child of the window until its first show. The Show event arrives before the window
// system has mapped the window, so the raise waits for the event loop that follows the show.
class ActivateOnShow : public QObject
{
public:
    explicit ActivateOnShow(QWidget* window)
        : QObject(window)
        , m_window(window)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Show) {
            m_window->removeEventFilter(this);
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (m_window && m_window->isVisible()) {
                        m_window->raise();
                        m_window->activateWindow();
                    }
                    deleteLater();
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> m_window;
};

} // namespace

namespace KvDialogActivation {

void activateWhenShown(QWidget* window)
{
    if (window)
        new ActivateOnShow(window);
}

} // namespace KvDialogActivation
