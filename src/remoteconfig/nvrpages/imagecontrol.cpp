/*
 * Shows and edits one image-settings record per channel, or a single record for the whole device
 * when m_deviceKind is not 3, with a live picture beside the form. loadParams() fills m_records,
 * show() copies one record into the controls, store() writes the touched controls back, and
 * saveParams() sends the buffer. The m_fields table ties controls to record offsets, so loading
 * and storing walk the same list. Switching channels must store() the old record before show()
 * replaces it, because both work on the same controls. Flip clicks and user changes of the noise,
 * WDR or white balance mode are applied at once through the frame.
 */
#include "remoteconfig/nvrpages/imagecontrol.h"

#include "common/kvlanguage.h"
#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/common/servedvalue.h"
#include "remoteconfig/frame/paramtracking.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/frame/remotesetwidget.h"
#include "remoteconfig/nvrpages/alarmpagecontrols.h"
#include "remoteconfig/nvrpages/cameraimagerecord.h"
#include "widgets/kvcombobox.h"
#include "widgets/model_msghelper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cstring>

namespace {

using namespace CameraImageRecord;

// Numbers looked up through KVLanguage::text(), so they must agree with the language table.
// TextOffList is the "off" entry of the sharpness list, while TextOff serves the backlight, noise
// and WDR lists. TextLevel labels both the noise and the WDR level row.
enum TextNumber {
    TextAuto = 162,
    TextChannelItem = 1479,
    TextChannelLabel = 1481,
    TextOffList = 1484,
    TextOff = 1485,
    TextOn = 1486,
    TextGreen = 1610,
    TextRed = 1612,
    TextBlue = 1615,
    TextNotCapable = 1744,
    TextScene = 1790,
    TextDelay = 1791,
    TextLensFlip = 1792,
    TextAngleFlip = 1793,
    TextBacklight = 1794,
    TextDefog = 1795,
    TextNoise = 1796,
    TextLevel = 1797,
    TextWdr = 1798,
    TextSharpness = 1799,
    TextWhiteBalance = 1800,
    TextExposure = 1801,
    TextShutter = 1802,
    TextIndoor = 1803,
    TextOutdoor = 1804,
    TextLow = 1805,
    TextMiddle = 1806,
    TextHigh = 1807,
    TextManual = 1808,
    TextLocked = 1809,
    TextNight = 1810,
    TextCustom = 1811,
    TextInfo = 1812,
};

// A bit position, not a mask: loadParams() shifts the capabilities right by 11 and tests the
// lowest bit, so a value of 0x800 passes and 0x400 does not.
constexpr int CapabilityImage = 11;
const QString ComboName = QStringLiteral("specialCombox");

// The position in this array is the number kept in the record: 0 shows 1/25, 2 shows 1/50 and 22
// shows 1/12000. Reordering or inserting entries would change the meaning of stored values.
const char* const ShutterTexts[ShutterItems] = { "1/25", "1/30", "1/50", "1/60", "1/100", "1/120", "1/150",
    "1/180", "1/200", "1/240", "1/250", "1/300", "1/360", "1/480", "1/500", "1/600", "1/700", "1/1000",
    "1/1500", "1/2500", "1/5000", "1/10000", "1/12000" };

QString text(int number)
{
    return KVLanguage::text(number);
}

} // namespace

