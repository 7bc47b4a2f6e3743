/*
 * Edits what newer recorders write over each channel's live picture, one channel at a time, next
 * to a preview with two draggable labels. loadParams fetches the records, showChannel copies the
 * selected one into the controls, and storeChannel copies the controls back into the record of
 * m_shownIndex. An edit stays in the controls until a channel switch, a copy or a save writes it
 * back. Label positions are converted between preview pixels and the recorder's frame, and go back
 * only if a label has moved since showChannel ran. initPage fills the lists that showChannel
 * checks record values against, so it has to come before loadParams.
 */
#include "remoteconfig/nvrpages/newnvrlivepage.h"

#include "common/kvlanguage.h"
#include "remoteconfig/common/copywidget.h"
#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/common/servedtext.h"
#include "remoteconfig/frame/paramtracking.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/frame/remotesetwidget.h"
#include "remoteconfig/nvrpages/alarmpagecontrols.h"
#include "remoteconfig/nvrpages/channelosdrecord.h"
#include "remoteconfig/nvrpages/newnvrlivevideowidget.h"
#include "widgets/kvcombobox.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

namespace {

using namespace ChannelOsdRecord;

enum TextNumber {
    TextInfo = 231,
    TextName = 232,
    TextShowName = 1427,
    TextShowTime = 1428,
    TextDateFormat = 1429,
    TextTimeFormat = 1430,
    TextChoice = 1431,
    TextChannelLabel = 1481,
    TextCopy = 1482,
    TextTwelveHour = 1557,
    TextTwentyFourHour = 1558,
    TextChoiceFirst = 1760,
    TextChoiceSecond = 1761,
};

constexpr int CapabilityLive = 3;
constexpr int ControlWidth = 120;
constexpr int ControlHeight = 23;

QString text(int number)
{
    return KVLanguage::text(number);
}

// Hands back the control it was given, so that creating, sizing and storing fit into one
// expression.
template <class Control> Control* sized(Control* control)
{
    control->setFixedSize(ControlWidth, ControlHeight);
    return control;
}

// Frame and widget coordinates, truncated toward zero.
int scaled(double value, double to, double from)
{
    // With a 704-wide frame and a 375-pixel preview, frame x 352 gives 187.5 and becomes 187; the
    // way back gives 351, one less than at the start. A zero or negative source size yields 0
    // instead of a division by zero.
    return from > 0 ? int(std::trunc(value * to / from)) : 0;
}

} // namespace

void NewNVRLivePage::install()
{
    AlarmControls::installForNewerRecorders<NewNVRLivePage>(Live);
}

NewNVRLivePage::NewNVRLivePage(QWidget* parent)
    : ChannelParamPage(parent, Live, CapabilityLive)
{
    buildForm();
    // Connected after buildForm, because the slots use widgets created there. Index changes made
    // by the program arrive here too: when initPage or showChannel selects another format, the
    // time label follows through these same connections.
    connect(m_pChannelList, &QComboBox::currentIndexChanged, this, &NewNVRLivePage::OnCurrnetChannelChanged);
    connect(m_pCopyButton, &QPushButton::clicked, this, &NewNVRLivePage::copyWindows);
    connect(m_pDateFormat, &QComboBox::currentIndexChanged, this, &NewNVRLivePage::OnDateFormatChanged);
    connect(m_pTimeFormat, &QComboBox::currentIndexChanged, this, &NewNVRLivePage::OnTimeFormatChanged);
    // A label dropped elsewhere is an edit like any other: Apply becomes available.
    connect(m_pVideo, &NewNVRLiveVideoWidget::labelMoved, this, [this] {
        // loadParams sets the flag after the controls are filled, so a drag before that is not
        // reported. The event is allocated on the heap because postEvent takes ownership of it.
        if (paramTrackingState().tracking)
            QCoreApplication::postEvent(this, new ParamTracking::ParamChangedEvent);
    });
}

NewNVRLivePage::~NewNVRLivePage()
{
    // The preview was started with this page and the surface as its targets, so it has to end
    // before either is destroyed.
    m_preview.stop();
}

