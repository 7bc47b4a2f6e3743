/*
 * Shows one fixed-size record as a form of read-only rows, with the row index shared by the label
 * table and the widget arrays. initPage takes out rows by edition and recorder; loadParams then
 * fills the fields, removed ones included, and may take out the code row by its content. m_record
 * holds the last good reply, and saveParams sends it back with only the size set anew.
 */
#include "remoteconfig/pages/infopage.h"

#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/frame/paramtracking.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/frame/remotesetwidget.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cstring>

namespace {

constexpr int ParamIdInformation = 502;
constexpr int RecordSize = 404;
constexpr int TextTitle = 203;
constexpr int TextFlagOff = 1475;
constexpr int TextFlagOn = 1476;
constexpr int RowLabels[InFoPage::RowCount]
    = { 216, 215, 204, 218, 219, 217, 207, 208, 209, 210, 211, 212, 213, 214, 220 };
// Text fields: row, offset, width.
struct TextField
{
    int row;
    int offset;
    int width;
};
// These fields, the numbers, the flag and the code adjoin without gaps from byte 4 to the record's
// end: row 1 ends at 4 + 36 = 40, where the number starts, and row 9 at 292 + 48 = 340, where the
// code starts. A wider field would read into its neighbour.
constexpr TextField TextFields[] = { { 1, 4, 36 }, { 2, 45, 36 }, { 3, 153, 36 }, { 4, 117, 36 },
    { 5, 189, 36 }, { 6, 225, 19 }, { 7, 81, 36 }, { 8, 256, 36 }, { 9, 292, 48 } };
constexpr int RowNumber = 0;
constexpr int RowFlag = 10;
constexpr int RowCode = 14;
constexpr int OffsetNumber = 40;
constexpr int OffsetFlag = 44;
constexpr int OffsetCode = 340;
constexpr int CodeWidth = 64;
constexpr int LongestCode = 38;

} // namespace

void InFoPage::install()
{
    RemoteSetWidget::setPageFactory(
        InFo, [](RemoteSetWidget* frame) -> ParamDlg* { return new InFoPage(frame); });
}

InFoPage::InFoPage(QWidget* parent)
    : ParamDlg(parent)
    , m_record(RecordSize, '\0')
{
    setObjectName(QStringLiteral("pageWidget"));
    m_pInfoLabel->setText(KVLanguage::text(TextTitle));
    m_pForm = new QFormLayout;
    m_pForm->setContentsMargins(8, 8, 8, 8);
    m_pForm->setSpacing(0);
    m_pForm->setHorizontalSpacing(5);
    m_pForm->setVerticalSpacing(15);
    for (int row = 0; row < RowCount; ++row) {
        auto* label = new QLabel(KVLanguage::text(RowLabels[row]), this);
        label->setFixedSize(150, 23);
        auto* field = new QLineEdit(this);
        field->setFixedSize(180, 23);
        field->setReadOnly(true);
        m_pForm->addRow(label, field);
        m_labels[size_t(row)] = label;
        m_fields[size_t(row)] = field;
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(0);
    layout->addSpacing(6);
    layout->addWidget(m_pInfoLabel);
    layout->addSpacing(15);
    layout->addLayout(m_pForm);
    layout->addStretch();
}

void InFoPage::removeRow(int row)
{
    // The code row can be taken out by initPage and again by a load. The widgets are hidden but
    // kept, so loadParams can still write to them by index; nothing puts a row back.
    if (m_removed[size_t(row)])
        return;
    m_removed[size_t(row)] = true;
    m_pForm->removeWidget(m_labels[size_t(row)]);
    m_pForm->removeWidget(m_fields[size_t(row)]);
    m_labels[size_t(row)]->hide();
    m_fields[size_t(row)]->hide();
}

void InFoPage::initPage()
{
    const KVAppSettings* s = Model_ServiceLocator::appSettings();
    const int byte228 = m_pContext ? m_pContext->byte(228) : 0;
    // Without a context the byte is 0, so the code row goes as well.
    if (!(byte228 & 0x40)
        || KVAppSettings::value(QStringLiteral("function-customize/LanguageCurrent")).toInt() == 2)
        removeRow(RowCode);
    if (s && s->isTamsel && !s->isObrant) {
        removeRow(1);
        removeRow(9);
        // The bit keeps row 0 and drops row 13; a clear bit does the reverse, so just one of the
        // two stays.
        removeRow((byte228 & 0x04) ? 13 : 0);
        return;
    }
    if (s && s->isObrant) {
        for (int row : { 13, 0, 1, 9 })
            removeRow(row);
        return;
    }
    removeRow(8);
    // In this branch rows 6 and 9 to 12, the flag among them, need schedule layout 2.
    if (m_scheduleLayout != 2) {
        for (int row : { 6, 9, 10, 11, 12 })
            removeRow(row);
    }
    removeRow(13);
}

void InFoPage::recordCallback(const void* record, void* user)
{
    auto* page = static_cast<InFoPage*>(user);
    // Copies a fixed length, so the reply must hold at least RecordSize bytes and m_record must
    // already have that size.
    std::memcpy(page->m_record.data(), record, RecordSize);
}

int InFoPage::loadParams()
{
    // The callback fills the record; a refused query gives back the last good load's.
    const QByteArray previous = m_record;
    m_record.fill('\0');
    RecordFields::setU32(m_record, 0, RecordSize);
    const int result = ParamRequests::queryAsync(m_handle, ParamIdInformation, m_record.constData(),
        RecordSize, &InFoPage::recordCallback, 0, nullptr, this);
    if (result != 0) {
        m_record = previous;
        setEnabled(false);
        return result;
    }
    // Padded to six digits: 42 shows as 000042, while a longer number is shown in full. The record
    // is read as soon as the query returns, so the callback has to have run by then.
    m_fields[RowNumber]->setText(
        QStringLiteral("%1").arg(RecordFields::i32(m_record, OffsetNumber), 6, 10, QLatin1Char('0')));
    for (const TextField& f : TextFields)
        m_fields[size_t(f.row)]->setText(RecordFields::text(m_record, f.offset, f.width));
    m_fields[RowFlag]->setText(
        KVLanguage::text(RecordFields::u8(m_record, OffsetFlag) == 0 ? TextFlagOff : TextFlagOn));
    m_fields[11]->setText(QString::number(RecordFields::i32(m_record, 248)));
    m_fields[12]->setText(QString::number(RecordFields::i32(m_record, 252)));
    m_fields[13]->setText(QString::number(RecordFields::i32(m_record, 244)));

    const QString code = RecordFields::text(m_record, OffsetCode, CodeWidth);
    static const QRegularExpression lettersAndDigits(QStringLiteral("^[a-zA-Z0-9]+$"));
    // Only 1 to 38 letters and digits count as a code, although the field is 64 bytes wide; 39
    // characters or a space take the row out.
    if (code.isEmpty() || code.size() > LongestCode || !lettersAndDigits.match(code).hasMatch())
        removeRow(RowCode);
    else
        m_fields[RowCode]->setText(code);

    paramTrackingState().tracking = 1;
    setEnabled(true);
    return 0;
}

int InFoPage::saveParams()
{
    if (!m_pContext)
        return 1;
    // The reply overwrote the size along with the rest, so it is set again before sending.
    RecordFields::setU32(m_record, 0, RecordSize);
    return ParamRequests::set(m_handle, ParamIdInformation, m_record.constData(), nullptr, 0);
}