// Keeps only a pointer to the page's preview, which must therefore outlive any painting of this
// widget.
ImageSurface::ImageSurface(QWidget* parent, const PagePreview* preview)
    : RubberWidget(parent, 12, 15)
    , m_pPreview(preview)
{
    PreviewSurface::prepare(this);
    // Only a picture is shown here: no cells are marked with the mouse.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ImageSurface::paintEvent(QPaintEvent*)
{
    PreviewSurface::paint(this, m_pPreview);
}

// The factory hands the page its frame right after construction, because applyNow() does nothing
// while m_pFrame is null.
void ImageControl::install()
{
    AlarmControls::installOver(RemoteConfigPage::ImageControl, AlarmControls::newerRecorder,
        [](RemoteSetWidget* frame) -> ParamDlg* {
            auto* page = new ImageControl(frame);
            page->setFrame(frame);
            return page;
        });
}

// The form is built before anything is connected, since both the watch loop and the connections
// need the finished controls. The flips use clicked, which setChecked() does not emit, so loading
// a record cannot trigger an Apply through them. The lists use currentIndexChanged, which code
// also triggers, so modeChanged() has to tell the two apart.
ImageControl::ImageControl(QWidget* parent)
    : ParamDlg(parent)
{
    setObjectName(QStringLiteral("pageWidget"));
    setPageIndex(RemoteConfigPage::ImageControl);
    buildForm();
    // Before the page's own slots: an immediate Apply on a click must see the click.
    for (const Field& field : m_fields)
        ServedValue::watch(field.control);
    connect(this, &ImageControl::previewRequest, this, &ImageControl::doPreview);
    connect(m_pChannel, &QComboBox::currentIndexChanged, this, &ImageControl::OnChannelComboxChange);
    connect(m_pDelay, &QSlider::valueChanged, this, &ImageControl::OnDelayTimeChanged);
    connect(m_pNoiseLevel, &QSlider::valueChanged, this, &ImageControl::OnLevelChanged);
    connect(m_pWdrLevel, &QSlider::valueChanged, this, &ImageControl::OnWDRLevelChanged);
    connect(m_pRed, &QSlider::valueChanged, this, &ImageControl::OnRedLevelChanged);
    connect(m_pGreen, &QSlider::valueChanged, this, &ImageControl::OnGreenLevelChanged);
    connect(m_pBlue, &QSlider::valueChanged, this, &ImageControl::OnBlueLevelChanged);
    connect(m_pLensFlip, &QCheckBox::clicked, this, &ImageControl::doLensFlipClicked);
    connect(m_pAngleFlip, &QCheckBox::clicked, this, &ImageControl::doAngleFlipClicked);
    connect(m_pNoise, &QComboBox::currentIndexChanged, this, &ImageControl::On3DNoiseComChanged);
    connect(m_pWdr, &QComboBox::currentIndexChanged, this, &ImageControl::OnWDRComChanged);
    connect(m_pWhiteBalance, &QComboBox::currentIndexChanged, this, &ImageControl::OnWBComChanged);
}

// The preview was started with this page and m_pSurface, so it is stopped while both still exist;
// the child widgets are destroyed only after this body.
ImageControl::~ImageControl()
{
    m_preview.stop();
}

void ImageControl::setFrame(RemoteSetWidget* frame)
{
    m_pFrame = frame;
}

QComboBox* ImageControl::makeCombo()
{
    auto* combo = new ParamTracking::ComboBox(this);
    combo->setFixedSize(135, 23);
    combo->setObjectName(ComboName);
    return combo;
}

// The slider starts at 1 and its label at "1", because valueChanged is not yet connected here and
// would not fill the label. The pair goes into m_valueLabels, where valueLabelOf() later finds the
// label for a slider.
QSlider* ImageControl::makeSlider(int maximum, QLabel** valueLabel)
{
    auto* slider = new ParamTracking::Slider(Qt::Horizontal, this);
    slider->setFixedWidth(100);
    slider->setRange(1, maximum);
    slider->setValue(1);
    auto* label = new QLabel(QStringLiteral("1"), this);
    label->setFixedSize(30, 23);
    m_valueLabels.append({ slider, label });
    *valueLabel = label;
    return slider;
}

// Puts caption, control and optional value label into one row widget and returns it, so that
// showDependentRows() can hide all three together. Control and label are reparented to the row for
// the same reason.
QWidget* ImageControl::addRow(int textNumber, QWidget* control, QLabel* valueLabel, int valueGap)
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    auto* label = new QLabel(text(textNumber), row);
    label->setFixedSize(110, 23);
    layout->addWidget(label);
    layout->addSpacing(5);
    control->setParent(row);
    layout->addWidget(control);
    if (valueLabel) {
        valueLabel->setParent(row);
        layout->addSpacing(valueGap);
        layout->addWidget(valueLabel);
    }
    layout->addStretch();
    // The gap goes in front of a row, so the first row has none above it.
    if (m_pColumn->count() > 0)
        m_pColumn->addSpacing(5);
    m_pColumn->addWidget(row);
    return row;
}

