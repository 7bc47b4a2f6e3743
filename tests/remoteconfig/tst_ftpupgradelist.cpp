/*
 * Checks the firmware offer list from both of its sides: reports from recorders arrive through
 * DevMsgDistributor and add, update or remove rows, and Start sends commands to the ticked
 * recorders. The list is a single shared instance, so cleanup() destroys it after each test, and
 * its provider is installed once before the first distributor is made. The last two tests turn to
 * the AutoUpgrade page: what it makes of a Detect answer, and how its settings are stored.
 */
#include "dialoganswerer.h"
#include "pageshot.h"
#include "remoteconfigfixture.h"

#include "devices/devmsgdistributor.h"
#include "platform/adapter/qkvadapterconstants.h"
#include "remoteconfig/pages/autoupgrade.h"
#include "remoteconfig/pages/widget_ftp_upgrade.h"
#include "widgets/dialog_base.h"

#include <QPushButton>
#include <QScreen>
#include <QTableWidget>

// The list of recorders offering new firmware (rows, ticks, starts and progress, when it shows)
// and the automatic-upgrade page's Detect answer.

using namespace RemoteConfigTest;

class tst_FtpUpgradeList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void aRecorderIsListedOnce();
    void rowsMoveUpWhenOneLeaves();
    void startedRowCannotBeUnticked();
    void lastRemovalHidesTheList();
    void finishedReportNeverCreatesTheList();
    void offlineRecorderIsMarkedStartedAndNotAsked();
    void tickedOnlineRecorderIsAskedOnce();
    void recorderAskingToStartIsUpgraded();
    void startNeedsTheConfigurationRight();
    void progressTexts_data();
    void progressTexts();
    void popupWaitsForTheMainWindow();
    void detectAnswers_data();
    void detectAnswers();
    void autoUpgradeRecordRoundTrips();

private:
    std::unique_ptr<KVDevice> offlineDevice(qint64 id);
    void tick(int row);

    std::unique_ptr<Model_ServiceLocator> m_locator;
    std::unique_ptr<DevMsgDistributor> m_distributor;
};

void tst_FtpUpgradeList::initTestCase()
{
    m_locator = setUpClient();
    // Installed before init() makes the first distributor; the tests reach the list through the
    // distributor's calls and not by building it themselves.
    Widget_Ftp_Upgrade::installProvider();
}

void tst_FtpUpgradeList::init()
{
    loadFleet();
    m_distributor = std::make_unique<DevMsgDistributor>();
    KVAdapterControl::clearCalls();
}

void tst_FtpUpgradeList::cleanup()
{
    // The list is shared state. lastRemovalHidesTheList() allows popups earlier in the run, and
    // popupWaitsForTheMainWindow() expects them to be off again, so nothing of it may survive a
    // test.
    Widget_Ftp_Upgrade::destroy();
    m_distributor.reset();
}

std::unique_ptr<KVDevice> tst_FtpUpgradeList::offlineDevice(qint64 id)
{
    auto device = std::make_unique<KVDevice>();
    device->ID = id;
    device->Name = QStringLiteral("Recorder %1").arg(id);
    device->Address = QStringLiteral("10.9.0.%1").arg(id);
    device->Port = quint16(9000 + id);
    // Grants the configuration right, without which Start would refuse the row;
    // startNeedsTheConfigurationRight() clears the same entry to provoke that refusal.
    device->accountRights()[0] = 1;
    return device;
}

void tst_FtpUpgradeList::tick(int row)
{
    // A check state set from code emits the table's change signal just as a click on the box does.
    // The row must exist, since the item is used without a null check.
    Widget_Ftp_Upgrade::instance()->table()->item(row, 0)->setCheckState(Qt::Checked);
}