void NewNVRLivePage::buildForm()
{
    m_pInfoLabel->setText(text(TextInfo));

    auto* channelLabel = sized(new QLabel(text(TextChannelLabel), this));
    sized(m_pChannelList);
    m_pCopyButton = sized(new QPushButton(text(TextCopy), this));
    auto* top = new QHBoxLayout;
    top->addWidget(channelLabel);
    top->addSpacing(10);
    top->addWidget(m_pChannelList);
    top->addSpacing(30);
    top->addWidget(m_pCopyButton);
    top->addStretch();

    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    m_pShowName = sized(new ParamTracking::CheckBox(this));
    m_pShowName->setText(text(TextShowName));
    m_pShowTime = sized(new ParamTracking::CheckBox(this));
    m_pShowTime->setText(text(TextShowTime));
    grid->addWidget(m_pShowName, 0, 0);
    grid->addWidget(m_pShowTime, 0, 1);
    m_pName = sized(new ParamTracking::LineEdit(this, NameBytes));
    // The limit cuts text set by the program as well, so a longer name from the recorder appears
    // here shortened.
    m_pName->setMaxLength(NameCharacters);
    grid->addWidget(sized(new QLabel(text(TextName), this)), 1, 0);
    grid->addWidget(m_pName, 1, 1);
    m_pDateFormat = sized(new ParamTracking::ComboBox(this));
    grid->addWidget(sized(new QLabel(text(TextDateFormat), this)), 2, 0);
    grid->addWidget(m_pDateFormat, 2, 1);
    m_pTimeFormat = sized(new ParamTracking::ComboBox(this));
    grid->addWidget(sized(new QLabel(text(TextTimeFormat), this)), 3, 0);
    grid->addWidget(m_pTimeFormat, 3, 1);
    m_pChoiceLabel = sized(new QLabel(text(TextChoice), this));
    m_pChoice = sized(new ParamTracking::ComboBox(this));
    grid->addWidget(m_pChoiceLabel, 4, 0);
    grid->addWidget(m_pChoice, 4, 1);

    m_pVideo = new NewNVRLiveVideoWidget(this, &m_preview);
    // Another page's preview may stop this one: the text widget must not go on reading it.
    m_preview.setStoppedByAnother([this] {
        m_pVideo->setPreviewHandle(m_handle, nullptr);
        m_pVideo->surface()->update();
    });
    // setFixedSize also resizes at once, so initPage reads 375 and 300 even before the first
    // layout.
    m_pVideo->setFixedSize(PreviewWidth, PreviewHeight);
    auto* previewColumn = new QVBoxLayout;
    previewColumn->addSpacing(10);
    previewColumn->addWidget(m_pVideo);
    previewColumn->addStretch();

    auto* formColumn = new QVBoxLayout;
    formColumn->addLayout(grid);
    formColumn->addStretch();
    auto* body = new QHBoxLayout;
    body->addSpacing(6);
    body->addLayout(formColumn);
    body->addSpacing(30);
    body->addLayout(previewColumn);
    body->addStretch();

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(0);
    page->addSpacing(6);
    page->addWidget(m_pInfoLabel);
    page->addSpacing(30);
    page->addLayout(top);
    page->addSpacing(30);
    page->addLayout(body);
    page->addStretch();
}

void NewNVRLivePage::initPage()
{
    fillChannelList();
    m_previewWidth = m_pVideo->width();
    m_previewHeight = m_pVideo->height();
    m_pDateFormat->clear();
    // The position in the list is the number stored in the record and the column in the video
    // widget's format tables, so the order must stay the same in all three: 1 is YYYY-MM-DD.
    for (const char* format : { "MM/DD/YYYY", "YYYY-MM-DD", "DD/MM/YYYY" })
        m_pDateFormat->addItem(QLatin1String(format));
    m_pDateFormat->setCurrentIndex(0);
    m_pTimeFormat->clear();
    // Entry 0 is the 24-hour clock and entry 1 the 12-hour one, matching the rows of the video
    // widget's format tables.
    m_pTimeFormat->addItem(text(TextTwentyFourHour));
    m_pTimeFormat->addItem(text(TextTwelveHour));
    m_pTimeFormat->setCurrentIndex(0);
    m_pChoice->clear();
    m_pChoice->addItem(text(TextChoiceFirst));
    m_pChoice->addItem(text(TextChoiceSecond));
    m_pChoice->setCurrentIndex(0);
}

