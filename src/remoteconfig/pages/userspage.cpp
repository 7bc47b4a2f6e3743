/*
 * Shows and edits the accounts of a recorder and sends the whole account list back on save. The
 * constructor builds the widgets, initPage fits them to the device kind and edition, and
 * loadParams then fills m_records through two callbacks. Recorders with the newer list get one
 * editor that shows one account at a time; others get a read-only table, while the hidden editor
 * still carries the values. m_editedRow names the record the editor stands for, and collectUser
 * writes the editor into it when the operator leaves a row or saves. Values the page cannot show
 * are kept in the records, so most of the care here goes into not overwriting them.
 */
#include "remoteconfig/pages/userspage.h"

#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "remoteconfig/common/recschedulebox.h"
#include "remoteconfig/common/servedtext.h"
#include "remoteconfig/common/servedvalue.h"
#include "remoteconfig/frame/paramtracking.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/frame/remotesetwidget.h"
#include "remoteconfig/pages/usersrecord.h"
#include "users/checkcurrentpassword.h"
#include "widgets/dialog_base.h"
#include "widgets/model_msghelper.h"
#include "widgets/widget_confirmbox.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPalette>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstring>
#include <utility>

Q_LOGGING_CATEGORY(lcUsersPage, "orvik.remoteconfig.users")

