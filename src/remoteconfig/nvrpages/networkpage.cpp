/*
 * Shows and edits one fixed-size parameter record as a two-column form. The constructor builds the
 * label and field pairs, initPage adapts row visibility and the mode list to the context bytes and
 * the edition, loadParams copies a served record into the fields, and saveParams checks the fields
 * and writes them back over that same record. m_record is the shared state: bytes without a field
 * survive a save because only known offsets are overwritten. initPage has to run before
 * loadParams, which looks the served mode up in the list that initPage fills. Changing the mode
 * only changes which rows are visible and enabled.
 */
#include "remoteconfig/nvrpages/networkpage.h"

#include "remoteconfig/common/servedtext.h"
#include "remoteconfig/nvrpages/alarmpagecontrols.h"

#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/frame/paramtracking.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/frame/remotesetwidget.h"
#include "remoteconfig/nvrpages/networkrecord.h"
#include "widgets/dialog_base.h"
#include "widgets/widget_confirmbox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

namespace NR = NetworkRecord;

constexpr int TextInfo = 351;
constexpr int TextMode = 352;
constexpr int TextMediaPort = 353;
constexpr int TextWebPort = 354;
constexpr int TextAddress = 355;
constexpr int TextMask = 356;
constexpr int TextGateway = 357;
constexpr int TextUser = 358;
constexpr int TextPassword = 359;
constexpr int TextFirstDns = 360;
constexpr int TextSecondDns = 361;
constexpr int TextFirstSwitch = 362;
constexpr int TextSecondSwitch = 363;
constexpr int TextModeThreeFirst = 364;
constexpr int TextModeThreeSecond = 365;
constexpr int TextRowValue = 366;
constexpr int TextModeFourth = 367;
constexpr int TextModeAutomatic = 368;
constexpr int TextModeDialUp = 369;
constexpr int TextModeFixed = 370;
constexpr int TextBadAddress = 371;
constexpr int TextOff = 1485;
constexpr int TextOn = 1486;
constexpr int TextRefusalTitle = 1624;
constexpr int TextBadPort = 9150;

// These values are the first index into m_rowTables, so they must stay 0 to 2 and match the order
// of the tables in the constructor.
constexpr int GroupAutomaticFixed = 0;
constexpr int GroupDialUp = 1;
constexpr int GroupFourth = 2;

const char* const EmptyAddress = "0.0.0.0";

QString text(int number)
{
    return KVLanguage::text(number);
}

const KVAppSettings* settings()
{
    return Model_ServiceLocator::appSettings();
}

// Reads one edition flag through a pointer to member. Without a settings object the answer is
// false, so the page then behaves as if no edition were set.
bool edition(bool KVAppSettings::*flag)
{
    const KVAppSettings* s = settings();
    return s && s->*flag;
}

// Any mode other than dial-up and the fourth falls into the first group, including a value that is
// none of the enum's, so the result is always a valid table index.
int groupOf(int mode)
{
    if (mode == NR::ModeDialUp)
        return GroupDialUp;
    if (mode == NR::ModeFourth)
        return GroupFourth;
    return GroupAutomaticFixed;
}

// The address rows by record offset.
struct AddressRow
{
    int row;
    int offset;
};
// The device's own address has to stay first: saveParams takes octets[0] as that address for its
// all-zero and all-ones checks. Its loops and octet array also count on five entries.
constexpr AddressRow AddressRows[] = { { NetworkPage::RowAddress, NR::OffsetAddress },
    { NetworkPage::RowMask, NR::OffsetMask }, { NetworkPage::RowGateway, NR::OffsetGateway },
    { NetworkPage::RowFirstDns, NR::OffsetFirstDns }, { NetworkPage::RowSecondDns, NR::OffsetSecondDns } };

struct TextRow
{
    int row;
    int offset;
};
// Each of these fields occupies NR::TextWidth bytes in the record, which lets loadParams and
// saveParams handle them in one loop.
constexpr TextRow TextRows[] = { { NetworkPage::RowDialUpUser, NR::OffsetDialUpUser },
    { NetworkPage::RowDialUpPassword, NR::OffsetDialUpPassword },
    { NetworkPage::RowModeThreeFirst, NR::OffsetModeThreeFirst },
    { NetworkPage::RowModeThreeSecond, NR::OffsetModeThreeSecond },
    { NetworkPage::RowModeThreeUser, NR::OffsetModeThreeUser },
    { NetworkPage::RowModeThreePassword, NR::OffsetModeThreePassword } };

