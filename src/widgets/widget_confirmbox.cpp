/*
 * Fills the form with the question and translated button texts, and turns the user's answer into
 * doneRequest(). The yes button, Return and Enter emit Yes, the cancel button emits Cancel. The
 * check box has no influence on that answer; the caller reads it separately through isChecked().
 */
#include "widgets/widget_confirmbox.h"

#include "ui_widget_confirmbox.h"

#include "common/kvlanguage.h"

#include <QKeyEvent>

namespace {
constexpr int kTextYes = 1490;
constexpr int kTextCancel = 1488;
} // namespace

Widget_ConfirmBox::Widget_ConfirmBox(
    const QString& message, QWidget* parent, bool showCheckBox, const QString* checkBoxText)
    : Widget_DialogBase(parent)
    , ui(std::make_unique<Ui::Widget_ConfirmBox>())
{
    ui->setupUi(this);
    ui->m_pMsg->setText(message);
    connect(ui->m_pBtnYes, &QPushButton::clicked, this, &Widget_ConfirmBox::yesRequest);
    connect(ui->m_pBtnCancel, &QPushButton::clicked, this, &Widget_ConfirmBox::cancelRequest);
    // The style sheet sizes push buttons by this object name.
    ui->m_pBtnYes->setObjectName(QStringLiteral("pushbutton"));
    ui->m_pBtnCancel->setObjectName(QStringLiteral("pushbutton"));
    if (showCheckBox) {
        // A null checkBoxText gives a box without a label.
        ui->checkBox->setText(checkBoxText ? *checkBoxText : QString());
        ui->checkBox->show();
    } else {
        ui->checkBox->hide();
    }
    ui->m_pBtnYes->setText(KVLanguage::text(kTextYes));
    ui->m_pBtnCancel->setText(KVLanguage::text(kTextCancel));
}

Widget_ConfirmBox::~Widget_ConfirmBox() = default;

bool Widget_ConfirmBox::isChecked() const
{
    // isHidden() is true only when the box itself was hidden, so the answer still holds after the
    // surrounding dialog has closed; isVisible() would be false by then.
    return !ui->checkBox->isHidden() && ui->checkBox->isChecked();
}

void Widget_ConfirmBox::yesRequest()
{
    Q_EMIT doneRequest(Yes, nullptr);
}

void Widget_ConfirmBox::cancelRequest()
{
    Q_EMIT doneRequest(Cancel, nullptr);
}

void Widget_ConfirmBox::keyPressEvent(QKeyEvent* event)
{
    // Key_Return is the main key, Key_Enter the one on the keypad.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        Q_EMIT doneRequest(Yes, nullptr);
    // Left unaccepted so the shell sees every key (Escape cancels there).
    event->ignore();
}
