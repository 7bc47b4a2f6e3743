#pragma once

#include "devices/kvgroupchannel.h"
#include "mainwindow/mainviewstatus.h"

#include <QList>
#include <QModelIndex>
#include <QPointer>
#include <QTimer>
#include <QVector>
#include <QWidget>

#include <optional>

class KVDevice;
class KVGroup;
class KVGroupDevice;
class KVVideoScreenLayout;
class PreviewVideoFrame;
class QAction;
class QMenu;
class QStackedWidget;
class VideoControlBarManager;

// The grid of live tiles of a live-view page: lays tile frames out in one of the grid layouts,
// pages through more tiles than a layout shows, keeps one selected tile (yellow border, the tile
// control bar over it, its channel selected in the page's tree), enlarges the selected tile to
// the whole grid, opens channels, devices and groups dropped from the channel tree, swaps tiles
// dragged onto each other, goes full screen, and saves and restores which channels were open.
// GUI thread.
class KVVideoScreen : public QWidget
{
    Q_OBJECT

public:
    explicit KVVideoScreen(QWidget* parent = nullptr);
    ~KVVideoScreen() override;

    // A restore that has not finished yet (tiles waiting for their recorder's login) hands back
    // what it still means to open, so that a save never loses the saved tiles.
    void collectTileState(MainViewStatus& state) const;
    void restoreTileState(const MainViewStatus& state);
    // False when the tile waits for its recorder to log in; it opens once the recorder does.
    bool openChannelInTile(const StreamStatus& saved);
    // Saved tiles still waiting for their recorder's login.
    QList<StreamStatus> waitingTiles() const { return m_waitingTiles; }

    // The most tiles a grid makes: 64, or 128 with the 128-channel edition.
    static int tileLimit();

    VideoControlBarManager* controlBarManager() const { return m_pControlBarManager; }
    PreviewVideoFrame* selectedVideo() const { return m_pSelectedVideo; }
    const QVector<PreviewVideoFrame*>& videos() const { return m_videos; }
    int firstIndex() const { return m_firstIndex; }
    KVVideoScreenLayout* currentLayout() const { return m_pCurrentLayout; }
    KVVideoScreenLayout* normalLayout() const { return m_pNormalLayout; }
    bool isFullScreenShown() const { return m_fullScreen; }
    QMenu* contextMenu() const { return m_pMenu; }

public Q_SLOTS:
    // Hides QWidget::setLayout(QLayout*): the grid lays itself out.
    void setLayout(KVVideoScreenLayout& layout);
    int restoreLayout(int first = 0);
    void openChannel(KVGroupChannel* channel);
    void openChannels(QList<KVGroupChannel*> channels);
    void openDeviceRequest(KVGroupDevice* groupDevice, QModelIndex index);
    void openGroupRequest(KVGroup* group, QModelIndex index);
    void setSelectedVideo(PreviewVideoFrame* tile);
    void maxmizeOrRestoreVideo();
    void nextScreenPage();
    void lastScreenPage();
    void updatePageInfo();
    void stopCurPreview();
    void stopAllPreview();
    void startCapture();
    void startOrStopRecord();
    void switchRecord();
    void openPtzPanel();
    void openAllVideosSound();
    void closeAllVideosSound();
    void doVideoModeSwicthClicked();
    void dofullOrRestoreScreen();
    int getOpenedVideoCount() const;
    void syncGroupTree();
    void doSwitchVideoFrame(PreviewVideoFrame* source, PreviewVideoFrame* target);
    void doPreviewStoped(PreviewVideoFrame* tile);
    void doVideoStatusChanged();
    void doRestorePreview();

Q_SIGNALS:
    void curVideoStatusChanged(PreviewVideoFrame* tile);
    void syncGroupTreeRequest(QModelIndex index);
    void updatePageInfoRequest(QString text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    PreviewVideoFrame* createVideo();
    int tilesPerPage() const;
    int lastOpenIndex() const;
    bool isShown(const PreviewVideoFrame* tile) const;
    PreviewVideoFrame* visibleTileAt(const QPoint& position) const;
    // True when the device is still on its factory password: the operator was asked for a new
    // one instead, and nothing of the device may be opened now.
    bool askForNewPassword(KVDevice* device);
    void prepareContextMenu(bool* showMenu);
    // Opens the waiting saved tiles once `device` logs in.
    void waitForLogin(KVDevice* device);
    void openWaitingTiles();
    // What a drop of a tree item of that kind (group, group device, channel) does.
    void dropItem(int kind, QObject* item, const QModelIndex& index, const QPoint& position);

    PreviewVideoFrame* m_pSelectedVideo = nullptr;
    QStackedWidget* m_pStackedWidget = nullptr;
    KVVideoScreenLayout* m_pNormalLayout = nullptr;
    KVVideoScreenLayout* m_pCurrentLayout = nullptr;
    KVVideoScreenLayout* m_pSingleLayout = nullptr;
    int m_firstIndex = 0;
    QVector<PreviewVideoFrame*> m_videos;
    VideoControlBarManager* m_pControlBarManager = nullptr;
    QMenu* m_pMenu = nullptr;
    QAction* m_pStopAction = nullptr;
    QAction* m_pCaptureAction = nullptr;
    QAction* m_pRecordAction = nullptr;
    QAction* m_pPtzAction = nullptr;
    QAction* m_pLastPageAction = nullptr;
    QAction* m_pNextPageAction = nullptr;
    QAction* m_pFullScreenAction = nullptr;
    QTimer m_restoreTimer;
    std::optional<MainViewStatus> m_savedState;
    QList<StreamStatus> m_waitingTiles;
    // Recorders whose login the waiting tiles listen for.
    QList<QPointer<QObject>> m_awaitedDevices;
    bool m_fullScreen = false;
    // Counts layout passes, so that a pass knows when a nested one replaced its layout.
    int m_layoutPass = 0;
    int m_layoutEnd = 0;
};