// Whether the recorder's type code offers the fourth mode.
bool typeOffersFourthMode(quint32 high, quint32 low)
{
    // This is only the fallback for when byte 229 and the edition leave the question open. The
    // pairs must match on both words: 0x4B560001 with 0x80200 is accepted, while 0x4B560001 with
    // 0x60300 is not. The last test looks at the low word alone, so 0x90100 is accepted under any
    // high word.
    if (high == 0x4B560002 || high == 0x4B560003 || high == 0x4B560005)
        return true;
    if (high == 0x4B560000 && (low == 0x60300 || low == 0x70500))
        return true;
    if (high == 0x4B560001 && low == 0x80200)
        return true;
    if (high == 0x4B560101 && low == 0x10100)
        return true;
    return low == 0x90100;
}

} // namespace

// The record starts as NR::Size zero bytes, so every offset can be read even before the first
// successful load.
NetworkPage::NetworkPage(QWidget* parent)
    : ParamDlg(parent)
    , m_record(NR::Size, '\0')
{
    setObjectName(QStringLiteral("pageWidget"));
    setPageIndex(Network);
    m_pInfoLabel->setText(text(TextInfo));

    const bool kestrin = edition(&KVAppSettings::isKestrin);
    // The entries follow the order of the Row enum, because the loop below pairs label and field
    // by the same index. A row added to the enum needs its text at the same position here and a
    // column in the row tables.
    QString labelTexts[RowCount] = { kestrin ? QStringLiteral("Media Port") : text(TextMediaPort),
        kestrin ? QStringLiteral("Web port") : text(TextWebPort), text(TextRowValue), text(TextUser),
        text(TextPassword), text(TextModeThreeFirst), text(TextModeThreeSecond), text(TextUser),
        text(TextPassword), text(TextAddress), text(TextMask), text(TextGateway), text(TextFirstDns),
        text(TextSecondDns), text(TextFirstSwitch), text(TextSecondSwitch) };
    // The port, mask and gateway texts are shared with the device list's modify dialog, whose
    // labels end in a colon; the labels of this form have none.
    for (QString& label : labelTexts) {
        if (label.endsWith(QLatin1Char(':')))
            label.chop(1);
    }

    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(8);
    auto* modeLabel = new QLabel(text(TextMode), this);
    modeLabel->setFixedSize(120, 23);
    m_pModeList = new ParamTracking::ComboBox(this);
    m_pModeList->setFixedSize(180, 23);
    grid->addWidget(modeLabel, 0, 0);
    grid->addWidget(m_pModeList, 0, 1);
    // Grid row 0 belongs to the mode list, hence row + 1 for everything built here.
    for (int row = 0; row < RowCount; ++row) {
        auto* label = new QLabel(labelTexts[row], this);
        label->setFixedSize(120, 23);
        m_labels[size_t(row)] = label;
        QWidget* field = nullptr;
        if (row == RowFirstSwitch || row == RowSecondSwitch) {
            auto* list = new ParamTracking::ComboBox(this);
            (row == RowFirstSwitch ? m_pFirstSwitch : m_pSecondSwitch) = list;
            field = list;
        } else {
            // This and the address test below are range checks on the Row enum, so reordering the
            // enum changes which edits get the short limit or the address mask.
            const bool textRow = row >= RowDialUpUser && row <= RowModeThreePassword;
            auto* edit = new ParamTracking::LineEdit(this, textRow ? 32 : 1000);
            if (row == RowDialUpPassword || row == RowModeThreePassword)
                edit->setEchoMode(QLineEdit::Password);
            if (row >= RowAddress && row <= RowSecondDns)
                edit->setInputMask(QStringLiteral("000.000.000.000"));
            field = edit;
        }
        field->setFixedSize(180, 23);
        m_fields[size_t(row)] = field;
        grid->addWidget(label, row + 1, 0);
        grid->addWidget(field, row + 1, 1);
    }
    edit(RowMediaPort)->setText(QStringLiteral("9000"));
    edit(RowWebPort)->setText(QStringLiteral("80"));
    // Five characters are enough for 65535, the highest port parsePort accepts.
    edit(RowMediaPort)->setMaxLength(5);
    edit(RowWebPort)->setMaxLength(5);
    m_labels[RowValue]->hide();
    m_fields[RowValue]->hide();

    // Rows shown by mode group.
    const quint8 tables[3][RowCount] = {
        { 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0 },
        { 1, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0 },
        { 0, 0, 1, 0, 0, 1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 0 },
    };
    // The tables go into a member because initPage changes single cells later. Columns follow the
    // Row enum: the dial-up line, for example, shows both ports, the dial-up account, both DNS
    // rows and the first switch. The second switch is 0 in all three until initPage turns it on.
    for (int group = 0; group < 3; ++group)
        for (int row = 0; row < RowCount; ++row)
            m_rowTables[size_t(group)][size_t(row)] = tables[group][row];

    auto* gridRow = new QHBoxLayout;
    gridRow->setContentsMargins(0, 0, 0, 0);
    gridRow->setSpacing(0);
    gridRow->addSpacing(40);
    gridRow->addLayout(grid);
    gridRow->addStretch();
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(0);
    page->addSpacing(6);
    page->addWidget(m_pInfoLabel);
    page->addSpacing(30);
    page->addLayout(gridRow);
    page->addStretch();
}

