#pragma once

#include "log/kvlogpageusers.h"

// The log page's view of the users model and the current user's rights, read at every call.
class KVUsersLogPageUsers : public KVLogPageUsers
{
public:
    ~KVUsersLogPageUsers() override;

    QList<User> users() const override;
    bool canLogOP() const override;
    QMetaObject::Connection onCurUserChanged(QObject* context, std::function<void()> changed) override;

    // Hands the one instance to the log page.
    static void install();
};
