#pragma once

#include <QPoint>
#include <QTreeView>

class KVEditEmapWidget;
class widget_Emap;
class QDrag;

// The channel tree of the e-map page: a left drag of a channel that is not on the open map yet
// carries the channel to the map canvas.
class KVEmapTreeView : public QTreeView
{
    Q_OBJECT

public:
    explicit KVEmapTreeView(QWidget* parent = nullptr);

    // The page whose canvas is asked whether a channel is on the open map already.
    void setPage(widget_Emap* page) { m_page = page; }
    // A canvas used without a page; the page's canvas takes precedence.
    void setCanvas(KVEditEmapWidget* canvas) { m_canvas = canvas; }
    KVEditEmapWidget* canvas() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    // Runs the drag modally; tests note it instead.
    virtual void execDrag(QDrag* drag);

private:
    KVEditEmapWidget* m_canvas = nullptr;
    widget_Emap* m_page = nullptr;
    QPoint m_pressPoint;
};
