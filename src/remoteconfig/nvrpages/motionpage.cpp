/*
 * Edits the motion detection of one channel at a time, with an overlay of grid cells or numbered
 * rectangles on the camera picture. Each channel's record is the store: exchangeChannel moves
 * values between it and the controls, and a channel change or a save first writes the shown
 * channel back. Cell edits stay in the surface until that write-back, while rectangle edits go
 * into the record at once. A preview callback draws the overlay from atomics and from data copied
 * under locks, so an edit has to refresh its snapshot before it asks for a repaint.
 */
#include "remoteconfig/nvrpages/motionpage.h"

#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "remoteconfig/common/copywidget.h"
#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/common/recschedulebox.h"
#include "remoteconfig/frame/paramtracking.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/frame/remotesetwidget.h"
#include "remoteconfig/nvrpages/alarmpagecontrols.h"
#include "remoteconfig/nvrpages/alarmrecords.h"
#include "widgets/kvcombobox.h"
#include "widgets/model_msghelper.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>
#include <cstring>

Q_LOGGING_CATEGORY(lcMotionPage, "orvik.remoteconfig.motion")

namespace {

using namespace MotionChannelRecord;
using AlarmControls::entryOf;
using AlarmControls::lowBits;
using AlarmControls::mergedMask;
using AlarmControls::showSwitch;
using AlarmControls::switchValue;

enum TextNumber {
    TextInfo = 347,
    TextSensitivity = 348,
    TextSelectAll = 349,
    TextClear = 350,
    TextRecordGroup = 1461,
    TextRecordDelay = 1462,
    TextAllChannels = 1463,
    TextBuzzer = 1464,
    TextOutput = 1465,
    TextMail = 1467,
    TextScreen = 1468,
    TextLatch = 1469,
    TextDuration = 1470,
    TextChannelItem = 1479,
    TextChannelLabel = 1481,
    TextCopy = 1482,
    TextOn = 1483,
    TextOff = 1484,
    TextMotionGroup = 1486,
    TextDelete = 1621,
    TextNotCapable = 1744,
};

constexpr int CapabilityMotion = 7;
constexpr int CapabilityMotionPreview = 8;
// A channel's capabilities are a bit set and the numbers above are bit positions, so 8 becomes the
// mask 256.
constexpr quint32 CapabilityBitPreview = 1u << CapabilityMotionPreview;
const QString ComboName = QStringLiteral("specialCombox");
const QColor GridColour(0x49, 0x93, 0x6D);
// An alpha of 60 out of 255 lets the camera picture show through the marked cells.
const QColor CellColour(255, 0, 0, 60);
const QColor RectangleColour(0, 0, 255);
const QColor MarkedColour(255, 0, 0);

// Item texts of the duration combo by the value the record holds.
int durationText(int value)
{
    // Indexed by the stored value, and the text numbers do not rise with it: value 4 is text 1501.
    // A value outside 0 to 6 gets the text of value 0.
    static const int texts[] = { 1499, 1500, 1502, 1503, 1501, 1504, 1505 };
    return value >= 0 && value < 7 ? texts[value] : 1499;
}

QString text(int number)
{
    return KVLanguage::text(number);
}

ParamTracking::ComboBox* makeCombo(QWidget* parent, int width = 135)
{
    auto* combo = new ParamTracking::ComboBox(parent);
    combo->setFixedSize(width, 23);
    combo->setObjectName(ComboName);
    return combo;
}

QLabel* makeLabel(const QString& caption, QWidget* parent)
{
    auto* label = new QLabel(caption, parent);
    label->setFixedSize(115, 23);
    return label;
}

// Tells whether the buzzer, record delay and duration lists may take their other form. Missing
// settings count as a standard edition.
bool editionAlternative()
{
    const KVAppSettings* settings = Model_ServiceLocator::appSettings();
    return settings && (settings->isGalvo || settings->isZemro);
}

} // namespace

// The 12 and 15 are only starting values: exchangeChannel passes the channel's own rows and
// columns with each mask.
MotionSurface::MotionSurface(QWidget* parent, const PagePreview* preview)
    : RubberWidget(parent, 12, 15)
    , m_pPreview(preview)
{
    PreviewSurface::prepare(this);
}

// The base class is not called, so nothing it would paint appears. The cells are drawn over the
// picture by MotionPage::drawGrid instead.
void MotionSurface::paintEvent(QPaintEvent*)
{
    PreviewSurface::paint(this, m_pPreview);
}

void MotionSurface::mousePressEvent(QMouseEvent* event)
{
    // This is the surface's own flag, apart from the page's atomic of the same name. Comparing it
    // before and after the base call reports the press that began a drag, not one made during it.
    const bool wasDragging = m_dragging;
    RubberWidget::mousePressEvent(event);
    if (m_dragging && !wasDragging)
        Q_EMIT cellsEdited();
}

void MotionSurface::mouseMoveEvent(QMouseEvent* event)
{
    // The base class changes the mask without saying so. Comparing the whole mask around the call
    // keeps moves within one cell from posting change events.
    unsigned char before[MaskBytes];
    std::memcpy(before, m_mask, sizeof before);
    RubberWidget::mouseMoveEvent(event);
    if (std::memcmp(before, m_mask, sizeof before) != 0)
        Q_EMIT cellsEdited();
}

void MotionPage::install()
{
    AlarmControls::installForEveryRecorder<MotionPage>(Motion);
}

MotionPage::MotionPage(QWidget* parent)
    : ChannelParamPage(parent, Motion, CapabilityMotion)
{
    buildForm();
}

MotionPage::~MotionPage()
{
    // The callback reads this page: no picture is drawn once the preview has stopped.
    m_preview.stop();
}

