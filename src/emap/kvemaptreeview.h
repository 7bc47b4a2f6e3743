#pragma once

#include <QPoint>
#include <QTreeView>

class KVEditEmapWidget;
class QDrag;

// The channel tree of the e-map page: a left drag of a channel that is not on the open map yet
// carries the channel to the map canvas.
class KVEmapTreeView : public QTreeView
{
    Q_OBJECT

public:
    explicit KVEmapTreeView(QWidget* parent = nullptr);

    // The canvas of the open map, asked whether a channel is on it already; null for none.
    void setCanvas(KVEditEmapWidget* canvas) { m_canvas = canvas; }
    KVEditEmapWidget* canvas() const { return m_canvas; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    // Runs the drag modally; tests note it instead.
    virtual void execDrag(QDrag* drag);

private:
    KVEditEmapWidget* m_canvas = nullptr;
    QPoint m_pressPoint;
};