void tst_FtpUpgradeList::aRecorderIsListedOnce()
{
    auto device = offlineDevice(1);
    m_distributor->addUpgradeDevice(device.get());
    // The same device offered twice must keep its one row instead of getting a second.
    m_distributor->addUpgradeDevice(device.get());
    QTableWidget* table = Widget_Ftp_Upgrade::instance()->table();
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("1"));
    QCOMPARE(table->item(0, 0)->checkState(), Qt::Unchecked);
    QCOMPARE(table->item(0, 1)->text(), device->Name);
    QCOMPARE(table->item(0, 2)->text(), device->Address);
    QCOMPARE(table->item(0, 3)->text(), QStringLiteral("9001"));
    QCOMPARE(table->item(0, 4)->text(), KVLanguage::text(1471));
}

void tst_FtpUpgradeList::rowsMoveUpWhenOneLeaves()
{
    auto first = offlineDevice(1);
    auto second = offlineDevice(2);
    auto third = offlineDevice(3);
    for (KVDevice* d : { first.get(), second.get(), third.get() })
        m_distributor->addUpgradeDevice(d);
    // The last argument reports the upgrade as over, which takes the row out whatever state and
    // percentage say.
    m_distributor->updateUpgrade(first.get(), 0, 0, true);
    Widget_Ftp_Upgrade* list = Widget_Ftp_Upgrade::instance();
    QCOMPARE(list->table()->rowCount(), 2);
    // The rows behind the removed one move up by one, from 1 and 2 to 0 and 1, and rowOf() answers
    // -1 for a device that has left.
    QCOMPARE(list->rowOf(second.get()), 0);
    QCOMPARE(list->rowOf(third.get()), 1);
    QCOMPARE(list->rowOf(first.get()), -1);
    // Progress sent after the removal must land on the moved rows. A list that kept the old row
    // numbers would write the 20% of the second recorder into the row of the third.
    m_distributor->updateUpgrade(second.get(), 1, 20, false);
    m_distributor->updateUpgrade(third.get(), 1, 70, false);
    QCOMPARE(list->table()->item(0, 4)->text(), QStringLiteral("20%"));
    QCOMPARE(list->table()->item(1, 4)->text(), QStringLiteral("70%"));
    QCOMPARE(list->table()->item(0, 1)->text(), second->Name);
    saveShot(Widget_Ftp_Upgrade::shell(), QStringLiteral("h6-upgrade-list.png"));

    auto fourth = offlineDevice(4);
    m_distributor->addUpgradeDevice(fourth.get());
    // The new recorder goes to the end of the shortened list, row 2, and not to row 3, which a
    // count of all recorders ever added would give.
    QCOMPARE(list->rowOf(fourth.get()), 2);
}

void tst_FtpUpgradeList::startedRowCannotBeUnticked()
{
    auto device = offlineDevice(1);
    m_distributor->addUpgradeDevice(device.get());
    Widget_Ftp_Upgrade* list = Widget_Ftp_Upgrade::instance();
    tick(0);
    list->OnClickBtnStart();
    QVERIFY(list->isStarted(device.get()));
    // The list puts the tick back inside the change signal, so the box already reads as checked on
    // the next line.
    list->table()->item(0, 0)->setCheckState(Qt::Unchecked);
    QCOMPARE(list->table()->item(0, 0)->checkState(), Qt::Checked);
}

void tst_FtpUpgradeList::lastRemovalHidesTheList()
{
    // Popups are allowed before the first recorder arrives; otherwise the shell would stay hidden
    // and the visibility checks would say nothing about removals.
    Widget_Ftp_Upgrade::setPopupAllowed(true);
    auto first = offlineDevice(1);
    auto second = offlineDevice(2);
    m_distributor->addUpgradeDevice(first.get());
    m_distributor->addUpgradeDevice(second.get());
    QVERIFY(Widget_Ftp_Upgrade::shell()->isVisible());
    m_distributor->updateUpgrade(first.get(), 0, 0, true);
    QVERIFY(Widget_Ftp_Upgrade::shell()->isVisible());
    m_distributor->updateUpgrade(second.get(), 0, 0, true);
    QVERIFY(!Widget_Ftp_Upgrade::shell()->isVisible());
    // The emptied list is hidden but kept, so a later offer finds the same instance.
    QVERIFY(Widget_Ftp_Upgrade::isCreated());
}

