#pragma once

// Saving a page as a test left it, for a look afterwards.

#include <QDir>
#include <QString>
#include <QWidget>

namespace RemoteConfigTest {

// With KV_SHOTS_DIR set, the widget as the test left it is saved there for a look.
inline void saveShot(QWidget* widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("KV_SHOTS_DIR");
    if (!folder.isEmpty())
        widget->grab().save(QDir(folder).filePath(name));
}

} // namespace RemoteConfigTest
