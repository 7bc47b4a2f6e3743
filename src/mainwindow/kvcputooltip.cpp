/*
 * Lays out three rows of caption and value about the current user. The constructor sets the
 * captions and leaves the values empty; refresh fills them, so it has to run before the frame is
 * shown and again after the user changes.
 */
#include "mainwindow/kvcputooltip.h"

#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "users/kvuser.h"

#include <QFormLayout>
#include <QLabel>

namespace {

constexpr int TextUserName = 669;
constexpr int TextUserType = 670;
constexpr int TextLastLogin = 671;

} // namespace

// The ToolTip flag makes the frame a window of its own even with a parent, so the parent's edges
// do not clip it.
KvCpuToolTip::KvCpuToolTip(QWidget* parent)
    : QFrame(parent, Qt::ToolTip)
{
    auto* layout = new QFormLayout(this);
    layout->setSpacing(5);
    layout->setContentsMargins(5, 5, 5, 5);
    m_pName = new QLabel(this);
    m_pType = new QLabel(this);
    m_pTime = new QLabel(this);
    m_pTime->setObjectName(QStringLiteral("time"));
    m_pTime->setStyleSheet(QStringLiteral("font-size:11px;"));
    layout->addRow(new QLabel(KVLanguage::text(TextUserName), this), m_pName);
    layout->addRow(new QLabel(KVLanguage::text(TextUserType), this), m_pType);
    layout->addRow(new QLabel(KVLanguage::text(TextLastLogin), this), m_pTime);
}

void KvCpuToolTip::refresh()
{
    // With no current user all three values are emptied, so nothing of an earlier user stays
    // visible.
    const KVUser* user = Model_ServiceLocator::curUser();
    m_pName->setText(user ? user->Name : QString());
    m_pType->setText(user ? user->typeName() : QString());
    m_pTime->setText(user ? user->LastLoginTime : QString());
}

QString KvCpuToolTip::userName() const
{
    return m_pName->text();
}

QString KvCpuToolTip::userType() const
{
    return m_pType->text();
}

QString KvCpuToolTip::loginTime() const
{
    return m_pTime->text();
}