void tst_FtpUpgradeList::finishedReportNeverCreatesTheList()
{
    auto device = offlineDevice(1);
    // A final report with no list present has nothing to remove, and must not bring a list into
    // being just to find that out.
    m_distributor->updateUpgrade(device.get(), 0, 0, true);
    QVERIFY(!Widget_Ftp_Upgrade::isCreated());
    // A report for a recorder not on the list changes nothing.
    auto listed = offlineDevice(2);
    m_distributor->addUpgradeDevice(listed.get());
    // Neither a final report nor a 50% one from the unlisted device may touch the row of the
    // listed one, which keeps its initial text 1471.
    m_distributor->updateUpgrade(device.get(), 0, 0, true);
    m_distributor->updateUpgrade(device.get(), 1, 50, false);
    QCOMPARE(Widget_Ftp_Upgrade::instance()->table()->rowCount(), 1);
    QCOMPARE(Widget_Ftp_Upgrade::instance()->table()->item(0, 4)->text(), KVLanguage::text(1471));
}

void tst_FtpUpgradeList::offlineRecorderIsMarkedStartedAndNotAsked()
{
    auto device = offlineDevice(1);
    m_distributor->addUpgradeDevice(device.get());
    tick(0);
    Widget_Ftp_Upgrade* list = Widget_Ftp_Upgrade::instance();
    list->OnClickBtnStart();
    QVERIFY(list->isStarted(device.get()));
    // The device has no connection, so no command goes out on either press, yet the row counts as
    // started and Start stays usable.
    list->OnClickBtnStart();
    QVERIFY(KVAdapterControl::callsOf("QKVAdapterSimpleCmd").isEmpty());
    QVERIFY(list->startButton()->isEnabled());
}

void tst_FtpUpgradeList::tickedOnlineRecorderIsAskedOnce()
{
    auto device = connectDevice(QStringLiteral("dvr"));
    QVERIFY(device);
    auto unticked = offlineDevice(7);
    m_distributor->addUpgradeDevice(device.get());
    m_distributor->addUpgradeDevice(unticked.get());
    // Connecting may have made calls of its own; they are forgotten here so that the count covers
    // the two presses of Start alone.
    KVAdapterControl::clearCalls();
    tick(0);
    Widget_Ftp_Upgrade* list = Widget_Ftp_Upgrade::instance();
    list->OnClickBtnStart();
    // The row is marked as started by the first press, so the second must not send the command
    // again.
    list->OnClickBtnStart();
    const auto calls = KVAdapterControl::callsOf("QKVAdapterSimpleCmd");
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().handle, device->handle());
    QCOMPARE(calls.first().arguments, (QList<qint64> { 0, 320, 0, 0 }));
    QVERIFY(!list->isStarted(unticked.get()));
}

void tst_FtpUpgradeList::recorderAskingToStartIsUpgraded()
{
    auto waiting = offlineDevice(5);
    m_distributor->addUpgradeDevice(waiting.get());
    auto device = connectDevice(QStringLiteral("dvr"));
    QVERIFY(device);
    KVAdapterControl::clearCalls();
    // One call adds the row, ticks it and starts it. The waiting recorder holds row 0, which is
    // why the new row is looked up with rowOf().
    m_distributor->addAndStartUpgrade(device.get());
    Widget_Ftp_Upgrade* list = Widget_Ftp_Upgrade::instance();
    QVERIFY(list->isStarted(device.get()));
    QCOMPARE(list->table()->item(list->rowOf(device.get()), 0)->checkState(), Qt::Checked);
    QCOMPARE(KVAdapterControl::callsOf("QKVAdapterSimpleCmd").size(), 1);
    // Only the recorder that asked: the one waiting unticked is left alone.
    QVERIFY(!list->isStarted(waiting.get()));
    QVERIFY(list->startButton()->isEnabled());
}

