/*
 * Lets the user choose and try out three alarm sound files. Each file box is filled with one
 * entry, the stored file or the factory one, and the tests read the entry at index 0. The three
 * play slots lead to testPlay, which uses a kept sound object the first time and a short-lived one
 * for each later test. Nothing here writes settings; the surrounding dialog reads the boxes when
 * it saves.
 */
#include "mainwindow/widget_config_alarmsound.h"

#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "widgets/kvfilecombobox.h"

#include <QAudioDevice>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMediaDevices>
#include <QPushButton>
#include <QSoundEffect>
#include <QUrl>

namespace {

// An empty stored value counts as not set, so the box shows the factory file instead of a blank
// entry.
QString storedOrDefault(const KVSettingItem& item)
{
    const QString stored = item.stringValue();
    return stored.isEmpty() ? item.defaultValue().toString() : stored;
}

} // namespace

widget_config_alarmsound::widget_config_alarmsound(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("widget_config_alarmsound"));
    buildForm();

    KVAppSettings* settings = Model_ServiceLocator::appSettings();
    // Run once for each box while it is still empty, so the file lands at index 0, where testPlay
    // looks for it. The tool tip repeats the path, which may be too long for the box.
    const auto load = [](KvFileComboBox* box, const QString& file) {
        box->setFixedWidth(420);
        box->addItem(file);
        box->setToolTip(file);
    };
    load(configsoundmotionBox, storedOrDefault(settings->motionDetectionSound));
    load(configsoundvideoBox, storedOrDefault(settings->videoExceptionSound));
    load(configsoundalarmBox, storedOrDefault(settings->alarmInputSound));

    const QIcon horn(Model_ServiceLocator::iconPath(QStringLiteral("config-horn")));
    for (QPushButton* button : { hornButton_1, hornButton_2, hornButton_3 }) {
        button->setIcon(horn);
        button->setIconSize(QSize(18, 18));
    }
    const QString filter = KVLanguage::text(1382);
    // Pairs each box with the title of its file chooser; the name filter is the same for all
    // three.
    const std::pair<KvFileComboBox*, int> choosers[]
        = { { configsoundmotionBox, 1379 }, { configsoundvideoBox, 1380 }, { configsoundalarmBox, 1381 } };
    for (const auto& [box, title] : choosers) {
        box->setTitle(KVLanguage::text(title));
        box->setFileMode(QFileDialog::ExistingFile);
        box->setNameFilter(filter);
    }

    connect(hornButton_1, &QPushButton::clicked, this, &widget_config_alarmsound::playmotionsound);
    connect(hornButton_2, &QPushButton::clicked, this, &widget_config_alarmsound::playvideosound);
    connect(hornButton_3, &QPushButton::clicked, this, &widget_config_alarmsound::playalarmsound);

    sound_motionlabel->setText(KVLanguage::text(1374));
    sound_videolabel->setText(KVLanguage::text(1375));
    sound_alarmlabel->setText(KVLanguage::text(1376));
}

widget_config_alarmsound::~widget_config_alarmsound()
{
    // A virtual call in a destructor reaches this class's own stopSound, not an override in a
    // derived class. The object itself, like any detached sound still playing, is a child of the
    // page and is deleted with it.
    if (m_testSound)
        stopSound(m_testSound);
}

