#include "devicemanagement/widget_device_group_input.h"

#include "ui_widget_device_group_input.h"

#include "common/kvlanguage.h"
#include "widgets/dialog_base.h"

#include <QKeyEvent>

namespace {
constexpr int kTextName = 969;
constexpr int kTextYes = 1490;
constexpr int kTextCancel = 1488;
} // namespace

Widget_Device_Group_Input::Widget_Device_Group_Input(const QString& text, QWidget* parent)
    : Widget_DialogBase(parent)
    , ui(std::make_unique<Ui::Widget_Device_Group_Input>())
{
    ui->setupUi(this);
    CreateConnection();
    ui->InputLineEdit->setText(text);
    // Selectors of the application style sheet.
    ui->InputLineEdit->setObjectName(QStringLiteral("lineedit"));
    ui->YesBtn->setObjectName(QStringLiteral("pushbutton"));
    ui->CancelBtn->setObjectName(QStringLiteral("pushbutton"));
    ui->Namelabel->setText(KVLanguage::text(kTextName));
    ui->YesBtn->setText(KVLanguage::text(kTextYes));
    ui->CancelBtn->setText(KVLanguage::text(kTextCancel));
}

Widget_Device_Group_Input::~Widget_Device_Group_Input() = default;

void Widget_Device_Group_Input::CreateConnection()
{
    connect(ui->YesBtn, &QPushButton::clicked, this, &Widget_Device_Group_Input::yes);
    connect(ui->CancelBtn, &QPushButton::clicked, this, &Widget_Device_Group_Input::cancel);
    connect(ui->InputLineEdit, &QLineEdit::textEdited, this, &Widget_Device_Group_Input::textEditedResponse);
}

void Widget_Device_Group_Input::focusNameEdit()
{
    ui->InputLineEdit->setFocus(Qt::OtherFocusReason);
}

void Widget_Device_Group_Input::yes()
{
    // The shell keeps whatever object pointer comes with an accepted end without looking at
    // it; takeName() turns it back into the string.
    auto* name = new QString(ui->InputLineEdit->text());
    Q_EMIT doneRequest(Accept, reinterpret_cast<QObject*>(name));
}

void Widget_Device_Group_Input::cancel()
{
    Q_EMIT doneRequest(Cancel, nullptr);
}

void Widget_Device_Group_Input::textEditedResponse(const QString&)
{
    // Typing is never refused or altered; the callers judge the finished name.
}

void Widget_Device_Group_Input::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        yes();
    // Left unaccepted so the shell sees every key (Escape cancels there).
    event->ignore();
}

std::unique_ptr<QString> Widget_Device_Group_Input::takeName(Dialog_Base& shell)
{
    QObject* result = shell.m_pResult;
    shell.m_pResult = nullptr;
    return std::unique_ptr<QString>(reinterpret_cast<QString*>(result));
}
