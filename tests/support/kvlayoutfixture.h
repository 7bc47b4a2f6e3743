#pragma once

// The layout file as the window-status tests meet it: a sample of what a client leaves behind,
// files of their own to load content from, and failure messages that show what was read.

#include "mainwindow/windowstatus.h"

#include <QDebug>
#include <QFile>
#include <QList>
#include <QSettings>
#include <QTemporaryDir>

namespace KvTest {

// Two windows as a client might leave them: the main window with the control panel, a live
// view and a map page, and a detached full-screen window with the log page.
inline QList<WindowStatus> sampleLayout()
{
    const StreamStatus selected { (qint64(1) << 40) + 5, 0, 1, 0 };
    const StreamStatus withSound { 42, 7, 0, 1 };
    const MainViewStatus live { 15, 32, 1, 3, 1, 1, { selected, withSound } };
    const ViewStatus controlPanel { ViewStatus::ViewTypeControlPanel, false, 2, {}, {} };
    const ViewStatus liveView { ViewStatus::ViewTypeMainView, true, 0, { live }, {} };
    const ViewStatus map { ViewStatus::ViewTypeEmap, false, 1, {}, { -1 } };
    const WindowStatus mainWindow { QRect(448, 156, 1024, 768), false, true, true, 2,
        { controlPanel, liveView, map } };
    const ViewStatus log { ViewStatus::ViewTypeLog, true, 0, {}, {} };
    const WindowStatus detached { QRect(-200, 40, 1280, 1024), true, false, false, 0, { log } };
    return { mainWindow, detached };
}

// Layout files in a folder of their own, each under a name of its own: the settings class
// caches files by name, and a rewrite of the same size within its time stamp's resolution
// could be taken for the old one.
class LayoutFiles
{
public:
    bool isValid() const { return m_dir.isValid(); }
    QString newPath() { return m_dir.filePath(QStringLiteral("layout%1.ini").arg(++m_files)); }

    // What the reader makes of the content, unchecked; empty when it could not be written.
    QList<WindowStatus> load(const QByteArray& content)
    {
        const QString path = newPath();
        {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
                return {};
        }
        QList<WindowStatus> windows;
        {
            QSettings settings(path, QSettings::IniFormat);
            windows = loadLayoutFile(settings);
        }
        QFile::remove(path);
        return windows;
    }

private:
    QTemporaryDir m_dir;
    int m_files = 0;
};

} // namespace KvTest

Q_DECLARE_METATYPE(QList<WindowStatus>)

// Failure messages that show what was read.
inline char* toString(const WindowStatus& window)
{
    QString text;
    QDebug out(&text);
    out.nospace() << "window " << window.windowGeometry << " full " << window.isFullScreen << " cur "
                  << window.isCurWindow << " main " << window.isMainWindow << " maxTab "
                  << window.maxTabIndex;
    for (const ViewStatus& view : window.views) {
        out << " | view " << view.viewType << " cur " << view.isCurView << " order " << view.order << " maps "
            << view.emapIds;
        for (const MainViewStatus& live : view.mainViews) {
            out << " live " << live.screenIndex << "/" << live.screenBeginIndex << "/" << live.isScreenEnlarge
                << "/" << live.autoSwitchInterval << "/" << live.autoSwitchIndependent << "/"
                << live.autoSwitchIsOn;
            for (const StreamStatus& stream : live.streams)
                out << " tile " << stream.videoIndex << ":" << stream.groupChannelID << ":"
                    << stream.isCurSelected << ":" << stream.isSoundOn;
        }
    }
    return qstrdup(text.toUtf8().constData());
}