NetworkPage::~NetworkPage()
{
    // The record holds account passwords: it does not outlive the page.
    m_record.fill('\0');
}

// The factory registered earlier is captured in the lambda, so a call without a frame is still
// passed on to it, or gives null if there was none.
void NetworkPage::install()
{
    const auto previous = RemoteSetWidget::pageFactory(Network);
    RemoteSetWidget::setPageFactory(Network, [previous](RemoteSetWidget* frame) -> ParamDlg* {
        if (frame)
            return new NetworkPage(frame);
        return previous ? previous(frame) : nullptr;
    });
}

QLabel* NetworkPage::rowLabel(int row) const
{
    return row >= 0 && row < RowCount ? m_labels[size_t(row)] : nullptr;
}

QWidget* NetworkPage::rowField(int row) const
{
    return row >= 0 && row < RowCount ? m_fields[size_t(row)] : nullptr;
}

// Gives null for the two switch rows, whose fields are combo boxes, and for an index out of range.
// Callers with a fixed edit row use the result directly; refuse checks it.
QLineEdit* NetworkPage::edit(int row) const
{
    return qobject_cast<QLineEdit*>(rowField(row));
}

void NetworkPage::customEvent(QEvent* event)
{
    ParamDlg::customEvent(event);
}

// Without a context all the bytes consulted here count as zero and the device kind comes from
// m_deviceKind. The row tables have to be adjusted before doChannelComboBoxMode and the visibility
// loop at the end read them.
void NetworkPage::initPage()
{
    edit(RowValue)->setText(QStringLiteral("0"));
    const quint8 byte223 = m_pContext ? m_pContext->byte(223) : 0;
    m_ownDeviceKind = m_pContext ? remoteDeviceKind(m_pContext->info) : m_deviceKind;
    m_hasByte223 = byte223 != 0;
    const bool tamsel = edition(&KVAppSettings::isTamsel);
    const bool galvo = edition(&KVAppSettings::isGalvo);
    const bool obrant = edition(&KVAppSettings::isObrant);
    const bool velmont = edition(&KVAppSettings::isVelmont);
    const bool kestrin = edition(&KVAppSettings::isKestrin);
    const quint8 byte234 = m_pContext ? m_pContext->byte(234) : 0;

    // The ports are only greyed out here. saveParams still handles them, and an untouched port
    // goes back with the record's value.
    if (tamsel) {
        for (int row : { RowMediaPort, RowWebPort }) {
            m_labels[size_t(row)]->setEnabled(false);
            m_fields[size_t(row)]->setEnabled(false);
        }
    }
    // Set in all three groups for consistency, although doChannelComboBoxMode decides about the
    // switches from the first group alone.
    if (galvo) {
        for (auto& table : m_rowTables)
            table[RowSecondSwitch] = 1;
    }
    // A non-zero byte 223 leaves the constructor's tables as they are: the value row is hidden in
    // the first group and shown in the fourth mode. With zero, both groups get the same answer;
    // byte 234 equal to 2, for example, hides the row in both. The dial-up group never shows it.
    if (!m_hasByte223) {
        const bool hidden = obrant || velmont || byte234 == 2;
        m_labels[RowValue]->setVisible(!hidden);
        m_fields[RowValue]->setVisible(!hidden);
        m_rowTables[GroupAutomaticFixed][RowValue] = hidden ? 0 : 1;
        m_rowTables[GroupFourth][RowValue] = hidden ? 0 : 1;
    }
    // All zeros parse as an address, while an empty edit would make parseAddress fail and
    // saveParams refuse.
    for (const AddressRow& address : AddressRows)
        edit(address.row)->setText(QString::fromLatin1(EmptyAddress));

    // Refilling the list must not send index changes for half-built contents, so the layout is
    // brought up to date by the explicit doChannelComboBoxMode call further down.
    const QSignalBlocker blocker(m_pModeList);
    m_pModeList->clear();
    // Each item carries its mode number as data, since optional items shift the positions. Without
    // dial-up, for example, index 1 is the fixed mode, whose number is 2.
    m_pModeList->addItem(text(TextModeAutomatic), int(NR::ModeAutomatic));
    const bool noDialUp = (m_pContext && (m_pContext->byte(240) & 0x80)) || kestrin || obrant;
    if (!noDialUp)
        m_pModeList->addItem(text(TextModeDialUp), int(NR::ModeDialUp));
    m_pModeList->addItem(text(TextModeFixed), int(NR::ModeFixed));

    // Bit 0x04 says that bit 0x08 holds the answer, and it overrides edition and type code. So
    // 0x0C offers the mode and 0x04 denies it, while 0x08 alone is ignored and the later branches
    // decide. With no context and none of these editions, the member keeps its value, initially
    // false.
    const quint8 byte229 = m_pContext ? m_pContext->byte(229) : 0;
    if (byte229 & 0x04)
        m_modeThreeOffered = (byte229 & 0x08) != 0;
    else if (tamsel || obrant || velmont || kestrin)
        m_modeThreeOffered = false;
    else if (m_pContext)
        m_modeThreeOffered = typeOffersFourthMode(m_pContext->info.modelHigh, m_pContext->info.modelLow);
    if (m_modeThreeOffered)
        m_pModeList->addItem(text(TextModeFourth), int(NR::ModeFourth));
    // These recorders take no dial-up; the list keeps its item data, so each item still
    // names its own mode.
    if ((m_ownDeviceKind == 4 || tamsel) && m_pModeList->count() > 1)
        m_pModeList->removeItem(1);
    m_pModeList->setCurrentIndex(0);
    doChannelComboBoxMode();

    // The order of the entries is the stored value: loadParams uses the record's byte as the
    // index, so off must be 0 and on must be 1.
    for (ParamTracking::ComboBox* list : { m_pFirstSwitch, m_pSecondSwitch }) {
        const QSignalBlocker switchBlocker(list);
        list->clear();
        list->addItem(text(TextOff));
        list->addItem(text(TextOn));
        list->setCurrentIndex(0);
    }
    // The first group fits because the list was just set to the automatic mode. This pass is also
    // what hides a switch row whose cell is 0, since doChannelComboBoxMode only ever shows the
    // switches.
    for (int row = 0; row < RowCount; ++row) {
        const bool shown = m_rowTables[GroupAutomaticFixed][size_t(row)];
        m_labels[size_t(row)]->setVisible(shown);
        m_fields[size_t(row)]->setVisible(shown);
    }
    // currentIndexChanged also fires when loadParams selects an item, which keeps the rows in
    // step. activated comes only from the user, so a load cannot clear m_unlistedMode through it.
    connect(m_pModeList, &QComboBox::currentIndexChanged, this, &NetworkPage::doChannelComboBoxMode);
    // A mode the user picks replaces a loaded one the list could not show.
    connect(m_pModeList, &QComboBox::activated, this, [this]() { m_unlistedMode = -1; });
    connect(edit(RowMediaPort), &QLineEdit::textEdited, this, &NetworkPage::OnEnChangeEditPort);
}

