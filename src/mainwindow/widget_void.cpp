#include "mainwindow/widget_void.h"

#include "common/model_servicelocator.h"

#include <QGridLayout>
#include <QIcon>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

widget_void::widget_void(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("widget_void"));
    resize(25, 165);
    setMinimumSize(25, 0);
    setMaximumSize(25, 200);
    setContextMenuPolicy(Qt::NoContextMenu);

    auto* gridLayout = new QGridLayout(this);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    const QMargins margins = gridLayout->contentsMargins();
    gridLayout->setContentsMargins(0, margins.top(), 0, margins.bottom());
    auto* verticalLayout = new QVBoxLayout;
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(6);

    // The range stays Qt's 0 to 99: the volume is scaled by the maximum, which must not be 0.
    m_voiceSlider = new QSlider(Qt::Vertical, this);
    m_voiceSlider->setObjectName(QStringLiteral("voiceSlider"));
    m_voiceSlider->setFixedWidth(20);
    m_voiceSlider->setSingleStep(1);
    m_voiceSlider->setPageStep(10);
    m_voiceSlider->setValue(50);
    m_voiceSlider->setTickPosition(QSlider::NoTicks);
    m_voiceSlider->setEnabled(true);
    verticalLayout->addWidget(m_voiceSlider);

    m_audioBtn = new QPushButton(this);
    m_audioBtn->setObjectName(QStringLiteral("audioBtn"));
    m_audioBtn->setMaximumSize(20, 20);
    m_audioBtn->setIcon(QIcon(Model_ServiceLocator::iconPath(QStringLiteral("playback-sound_on"))));
    verticalLayout->addWidget(m_audioBtn);

    gridLayout->addLayout(verticalLayout, 0, 0);

    connect(m_audioBtn, &QPushButton::clicked, this, &widget_void::audioBtnRespond);
    // Only dragging reports a volume; clicks on the groove and keys move the handle silently.
    connect(m_voiceSlider, &QSlider::sliderMoved, this, &widget_void::on_voiceSlider_sliderMoved);

    setWindowFlags(Qt::Popup);
}

void widget_void::audioBtnRespond()
{
    soundOn = !soundOn;
    m_voiceSlider->setEnabled(soundOn);
    Q_EMIT audioSetSignal(soundOn ? 1 : 0);
    m_audioBtn->setIcon(QIcon(Model_ServiceLocator::iconPath(
        soundOn ? QStringLiteral("playback-sound_on") : QStringLiteral("playback-sound_off"))));
}

void widget_void::on_voiceSlider_sliderMoved(int position)
{
    volume = position * 100 / m_voiceSlider->maximum();
    Q_EMIT currentValueChanged(volume);
}