// Creates the controls and their layout. What depends on the recorder, such as list entries,
// visibility and most of the connections, waits for initPage.
void MotionPage::buildForm()
{
    m_pInfoLabel->setText(text(TextInfo));

    auto* channelLabel = new QLabel(text(TextChannelLabel), this);
    channelLabel->setFixedSize(115, 23);
    m_pChannelList->setFixedSize(135, 23);
    m_pChannelList->setObjectName(ComboName);
    m_pCopyButton = new QPushButton(text(TextCopy), this);
    m_pCopyButton->setFixedSize(180, 23);
    auto* top = new QHBoxLayout;
    top->addWidget(channelLabel);
    top->addWidget(m_pChannelList);
    top->addSpacing(50);
    top->addWidget(m_pCopyButton);
    top->addStretch();

    m_pMotionBox = new ParamTracking::GroupBox(this);
    m_pMotionBox->setTitle(text(TextMotionGroup));
    m_pMotionBox->setCheckable(true);
    auto* columns = new QHBoxLayout(m_pMotionBox);
    columns->setContentsMargins(5, 5, 5, 5);
    columns->setSpacing(6);

    auto* left = new QVBoxLayout;
    auto* sensitivityRow = new QHBoxLayout;
    m_pSensitivityLabel = makeLabel(text(TextSensitivity), m_pMotionBox);
    m_pSensitivity = makeCombo(m_pMotionBox);
    sensitivityRow->addWidget(m_pSensitivityLabel);
    sensitivityRow->addWidget(m_pSensitivity);
    sensitivityRow->addStretch();
    left->addLayout(sensitivityRow);

    // Holds a sensitivity combo for each rectangle. showSensitivityRows shows either this block or
    // the single row above it.
    m_pRectangleRows = new QWidget(m_pMotionBox);
    auto* rectangleRows = new QGridLayout(m_pRectangleRows);
    rectangleRows->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < Rectangles; ++i) {
        rectangleRows->addWidget(
            makeLabel(text(TextSensitivity) + QString::number(i + 1), m_pRectangleRows), i, 0);
        m_pRectangleSensitivity[size_t(i)] = makeCombo(m_pRectangleRows);
        rectangleRows->addWidget(m_pRectangleSensitivity[size_t(i)], i, 1);
    }
    m_pRectangleRows->hide();
    left->addWidget(m_pRectangleRows);

    m_pRecordBox = new ParamTracking::GroupBox(m_pMotionBox);
    m_pRecordBox->setTitle(text(TextRecordGroup));
    m_pRecordBox->setCheckable(true);
    auto* record = new QVBoxLayout(m_pRecordBox);
    record->setContentsMargins(5, 5, 5, 5);
    record->setSpacing(4);
    auto* delayRow = new QHBoxLayout;
    m_pRecordDelayLabel = makeLabel(text(TextRecordDelay), m_pRecordBox);
    m_pRecordDelay = makeCombo(m_pRecordBox, 128);
    delayRow->addWidget(m_pRecordDelayLabel);
    delayRow->addStretch();
    delayRow->addWidget(m_pRecordDelay);
    record->addLayout(delayRow);
    m_pAllChannels = new ParamTracking::CheckBox(m_pRecordBox);
    m_pAllChannels->setText(text(TextAllChannels));
    record->addWidget(m_pAllChannels);
    m_pChannelGroup = new QGroupBox(m_pRecordBox);
    m_pChannelGroup->setFixedHeight(120);
    auto* boxes = new QGridLayout(m_pChannelGroup);
    for (int i = 0; i < ChannelBoxes; ++i) {
        auto* box = new ParamTracking::CheckBox(m_pChannelGroup);
        box->setText(tr("CH") + QString::number(i + 1));
        // Four boxes to a row: channel 6 has i = 5 and lands in row 1, column 1.
        boxes->addWidget(box, i / 4, i % 4);
        m_pChannelBoxes[size_t(i)] = box;
        // QCheckBox emits clicked for the user's clicks but not for setChecked, so
        // OnBnClickedCheckAll can set these boxes without coming back through this slot.
        connect(box, &QCheckBox::clicked, this, &MotionPage::OnBnClickedCheckCh01);
    }
    record->addWidget(m_pChannelGroup);
    left->addWidget(m_pRecordBox);

    auto* settings = new QGridLayout;
    settings->setHorizontalSpacing(0);
    settings->setVerticalSpacing(5);
    m_pBuzzerLabel = makeLabel(text(TextBuzzer), m_pMotionBox);
    m_pBuzzer = makeCombo(m_pMotionBox);
    m_pBuzzerCheck = new ParamTracking::CheckBox(m_pMotionBox);
    m_pBuzzerCheck->setText(text(TextBuzzer));
    settings->addWidget(m_pBuzzerLabel, 0, 0);
    settings->addWidget(m_pBuzzer, 0, 1);
    settings->addWidget(m_pBuzzerCheck, 0, 2);
    m_pOutputLabel = makeLabel(text(TextOutput), m_pMotionBox);
    m_pOutput = makeCombo(m_pMotionBox);
    m_pOutputCells = new RecScheduleBox(m_pMotionBox, 0);
    m_pOutputCells->setCellSize(30, 20);
    m_pOutputCells->hideHeader();
    m_pOutputCells->setCellStyleSheet(QStringLiteral(":checked {background-color: rgb(0, 147, 220);}"));
    m_pOutputCells->setFirstNumber(1);
    m_pOutputCells->hide();
    settings->addWidget(m_pOutputLabel, 1, 0);
    settings->addWidget(m_pOutput, 1, 1);
    // Shares its place with m_pOutput and reaches one column further, which works because initPage
    // leaves at most one of the two visible.
    settings->addWidget(m_pOutputCells, 1, 1, 1, 2);
    m_pDurationLabel = makeLabel(QString(), m_pMotionBox);
    m_pDuration = makeCombo(m_pMotionBox);
    settings->addWidget(m_pDurationLabel, 2, 0);
    settings->addWidget(m_pDuration, 2, 1);
    m_pMailCheck = new ParamTracking::CheckBox(m_pMotionBox);
    m_pMailCheck->setText(text(TextMail));
    m_pScreenCheck = new ParamTracking::CheckBox(m_pMotionBox);
    m_pScreenCheck->setText(text(TextScreen));
    settings->addWidget(m_pMailCheck, 3, 0);
    settings->addWidget(m_pScreenCheck, 3, 1);
    m_pLatchLabel = makeLabel(text(TextLatch), m_pMotionBox);
    m_pLatch = makeCombo(m_pMotionBox);
    settings->addWidget(m_pLatchLabel, 4, 0);
    settings->addWidget(m_pLatch, 4, 1);
    left->addLayout(settings);
    left->addStretch();
    columns->addLayout(left);

    m_pRightColumn = new QWidget(m_pMotionBox);
    auto* right = new QVBoxLayout(m_pRightColumn);
    right->setContentsMargins(0, 0, 0, 0);
    m_pSurface = new MotionSurface(m_pRightColumn, &m_preview);
    // The mouse handlers and snapshotRectangles convert coordinates with these same constants, so
    // the surface must keep this fixed size.
    m_pSurface->setFixedSize(SurfaceWidth, SurfaceHeight);
    // Rectangle mode gets its mouse events through this filter; the surface itself knows only
    // cells.
    m_pSurface->installEventFilter(this);
    right->addWidget(m_pSurface);
    auto* buttons = new QHBoxLayout;
    buttons->addSpacing(20);
    m_pSelectButton = new ParamTracking::PushButton(m_pRightColumn);
    m_pSelectButton->setText(text(TextSelectAll));
    m_pSelectButton->setFixedSize(150, 23);
    buttons->addWidget(m_pSelectButton);
    buttons->addSpacing(16);
    m_pClearButton = new ParamTracking::PushButton(m_pRightColumn);
    m_pClearButton->setText(text(TextClear));
    m_pClearButton->setFixedSize(150, 23);
    buttons->addWidget(m_pClearButton);
    buttons->addSpacing(20);
    right->addLayout(buttons);
    right->addStretch();
    columns->addWidget(m_pRightColumn);

    auto* page = new QVBoxLayout(this);
    page->addWidget(m_pInfoLabel);
    page->addLayout(top);
    page->addWidget(m_pMotionBox);
    page->addStretch();
}

