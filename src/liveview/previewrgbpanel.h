#pragma once

#include <QFrame>

class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;
class KVGroupChannel;
class PreviewVideoFrame;

// The popup with which the operator adjusts the picture of one camera: colour, brightness,
// contrast and saturation, each as a slider with a spin box, an information line and a Default
// button. The panel never talks to a device: its user tells it which tile it serves, reads and
// writes its values, writes progress into the information line and turns the two requests into
// the tile's colour parameter. Every slider step emits a request, so the camera follows the
// slider while it moves.
class PreviewRgbPanel : public QFrame
{
    Q_OBJECT

public:
    explicit PreviewRgbPanel(QWidget* parent = nullptr);
    ~PreviewRgbPanel() override;

    // The tile the panel serves; null until its user sets one.
    void setVideoFrame(PreviewVideoFrame* frame);
    PreviewVideoFrame* videoFrame() const { return m_pVideoFrame; }

    // Any of the pointers may be null.
    void values(unsigned char* colour, unsigned char* brightness, unsigned char* contrast,
        unsigned char* saturation) const;
    // Emits nothing.
    void setValues(
        unsigned char colour, unsigned char brightness, unsigned char contrast, unsigned char saturation);
    void setInfoText(const QString& text);
    // Ranges for the served tile's device: 0 to 255 or 0 to 63 as its device information says;
    // left as they are when it says neither or cannot be read.
    void adjustRanges();
    // The same for the device of a channel that no tile frame of the grid serves (the map's live
    // window).
    void adjustRangesFor(KVGroupChannel* channel);
    // The device information's range field (bits 8 to 11 of the word at offset 4) as maxima: 255
    // for 3, 63 for 0, and 0 (keep the current ones) for any other value.
    static int maximumForRangeField(quint32 word);

Q_SIGNALS:
    void refreshRgbRequest();
    void resetRgbRequest();

private:
    void setMaximum(int maximum);

    QSlider* m_pColorSlider = nullptr;
    QSlider* m_pBrightnessSlider = nullptr;
    QSlider* m_pContrastSlider = nullptr;
    QSlider* m_pSaturationSlider = nullptr;
    QSpinBox* m_pColorSpinBox = nullptr;
    QSpinBox* m_pBrightnessSpinBox = nullptr;
    QSpinBox* m_pContrastSpinBox = nullptr;
    QSpinBox* m_pSaturationSpinbox = nullptr;
    QLabel* m_pInfoLabel = nullptr;
    QPushButton* m_pRefreshButton = nullptr;
    QPushButton* m_pDefaultButton = nullptr;
    PreviewVideoFrame* m_pVideoFrame = nullptr;
};