int NetworkPage::modeOfCombo() const
{
    // With no current item the data is invalid, and the automatic mode stands in. An unlisted
    // loaded mode is therefore laid out like the automatic one, while modeToSave still returns the
    // real number.
    const QVariant data = m_pModeList->currentData(Qt::UserRole);
    return data.isValid() ? data.toInt() : int(NR::ModeAutomatic);
}

int NetworkPage::modeToSave() const
{
    return m_unlistedMode >= 0 ? m_unlistedMode : modeOfCombo();
}

// Visibility follows the mode group, but enabling follows the mode itself: automatic and fixed
// show the same rows and differ in which of them can be edited.
void NetworkPage::doChannelComboBoxMode()
{
    const int mode = modeOfCombo();
    const auto& table = m_rowTables[size_t(groupOf(mode))];
    for (int row = 0; row < RowFirstSwitch; ++row) {
        m_labels[size_t(row)]->setVisible(table[size_t(row)]);
        m_fields[size_t(row)]->setVisible(table[size_t(row)]);
    }
    for (int row : { RowFirstSwitch, RowSecondSwitch }) {
        if (m_rowTables[GroupAutomaticFixed][size_t(row)]) {
            m_labels[size_t(row)]->show();
            m_fields[size_t(row)]->show();
        }
    }
    // In the other modes these rows may still be visible but are greyed. saveParams relies on this
    // state: an all-zero address is refused only while its field is enabled and not hidden.
    const bool fixed = mode == NR::ModeFixed;
    for (int row : { RowAddress, RowMask, RowGateway }) {
        m_labels[size_t(row)]->setEnabled(fixed);
        m_fields[size_t(row)]->setEnabled(fixed);
    }
    const bool firstDns = fixed || mode == NR::ModeDialUp;
    m_labels[RowFirstDns]->setEnabled(firstDns);
    m_fields[RowFirstDns]->setEnabled(firstDns);
}

