#pragma once

#include "widgets/kvtablemodel.h"

#include <QDeadlineTimer>
#include <QList>
#include <QStringList>

class KVUser;
class KVUserSwitchViews;

// The one place where users log in, switch, and are added, changed and deleted; also the
// table of the user list page. The rows are the current user first, then every user below it
// in the creation tree, depth first: a user sees and manages only itself and what it created.
//
// Row 0 points to the service locator's current user, which the locator owns; the other rows
// are the model's.
class KVUsersModel : public KvTableModel
{
    Q_OBJECT

public:
    enum Column { NumberColumn, NameColumn, TypeColumn };

    explicit KVUsersModel(QObject* parent = nullptr);
    ~KVUsersModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The row under the mouse (-1 none), painted as hovered. The table view writes it
    // directly; this setter also repaints the two rows for views that do not.
    int hoveredRow() const { return m_hoveredRow; }
    void setHoveredRow(int row);

    void reload();

    // A new record of the super user, owned by the caller; null when none is stored.
    KVUser* superUser() const;

    // 0 added (the record becomes the model's last row); -2 refused (duplicate name, a name of
    // spaces only, or a database error): the record has been deleted and must not be used again.
    int addUser(KVUser* user);
    // Writes the record's password (empty: unchanged) and counters to the listed user of the
    // same ID. 0 done; -1 not listed; -2 not written (the listed record stays as it was).
    int modifyUser(KVUser* user);
    // Shows the listed user of that ID as its row is stored now: after a caller's transaction
    // that held a modifyUser was rolled back, the list again shows what is stored.
    void showStoredUser(qint64 id);
    int containsName(const QString& name) const;
    int nameUsedByOther(KVUser* user) const;
    QList<KVUser*> childrenOf(qint64 parentId) const;
    void collectDescendants(QList<KVUser*>& out, qint64 parentId) const;
    // Deletes the listed users and every listed descendant (the given ones first, then their
    // descendants depth first). 0 done; -1 a record is not listed (those before it are
    // deleted); -2 the selection holds the logged-in user or a row or the commit was refused
    // (nothing is deleted).
    int deleteUsers(QList<KVUser*> users);
    int userAt(const QModelIndex& index, KVUser* out) const;
    QStringList userNames() const;
    QList<KVUser*> users() const { return m_users; }

    // Why the last login() returned false.
    enum class LoginFailure {
        None,
        Refused, // wrong name or password, a refused switch or a password not set
        DatabaseUnavailable, // the user table could not be read: nothing is known about the pair
        TooSoon // repeated failures: no login is tried until the delay has passed
    };

    // Verifies the pair and makes that user current. Switching away from another user asks
    // first when views are open and closes them; a refused switch is no login. An account
    // still without a password (the automatically created super user) must be given one of
    // six or more characters first. From the third wrong pair in a row every further attempt
    // waits a growing delay (loginDelayRemaining); a right pair ends the series.
    bool login(const QString& name, const QString& password);
    LoginFailure lastLoginFailure() const { return m_lastLoginFailure; }
    // Milliseconds until login() tries a pair again; 0 when it may now.
    qint64 loginDelayRemaining() const;
    // Ends a series of failed logins (a fresh start).
    void forgetFailedLogins();
    // The start-up's automatic login of the stored name, without password; false when no
    // such user exists or the login did not happen.
    bool loginByName(const QString& name);

    // Not owned; null means no views are ever busy.
    void setSwitchViews(KVUserSwitchViews* views) { m_switchViews = views; }
    KVUserSwitchViews* switchViews() const { return m_switchViews; }

Q_SIGNALS:
    void curUserChangeSingal();

private:
    static constexpr int FailedLoginsBeforeDelay = 3;
    static constexpr int FirstLoginDelayMs = 1000;
    static constexpr int MaximumLoginDelayMs = 30000;

    bool loginFound(KVUser* found, bool passwordWasEmpty);
    void noteFailedLogin();
    bool askNewPassword(KVUser* user);
    int rowOf(qint64 id) const;
    void rebuildRows();
    void releaseRows();

    QList<KVUser*> m_users;
    QStringList m_header;
    bool m_firstRowIsCurrent = false;
    KVUserSwitchViews* m_switchViews = nullptr;
    LoginFailure m_lastLoginFailure = LoginFailure::None;
    int m_failedLogins = 0;
    QDeadlineTimer m_nextLoginAllowed;
};
