#pragma once

#include <QFrame>

class QPushButton;
class QSlider;

// The playback pages' volume popup: a vertical slider above a sound on/off button. It only
// reports the choice; the page does the audio work.
class widget_void : public QFrame
{
    Q_OBJECT

public:
    explicit widget_void(QWidget* parent = nullptr);

    QSlider* voiceSlider() const { return m_voiceSlider; }
    QPushButton* audioButton() const { return m_audioBtn; }

    bool soundOn = true;
    // The last reported volume in percent.
    int volume = 50;

Q_SIGNALS:
    // value: the volume in percent, 0 to 100.
    void currentValueChanged(int value);
    // value: 1 when the sound was switched on, 0 when it was switched off.
    void audioSetSignal(int value);

public Q_SLOTS:
    void audioBtnRespond();
    void on_voiceSlider_sliderMoved(int position);

private:
    QSlider* m_voiceSlider = nullptr;
    QPushButton* m_audioBtn = nullptr;
};
