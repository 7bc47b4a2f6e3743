#include "users/kvusersmodel.h"

#include "common/kvdatabase.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "log/kvlog.h"
#include "users/kvuser.h"
#include "users/kvuserswitchviews.h"
#include "users/kvusertable.h"
#include "users/widget_account_setpassword.h"
#include "widgets/dialog_base.h"
#include "widgets/kvdialogactivation.h"
#include "widgets/model_msghelper.h"
#include "widgets/widget_confirmbox.h"

#include <QLoggingCategory>

#include <algorithm>
#include <memory>

Q_LOGGING_CATEGORY(lcUsers, "kv.users")

namespace {

// Texts of the user table and of the switch question.
enum : int {
    TextSwitchWithOpenViews = 540,
    TextNumberColumn = 541,
    TextNameColumn = 542,
    TextTypeColumn = 543,
    TextSwitchTitle = 1622,
};

} // namespace

KVUsersModel::KVUsersModel(QObject* parent)
    : KvTableModel(parent)
{
    reload();
}

KVUsersModel::~KVUsersModel()
{
    releaseRows();
}

void KVUsersModel::releaseRows()
{
    // Row 0 may be the service locator's current user; a record with a Qt parent belongs to
    // that parent.
    for (int row = m_firstRowIsCurrent ? 1 : 0; row < m_users.size(); ++row) {
        if (!m_users.at(row)->parent())
            delete m_users.at(row);
    }
    m_users.clear();
    m_firstRowIsCurrent = false;
}

void KVUsersModel::reload()
{
    beginResetModel();
    rebuildRows();
    endResetModel();
}

void KVUsersModel::rebuildRows()
{
    releaseRows();
    if (KVUser* current = Model_ServiceLocator::curUser()) {
        m_users.append(current);
        m_firstRowIsCurrent = true;
        m_users.append(KVUserTable().getDescendantUsers(current));
    }
    m_header = QStringList { KVLanguage::text(TextNumberColumn), KVLanguage::text(TextNameColumn),
        KVLanguage::text(TextTypeColumn) };
    m_hoveredRow = -1;
}

QModelIndex KVUsersModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || row >= m_users.size() || column < 0 || column >= m_header.size())
        return QModelIndex();
    return createIndex(row, column, m_users.at(row));
}

int KVUsersModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_users.size());
}

int KVUsersModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_header.size());
}

QVariant KVUsersModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_users.size() || index.column() >= m_header.size())
        return QVariant();
    if (role == Qt::BackgroundRole)
        return hoverBackground(index, role);
    const KVUser* user = m_users.at(index.row());
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case NumberColumn:
            return index.row() + 1;
        case NameColumn:
            return user->Name;
        case TypeColumn:
            return user->typeName();
        }
    }
    return QVariant();
}

QVariant KVUsersModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || section < 0 || section >= m_header.size())
        return QVariant();
    return m_header.at(section);
}

void KVUsersModel::setHoveredRow(int row)
{
    if (row == m_hoveredRow)
        return;
    const int previous = m_hoveredRow;
    m_hoveredRow = row;
    for (int changed : { previous, row }) {
        if (changed >= 0 && changed < m_users.size())
            Q_EMIT dataChanged(
                index(changed, 0), index(changed, int(m_header.size()) - 1), { Qt::BackgroundRole });
    }
}

KVUser* KVUsersModel::superUser() const
{
    return KVUserTable().getSuperUser();
}

int KVUsersModel::addUser(KVUser* user)
{
    if (!user)
        return -2;
    // A name of spaces only looks empty in every list and cannot be told apart when logging in.
    const int result = user->Name.trimmed().isEmpty() ? 1 : KVUserTable().addUser(user);
    if (result != 0) {
        qCInfo(lcUsers) << "user not added, result" << result;
        user->setParent(nullptr);
        delete user;
        return -2;
    }
    // The table keeps only the hash; the typed password has no business in memory.
    user->Password.clear();
    if (user->Type != 0)
        KVLog::writeAddUserLog();
    const int row = int(m_users.size());
    beginInsertRows(QModelIndex(), row, row);
    m_users.append(user);
    endInsertRows();
    return 0;
}

int KVUsersModel::rowOf(qint64 id) const
{
    for (int row = 0; row < m_users.size(); ++row) {
        if (m_users.at(row)->ID == id)
            return row;
    }
    return -1;
}