// Fits the page to the recorder described by m_pContext, where a missing context counts as all
// zeros. Lists and geometry have to be ready before loadParams shows a record. The connections
// come last so that filling the lists calls no slot, and a second run would connect each of them
// twice.
void MotionPage::initPage()
{
    {
        const QSignalBlocker motion(m_pMotionBox);
        const QSignalBlocker record(m_pRecordBox);
        m_pMotionBox->setChecked(false);
        m_pRecordBox->setChecked(false);
    }
    setAllEnable(false);
    setRecordEnable(false);

    m_areaLayout = m_pContext ? m_pContext->byte(221) : 0;
    m_videoStandard = m_pContext ? m_pContext->byte(167) : 0;
    // No record is there yet, so the geometry comes from the device values alone. loadParams works
    // it out again where it depends on the record.
    applyGeometry(nullptr);

    {
        const QSignalBlocker blocker(m_pChannelList);
        m_pChannelList->clear();
        const int ipFlag = m_pContext ? (m_pContext->byte(244) & 0x0F) : 0;
        const int ipChannels = m_pContext ? m_pContext->byte(245) : 0;
        for (int i = 0; i < m_channelCount; ++i) {
            QString caption = text(TextChannelItem) + QString::number(i + 1);
            // The IP channels are the last ones: with 20 channels of which 4 are IP, i = 16 to 19
            // get the suffix.
            if (ipFlag != 0 && i >= m_channelCount - ipChannels)
                caption += QStringLiteral("-IP");
            // The channel number travels as item data, and the slots read it from there instead of
            // trusting the position in the list.
            m_pChannelList->addItem(caption, i);
        }
        m_pChannelList->setCurrentIndex(m_pChannelList->count() > 0 ? 0 : -1);
    }
    for (int i = 0; i < ChannelBoxes; ++i)
        m_pChannelBoxes[size_t(i)]->setVisible(i < m_channelCount);

    m_alternativeLists = editionAlternative();
    fillLists();

    // A record holds 16 output bytes; a recorder reporting more gets its first 16.
    m_outputs = qMin<int>(m_pContext ? m_pContext->byte(169) : 0, MaxOutputs);
    // A single output is a plain on/off list, while two or more get a cell each.
    const bool cells = m_outputs > 1;
    m_pOutputCells->setVisible(cells);
    m_pOutput->setVisible(!cells);
    if (cells)
        m_pOutputCells->setCellCount(m_outputs);
    m_pOutputLabel->setVisible(m_outputs > 0);
    // With no outputs the combo was made visible just above, since cells is false, so it has to be
    // hidden again here.
    if (m_outputs == 0) {
        m_pOutput->hide();
        m_pOutputCells->hide();
    }
    m_pDurationLabel->setVisible(m_outputs > 0);
    m_pDuration->setVisible(m_outputs > 0);
    if (m_outputs > 0)
        m_pDurationLabel->setText(text(TextDuration));

    connect(this, &MotionPage::previewRequest, this, &MotionPage::doPreview);
    // QGroupBox does not emit clicked for setChecked, so exchangeChannel calls setAllEnable and
    // setRecordEnable itself after setting the two boxes.
    connect(m_pMotionBox, &QGroupBox::clicked, this, &MotionPage::setAllEnable);
    connect(m_pRecordBox, &QGroupBox::clicked, this, &MotionPage::setRecordEnable);
    connect(m_pCopyButton, &QPushButton::clicked, this, &MotionPage::copyWindows);
    connect(m_pAllChannels, &QCheckBox::clicked, this, &MotionPage::OnBnClickedCheckAll);
    connect(m_pChannelList, &QComboBox::currentIndexChanged, this, &MotionPage::OnCbnSelchangeComboCh);
    connect(m_pClearButton, &QPushButton::clicked, this, &MotionPage::clearMaskZone);
    connect(m_pSelectButton, &QPushButton::clicked, this, &MotionPage::selectAllZone);
    connect(m_pSurface, &RubberWidget::DragMouseMove, this, &MotionPage::DragMouseMoveProcess);
    connect(m_pSurface, &MotionSurface::cellsEdited, this, [this] {
        // The snapshot comes before the repaint because drawGrid reads m_cells and not the
        // surface's mask.
        snapshotCells();
        postChange();
        repaintOverlay();
    });
}

// exchangeChannel uses the stored byte as the index of the entry to show, so the order of the
// entries is part of the record format. The duration list is the exception: it carries its stored
// value as item data.
void MotionPage::fillLists()
{
    const QSignalBlocker sensitivity(m_pSensitivity);
    m_pSensitivity->clear();
    // Counts down, so index 0 reads 8 and index 7 reads 1.
    for (int i = 8; i >= 1; --i)
        m_pSensitivity->addItem(QString::number(i));
    m_pSensitivity->setCurrentIndex(0);
    for (ParamTracking::ComboBox* combo : m_pRectangleSensitivity) {
        const QSignalBlocker blocker(combo);
        combo->clear();
        // The rectangles have a longer scale than the grid: index 0 reads 11 and index 10 reads 1.
        for (int i = 11; i >= 1; --i)
            combo->addItem(QString::number(i));
        combo->setCurrentIndex(0);
    }

    m_pBuzzer->clear();
    m_pBuzzer->addItem(text(TextOff));
    // Eight entries take the place of the plain on text, so the index runs from 0 to 8 here and
    // from 0 to 1 otherwise.
    if (m_alternativeLists) {
        for (int number = 1494; number <= 1501; ++number)
            m_pBuzzer->addItem(text(number));
    } else {
        m_pBuzzer->addItem(text(TextOn));
    }
    m_pBuzzer->setCurrentIndex(0);

    m_pLatch->clear();
    for (int number : { int(TextOff), 1499, 1500, 1502, 1503 })
        m_pLatch->addItem(text(number));
    m_pLatch->setCurrentIndex(0);

    m_pRecordDelay->clear();
    // The extra first entry moves the others down by one: text 1501 is index 1 here and index 0 in
    // the list below.
    if (m_deviceKind == 0 && m_alternativeLists) {
        for (int number : { 1499, 1501, 1504, 1505, 1507 })
            m_pRecordDelay->addItem(text(number));
    } else {
        for (int number : { 1501, 1504, 1505, 1507 })
            m_pRecordDelay->addItem(text(number));
    }
    m_pRecordDelay->setCurrentIndex(0);

    // Kind 0 sets the buzzer by list and the other kinds by check box. Both stand for the same
    // byte, and exchangeChannel chooses between them by the same test.
    const bool older = m_deviceKind == 0;
    m_pBuzzerLabel->setVisible(older);
    m_pBuzzer->setVisible(older);
    m_pBuzzerCheck->setVisible(!older);

    m_pOutput->clear();
    m_pOutput->addItem(text(TextOff));
    m_pOutput->addItem(text(TextOn));

    m_pDuration->clear();
    for (int position = 0; position < 4; ++position) {
        const int value = durationValue(position);
        m_pDuration->addItem(text(durationText(value)), value);
    }
    m_pDuration->setCurrentIndex(0);
}

