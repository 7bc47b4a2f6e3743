#pragma once

#include <QPointer>
#include <QWidget>

class KVGroupChannel;
#include <QAbstractItemView>
class QStackedWidget;

// The grid widget of the local playback page's tiles, inside the page's video stack. It takes
// channels dragged from the page's own channel tree (the channel is found again in that tree's
// model, so a stale or foreign drag reaches nothing), reports double clicks on its free area,
// and can leave the stack to fill the screen under the cursor and come back (Escape).
class Widget_Local_Playback_Videos : public QWidget
{
    Q_OBJECT

public:
    explicit Widget_Local_Playback_Videos(QWidget* parent = nullptr);
    ~Widget_Local_Playback_Videos() override;

    // Only drags this view started are taken.
    void setSourceTree(QAbstractItemView* tree) { m_sourceTree = tree; }
    void toggleFullScreen();
    bool isFullScreenShown() const { return m_fullScreen; }

Q_SIGNALS:
    void searhRequest(KVGroupChannel* channel, QWidget* widget);
    void switchLayoutMaxOrOneReq(QWidget* widget);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool fromSourceTree(const QDropEvent* event) const;

    QPointer<QStackedWidget> m_stack;
    QPointer<QAbstractItemView> m_sourceTree;
    bool m_fullScreen = false;
};