int KVUsersModel::modifyUser(KVUser* user)
{
    if (!user)
        return -1;
    const int row = rowOf(user->ID);
    if (row < 0)
        return -1;
    if (!KVUserTable().updateUser(user)) {
        qCWarning(lcUsers) << "user" << user->ID << "not written";
        return -2;
    }
    KVUser* listed = m_users.at(row);
    *listed = *user;
    listed->Password.clear();
    KVLog::writeModifyUserLog();
    Q_EMIT dataChanged(index(row, 0), index(row, int(m_header.size()) - 1));
    return 0;
}

void KVUsersModel::showStoredUser(qint64 id)
{
    const int row = rowOf(id);
    if (row < 0)
        return;
    const std::unique_ptr<KVUser> stored(KVUserTable().getUserById(id));
    if (!stored)
        return;
    KVUser* listed = m_users.at(row);
    *listed = *stored;
    listed->Password.clear();
    Q_EMIT dataChanged(index(row, 0), index(row, int(m_header.size()) - 1));
}

int KVUsersModel::containsName(const QString& name) const
{
    for (const KVUser* user : m_users) {
        if (user->Name == name)
            return 1;
    }
    return 0;
}

int KVUsersModel::nameUsedByOther(KVUser* user) const
{
    if (!user)
        return 0;
    for (const KVUser* listed : m_users) {
        if (listed->ID != user->ID && listed->Name == user->Name)
            return 1;
    }
    return 0;
}

QList<KVUser*> KVUsersModel::childrenOf(qint64 parentId) const
{
    QList<KVUser*> children;
    for (KVUser* user : m_users) {
        if (user->ParentUserID == parentId)
            children.append(user);
    }
    return children;
}

void KVUsersModel::collectDescendants(QList<KVUser*>& out, qint64 parentId) const
{
    for (KVUser* user : m_users) {
        if (user->ParentUserID == parentId && !out.contains(user)) {
            out.append(user);
            collectDescendants(out, user->ID);
        }
    }
}

int KVUsersModel::deleteUsers(QList<KVUser*> users)
{
    QList<qint64> ids;
    for (const KVUser* user : std::as_const(users))
        ids.append(user ? user->ID : -1);
    for (qint64 id : std::as_const(ids))
        collectDescendants(users, id);

    // The logged-in user's record is the service locator's and its row must stay; a selection
    // that holds it is refused as a whole, before anything is deleted, so that no user loses
    // part of its tree because one record of the selection could not go.
    // (Records after an unlisted one are never reached: the loop below stops there.)
    KVUser* current = Model_ServiceLocator::curUser();
    for (KVUser* user : std::as_const(users)) {
        if (!m_users.contains(user))
            break;
        if (user == current)
            return -2;
    }

    // The listed records up to the first unlisted one go in one transaction: all of them or,
    // when the database refuses a row or the commit, none, so that the list and the tables
    // still agree.
    QList<KVUser*> listed;
    for (KVUser* user : std::as_const(users)) {
        if (!m_users.contains(user))
            break;
        listed.append(user);
    }
    const int result = listed.size() < users.size() ? -1 : 0;
    KVDatabase db;
    if (!db.beginTransaction())
        return -2;
    for (KVUser* user : std::as_const(listed)) {
        if (!KVUserTable().deleteUser(user)) {
            db.rollbackTransaction();
            return -2;
        }
    }
    if (!db.commitTransaction()) {
        db.rollbackTransaction();
        return -2;
    }
    for (KVUser* user : std::as_const(listed)) {
        const int row = int(m_users.indexOf(user));
        beginRemoveRows(QModelIndex(), row, row);
        m_users.removeAt(row);
        endRemoveRows();
        user->setParent(nullptr);
        delete user;
    }
    return result;
}

int KVUsersModel::userAt(const QModelIndex& index, KVUser* out) const
{
    if (!index.isValid() || !out)
        return 0;
    auto* user = static_cast<KVUser*>(index.internalPointer());
    if (!m_users.contains(user))
        return 0;
    *out = *user;
    return 1;
}

QStringList KVUsersModel::userNames() const
{
    QStringList names;
    for (const KVUser* user : m_users)
        names.append(user->Name);
    return names;
}

bool KVUsersModel::login(const QString& name, const QString& password)
{
    if (loginDelayRemaining() > 0) {
        m_lastLoginFailure = LoginFailure::TooSoon;
        return false;
    }
    bool databaseFailed = false;
    KVUser* found = KVUserTable().getUser(name, password, &databaseFailed);
    if (!found) {
        if (databaseFailed) {
            m_lastLoginFailure = LoginFailure::DatabaseUnavailable;
            return false;
        }
        noteFailedLogin();
        m_lastLoginFailure = LoginFailure::Refused;
        return false;
    }
    forgetFailedLogins();
    const bool loggedIn = loginFound(found, password.isEmpty());
    m_lastLoginFailure = loggedIn ? LoginFailure::None : LoginFailure::Refused;
    return loggedIn;
}

