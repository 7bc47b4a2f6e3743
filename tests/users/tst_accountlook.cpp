#include "common/model_servicelocator.h"
#include "users/kvuser.h"
#include "users/kvusersmodel.h"
#include "users/kvusertable.h"
#include "users/widget_account_add.h"
#include "users/widget_account_lock.h"
#include "users/widget_accountmanagement.h"
#include "userstestenv.h"
#include "widgets/dialog_base.h"
#include "widgets/kvcombobox.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace UsersTestEnv;

// How the user dialogs and the user list page look and come up: the kit's combo box, the
// pictures on the list page's buttons, the lock dialog in front of everything.
class tst_AccountLook : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void userTypeBoxIsTheKitsComboBox();
    void listPageButtonsShowPictures_data();
    void listPageButtonsShowPictures();
    void lockDialogComesUpActive();

private:
    void logIn(qint64 id);
    qint64 m_super = -1;
};

void tst_AccountLook::initTestCase()
{
    QString error;
    QVERIFY2(setUp(&error), qPrintable(error));
}

void tst_AccountLook::init()
{
    reset();
    m_super = addUser(QStringLiteral("root"), QStringLiteral("rootpass"), KVUserType_Super);
    QVERIFY(m_super > 0);
}

void tst_AccountLook::logIn(qint64 id)
{
    Model_ServiceLocator::setCurUser(KVUserTable().getUserById(id));
    Model_ServiceLocator::usersModel()->reload();
    Q_EMIT Model_ServiceLocator::usersModel()->curUserChangeSingal();
}

void tst_AccountLook::userTypeBoxIsTheKitsComboBox()
{
    logIn(m_super);
    Widget_Account_Add dialog(nullptr);
    auto* box = dialog.findChild<QComboBox*>(QStringLiteral("m_pCbUserType"));
    QVERIFY(box);
    // The kit's box drops down a styled list of at most ten rows, like every other combo box.
    QVERIFY(qobject_cast<KvComboBox*>(box));
    QCOMPARE(box->maxVisibleItems(), 10);
    QVERIFY(box->count() > 0);
}

void tst_AccountLook::listPageButtonsShowPictures_data()
{
    QTest::addColumn<int>("index");
    QTest::newRow("add") << 0;
    QTest::newRow("modify") << 1;
    QTest::newRow("delete") << 2;
}

void tst_AccountLook::listPageButtonsShowPictures()
{
    QFETCH(int, index);
    logIn(m_super);
    Widget_AccountManagement page;
    // Add, Modify, Delete in form order.
    QPushButton* button = page.findChildren<QPushButton*>().value(index);
    QVERIFY(button);
    QVERIFY(!button->icon().pixmap(button->iconSize()).isNull());
}

void tst_AccountLook::lockDialogComesUpActive()
{
    logIn(m_super);
    // Another window of the client is in front when the screen is locked.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));

    bool activeWhenShown = false;
    onNextModal([&activeWhenShown](QDialog* dialog) {
        activeWhenShown = QTest::qWaitFor([dialog] { return QApplication::activeWindow() == dialog; }, 5000);
        QWidget* body = static_cast<Dialog_Base*>(dialog)->bodyWidget();
        auto* password = body->findChild<QLineEdit*>();
        password->setText(QStringLiteral("rootpass"));
        QTest::keyClick(password, Qt::Key_Return);
    });
    Widget_Account_Lock::lockScreen(&other);
    QVERIFY(activeWhenShown);
}

QTEST_MAIN(tst_AccountLook)
#include "tst_accountlook.moc"
