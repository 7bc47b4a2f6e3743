/*
 * Keeps one table for the whole program, from page kind to the functions installed for it, and
 * answers questions about a page by looking up its object name there. A null page, an unknown kind
 * or a function left empty gives null, false or no action. A page must therefore keep its kind as
 * object name for as long as it is hosted.
 */
#include "mainwindow/kvpagekinds.h"

#include <QHash>
#include <QWidget>

namespace {

// Built at the first call, so a kind can be installed even while other static objects are still
// being constructed.
QHash<QString, KvPageKinds::Protocol>& protocols()
{
    static QHash<QString, KvPageKinds::Protocol> table;
    return table;
}

} // namespace

const QStringList& KvPageKinds::movableKinds()
{
    static const QStringList kinds { QStringLiteral("mainview"), QStringLiteral("playback"),
        QStringLiteral("import"), QStringLiteral("log"), QStringLiteral("account"), QStringLiteral("device"),
        QStringLiteral("file"), QStringLiteral("emap"), QStringLiteral("localplayback"),
        QStringLiteral("localrecordschedule"), QStringLiteral("alarmconfig") };
    return kinds;
}

bool KvPageKinds::isMovable(const QString& kind)
{
    return movableKinds().contains(kind);
}

bool KvPageKinds::staysInMainWindow(const QString& kind)
{
    return kind == QLatin1String("controlpanel") || kind == QLatin1String("alarm");
}

void KvPageKinds::install(const QString& kind, const Protocol& protocol)
{
    // Replaces the kind's whole protocol. That is why installHost and installRunState start from
    // the installed one: each would otherwise wipe the functions set by the other.
    protocols().insert(kind, protocol);
}

void KvPageKinds::uninstall(const QString& kind)
{
    protocols().remove(kind);
}

KvPageKinds::Protocol KvPageKinds::installed(const QString& kind)
{
    // An unknown kind yields a protocol with all its functions empty, and no entry is added.
    return protocols().value(kind);
}

QWidget* KvPageKinds::hostWindow(QWidget* page)
{
    if (!page)
        return nullptr;
    // This is a copy, so the function stays alive even if it changes the table while it runs.
    const Protocol protocol = installed(page->objectName());
    return protocol.hostWindow ? protocol.hostWindow(page) : nullptr;
}

void KvPageKinds::setHostWindow(QWidget* page, QWidget* window)
{
    if (!page)
        return;
    const Protocol protocol = installed(page->objectName());
    if (protocol.setHostWindow)
        protocol.setHostWindow(page, window);
}

bool KvPageKinds::isRunning(QWidget* page)
{
    if (!page)
        return false;
    const Protocol protocol = installed(page->objectName());
    return protocol.isRunning && protocol.isRunning(page);
}

void KvPageKinds::stopRunning(QWidget* page)
{
    if (!page)
        return;
    const Protocol protocol = installed(page->objectName());
    if (protocol.stopRunning)
        protocol.stopRunning(page);
}