// Order matters at two points: m_pColumn must exist before the first addRow(), and m_fields is
// filled last because it copies the control pointers.
void ImageControl::buildForm()
{
    m_pInfoLabel->setText(text(TextInfo));
    m_pColumn = new QVBoxLayout;
    m_pColumn->setContentsMargins(0, 0, 0, 0);
    m_pColumn->setSpacing(0);

    // The channel list is not part of m_fields, so store() never writes it into a record; it only
    // selects which record is shown.
    m_pChannel = new KvComboBox(this);
    m_pChannel->setFixedSize(135, 23);
    m_pChannel->setObjectName(ComboName);
    addRow(TextChannelLabel, m_pChannel);
    m_pScene = makeCombo();
    addRow(TextScene, m_pScene);
    QLabel* value = nullptr;
    m_pDelay = makeSlider(DelayMaximum, &value);
    addRow(TextDelay, m_pDelay, value);

    auto* flips = new QWidget(this);
    auto* flipLayout = new QHBoxLayout(flips);
    flipLayout->setContentsMargins(1, 1, 1, 1);
    flipLayout->setSpacing(0);
    m_pLensFlip = new ParamTracking::CheckBox(flips);
    m_pLensFlip->setText(text(TextLensFlip));
    m_pAngleFlip = new ParamTracking::CheckBox(flips);
    m_pAngleFlip->setText(text(TextAngleFlip));
    flipLayout->addWidget(m_pLensFlip);
    flipLayout->addSpacing(5);
    flipLayout->addWidget(m_pAngleFlip);
    flipLayout->addStretch();
    m_pColumn->addSpacing(5);
    m_pColumn->addWidget(flips);

    m_pBacklight = makeCombo();
    addRow(TextBacklight, m_pBacklight);
    m_pDefog = makeCombo();
    addRow(TextDefog, m_pDefog);
    m_pNoise = makeCombo();
    addRow(TextNoise, m_pNoise);
    m_pNoiseLevel = makeSlider(LevelMaximum, &value);
    m_pNoiseLevelRow = addRow(TextLevel, m_pNoiseLevel, value);
    m_pWdr = makeCombo();
    addRow(TextWdr, m_pWdr);
    m_pWdrLevel = makeSlider(LevelMaximum, &value);
    m_pWdrLevelRow = addRow(TextLevel, m_pWdrLevel, value);
    m_pSharpness = makeCombo();
    addRow(TextSharpness, m_pSharpness);
    m_pWhiteBalance = makeCombo();
    addRow(TextWhiteBalance, m_pWhiteBalance);
    m_pRed = makeSlider(LevelMaximum, &value);
    m_pRedRow = addRow(TextRed, m_pRed, value, 5);
    m_pGreen = makeSlider(LevelMaximum, &value);
    m_pGreenRow = addRow(TextGreen, m_pGreen, value, 5);
    m_pBlue = makeSlider(LevelMaximum, &value);
    m_pBlueRow = addRow(TextBlue, m_pBlue, value, 5);
    m_pExposure = makeCombo();
    addRow(TextExposure, m_pExposure);
    m_pShutter = makeCombo();
    addRow(TextShutter, m_pShutter);
    m_pColumn->addStretch();
    // The lists are still empty here, so their current index is -1 and no manual or on mode is
    // selected; the dependent rows start hidden.
    showDependentRows();

    m_pSurface = new ImageSurface(this, &m_preview);
    m_pSurface->setFixedSize(SurfaceWidth, SurfaceHeight);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(0);
    row->addLayout(m_pColumn);
    row->addSpacing(20);
    row->addWidget(m_pSurface, 0, Qt::AlignTop);
    row->addStretch();
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(10, 10, 10, 10);
    page->setSpacing(0);
    page->addSpacing(10);
    page->addWidget(m_pInfoLabel);
    page->addSpacing(10);
    page->addLayout(row);
    page->addStretch();

    // Each entry's kind decides which widget type controlValue() and setControl() cast to, and how
    // wide the stored value is, so it must match the control. A new setting needs an entry here to
    // be loaded, watched and saved.
    m_fields = {
        { Field::Combo, m_pScene, OffsetScene },
        { Field::Slider, m_pDelay, OffsetDelay },
        { Field::Check, m_pLensFlip, OffsetLensFlip },
        { Field::Check, m_pAngleFlip, OffsetAngleFlip },
        { Field::Combo, m_pBacklight, OffsetBacklight },
        { Field::Combo, m_pDefog, OffsetDefog },
        { Field::Combo, m_pNoise, OffsetNoise },
        { Field::Slider, m_pNoiseLevel, OffsetNoiseLevel },
        { Field::Combo, m_pWdr, OffsetWdr },
        { Field::Slider, m_pWdrLevel, OffsetWdrLevel },
        { Field::Combo, m_pSharpness, OffsetSharpness },
        { Field::Combo, m_pWhiteBalance, OffsetWhiteBalance },
        { Field::Slider, m_pRed, OffsetRed },
        { Field::Slider, m_pGreen, OffsetGreen },
        { Field::Slider, m_pBlue, OffsetBlue },
        { Field::Combo, m_pExposure, OffsetExposure },
        { Field::Shutter, m_pShutter, OffsetShutter },
    };
}

