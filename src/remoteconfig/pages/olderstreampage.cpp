/*
 * Builds the controls shared by the stream pages of older recorders and reads the device
 * information they depend on. The constructor only creates the controls, with the lists still
 * empty; a derived page then calls layOut to place them, in the row order it wants, and readModel
 * before it uses the model members.
 */
#include "remoteconfig/pages/olderstreampage.h"

#include "remoteconfig/frame/paramtracking.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/pages/olderchannelpage.h"
#include "widgets/kvcombobox.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int TextChannelLabel = 1481;
constexpr int ByteModelLow = 0;
constexpr int ByteModelHigh = 4;
constexpr int ByteStandard = 167;
constexpr int ByteSwitchChannels = 174;
constexpr int ByteFrameRateClass = 184;

// Builds the word from four bytes with the lowest first, so the loop runs from the last byte down:
// bytes 00 03 01 00 give 0x10300.
quint32 infoWord(const RemoteDeviceContext* context, int offset)
{
    quint32 value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | context->byte(offset + i);
    return value;
}

void fitControl(QWidget* control)
{
    control->setFixedSize(140, 23);
}

// Margins and spacing are zero so that only the explicit spacings in layOut set the gaps; the row
// has no parent until a layout takes it.
QHBoxLayout* plainRow()
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    return row;
}

} // namespace

OlderStreamPage::OlderStreamPage(const Texts& texts, QWidget* parent)
    : ParamDlg(parent)
{
    setObjectName(QStringLiteral("pageWidget"));
    m_pChannelLabel = makeLabel(TextChannelLabel, this);
    m_pChannelList = new KvComboBox(this);
    fitControl(m_pChannelList);
    m_pCopyButton = new QPushButton(OlderChannelPage::text(OlderChannelPage::TextCopy), this);
    fitControl(m_pCopyButton);
    // Created before the lists, because makeList gives them this box as parent.
    m_pGroupBox = new QGroupBox(OlderChannelPage::text(texts.group), this);
    m_pResolutionLabel = makeLabel(texts.resolution, m_pGroupBox);
    m_pResolutionList = makeList();
    m_pFrameRateLabel = makeLabel(texts.frameRate, m_pGroupBox);
    m_pFrameRateList = makeList();
    m_pBitrateLabel = makeLabel(texts.bitrate, m_pGroupBox);
    m_pBitrateList = makeList();
    m_pSwitchLabel = makeLabel(texts.streamSwitch, m_pGroupBox);
    m_pSwitchList = makeList();
}

// m_pCopyWidget is a QPointer and reads null once the popup is deleted, so only a popup that still
// exists is closed.
OlderStreamPage::~OlderStreamPage()
{
    if (m_pCopyWidget)
        m_pCopyWidget->close();
}

QLabel* OlderStreamPage::makeLabel(int number, QWidget* parent)
{
    auto* label = new QLabel(OlderChannelPage::text(number), parent);
    label->setFixedSize(110, 23);
    return label;
}

ParamTracking::ComboBox* OlderStreamPage::makeList()
{
    auto* list = new ParamTracking::ComboBox(m_pGroupBox);
    fitControl(list);
    return list;
}

// Meant to run once per page: a widget holds a single layout, and Qt refuses a second one while
// the first is there.
void OlderStreamPage::layOut(int infoSpacing, QLayout* firstRow, const QList<QWidget*>& firstRowControls,
    const QList<FormRow>& formRows)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(0);
    layout->addSpacing(6);
    layout->addWidget(m_pInfoLabel);
    layout->addSpacing(infoSpacing);
    if (firstRow) {
        layout->addLayout(firstRow);
        layout->addSpacing(10);
    }
    QHBoxLayout* channelRow = plainRow();
    channelRow->addSpacing(22);
    channelRow->addWidget(m_pChannelLabel);
    channelRow->addWidget(m_pChannelList);
    channelRow->addSpacing(40);
    channelRow->addWidget(m_pCopyButton);
    channelRow->addStretch();
    layout->addLayout(channelRow);
    layout->addSpacing(10);
    layout->addWidget(m_pGroupBox);
    layout->addStretch();

    auto* groupRow = new QHBoxLayout(m_pGroupBox);
    groupRow->setContentsMargins(10, 10, 10, 10);
    groupRow->setSpacing(0);
    groupRow->addSpacing(10);
    m_pForm = new QFormLayout;
    m_pForm->setContentsMargins(8, 8, 8, 8);
    m_pForm->setHorizontalSpacing(0);
    m_pForm->setVerticalSpacing(10);
    for (const FormRow& row : formRows)
        m_pForm->addRow(row.first, row.second);
    groupRow->addLayout(m_pForm);
    groupRow->addStretch();

    // Neighbours are chained pairwise: with no first-row controls, focus goes from the channel
    // list to the copy button and then down the form rows.
    QList<QWidget*> order = firstRowControls;
    order << m_pChannelList << m_pCopyButton;
    for (const FormRow& row : formRows)
        order << row.second;
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));
}

// The context must not be null, as its bytes are read without a check.
void OlderStreamPage::readModel(const RemoteDeviceContext* context)
{
    m_modelLow = infoWord(context, ByteModelLow);
    m_modelHigh = infoWord(context, ByteModelHigh);
    m_standard = context->byte(ByteStandard);
    m_switchChannels = context->byte(ByteSwitchChannels);
    m_frameRateClass = context->byte(ByteFrameRateClass);
}
