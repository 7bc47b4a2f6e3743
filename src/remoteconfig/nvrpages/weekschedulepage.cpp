/*
 * Base for pages that edit one weekly schedule per channel. A derived page hands its board and
 * type texts to buildForm, which must run before initPage because that fills the channel list made
 * there. queryRecords then brings the records into m_records, pointBoardAt gives the board the
 * address of one channel's grid inside that buffer, and sendRecords sends the same buffer back.
 * The type buttons choose what the board draws with, and the copy popup duplicates the shown
 * channel's record into the ticked ones, in memory only.
 */
#include "remoteconfig/nvrpages/weekschedulepage.h"

#include "common/kvlanguage.h"
#include "remoteconfig/common/newnvrscheduleframe.h"
#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/common/weekschedulegrid.h"
#include "remoteconfig/frame/paramtracking.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

#include <cstring>

namespace {

constexpr int TextInfo = 673;
constexpr int TextChannelLabel = 1481;
constexpr int TextChannel = 1479;
constexpr int TextCopy = 1482;
constexpr int TextTypeGroup = 1441;
constexpr int TextReturn = 68;

QString text(int number)
{
    return KVLanguage::text(number);
}

} // namespace

// Allocates room for all 32 records at once, whatever the channel count turns out to be, so a
// record's place depends on its channel number and the record size alone.
WeekSchedulePage::WeekSchedulePage(QWidget* parent, int dirtyIndex, int recordSize, int gridOffset)
    : ParamDlg(parent)
    , m_recordSize(recordSize)
    , m_gridOffset(gridOffset)
    , m_records(size_t(MaxRecords) * size_t(recordSize), 0)
{
    setObjectName(QStringLiteral("pageWidget"));
    setPageIndex(dirtyIndex);
    m_pInfoLabel->setText(text(TextInfo));
}

WeekSchedulePage::~WeekSchedulePage()
{
    // The popup is a window of its own: it does not go with the page.
    delete m_pCopyPopup.data();
}

void WeekSchedulePage::buildForm(NewNvrScheduleFrame* frame, int typeMask, const QStringList& typeTexts)
{
    m_typeMask = typeMask;
    auto* channelLabel = new QLabel(text(TextChannelLabel), this);
    channelLabel->setFixedSize(120, 23);
    m_pChannelList = new QComboBox(this);
    m_pChannelList->setFixedSize(120, 23);
    m_pCopyButton = new QPushButton(text(TextCopy), this);
    m_pCopyButton->setFixedSize(120, 23);
    auto* channelRow = new QHBoxLayout;
    channelRow->setContentsMargins(0, 0, 0, 0);
    channelRow->setSpacing(0);
    channelRow->addSpacing(8);
    channelRow->addWidget(channelLabel);
    channelRow->addWidget(m_pChannelList);
    channelRow->addSpacing(50);
    channelRow->addWidget(m_pCopyButton);
    channelRow->addStretch();

    m_pTypeGroup = new QGroupBox(text(TextTypeGroup), this);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(10);
    // Texts beyond the fourth are ignored, as m_typeButtons has four places; with fewer texts the
    // remaining places stay null, which is why the users of the array test each pointer. The
    // buttons share one parent, so Qt makes them exclusive.
    for (int type = 0; type < typeTexts.size() && type < 4; ++type) {
        auto* button = new QRadioButton(typeTexts.at(type), m_pTypeGroup);
        m_typeButtons[size_t(type)] = button;
        buttonRow->addWidget(button);
        connect(button, &QRadioButton::clicked, this, &WeekSchedulePage::OnClickRecType);
    }
    buttonRow->addStretch();
    m_pFrame = frame;
    // The board comes from the derived page; reparenting it puts it inside the group and under the
    // group's ownership.
    m_pFrame->setParent(m_pTypeGroup);
    m_pFrame->setFixedSize(550, 300);
    auto* groupLayout = new QVBoxLayout(m_pTypeGroup);
    groupLayout->setContentsMargins(10, 10, 10, 10);
    groupLayout->setSpacing(10);
    groupLayout->addLayout(buttonRow);
    groupLayout->addWidget(m_pFrame);

    m_pReturnButton = new QPushButton(text(TextReturn), this);
    m_pReturnButton->setFixedSize(90, 23);
    auto* returnRow = new QHBoxLayout;
    returnRow->addStretch();
    returnRow->addWidget(m_pReturnButton);
    returnRow->addSpacing(30);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(0);
    page->addSpacing(6);
    page->addWidget(m_pInfoLabel);
    page->addSpacing(30);
    page->addLayout(channelRow);
    page->addSpacing(10);
    page->addWidget(m_pTypeGroup);
    page->addSpacing(6);
    page->addLayout(returnRow);
    page->addStretch();

    connect(m_pCopyButton, &QPushButton::clicked, this, &WeekSchedulePage::OnClickBtnCopy);
}

