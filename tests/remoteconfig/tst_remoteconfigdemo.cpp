/*
 * Runs one data row for each recorder listed in the fleet file: it logs in, opens the dialog,
 * clicks through the categories and pages, closes the dialog and looks for previews still running.
 * The file is loaded into the adapter and also parsed here, since the test needs each recorder's
 * address and account to connect. That happens in initTestCase(), which Qt Test runs before the
 * data function that reads the list. The connection has to outlive the dialog, which works on it.
 */
#include "remoteconfigfixture.h"

#include "remoteconfig/frame/listtreewidget.h"
#include "remoteconfig/frame/placeholderpage.h"
#include "remoteconfig/frame/remoteconfigdialogbase.h"
#include "remoteconfig/frame/remotesetwidget.h"
#include "remoteconfig/remoteconfigpages.h"
#include "widgets/dialog_titlebar.h"

#include <QPointer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>

using namespace RemoteConfigTest;

// The dialog against every recorder of the demo fleet, with the pages the program installs: it
// opens with the pages the recorder's profile allows, every category opens, every page is a real
// one and loads from the recorder, and closing leaves no preview running.
class tst_RemoteConfigDemo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void everyRecorderOpensEveryPage_data();
    void everyRecorderOpensEveryPage();

private:
    // Users handed to the locator; whatever it has not freed goes at the end.
    KVUser* keep(KVUser* user)
    {
        m_users.append(user);
        return user;
    }
    // A QPointer turns null when its user is deleted elsewhere, so the final delete cannot free
    // one twice.
    QList<QPointer<KVUser>> m_users;
    std::unique_ptr<Model_ServiceLocator> m_locator;
    QJsonArray m_fleet;
};

void tst_RemoteConfigDemo::initTestCase()
{
    m_locator = setUpClient();
    installRemoteConfigPages();
    auto* user = keep(new KVUser);
    user->ID = 1;
    user->Name = QStringLiteral("super");
    user->Type = KVUserType_Super;
    Model_ServiceLocator::setCurUser(user);
    const QString path = KvTest::programFolder() + QStringLiteral("/kvfleet.json");
    QString error;
    QVERIFY2(KVAdapterControl::loadFleet(path, &error), qPrintable(error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    m_fleet = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("recorders")).toArray();
    // An empty list would leave the main test without data rows and so without anything checked.
    QVERIFY(!m_fleet.isEmpty());
}

void tst_RemoteConfigDemo::cleanupTestCase()
{
    // Cleared before the users are deleted, so the locator is not left with a pointer to a freed
    // one.
    Model_ServiceLocator::setCurUser(nullptr);
    for (const QPointer<KVUser>& user : std::as_const(m_users))
        delete user.data();
    m_locator.reset();
    QKVAdapterRelease();
}

void tst_RemoteConfigDemo::everyRecorderOpensEveryPage_data()
{
    QTest::addColumn<int>("entry");
    // The row is named after the recorder's id for the test log, but carries only the index into
    // the list.
    for (int i = 0; i < m_fleet.size(); ++i)
        QTest::newRow(qPrintable(m_fleet.at(i).toObject().value(QStringLiteral("id")).toString())) << i;
}

void tst_RemoteConfigDemo::everyRecorderOpensEveryPage()
{
    QFETCH(int, entry);
    const QJsonObject recorder = m_fleet.at(entry).toObject();
    const QString id = recorder.value(QStringLiteral("id")).toString();
    const QJsonObject account = recorder.value(QStringLiteral("accounts")).toArray().first().toObject();
    KVDevice device;
    device.Address = recorder.value(QStringLiteral("address")).toString();
    device.Port = quint16(recorder.value(QStringLiteral("port")).toInt());
    device.User = account.value(QStringLiteral("user")).toString();
    // Going through QVariant accepts a password written in the JSON as a number as well as a
    // string; toString() on a JSON number would give an empty string.
    device.Password = account.value(QStringLiteral("password")).toVariant().toString();
    device.openConnection();
    // Login completes in the background, so the test waits up to five seconds for the status.
    QTRY_COMPARE_WITH_TIMEOUT(device.status(), DEV_LOGIN, 5000);
    // Only the low four bits count as the kind: a byte of 0x13 gives 3.
    const int kind = KVAdapterControl::deviceInfo(id).at(5) & 0x0F;
    if (kind == 3) {
        // Cameras on every channel of an NVR, so that its channel pages open.
        for (int channel = 0; channel < int(device.ChannelNum); ++channel)
            KVAdapterControl::setChannelState(id, channel, 2, 0, 0xFFFFFFFFu);
        // The new states have to reach the device's own table before the dialog is built on it.
        // The table and entry are tested first, as either may not exist yet.
        QTRY_VERIFY(
            device.hasStatusTable() && device.statusEntry(0) && device.statusEntry(0)->connectionState == 2);
    }
    {
        // The enclosing block destroys the dialog before the previews are counted and the device
        // is closed.
        RemoteConfigDialogBase dialog(&device);
        QVERIFY(dialog.isUsable());
        RemoteSetWidget* frame = dialog.body();
        QVERIFY(frame->shownPageIndex() >= 0);
        dialog.show();
        ListTreeWidget* list = frame->listTree();
        for (int category = 0; category < ListTreeWidget::CategoryCount; ++category) {
            // isHidden() looks at the button's own state, so one inside a hidden parent still
            // counts as available. Categories already checked are not clicked again.
            QPushButton* button = list->categoryButton(category);
            if (!button->isHidden() && !button->isChecked())
                button->click();
        }
        int opened = 0;
        for (int index = 0; index < RemoteConfigPageCount; ++index) {
            QPushButton* button = frame->pageButton(index);
            if (!button || button->isHidden())
                continue;
            button->click();
            QCOMPARE(frame->shownPageIndex(), index);
            ParamDlg* page = frame->page(index);
            const QByteArray name = button->text().toUtf8();
            QVERIFY2(!qobject_cast<PlaceholderPage*>(page), name.constData());
            // Checked straight after the click without waiting, so the page must have finished
            // loading by the time click() returns.
            QVERIFY2(!frame->isLoadPending(index), name.constData());
            QVERIFY(page->isVisible());
            ++opened;
        }
        // Without a minimum, a recorder with every button hidden would pass the loop with nothing
        // tested.
        QVERIFY(opened >= 15);
        frame->pageButton(General)->click();
        // A picture of the dialog for a look by eye, where one is asked for.
        const QString shots = qEnvironmentVariable("KV_SHOTS_DIR");
        if (!shots.isEmpty())
            dialog.grab().save(QDir(shots).filePath(QStringLiteral("remoteconfig-%1.png").arg(id)));
        // The dialog is closed but not yet destroyed, so its pages can still be asked about their
        // previews.
        dialog.titleBar()->closeRequest();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        for (int index = 0; index < RemoteConfigPageCount; ++index) {
            // A page that was never opened may have no widget.
            if (frame->page(index))
                QVERIFY(!frame->page(index)->previewRunning());
        }
    }
    QCOMPARE(KVAdapterControl::livePreviewCount(), 0);
    device.closeConnection(true);
}

QTEST_MAIN(tst_RemoteConfigDemo)
#include "tst_remoteconfigdemo.moc"
