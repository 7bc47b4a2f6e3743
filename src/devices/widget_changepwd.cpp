#include "devices/widget_changepwd.h"

#include "ui_widget_changepwd.h"

#include "common/kvlanguage.h"
#include "devices/kvdevice.h"
#include "devices/kvdeviceconfig.h"
#include "platform/adapter/qkvosadapter.h"

#include <QToolTip>

#include <cstring>

namespace {

enum : int {
    TextConfirmDiffers = 860,
    TextPasswordEmpty = 861,
    TextPasswordIsFactory = 862,
    TextNewPassword = 863,
    TextInsecure = 864,
    TextConfirmPassword = 865,
    TextOK = 1487,
    TextCancel = 1488,
};

constexpr qint32 kParamDeviceUsers = 505;
constexpr int kDeviceInfoCapabilities = 228;
constexpr quint8 kLongPasswordFlag = 0x08;

// The 8-bit form of a typed password, cut to whole characters of at most maxBytes bytes.
QByteArray eightBitForm(const QString& text, int maxBytes)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.size() <= maxBytes)
        return bytes;
    int end = maxBytes;
    // Never end inside a character: its continuation bytes are 10xxxxxx.
    while (end > 0 && (quint8(bytes.at(end)) & 0xC0) == 0x80)
        --end;
    bytes.truncate(end);
    return bytes;
}

// Writes text, a NUL and zeros up to width bytes; the bytes after width keep their value.
void putField(char* field, int width, const QByteArray& text)
{
    std::memset(field, 0, size_t(width));
    std::memcpy(field, text.constData(), size_t(qMin<qsizetype>(text.size(), width - 1)));
}

void wipe(QByteArray& bytes)
{
    bytes.fill('\0');
    bytes.clear();
}

} // namespace

const char* const Widget_ChangePwd::FactoryDefaultPassword = "482913";

Widget_ChangePwd::Widget_ChangePwd(KVDevice* device, QWidget* parent)
    : Widget_DialogBase(parent)
    , ui(std::make_unique<Ui::Widget_ChangePwd>())
{
    if (device) {
        // The copy starts with no password state of its own: assignment leaves it out.
        m_pDevice = std::make_unique<KVDevice>();
        *m_pDevice = *device;
    }
    ui->setupUi(this);
    setObjectName(QStringLiteral("Widget_ChangePwd"));
    connect(ui->m_Btn_OK, &QPushButton::clicked, this, &Widget_ChangePwd::OnModifyPwd);
    connect(ui->m_Btn_Cancel, &QPushButton::clicked, this, &Widget_ChangePwd::OnCancel);

    // Selectors of the application style sheet.
    ui->m_Edit_NewPwd->setObjectName(QStringLiteral("lineedit"));
    ui->m_Edit_ConfirmPwd->setObjectName(QStringLiteral("lineedit"));
    ui->m_Btn_OK->setObjectName(QStringLiteral("pushbutton"));
    ui->m_Btn_Cancel->setObjectName(QStringLiteral("pushbutton"));
    ui->m_Edit_NewPwd->setMaxLength(MaximumPasswordLength);
    ui->m_Edit_ConfirmPwd->setMaxLength(MaximumPasswordLength);

    ui->m_Lable_Info->setText(KVLanguage::text(TextInsecure));
    ui->label_2->setText(KVLanguage::text(TextNewPassword));
    ui->label_3->setText(KVLanguage::text(TextConfirmPassword));
    ui->m_Btn_OK->setText(KVLanguage::text(TextOK));
    ui->m_Btn_Cancel->setText(KVLanguage::text(TextCancel));
}

Widget_ChangePwd::~Widget_ChangePwd()
{
    clearTypedPasswords();
    for (SoleUserInfo& record : m_userRecords)
        std::memset(&record, 0, sizeof record);
}

void Widget_ChangePwd::focusPasswordEdit()
{
    ui->m_Edit_NewPwd->setFocus(Qt::OtherFocusReason);
}

void Widget_ChangePwd::userListHeaderCallback(const void* record, void* user)
{
    auto* dialog = static_cast<Widget_ChangePwd*>(user);
    if (!dialog || !record)
        return;
    dialog->m_userListHeader = QByteArray(static_cast<const char*>(record), int(sizeof(UserListHeader)));
}

void Widget_ChangePwd::userRecordCallback(const void* record, void* user)
{
    auto* dialog = static_cast<Widget_ChangePwd*>(user);
    if (!dialog || !record)
        return;
    SoleUserInfo copy;
    std::memcpy(&copy, record, sizeof copy);
    dialog->m_userRecords.append(copy);
}

