#pragma once

#include <QPointer>
#include <QTimer>

#include <QList>
#include <QString>

#include <functional>

class KVUser;
class QDialog;

// The users tests' world: a fresh copy of the factory database beside the settings file, the
// English text table, and a service locator whose first stage made the users model.
namespace UsersTestEnv {

// Call once per test executable, from initTestCase.
bool setUp(QString* error);
// Logs out, empties the user, device and group tables and the logs, resets the settings the
// tests touch.
void reset();

// A user row written through the user table; returns its ID (-1 on failure).
qint64 addUser(const QString& name, const QString& password, int type, qint64 parentId = -1);
// A user row written directly, without a usable password (fast: no hashing).
qint64 addUserRow(const QString& name, int type, qint64 parentId);
// A device with one group channel; returns the device ID and puts the channel ID in channelId.
qint64 addDeviceWithChannel(qint64* channelId);

// The logged-in user's name; empty when nobody is logged in.
QString currentUserName();

int count(const QString& table, const QString& where = QString());
// The device-right flags of a user's row for a device, e.g. {1, 0}; empty without a row.
QList<int> deviceRightRow(qint64 userId, qint64 deviceId);
QList<int> channelRightRow(qint64 userId, qint64 channelId);
// Writes a device-right row directly.
void putDeviceRight(qint64 userId, qint64 deviceId, bool config, bool talk);
qint64 loginTimes(qint64 userId);
// Stores queued log records and counts the system log rows of that type.
int systemLogs(int type);

// While it lives the user table cannot be read: every statement on it fails, as it does when
// the database file is damaged or cannot be reached.
class UserTableUnreadable
{
public:
    UserTableUnreadable();
    ~UserTableUnreadable();
    UserTableUnreadable(const UserTableUnreadable&) = delete;
    UserTableUnreadable& operator=(const UserTableUnreadable&) = delete;
};

// Runs action on the next modal dialog that opens (polling the event loop), once. Actions
// still waiting are dropped by reset(); a caller that may see no dialog drops its own through
// the returned timer.
QPointer<QTimer> onNextModal(std::function<void(QDialog*)> action);

} // namespace UsersTestEnv