bool KVUsersModel::loginByName(const QString& name)
{
    if (name.isEmpty())
        return false;
    KVUser* found = KVUserTable().getUserByName(name);
    if (!found)
        return false;
    // Decided from the stored record, because a password check costs a slow hash on the GUI
    // thread: every login this client completes first gives an account without a password a
    // real one, and a stored password is never emptied again. So only an account that has
    // never logged in can still have the empty password, and only for that one it is checked.
    const bool passwordEmpty = found->LoginTimes == 0
        && std::unique_ptr<KVUser>(KVUserTable().getUser(name, QString())) != nullptr;
    return loginFound(found, passwordEmpty);
}

void KVUsersModel::noteFailedLogin()
{
    ++m_failedLogins;
    if (m_failedLogins < FailedLoginsBeforeDelay)
        return;
    // Each further failure doubles the wait, up to half a minute: guessing gets slow, while a
    // user who mistyped a few times waits only a moment. The dialogs refuse until it passes;
    // nothing sleeps on the GUI thread.
    const int doublings = std::min(m_failedLogins - FailedLoginsBeforeDelay, 5);
    const qint64 delay = std::min<qint64>(qint64(FirstLoginDelayMs) << doublings, MaximumLoginDelayMs);
    m_nextLoginAllowed.setRemainingTime(delay);
    if (m_failedLogins == FailedLoginsBeforeDelay)
        qCWarning(lcUsers) << "several failed logins in a row; further attempts are slowed down";
}

void KVUsersModel::forgetFailedLogins()
{
    m_failedLogins = 0;
    m_nextLoginAllowed.setRemainingTime(0);
}

qint64 KVUsersModel::loginDelayRemaining() const
{
    return m_nextLoginAllowed.remainingTime();
}

bool KVUsersModel::loginFound(KVUser* found, bool passwordWasEmpty)
{
    std::unique_ptr<KVUser> candidate(found);
    candidate->Password.clear();

    // Nobody gets in through an empty password: the account is given a real one first.
    if (passwordWasEmpty && !askNewPassword(candidate.get()))
        return false;

    KVUser* current = Model_ServiceLocator::curUser();
    if (current && current->Name == candidate->Name) {
        candidate->recordLogin();
        current->LoginTimes = candidate->LoginTimes;
        current->LastLoginTime = candidate->LastLoginTime;
        Q_EMIT curUserChangeSingal();
        return true;
    }

    const bool busy = current && m_switchViews && m_switchViews->hasBusyGroups();
    if (busy) {
        auto* question = new Widget_ConfirmBox(KVLanguage::text(TextSwitchWithOpenViews));
        Dialog_Base dialog(question, KVLanguage::text(TextSwitchTitle), nullptr);
        KvDialogActivation::activateWhenShown(&dialog);
        if (dialog.exec() != Yes)
            return false;
    }

    if (!candidate->recordLogin())
        qCWarning(lcUsers) << "login of user" << candidate->ID << "not counted";
    if (current) {
        // Booked for the user who is leaving, while it is still current.
        KVLog::writeLogoutLog();
        if (busy)
            m_switchViews->closeBusyGroupViews();
    }

    beginResetModel();
    // Row 0 points to the record the locator is about to delete: drop the rows first.
    releaseRows();
    Model_ServiceLocator::setCurUser(candidate.release());
    rebuildRows();
    endResetModel();
    Q_EMIT curUserChangeSingal();
    return true;
}

bool KVUsersModel::askNewPassword(KVUser* user)
{
    auto* body = new Widget_Account_SetPassword(user->Name);
    Dialog_Base dialog(body, KVLanguage::text(Widget_Account_SetPassword::TitleText), nullptr);
    dialog.setStayOnTop(true);
    KvDialogActivation::activateWhenShown(&dialog);
    body->setPasswordFocus();
    if (dialog.exec() != Accept)
        return false;
    user->Password = body->password();
    const bool written = KVUserTable().updateUser(user);
    user->Password.clear();
    if (!written) {
        qCWarning(lcUsers) << "new password of user" << user->ID << "not written";
        if (Model_MsgHelper* helper = Model_MsgHelper::instance())
            helper->showMessage(KVLanguage::text(Widget_Account_SetPassword::NotSavedText));
        return false;
    }
    return true;
}
