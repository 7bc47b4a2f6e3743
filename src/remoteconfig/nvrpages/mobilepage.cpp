/*
 * Edits a user name, a password and a port that share one fixed-size record. loadParams queries
 * the record and spreads it over three edits; saveParams checks the input, writes the fields into
 * the same record and sends it. Where portKeptAsLoaded is true, the port edit is disabled and its
 * text is never read.
 */
#include "remoteconfig/nvrpages/mobilepage.h"

#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/common/servedtext.h"
#include "remoteconfig/frame/paramtracking.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/frame/remotesetwidget.h"
#include "remoteconfig/nvrpages/networkservicerecords.h"
#include "remoteconfig/nvrpages/servicepageforms.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

namespace MR = MobileAccessRecord;
using namespace ServicePageForms;

constexpr int TextInfo = 310;
constexpr int TextUser = 311;
constexpr int TextPassword = 312;
constexpr int TextPort = 313;
constexpr int TextEmptyUser = 314;
constexpr int TextBadPort = 9150;

} // namespace

MobilePage::MobilePage(QWidget* parent)
    : ParamDlg(parent)
    , m_record(MR::Size, '\0')
{
    setObjectName(QStringLiteral("pageWidget"));
    setPageIndex(Mobile);
    m_pInfoLabel->setText(text(TextInfo));

    m_pUserEdit = new ParamTracking::LineEdit(this, 16);
    m_pPasswordEdit = new ParamTracking::LineEdit(this, 16);
    m_pPasswordEdit->setEchoMode(QLineEdit::Password);
    m_pPortEdit = new ParamTracking::LineEdit(this, 1000);
    // Five characters are enough for the highest TCP or UDP port, 65535.
    m_pPortEdit->setMaxLength(5);

    auto* group = new QGroupBox(this);
    auto* form = new QFormLayout;
    form->setContentsMargins(8, 8, 8, 8);
    form->setSpacing(0);
    form->setHorizontalSpacing(0);
    form->setVerticalSpacing(15);
    const std::pair<int, ParamTracking::LineEdit*> rows[]
        = { { TextUser, m_pUserEdit }, { TextPassword, m_pPasswordEdit }, { TextPort, m_pPortEdit } };
    for (const auto& row : rows) {
        row.second->setFixedSize(160, 23);
        form->addRow(fixedLabel(text(row.first), group, 110), row.second);
    }
    auto* groupRow = indentedRow(10);
    groupRow->addLayout(form);
    groupRow->addStretch();
    group->setLayout(groupRow);

    auto* page = pageColumn(this, m_pInfoLabel, 60);
    page->addWidget(group);
    page->addStretch();
}

MobilePage::~MobilePage()
{
    // The record holds the mobile account's password: it does not outlive the page.
    m_record.fill('\0');
}

void MobilePage::install()
{
    installInFront<MobilePage>(Mobile);
}

void MobilePage::customEvent(QEvent* event)
{
    ParamDlg::customEvent(event);
}

// initPage disables the edit by this answer and saveParams skips the edit's text by it, so both
// have to keep asking here.
bool MobilePage::portKeptAsLoaded() const
{
    return isTamsel() || isObrant();
}

void MobilePage::initPage()
{
    m_pPortEdit->setEnabled(!portKeptAsLoaded());
    m_pPortEdit->setMaxLength(5);
}

int MobilePage::loadParams()
{
    // A failed query returns before any edit is filled, and tracking is not switched on.
    if (const int result = queryRecord(this, MR::ParamId, m_record))
        return result;
    m_pUserEdit->setText(RecordFields::text(m_record, MR::OffsetUser, MR::TextWidth));
    m_pPasswordEdit->setText(RecordFields::text(m_record, MR::OffsetPassword, MR::TextWidth));
    m_pPortEdit->setText(QString::number(RecordFields::u32(m_record, MR::OffsetPort)));
    // The edit holds five characters: a port it cuts goes back as it came unless edited.
    ServedText::remember(m_pPortEdit);
    paramTrackingState().tracking = 1;
    setEnabled(true);
    return 0;
}

int MobilePage::saveParams()
{
    // Both checks come before the first write to m_record, so a refused save leaves the record as
    // it was.
    if (m_pUserEdit->text().isEmpty())
        return refuseAt(m_pUserEdit, TextEmptyUser);
    // Editions that do not let the port be edited send back the one the recorder has.
    quint32 port = RecordFields::u32(m_record, MR::OffsetPort);
    // Evaluated left to right: parsePort runs only for an editable port whose text has changed. A
    // served 123456 shows as 12345 and, left alone, goes back as 123456.
    if (!portKeptAsLoaded() && !ServedText::untouched(m_pPortEdit) && !parsePort(m_pPortEdit->text(), &port))
        return refuseAt(m_pPortEdit, TextBadPort);
    RecordFields::setText(m_record, MR::OffsetUser, MR::TextWidth, m_pUserEdit->text());
    RecordFields::setText(m_record, MR::OffsetPassword, MR::TextWidth, m_pPasswordEdit->text());
    RecordFields::setU32(m_record, MR::OffsetPort, port);
    // The record begins with its own size, which is written anew whatever the load left there.
    RecordFields::setU32(m_record, 0, MR::Size);
    return ParamRequests::set(m_handle, MR::ParamId, m_record.constData(), nullptr, 0);
}
