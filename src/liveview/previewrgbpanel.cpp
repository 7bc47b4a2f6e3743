/*
 * Builds a popup with four rows of icon, slider and spin box for colour, brightness, contrast and
 * saturation. A change by the operator ends in the slider, whose valueChanged triggers
 * refreshRgbRequest; values() then gives all four numbers. setValues goes the other way, with
 * signals blocked so that showing a camera's values does not send them back. All controls share
 * one maximum, which adjustRanges takes from the device's information and setValues raises when a
 * value needs it.
 */
#include "liveview/previewrgbpanel.h"

#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/kvdevice.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "liveview/previewvideoframe.h"
#include "platform/adapter/qkvadapterrecords.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

Q_LOGGING_CATEGORY(lcRgbPanel, "kv.liveview")

constexpr int kPanelWidth = 253;
constexpr int kPanelHeight = 205;
constexpr int kNarrowMaximum = 63;
constexpr int kWideMaximum = 255;
constexpr int kSpinBoxWidth = 42;
// Values of the four-bit field read in maximumForRangeField, not slider limits.
constexpr int kRangeFieldNarrow = 0;
constexpr int kRangeFieldWide = 3;

constexpr int kTextApplyTip = 410;
constexpr int kTextInfo = 409;
constexpr int kTextApply = 411;
constexpr int kTextDefaultTip = 412;
constexpr int kTextDefault = 413;

struct Row
{
    const char* layout;
    const char* button;
    const char* icon;
    const char* slider;
    const char* spinBox;
    int buttonTip;
    int sliderTip;
};

// The order is fixed: the constructor pairs these entries by index with its arrays of slider and
// spin box members, so a row moved here alone would fill the wrong members.
const Row kRows[] = {
    { "horizontalLayout", "mColorIconBtn", "rgb-color", "mColorSlider", "mColorSpinBox", 401, 402 },
    { "horizontalLayout_2", "mBrightnessIconBtn", "rgb-brightness", "mBrightnessSlider", "mBrightnessSpinBox",
        403, 404 },
    { "horizontalLayout_3", "mContrastIconBtn", "rgb-contrast", "mContrastSlider", "mContrastSpinBox", 405,
        406 },
    { "horizontalLayout_4", "mSaturationIconBtn", "rgb-saturation", "mSaturationSlider", "mSaturationSpinbox",
        407, 408 },
};

// The device of a channel: its own for a channel of a virtual device, else its group device's.
KVDevice* deviceOf(KVGroupChannel* channel)
{
    if (!channel)
        return nullptr;
    // A virtual device gathers channels of different devices, so the parent in the tree would not
    // lead to the one that delivers this channel.
    if (channel->inVirtualDevice)
        return channel->device;
    const auto* groupDevice = qobject_cast<KVGroupDevice*>(channel->parent());
    return groupDevice ? groupDevice->device() : nullptr;
}

} // namespace

