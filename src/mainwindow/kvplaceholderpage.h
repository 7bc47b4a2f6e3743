#pragma once

#include <QFrame>
#include <QPointer>

// A page of the main window whose own class is not part of this client yet. It carries the
// page's kind as object name and remembers its host window as every page does, so that the
// menus, the window frame and the layout file treat it as the page it stands for; it shows
// only the page's title. A map page also keeps the map it would show.
class KvPlaceholderPage : public QFrame
{
    Q_OBJECT

public:
    KvPlaceholderPage(const QString& kind, const QString& title, QWidget* parent = nullptr);

    QWidget* parentWindow() const { return m_pHostWindow; }
    void setParentWindow(QWidget* window) { m_pHostWindow = window; }

    // Map pages: the map shown, -1 for the map list.
    int currentMapId() const { return m_mapId; }
    void showMap(int mapId) { m_mapId = mapId; }

    // Installs the host protocol of the page kinds for placeholders of that kind.
    static void installKind(const QString& kind);

private:
    QPointer<QWidget> m_pHostWindow;
    int m_mapId = -1;
};