void WeekSchedulePage::initPage()
{
    {
        // Clearing and refilling would otherwise emit index changes for a list that is only half
        // built. The item data is the channel counted from 0 while the text counts from 1: channel
        // 0 is shown with the number 1.
        const QSignalBlocker blocker(m_pChannelList);
        m_pChannelList->clear();
        for (int channel = 0; channel < exchangedCount(); ++channel)
            m_pChannelList->addItem(text(TextChannel) + QString::number(channel + 1), channel);
        m_pChannelList->setCurrentIndex(m_pChannelList->count() > 0 ? 0 : -1);
    }
    // setChecked does not emit clicked, so OnClickRecType does not run here and the board's
    // current type is not touched.
    if (m_typeButtons[0])
        m_typeButtons[0]->setChecked(true);
}

QRadioButton* WeekSchedulePage::typeButton(int type) const
{
    return type >= 0 && type < 4 ? m_typeButtons[size_t(type)] : nullptr;
}

int WeekSchedulePage::exchangedCount() const
{
    // Bounds the dialog's channel count to what the buffer holds: -1 gives 0, 16 stays 16 and 64
    // gives 32. The cast passes qBound, which takes references, a temporary instead of the class
    // constant.
    return qBound(0, m_channelCount, int(MaxRecords));
}

QByteArray WeekSchedulePage::record(int channel) const
{
    if (channel < 0 || channel >= MaxRecords)
        return QByteArray();
    // The bytes are copied, so later edits on the board do not show in the returned array.
    return QByteArray(m_records.data() + size_t(channel) * size_t(m_recordSize), m_recordSize);
}

// Address of a channel's record inside m_records, null outside 0 to 31. With records of 100 bytes,
// channel 2 starts at byte 200. Channels above exchangedCount() are accepted too, since their room
// exists.
char* WeekSchedulePage::recordData(int channel)
{
    if (channel < 0 || channel >= MaxRecords)
        return nullptr;
    return m_records.data() + size_t(channel) * size_t(m_recordSize);
}

unsigned char* WeekSchedulePage::gridOf(int channel)
{
    char* data = recordData(channel);
    return data ? reinterpret_cast<unsigned char*>(data + m_gridOffset) : nullptr;
}

int WeekSchedulePage::queryRecords(int paramId, void* header, int headerSize)
{
    // Zeroed buffers go to the recorder; only a load that succeeded replaces what the page holds.
    std::vector<char> served(m_records.size(), 0);
    // Without a header this is an empty vector and the query gets a null header pointer.
    std::vector<char> servedHeader(size_t(header ? headerSize : 0), 0);
    const ParamSelector selector = RecordFields::allChannels();
    const int result = ParamRequests::query(m_handle, paramId, &selector,
        header ? servedHeader.data() : nullptr, headerSize, served.data(), m_recordSize, exchangedCount());
    if (result == 0) {
        // The whole buffer is exchanged, so records past exchangedCount(), which the query was not
        // asked to fill, are zero afterwards.
        m_records.swap(served);
        if (header && headerSize > 0)
            std::memcpy(header, servedHeader.data(), size_t(headerSize));
    }
    return result;
}

