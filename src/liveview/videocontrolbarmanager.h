#pragma once

#include "platform/adapter/qkvadapterconstants.h"
#include "platform/adapter/qkvadapterrecords.h"

#include <QPointer>
#include <QWidget>

class Dialog_Base;
class KVDevice;
class KVGroupChannel;
class PreviewRgbPanel;
class PreviewVideoFrame;
class QToolButton;
class Widget_MainView_PTZ;
class Widget_Video_Controlbar;

// The strip of tool buttons that a tile grid shows over the lower edge of the tile under the
// mouse, with the PTZ panel and the colour panel it opens. It follows the mouse through an event
// filter on every tile frame, keeps the buttons in step with the user's rights, the device's
// capabilities and the tile's state, and turns the PTZ panel's requests into PTZ commands for
// the grid's selected tile. One per grid, a child of the grid. GUI thread.
class VideoControlBarManager : public QWidget
{
    Q_OBJECT

public:
    explicit VideoControlBarManager(QWidget* grid);
    ~VideoControlBarManager() override;

    void hideControlBar();
    void hidePtzPanel();
    // Lays the bar over the lower edge of the tile, inside its one-pixel border.
    void placeOverTile(PreviewVideoFrame* tile);
    // Enables the colour and PTZ buttons from the channel's capability word (kind-3 devices).
    void updateCapabilityButtons(KVDevice* device, KVGroupChannel* channel);
    void loadVideoColor();

    // The record the PTZ command is sent with; the preset form carries row + 1.
    static PtzControlRecord normalRecord(int channelNumber, unsigned first, unsigned second);
    static PtzControlRecord presetRecord(int channelNumber, unsigned row);

    PreviewVideoFrame* currentVideo() const { return m_pCurrentVideo; }
    PreviewVideoFrame* selectedVideo() const { return m_pSelectedVideo; }
    Widget_Video_Controlbar* controlBar() const { return m_pControlBar; }
    Dialog_Base* ptzDialog() const { return m_pPtzDialog; }
    Widget_MainView_PTZ* ptzPanel() const { return m_pPtzPanel; }
    PreviewRgbPanel* rgbPanel() const { return m_pRgbPanel; }

    // The seven buttons, in the bar's order.
    enum Button { Capture, Record, Ptz, Stop, Magnifier, Colour, Sound, ButtonCount };
    QToolButton* button(Button which) const { return m_buttons[which]; }

public Q_SLOTS:
    void setSelectedVideo(PreviewVideoFrame* tile);
    void updateButtonStatus();
    void doStopPreview();
    void doStartCapture();
    void doStartOrStopRecord();
    void doOpenOrCloseSound();
    void doSwitchMagnifierMode();
    void showRgbPanel();
    void openPtzPanel();
    void ptzNormalCtrl(unsigned int command, unsigned int first, unsigned int second);
    void ptzPresetCtrl(unsigned int row, unsigned int command);
    void ptzCruiseCtrl(unsigned int first, unsigned int second);
    void doRgbRefresh();
    void doRgbResetDefault();
    void doControlBarWasHiden();

Q_SIGNALS:
    void setVideoSelRequest(PreviewVideoFrame* tile);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolButton* makeButton(const char* icon, QSize iconSize, int tooltip);
    void mouseEntered(PreviewVideoFrame* tile);
    void mouseLeft(PreviewVideoFrame* tile);
    void mouseReleased(QMouseEvent* event);
    void setCovered(PreviewVideoFrame* tile, bool covered);
    void hideBarOf(PreviewVideoFrame* tile);
    void sendPtz(int command, const PtzControlRecord& record);
    void placeRgbPanel();
    QPoint cursorInGrid() const;

    Widget_Video_Controlbar* m_pControlBar = nullptr;
    QToolButton* m_buttons[ButtonCount] = {};
    Widget_MainView_PTZ* m_pPtzPanel = nullptr;
    Dialog_Base* m_pPtzDialog = nullptr;
    // A window of its own; deleted with the manager.
    PreviewRgbPanel* m_pRgbPanel = nullptr;
    QPointer<PreviewVideoFrame> m_pCurrentVideo;
    QPointer<PreviewVideoFrame> m_pSelectedVideo;
    bool m_pressed = false;
    bool m_moved = false;
    bool m_busy = false;
};