void widget_config_alarmsound::buildForm()
{
    resize(535, 286);
    // Builds one caption with its row and hands the widgets back through the pointer arguments, so
    // the same code fills three different sets of members. The row starts 29 below its caption: y
    // = 70 puts the caption at 70 and the row at 99.
    const auto addRow = [this](int y, const char* labelName, const char* rowName, const char* layoutName,
                            const char* boxName, const char* buttonName, QLabel** caption,
                            KvFileComboBox** box, QPushButton** button) {
        *caption = new QLabel(this);
        (*caption)->setObjectName(QLatin1String(labelName));
        (*caption)->setGeometry(1, y, 111, 15);
        auto* row = new QWidget(this);
        row->setObjectName(QLatin1String(rowName));
        row->setGeometry(3, y + 29, 451, 31);
        auto* layout = new QHBoxLayout(row);
        layout->setObjectName(QLatin1String(layoutName));
        layout->setSpacing(168);
        layout->setContentsMargins(0, 0, 0, 0);
        *box = new KvFileComboBox(row);
        (*box)->setObjectName(QLatin1String(boxName));
        (*box)->setMinimumSize(251, 25);
        *button = new QPushButton(row);
        (*button)->setObjectName(QLatin1String(buttonName));
        (*button)->setFixedSize(30, 25);
        layout->addWidget(*box);
        layout->addWidget(*button);
    };
    addRow(1, "sound_motionlabel", "layoutWidget", "horizontalLayout", "configsoundmotionBox", "hornButton_1",
        &sound_motionlabel, &configsoundmotionBox, &hornButton_1);
    addRow(70, "sound_videolabel", "layoutWidget_2", "horizontalLayout_2", "configsoundvideoBox",
        "hornButton_2", &sound_videolabel, &configsoundvideoBox, &hornButton_2);
    addRow(140, "sound_alarmlabel", "layoutWidget_3", "horizontalLayout_3", "configsoundalarmBox",
        "hornButton_3", &sound_alarmlabel, &configsoundalarmBox, &hornButton_3);
}

// Changes the boxes only; the settings are read for their default values, not for what is stored.
void widget_config_alarmsound::setDefaultValues()
{
    KVAppSettings* settings = Model_ServiceLocator::appSettings();
    const std::pair<KvFileComboBox*, const KVSettingItem*> boxes[]
        = { { configsoundmotionBox, &settings->motionDetectionSound },
              { configsoundvideoBox, &settings->videoExceptionSound },
              { configsoundalarmBox, &settings->alarmInputSound } };
    for (const auto& [box, item] : boxes) {
        const QString file = item->defaultValue().toString();
        // Without clearing, the default would be appended behind the old file, and index 0 would
        // still name the old one.
        box->clear();
        box->addItem(file);
        box->setToolTip(file);
    }
}

void widget_config_alarmsound::playmotionsound()
{
    testPlay(configsoundmotionBox);
}

void widget_config_alarmsound::playvideosound()
{
    testPlay(configsoundvideoBox);
}

void widget_config_alarmsound::playalarmsound()
{
    testPlay(configsoundalarmBox);
}

// The first test creates the kept sound and starts it. A second test, from any of the three
// buttons, stops that one and plays its file on a detached sound. A third finds the kept sound
// already stopped, so the second may still be heard beside it.
void widget_config_alarmsound::testPlay(KvFileComboBox* box)
{
    // Leaves before m_testSound is created, so the first test with an output device is still
    // treated as the first.
    if (!soundOutputAvailable())
        return;
    const QString file = box->itemText(0);
    if (!m_testSound) {
        m_testSound = new QSoundEffect(this);
        m_testSound->setSource(QUrl::fromLocalFile(file));
        startSound(m_testSound);
        return;
    }
    // The kept sound keeps its first file; later tests play beside it and may overlap.
    stopSound(m_testSound);
    playDetached(file);
}

bool widget_config_alarmsound::soundOutputAvailable() const
{
    // Asked anew at every test, so a device plugged in while the dialog is open counts.
    return !QMediaDevices::audioOutputs().isEmpty();
}

void widget_config_alarmsound::startSound(QSoundEffect* sound)
{
    sound->play();
}

void widget_config_alarmsound::stopSound(QSoundEffect* sound)
{
    sound->stop();
}

void widget_config_alarmsound::playDetached(const QString& file)
{
    // Parented to the page, so it cannot outlive it even if the page closes during playback.
    auto* sound = new QSoundEffect(this);
    sound->setSource(QUrl::fromLocalFile(file));
    // Gone once it has played, or at once when the file cannot be played.
    connect(sound, &QSoundEffect::playingChanged, sound, [sound] {
        // The signal fires when playback starts as well as when it ends; without this check the
        // sound would be deleted as it begins.
        if (!sound->isPlaying())
            sound->deleteLater();
    });
    // A file that fails to load may never start playing, so playingChanged alone would leave the
    // object until the page closes. If both handlers run, the second deleteLater has no further
    // effect.
    connect(sound, &QSoundEffect::statusChanged, sound, [sound] {
        if (sound->status() == QSoundEffect::Error)
            sound->deleteLater();
    });
    // Comes after the connections so that no change of state is missed.
    sound->play();
}
