/*
 * Shows the recorder's RTSP settings in a form and sends them back. initPage fills the lists and
 * sets the input limits, which has to happen before loadParams selects entries. loadParams fetches
 * the record, keeps it in m_record and fills the fields from it; saveParams checks the input,
 * writes the shown fields into that same record and sends it, so bytes the form does not show go
 * back as they were loaded.
 */
#include "remoteconfig/nvrpages/rtsppage.h"

#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/common/servedtext.h"
#include "remoteconfig/frame/paramtracking.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/frame/remotesetwidget.h"
#include "remoteconfig/nvrpages/networkservicerecords.h"
#include "remoteconfig/nvrpages/servicepageforms.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QVBoxLayout>

namespace {

namespace RR = RtspRecord;
using namespace ServicePageForms;

constexpr int TextInfo = 1445;
constexpr int TextEnable = 1446;
constexpr int TextAuth = 1447;
constexpr int TextPort = 1448;
constexpr int TextUser = 1449;
constexpr int TextPassword = 1450;
constexpr int TextEmptyUser = 1659;
constexpr int TextShortPassword = 1660;
constexpr int TextInstructionFostrel = 1823;
constexpr int ByteRecorderLayout = 234;
constexpr int MostCharacters = 31;
constexpr int FewestPasswordCharacters = 6;

const char* const Instruction
    = "Instruction:rtsp://IP:Port:/Live/chA-B\nA:00(ch1),01(ch2)...\nB:00(main stream),01(sub stream)\n";

} // namespace

// The record gets its full size here because queryRecord uses its length for the request buffer.
RTSPPage::RTSPPage(QWidget* parent)
    : ParamDlg(parent)
    , m_record(RR::Size, '\0')
{
    setObjectName(QStringLiteral("pageWidget"));
    setPageIndex(RTSP);
    m_pInfoLabel->setText(text(TextInfo));

    m_pEnableList = new ParamTracking::ComboBox(this);
    m_pAuthList = new ParamTracking::ComboBox(this);
    m_pPortEdit = new ParamTracking::LineEdit(this, 1000);
    m_pUserEdit = new ParamTracking::LineEdit(this, 1000);
    m_pPasswordEdit = new ParamTracking::LineEdit(this, 1000);

    auto* grid = formGrid(10);
    addFormRows(grid, this, { { TextEnable, m_pEnableList }, { TextAuth, m_pAuthList },
        { TextPort, m_pPortEdit }, { TextUser, m_pUserEdit }, { TextPassword, m_pPasswordEdit } });
    auto* gridRow = indentedRow(40);
    gridRow->addLayout(grid);
    gridRow->addStretch();

    m_pInstruction = new QLabel(this);
    auto* labelRow = indentedRow(40);
    labelRow->addWidget(m_pInstruction);
    labelRow->addStretch();

    auto* page = pageColumn(this, m_pInfoLabel, 30);
    page->addLayout(gridRow);
    page->addSpacing(20);
    page->addLayout(labelRow);
    page->addStretch();

    // The enable list decides whether the other four fields can be edited.
    connect(m_pEnableList, &QComboBox::currentIndexChanged, this, &RTSPPage::OnCurrentIndexChanged);
}

RTSPPage::~RTSPPage()
{
    // The record holds the RTSP account's password: it does not outlive the page.
    m_record.fill('\0');
}

void RTSPPage::install()
{
    installInFront<RTSPPage>(RTSP);
}

void RTSPPage::customEvent(QEvent* event)
{
    ParamDlg::customEvent(event);
}

// Without a context the layout is unknown, and no account is demanded.
bool RTSPPage::accountRequired() const
{
    return m_pContext && m_pContext->byte(ByteRecorderLayout) == 2;
}