void tst_FtpUpgradeList::startNeedsTheConfigurationRight()
{
    auto device = connectDevice(QStringLiteral("dvr"));
    QVERIFY(device);
    // Without the right the recorder is still listed and can be ticked; the refusal comes at Start
    // and is told in the row's own status cell.
    device->accountRights()[0] = 0;
    m_distributor->addUpgradeDevice(device.get());
    KVAdapterControl::clearCalls();
    tick(0);
    Widget_Ftp_Upgrade* list = Widget_Ftp_Upgrade::instance();
    list->OnClickBtnStart();
    QVERIFY(KVAdapterControl::callsOf("QKVAdapterSimpleCmd").isEmpty());
    QCOMPARE(list->table()->item(0, 4)->text(), KVLanguage::text(1474));
    // Not started: once the account may configure, the same tick starts it.
    QVERIFY(!list->isStarted(device.get()));
    device->accountRights()[0] = 1;
    list->OnClickBtnStart();
    QCOMPARE(KVAdapterControl::callsOf("QKVAdapterSimpleCmd").size(), 1);
}

void tst_FtpUpgradeList::progressTexts_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("percent");
    QTest::addColumn<QString>("shown");
    QTest::newRow("running") << 1 << 42 << QStringLiteral("42%");
    // The low byte of the state decides: 0x101 has the low byte 1 and shows 7% like a plain
    // running state.
    QTest::newRow("running, high byte ignored") << 0x101 << 7 << QStringLiteral("7%");
    // States 0 and 2 share text 645 and state 3 has text 646; the percentage plays no part in
    // these, as the row with 9 shows.
    QTest::newRow("state 0") << 0 << 0 << KVLanguage::text(645);
    QTest::newRow("state 2") << 2 << 100 << KVLanguage::text(645);
    QTest::newRow("state 3") << 3 << 9 << KVLanguage::text(646);
}

void tst_FtpUpgradeList::progressTexts()
{
    QFETCH(int, state);
    QFETCH(int, percent);
    QFETCH(QString, shown);
    auto device = offlineDevice(1);
    m_distributor->addUpgradeDevice(device.get());
    // The final flag is false even for the ended states, so the row stays and its text can be
    // read.
    m_distributor->updateUpgrade(device.get(), state, percent, false);
    QCOMPARE(Widget_Ftp_Upgrade::instance()->table()->item(0, 4)->text(), shown);
}

void tst_FtpUpgradeList::popupWaitsForTheMainWindow()
{
    auto device = offlineDevice(1);
    m_distributor->addUpgradeDevice(device.get());
    QVERIFY(!Widget_Ftp_Upgrade::shell()->isVisible());
    // Granting permission must show the list at once for the recorder already waiting, without
    // another offer arriving.
    Widget_Ftp_Upgrade::setPopupAllowed(true);
    QVERIFY(Widget_Ftp_Upgrade::shell()->isVisible());
    // The whole list lies on the screen, at its right edge.
    const QRect work = Widget_Ftp_Upgrade::shell()->screen()->availableGeometry();
    // The frame geometry counts the window's title bar and borders too, so those must fit into the
    // free screen area as well.
    const QRect placed = Widget_Ftp_Upgrade::shell()->frameGeometry();
    QVERIFY2(work.contains(placed),
        qPrintable(QStringLiteral("%1,%2 %3x%4")
                       .arg(placed.x())
                       .arg(placed.y())
                       .arg(placed.width())
                       .arg(placed.height())));
    // Shown without a loop of its own: the caller carries on at once.
    QVERIFY(!QApplication::activeModalWidget()
        || QApplication::activeModalWidget() == Widget_Ftp_Upgrade::shell());
    // A list that was hidden comes up again as soon as the next recorder is added.
    Widget_Ftp_Upgrade::shell()->hide();
    auto next = offlineDevice(2);
    m_distributor->addUpgradeDevice(next.get());
    QVERIFY(Widget_Ftp_Upgrade::shell()->isVisible());
}

