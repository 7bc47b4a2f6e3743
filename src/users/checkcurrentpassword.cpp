/*
 * Shows a masked field with OK and Cancel and passes the typed text on through m_typed, not
 * through a result object. OK moves the text out of the field into m_typed and then emits
 * doneRequest; Cancel empties m_typed before emitting it. The caller therefore reads
 * typedPassword() after the dialog has ended, and a cancelled round yields an empty string.
 */
#include "users/checkcurrentpassword.h"

#include "common/kvlanguage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

enum : int {
    TextOK = 1487,
    TextCancel = 1488,
};

} // namespace

CheckCurrentPassword::CheckCurrentPassword(QWidget* parent)
    : Widget_DialogBase(parent)
{
    setObjectName(QStringLiteral("CheckCurrentPassword"));
    resize(614, 179);

    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout_2"));
    auto* inner = new QVBoxLayout;
    inner->setObjectName(QStringLiteral("verticalLayout"));
    outer->addLayout(inner);

    auto* entryRow = new QHBoxLayout;
    entryRow->setObjectName(QStringLiteral("horizontalLayout"));
    entryRow->setSpacing(5);
    entryRow->setContentsMargins(5, 5, 5, 5);
    auto* label = new QLabel(QStringLiteral("Please enter your current password"), this);
    label->setObjectName(QStringLiteral("label"));
    label->setMinimumWidth(300);
    m_pLineEdit = new QLineEdit(this);
    m_pLineEdit->setObjectName(QStringLiteral("lineEdit"));
    m_pLineEdit->setMinimumWidth(200);
    m_pLineEdit->setEchoMode(QLineEdit::Password);
    m_pLineEdit->setMaxLength(8);
    entryRow->addWidget(label);
    entryRow->addWidget(m_pLineEdit);
    inner->addLayout(entryRow);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->setObjectName(QStringLiteral("horizontalLayout_2"));
    buttonRow->setContentsMargins(20, 20, 15, 20);
    buttonRow->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_pBtnOK = new QPushButton(KVLanguage::text(TextOK), this);
    m_pBtnOK->setObjectName(QStringLiteral("m_pBtnOK"));
    m_pBtnOK->setMinimumWidth(100);
    m_pBtnCancel = new QPushButton(KVLanguage::text(TextCancel), this);
    m_pBtnCancel->setObjectName(QStringLiteral("m_pBtnCancel"));
    m_pBtnCancel->setMinimumWidth(100);
    buttonRow->addWidget(m_pBtnOK);
    buttonRow->addWidget(m_pBtnCancel);
    inner->addLayout(buttonRow);

    connect(m_pBtnOK, &QPushButton::clicked, this, &CheckCurrentPassword::OnBtnOkClicked);
    connect(m_pBtnCancel, &QPushButton::clicked, this, &CheckCurrentPassword::OnBtnCancelClicked);
}

void CheckCurrentPassword::setPasswordLength(int length)
{
    // QLineEdit cuts text it already holds down to a shorter limit, so set the length before
    // anything is typed.
    m_pLineEdit->setMaxLength(length);
}

void CheckCurrentPassword::OnBtnOkClicked()
{
    // The text is copied before the field is cleared, and both happen before the signal, so a
    // directly connected receiver already finds it in m_typed. An empty field is accepted as well
    // and gives an empty string.
    m_typed = m_pLineEdit->text();
    m_pLineEdit->clear();
    Q_EMIT doneRequest(Accept, nullptr);
}

void CheckCurrentPassword::OnBtnCancelClicked()
{
    // Drops a text kept from an earlier OK on the same object.
    m_typed.clear();
    Q_EMIT doneRequest(Cancel, nullptr);
}
