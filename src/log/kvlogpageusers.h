#pragma once

#include <QList>
#include <QMetaObject>
#include <QString>

#include <functional>

class QObject;

// What the log page needs of the users and rights, which live in an area built on top of this
// one: the user list for its user filter, the current user's log right, and word of a change
// of the current user. The users area implements this and installs it; until then the page
// lists no users and allows nothing.
class KVLogPageUsers
{
public:
    struct User
    {
        qint64 id = 0;
        QString name;
    };

    virtual ~KVLogPageUsers() = default;

    static KVLogPageUsers* instance() { return s_instance; }
    // The installer keeps ownership.
    static void install(KVLogPageUsers* users) { s_instance = users; }

    // Every stored user, in the users model's row order.
    virtual QList<User> users() const = 0;
    // The current user may search, back up and view logs.
    virtual bool canLogOP() const = 0;
    // Calls changed, in context, after another user became current.
    virtual QMetaObject::Connection onCurUserChanged(QObject* context, std::function<void()> changed) = 0;

private:
    static inline KVLogPageUsers* s_instance = nullptr;
};