// Gives the byte stored for a list position. Position 1 stores 1 (text 1500) in the standard list
// but 4 (text 1501) in the alternative one. A position outside 0 to 3 gives 0.
int MotionPage::durationValue(int position) const
{
    static const int standard[] = { 0, 1, 2, 3 };
    static const int alternative[] = { 0, 4, 5, 6 };
    if (position < 0 || position > 3)
        return 0;
    return (m_deviceKind == 0 && m_alternativeLists) ? alternative[position] : standard[position];
}

// Searches the list in use for a stored byte. A value that only the other list has, such as 2 in
// the alternative case, gives -1: the combo shows blank and the write-back leaves the byte alone.
int MotionPage::durationPosition(int value) const
{
    for (int position = 0; position < 4; ++position) {
        if (durationValue(position) == value)
            return position;
    }
    return -1;
}

// Keeps the geometry in atomics because the drawing callback reads it without a lock. A null
// record leaves only the device values to decide by.
void MotionPage::applyGeometry(const QByteArray* record)
{
    const Geometry g = geometryFor(m_areaLayout, m_deviceKind, m_videoStandard, record);
    m_rows.store(g.rows);
    m_columns.store(g.columns);
    m_rectangleMode.store(isRectangleMode(g));
}

// RectangleRows in both rows and columns means that each rectangle has a sensitivity of its own.
// The geometry has to be applied before this call.
void MotionPage::showSensitivityRows()
{
    const bool four = m_rows.load() == RectangleRows && m_columns.load() == RectangleRows;
    m_pRectangleRows->setVisible(four);
    m_pSensitivityLabel->setVisible(!four);
    m_pSensitivity->setVisible(!four);
}

// The order matters: the geometry is set before exchangeChannel hands rows and columns to the
// surface, and tracking is switched on once the controls hold the loaded values.
int MotionPage::loadParams()
{
    const int result = queryRecords(ParamId, Size);
    if (result != 0) {
        setEnabled(false);
        return result;
    }
    rebuildChannelList();
    // In this one case the geometry can differ from channel to channel. Elsewhere the one set by
    // initPage stays.
    if (m_deviceKind == 3 && m_areaLayout == 2)
        applyGeometry(shownRecord());
    exchangeChannel(m_shownIndex, false, true);
    showSensitivityRows();
    paramTrackingState().tracking = 1;
    if (m_deviceKind == 3 && !channelHasPreview(shownChannel())) {
        setPreviewShown(false);
    } else {
        setPreviewShown(true);
        // Reaches doPreview through the connection made in initPage, so without that call no
        // stream starts.
        Q_EMIT previewRequest();
    }
    setEnabled(true);
    return 0;
}

int MotionPage::saveParams()
{
    if (!m_pContext)
        return 1;
    // sendRecords writes the shown channel back first.
    return sendRecords(ParamId, Size);
}

// Fills the controls without writing them back first, so edits still held by the controls are
// replaced.
void MotionPage::showShownChannel()
{
    exchangeChannel(m_pChannelList->currentIndex(), false, true);
}

// Uses m_shownIndex and not the list's current index: during a channel change the list already
// stands at the new item while the controls still hold the old channel.
void MotionPage::writeBackShown()
{
    exchangeChannel(m_shownIndex, true, false);
}

// Returns a copy that includes the edits made so far, or an empty array when the shown channel has
// no record.
QByteArray MotionPage::shownRecordStored()
{
    writeBackShown();
    const QByteArray* record = shownRecord();
    return record ? *record : QByteArray();
}