// The order of the texts is the stored value: for the noise list, 0 is off, 1 automatic and 2
// manual. Signals are blocked so that filling a list does not reach modeChanged().
void ImageControl::fillCombo(QComboBox* combo, const QList<int>& texts)
{
    const QSignalBlocker blocker(combo);
    combo->clear();
    for (int number : texts)
        combo->addItem(text(number));
    combo->setCurrentIndex(0);
}

// Fills the lists and selects their first entries. For device kind 3 the channel list built here
// lasts until loadParams() rebuilds it from the channel states.
void ImageControl::initPage()
{
    {
        const QSignalBlocker blocker(m_pChannel);
        m_pChannel->clear();
        // The text counts from 1 and the item data from 0: with four channels the items read 1 to
        // 4 and carry 0 to 3.
        for (int n = 1; n <= m_channelCount; ++n)
            m_pChannel->addItem(text(TextChannelItem) + QString::number(n), n - 1);
        m_pChannel->setCurrentIndex(m_pChannel->count() > 0 ? 0 : -1);
    }
    fillCombo(m_pScene, { TextIndoor, TextOutdoor, TextNight, TextCustom });
    fillCombo(m_pBacklight, { TextOff, TextOn });
    fillCombo(m_pDefog, { TextLow, TextMiddle, TextHigh });
    fillCombo(m_pNoise, { TextOff, TextAuto, TextManual });
    fillCombo(m_pWdr, { TextOff, TextOn });
    fillCombo(m_pSharpness, { TextOffList, TextLow, TextMiddle, TextHigh });
    fillCombo(m_pWhiteBalance, { TextAuto, TextManual, TextLocked });
    fillCombo(m_pExposure, { TextAuto, TextManual });
    {
        const QSignalBlocker blocker(m_pShutter);
        m_pShutter->clear();
        for (const char* shutter : ShutterTexts)
            m_pShutter->addItem(QLatin1String(shutter));
        m_pShutter->setCurrentIndex(0);
    }
    // The lists were filled with signals blocked, so the rows have to be matched to the new
    // selections by hand.
    showDependentRows();
}

// Gives the live buffer, so store() changes m_records directly in this mode. Null means
// per-channel records or a buffer of the wrong size.
QByteArray* ImageControl::deviceRecord()
{
    return m_deviceKind != 3 && m_records.size() == Size ? &m_records : nullptr;
}

// Returns a copy of one record, or an empty array when there is none. Without per-channel records
// the channel number is ignored.
QByteArray ImageControl::record(int channel) const
{
    if (m_deviceKind != 3)
        return m_records.size() == Size ? m_records : QByteArray();
    // The end of the record must lie inside the buffer: channel 2 occupies bytes 2 * Size up to 3
    // * Size - 1, so at least 3 * Size bytes are needed.
    if (channel < 0 || channel >= Channels || qsizetype(channel + 1) * Size > m_records.size())
        return QByteArray();
    return m_records.mid(qsizetype(channel) * Size, Size);
}

// Callback of the single-record query, with the page passed as user. The bytes are copied, so the
// page does not depend on the caller's pointer afterwards. Exactly Size bytes are read, so the
// record must be at least that long.
void ImageControl::headerArrived(const void* record, void* user)
{
    auto* page = static_cast<ImageControl*>(user);
    if (page && record)
        page->m_records = QByteArray(static_cast<const char*>(record), Size);
}

