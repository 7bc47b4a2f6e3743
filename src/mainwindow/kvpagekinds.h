#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// The pages that windows host, known by their kind (the page's object name). The frame moves
// pages between windows and asks about their running content without knowing the page classes,
// which live in later areas: each page area installs, for its kind, how a page's host window
// is read and set and, for pages that show video, whether it runs and how it stops.
class KvPageKinds
{
public:
    struct Protocol
    {
        std::function<QWidget*(QWidget* page)> hostWindow;
        std::function<void(QWidget* page, QWidget* window)> setHostWindow;
        // Only for pages with running content; left empty, a page never counts as running.
        std::function<bool(QWidget* page)> isRunning;
        std::function<void(QWidget* page)> stopRunning;
    };

    // The kinds that may leave the main window (their tabs are dragged into other windows).
    static const QStringList& movableKinds();
    static bool isMovable(const QString& kind);
    // Never leave the main window, never pushed into the overflow menu.
    static bool staysInMainWindow(const QString& kind);

    static void install(const QString& kind, const Protocol& protocol);
    static void uninstall(const QString& kind);

    // For a page class with the usual getter and setter pair.
    template <class Page>
    static void installHost(
        const QString& kind, QWidget* (Page::*getter)() const, void (Page::*setter)(QWidget*))
    {
        Protocol protocol = installed(kind);
        protocol.hostWindow = [getter](QWidget* page) { return (static_cast<Page*>(page)->*getter)(); };
        protocol.setHostWindow
            = [setter](QWidget* page, QWidget* window) { (static_cast<Page*>(page)->*setter)(window); };
        install(kind, protocol);
    }

    template <class Page>
    static void installRunState(const QString& kind, bool (Page::*running)() const, void (Page::*stop)())
    {
        Protocol protocol = installed(kind);
        protocol.isRunning = [running](QWidget* page) { return (static_cast<Page*>(page)->*running)(); };
        protocol.stopRunning = [stop](QWidget* page) { (static_cast<Page*>(page)->*stop)(); };
        install(kind, protocol);
    }

    static Protocol installed(const QString& kind);

    // The page's host window, null for a page of no installed kind.
    static QWidget* hostWindow(QWidget* page);
    // Stores the window as the page's host; a page of no installed kind is left alone.
    static void setHostWindow(QWidget* page, QWidget* window);
    static bool isRunning(QWidget* page);
    static void stopRunning(QWidget* page);
};