// The one place where controls and record meet. With store, the controls go into the record of
// m_shownIndex, whatever index says; with show, they are filled from the record at index, which
// becomes the shown one. A missing record or one shorter than Size is passed over in both
// directions.
void MotionPage::exchangeChannel(int index, bool store, bool show)
{
    if (store) {
        QByteArray* r = recordOfItem(m_shownIndex);
        if (r && r->size() >= Size) {
            QByteArray& record = *r;
            // Reads the byte the record holds at that moment, so each use has to come before the
            // write to the same offset.
            const auto served = [&record](int offset) { return RecordFields::u8(record, offset); };
            // Byte 54 and byte 56 both carry the one output; the combo was shown from one of them.
            // With several outputs byte 56 is the first output's cell, which the cells write.
            const quint8 output
                = entryOf(m_pOutput, served(m_deviceKind == 3 ? OffsetOutputs : OffsetOutputOn));
            RecordFields::setU8(record, OffsetOutputOn, output);
            if (m_outputs > 1)
                AlarmOutputs::writeMask(record, OffsetOutputs, m_outputs, m_pOutputCells->checkedMask());
            else
                RecordFields::setU8(record, OffsetOutputs, output);
            // Without outputs the duration row is hidden, and a blank list stands for a value it
            // lacks. The byte is left alone in both cases.
            if (m_outputs > 0 && m_pDuration->currentIndex() >= 0)
                RecordFields::setU8(record, OffsetDuration, quint8(m_pDuration->currentData().toInt()));
            RecordFields::setU8(record, OffsetLatch, entryOf(m_pLatch, served(OffsetLatch)));
            RecordFields::setU8(record, OffsetMotionOn, switchValue(m_pMotionBox, served(OffsetMotionOn)));
            RecordFields::setU8(record, OffsetBuzzer,
                m_deviceKind == 0 ? entryOf(m_pBuzzer, served(OffsetBuzzer))
                                  : switchValue(m_pBuzzerCheck, served(OffsetBuzzer)));
            RecordFields::setU8(record, OffsetRecordOn, switchValue(m_pRecordBox, served(OffsetRecordOn)));
            quint32 channels = 0;
            // Bit i stands for channel i + 1: ticking the boxes of channels 1 and 3 gives 5.
            for (int i = 0; i < m_channelCount && i < ChannelBoxes; ++i) {
                if (m_pChannelBoxes[size_t(i)]->isChecked())
                    channels |= quint32(1) << i;
            }
            // Bits past the last box have no control on the page, so the old word and the range
            // the boxes cover are passed along with the new bits.
            RecordFields::setU32(record, OffsetRecordChannels,
                mergedMask(RecordFields::u32(record, OffsetRecordChannels), channels,
                    lowBits(qMin(m_channelCount, int(ChannelBoxes)))));
            // Rectangles are already in the record, put there by the mouse handlers. The surface's
            // mask may be copied only when the record describes a grid, or it would overwrite
            // them.
            const int rows = RecordFields::u8(record, OffsetRows);
            const int columns = RecordFields::u8(record, OffsetColumns);
            if (rows == RectangleRows && columns == RectangleRows) {
                for (int i = 0; i < Rectangles; ++i)
                    RecordFields::setU8(record, OffsetRectangleSensitivity + i,
                        entryOf(m_pRectangleSensitivity[size_t(i)], served(OffsetRectangleSensitivity + i)));
            } else if (rows != RectangleRows && rows != SingleSensitivityRectangleRows
                && columns != RectangleRows) {
                const int offset = maskOffset(m_areaLayout);
                // Only the bytes that hold cells of the grid: those past it go back as they came.
                const qint64 cellBytes = qint64(m_rows.load()) * m_columns.load() / 8 + 1;
                const qint64 bytes = qBound(qint64(0), cellBytes, qint64(maskBytes(m_areaLayout)));
                // data() detaches the byte array, so a copy that shownRecordStored gave out
                // earlier keeps its old bytes.
                std::memcpy(record.data() + offset, m_pSurface->m_mask, size_t(bytes));
            }
            RecordFields::setU8(
                record, OffsetRecordDelay, entryOf(m_pRecordDelay, served(OffsetRecordDelay)));
            RecordFields::setU8(
                record, OffsetScreenSwitch, switchValue(m_pScreenCheck, served(OffsetScreenSwitch)));
            RecordFields::setU8(
                record, OffsetSensitivity, entryOf(m_pSensitivity, served(OffsetSensitivity)));
            RecordFields::setU8(
                record, OffsetMailSwitch, switchValue(m_pMailCheck, served(OffsetMailSwitch)));
        }
    }
    if (show) {
        const QByteArray* r = recordOfItem(index);
        if (r && r->size() >= Size) {
            const QByteArray& record = *r;
            {
                const QSignalBlocker all(m_pAllChannels);
                m_pAllChannels->setChecked(false);
                // Clears each box, also those past the channel count, so nothing of the channel
                // shown before is left. The signals are held back because this is no edit by the
                // user.
                for (ParamTracking::CheckBox* box : m_pChannelBoxes) {
                    const QSignalBlocker blocker(box);
                    box->setChecked(false);
                }
            }
            // A value the list lacks shows blank (the combo takes no index past its entries).
            m_pOutput->setCurrentIndex(
                RecordFields::u8(record, m_deviceKind == 3 ? OffsetOutputs : OffsetOutputOn));
            if (m_outputs > 1) {
                int mask = 0;
                // Any nonzero byte counts as on: output bytes 1, 0, 2 give the mask 5.
                for (int i = 0; i < m_outputs; ++i)
                    mask |= (RecordFields::u8(record, OffsetOutputs + i) ? 1 : 0) << i;
                m_pOutputCells->setCheckedMask(mask);
            }
            m_pDuration->setCurrentIndex(durationPosition(RecordFields::u8(record, OffsetDuration)));
            m_pLatch->setCurrentIndex(RecordFields::u8(record, OffsetLatch));
            if (m_deviceKind == 0)
                m_pBuzzer->setCurrentIndex(RecordFields::u8(record, OffsetBuzzer));
            else
                showSwitch(m_pBuzzerCheck, RecordFields::u8(record, OffsetBuzzer));
            showSwitch(m_pMotionBox, RecordFields::u8(record, OffsetMotionOn));
            // Remembered for setAllEnable further down and for the sensitivity rule at the end.
            m_motionOn = m_pMotionBox->isChecked();
            showSwitch(m_pRecordBox, RecordFields::u8(record, OffsetRecordOn));
            m_recordOn = m_pRecordBox->isChecked();
            setRecordEnable(m_recordOn);
            const quint32 channels = RecordFields::u32(record, OffsetRecordChannels);
            for (int i = 0; i < m_channelCount && i < ChannelBoxes; ++i) {
                const QSignalBlocker blocker(m_pChannelBoxes[size_t(i)]);
                m_pChannelBoxes[size_t(i)]->setChecked((channels >> i) & 1);
            }

            const int offset = maskOffset(m_areaLayout);
            const int bytes = maskBytes(m_areaLayout);
            // The buffer is zeroed and as large as the surface's mask, so cells past the bytes the
            // record supplies come out clear.
            char mask[RubberWidget::MaskBytes] {};
            std::memcpy(mask, record.constData() + offset, size_t(bytes));
            m_pSurface->setMask(mask, m_rows.load(), m_columns.load(), RubberWidget::MaskBytes);
            snapshotCells();
            {
                QMutexLocker locker(&m_rectangleLock);
                // A grid has no rectangles. Without this reset the slots of the channel shown
                // before would still count as taken.
                m_occupied = 0;
            }
            if (m_rectangleMode.load()) {
                // In rectangle mode the button deletes the marked rectangles, so its caption
                // changes with the mode. selectAllZone branches on the same flag.
                m_pSelectButton->setText(text(TextDelete));
                {
                    QMutexLocker locker(&m_rectangleLock);
                    m_occupied = MotionChannelRecord::occupiedSlots(record);
                }
                if (m_rows.load() == RectangleRows && m_columns.load() == RectangleRows) {
                    for (int i = 0; i < Rectangles; ++i)
                        m_pRectangleSensitivity[size_t(i)]->setCurrentIndex(
                            RecordFields::u8(record, OffsetRectangleSensitivity + i));
                }
            } else {
                m_pSelectButton->setText(text(TextSelectAll));
            }
            m_pRecordDelay->setCurrentIndex(RecordFields::u8(record, OffsetRecordDelay));
            showSwitch(m_pScreenCheck, RecordFields::u8(record, OffsetScreenSwitch));
            m_pSensitivity->setCurrentIndex(RecordFields::u8(record, OffsetSensitivity));
            showSwitch(m_pMailCheck, RecordFields::u8(record, OffsetMailSwitch));
            setAllEnable(m_motionOn);
            // The channel boxes were set with their signals blocked, so the all-channels box has
            // to be worked out again by hand.
            OnBnClickedCheckCh01();
        }
    }
    // Set only after the store part, which still needs the old index, and set even when the new
    // item has no usable record.
    if (show)
        m_shownIndex = index;
    if (show || store) {
        const int channel = shownChannel();
        const int ipFlag = m_pContext ? (m_pContext->byte(244) & 0x0F) : 0;
        const int ipChannels = m_pContext ? m_pContext->byte(245) : 0;
        // For kind 0 with flag 1 the sensitivity of the IP channels cannot be changed here: with
        // 16 channels of which 4 are IP, these are channels 12 to 15 counted from 0. It stands
        // after setAllEnable, which goes by the motion switch alone and would enable the combo
        // again.
        m_pSensitivity->setEnabled(
            !(m_deviceKind == 0 && ipFlag == 1 && channel >= 0 && channel >= m_channelCount - ipChannels)
            && m_motionOn);
    }
    // Either direction may have changed the record or the shown index, so the rectangles the
    // callback draws are taken anew.
    snapshotRectangles();
}