// Queries the records, rebuilds the channel list for device kind 3, then shows the selected record
// and asks for the preview. A refused query disables the page and returns the library's result;
// success returns 0.
int ImageControl::loadParams()
{
    int result = 0;
    // The query fills zeroed records; a refused one gives back the last good load's.
    const QByteArray previous = m_records;
    if (m_deviceKind == 3) {
        m_records = QByteArray(qsizetype(Channels) * Size, '\0');
        const ParamSelector selector = RecordFields::allChannels();
        // The buffer holds 32 records: never more are asked for.
        result = ParamRequests::query(m_handle, ChannelParamId, &selector, nullptr, 0, m_records.data(), Size,
            qMin(m_channelCount, Channels));
    } else {
        m_records = QByteArray(Size, '\0');
        // A zeroed input record with its size word, so a library reading all of it stays inside.
        QByteArray input(QueryInputSize, '\0');
        RecordFields::setU32(input, 0, QueryInputSize);
        result = ParamRequests::queryAsync(m_pContext ? m_pContext->handle : m_handle, DeviceParamId,
            input.constData(), Size, &ImageControl::headerArrived, 0, nullptr, this);
    }
    if (result != 0) {
        m_records = previous;
        setEnabled(false);
        return result;
    }
    if (m_deviceKind == 3) {
        const QSignalBlocker blocker(m_pChannel);
        // Read before the list is cleared, because m_shownIndex is a position in the old list. The
        // channel number survives the rebuild, while positions shift as channels come and go.
        const int remembered = m_shownIndex >= 0 ? m_pChannel->itemData(m_shownIndex).toInt() : 0;
        m_pChannel->clear();
        m_allowedMask = 0;
        int defaultItem = -1;
        int rememberedItem = -1;
        for (int channel = 0; channel < m_channelCount; ++channel) {
            // Only channels with connection state 2 are listed, so an item's position can differ
            // from its channel number. The item data carries the real channel.
            const bool listed = m_pChannelStatus && channel < m_channelStatusCount
                && m_pChannelStatus[channel].connectionState == 2;
            if (!listed)
                continue;
            m_pChannel->addItem(text(TextChannelItem) + QString::number(channel + 1), channel);
            // A listed channel without the capability stays in the list but gets no bit in the
            // mask, and OnChannelComboxChange() turns it away.
            if ((m_pChannelStatus[channel].capabilities >> CapabilityImage) & 1) {
                RecordFields::setChannelBit(m_allowedMask, channel);
                if (defaultItem < 0)
                    defaultItem = m_pChannel->count() - 1;
                if (channel == remembered)
                    rememberedItem = m_pChannel->count() - 1;
            }
        }
        // The channel shown before wins if it is still capable, else the first capable one. With
        // channels 0, 1 and 3 listed and 1 and 3 capable, a remembered 3 selects item 2; a
        // remembered 0 selects item 1. With no capable channel the index is -1.
        m_pChannel->setCurrentIndex(rememberedItem >= 0 ? rememberedItem : defaultItem);
        // The old position means nothing in the new list. If show() then finds nothing to show, -1
        // keeps store() from writing the controls into some other channel's record.
        m_shownIndex = -1;
    }
    show(m_pChannel->currentIndex());
    Q_EMIT previewRequest();
    paramTrackingState().tracking = 1;
    setEnabled(true);
    return 0;
}

// Stores the form, then shows the record again, which also clears the used marks so the next save
// starts afresh. For device kind 3 the records of all channels go out, including edits that
// store() kept while the user switched channels.
int ImageControl::saveParams()
{
    if (!m_pContext)
        return 1;
    store();
    show(m_shownIndex);
    if (m_deviceKind == 3)
        return ParamRequests::set(
            m_handle, ChannelParamId, nullptr, m_records.constData(), qMin(m_channelCount, Channels));
    return ParamRequests::set(m_handle, DeviceParamId, m_records.constData(), nullptr, 0);
}

// For lists the position itself is the stored value, so a blank list yields -1.
int ImageControl::controlValue(const Field& field) const
{
    switch (field.kind) {
    case Field::Combo:
    case Field::Shutter:
        return static_cast<QComboBox*>(field.control)->currentIndex();
    case Field::Check:
        return static_cast<QCheckBox*>(field.control)->isChecked() ? 1 : 0;
    case Field::Slider:
        return static_cast<QSlider*>(field.control)->value();
    }
    return 0;
}