void NetworkPage::OnEnChangeEditPort() { }

int NetworkPage::loadParams()
{
    // Only a load that succeeded replaces the record: its reserved bytes go back as served.
    QByteArray served(NR::Size, '\0');
    // The record begins with its own size, which is filled in before the query is made.
    RecordFields::setU32(served, 0, NR::Size);
    const int result
        = ParamRequests::query(m_handle, NR::ParamId, nullptr, served.data(), NR::Size, nullptr, 0, 0);
    // On failure the record and the fields keep their earlier contents, and the page stays
    // disabled until a later load succeeds.
    if (result != 0) {
        setEnabled(false);
        return result;
    }
    m_record = served;
    for (const AddressRow& address : AddressRows)
        edit(address.row)->setText(NR::address(m_record, address.offset));
    ServedText::remember(edit(RowAddress));
    // The edits hold five characters: a port they cut, or one the operator could not type, goes
    // back as it came unless edited.
    for (const auto& [row, offset] :
        { std::pair { RowMediaPort, NR::OffsetMediaPort }, std::pair { RowWebPort, NR::OffsetWebPort } }) {
        edit(row)->setText(QString::number(RecordFields::u32(m_record, offset)));
        ServedText::remember(edit(row));
    }
    edit(RowValue)->setText(QString::number(RecordFields::u16(m_record, NR::OffsetRowValue)));

    const int mode = RecordFields::u8(m_record, NR::OffsetMode);
    // The lookup goes by item data, not by position, and gives -1 when this recorder or edition
    // does not offer the mode.
    const int item = m_pModeList->findData(mode);
    if (item >= 0) {
        m_pModeList->setCurrentIndex(item);
        m_unlistedMode = -1;
    } else {
        // Not offered here: the list shows no entry, and the mode goes back as the recorder has it
        // until the operator picks one.
        m_pModeList->setCurrentIndex(-1);
        m_unlistedMode = mode;
    }
    // A switch value the list lacks shows blank (no index past the entries) and goes back as it came.
    m_pFirstSwitch->setCurrentIndex(int(RecordFields::u8(m_record, NR::OffsetFirstSwitch)));
    for (const TextRow& row : TextRows)
        edit(row.row)->setText(RecordFields::text(m_record, row.offset, NR::TextWidth));
    // In other editions the second switch's byte is neither shown nor written, so it stays in
    // m_record as served.
    if (edition(&KVAppSettings::isGalvo))
        m_pSecondSwitch->setCurrentIndex(int(RecordFields::u8(m_record, NR::OffsetSecondSwitch)));
    // Called explicitly because selecting the index that is already current sends no change
    // signal.
    doChannelComboBoxMode();
    paramTrackingState().tracking = 1;
    setEnabled(true);
    return 0;
}