// Enables or disables what depends on the motion switch. The record box is handled as a whole; the
// controls inside it also follow setRecordEnable.
void MotionPage::setAllEnable(bool on)
{
    m_motionOn = on;
    for (QWidget* widget : std::initializer_list<QWidget*> { m_pSensitivityLabel, m_pSensitivity,
             m_pRecordBox, m_pBuzzerLabel, m_pBuzzer, m_pBuzzerCheck, m_pOutputLabel, m_pOutput,
             m_pOutputCells, m_pDurationLabel, m_pDuration, m_pLatchLabel, m_pLatch, m_pMailCheck,
             m_pScreenCheck, m_pSelectButton, m_pClearButton, m_pSurface })
        widget->setEnabled(on);
}

void MotionPage::setRecordEnable(bool on)
{
    m_recordOn = on;
    m_pRecordDelayLabel->setEnabled(on);
    m_pRecordDelay->setEnabled(on);
    m_pAllChannels->setEnabled(on);
    m_pChannelGroup->setEnabled(on);
    qCDebug(lcMotionPage) << "setRecordEnable" << on;
}

void MotionPage::OnBnClickedCheckAll()
{
    const bool on = m_pAllChannels->isChecked();
    for (int i = 0; i < m_channelCount && i < ChannelBoxes; ++i)
        m_pChannelBoxes[size_t(i)]->setChecked(on);
}

// Ticks the all-channels box when each channel's box is ticked. Starting from the channel count
// keeps it unticked for a recorder without channels, where the loop would find nothing to object
// to.
void MotionPage::OnBnClickedCheckCh01()
{
    bool every = m_channelCount > 0;
    for (int i = 0; i < m_channelCount && i < ChannelBoxes; ++i)
        every = every && m_pChannelBoxes[size_t(i)]->isChecked();
    const QSignalBlocker blocker(m_pAllChannels);
    m_pAllChannels->setChecked(every);
}

void MotionPage::copyWindows()
{
    if (m_channelCount <= 0)
        return;
    openCopyPopup(m_pCopyButton, qint64(m_allowedMask), false);
    if (CopyWidget* popup = copyPopup())
        connect(popup->okButton, &QPushButton::clicked, this, &MotionPage::clickCopyButtonOk);
}

// Writes the shown channel's settings into the records of the chosen channels. The copies land in
// m_records, and the values are sent by a later saveParams.
void MotionPage::clickCopyButtonOk()
{
    CopyWidget* popup = copyPopup();
    if (!popup)
        return;
    const quint64 targets = takeCopyTargets();
    // copyMask takes the low 32 bits only. The loop below tests the full 64-bit value, so channels
    // above 32 are still reached.
    popup->copyMask = int(targets & 0xFFFFFFFFu);
    const QByteArray* shown = shownRecord();
    if (shown) {
        // Held by value because the shown channel may itself be among the targets, and a pointer
        // into m_records would then be read while its record is written.
        const QByteArray source = *shown;
        for (int channel = 0; channel < m_channelCount && channel < m_records.size(); ++channel) {
            if (RecordFields::channelBit(targets, channel))
                copySettings(source, m_records[channel], m_deviceKind, geometry());
        }
    }
    closeCopyPopup();
}

// Kinds other than 3 count as able to show a picture. For kind 3, missing status data or a channel
// beyond its count means no, and these tests stand first because they guard the array access.
bool MotionPage::channelHasPreview(int channel) const
{
    if (m_deviceKind != 3)
        return true;
    return m_pChannelStatus && channel >= 0 && channel < m_channelStatusCount
        && (m_pChannelStatus[channel].capabilities & CapabilityBitPreview);
}

void MotionPage::setPreviewShown(bool shown)
{
    m_noPreview = !shown;
    m_pRightColumn->setVisible(shown);
}

// Runs with the list already at the new item while the controls still show m_shownIndex. A refused
// channel is turned back before anything is touched; otherwise the old channel is written back,
// the geometry changed, the stream stopped, the new channel shown and its stream started, in that
// order.
void MotionPage::OnCbnSelchangeComboCh()
{
    const int index = m_pChannelList->currentIndex();
    // An emptied list reports -1, and there is no channel to switch to.
    if (index < 0)
        return;
    const int channel = m_pChannelList->itemData(index).toInt();
    if (m_deviceKind == 3 && !channelAllowed(channel)) {
        switchChannel(index); // puts the list back and tells the user
        return;
    }
    // The shown channel keeps its edits: write it back while the old geometry still applies.
    writeBackShown();
    if (m_deviceKind == 3 && m_areaLayout == 2) {
        const QByteArray* record = recordOfItem(index);
        // From here until exchangeChannel the geometry is the new channel's while the controls are
        // the old one's, so no write-back may come between the two.
        applyGeometry(record);
        showSensitivityRows();
    }
    // doPreview does nothing while a stream is running, so the old channel's stream has to end
    // before the new one can start.
    m_lastStopResult = m_preview.stop();
    if (channelHasPreview(channel)) {
        setPreviewShown(true);
        exchangeChannel(index, false, true);
        doPreview();
    } else {
        if (Model_MsgHelper* helper = Model_MsgHelper::instance())
            helper->showMessage(text(TextChannelItem) + QString::number(channel + 1) + QLatin1Char(' ')
                + text(TextNotCapable));
        // A channel without a picture keeps its other settings on the page; the right column with
        // the surface and its two buttons goes away.
        setPreviewShown(false);
        exchangeChannel(index, false, true);
    }
}

// Starts the stream of the list's current channel. It returns without a word when a stream already
// runs, when there is no handle or no item, or when the channel has no preview, so callers who
// need the outcome ask m_preview.running().
void MotionPage::doPreview()
{
    if (m_preview.running() || !m_handle)
        return;
    const int index = m_pChannelList->currentIndex();
    if (index < 0)
        return;
    const int channel = m_pChannelList->itemData(index).toInt();
    if (!channelHasPreview(channel))
        return;
    const PreviewStreamChoice choice
        = PagePreview::streamChoice(m_deviceKind, m_pChannelStatus, m_channelStatusCount, channel);
    m_preview.start(m_handle, channel, choice, this, m_pSurface, &MotionPage::drawCallback, this);
}

// Returns 0 when a stream is running at the end, whether it was running before or was started
// here, and 1 otherwise.
int MotionPage::resumePreview()
{
    if (m_preview.running())
        return 0;
    doPreview();
    return m_preview.running() ? 0 : 1;
}

void MotionPage::stopPreview()
{
    m_lastStopResult = m_preview.stop();
    m_pSurface->update();
}

// Edits made with the mouse on the surface pass through no tracked control, so the change event is
// posted by hand. Nothing is posted until a load has switched tracking on. Qt's event queue takes
// ownership of the event.
void MotionPage::postChange()
{
    if (paramTrackingState().tracking)
        QCoreApplication::postEvent(this, new ParamTracking::ParamChangedEvent);
}