// Values a control cannot represent are shown as near as it allows: a byte of 7 leaves a
// three-entry list blank, a check box is ticked only by exactly 1, and a slider clamps 0 to 1. The
// record keeps the original value, because store() skips untouched controls.
void ImageControl::setControl(const Field& field, const QByteArray& record)
{
    switch (field.kind) {
    case Field::Combo: {
        auto* combo = static_cast<QComboBox*>(field.control);
        const int position = RecordFields::u8(record, field.offset);
        combo->setCurrentIndex(position < combo->count() ? position : -1);
        break;
    }
    case Field::Shutter: {
        auto* combo = static_cast<QComboBox*>(field.control);
        // The shutter is a signed 32-bit field, unlike the single-byte lists, so negative values
        // must be ruled out too.
        const int position = RecordFields::i32(record, field.offset);
        combo->setCurrentIndex(position >= 0 && position < combo->count() ? position : -1);
        break;
    }
    case Field::Check:
        static_cast<QCheckBox*>(field.control)->setChecked(RecordFields::u8(record, field.offset) == 1);
        break;
    case Field::Slider:
        static_cast<QSlider*>(field.control)->setValue(RecordFields::u8(record, field.offset));
        break;
    }
}

// For device kind 3 the index is a position in the channel list; otherwise it is ignored and the
// single record is shown. An index below 0 or a missing record leaves controls, marks and
// m_shownIndex as they were.
void ImageControl::show(int index)
{
    QByteArray shown;
    if (m_deviceKind == 3) {
        if (index < 0)
            return;
        shown = record(m_pChannel->itemData(index).toInt());
    } else {
        shown = record(0);
    }
    if (shown.isEmpty())
        return;
    // Remembered first, so what a record shows never runs the immediate Apply.
    m_rememberedNoise = RecordFields::u8(shown, OffsetNoise);
    m_rememberedWdr = RecordFields::u8(shown, OffsetWdr);
    m_rememberedWhiteBalance = RecordFields::u8(shown, OffsetWhiteBalance);
    for (const Field& field : m_fields) {
        setControl(field, shown);
        // Cleared after the value is set, so that a control counts as used only through what the
        // user does from here on.
        ServedValue::setUsed(field.control, false);
    }
    showDependentRows();
    m_shownIndex = m_deviceKind == 3 ? index : m_pChannel->currentIndex();
}

// Writes into the record of m_shownIndex, not of the list's current item, which on a channel
// change has already moved on. The used marks stay set; show() clears them.
void ImageControl::store()
{
    QByteArray* target = nullptr;
    QByteArray single;
    int channel = -1;
    if (m_deviceKind == 3) {
        if (m_shownIndex < 0 || m_shownIndex >= m_pChannel->count())
            return;
        channel = m_pChannel->itemData(m_shownIndex).toInt();
        single = record(channel);
        target = &single;
    } else {
        target = deviceRecord();
    }
    if (!target || target->isEmpty())
        return;
    // A control the user left alone sends back what the recorder gave, even a value it cannot
    // show (a shutter beyond the list, a level of 0, a delay above 36). One the user picked,
    // moved or clicked sends what it shows, also when that is where it stood.
    for (const Field& field : m_fields) {
        if (!ServedValue::used(field.control))
            continue;
        const int value = controlValue(field);
        // A blank list has no position to save, so the stored value stays.
        if (field.kind != Field::Check && value < 0)
            continue;
        if (field.kind == Field::Shutter)
            RecordFields::setI32(*target, field.offset, value);
        else
            RecordFields::setU8(*target, field.offset, quint8(value));
    }
    // The per-channel path edited a copy, which now goes back to its place. record() returned a
    // full record for this channel, so the target range lies inside the buffer.
    if (channel >= 0)
        std::memcpy(m_records.data() + qsizetype(channel) * Size, single.constData(), size_t(Size));
}

// Shows the level rows only in the modes that use them. A hidden slider is still in m_fields, so a
// level the user moved before changing the mode is saved all the same.
void ImageControl::showDependentRows()
{
    m_pNoiseLevelRow->setVisible(m_pNoise->currentIndex() == NoiseManual);
    m_pWdrLevelRow->setVisible(m_pWdr->currentIndex() == WdrOn);
    const bool colours = m_pWhiteBalance->currentIndex() == WhiteBalanceManual;
    m_pRedRow->setVisible(colours);
    m_pGreenRow->setVisible(colours);
    m_pBlueRow->setVisible(colours);
}

// Finds the label by comparing pointers. The slots below use the result unchecked, which holds for
// sliders made by makeSlider().
QLabel* ImageControl::valueLabelOf(QSlider* slider) const
{
    for (const auto& pair : m_valueLabels) {
        if (pair.first == slider)
            return pair.second;
    }
    return nullptr;
}

void ImageControl::OnDelayTimeChanged(int value)
{
    valueLabelOf(m_pDelay)->setText(QString::number(value));
}

