#pragma once

#include <QList>
#include <QObject>
#include <QString>

class KVChannelRight;
class KVDeviceRight;

// Level of a client user. The super user passes every right check and has no right rows.
enum KVUserType : quint8 {
    KVUserType_Super = 0,
    KVUserType_Administrator = 1,
    KVUserType_Operator = 2,
};

// One client user, a TUser row. A plain value holder passed between the user table, the user
// model, the current user's rights and the account dialogs.
//
// Password: the password as the user typed it, on its way into the user table (add, change).
// The table stores only a salted hash and never hands it back, so a record read from the
// database carries an empty Password, and an empty Password given to an update means
// "leave the stored password as it is".
class KVUser : public QObject
{
    Q_OBJECT
public:
    explicit KVUser(QObject* parent = nullptr);
    // Copies every field; the copy has no parent.
    KVUser(const KVUser& other);
    // Copies every field, not the parent.
    KVUser& operator=(const KVUser& other);
    ~KVUser() override;

    // Verifies the pair against the user table; on success counts the login (LoginTimes + 1,
    // LastLoginTime now) in the row and returns the new record, owned by the caller.
    static KVUser* authenticate(const QString& name, const QString& password);

    // Counts one login in the record and writes the counters to the user's row. Returns
    // whether the row was written.
    bool recordLogin();

    // The creator of this user read from the table, owned by the caller; null when none.
    KVUser* parentUser() const;

    QList<KVChannelRight*> channelRights() const;
    QList<KVDeviceRight*> deviceRights() const;
    bool saveChannelRights(const QList<KVChannelRight*>& rights) const;
    bool saveDeviceRights(const QList<KVDeviceRight*>& rights) const;

    // Fixed English names of the levels (not language-file texts), following the
    // "function-customize/two_level_permission" setting at every call.
    QString typeName() const;
    static QString typeName(int type, bool twoLevelPermission);

    // The format of LastLoginTime.
    static QString loginTimeFormat();

    qint64 ID = 0;
    QString Name;
    QString Password;
    quint8 Type = KVUserType_Operator;
    qint64 ParentUserID = -1;
    qint64 LoginTimes = 0;
    QString LastLoginTime;
};
