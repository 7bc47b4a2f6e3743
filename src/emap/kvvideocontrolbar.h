/*
 * Gives the live window one widget that turns button clicks into calls on its video tile. The
 * actions are public slots, so the window can trigger them too: its click handling uses
 * doSwitchMagnifierMode. The accessors hand out the bar's own widgets, which stay owned by the
 * bar.
 */
#pragma once

#include <QFrame>

class Dialog_Base;
class PreviewRgbPanel;
class PreviewVideo;
class QToolButton;
class Widget_MainView_PTZ;

// The bar over the map's live window: capture, local recording and digital zoom of the tile it
// serves, each checked against the current user's rights. The PTZ, colour and sound buttons and
// their panels are built but not offered.
class KVVideoControlBar : public QFrame
{
    Q_OBJECT

public:
    // The tile is kept as a plain pointer and not owned. It has to outlive the bar or be deleted
    // after it, as stopPreview of the window does.
    KVVideoControlBar(PreviewVideo* tile, QWidget* parent = nullptr);
    ~KVVideoControlBar() override;

    void updateButtonStatus();

    QToolButton* captureButton() const { return m_captureButton; }
    QToolButton* recordButton() const { return m_recordButton; }
    QToolButton* ptzButton() const { return m_ptzButton; }
    QToolButton* zoomButton() const { return m_zoomButton; }
    QToolButton* colorButton() const { return m_colorButton; }
    QToolButton* soundButton() const { return m_soundButton; }
    PreviewRgbPanel* rgbPanel() const { return m_rgbPanel; }
    Dialog_Base* ptzDialog() const { return m_ptzDialog; }
    Widget_MainView_PTZ* ptzPanel() const { return m_ptzPanel; }

public slots:
    void doStartCapture();
    void doStartOrStopRecord();
    void doOpenOrCloseSound();
    void doSwitchMagnifierMode();
    void showRgbPanel();
    void doRgbRefresh();
    void doRgbResetDefault();
    void openPtzPanel();
    void ptzNormalCtrl(unsigned int command, unsigned int first, unsigned int second);
    void ptzPresetCtrl(unsigned int row, unsigned int command);
    void ptzCruiseCtrl(unsigned int first, unsigned int second);

private:
    // Takes the number of a language text for the tool tip, not the text itself.
    QToolButton* makeButton(int tooltip, const QString& icon, QSize iconSize);
    void placePanel(QWidget* panel);
    void sendPtz(int command, qint32 first, qint32 second);
    void notify(int textNumber) const;

    QToolButton* m_captureButton = nullptr;
    QToolButton* m_recordButton = nullptr;
    QToolButton* m_ptzButton = nullptr;
    QToolButton* m_zoomButton = nullptr;
    QToolButton* m_colorButton = nullptr;
    QToolButton* m_soundButton = nullptr;
    // Has no parent widget, so the destructor deletes it.
    PreviewRgbPanel* m_rgbPanel = nullptr;
    Dialog_Base* m_ptzDialog = nullptr;
    Widget_MainView_PTZ* m_ptzPanel = nullptr;
    // May be null; the slots test it before each use.
    PreviewVideo* m_tile = nullptr;
};