void MotionPage::repaintOverlay()
{
    m_preview.repaint();
}

// Gives the drawing callback a copy of the mask, so it never reads the surface's own while an edit
// is changing it. Call it after each change to the mask and before repaintOverlay.
void MotionPage::snapshotCells()
{
    QMutexLocker locker(&m_cellLock);
    std::memcpy(m_cells.data(), m_pSurface->m_mask, m_cells.size());
}

// Converts the rectangles to surface coordinates beforehand, so the callback does not touch the
// record. A slot without a rectangle becomes a null QRect, which drawRectangles skips. m_occupied
// has to be up to date first, and the caller must have released m_rectangleLock, because a QMutex
// is not recursive.
void MotionPage::snapshotRectangles()
{
    const QByteArray* record = shownRecord();
    QMutexLocker locker(&m_rectangleLock);
    m_rectangles.occupied = m_occupied;
    m_rectangles.marks = m_marks;
    const QSize size(SurfaceWidth, SurfaceHeight);
    for (int i = 0; i < Rectangles; ++i) {
        const bool present = record && MotionChannelRecord::rectanglePresent(*record, i);
        m_rectangles.rects[size_t(i)]
            = present ? toSurface(MotionChannelRecord::rectangle(*record, i), size) : QRect();
    }
}

// Takes m_rectangleLock itself, so it must not be called by code that already holds it.
int MotionPage::occupiedSlots() const
{
    QMutexLocker locker(&m_rectangleLock);
    return m_occupied;
}

std::array<quint8, MotionChannelRecord::Rectangles> MotionPage::marks() const
{
    QMutexLocker locker(&m_rectangleLock);
    return m_marks;
}

QPushButton* MotionPage::selectButton() const
{
    return m_pSelectButton;
}

QPushButton* MotionPage::clearButton() const
{
    return m_pClearButton;
}

QGroupBox* MotionPage::motionBox() const
{
    return m_pMotionBox;
}

QGroupBox* MotionPage::recordBox() const
{
    return m_pRecordBox;
}

KvComboBox* MotionPage::sensitivityCombo() const
{
    return m_pSensitivity;
}

// Null for a channel without a box. Boxes past the recorder's channel count are hidden but are
// still returned.
QCheckBox* MotionPage::channelBox(int channel) const
{
    return channel >= 0 && channel < ChannelBoxes ? m_pChannelBoxes[size_t(channel)] : nullptr;
}

// Empties the grid on the surface, or the rectangles directly in the record. Cleared cells reach
// the record at the next write-back.
void MotionPage::clearMaskZone()
{
    if (!m_rectangleMode.load()) {
        m_pSurface->clearMask();
        snapshotCells();
    } else if (QByteArray* record = shownRecord(); record && record->size() >= Size) {
        std::memset(record->data() + OffsetArea, 0, size_t(AreaBytes));
        {
            QMutexLocker locker(&m_rectangleLock);
            m_occupied = 0;
        }
        snapshotRectangles();
    }
    repaintOverlay();
}

// Fills the grid, or in rectangle mode deletes the rectangles whose mark is 1. The mark goes back
// to 0 with the deletion, so the next rectangle in that slot starts unmarked.
void MotionPage::selectAllZone()
{
    if (!m_rectangleMode.load()) {
        m_pSurface->fillMask();
        snapshotCells();
    } else if (QByteArray* record = shownRecord(); record && record->size() >= Size) {
        {
            QMutexLocker locker(&m_rectangleLock);
            for (int i = 0; i < Rectangles; ++i) {
                if (m_marks[size_t(i)] != 1)
                    continue;
                m_marks[size_t(i)] = 0;
                MotionChannelRecord::removeRectangle(*record, i);
            }
            // Read again from the record after the deletions, so the slot bits match what will be
            // saved.
            m_occupied = MotionChannelRecord::occupiedSlots(*record);
        }
        snapshotRectangles();
    }
    repaintOverlay();
}

void MotionPage::DragMouseMoveProcess()
{
    repaintOverlay();
}

// Hands the surface's mouse events to the rectangle handlers. Grid mode and other watched objects
// are left to the base class.
bool MotionPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_pSurface || !m_rectangleMode.load())
        return ChannelParamPage::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        rectanglePress(static_cast<QMouseEvent*>(event)->position().toPoint());
        break;
    case QEvent::MouseMove:
        rectangleMove(static_cast<QMouseEvent*>(event)->position().toPoint());
        break;
    case QEvent::MouseButtonRelease:
        rectangleRelease();
        break;
    default:
        break;
    }
    // Returning false lets the surface receive the event as well; the filter only listens.
    return false;
}

// A press inside a rectangle flips its mark and starts no drag; a press elsewhere begins a new
// rectangle while a slot is free. Where rectangles overlap, the lowest slot takes the press.
void MotionPage::rectanglePress(const QPoint& at)
{
    const QByteArray* record = shownRecord();
    if (!record)
        return;
    const QSize size(SurfaceWidth, SurfaceHeight);
    for (int i = 0; i < Rectangles; ++i) {
        if (RecordFields::u8(*record, OffsetPresent + i) != 1)
            continue;
        const QRect r = toSurface(MotionChannelRecord::rectangle(*record, i), size);
        // The last column inside is x + width - 1: with x 10 and width 20 a press counts from 10
        // to 29.
        if (at.x() < r.x() || at.y() < r.y() || at.x() > r.x() + r.width() - 1
            || at.y() > r.y() + r.height() - 1)
            continue;
        postChange();
        {
            QMutexLocker locker(&m_rectangleLock);
            m_marks[size_t(i)] = m_marks[size_t(i)] == 1 ? 0 : 1;
        }
        snapshotRectangles();
        repaintOverlay();
        return;
    }
    // 0x0F is all four slot bits set, so there is no room for another rectangle and a drag would
    // have nowhere to go.
    if (occupiedSlots() == 0x0F) {
        m_dragging.store(false);
        return;
    }
    {
        // Both ends are in place before m_dragging goes true, because that flag lets the callback
        // read them. They start equal, so the outline has no extent until the pointer moves.
        QMutexLocker locker(&m_dragLock);
        m_dragStart = at;
        m_dragEnd = at;
    }
    m_moved = false;
    m_dragging.store(true);
}

void MotionPage::rectangleMove(const QPoint& at)
{
    if (!m_dragging.load())
        return;
    QPoint start;
    {
        QMutexLocker locker(&m_dragLock);
        start = m_dragStart;
    }
    // A move is ignored only when both distances are below the threshold, so a long flat drag
    // counts while a shaky click does not. Coming back within the threshold leaves the last end
    // point in place.
    if (qAbs(at.x() - start.x()) < DragThreshold && qAbs(at.y() - start.y()) < DragThreshold)
        return;
    postChange();
    // Qt goes on sending moves while the button is held, also when the pointer has left the
    // widget. An x of -5 becomes 0, which keeps the rectangle on the picture.
    const QPoint clamped(
        qBound(0, at.x(), m_pSurface->width() - 1), qBound(0, at.y(), m_pSurface->height() - 1));
    {
        QMutexLocker locker(&m_dragLock);
        m_dragEnd = clamped;
    }
    m_moved = true;
    repaintOverlay();
}