// The off/on lists must hold their entries before a load: selectQuietly shows no selection for a
// value beyond the list's count.
void RTSPPage::initPage()
{
    fillOffOn(m_pEnableList);
    fillOffOn(m_pAuthList);
    m_pPortEdit->setValidator(new QIntValidator(0, 65535, m_pPortEdit));
    m_pUserEdit->setMaxLength(MostCharacters);
    m_pPasswordEdit->setMaxLength(MostCharacters);
    m_pPasswordEdit->setEchoMode(QLineEdit::Password);
    m_pInstruction->setText(isFostrel() ? text(TextInstructionFostrel) : QString::fromLatin1(Instruction));
}

void RTSPPage::OnCurrentIndexChanged(int index)
{
    // A value the list does not show (no item) is one the recorder has switched on somehow.
    const bool on = index != 0;
    for (QWidget* field : { static_cast<QWidget*>(m_pAuthList), static_cast<QWidget*>(m_pPortEdit),
             static_cast<QWidget*>(m_pUserEdit), static_cast<QWidget*>(m_pPasswordEdit) })
        field->setEnabled(on);
}

int RTSPPage::loadParams()
{
    // On failure the fields and m_record keep their earlier contents, and queryRecord has disabled
    // the page.
    if (const int result = queryRecord(this, RR::ParamId, m_record))
        return result;
    // The recorder's value is the list index, 0 for off and 1 for on. Any other value, such as 2,
    // leaves the list without a selection, and m_record still holds it for saving.
    selectQuietly(m_pEnableList, int(RecordFields::u32(m_record, RR::OffsetEnable)));
    selectQuietly(m_pAuthList, int(RecordFields::u32(m_record, RR::OffsetAuthMode)));
    m_pPortEdit->setText(QString::number(RecordFields::u32(m_record, RR::OffsetPort)));
    ServedText::showText(m_pUserEdit, m_record, RR::OffsetUser, RR::TextWidth);
    ServedText::showText(m_pPasswordEdit, m_record, RR::OffsetPassword, RR::TextWidth);
    // The fields follow the recorder's switch on every load, also when the list already stood
    // where the recorder has it.
    OnCurrentIndexChanged(m_pEnableList->currentIndex());
    paramTrackingState().tracking = 1;
    // Undoes the disabling that an earlier failed load left behind.
    setEnabled(true);
    return 0;
}

int RTSPPage::saveParams()
{
    // Everything is checked before anything goes into the record.
    const bool required = accountRequired();
    // An empty user name is refused just on recorders that demand an account. The refusal's result
    // of 1 ends the save with m_record untouched.
    if (required && m_pUserEdit->text().isEmpty())
        return refuseAt(m_pUserEdit, TextEmptyUser);
    // Five characters are refused and six accepted, on the Fostrel edition or where an account is
    // demanded. Elsewhere a password of any length passes, including an empty one.
    if (m_pPasswordEdit->text().size() < FewestPasswordCharacters && (isFostrel() || required))
        return refuseAt(m_pPasswordEdit, TextShortPassword);
    if (!m_handle || !m_pContext)
        return 1;
    // A value a list cannot show goes back as it came.
    RecordFields::setU32(m_record, RR::OffsetEnable,
        quint32(chosenOr(m_pEnableList, int(RecordFields::u32(m_record, RR::OffsetEnable)))));
    // If the record holds 2, the list shows nothing and chosenOr hands the 2 back instead of the
    // index -1.
    RecordFields::setU32(m_record, RR::OffsetAuthMode,
        quint32(chosenOr(m_pAuthList, int(RecordFields::u32(m_record, RR::OffsetAuthMode)))));
    RecordFields::setU32(m_record, RR::OffsetPort, m_pPortEdit->text().toUInt());
    ServedText::saveText(m_pUserEdit, m_record, RR::OffsetUser, RR::TextWidth);
    ServedText::saveText(m_pPasswordEdit, m_record, RR::OffsetPassword, RR::TextWidth);
    // The record begins with its own size, the same field queryRecord fills in before asking for
    // it.
    RecordFields::setU32(m_record, 0, RR::Size);
    return ParamRequests::set(m_handle, RR::ParamId, m_record.constData(), nullptr, 0);
}