int NewNVRLivePage::loadParams()
{
    // A failed query leaves the page disabled and hands its code to the caller. After a good one
    // the list is rebuilt first, because showChannel and startPreview read its current item, and
    // tracking is set last, so that a first fill does not count as an edit.
    const int result = queryRecords(ParamId, Size);
    if (result != 0) {
        setEnabled(false);
        return result;
    }
    rebuildChannelList();
    showChannel();
    startPreview();
    paramTrackingState().tracking = 1;
    setEnabled(true);
    return 0;
}

int NewNVRLivePage::saveParams()
{
    // sendRecords refuses an incomplete set and writes the shown channel back first.
    return sendRecords(ParamId, Size);
}

void NewNVRLivePage::showChannel()
{
    // Without a selected item or a record the controls and m_shownIndex stay as they are.
    const int index = m_pChannelList->currentIndex();
    QByteArray* record = recordOfItem(index);
    if (index < 0 || !record || m_records.isEmpty())
        return;
    const QByteArray& r = *record;
    AlarmControls::showSwitch(m_pShowName, RecordFields::u8(r, OffsetShowName));
    AlarmControls::showSwitch(m_pShowTime, RecordFields::u8(r, OffsetShowTime));
    // The preview label gets the whole name from the record, not the line edit's text, which may
    // be cut.
    const QString name = RecordFields::text(r, OffsetName, NameWidth);
    ServedText::showText(m_pName, r, OffsetName, NameWidth);
    const quint8 formats = RecordFields::u8(r, OffsetFormats);
    // A date format of 3 with three entries in the list fails the comparison and selects -1, no
    // entry. storeChannel reads that -1 as a sign to keep the record's own value; the time format
    // works the same way.
    m_pDateFormat->setCurrentIndex(
        dateFormatOf(formats) < m_pDateFormat->count() ? dateFormatOf(formats) : -1);
    m_pTimeFormat->setCurrentIndex(
        timeFormatOf(formats) < m_pTimeFormat->count() ? timeFormatOf(formats) : -1);
    const quint8 choice = RecordFields::u8(r, OffsetChoice);
    const bool offered = choice != ChoiceNotOffered;
    m_pChoiceLabel->setVisible(offered);
    m_pChoice->setVisible(offered);
    if (offered)
        m_pChoice->setCurrentIndex(choice < m_pChoice->count() ? choice : -1);
    // The name goes in before the position: it changes the label's width, and moveNameLabel clamps
    // against that width.
    m_pVideo->setChannelName(name);
    m_pVideo->moveNameLabel(QPoint(scaled(RecordFields::u16(r, OffsetNameX), m_previewWidth, FrameWidth),
        scaled(RecordFields::u16(r, OffsetNameY), m_previewHeight, FrameHeight)));
    m_pVideo->moveTimeLabel(QPoint(scaled(RecordFields::u16(r, OffsetTimeX), m_previewWidth, FrameWidth),
        scaled(RecordFields::u16(r, OffsetTimeY), m_previewHeight, FrameHeight)));
    // Read back from the widget because clamping may have changed them. A time label at frame x
    // 700 scales to 372 and is held at 375 - 120 = 255; remembering 372 would make storeChannel
    // see a move and write 478.
    m_shownNamePosition = m_pVideo->namePosition();
    m_shownTimePosition = m_pVideo->timePosition();
    m_shownIndex = index;
}