PreviewRgbPanel::PreviewRgbPanel(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("PreviewRgbPanel"));
    resize(kPanelWidth, kPanelHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));

    // Addresses of the members, so the loop below can fill them by index and the renaming further
    // down can walk them again.
    QSlider** sliders[] = { &m_pColorSlider, &m_pBrightnessSlider, &m_pContrastSlider, &m_pSaturationSlider };
    QSpinBox** spinBoxes[]
        = { &m_pColorSpinBox, &m_pBrightnessSpinBox, &m_pContrastSpinBox, &m_pSaturationSpinbox };
    QList<QPushButton*> iconButtons;
    for (int index = 0; index < int(std::size(kRows)); ++index) {
        const Row& entry = kRows[index];
        auto* row = new QHBoxLayout;
        row->setObjectName(QLatin1String(entry.layout));
        row->setSpacing(2);
        auto* button = new QPushButton(this);
        button->setObjectName(QLatin1String(entry.button));
        button->setFixedSize(20, 20);
        button->setIcon(QIcon(Model_ServiceLocator::iconPath(QLatin1String(entry.icon))));
        button->setToolTip(KVLanguage::text(entry.buttonTip));
        auto* slider = new QSlider(Qt::Horizontal, this);
        slider->setObjectName(QLatin1String(entry.slider));
        slider->setFixedHeight(20);
        // Starts with the narrow range; setMaximum widens it once the device or a value asks for
        // more.
        slider->setRange(0, kNarrowMaximum);
        slider->setToolTip(KVLanguage::text(entry.sliderTip));
        auto* spinBox = new QSpinBox(this);
        spinBox->setObjectName(QLatin1String(entry.spinBox));
        spinBox->setFixedSize(kSpinBoxWidth, 20);
        spinBox->setRange(0, kNarrowMaximum);
        row->addWidget(button);
        row->addWidget(slider);
        row->addWidget(spinBox);
        layout->addLayout(row);
        // Each follows the other; the second change finds the value already there and stops.
        connect(slider, &QSlider::valueChanged, spinBox, &QSpinBox::setValue);
        // Typing 40 sets the slider to 40, which sets the spin box to 40 again; that is no change,
        // so the loop ends after one round.
        connect(spinBox, qOverload<int>(&QSpinBox::valueChanged), slider, &QSlider::setValue);
        // Only the slider is connected to the request. A change in the spin box reaches it through
        // the slider, so one change gives one request and not two.
        connect(slider, &QSlider::valueChanged, this, &PreviewRgbPanel::refreshRgbRequest);
        *sliders[index] = slider;
        *spinBoxes[index] = spinBox;
        iconButtons << button;
    }

    m_pInfoLabel = new QLabel(KVLanguage::text(kTextInfo), this);
    m_pInfoLabel->setObjectName(QStringLiteral("mInfoLabel"));
    layout->addWidget(m_pInfoLabel);

    auto* buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout_5"));
    m_pRefreshButton = new QPushButton(KVLanguage::text(kTextApply), this);
    m_pRefreshButton->setObjectName(QStringLiteral("mRefreshRGB"));
    m_pRefreshButton->setFixedHeight(22);
    m_pRefreshButton->setToolTip(KVLanguage::text(kTextApplyTip));
    m_pDefaultButton = new QPushButton(KVLanguage::text(kTextDefault), this);
    m_pDefaultButton->setObjectName(QStringLiteral("mDefaultRGB"));
    m_pDefaultButton->setFixedHeight(22);
    m_pDefaultButton->setToolTip(KVLanguage::text(kTextDefaultTip));
    buttons->addStretch();
    buttons->addWidget(m_pRefreshButton);
    buttons->addWidget(m_pDefaultButton);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(m_pRefreshButton, &QPushButton::clicked, this, &PreviewRgbPanel::refreshRgbRequest);
    // Leaves the sliders as they are; the new values have to come back through setValues.
    connect(m_pDefaultButton, &QPushButton::clicked, this, &PreviewRgbPanel::resetRgbRequest);
    // Every slider step already sends the values.
    m_pRefreshButton->hide();

    // The names the style sheet draws the panel's parts by.
    for (QPushButton* button : std::as_const(iconButtons))
        button->setObjectName(QStringLiteral("rgbIconButton"));
    // From here on all sliders share one name, so a single one can no longer be found by its name,
    // only through its member. The spin boxes keep the names from the table.
    for (QSlider** slider : sliders)
        (*slider)->setObjectName(QStringLiteral("rgbSlider"));
    m_pRefreshButton->setObjectName(QStringLiteral("pushbutton"));
    m_pDefaultButton->setObjectName(QStringLiteral("pushbutton"));
    m_pInfoLabel->setObjectName(QStringLiteral("rgbInfoLabel"));

    // A popup is a window of its own even with a parent, and a click outside closes it.
    setWindowFlags(Qt::Popup);
}

PreviewRgbPanel::~PreviewRgbPanel() = default;

void PreviewRgbPanel::setVideoFrame(PreviewVideoFrame* frame)
{
    // Null is allowed: adjustRanges then leaves the ranges alone.
    m_pVideoFrame = frame;
}

void PreviewRgbPanel::values(unsigned char* colour, unsigned char* brightness, unsigned char* contrast,
    unsigned char* saturation) const
{
    // Null pointers are skipped, so a caller can ask for some of the values only. The cast loses
    // nothing because no maximum goes above 255.
    if (colour)
        *colour = static_cast<unsigned char>(m_pColorSlider->value());
    if (brightness)
        *brightness = static_cast<unsigned char>(m_pBrightnessSlider->value());
    if (contrast)
        *contrast = static_cast<unsigned char>(m_pContrastSlider->value());
    if (saturation)
        *saturation = static_cast<unsigned char>(m_pSaturationSlider->value());
}

