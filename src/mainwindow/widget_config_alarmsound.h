#pragma once

#include <QWidget>

class KvFileComboBox;
class QLabel;
class QPushButton;
class QSoundEffect;

// Alarm sound page of the local settings dialog: the sound file played for motion detection,
// video exceptions and alarm inputs, each with a button that plays the chosen file once.
class widget_config_alarmsound : public QWidget
{
    Q_OBJECT

public:
    explicit widget_config_alarmsound(QWidget* parent = nullptr);
    ~widget_config_alarmsound() override;

    // Back to the factory sound for every kind; nothing is written.
    void setDefaultValues();

    // The sound kept from the first test play, null before it.
    QSoundEffect* testSound() const { return m_testSound; }

    KvFileComboBox* configsoundmotionBox = nullptr;
    KvFileComboBox* configsoundvideoBox = nullptr;
    KvFileComboBox* configsoundalarmBox = nullptr;
    QPushButton* hornButton_1 = nullptr;
    QPushButton* hornButton_2 = nullptr;
    QPushButton* hornButton_3 = nullptr;

public Q_SLOTS:
    void playmotionsound();
    void playvideosound();
    void playalarmsound();

protected:
    // Where the sound goes; tests without an audio device replace these to watch the requests.
    virtual bool soundOutputAvailable() const;
    virtual void startSound(QSoundEffect* sound);
    virtual void stopSound(QSoundEffect* sound);
    // Plays the file once on a sound of its own that the page neither keeps nor stops.
    virtual void playDetached(const QString& file);

private:
    void buildForm();
    void testPlay(KvFileComboBox* box);

    QLabel* sound_motionlabel = nullptr;
    QLabel* sound_videolabel = nullptr;
    QLabel* sound_alarmlabel = nullptr;
    QSoundEffect* m_testSound = nullptr; // a child of the page
};
