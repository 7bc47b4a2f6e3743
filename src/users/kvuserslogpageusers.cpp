/*
 * Feeds the log page with the listed users, the canLogOP right and notice of user changes. Without
 * a users model the list and the connection are empty; without a rights object the right is
 * denied.
 */
#include "users/kvuserslogpageusers.h"

#include "common/model_servicelocator.h"
#include "users/kvcuruserright.h"
#include "users/kvuser.h"
#include "users/kvusersmodel.h"

KVUsersLogPageUsers::~KVUsersLogPageUsers()
{
    // Uninstalls itself only while still installed, so a successor stays in place.
    if (KVLogPageUsers::instance() == this)
        KVLogPageUsers::install(nullptr);
}

QList<KVLogPageUsers::User> KVUsersLogPageUsers::users() const
{
    QList<User> result;
    KVUsersModel* model = Model_ServiceLocator::usersModel();
    if (!model)
        return result;
    const QList<KVUser*> users = model->users();
    for (const KVUser* user : users) {
        if (user)
            result.append({ user->ID, user->Name });
    }
    return result;
}

bool KVUsersLogPageUsers::canLogOP() const
{
    const KVCurUserRight* right = Model_ServiceLocator::curUserRight();
    return right && right->canLogOP();
}

QMetaObject::Connection KVUsersLogPageUsers::onCurUserChanged(QObject* context, std::function<void()> changed)
{
    KVUsersModel* model = Model_ServiceLocator::usersModel();
    if (!model)
        return {};
    // Qt drops the connection when context is destroyed, so changed is not called after that.
    return QObject::connect(model, &KVUsersModel::curUserChangeSingal, context, std::move(changed));
}

void KVUsersLogPageUsers::install()
{
    static KVUsersLogPageUsers users;
    KVLogPageUsers::install(&users);
}