void PreviewRgbPanel::setValues(
    unsigned char colour, unsigned char brightness, unsigned char contrast, unsigned char saturation)
{
    const std::pair<QSlider*, unsigned char> targets[]
        = { { m_pColorSlider, colour }, { m_pBrightnessSlider, brightness }, { m_pContrastSlider, contrast },
              { m_pSaturationSlider, saturation } };
    QSpinBox* const spinBoxes[]
        = { m_pColorSpinBox, m_pBrightnessSpinBox, m_pContrastSpinBox, m_pSaturationSpinbox };
    // A camera's value never gets cut to a range that its device did not tell: the next slider
    // move sends all four values back.
    const int largest = std::max({ colour, brightness, contrast, saturation });
    // Asking one slider is enough, as setMaximum gives all controls the same limit. Values 40,
    // 128, 30 and 30 have a largest of 128, above 63, so all ranges grow to 255; the range is
    // never lowered here.
    if (largest > m_pColorSlider->maximum())
        setMaximum(std::numeric_limits<unsigned char>::max());
    for (int index = 0; index < 4; ++index) {
        // The spin box is set by hand as well: with the slider's signals blocked it would not
        // follow, and its own change must not reach the slider's requests either.
        const QSignalBlocker sliderBlocker(targets[index].first);
        // Both blockers last until the end of the loop's turn, so they cover both setValue calls
        // below.
        const QSignalBlocker spinBoxBlocker(spinBoxes[index]);
        targets[index].first->setValue(targets[index].second);
        spinBoxes[index]->setValue(targets[index].second);
    }
}

void PreviewRgbPanel::setInfoText(const QString& text)
{
    m_pInfoLabel->setText(text);
    // The caller goes on to talk to the device; the operator sees the line before that.
    m_pInfoLabel->repaint();
}

int PreviewRgbPanel::maximumForRangeField(quint32 word)
{
    // Takes bits 8 to 11 of the word: 0x0300 gives 3 and so 255, 0x0000 gives 0 and so 63. Other
    // field values, such as 5 from 0x0500, give 0, which the caller reads as not known.
    switch ((word >> 8) & 0xF) {
    case kRangeFieldWide:
        return kWideMaximum;
    case kRangeFieldNarrow:
        return kNarrowMaximum;
    default:
        return 0;
    }
}

void PreviewRgbPanel::adjustRanges()
{
    adjustRangesFor(m_pVideoFrame ? m_pVideoFrame->channel() : nullptr);
}

void PreviewRgbPanel::adjustRangesFor(KVGroupChannel* channel)
{
    KVDevice* device = channel ? deviceOf(channel) : nullptr;
    if (!device)
        return;
    KVDeviceInfo info;
    // Cleared first, so that fields the query leaves unset read as zero.
    std::memset(&info, 0, sizeof info);
    // Anything but 0 is a failure, and the ranges in use stay.
    if (device->queryDeviceInfo(device->handle(), &info) != 0) {
        qCDebug(lcRgbPanel) << "colour ranges stay: no device information";
        return;
    }
    const int maximum = maximumForRangeField(info.modelHigh);
    // An unknown field value must not become the maximum: a limit of 0 would press every control
    // to 0.
    if (maximum > 0)
        setMaximum(maximum);
}

// Lowering the limit also cuts the current values: 200 becomes 63 under a maximum of 63. Slider
// and spin box are cut alike, so they stay equal although the blocked signals no longer link them,
// and no request goes out for the cut.
void PreviewRgbPanel::setMaximum(int maximum)
{
    for (QSlider* slider : { m_pColorSlider, m_pBrightnessSlider, m_pContrastSlider, m_pSaturationSlider }) {
        const QSignalBlocker blocker(slider);
        slider->setMaximum(maximum);
    }
    for (QSpinBox* spinBox :
        { m_pColorSpinBox, m_pBrightnessSpinBox, m_pContrastSpinBox, m_pSaturationSpinbox }) {
        const QSignalBlocker blocker(spinBox);
        spinBox->setMaximum(maximum);
        // Wide enough for the largest value whole: three digits do not fit the box of two.
        spinBox->setFixedWidth(qMax(kSpinBoxWidth, spinBox->sizeHint().width()));
    }
}