namespace {

constexpr int TextInfo = 712;
constexpr int TextUserName = 713;
constexpr int TextPasswordSwitch = 714;
constexpr int TextAccountSwitch = 715;
constexpr int TextPassword = 716;
constexpr int TextConfirm = 717;
constexpr int TextSixPlaceholder = 718;
constexpr int TextEightPlaceholder = 719;
constexpr int TextUserGroup = 720;
constexpr int TextOperationGroup = 721;
constexpr int TextChannelGroup = 730;
constexpr int TextChannelHeader = 678;
constexpr int TextNumber = 736;
constexpr int TextTableSwitch = 737;
constexpr int TextNameEmpty = 738;
constexpr int TextNameNotIdentifier = 739;
constexpr int TextNameTaken = 740;
constexpr int TextMismatch = 652;
constexpr int TextNoPassword = 784;
constexpr int TextCurrentWrong = 1781;
constexpr int TextCurrentPassword = 1782;
constexpr int TextAdminSwitch = 1820;
constexpr int TextOff = 1485;
constexpr int TextOn = 1486;
constexpr int TextPrompt = 1623;

constexpr int ByteCapabilities228 = 228;
constexpr int ByteScheduleLayout = 234;
// Tested against byte 228 of the context. It decides whether passwords are written to the long or
// the short pair of fields in a record.
constexpr quint8 LongPasswordFlag = 0x08;
// Both sizes go to the query in loadParams, and the callbacks copy exactly that many bytes, so
// they must stay tied to the structures.
constexpr int RecordSize = int(sizeof(SoleUserInfo));
constexpr int HeaderSize = int(sizeof(UserListHeader));

const QString Admin = QStringLiteral("admin");

// Bit of the operation rights -> text, grid row, grid column.
struct OperationRight
{
    int text;
    int row;
    int column;
};
// The index of an entry is its bit in operationRights, so entries must not be reordered to change
// the layout; change row and column instead. Entry 0, for example, is bit 0 with text 723, shown
// in row 0, column 1, while bit 4 takes the first place in that row.
constexpr OperationRight OperationRights[8] = { { 723, 0, 1 }, { 726, 1, 0 }, { 727, 1, 1 }, { 724, 0, 2 },
    { 722, 0, 0 }, { 725, 0, 3 }, { 728, 1, 2 }, { 729, 1, 3 } };

// The four channel rights in record order (live view, playback, backup, PTZ) and the order
// the group shows them in.
using namespace UsersRecord;
constexpr int RightTexts[4] = { 733, 734, 731, 735 };
// Affects only the order on screen: boxes and rows are stored under their record index. Each right
// has to appear here exactly once, because updateFieldStates and collectUser use all four slots
// without a null check.
constexpr int ShownRights[4] = { BackupRight, LiveRight, PlaybackRight, PtzRight };

QString text(int number)
{
    return KVLanguage::text(number);
}

// Clears both password pairs, whichever one the recorder uses. Use it on copies and on records
// about to be dropped: a wiped record that stayed in m_records would go back with empty passwords
// on the next save.
void wipeRecordPasswords(SoleUserInfo& record)
{
    std::memset(record.shortPassword, 0, sizeof record.shortPassword);
    std::memset(record.shortPasswordConfirm, 0, sizeof record.shortPasswordConfirm);
    std::memset(record.longPassword, 0, sizeof record.longPassword);
    std::memset(record.longPasswordConfirm, 0, sizeof record.longPasswordConfirm);
}

void wipeText(QString& value)
{
    value.fill(QChar(0));
    value.clear();
}

// The item has no owner until the caller hands it to the table with setItem, which takes it over.
QTableWidgetItem* centred(const QString& value)
{
    auto* item = new QTableWidgetItem(value);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

} // namespace

void UsersPage::install()
{
    RemoteSetWidget::setPageFactory(
        Users, [](RemoteSetWidget* frame) -> ParamDlg* { return new UsersPage(frame); });
}

// Creates every control for all kinds of recorder, since the device-dependent choices are made
// later in initPage. The switches have no entries and the channel rows no cell count until then.
// The selection signal of the user list is left unconnected here; connectUserList does that once
// accounts are loaded.
UsersPage::UsersPage(QWidget* parent)
    : ParamDlg(parent)
{
    setObjectName(QStringLiteral("pageWidget"));
    m_pInfoLabel->setText(text(TextInfo));

    m_pUserGroup = new QGroupBox(text(TextUserGroup), this);
    m_pUserGroup->setFixedHeight(150);
    m_pUserList = new QListWidget(m_pUserGroup);
    m_pUserList->setMinimumHeight(118);
    m_pUserList->setFixedWidth(120);
    QPalette palette = m_pUserList->palette();
    palette.setColor(QPalette::Window, QColor(192, 192, 192));
    palette.setColor(QPalette::WindowText, QColor(192, 192, 192));
    m_pUserList->setPalette(palette);

    m_pNameLabel = new QLabel(text(TextUserName), m_pUserGroup);
    m_pUserName = new ParamTracking::LineEdit(m_pUserGroup, 8);
    m_pSwitchLabel = new QLabel(text(TextPasswordSwitch), m_pUserGroup);
    m_pPasswordSwitch = new ParamTracking::ComboBox(m_pUserGroup);
    m_pAccountLabel = new QLabel(text(TextAccountSwitch), m_pUserGroup);
    m_pAccountSwitch = new ParamTracking::ComboBox(m_pUserGroup);
    m_pCurrentLabel = new QLabel(text(TextCurrentPassword), m_pUserGroup);
    m_pCurrentPassword = new QLineEdit(m_pUserGroup);
    m_pPasswordLabel = new QLabel(text(TextPassword), m_pUserGroup);
    m_pPassword = new ParamTracking::LineEdit(m_pUserGroup, 8);
    m_pConfirmLabel = new QLabel(text(TextConfirm), m_pUserGroup);
    m_pConfirm = new ParamTracking::LineEdit(m_pUserGroup, 8);
    // Passwords never show in the clear, even before initPage.
    for (QLineEdit* edit :
        { static_cast<QLineEdit*>(m_pPassword), static_cast<QLineEdit*>(m_pConfirm), m_pCurrentPassword })
        edit->setEchoMode(QLineEdit::Password);
    for (QWidget* widget : { static_cast<QWidget*>(m_pUserName), static_cast<QWidget*>(m_pPasswordSwitch),
             static_cast<QWidget*>(m_pAccountSwitch), static_cast<QWidget*>(m_pCurrentPassword),
             static_cast<QWidget*>(m_pPassword), static_cast<QWidget*>(m_pConfirm),
             static_cast<QWidget*>(m_pSwitchLabel) })
        widget->setFixedHeight(23);

    // Kept as a member because initPage moves the password rows when the current password is not
    // offered. It has no parent yet; adding it to the group's layout below gives it one.
    m_pUserGrid = new QGridLayout;
    m_pUserGrid->setContentsMargins(10, 10, 10, 10);
    m_pUserGrid->setHorizontalSpacing(3);
    m_pUserGrid->setVerticalSpacing(2);
    m_pUserGrid->addWidget(m_pNameLabel, 0, 0);
    m_pUserGrid->addWidget(m_pUserName, 0, 1);
    m_pUserGrid->addWidget(m_pSwitchLabel, 0, 2);
    m_pUserGrid->addWidget(m_pPasswordSwitch, 0, 3);
    m_pUserGrid->addWidget(m_pAccountLabel, 1, 0);
    m_pUserGrid->addWidget(m_pAccountSwitch, 1, 1);
    m_pUserGrid->addWidget(m_pCurrentLabel, 1, 2);
    m_pUserGrid->addWidget(m_pCurrentPassword, 1, 3);
    m_pUserGrid->addWidget(m_pPasswordLabel, 2, 2);
    m_pUserGrid->addWidget(m_pPassword, 2, 3);
    m_pUserGrid->addWidget(m_pConfirmLabel, 3, 2);
    m_pUserGrid->addWidget(m_pConfirm, 3, 3);
    auto* userLayout = new QHBoxLayout(m_pUserGroup);
    userLayout->addWidget(m_pUserList);
    userLayout->addLayout(m_pUserGrid);

    m_pOperationGroup = new QGroupBox(text(TextOperationGroup), this);
    m_pOperationGroup->setFixedHeight(80);
    auto* operationGrid = new QGridLayout(m_pOperationGroup);
    for (int bit = 0; bit < 8; ++bit) {
        auto* box = new ParamTracking::CheckBox(m_pOperationGroup);
        box->setText(text(OperationRights[bit].text));
        operationGrid->addWidget(box, OperationRights[bit].row, OperationRights[bit].column);
        // Stored by bit number, so loading and saving can loop over the bits without knowing the
        // grid positions.
        m_operationBoxes[size_t(bit)] = box;
    }

    m_pChannelGroup = new QGroupBox(text(TextChannelGroup), this);
    m_pChannelGroup->setFixedHeight(220);
    auto* channelLayout = new QVBoxLayout(m_pChannelGroup);
    for (int right : ShownRights) {
        auto* box = new ParamTracking::CheckBox(m_pChannelGroup);
        box->setText(text(RightTexts[right]));
        m_rightBoxes[size_t(right)] = box;
        auto* line = new QHBoxLayout;
        line->addSpacing(9);
        line->addWidget(box);
        line->addStretch();
        channelLayout->addLayout(line);
        auto* row = new RecScheduleBox(m_pChannelGroup, 1);
        row->setHeaderText(text(TextChannelHeader));
        row->setHeaderWidth(30);
        row->setFirstNumber(1);
        row->setCellStyleSheet(right == PlaybackRight
                ? QStringLiteral("QPushButton:checked {background-color: rgb(0, 147, 220);}")
                : QStringLiteral(":checked {background-color: rgb(0, 147, 220);}"));
        m_channelRows[size_t(right)] = row;
        channelLayout->addWidget(row);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(0);
    layout->addSpacing(6);
    layout->addWidget(m_pInfoLabel);
    layout->addSpacing(5);
    layout->addWidget(m_pUserGroup);
    layout->addSpacing(20);
    layout->addWidget(m_pOperationGroup);
    layout->addSpacing(15);
    layout->addWidget(m_pChannelGroup);
    layout->addStretch();

    connect(m_pUserName, &QLineEdit::editingFinished, this, &UsersPage::OnEnKillfocusEditUsername);
    // currentIndexChanged also fires when code sets the index, which is why the places that fill
    // the two switches block their signals first.
    connect(m_pAccountSwitch, &QComboBox::currentIndexChanged, this, &UsersPage::OnCbnSelchangeComboUse);
    connect(m_pPasswordSwitch, &QComboBox::currentIndexChanged, this, &UsersPage::OnCbnSelchangeComboUsepsw);
    // clicked, unlike toggled, comes only from the operator, so filling the boxes from a record
    // does not run updateFieldStates once for each box.
    connect(m_rightBoxes[BackupRight], &QCheckBox::clicked, this, &UsersPage::OnBnClickedCheckBackup);
    connect(m_rightBoxes[LiveRight], &QCheckBox::clicked, this, &UsersPage::OnBnClickedCheckPview);
    connect(m_rightBoxes[PlaybackRight], &QCheckBox::clicked, this, &UsersPage::OnBnClickedCheckRecback);
    connect(m_rightBoxes[PtzRight], &QCheckBox::clicked, this, &UsersPage::OnBnClickedCheckPtz);
}

// The edits are still alive here, because Qt deletes child widgets only after this body has run,
// so wipeSecrets can clear them.
UsersPage::~UsersPage()
{
    wipeSecrets();
}

// Zeroes the passwords inside m_records in place, which leaves those records unfit for saving.
// Call it only when they are dropped right afterwards, as loadParams and the destructor do.
void UsersPage::wipeSecrets()
{
    for (SoleUserInfo& record : m_records)
        wipeRecordPasswords(record);
    wipeText(m_storedPassword);
    for (QLineEdit* edit :
        { static_cast<QLineEdit*>(m_pPassword), static_cast<QLineEdit*>(m_pConfirm), m_pCurrentPassword }) {
        if (edit)
            edit->clear();
    }
}

// Null for a bit outside 0 to 7; rightBox and channelRow do the same for a right outside 0 to 3.
QCheckBox* UsersPage::operationBox(int bit) const
{
    return bit >= 0 && bit < 8 ? m_operationBoxes[size_t(bit)] : nullptr;
}

QCheckBox* UsersPage::rightBox(int right) const
{
    return right >= 0 && right < 4 ? m_rightBoxes[size_t(right)] : nullptr;
}

RecScheduleBox* UsersPage::channelRow(int right) const
{
    return right >= 0 && right < 4 ? m_channelRows[size_t(right)] : nullptr;
}

// False without a context, so the short pair is then used. A byte of 0x0C has the flag set and
// gives true; 0x07 gives false.
bool UsersPage::longPasswords() const
{
    return m_pContext && (m_pContext->byte(ByteCapabilities228) & LongPasswordFlag);
}

QString UsersPage::recordPassword(const SoleUserInfo& record) const
{
    return UsersRecord::password(record, longPasswords());
}

// Compares with what showPasswords had remembered. A change in either edit counts, so retyping
// only the confirmation is also treated as a new password.
bool UsersPage::passwordTyped() const
{
    return !ServedText::untouched(m_pPassword) || !ServedText::untouched(m_pConfirm);
}

// The whole password is kept in m_shownPassword, while the edits cut it to their maximum length:
// of 12 characters they show the first 8. remember must follow setText, so that the shortened text
// is the reference; otherwise passwordTyped would take the filling itself for typing, and a save
// would write the shortened password back.
void UsersPage::showPasswords(const SoleUserInfo& record)
{
    const QString password = recordPassword(record);
    m_shownPassword = password;
    for (QLineEdit* edit : { static_cast<QLineEdit*>(m_pPassword), static_cast<QLineEdit*>(m_pConfirm) }) {
        edit->setText(password);
        ServedText::remember(edit);
    }
}

QString UsersPage::recordName(const SoleUserInfo& record)
{
    return UsersRecord::name(record);
}

bool UsersPage::isKestrin() const
{
    KVAppSettings* settings = Model_ServiceLocator::appSettings();
    return settings && settings->isKestrin;
}

bool UsersPage::isPellundra() const
{
    KVAppSettings* settings = Model_ServiceLocator::appSettings();
    return settings && settings->isPellundra;
}

bool UsersPage::isGalvo() const
{
    KVAppSettings* settings = Model_ServiceLocator::appSettings();
    return settings && settings->isGalvo;
}

// In these editions the operator has to pass verifyCurrentPassword before another account can be
// selected.
bool UsersPage::strictEdition() const
{
    return isKestrin() || isPellundra();
}

// Has to run before loadParams: it fills the switches, sets the number of channel cells and
// creates the table that takeRecord adds rows to. Call it once for a page, since each run in table
// mode adds another table and closing stretch.
void UsersPage::initPage()
{
    // A channel mask of the account record holds 32 channels: the rows of a larger recorder
    // offer those, so that a save never writes an empty mask over the ones it cannot show.
    const int recorderChannels = m_pContext ? m_pContext->byte(166) : m_channelCount;
    // A recorder with 64 channels gets 32 cells, one with 16 gets 16. collectUser later uses this
    // cell count to tell which mask bits it may change.
    const int channels = qMin(recorderChannels, int(sizeof(quint32) * 8));
    for (RecScheduleBox* row : m_channelRows)
        row->setCellCount(channels);
    m_pPassword->setEchoMode(QLineEdit::Password);
    m_pPassword->setMaxLength(8);
    // A recorder may hold a longer password than the edit takes: both edits show the same part
    // of it, and the whole goes back until the operator types another.
    m_pConfirm->setMaxLength(m_pPassword->maxLength());
    m_pConfirm->setEchoMode(QLineEdit::Password);
    m_pCurrentPassword->setEchoMode(QLineEdit::Password);

    for (ParamTracking::ComboBox* combo : { m_pPasswordSwitch, m_pAccountSwitch }) {
        // Adding the first entry moves the index from -1 to 0 and would emit a change. The entry
        // order matters too: index 0 is off and index 1 is on, matching the switch bytes 0 and 1
        // of a record.
        const QSignalBlocker blocker(combo);
        combo->clear();
        combo->addItem(text(TextOff));
        combo->addItem(text(TextOn));
        combo->setCurrentIndex(0);
    }

    const bool hideCurrent = m_deviceKind == 0 || isKestrin() || (m_deviceKind == 3 && isPellundra());
    if (hideCurrent) {
        m_pCurrentLabel->hide();
        m_pCurrentPassword->hide();
        // removeWidget only takes a widget out of the grid; it stays a child of the group. The two
        // password rows then move up from rows 2 and 3 to rows 1 and 2, filling the place of the
        // hidden current password.
        m_pUserGrid->removeWidget(m_pCurrentLabel);
        m_pUserGrid->removeWidget(m_pCurrentPassword);
        m_pUserGrid->removeWidget(m_pPasswordLabel);
        m_pUserGrid->removeWidget(m_pPassword);
        m_pUserGrid->removeWidget(m_pConfirmLabel);
        m_pUserGrid->removeWidget(m_pConfirm);
        m_pUserGrid->addWidget(m_pPasswordLabel, 1, 2);
        m_pUserGrid->addWidget(m_pPassword, 1, 3);
        m_pUserGrid->addWidget(m_pConfirmLabel, 2, 2);
        m_pUserGrid->addWidget(m_pConfirm, 2, 3);
    }

    // Table mode. The groups are hidden, not deleted, because their controls still hold the
    // connection user's values: takeRecord fills them on kind 3 and collectUser reads them back.
    if (!hasNewUserList()) {
        m_pUserGroup->hide();
        m_pOperationGroup->hide();
        m_pChannelGroup->hide();
        m_pTable = new QTableWidget(0, 4, this);
        m_pTable->setFixedSize(450, 300);
        m_pTable->setHorizontalHeaderLabels(
            { text(TextNumber), text(TextUserName), text(TextPassword), text(TextTableSwitch) });
        m_pTable->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
        m_pTable->verticalHeader()->hide();
        m_pTable->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_pTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // The cast relies on the constructor having installed a QVBoxLayout whose last item is the
        // stretch. takeAt hands that item to the caller, hence the delete; a new stretch is added
        // once the table and password lines are in.
        auto* layout = static_cast<QVBoxLayout*>(this->layout());
        // The table takes the place of the hidden groups, above the page's closing stretch.
        delete layout->takeAt(layout->count() - 1);
        layout->addWidget(m_pTable);
        if (m_deviceKind == 3 && !isKestrin() && !isPellundra()) {
            // The connection user's own password, below the table.
            for (QWidget* widget :
                { static_cast<QWidget*>(m_pSwitchLabel), static_cast<QWidget*>(m_pPasswordSwitch),
                    static_cast<QWidget*>(m_pCurrentLabel), static_cast<QWidget*>(m_pCurrentPassword),
                    static_cast<QWidget*>(m_pPasswordLabel), static_cast<QWidget*>(m_pPassword),
                    static_cast<QWidget*>(m_pConfirmLabel), static_cast<QWidget*>(m_pConfirm) }) {
                // The group these controls came from is hidden, so they would stay invisible
                // inside it. Changing the parent hides a widget in Qt, which makes the explicit
                // show necessary.
                widget->setParent(this);
                widget->show();
            }
            auto* first = new QHBoxLayout;
            first->addSpacing(5);
            first->addWidget(m_pSwitchLabel);
            first->addSpacing(5);
            first->addWidget(m_pPasswordSwitch);
            first->addSpacing(450);
            auto* second = new QHBoxLayout;
            second->addSpacing(5);
            second->addWidget(m_pCurrentLabel);
            second->addSpacing(5);
            second->addWidget(m_pCurrentPassword);
            second->addSpacing(10);
            second->addWidget(m_pPasswordLabel);
            second->addSpacing(5);
            second->addWidget(m_pPassword);
            second->addSpacing(10);
            second->addWidget(m_pConfirmLabel);
            second->addSpacing(5);
            second->addWidget(m_pConfirm);
            second->addSpacing(10);
            layout->addSpacing(5);
            layout->addLayout(first);
            layout->addSpacing(10);
            layout->addLayout(second);
        }
        layout->addStretch();
    }

    const bool newer = m_deviceKind == 3 || m_deviceKind == 4;
    // A hidden box still takes part in load and save: it is checked from its bit and read back by
    // collectUser, so a right that is not offered keeps its value.
    m_operationBoxes[5]->setVisible(!newer && !isKestrin());
    m_operationBoxes[6]->setVisible(!newer);
    m_editedRow = 0;

    // Chooses between 6 and 8 as the limit. With a context, kind 1, byte 234 at 1 and neither
    // edition flag set, the limit is 6; byte 234 at 2 or kind 3 makes it 8. The isPellundra
    // edition has 6 on kind 0 only, and without a context the limit is 8.
    const bool shortPasswords = m_pContext
        && ((m_pContext->byte(ByteScheduleLayout) != 2 && m_deviceKind != 3 && !isGalvo() && !isPellundra())
            || (isPellundra() && m_deviceKind == 0));
    const int limit = shortPasswords ? 6 : 8;
    for (ParamTracking::LineEdit* edit : { m_pPassword, m_pConfirm }) {
        edit->setMaxBytes(limit);
        edit->setPlaceholderText(text(shortPasswords ? TextSixPlaceholder : TextEightPlaceholder));
    }
}

// A byte other than 0 and 1 shows no entry; the byte itself goes back until the operator picks.
static void showSwitchByte(QComboBox* box, int value)
{
    ServedValue::showChoice(box, value);
}

// user is the page that loadParams passed as this. The header is written straight into m_header,
// even if the query fails afterwards, so loadParams keeps the previous one to restore.
void UsersPage::headerCallback(const void* record, void* user)
{
    auto* page = static_cast<UsersPage*>(user);
    if (page && record)
        std::memcpy(&page->m_header, record, sizeof page->m_header);
}

// Collects accounts in the order they arrive, which later becomes their index in m_records and
// their row in the list. The local copy holds passwords too and is wiped once stored.
void UsersPage::itemCallback(const void* record, void* user)
{
    auto* page = static_cast<UsersPage*>(user);
    if (!page || !record)
        return;
    SoleUserInfo copy;
    std::memcpy(&copy, record, sizeof copy);
    page->m_arrived.push_back(copy);
    wipeRecordPasswords(copy);
}

// Stores one account and shows it as the mode requires. The argument must not refer to an element
// of m_records: push_back may move the elements, and record is still read afterwards.
void UsersPage::takeRecord(const SoleUserInfo& record)
{
    // Every account is kept and sent back: one left out would be deleted on the recorder by
    // the next save.
    m_records.push_back(record);
    const QString name = recordName(record);
    if (hasNewUserList()) {
        // Further accounts stay in m_records without a row. Since only the tail is unlisted, a
        // list row is always the index of its record.
        if (m_listedCount >= ListedAccounts)
            return;
        auto* item = new QListWidgetItem(name, m_pUserList);
        item->setSizeHint(QSize(60, 18));
        // The row is selected before showUser, which reads currentRow to decide whether the
        // account is protected. loadParams has disconnected the selection signal, so the editor is
        // filled by the direct call. Each arrival shows the first account again, and m_editedRow
        // stays 0 to match.
        m_pUserList->setCurrentRow(0);
        showUser(m_records.front());
        ++m_listedCount;
        return;
    }
    if (!m_pTable)
        return;
    const auto addRow = [this, &record, &name](int number) {
        const int row = m_pTable->rowCount();
        m_pTable->insertRow(row);
        m_pTable->setItem(row, 0, centred(QString::number(number)));
        m_pTable->setItem(row, 1, centred(name));
        m_pTable->setItem(row, 2, centred(text(record.passwordSwitch ? TextOn : TextOff)));
        m_pTable->setItem(row, 3, centred(text(record.accountSwitch ? TextOn : TextOff)));
    };
    // Accounts with an empty name or the name user7 get no row but remain in m_records. Numbers
    // come from the row count, so admin, an empty name and guest are shown as 1 and 2; a table row
    // is therefore not a record index.
    if (m_deviceKind != 3) {
        if (!name.isEmpty() && name != QLatin1String("user7"))
            addRow(m_pTable->rowCount() + 1);
        return;
    }
    if (m_pContext && name == m_pContext->user) {
        // Leaves a single row even if the connection's name turns up more than once.
        m_pTable->setRowCount(0);
        addRow(1);
        showPasswords(record);
        m_pPassword->setEnabled(record.passwordSwitch != 0);
        m_pConfirm->setEnabled(record.passwordSwitch != 0);
        // Blocked so that setting the switch does not run its slot, which would reset the enabled
        // states through updateFieldStates.
        const QSignalBlocker blocker(m_pPasswordSwitch);
        showSwitchByte(m_pPasswordSwitch, record.passwordSwitch);
        // A save writes the own row from the controls: they start from its record, so what
        // this table does not show goes back as it came.
        const QSignalBlocker accountBlocker(m_pAccountSwitch);
        showSwitchByte(m_pAccountSwitch, record.accountSwitch);
        for (int bit = 0; bit < 8; ++bit)
            m_operationBoxes[size_t(bit)]->setChecked(record.operationRights & (1u << bit));
        // rightSwitch and rightMask also serve collectUser as targets of assignments, so they are
        // given a copy here instead of the const record. The copy contains the passwords and is
        // wiped after the loop.
        SoleUserInfo shown = record;
        for (int right = 0; right < 4; ++right) {
            ServedValue::showSwitch(m_rightBoxes[size_t(right)], int(rightSwitch(shown, right)));
            m_channelRows[size_t(right)]->setCheckedMask(int(rightMask(shown, right)));
        }
        wipeRecordPasswords(shown);
    }
}

// Returns 0 on success, otherwise the result of the query with the page disabled. m_arrived is
// read straight after the query call, so the callbacks must have run by the time it returns. After
// a successful load the caller has to call connectUserList again, because the selection signal is
// disconnected here.
int UsersPage::loadParams()
{
    // The accounts arrive into a list of their own: a refused query leaves the last good
    // load's records, list and table in place.
    const UserListHeader previousHeader = m_header;
    m_arrived.clear();
    const int result = ParamRequests::queryAsync(m_handle, ParamIdUsers, nullptr, HeaderSize,
        &UsersPage::headerCallback, RecordSize, &UsersPage::itemCallback, this);
    if (result != 0) {
        for (SoleUserInfo& record : m_arrived)
            wipeRecordPasswords(record);
        m_arrived.clear();
        m_header = previousHeader;
        setEnabled(false);
        return result;
    }
    // Takes the accounts over and leaves m_arrived empty, so the loop below can wipe each one as
    // soon as takeRecord has stored it.
    std::vector<SoleUserInfo> arrived = std::exchange(m_arrived, {});
    m_listedCount = 0;
    // Comes before the clear, so that the old passwords are zeroed while the records still exist.
    wipeSecrets();
    m_records.clear();
    // Clearing and refilling the list changes the current row. With the slot connected, that could
    // write the editor into a record of the new load.
    disconnect(m_pUserList, &QListWidget::currentRowChanged, this, &UsersPage::OnLbnSelchangeListUser);
    m_pUserList->clear();
    if (m_pTable) {
        m_pTable->clearContents();
        m_pTable->setRowCount(0);
    }
    m_editedRow = 0;
    for (SoleUserInfo& record : arrived) {
        takeRecord(record);
        wipeRecordPasswords(record);
    }
    if (m_records.empty()) {
        m_firstPasswordSwitch = 0;
        m_storedPassword.clear();
    } else {
        // The first account is the reference for later checks: collectUser compares the
        // administrator's switch with this value, and verifyCurrentPassword compares typed
        // passwords with m_storedPassword.
        m_firstPasswordSwitch = m_records.front().passwordSwitch;
        m_storedPassword = recordPassword(m_records.front());
    }
    paramTrackingState().tracking = 1;
    setEnabled(true);
    return 0;
}

// To be called after the list is filled. UniqueConnection keeps a repeated call from making the
// slot run twice for one selection.
void UsersPage::connectUserList()
{
    connect(m_pUserList, &QListWidget::currentRowChanged, this, &UsersPage::OnLbnSelchangeListUser,
        Qt::UniqueConnection);
}

// Fills the editor from a record without changing the record. m_editedRow must already name that
// account, because updateFieldStates, which runs last, compares it with the connection's own index
// and also reads the switches, name and boxes set before it.
void UsersPage::showUser(const SoleUserInfo& record)
{
    {
        const QSignalBlocker accountBlocker(m_pAccountSwitch);
        const QSignalBlocker passwordBlocker(m_pPasswordSwitch);
        showSwitchByte(m_pAccountSwitch, record.accountSwitch);
        showSwitchByte(m_pPasswordSwitch, record.passwordSwitch);
    }
    showPasswords(record);
    m_pUserName->setText(recordName(record));
    // A current password typed for one account must not carry over to the next one shown.
    m_pCurrentPassword->clear();
    for (int bit = 0; bit < 8; ++bit)
        m_operationBoxes[size_t(bit)]->setChecked(record.operationRights & (1u << bit));
    SoleUserInfo shown = record;
    for (int right = 0; right < 4; ++right) {
        ServedValue::showSwitch(m_rightBoxes[size_t(right)], int(rightSwitch(shown, right)));
        m_channelRows[size_t(right)]->setCheckedMask(int(rightMask(shown, right)));
    }
    wipeRecordPasswords(shown);
    // On the first listed account the account switch, operation rights and channel rights are
    // locked by updateFieldStates.
    m_protectedRow = hasNewUserList() && m_pUserList->currentRow() == 0;
    updateFieldStates();
}

// Index of the record of the connection's user among the listed ones, -1 when none.
int UsersPage::ownRecordIndex(bool last) const
{
    if (!m_pContext)
        return -1;
    int found = -1;
    // Accounts beyond the listed ones are not searched, so a match there gives -1. With the names
    // admin, guest, guest and the user guest, the result is 2 when last is true and 1 when it is
    // false.
    const int count = qMin<int>(int(m_records.size()), ListedAccounts);
    for (int i = 0; i < count; ++i) {
        if (recordName(m_records[size_t(i)]) == m_pContext->user) {
            found = i;
            if (!last)
                break;
        }
    }
    return found;
}

// A connection that is not the administrator may change its own account only.
bool UsersPage::editsOwnRecordOnly() const
{
    return m_pContext && m_pContext->user != Admin;
}

// On a recorder of kind 3 such a connection may change only its own password and its switch.
bool UsersPage::ownPasswordOnly() const
{
    return m_deviceKind == 3 && editsOwnRecordOnly();
}

// Works out every enabled state afresh: first it enables the controls, then each later block
// narrows that down. The block on the connection's rights must stay last, or an earlier rule would
// open fields again on an account that should be read-only.
void UsersPage::updateFieldStates()
{
    for (QWidget* widget :
        { static_cast<QWidget*>(m_pPasswordSwitch), static_cast<QWidget*>(m_pCurrentPassword),
            static_cast<QWidget*>(m_pPassword), static_cast<QWidget*>(m_pConfirm) })
        widget->setEnabled(true);
    for (QCheckBox* box : m_operationBoxes)
        box->setEnabled(true);
    for (QCheckBox* box : m_rightBoxes)
        box->setEnabled(true);
    for (RecScheduleBox* row : m_channelRows)
        row->setEnabled(true);
    // A switch byte with no entry has index -1 and takes the other branch, so its password edits
    // stay enabled. With the switch off, the current password stays open, as collectUser may ask
    // for it when the administrator's switch has been changed.
    if (m_pPasswordSwitch->currentIndex() == 0) {
        m_pPassword->setEnabled(false);
        m_pConfirm->setEnabled(false);
    } else {
        m_pCurrentPassword->setEnabled(m_pUserName->text() == Admin);
    }
    if (!hasNewUserList())
        m_pCurrentPassword->setEnabled(true);
    for (int right = 0; right < 4; ++right)
        m_channelRows[size_t(right)]->setEnabled(m_rightBoxes[size_t(right)]->isChecked());
    m_pAccountSwitch->setEnabled(!m_protectedRow);
    m_pOperationGroup->setEnabled(!m_protectedRow);
    m_pChannelGroup->setEnabled(!m_protectedRow);

    // Another account than the connection's own cannot be changed from a connection that is
    // not the administrator: its editor is read-only. On its own account such a connection
    // changes only the password and its switch on a recorder of kind 3.
    if (hasNewUserList() && ownPasswordOnly() && m_editedRow == ownRecordIndex(true)) {
        for (QWidget* widget : { static_cast<QWidget*>(m_pUserName), static_cast<QWidget*>(m_pAccountSwitch),
                 static_cast<QWidget*>(m_pOperationGroup), static_cast<QWidget*>(m_pChannelGroup) })
            widget->setEnabled(false);
    } else if (hasNewUserList() && editsOwnRecordOnly() && m_editedRow != ownRecordIndex(true)) {
        m_pUserName->setEnabled(false);
        for (QWidget* widget : { static_cast<QWidget*>(m_pPasswordSwitch),
                 static_cast<QWidget*>(m_pAccountSwitch), static_cast<QWidget*>(m_pCurrentPassword),
                 static_cast<QWidget*>(m_pPassword), static_cast<QWidget*>(m_pConfirm),
                 static_cast<QWidget*>(m_pOperationGroup), static_cast<QWidget*>(m_pChannelGroup) })
            widget->setEnabled(false);
    } else {
        m_pUserName->setEnabled(true);
    }
}

void UsersPage::OnCbnSelchangeComboUse()
{
    updateFieldStates();
}

void UsersPage::OnCbnSelchangeComboUsepsw()
{
    // The page keeps every account a recorder sends but lists only seven: the note is for a
    // recorder whose list is full.
    if (m_deviceKind == 3 && m_listedCount == ListedAccounts && !isKestrin() && !isPellundra()) {
        const int row = m_pUserList->currentRow();
        // Told only when the pick differs from the record: with 1 stored, choosing off shows the
        // note and going back to on does not.
        if (row >= 0 && row < int(m_records.size())
            && m_pPasswordSwitch->currentIndex() != m_records[size_t(row)].passwordSwitch
            && m_pUserName->text() == Admin) {
            if (Model_MsgHelper* helper = Model_MsgHelper::instance())
                helper->showMessage(text(TextAdminSwitch));
        }
    }
    updateFieldStates();
}

void UsersPage::OnBnClickedCheckRecback()
{
    updateFieldStates();
}

void UsersPage::OnBnClickedCheckBackup()
{
    updateFieldStates();
}

void UsersPage::OnBnClickedCheckPtz()
{
    updateFieldStates();
}

void UsersPage::OnBnClickedCheckPview()
{
    updateFieldStates();
}

int UsersPage::askName(int textNumber)
{
    auto* box = new Widget_ConfirmBox(text(textNumber));
    Dialog_Base shell(box, text(TextPrompt), nullptr);
    return shell.exec();
}

// Checks a name as soon as it is entered. A refused name is always replaced by the one in the
// record; the answer to the question only decides whether the focus returns to the edit.
void UsersPage::OnEnKillfocusEditUsername()
{
    if (m_editedRow < 0 || m_editedRow >= int(m_records.size()))
        return;
    const QString name = m_pUserName->text();
    int refusal = 0;
    if (!RemoteSetWidget::isIdentifierText(name)) {
        refusal = name.isEmpty() ? TextNameEmpty : TextNameNotIdentifier;
    } else {
        for (int row = 0; row < m_pUserList->count(); ++row) {
            // The edited row is skipped, so leaving a name unchanged is no duplicate. With admin
            // and guest listed and guest being edited, typing admin is refused as taken.
            if (row != m_editedRow && m_pUserList->item(row)->text() == name) {
                refusal = TextNameTaken;
                break;
            }
        }
    }
    if (refusal == 0)
        return;
    const int answer = askName(refusal);
    {
        const QSignalBlocker blocker(m_pUserName);
        m_pUserName->setText(recordName(m_records[size_t(m_editedRow)]));
    }
    if (answer == Yes)
        m_pUserName->setFocus();
}

void UsersPage::writePasswords(SoleUserInfo& record) const
{
    // What the recorder holds goes back whole until the operator types a password: the edits
    // may show only part of it.
    if (!passwordTyped())
        return;
    // Uses the same flag as recordPassword, so the pair written is the pair that is read. The
    // other pair keeps what the recorder sent.
    if (longPasswords()) {
        putField(record.longPassword, int(sizeof record.longPassword), m_pPassword->text());
        putField(record.longPasswordConfirm, int(sizeof record.longPasswordConfirm), m_pConfirm->text());
    } else {
        putField(record.shortPassword, int(sizeof record.shortPassword), m_pPassword->text());
        putField(record.shortPasswordConfirm, int(sizeof record.shortPasswordConfirm), m_pConfirm->text());
    }
}

// Writes the editor into a record after checking it. False means the operator has to stay on this
// account; all checks come before the first write, so the record is then unchanged. True may also
// mean that nothing was written, when the connection may not edit this account. The argument must
// be an element of m_records, because ownership is decided by comparing addresses.
bool UsersPage::collectUser(SoleUserInfo& record)
{
    QString checkedName;
    if (editsOwnRecordOnly()) {
        // Only the connection's own record takes the editor's values; any other record stays
        // exactly as the recorder sent it.
        const int own = ownRecordIndex(true);
        if (own < 0 || &record != &m_records[size_t(own)])
            return true;
    } else {
        checkedName = m_pUserName->text();
        if (checkedName.isEmpty())
            return false;
    }
    if (!checkedName.isEmpty()) {
        for (int row = 0; row < m_pUserList->count(); ++row) {
            if (row != m_editedRow && m_pUserList->item(row)->text() == checkedName)
                return false;
        }
    }
    Model_MsgHelper* helper = Model_MsgHelper::instance();
    // Differing passwords matter only while the switch is on; with it off, the edits are disabled
    // and the operator could not correct them.
    if (m_pPassword->text() != m_pConfirm->text() && m_pPasswordSwitch->currentIndex() == 1) {
        if (helper)
            helper->showMessage(text(TextMismatch));
        return false;
    }
    if (m_deviceKind == 3 && !isKestrin() && !isPellundra()) {
        // Changing the administrator's password switch needs the current password of the
        // connection. If the first account was loaded with 1 and off is chosen, the typed text
        // must equal the context's password; without a context the change is refused.
        if (hasNewUserList() && m_pUserName->text() == Admin && !m_records.empty()
            && ServedValue::choice(m_pPasswordSwitch) != m_firstPasswordSwitch
            && (!m_pContext || m_pCurrentPassword->text() != m_pContext->password)) {
            if (helper)
                helper->showMessage(text(TextCurrentWrong));
            return false;
        }
        // An empty password is refused only if the first account had one when loaded, so a
        // recorder without a password there can still be saved.
        if (m_pPasswordSwitch->currentIndex() == 1 && m_pPassword->text().isEmpty()
            && !m_storedPassword.isEmpty()) {
            if (helper)
                helper->showMessage(text(TextNoPassword));
            return false;
        }
        m_pCurrentPassword->setEnabled(
            m_pContext && m_pContext->user == Admin && m_pUserName->text() == Admin);
    }
    if (ownPasswordOnly()) {
        // The connection may change only its password: the rest of its account goes back
        // as the recorder sent it, as when Apply finds its own account shown.
        writePasswords(record);
        record.passwordSwitch = quint8(ServedValue::choice(m_pPasswordSwitch));
        return true;
    }
    // A switch byte the two entries do not hold goes back as served until the operator picks.
    record.accountSwitch = quint8(ServedValue::choice(m_pAccountSwitch));
    record.passwordSwitch = quint8(ServedValue::choice(m_pPasswordSwitch));
    putField(record.userName, int(sizeof record.userName), m_pUserName->text().left(8));
    // Forces an end to the name: one that fills the field gives up its last byte.
    record.userName[sizeof record.userName - 1] = 0;
    writePasswords(record);
    // Rebuilt from all eight boxes, including those initPage hides. Boxes 0 and 3 checked give 1 +
    // 8 = 9.
    quint32 operations = 0;
    for (int bit = 0; bit < 8; ++bit) {
        if (m_operationBoxes[size_t(bit)]->isChecked())
            operations |= 1u << bit;
    }
    record.operationRights = operations;
    for (int right = 0; right < 4; ++right) {
        rightSwitch(record, right) = quint8(ServedValue::switchValue(m_rightBoxes[size_t(right)]));
        // Channels past the recorder's count have no cell: their bits go back as served.
        const int cells = m_channelRows[size_t(right)]->cellCount();
        // With 16 cells shown is 0xFFFF: a served mask of 0xABCD0003 and cells 0 and 2 checked
        // (0x0005) give 0xABCD0005. The case of 32 cells is separate because shifting a 32-bit
        // value by 32 is undefined.
        const quint32 shown = cells >= 32 ? ~0u : (1u << cells) - 1;
        rightMask(record, right) = (rightMask(record, right) & ~shown)
            | (quint32(m_channelRows[size_t(right)]->checkedMask()) & shown);
    }
    return true;
}

// At this point the list already shows the new row while the editor still holds m_editedRow. The
// old account is verified and collected first; if either step fails, the selection goes back and
// the editor keeps its input.
void UsersPage::OnLbnSelchangeListUser()
{
    const int row = m_pUserList->currentRow();
    const auto backToEdited = [this] {
        // Returning to the old row is itself a row change and would call this slot again.
        const QSignalBlocker blocker(m_pUserList);
        m_pUserList->setCurrentRow(m_editedRow);
    };
    if (row == m_editedRow || row < 0)
        return;
    if (strictEdition() && !verifyCurrentPassword()) {
        backToEdited();
        return;
    }
    if (m_editedRow >= 0 && m_editedRow < int(m_records.size())
        && !collectUser(m_records[size_t(m_editedRow)])) {
        backToEdited();
        return;
    }
    // Set before showUser, since the field states depend on whether the edited row is the
    // connection's own account.
    m_editedRow = row;
    if (row < int(m_records.size()))
        showUser(m_records[size_t(row)]);
}

// Passes without asking when the first account has its password switch at 0, or when both switches
// are unchanged and the password in the editor matches the known one. For the admin name that is
// m_storedPassword; for others, either password field of the record will do.
bool UsersPage::verifyCurrentPassword()
{
    if (m_firstPasswordSwitch == 0)
        return true;
    if (m_editedRow >= 0 && m_editedRow < int(m_records.size())) {
        const SoleUserInfo& record = m_records[size_t(m_editedRow)];
        if (ServedValue::choice(m_pAccountSwitch) == record.accountSwitch
            && ServedValue::choice(m_pPasswordSwitch) == record.passwordSwitch) {
            // Untouched edits may show only part of a long password: they stand for the password
            // as the recorder holds it. A retyped confirmation is an edit of the password too.
            const QString typed = passwordTyped() ? m_pPassword->text() : shownPassword();
            if (m_pUserName->text() == Admin) {
                if (typed == m_storedPassword)
                    return true;
            } else if (typed == fieldText(record.shortPassword, int(sizeof record.shortPassword))
                || typed == fieldText(record.longPassword, int(sizeof record.longPassword))) {
                return true;
            }
        }
    }
    // Reached when a switch or the password was changed. The dialog asks for the password of the
    // first account as loaded, not for that of the account being edited; cancelling counts as not
    // passed.
    auto* body = new CheckCurrentPassword;
    body->setPasswordLength(longPasswords() ? int(sizeof SoleUserInfo::longPassword) : 8);
    Dialog_Base shell(body, QStringLiteral("Password Verification"), nullptr);
    if (shell.exec() != Accept)
        return false;
    QString typed = body->typedPassword();
    const bool passed = typed == m_storedPassword;
    wipeText(typed);
    if (!passed) {
        if (Model_MsgHelper* helper = Model_MsgHelper::instance())
            helper->showMessage(QStringLiteral(
                "There was an error with your current password. Please re-enter your password."));
    }
    return passed;
}

// Writes only the password and its switch, in place in m_records, so the save that follows sends
// them. The result is true even when nothing was written.
bool UsersPage::collectOwnPassword()
{
    // The list shows one account at a time, and any but the connection's own read-only: the
    // editor holds the own account's password only while it shows that account. Leaving it
    // already wrote the editor into its record.
    const int own = hasNewUserList() ? ownRecordIndex(true) : ownRecordIndex(false);
    if (own < 0 || (hasNewUserList() && own != m_editedRow))
        return true; // nothing of the connection's own to write: the list goes back unchanged
    SoleUserInfo& record = m_records[size_t(own)];
    writePasswords(record);
    record.passwordSwitch = quint8(ServedValue::choice(m_pPasswordSwitch));
    return true;
}

// Brings the record in the editor up to date and then sends all accounts. Other listed accounts
// were collected when the operator left their rows. In table mode on kinds other than 3 nothing is
// collected and the list goes back as loaded. Returns 1 if a check refuses the input or there are
// no records, otherwise the result of the request.
int UsersPage::saveParams()
{
    if (ownPasswordOnly()) {
        collectOwnPassword();
    } else if (!hasNewUserList() && m_deviceKind == 3) {
        // The table shows only the connection's own row: its name is the connection user's.
        const int own = ownRecordIndex(false);
        if (own >= 0) {
            // takeRecord does not fill the name edit in table mode, yet collectUser refuses an
            // empty name and writes the edit into the record. A found index also proves that
            // m_pContext is set, since ownRecordIndex gives -1 without it.
            const QSignalBlocker blocker(m_pUserName);
            m_pUserName->setText(m_pContext->user);
            m_editedRow = own;
            if (!collectUser(m_records[size_t(own)]))
                return 1;
        }
    } else if (hasNewUserList() && m_editedRow >= 0 && m_editedRow < int(m_records.size())) {
        if (!collectUser(m_records[size_t(m_editedRow)]))
            return 1;
    }
    if (m_records.empty())
        return 1;
    return ParamRequests::set(m_handle, ParamIdUsers, nullptr, m_records.data(), int(m_records.size()));
}

void UsersPage::customEvent(QEvent* event)
{
    ParamDlg::customEvent(event);
}