// Blocks until the box is closed. saveParams returns the 1 as its own result, so a refusal reaches
// its caller as a non-zero code without any request having been made.
int NetworkPage::refuse(int row, int textNumber)
{
    if (QLineEdit* field = edit(row)) {
        field->setFocus();
        field->selectAll();
    }
    auto* box = new Widget_ConfirmBox(text(textNumber));
    Dialog_Base shell(box, text(TextRefusalTitle), nullptr);
    shell.setWindowModality(Qt::ApplicationModal);
    shell.exec();
    return 1;
}

int NetworkPage::saveParams()
{
    // Everything is checked before anything goes into the record.
    quint8 octets[5][4] = {};
    // Every address row is parsed, hidden and greyed ones included, because all five are written
    // to the record below.
    for (int i = 0; i < 5; ++i) {
        const AddressRow& address = AddressRows[i];
        if (!NR::parseAddress(edit(address.row)->text(), octets[i]))
            return refuse(address.row, TextBadAddress);
    }
    const quint8* own = octets[0];
    const bool allZero = !(own[0] | own[1] | own[2] | own[3]);
    const bool allOnes = (own[0] & own[1] & own[2] & own[3]) == 255;
    // An address the recorder chooses itself is not the user's to correct.
    const bool editable = m_fields[RowAddress]->isEnabled() && !m_fields[RowAddress]->isHidden();
    // The broadcast address is refused as one the operator types, not as the one the recorder holds.
    if ((allOnes && !ServedText::untouched(edit(RowAddress))) || (allZero && editable))
        return refuse(RowAddress, TextBadAddress);
    // Both start from the record's values, and parsePort overwrites them only on success. A served
    // 123456 appears as 12345, yet if left untouched it is written back as 123456.
    quint32 mediaPort = RecordFields::u32(m_record, NR::OffsetMediaPort);
    quint32 webPort = RecordFields::u32(m_record, NR::OffsetWebPort);
    if (!ServedText::untouched(edit(RowMediaPort)) && !NR::parsePort(edit(RowMediaPort)->text(), &mediaPort))
        return refuse(RowMediaPort, TextBadPort);
    if (!ServedText::untouched(edit(RowWebPort)) && !NR::parsePort(edit(RowWebPort)->text(), &webPort))
        return refuse(RowWebPort, TextBadPort);

    // No check can refuse from here on, so the record is never left with only some of the fields
    // taken over.
    for (int i = 0; i < 5; ++i)
        NR::setAddress(m_record, AddressRows[i].offset, octets[i]);
    RecordFields::setU32(m_record, NR::OffsetMediaPort, mediaPort);
    RecordFields::setU32(m_record, NR::OffsetWebPort, webPort);
    // The field holds 16 bits: a larger number or none keeps the recorder's value, shown again.
    bool number = false;
    // 65535 is stored. 65536, an empty edit or letters leave the record's number in place, and the
    // edit is reset to it without a message.
    const uint rowValue = edit(RowValue)->text().toUInt(&number);
    if (number && rowValue <= 0xFFFF)
        RecordFields::setU16(m_record, NR::OffsetRowValue, quint16(rowValue));
    else
        edit(RowValue)->setText(QString::number(RecordFields::u16(m_record, NR::OffsetRowValue)));
    RecordFields::setU8(m_record, NR::OffsetMode, quint8(modeToSave()));
    // The record's present byte is passed along as the value to keep when the list has no entry
    // selected.
    RecordFields::setU8(m_record, NR::OffsetFirstSwitch,
        AlarmControls::entryOf(m_pFirstSwitch, RecordFields::u8(m_record, NR::OffsetFirstSwitch)));
    if (edition(&KVAppSettings::isGalvo))
        RecordFields::setU8(m_record, NR::OffsetSecondSwitch,
            AlarmControls::entryOf(m_pSecondSwitch, RecordFields::u8(m_record, NR::OffsetSecondSwitch)));
    for (const TextRow& row : TextRows)
        RecordFields::setText(m_record, row.offset, NR::TextWidth, edit(row.row)->text());
    RecordFields::setU32(m_record, 0, NR::Size);
    return ParamRequests::set(m_handle, NR::ParamId, m_record.constData(), nullptr, 0);
}