void NewNVRLivePage::storeChannel()
{
    // Goes by m_shownIndex, not by the combo: during a switch the combo already stands on the new
    // channel while the controls still hold the old one.
    QByteArray* record = recordOfItem(m_shownIndex);
    if (m_shownIndex < 0 || !record)
        return;
    QByteArray& r = *record;
    RecordFields::setU8(
        r, OffsetShowName, AlarmControls::switchValue(m_pShowName, RecordFields::u8(r, OffsetShowName)));
    RecordFields::setU8(
        r, OffsetShowTime, AlarmControls::switchValue(m_pShowTime, RecordFields::u8(r, OffsetShowTime)));
    // A longer name from the recorder than the line edit holds stays whole unless it is edited.
    ServedText::saveText(m_pName, r, OffsetName, NameWidth);
    // A format the lists cannot show goes back as it came.
    const quint8 formats = RecordFields::u8(r, OffsetFormats);
    const int dateFormat
        = m_pDateFormat->currentIndex() >= 0 ? m_pDateFormat->currentIndex() : dateFormatOf(formats);
    const int timeFormat
        = m_pTimeFormat->currentIndex() >= 0 ? m_pTimeFormat->currentIndex() : timeFormatOf(formats);
    // Both formats share one byte, so it is rebuilt from two values chosen separately: an unlisted
    // date format survives a change of the time format.
    RecordFields::setU8(r, OffsetFormats, formatsOf(dateFormat, timeFormat));
    // A choice the channel does not offer keeps its mark: the hidden combo still shows an
    // earlier channel's choice.
    if (RecordFields::u8(r, OffsetChoice) != ChoiceNotOffered)
        RecordFields::setU8(
            r, OffsetChoice, AlarmControls::entryOf(m_pChoice, RecordFields::u8(r, OffsetChoice)));
    const QPoint name = m_pVideo->namePosition();
    // An unmoved label must not be written, since the conversion loses precision: frame x 100
    // shows at pixel 53 and would return as 99. A move along one axis rewrites both coordinates.
    if (name != m_shownNamePosition) {
        RecordFields::setU16(r, OffsetNameX, quint16(scaled(name.x(), FrameWidth, m_previewWidth)));
        RecordFields::setU16(r, OffsetNameY, quint16(scaled(name.y(), FrameHeight, m_previewHeight)));
    }
    const QPoint time = m_pVideo->timePosition();
    if (time != m_shownTimePosition) {
        RecordFields::setU16(r, OffsetTimeX, quint16(scaled(time.x(), FrameWidth, m_previewWidth)));
        RecordFields::setU16(r, OffsetTimeY, quint16(scaled(time.y(), FrameHeight, m_previewHeight)));
    }
}

void NewNVRLivePage::OnCurrnetChannelChanged(int index)
{
    if (index < 0)
        return;
    const int channel = m_pChannelList->itemData(index).toInt();
    // Checked before anything is stopped or stored, so a refusal leaves the running preview and
    // the shown channel alone.
    if (m_deviceKind == 3 && !channelAllowed(channel)) {
        switchChannel(index); // refuses: the combo goes back, the message shows
        return;
    }
    // The channel list takes part in change tracking on this page.
    if (paramTrackingState().tracking)
        QCoreApplication::postEvent(this, new ParamTracking::ParamChangedEvent);
    // The order matters. startPreview returns at once while a preview is running, so the old one
    // has to stop first; showChannel overwrites the controls and m_shownIndex, so the old channel
    // has to be stored before it.
    stopPreview();
    storeChannel();
    showChannel();
    startPreview();
}

void NewNVRLivePage::startPreview()
{
    // A call while a preview runs changes nothing, not even the channel; a caller that wants
    // another channel has to stop the preview first.
    if (!m_handle || m_preview.running())
        return;
    const int index = m_pChannelList->currentIndex();
    if (index < 0)
        return;
    const int channel = m_pChannelList->itemData(index).toInt();
    const PreviewStreamChoice choice
        = PagePreview::streamChoice(m_deviceKind, m_pChannelStatus, m_channelStatusCount, channel);
    m_preview.start(
        m_handle, channel, choice, this, m_pVideo->surface(), &NewNVRLivePage::drawCallback, this);
    m_pVideo->setPreviewHandle(m_handle, m_preview.handle());
    // Labels and surface are siblings in the video widget, so the stacking order decides whether
    // the picture covers the labels.
    if (m_preview.running())
        m_pVideo->raiseLabels();
}