void ImageControl::OnLevelChanged(int value)
{
    valueLabelOf(m_pNoiseLevel)->setText(QString::number(value));
}

void ImageControl::OnWDRLevelChanged(int value)
{
    valueLabelOf(m_pWdrLevel)->setText(QString::number(value));
}

void ImageControl::OnRedLevelChanged(int value)
{
    valueLabelOf(m_pRed)->setText(QString::number(value));
}

void ImageControl::OnGreenLevelChanged(int value)
{
    valueLabelOf(m_pGreen)->setText(QString::number(value));
}

void ImageControl::OnBlueLevelChanged(int value)
{
    valueLabelOf(m_pBlue)->setText(QString::number(value));
}

void ImageControl::applyNow()
{
    if (m_pFrame)
        m_pFrame->paramSetSlot();
}

void ImageControl::doLensFlipClicked()
{
    applyNow();
}

void ImageControl::doAngleFlipClicked()
{
    applyNow();
}

// Shared by the three mode lists; remembered is the caller's own member. It tells a user's change
// from one made by show(), which sets remembered to the record's value first. If the record says 0
// and the user picks 2, the values differ and the change is applied; when show() sets 2 with 2
// remembered, nothing is sent. A remembered -1 also suppresses the Apply.
void ImageControl::modeChanged(QComboBox* list, int& remembered, int position)
{
    showDependentRows();
    // A list left blank by a value it lacks is nobody's pick: applying it would show the record
    // again, blank the list again and apply again without end.
    if (position < 0)
        return;
    const bool byUser = remembered != -1 && position != remembered;
    // Updated before the Apply, so that showing the same mode again during the save is not taken
    // for another pick.
    remembered = position;
    if (byUser) {
        // The list tells of the pick only after this change: the Apply must store the entry.
        ServedValue::setUsed(list, true);
        applyNow();
    }
}

void ImageControl::On3DNoiseComChanged(int index)
{
    modeChanged(m_pNoise, m_rememberedNoise, index);
}

void ImageControl::OnWDRComChanged(int index)
{
    modeChanged(m_pWdr, m_rememberedWdr, index);
}

void ImageControl::OnWBComChanged(int index)
{
    modeChanged(m_pWhiteBalance, m_rememberedWhiteBalance, index);
}

// Accepts a capable channel or puts the list back. On acceptance the list already stands on the
// new channel while m_shownIndex still names the old one: doPreview() uses the former and store()
// the latter. Edits to the old channel stay in m_records until the next save.
void ImageControl::OnChannelComboxChange()
{
    const int index = m_pChannel->currentIndex();
    if (index < 0)
        return;
    const int channel = m_pChannel->itemData(index).toInt();
    if (RecordFields::channelBit(m_allowedMask, channel)) {
        // doPreview() does nothing while a preview runs, so the old channel's picture has to be
        // stopped first.
        stopPreview();
        doPreview();
        store();
        show(index);
        return;
    }
    {
        // Blocked so that going back to the previous item does not run this slot again.
        const QSignalBlocker blocker(m_pChannel);
        m_pChannel->setCurrentIndex(m_shownIndex);
    }
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showMessage(
            text(TextChannelItem) + QString::number(channel + 1) + QLatin1Char(' ') + text(TextNotCapable));
}

// Does nothing without a device handle, without a selected channel or while a preview runs, so
// repeated requests, such as one from each load, are harmless.
void ImageControl::doPreview()
{
    if (!m_handle || m_preview.running())
        return;
    const int index = m_pChannel->currentIndex();
    if (index < 0)
        return;
    const int channel = m_pChannel->itemData(index).toInt();
    const PreviewStreamChoice choice
        = PagePreview::streamChoice(m_deviceKind, m_pChannelStatus, m_channelStatusCount, channel, true);
    m_preview.start(m_handle, channel, choice, this, m_pSurface, nullptr, nullptr);
}

// Returns 0 when a preview is running afterwards, else 1. doPreview() reports nothing itself, so
// the state is read again after the attempt.
int ImageControl::resumePreview()
{
    if (m_preview.running())
        return 0;
    doPreview();
    return m_preview.running() ? 0 : 1;
}

// The repaint is requested after the stop, so the surface is redrawn from the stopped preview.
void ImageControl::stopPreview()
{
    m_preview.stop();
    m_pSurface->update();
}

void ImageControl::customEvent(QEvent* event)
{
    ParamDlg::customEvent(event);
}