int WeekSchedulePage::sendRecords(int paramId, const void* header)
{
    // Each record's size word goes back as the recorder sent it.
    return ParamRequests::set(m_handle, paramId, header, m_records.data(), exchangedCount());
}

void WeekSchedulePage::pointBoardAt(int channel)
{
    // Stricter than recordData: a channel that is not exchanged with the recorder is never shown.
    // On refusal both the board and m_shownChannel keep their former channel.
    if (!m_pFrame || channel < 0 || channel >= exchangedCount())
        return;
    m_pFrame->setGrid(gridOf(channel));
    m_shownChannel = channel;
}

void WeekSchedulePage::rearmBoard()
{
    if (m_pFrame)
        m_pFrame->setChangeNotified(false);
}

void WeekSchedulePage::OnClickRecType()
{
    // Type 0 is the fallback, so the first button needs no test of its own. A click on the third
    // button matches candidate 2 and selects type 2. The choice depends on sender(), so a direct
    // call selects type 0.
    int type = 0;
    for (int candidate = 1; candidate < 4; ++candidate) {
        if (m_typeButtons[size_t(candidate)] && sender() == m_typeButtons[size_t(candidate)])
            type = candidate;
    }
    if (m_pFrame)
        m_pFrame->setCurrentType(type);
}

void WeekSchedulePage::OnClickBtnCopy()
{
    const int count = exchangedCount();
    if (count <= 0)
        return;
    // A second click replaces a popup that is still open. The deletion is deferred, and
    // m_pCopyPopup moves on to the new popup at once.
    if (m_pCopyPopup)
        m_pCopyPopup->deleteLater();
    auto* popup = new CopyWidget(nullptr, count, 0, -1);
    // Closing deletes the popup, and the QPointer then turns null by itself, so no slot has to
    // reset it.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    m_pCopyPopup = popup;
    popup->move(m_pCopyButton->mapToGlobal(QPoint(m_pCopyButton->width(), 0)));
    popup->show();
    // The shown channel is the source of the copy, so its box is cleared and locked against being
    // chosen as a target.
    const int shown = m_pChannelList->currentIndex();
    if (shown >= 0 && shown < CopyWidget::MaxChannels && popup->channelBoxes[size_t(shown)]) {
        QCheckBox* box = popup->channelBoxes[size_t(shown)];
        box->setChecked(false);
        box->setEnabled(false);
        box->setCheckable(false);
    }
    connect(popup->okButton, &QPushButton::clicked, this, &WeekSchedulePage::OnClickCopyButtonOk);
}

void WeekSchedulePage::OnClickCopyButtonOk()
{
    if (!m_pCopyPopup)
        return;
    // The source is read when OK is pressed, not when the popup opened. The list may have moved on
    // since, so the loop tests for the source again instead of relying on the locked box. With
    // nothing selected, from is null, nothing is copied and the popup just closes.
    const int source = m_pChannelList->currentIndex();
    const char* from = recordData(source);
    bool posted = false;
    for (int channel = 0; from && channel < exchangedCount() && channel < CopyWidget::MaxChannels;
         ++channel) {
        QCheckBox* box = m_pCopyPopup->channelBoxes[size_t(channel)];
        if (channel == source || !box || !box->isChecked())
            continue;
        // One change event is enough for any number of targets, and none is posted when no target
        // is ticked. It is queued, so it is handled after the copying below has finished.
        if (!posted) {
            QCoreApplication::postEvent(this, new ParamTracking::ParamChangedEvent);
            posted = true;
        }
        // Copies everything from byte 8 to the record's end, not the grid alone: for a record of
        // 100 bytes that is 92 bytes. The record size must therefore not be below CopiedFrom.
        std::memcpy(recordData(channel) + CopiedFrom, from + CopiedFrom, size_t(m_recordSize - CopiedFrom));
    }
    m_pCopyPopup->close();
}