void NewNVRLivePage::stopPreview()
{
    if (!m_handle || !m_preview.running())
        return;
    m_preview.stop();
    // The video widget's timer goes on ticking and would otherwise ask for the played time of a
    // preview that has ended.
    m_pVideo->setPreviewHandle(m_handle, nullptr);
    m_pVideo->surface()->update();
}

void NewNVRLivePage::drawCallback(QPainter*, int, int, void*, int, int)
{
    // The labels are widgets above the picture: nothing is painted into it.
}

void NewNVRLivePage::OnDateFormatChanged(int index)
{
    // The index is -1 when showChannel meets an unlisted format; the widget then leaves the
    // label's text unchanged.
    m_pVideo->setDateFormat(index);
}

void NewNVRLivePage::OnTimeFormatChanged(int index)
{
    // The date index goes along because the label's text is rewritten as a whole, date and time
    // together.
    m_pVideo->setTimeFormat(index, m_pDateFormat->currentIndex());
}

void NewNVRLivePage::copyWindows()
{
    // Copying needs one loaded record per channel, since channel numbers index m_records directly.
    if (m_channelCount <= 0 || m_records.size() != m_channelCount)
        return;
    if (m_pCopyPopup)
        m_pCopyPopup->deleteLater();
    // The popup has no parent, so it is a window of its own, placed in screen coordinates below
    // the button, and closing it deletes it.
    auto* popup = new CopyWidget(nullptr, m_channelCount, 0, qint64(m_allowedMask));
    popup->setAttribute(Qt::WA_DeleteOnClose);
    m_pCopyPopup = popup;
    popup->move(m_pCopyButton->mapToGlobal(QPoint(0, m_pCopyButton->height())));
    popup->show();
    const int shown = shownChannel();
    // The shown channel is the source of the copy: its box is ticked and locked, and
    // clickCopyButtonOk leaves it out of the targets.
    if (shown >= 0 && shown < CopyWidget::MaxChannels) {
        if (QCheckBox* box = popup->channelBoxes[size_t(shown)]) {
            box->setChecked(true);
            box->setEnabled(false);
        }
    }
    connect(popup->okButton, &QPushButton::clicked, this, &NewNVRLivePage::clickCopyButtonOk);
}

void NewNVRLivePage::clickCopyButtonOk()
{
    if (!m_pCopyPopup)
        return;
    quint64 targets = 0;
    bool anyChecked = false;
    const int shown = shownChannel();
    for (int channel = 0; channel < m_channelCount && channel < CopyWidget::MaxChannels; ++channel) {
        QCheckBox* box = m_pCopyPopup->channelBoxes[size_t(channel)];
        if (!box || !box->isChecked())
            continue;
        anyChecked = true;
        if (channel != shown)
            RecordFields::setChannelBit(targets, channel);
    }
    if (anyChecked)
        QCoreApplication::postEvent(this, new ParamTracking::ParamChangedEvent);
    // Edits still in the controls go into the source record first, so the copy carries what the
    // user sees.
    storeChannel();
    const QByteArray* source = shown >= 0 && shown < m_records.size() ? &m_records.at(shown) : nullptr;
    for (int channel = 0; source && channel < m_records.size(); ++channel) {
        if (!RecordFields::channelBit(targets, channel))
            continue;
        QByteArray& target = m_records[channel];
        // Positions, switches, formats and the choice; the name stays the channel's own.
        for (int offset = OffsetNameX; offset < OffsetName; ++offset)
            RecordFields::setU8(target, offset, RecordFields::u8(*source, offset));
        // The two ranges lie on either side of the name and depend on the order of the offsets in
        // the record: the first ends just before OffsetName, the second includes the byte at
        // OffsetChoice.
        for (int offset = OffsetShowName; offset <= OffsetChoice; ++offset)
            RecordFields::setU8(target, offset, RecordFields::u8(*source, offset));
    }
    closeCopyPopup();
}
