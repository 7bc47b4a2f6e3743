// Automatic login decides from the stored account whether a password must be set first, so
// that an account which has one costs no slow password check at start-up.

#include "common/kvdatabase.h"
#include "common/model_servicelocator.h"
#include "users/kvusersmodel.h"
#include "users/widget_account_setpassword.h"
#include "userstestenv.h"
#include "widgets/dialog_base.h"

#include <QDialog>
#include <QSqlQuery>
#include <QTest>

using namespace UsersTestEnv;

class tst_AutoLoginRecord : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void newPasswordIsAskedByTheRecord_data();
    void newPasswordIsAskedByTheRecord();
};

void tst_AutoLoginRecord::initTestCase()
{
    QString error;
    QVERIFY2(setUp(&error), qPrintable(error));
}

void tst_AutoLoginRecord::init()
{
    reset();
}

void tst_AutoLoginRecord::newPasswordIsAskedByTheRecord_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("timesBefore");
    QTest::addColumn<bool>("asked");

    QTest::newRow("never logged in, no password") << QString() << 0 << true;
    QTest::newRow("never logged in, a password") << QStringLiteral("secret12") << 0 << false;
    QTest::newRow("logged in before, a password") << QStringLiteral("secret12") << 4 << false;
    // Every login of this client gives a passwordless account a password first and a stored
    // password is never emptied, so the count alone decides; the stored value is not checked.
    QTest::newRow("logged in before, decided by the count") << QString() << 4 << false;
}

void tst_AutoLoginRecord::newPasswordIsAskedByTheRecord()
{
    QFETCH(QString, password);
    QFETCH(int, timesBefore);
    QFETCH(bool, asked);

    const qint64 id = addUser(QStringLiteral("admin"), password, 0);
    QVERIFY(id > 0);
    {
        KVDatabase db;
        QSqlQuery query(db);
        query.prepare(QStringLiteral("UPDATE TUser SET LoginTimes = ? WHERE ID = ?"));
        query.addBindValue(timesBefore);
        query.addBindValue(id);
        QVERIFY(query.exec());
    }

    bool dialogShown = false;
    QPointer<QTimer> waiting = onNextModal([&dialogShown](QDialog* dialog) {
        dialogShown
            = qobject_cast<Widget_Account_SetPassword*>(static_cast<Dialog_Base*>(dialog)->bodyWidget());
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    const bool loggedIn = Model_ServiceLocator::usersModel()->loginByName(QStringLiteral("admin"));
    delete waiting.data();

    QCOMPARE(dialogShown, asked);
    // Cancelling the new password keeps the account out.
    QCOMPARE(loggedIn, !asked);
    QCOMPARE(currentUserName(), asked ? QString() : QStringLiteral("admin"));
    QCOMPARE(loginTimes(id), qint64(timesBefore + (asked ? 0 : 1)));
}

QTEST_MAIN(tst_AutoLoginRecord)
#include "tst_autologinrecord.moc"