void tst_FtpUpgradeList::detectAnswers_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("listed");
    // Answer 1 alone asks a question, and a yes to it lists the recorder. The other answers just
    // inform, so a yes there adds nothing, and an unknown value such as 9 reads like 0.
    QTest::newRow("offer taken") << 1 << true
                                 << QStringLiteral(
                                        "New firmware update is available ! Do you want to upgrade?")
                                 << true;
    QTest::newRow("offer declined") << 1 << false
                                    << QStringLiteral(
                                           "New firmware update is available ! Do you want to upgrade?")
                                    << false;
    QTest::newRow("upgrading") << 2 << true << QStringLiteral("Remote upgrading...") << false;
    QTest::newRow("latest") << 0 << true << QStringLiteral("The current version is the latest.") << false;
    QTest::newRow("other") << 9 << true << QStringLiteral("The current version is the latest.") << false;
}

void tst_FtpUpgradeList::detectAnswers()
{
    QFETCH(int, answer);
    QFETCH(bool, yes);
    QFETCH(QString, message);
    QFETCH(bool, listed);
    auto device = offlineDevice(3);
    AutoUpgrade page;
    page.setDevice(device.get());
    // The answerer has to exist before the result is shown, because the dialog is answered while
    // showDetectResult() is still running.
    DialogAnswerer answerer(yes);
    page.showDetectResult(answer);
    QCOMPARE(answerer.messages.size(), 1);
    QVERIFY2(answerer.messages.first().contains(message), qPrintable(answerer.messages.first()));
    QCOMPARE(answerer.titles.first(), QStringLiteral("Inform"));
    // isCreated() comes first, so instance() is not touched in the cases where no list was made.
    QCOMPARE(
        Widget_Ftp_Upgrade::isCreated() && Widget_Ftp_Upgrade::instance()->rowOf(device.get()) == 0, listed);
}

void tst_FtpUpgradeList::autoUpgradeRecordRoundTrips()
{
    auto device = connectDevice(QStringLiteral("dvr"));
    QVERIFY(device);
    RemoteDeviceContext context;
    context.handle = device->handle();
    QCOMPARE(QKVAdapterGetDevInfo(context.handle, &context.info, int(sizeof(KVDeviceInfo))), 0);
    // Declared after the device and the context, so the page is destroyed before both of the
    // objects whose pointers it is given.
    AutoUpgrade page;
    page.m_handle = context.handle;
    page.setDeviceContext(&context);
    page.setDevice(device.get());
    page.initPage();
    QCOMPARE(page.loadParams(), 0);
    QCOMPARE(page.modeList()->currentIndex(), 0);
    QVERIFY(page.checkBox()->isChecked());
    pickEntry(page.modeList(), 1);
    page.checkBox()->click();
    QVERIFY(!page.checkBox()->isChecked());
    QCOMPARE(page.saveParams(), 0);
    // The recorder's copy is read back: byte 4 holds the picked mode, 1, and byte 5 the box, 0
    // once the click has cleared it.
    const QByteArray stored = KVAdapterControl::storedParameter(QStringLiteral("dvr"), 556, -1);
    QCOMPARE(stored.size(), 88);
    QCOMPARE(int(stored.at(4)), 1);
    QCOMPARE(int(stored.at(5)), 0);

    KVAdapterControl::clearCalls();
    page.detectButton()->click();
    // The click must also note this page on the device, besides sending the one command checked
    // below.
    QCOMPARE(device->upgradePage.data(), &page);
    const auto calls = KVAdapterControl::callsOf("QKVAdapterSimpleCmd");
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().arguments, (QList<qint64> { 610, 890, 0, 0 }));
}

QTEST_MAIN(tst_FtpUpgradeList)
#include "tst_ftpupgradelist.moc"
