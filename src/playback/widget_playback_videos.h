#pragma once

#include <QPointer>
#include <QWidget>

class KVGroupChannel;
class QGridLayout;
class QStackedWidget;

// The grid of the remote playback page's tiles. Channels dragged from a channel tree of this
// process are dropped here; the grid hands the channel and the widget under the drop point to
// the page. It also takes the tiles out into a full-screen window and back into the stacked
// widget it sits in.
class Widget_Playback_Videos : public QWidget
{
    Q_OBJECT

public:
    explicit Widget_Playback_Videos(QWidget* parent = nullptr);

    QGridLayout* gridLayout() const { return m_grid; }
    void toggleFullScreen();
    bool isFullScreenShown() const { return m_fullScreen; }

signals:
    void searhRequest(KVGroupChannel* channel, QWidget* widget);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QGridLayout* m_grid = nullptr;
    // The stacked widget the grid goes back into after full screen; found on first use.
    QPointer<QStackedWidget> m_stack;
    bool m_fullScreen = false;
};