bool Widget_ChangePwd::checkPasswords()
{
    const QString password = ui->m_Edit_NewPwd->text();
    const QString confirmation = ui->m_Edit_ConfirmPwd->text();
    const auto refuse = [](QLineEdit* edit, int text) {
        edit->setFocus(Qt::OtherFocusReason);
        QToolTip::showText(edit->mapToGlobal(QPoint(0, 0)), KVLanguage::text(text), edit);
        return false;
    };
    if (password.isEmpty())
        return refuse(ui->m_Edit_NewPwd, TextPasswordEmpty);
    // The configured default is the one the device's login check compares with.
    if (password == QLatin1String(FactoryDefaultPassword)
        || KVDeviceConfig::isFactoryDefaultPassword(password))
        return refuse(ui->m_Edit_NewPwd, TextPasswordIsFactory);
    if (password != confirmation)
        return refuse(ui->m_Edit_ConfirmPwd, TextConfirmDiffers);
    if (m_pDevice)
        m_pDevice->Password = password;
    return true;
}

bool Widget_ChangePwd::readDeviceUsers()
{
    m_userRecords.clear();
    const ParamAsyncRequest request { kParamDeviceUsers, nullptr, int(sizeof(UserListHeader)),
        &Widget_ChangePwd::userListHeaderCallback, int(sizeof(SoleUserInfo)),
        &Widget_ChangePwd::userRecordCallback, this, 0 };
    return QKVAdapterQueryParam(m_pDevice->handle(), &request) == 0;
}

bool Widget_ChangePwd::writeDeviceUsers()
{
    if (m_userRecords.isEmpty())
        return false;

    // A recorder with long passwords reads them from the long fields only: a password written
    // into the short ones would be reported as changed while the recorder keeps the old one.
    KVDeviceInfo info;
    std::memset(&info, 0, sizeof info);
    const bool longPasswords = m_pDevice->queryDeviceInfo(m_pDevice->handle(), &info) == 0
        && (reinterpret_cast<const quint8*>(&info)[kDeviceInfoCapabilities] & kLongPasswordFlag);

    SoleUserInfo& first = m_userRecords.first();
    const int width = longPasswords ? int(sizeof first.longPassword) : int(sizeof first.shortPassword);
    // A short field keeps its last byte as received: at most six bytes and the NUL are written.
    const int written = longPasswords ? width : width - 1;
    QByteArray password = eightBitForm(m_pDevice->Password, written - 1);
    QByteArray confirmation = eightBitForm(ui->m_Edit_ConfirmPwd->text(), written - 1);
    // What the recorder will hold is what the device logs in with from now on.
    m_pDevice->Password = QString::fromUtf8(password);
    if (longPasswords) {
        putField(first.longPassword, written, password);
        putField(first.longPasswordConfirm, written, confirmation);
    } else {
        putField(first.shortPassword, written, password);
        putField(first.shortPasswordConfirm, written, confirmation);
    }
    wipe(password);
    wipe(confirmation);
    first.passwordSwitch = 1;

    const ParamSetRequest request { kParamDeviceUsers, nullptr, m_userRecords.constData(),
        int(m_userRecords.size()), 0 };
    return QKVAdapterSetParam(m_pDevice->handle(), &request) == 0;
}

void Widget_ChangePwd::clearTypedPasswords()
{
    ui->m_Edit_NewPwd->clear();
    ui->m_Edit_ConfirmPwd->clear();
}

void Widget_ChangePwd::OnModifyPwd()
{
    if (!checkPasswords())
        return;
    if (!m_pDevice) {
        clearTypedPasswords();
        Q_EMIT doneRequest(Accept, nullptr);
        return;
    }
    m_pDevice->passwordState = PasswordChanging;
    const bool changed = readDeviceUsers() && writeDeviceUsers();
    clearTypedPasswords();
    for (SoleUserInfo& record : m_userRecords)
        std::memset(&record, 0, sizeof record);
    if (!changed) {
        m_pDevice->passwordState = PasswordChangeFailed;
        Q_EMIT doneRequest(Accept, nullptr);
        return;
    }
    m_pDevice->passwordState = PasswordChanged;
    Q_EMIT doneRequest(Accept, m_pDevice.release());
}

void Widget_ChangePwd::OnCancel()
{
    clearTypedPasswords();
    Q_EMIT doneRequest(Cancel, nullptr);
}
