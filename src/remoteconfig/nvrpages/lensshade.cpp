/*
 * Shows one on/off byte of a recorder's record as a two-entry list and writes the choice back.
 * loadParams fetches the whole record through takeRecord and picks the list entry; saveParams
 * changes the switch byte in that same buffer and sends all of it. initPage has to fill the list
 * before a load, because the load checks the byte against the number of entries.
 */
#include "remoteconfig/nvrpages/lensshade.h"

#include "common/kvlanguage.h"
#include "platform/records/lensshaderecord.h"
#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/frame/paramtracking.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/frame/remotesetwidget.h"
#include "remoteconfig/nvrpages/alarmpagecontrols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int TextOff = 1485;
constexpr int TextOn = 1486;

} // namespace

void LensShade::install()
{
    AlarmControls::installForNewerRecorders<LensShade>(LensSwitch);
}

LensShade::LensShade(QWidget* parent)
    : ParamDlg(parent)
    , m_record(LensShadeRecord::Size, '\0')
{
    // The recorder names the setting only by these fixed words.
    m_pInfoLabel->setText(QStringLiteral("LensSwitch"));
    setObjectName(QStringLiteral("pageWidget"));
    m_pSwitchLabel = new QLabel(QStringLiteral("ODSwitch"), this);
    m_pSwitchList = new ParamTracking::ComboBox(this);
    m_pSwitchList->setFixedSize(180, 23);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addSpacing(10);
    row->addWidget(m_pSwitchLabel);
    row->addSpacing(20);
    row->addWidget(m_pSwitchList);
    row->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(0);
    layout->addSpacing(6);
    layout->addWidget(m_pInfoLabel);
    layout->addSpacing(10);
    layout->addLayout(row);
    layout->addStretch();
}

void LensShade::initPage()
{
    // The position in the list is the stored value, 0 for off and 1 for on, so the order of the
    // two texts must stay.
    m_pSwitchList->addItems({ KVLanguage::text(TextOff), KVLanguage::text(TextOn) });
    m_pSwitchList->setCurrentIndex(0);
}

void LensShade::takeRecord(const void* record, void* user)
{
    auto* page = static_cast<LensShade*>(user);
    // Copies Size bytes out of the callback's buffer, so the page keeps no pointer into it.
    page->m_record = QByteArray(static_cast<const char*>(record), LensShadeRecord::Size);
}

int LensShade::loadParams()
{
    // The callback fills the record; a refused query gives back the last good load's.
    const QByteArray previous = m_record;
    m_record.fill('\0');
    // m_record is read right after this call, so the result relies on takeRecord having run by the
    // time 0 comes back.
    const int result = ParamRequests::queryAsync(m_handle, LensShadeRecord::ParamId, nullptr,
        LensShadeRecord::Size, &LensShade::takeRecord, 0, nullptr, this);
    if (result != 0) {
        m_record = previous;
        setEnabled(false);
        return result;
    }
    m_loaded = true;
    const int value = RecordFields::u8(m_record, LensShadeRecord::OffsetSwitch);
    // A byte of 7 is past the two entries and gives -1, a blank list, which saveParams takes as a
    // sign to leave the byte alone.
    m_pSwitchList->setCurrentIndex(value < m_pSwitchList->count() ? value : -1);
    paramTrackingState().tracking = 1;
    setEnabled(true);
    return 0;
}

int LensShade::saveParams()
{
    if (!m_loaded)
        return 1;
    // A value the list cannot show goes back as the recorder sent it.
    if (m_pSwitchList->currentIndex() >= 0)
        RecordFields::setU8(m_record, LensShadeRecord::OffsetSwitch, quint8(m_pSwitchList->currentIndex()));
    return ParamRequests::set(m_handle, LensShadeRecord::ParamId, m_record.constData(), nullptr, 0);
}