// Turns a finished drag into a rectangle in the record. A press that never passed the threshold
// leaves m_moved false and creates nothing.
void MotionPage::rectangleRelease()
{
    if (!m_dragging.load())
        return;
    QByteArray* record = shownRecord();
    if (m_moved && record) {
        QPoint start;
        QPoint end;
        {
            QMutexLocker locker(&m_dragLock);
            start = m_dragStart;
            end = m_dragEnd;
        }
        {
            QMutexLocker locker(&m_rectangleLock);
            // Finds the lowest free slot: with m_occupied 5, slots 0 and 2 are taken, so slot 1 is
            // used and the value becomes 7.
            int slot = 0;
            while (slot < Rectangles && (m_occupied >> slot) & 1)
                ++slot;
            if (slot < Rectangles) {
                MotionChannelRecord::setRectangle(
                    *record, slot, toReference(start, end, QSize(SurfaceWidth, SurfaceHeight)));
                m_occupied |= 1 << slot;
            }
        }
        snapshotRectangles();
    }
    // Cleared after the snapshot, so the finished rectangle is ready to draw before the drag
    // outline goes away.
    m_dragging.store(false);
    m_moved = false;
    repaintOverlay();
}

// Called by the preview for each picture it draws, with user being the page pointer that doPreview
// passed to start. m_drawn is set last, once the overlay is on the picture.
void MotionPage::drawCallback(QPainter* dc, int width, int height, void* user, int left, int top)
{
    auto* page = static_cast<MotionPage*>(user);
    if (!page || !dc)
        return;
    page->m_drawLeft.store(left);
    page->m_drawTop.store(top);
    page->drawOverlay(dc, width, height, left, top);
    page->m_drawn.store(true);
}

void MotionPage::drawOverlay(QPainter* painter, int width, int height, int left, int top)
{
    // The painter belongs to the caller, and the functions below change its pen, brush and font,
    // so its state is put back at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    if (m_rectangleMode.load())
        drawRectangles(painter);
    else
        drawGrid(painter, width, height, left, top);
    painter->restore();
}

void MotionPage::drawGrid(QPainter* painter, int width, int height, int left, int top)
{
    // Each value is read once, so a geometry change during the drawing cannot move the loop
    // bounds. The test below also protects the two divisions.
    const int rows = m_rows.load();
    const int columns = m_columns.load();
    if (rows <= 0 || columns <= 0 || width <= 0 || height <= 0)
        return;
    const float cw = float(width) / float(columns);
    const float ch = float(height) / float(rows);
    painter->setPen(QPen(GridColour, 1));
    QVarLengthArray<QLine, 256> lines;
    for (int i = 0; i < columns; ++i) {
        const int x = int(std::floor(float(i) * cw));
        lines.append(QLine(x, top, x, height));
    }
    for (int j = 0; j < rows; ++j) {
        const int y = int(std::floor(float(j) * ch));
        lines.append(QLine(left, y, width, y));
    }
    painter->drawLines(lines.constData(), int(lines.size()));

    // The lock is held for the copy alone and not during the painting, so an edit does not wait
    // for the picture.
    std::array<unsigned char, RubberWidget::MaskBytes> cells;
    {
        QMutexLocker locker(&m_cellLock);
        cells = m_cells;
    }
    // Runs of set cells in a row are one fill; cells never overlap, so this fills exactly the
    // union of the cells.
    const int cellWidth = int(std::floor(cw));
    const int cellHeight = int(std::floor(ch));
    const int maxBits = RubberWidget::MaskBytes * 8;
    for (int r = 0; r < rows; ++r) {
        const int y = int(std::floor(float(r) * ch));
        int c = 0;
        while (c < columns) {
            // The first cell whose bit lies past the mask ends the drawing, so a geometry larger
            // than the mask is never read beyond it.
            const int bit = cellBit(r, c, columns);
            if (bit >= maxBits)
                return;
            if (!cellSet(cells.data(), int(cells.size()), bit)) {
                ++c;
                continue;
            }
            const int first = c;
            while (c < columns && cellSet(cells.data(), int(cells.size()), cellBit(r, c, columns)))
                ++c;
            const int x = int(std::floor(float(first) * cw));
            // c is one past the run here. With cells 26.67 wide and columns 2 to 4 set, x is 53
            // and c is 5, so the right edge is 106 + 26 = 132 and the fill is 79 wide.
            const int right = int(std::floor(float(c - 1) * cw)) + cellWidth;
            painter->fillRect(QRect(x, y, right - x, cellHeight), CellColour);
        }
    }
}

void MotionPage::drawRectangles(QPainter* painter)
{
    QFont font(QStringLiteral("\u9ED1\u4F53"));
    // If the named family is not installed, the hint lets Qt pick a sans-serif font instead.
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(9);
    painter->setFont(font);
    painter->setBrush(Qt::NoBrush);
    // Copied in one go under the lock, so the slot bits, marks and rectangles drawn below belong
    // to the same state.
    RectangleSnapshot snapshot;
    {
        QMutexLocker locker(&m_rectangleLock);
        snapshot = m_rectangles;
    }
    for (int i = 0; i < Rectangles; ++i) {
        const QRect r = snapshot.rects[size_t(i)];
        if (!((snapshot.occupied >> i) & 1) || r.isNull())
            continue;
        painter->setPen(QPen(snapshot.marks[size_t(i)] == 1 ? MarkedColour : RectangleColour, 1));
        painter->drawRect(QRect(r.x(), r.y(), r.width(), r.height()));
        painter->setPen(MarkedColour);
        // drawText takes the baseline, so the ascent is added to put the number inside the top
        // edge. Slot i is shown as i + 1, matching the captions of the sensitivity rows.
        painter->drawText(QPoint(r.x(), r.y() + painter->fontMetrics().ascent()),
            QString::number(i + 1) + QLatin1Char(' '));
    }
    // The rectangle being dragged is not in the snapshot yet. Its corners are sorted because a
    // drag may run up or left: from (80, 60) to (20, 90) it is drawn at (20, 60), 60 wide and 30
    // high.
    if (m_dragging.load()) {
        QPoint start;
        QPoint end;
        {
            QMutexLocker locker(&m_dragLock);
            start = m_dragStart;
            end = m_dragEnd;
        }
        painter->setPen(QPen(RectangleColour, 1));
        painter->drawRect(QRect(qMin(start.x(), end.x()), qMin(start.y(), end.y()), qAbs(end.x() - start.x()),
            qAbs(end.y() - start.y())));
    }
}
