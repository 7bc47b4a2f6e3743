/*
 * Edits a single number held in one of the recorder's parameter records. loadParams fetches the
 * record into m_record and shows the number. saveParams writes the edit's number into that same
 * buffer and sends it whole, so the bytes the page does not show go back as they were loaded, or
 * as zeros while no load has succeeded.
 */
#include "remoteconfig/nvrpages/systemid.h"

#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/frame/paramtracking.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/frame/remotesetwidget.h"
#include "remoteconfig/nvrpages/networkservicerecords.h"
#include "remoteconfig/nvrpages/servicepageforms.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QVBoxLayout>

namespace {

namespace SR = SystemIdRecord;
using namespace ServicePageForms;

constexpr int TextInfo = 710;
constexpr int TextId = 711;
constexpr int PageIndex = RemoteConfigPage::SystemID;

} // namespace

SystemID::SystemID(QWidget* parent)
    : ParamDlg(parent)
    , m_record(SR::Size, '\0')
{
    setObjectName(QStringLiteral("pageWidget"));
    setPageIndex(PageIndex);
    m_pInfoLabel->setText(text(TextInfo));

    m_pIdEdit = new ParamTracking::LineEdit(this, 3);
    m_pIdEdit->setFixedSize(120, 23);
    // The validator rejects letters and values that cannot become a number in the range, but an
    // empty text is merely incomplete to it and can stay in the edit; saveParams has to cope with
    // that.
    m_pIdEdit->setValidator(new QIntValidator(0, SR::Highest, m_pIdEdit));
    auto* row = indentedRow(50);
    row->addWidget(fixedLabel(text(TextId), this, 150));
    row->addSpacing(20);
    row->addWidget(m_pIdEdit);
    row->addStretch();

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addSpacing(6);
    page->addWidget(m_pInfoLabel);
    page->addSpacing(30);
    page->addLayout(row);
    page->addStretch();
}

SystemID::~SystemID() = default;

void SystemID::install()
{
    installInFront<class SystemID>(PageIndex);
}

void SystemID::customEvent(QEvent* event)
{
    ParamDlg::customEvent(event);
}

void SystemID::initPage() { }

int SystemID::loadParams()
{
    // A failure leaves with the edit and the tracking state untouched and the page disabled by
    // queryRecord; setEnabled(true) below takes that back once a later load succeeds.
    if (const int result = queryRecord(this, SR::ParamId, m_record))
        return result;
    m_pIdEdit->setText(QString::number(RecordFields::u32(m_record, SR::OffsetId)));
    paramTrackingState().tracking = 1;
    setEnabled(true);
    return 0;
}

int SystemID::saveParams()
{
    // An empty edit is id 0.
    RecordFields::setU32(m_record, SR::OffsetId, m_pIdEdit->text().toUInt());
    RecordFields::setU32(m_record, 0, SR::Size);
    return ParamRequests::set(m_handle, SR::ParamId, m_record.constData(), nullptr, 0);
}
