#pragma once

// What the configuration page tests share around their pages: the client a test case runs
// against, given back with the page's builder, and the super user signed in on it.

#include "pageshot.h"
#include "remoteconfigfixture.h"

#include "remoteconfig/frame/remotesetwidget.h"

#include <memory>

namespace RemoteConfigTest {

// Ends a test case that built the page of `index` on the client it set up: the page's builder
// is taken back, the services and the library are released.
inline void releasePageClient(int index, std::unique_ptr<Model_ServiceLocator>& locator)
{
    RemoteSetWidget::setPageFactory(index, nullptr);
    locator.reset();
    QKVAdapterRelease();
}

// Signs a super user in for a test case; it is the test's to give to signOutAndRelease.
inline KVUser* signInSuperUser()
{
    auto* user = new KVUser;
    user->ID = 1;
    user->Name = QStringLiteral("super");
    user->Type = KVUserType_Super;
    Model_ServiceLocator::setCurUser(user);
    return user;
}

// Ends a test case that signed `user` in: signs it out and deletes it, then releases the
// services and the library.
inline void signOutAndRelease(KVUser* user, std::unique_ptr<Model_ServiceLocator>& locator)
{
    Model_ServiceLocator::setCurUser(nullptr);
    delete user;
    locator.reset();
    QKVAdapterRelease();
}

} // namespace RemoteConfigTest
