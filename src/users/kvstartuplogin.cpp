/*
 * Gets a user logged in at start-up, silently, by dialog or through a newly made account, and
 * reports whether that worked. The users model does the lookups and logins, the settings choose
 * the branch, and two local helpers run the modal dialogs.
 */
#include "users/kvstartuplogin.h"

#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "log/kvlog.h"
#include "users/kvuser.h"
#include "users/kvusersmodel.h"
#include "users/widget_account_addsupper.h"
#include "users/widget_account_login.h"
#include "widgets/dialog_base.h"
#include "widgets/kvdialogactivation.h"

#include <memory>

namespace {

enum : int {
    TextLoginTitle = 880,
    TextFirstSuperUserTitle = 881,
};

bool runLoginDialog()
{
    auto* body = new Widget_Account_Login;
    Dialog_Base dialog(body, KVLanguage::text(TextLoginTitle), nullptr);
    KvDialogActivation::activateWhenShown(&dialog);
    body->setUserNameFocus();
    dialog.setStayOnTop(true);
    return dialog.exec() == Accept;
}

bool runFirstSuperUserDialog()
{
    auto* body = new Widget_Account_AddSupper;
    Dialog_Base dialog(body, KVLanguage::text(TextFirstSuperUserTitle), nullptr);
    KvDialogActivation::activateWhenShown(&dialog);
    body->setUserNameFocus();
    dialog.setStayOnTop(true);
    const bool accepted = dialog.exec() == Accept;
    // Takes over the dialog's result object, which is deleted on return because only its presence
    // matters; an accepted dialog without a result counts as a failure.
    std::unique_ptr<QObject> result(accepted ? dialog.m_pResult : nullptr);
    dialog.m_pResult = nullptr;
    return accepted && result;
}

} // namespace

bool KVStartupLogin::run()
{
    KVUsersModel* users = Model_ServiceLocator::usersModel();
    KVAppSettings* settings = Model_ServiceLocator::appSettings();
    if (!users)
        return false;

    std::unique_ptr<KVUser> superUser(users->superUser());
    if (superUser) {
        const QString autoName = settings->autoLoginUserName.stringValue();
        // A failed automatic login, for example when the stored name no longer exists, falls
        // through to the dialog.
        if (!autoName.isEmpty() && users->loginByName(autoName)) {
            KVLog::writeLoginLog();
            return true;
        }
        return runLoginDialog();
    }

    if (settings->autoCreateSuper.boolValue()) {
        auto* admin = new KVUser;
        admin->Name = QStringLiteral("admin");
        admin->Type = KVUserType_Super;
        // addUser takes the record over and deletes it when refusing it, and a successful login
        // frees the listed one, so admin must not be used afterwards.
        users->addUser(admin);
        return users->login(QStringLiteral("admin"), QString());
    }

    return runFirstSuperUserDialog();
}
