/*
 * Drives the remote configuration dialog over scripted pages and an emulated device, and checks
 * the offered pages, the opening page, the status texts, the button states and the dirty flags.
 * Device bytes and kinds are set first, because openDialog() connects the device and builds the
 * frame from what it reports. Pages come from factories registered per page index on
 * RemoteSetWidget, so init() installs them and cleanup() takes them away again. Dirty flags live
 * in the global paramTrackingState(), beside the frame's own buttons. Expected texts are put
 * together from numbered language entries, so a check names the parts of a message and not its
 * wording.
 */
#include "remoteconfigfixture.h"

#include "remoteconfig/frame/listtreewidget.h"
#include "remoteconfig/frame/remoteconfigdialogbase.h"
#include "remoteconfig/frame/remotesetwidget.h"
#include "remoteconfig/nvrpages/ipcamera.h"

#include "widgets/dialog_titlebar.h"

#include <QLabel>
#include <QPointer>

#include <QPushButton>
#include <QStackedWidget>
#include <cstring>

using namespace RemoteConfigTest;
using ByteList = QList<QPair<int, int>>;

// The remote configuration dialog against the stand-in: which pages a device offers and opens
// on, the gate of the newer recorders' pages, and the load, apply and apply-all cycle.
class tst_RemoteConfigFrame : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void pageTable_data();
    void pageTable();
    void kestrinShowsAutoUpgradeInsteadOfCloud();
    void unknownKindIsHandledAsKindZero();
    void newerRecorderPagesNeedACapableChannel();
    void ipCameraButtonOpensThePage_data();
    void ipCameraButtonOpensThePage();

    void shownPageIsLoadedOnceAndRetriedAfterAFailure();
    void applyReportsItsOutcome_data();
    void applyReportsItsOutcome();
    void applyAllSavesEveryDirtyPage();
    void confirmationClearsTheAppliedPageOnly();
    void noConfigurationRightSendsNothing();
    void refusedRecordIsReportedAndNotStored();
    void refreshReloadsTheShownPage();
    void previewFollowsTheShownPage();
    void closingStopsPreviewsAndTests();

    void unreadableDeviceInformationOpensNoDialog();
    void openingRechecksTheUsersRight();
    void contextForgetsThePassword();

private:
    // Users handed to the locator; whatever it has not freed goes at the end.
    KVUser* keep(KVUser* user)
    {
        m_users.append(user);
        return user;
    }
    // QPointer turns null when the user is deleted elsewhere, so the delete in cleanupTestCase()
    // is then a harmless no-op and not a second delete.
    QList<QPointer<KVUser>> m_users;
    std::unique_ptr<RemoteConfigDialogBase> openDialog(const QString& id);
    std::unique_ptr<Model_ServiceLocator> m_locator;
    // Dialogs are given a raw pointer to this device. They are locals of the test functions, so
    // they are gone before cleanup() resets it.
    std::unique_ptr<KVDevice> m_device;
    // Pages made by the factories of init() in the current test, not owned here. The pointers may
    // dangle once a dialog is gone, so the tests ask just whether the list is empty. Pages from a
    // test's own factory are not entered.
    QList<ScriptedPage*> m_built;
};

void tst_RemoteConfigFrame::initTestCase()
{
    m_locator = setUpClient();
    auto* user = keep(new KVUser);
    user->ID = 1;
    user->Name = QStringLiteral("super");
    user->Type = KVUserType_Super;
    Model_ServiceLocator::setCurUser(user);
}

void tst_RemoteConfigFrame::cleanupTestCase()
{
    // The current user is cleared before the users are deleted, so the locator is not left
    // pointing at a deleted one.
    Model_ServiceLocator::setCurUser(nullptr);
    for (const QPointer<KVUser>& user : std::as_const(m_users))
        delete user.data();
    m_locator.reset();
    QKVAdapterRelease();
}

void tst_RemoteConfigFrame::init()
{
    loadFleet();
    Model_ServiceLocator::appSettings()->isKestrin = false;
    m_built.clear();
    // Every page of these tests is scripted, so the cycle is seen without device records.
    for (int index = 0; index < RemoteConfigPageCount; ++index) {
        // index is captured by value because the factory runs long after the loop variable is
        // gone. It also makes the page title: General is index 22, which is why later tests expect
        // "Page22" in the status text.
        RemoteSetWidget::setPageFactory(index, [this, index](RemoteSetWidget* frame) {
            auto* page = new ScriptedPage(frame, QStringLiteral("Page%1").arg(index));
            m_built.append(page);
            return page;
        });
    }
}

void tst_RemoteConfigFrame::cleanup()
{
    // The factories capture this test object and must not outlive it. A null factory also removes
    // what a single test registered for itself.
    for (int index = 0; index < RemoteConfigPageCount; ++index)
        RemoteSetWidget::setPageFactory(index, nullptr);
    // The device is null when connecting failed or the test ended before it.
    if (m_device)
        m_device->closeConnection(true);
    m_device.reset();
    // Reset here as well as in init(), because a failing check returns from the test function at
    // once and would skip a reset placed at its end.
    Model_ServiceLocator::appSettings()->isKestrin = false;
}

// Connects the device, keeps it in m_device and builds the dialog on it. Returns null when
// connecting fails, so callers check the result before they touch body(). The short confirm
// interval lets the delayed "applied" text arrive well within a QTRY wait.
std::unique_ptr<RemoteConfigDialogBase> tst_RemoteConfigFrame::openDialog(const QString& id)
{
    m_device = connectDevice(id);
    if (!m_device)
        return nullptr;
    auto dialog = std::make_unique<RemoteConfigDialogBase>(m_device.get());
    dialog->body()->setConfirmInterval(5);
    return dialog;
}

namespace {

// A page without a button counts as not offered. isHidden() looks at the button's own state,
// whereas isVisible() would also be false whenever a parent window is not shown.
bool offered(RemoteSetWidget* frame, int index)
{
    return frame->pageButton(index) && !frame->pageButton(index)->isHidden();
}

// The cast is unchecked, so use it just for indexes whose factory builds a ScriptedPage. The page
// must have been shown before, since pages are built when they are first opened.
ScriptedPage* scripted(RemoteSetWidget* frame, int index)
{
    return static_cast<ScriptedPage*>(frame->page(index));
}

QString t(int number)
{
    return KVLanguage::text(number);
}

} // namespace

// Each row gives a device kind, the information bytes to change as offset and value pairs, the
// page the dialog must open on, and samples of pages that must and must not be offered. The two
// lists are not exhaustive; a page in neither is simply not checked.
void tst_RemoteConfigFrame::pageTable_data()
{
    QTest::addColumn<QString>("recorder");
    QTest::addColumn<int>("kind");
    QTest::addColumn<ByteList>("bytes");
    QTest::addColumn<int>("opening");
    QTest::addColumn<QList<int>>("shown");
    QTest::addColumn<QList<int>>("hidden");
    using B = QList<QPair<int, int>>;
    // Byte 244 decides both the button and the opening page for kind 0: with 1 the dialog opens on
    // IPCamera, with 0 that button is missing and it opens on Live.
    QTest::newRow("kind 0, IP channels 1")
        << "dvr" << 0 << B { { 244, 1 } } << int(IPCamera)
        << QList<int> { IPCamera, Live, Schedule, SubStream, Mobile, PIZ, VideoStream }
        << QList<int> { ImageControl, MobileStream, LensSwitch };
    QTest::newRow("kind 0, no IP channels")
        << "dvr" << 0 << B { { 244, 0 } } << int(Live) << QList<int> { Live, PrivacyZone, Alarm }
        << QList<int> { IPCamera, ImageControl };
    QTest::newRow("kind 4") << "newer" << 4 << B {} << int(Live)
                            << QList<int> { ImageControl, Live, SubStream, LensSwitch }
                            << QList<int> { IPCamera, Schedule, Mobile, VideoStream };
    QTest::newRow("kind 3") << "nvr" << 3 << B {} << int(IPCamera)
                            << QList<int> { IPCamera, ImageControl, Schedule, MobileStream, LensSwitch }
                            << QList<int> { PIZ, Mobile, VideoStream };
    QTest::newRow("no analytics") << "dvr" << 0 << B { { 230, 0 } } << int(Live) << QList<int> {}
                                  << QList<int> { PEA, AVD, OSC, AnalysisSchedule };
    // Bit 0x40 of byte 230 is the one pageTable() also uses to work out whether category 7 must be
    // visible.
    QTest::newRow("analytics") << "dvr" << 0 << B { { 230, 0x40 }, { 234, 2 } } << int(Live)
                               << QList<int> { PEA, AVD, OSC, AnalysisSchedule } << QList<int> {};
    QTest::newRow("no alarm inputs") << "dvr" << 0 << B { { 168, 0 } } << int(Live) << QList<int> { Motion }
                                     << QList<int> { Alarm };
    // The value 0x01 has no bit in common with 0x40, so this row expects the analytics category to
    // be hidden as well as the Maintain page.
    QTest::newRow("no maintenance") << "dvr" << 0 << B { { 230, 0x01 } } << int(Live) << QList<int> {}
                                    << QList<int> { Maintain };
    QTest::newRow("no mobile access")
        << "dvr" << 0 << B { { 223, 1 } } << int(Live) << QList<int> {} << QList<int> { Mobile };
}

void tst_RemoteConfigFrame::pageTable()
{
    QFETCH(QString, recorder);
    QFETCH(int, kind);
    QFETCH(ByteList, bytes);
    QFETCH(int, opening);
    QFETCH(QList<int>, shown);
    QFETCH(QList<int>, hidden);
    // Kind and bytes have to be in place before openDialog(), as the frame chooses its pages while
    // it is being built.
    setKind(recorder, kind);
    for (const auto& [offset, value] : bytes)
        KVAdapterControl::setDeviceInfoByte(recorder, offset, quint8(value));
    // Gives all four channels connection state 2 and every capability bit, so the opening page of
    // a kind 3 device is not held back by the channel check that
    // newerRecorderPagesNeedACapableChannel() covers.
    if (kind == 3) {
        for (int channel = 0; channel < 4; ++channel)
            KVAdapterControl::setChannelState(recorder, channel, 2, 0, 0xFFFFFFFF);
    }
    auto dialog = openDialog(recorder);
    QVERIFY(dialog && dialog->isUsable());
    RemoteSetWidget* frame = dialog->body();
    // The index is -1 as long as no page is shown; the wait leaves room for the opening page to be
    // chosen from the event loop.
    QTRY_VERIFY(frame->shownPageIndex() >= 0);
    QCOMPARE(frame->shownPageIndex(), opening);
    for (int index : shown)
        QVERIFY2(offered(frame, index), qPrintable(QStringLiteral("page %1 not offered").arg(index)));
    for (int index : hidden)
        QVERIFY2(!offered(frame, index), qPrintable(QStringLiteral("page %1 offered").arg(index)));
    // Derived from the row's own bytes: { 230, 0x40 } gives true, while { 230, 0x01 } or a row
    // without byte 230 gives false.
    const bool analytics
        = std::any_of(bytes.begin(), bytes.end(), [](auto b) { return b.first == 230 && (b.second & 0x40); });
    QCOMPARE(frame->listTree()->categoryButton(7)->isHidden(), !analytics);
    // The load message is entry 644, the button's text, then 645 for success. A failed load ends
    // with 646 in its place.
    QCOMPARE(frame->statusLabel()->text(),
        t(644) + QLatin1Char(' ') + frame->pageButton(opening)->text() + QLatin1Char(' ') + t(645));
}

void tst_RemoteConfigFrame::kestrinShowsAutoUpgradeInsteadOfCloud()
{
    Model_ServiceLocator::appSettings()->isKestrin = true;
    // A recorder offering remote upgrades sets the device's flag at login.
    KVAdapterControl::setDeviceInfoByte(QStringLiteral("dvr"), 231, 0x40);
    KVAdapterControl::setDeviceInfoByte(QStringLiteral("dvr"), 173, 1);
    KVAdapterControl::setDeviceInfoByte(QStringLiteral("dvr"), 229, 0x80);
    auto dialog = openDialog(QStringLiteral("dvr"));
    QVERIFY(dialog);
    RemoteSetWidget* frame = dialog->body();
    // The notice is set during login, which is why the bytes above had to be changed before the
    // dialog was opened.
    QVERIFY(m_device->hasFirmwareNotice);
    QVERIFY(offered(frame, AutoUpgrade));
    QCOMPARE(frame->pageButton(AutoUpgrade)->text(), QStringLiteral("Auto-Upgrade"));
    QVERIFY(!offered(frame, Cloud));
    QCOMPARE(frame->pageButton(Live)->text(), QStringLiteral("Settings"));
    frame->pageButton(AutoUpgrade)->click();
    QCOMPARE(frame->shownPageIndex(), int(AutoUpgrade));
    // The device keeps a reference to the upgrade page while that page exists. The dialog is then
    // destroyed with the device still alive, and the reference must have become null so that
    // nothing later reaches a deleted page.
    QCOMPARE(m_device->upgradePage.data(), frame->page(AutoUpgrade));
    dialog.reset();
    QVERIFY(!m_device->upgradePage);
}

void tst_RemoteConfigFrame::unknownKindIsHandledAsKindZero()
{
    // Kind 7 is outside the kinds in the page table. The frame must report 0 from deviceKind() and
    // offer and open pages as it does for kind 0.
    setKind(QStringLiteral("dvr"), 7);
    auto dialog = openDialog(QStringLiteral("dvr"));
    QVERIFY(dialog);
    RemoteSetWidget* frame = dialog->body();
    QCOMPARE(frame->deviceKind(), 0);
    QVERIFY(offered(frame, SubStream));
    QCOMPARE(frame->shownPageIndex(), int(Live));
    frame->pageButton(SubStream)->click();
    QCOMPARE(frame->shownPageIndex(), int(SubStream));
}

void tst_RemoteConfigFrame::ipCameraButtonOpensThePage_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("ipChannels"); // byte 244
    QTest::newRow("kind 0") << 0 << 1;
    // Counts other than 1 are included so that the button is not shown to work for that single
    // value alone.
    QTest::newRow("kind 0, other count") << 0 << 2;
    QTest::newRow("kind 1") << 1 << 1;
    QTest::newRow("kind 2") << 2 << 4;
}

// Wherever the frame places the IP-camera button, the button opens the IP-camera page.
void tst_RemoteConfigFrame::ipCameraButtonOpensThePage()
{
    QFETCH(int, kind);
    QFETCH(int, ipChannels);
    // Replaces the scripted page at this index by the real one: the factory from init() is removed
    // first, then install() registers the page's own. cleanup() clears it again.
    RemoteSetWidget::setPageFactory(IPCamera, nullptr);
    IPCamera::install();
    const QString recorder = QStringLiteral("dvr");
    setKind(recorder, kind);
    KVAdapterControl::setDeviceInfoByte(recorder, 244, quint8(ipChannels));
    auto dialog = openDialog(recorder);
    QVERIFY(dialog && dialog->isUsable());
    RemoteSetWidget* frame = dialog->body();
    QVERIFY(offered(frame, IPCamera));
    frame->pageButton(IPCamera)->click();
    // IPCamera is also the name of the page index, which hides the class in ordinary lookup. The
    // word "class" before it selects the type.
    QVERIFY(qobject_cast<class IPCamera*>(frame->page(IPCamera)));
    QCOMPARE(frame->shownPageIndex(), int(IPCamera));
}

void tst_RemoteConfigFrame::newerRecorderPagesNeedACapableChannel()
{
    const QString nvr = QStringLiteral("nvr");
    // Channel 0 has the privacy bit but is not connected; 1 and 2 each have one motion bit.
    KVAdapterControl::setChannelState(nvr, 0, 0, 0, 1u << 6 | 1u << 3);
    // Channel 1 gets 0x88 and channel 2 gets 0x100, so bits 7 and 8 are both present on the device
    // but not on one channel. Motion must still be refused, which shows that capabilities are not
    // combined across channels.
    KVAdapterControl::setChannelState(nvr, 1, 2, 0, 1u << 7 | 1u << 3);
    KVAdapterControl::setChannelState(nvr, 2, 2, 0, 1u << 8);
    KVAdapterControl::setChannelState(nvr, 3, 0, 0, 0);
    auto dialog = openDialog(nvr);
    QVERIFY(dialog);
    RemoteSetWidget* frame = dialog->body();
    // Without this wait a refusal could come from a status table that has not been filled yet, and
    // the test would pass for the wrong reason. The entry may be missing at first, hence the null
    // check.
    QTRY_VERIFY(m_device->hasStatusTable() && m_device->statusEntry(1)
        && m_device->statusEntry(1)->connectionState == 2 && m_device->statusEntry(2)->connectionState == 2);
    const int opened = frame->shownPageIndex();
    const QString refusal = t(1743) + QLatin1Char(' ') + t(1744);

    // A refused click leaves the shown page, releases the button and builds no page, so the
    // channel check has to come before the page is created.
    frame->pageButton(PrivacyZone)->click();
    QCOMPARE(frame->shownPageIndex(), opened);
    QVERIFY(!frame->pageButton(PrivacyZone)->isChecked());
    QVERIFY(!frame->page(PrivacyZone));
    // The refusal appears in a note window and not in the status line. The label must match
    // exactly, so entries 1743 and 1744 are expected in one label, joined by a space.
    const auto noteSays = [](const QString& text) {
        for (QWidget* note : KvTest::visibleNotes()) {
            for (QLabel* label : note->findChildren<QLabel*>()) {
                if (label->text() == text)
                    return true;
            }
        }
        return false;
    };
    QTRY_VERIFY(noteSays(refusal));

    frame->pageButton(Motion)->click();
    QCOMPARE(frame->shownPageIndex(), opened);
    QVERIFY(!frame->page(Motion));

    // Channel 2 now has 0x180, both motion bits on one connected channel. The same dialog must let
    // Motion open, so the check is made anew at each click and not once at opening.
    KVAdapterControl::setChannelState(nvr, 2, 2, 0, 1u << 7 | 1u << 8);
    QTRY_VERIFY((m_device->statusEntry(2)->capabilities & (1u << 8))
        && (m_device->statusEntry(2)->capabilities & (1u << 7)));
    frame->pageButton(Motion)->click();
    QCOMPARE(frame->shownPageIndex(), int(Motion));
    frame->pageButton(Live)->click();
    QCOMPARE(frame->shownPageIndex(), int(Live));
}

void tst_RemoteConfigFrame::shownPageIsLoadedOnceAndRetriedAfterAFailure()
{
    auto dialog = openDialog(QStringLiteral("dvr"));
    QVERIFY(dialog);
    RemoteSetWidget* frame = dialog->body();
    QCOMPARE(frame->shownPageIndex(), int(Live));
    ScriptedPage* live = scripted(frame, Live);
    // Counts loadParams() calls: opening the dialog loads the first page once, and coming back to
    // it later must not raise the number.
    QCOMPARE(live->loads, 1);
    QCOMPARE(frame->statusLabel()->text(),
        t(644) + QLatin1Char(' ') + frame->pageButton(Live)->text() + QLatin1Char(' ') + t(645));

    frame->pageButton(General)->click();
    ScriptedPage* general = scripted(frame, General);
    QCOMPARE(general->loads, 1);
    frame->pageButton(Live)->click();
    QCOMPARE(live->loads, 1); // loaded already: shown as it is
    QCOMPARE(frame->statusLabel()->text(), QString());
    // No loadParams() ran for this switch that could have turned tracking on, so the frame has to
    // leave it at 1 itself for a page that is already loaded.
    QCOMPARE(paramTrackingState().tracking, quint8(1));

    // The factory can still be replaced with the dialog open, because the HDD page has not been
    // shown and so not built. Its first load returns 1, a failure, and its second returns 0.
    RemoteSetWidget::setPageFactory(HDD, [](RemoteSetWidget* f) {
        auto* page = new ScriptedPage(f, QStringLiteral("Disk"));
        page->loadResults = { 1, 0 };
        return page;
    });
    frame->pageButton(HDD)->click();
    ScriptedPage* hdd = scripted(frame, HDD);
    QCOMPARE(hdd->loads, 1);
    // The pending mark is what makes the next showing load the page again. It goes once a load
    // returns 0, which the second visit below proves.
    QVERIFY(frame->isLoadPending(HDD));
    QCOMPARE(frame->statusLabel()->text(),
        t(644) + QLatin1Char(' ') + frame->pageButton(HDD)->text() + QLatin1Char(' ') + t(646));
    frame->pageButton(Live)->click();
    frame->pageButton(HDD)->click();
    QCOMPARE(hdd->loads, 2);
    QVERIFY(!frame->isLoadPending(HDD));
}

void tst_RemoteConfigFrame::applyReportsItsOutcome_data()
{
    // 0 means the record was sent, -1 that the page itself declined to save, and any other value
    // is an error number shown to the user.
    QTest::addColumn<int>("saveResult");
    QTest::newRow("sent") << 0;
    QTest::newRow("page refused") << -1;
    QTest::newRow("failed") << 5;
}

void tst_RemoteConfigFrame::applyReportsItsOutcome()
{
    QFETCH(int, saveResult);
    auto dialog = openDialog(QStringLiteral("dvr"));
    QVERIFY(dialog);
    RemoteSetWidget* frame = dialog->body();
    frame->pageButton(General)->click();
    ScriptedPage* general = scripted(frame, General);
    general->saveResults = { saveResult };
    general->userEdit();
    // The edit may reach the frame through the event loop, so the button is waited for and not
    // read at once.
    QTRY_VERIFY(frame->applyButton()->isEnabled());
    QVERIFY(paramTrackingState().isDirty(General));
    QVERIFY(frame->applyAllButton()->isEnabled());
    const QString before = frame->statusLabel()->text();

    frame->applyButton()->click();
    QCOMPARE(general->saves, 1);
    if (saveResult == 0) {
        // A successful save is reported in two steps. The sent text with the page title appears at
        // once and disables Apply; the final text, 610 and 645, follows after the confirm
        // interval, and the dirty flag is checked to be gone then.
        QCOMPARE(frame->statusLabel()->text(),
            t(610) + QLatin1Char(' ') + QStringLiteral("Page22") + QLatin1Char(' ') + t(647)
                + QLatin1Char(',') + t(648));
        QVERIFY(!frame->applyButton()->isEnabled());
        QTRY_COMPARE(frame->statusLabel()->text(), t(610) + QLatin1Char(' ') + t(645));
        QVERIFY(!paramTrackingState().isDirty(General));
        QVERIFY(!frame->applyAllButton()->isEnabled());
    } else if (saveResult == -1) {
        // On -1 the frame writes no text of its own and disables Apply, yet the page stays dirty,
        // because its edits were not sent.
        QCOMPARE(frame->statusLabel()->text(), before);
        QVERIFY(!frame->applyButton()->isEnabled());
        QVERIFY(paramTrackingState().isDirty(General));
    } else {
        // For 5 the text is entry 610, 646 and then 9792 with 5 filled in. Apply stays enabled so
        // that the user can try again.
        QCOMPARE(frame->statusLabel()->text(),
            t(610) + QLatin1Char(' ') + t(646) + QLatin1Char(' ') + t(9792).arg(saveResult));
        QVERIFY(frame->applyButton()->isEnabled());
        QVERIFY(paramTrackingState().isDirty(General));
    }
}

void tst_RemoteConfigFrame::applyAllSavesEveryDirtyPage()
{
    auto dialog = openDialog(QStringLiteral("dvr"));
    QVERIFY(dialog);
    RemoteSetWidget* frame = dialog->body();
    for (int index : { int(Network), int(HDD), int(General) }) {
        frame->pageButton(index)->click();
        scripted(frame, index)->userEdit();
        QTRY_VERIFY(paramTrackingState().isDirty(index));
    }
    // One of the three saves fails with 3. The others must still be sent, so a failure may not end
    // the run.
    scripted(frame, HDD)->saveResults = { 3 };
    QTRY_VERIFY(frame->applyAllButton()->isEnabled());
    frame->applyAllButton()->click();
    // The first text is the same as for a full success; the error comes with the delayed text. The
    // flags are already settled here: the two saved pages are clean and HDD is still dirty.
    QCOMPARE(frame->statusLabel()->text(), t(611) + QLatin1Char(',') + t(648));
    for (int index : { int(Network), int(HDD), int(General) })
        QCOMPARE(scripted(frame, index)->saves, 1);
    QVERIFY(!paramTrackingState().isDirty(Network));
    QVERIFY(paramTrackingState().isDirty(HDD));
    QVERIFY(!paramTrackingState().isDirty(General));
    QTRY_COMPARE(
        frame->statusLabel()->text(), t(611) + QLatin1Char(' ') + t(646) + QLatin1Char(' ') + t(9792).arg(3));
    // HDD is still dirty, so there is something left for Apply all to send.
    QVERIFY(frame->applyAllButton()->isEnabled());
    QVERIFY(!frame->applyButton()->isEnabled()); // the shown General page is clean
}

// The operator moves to another changed page before the confirmation: that page stays changed
// and Apply all still sends it.
void tst_RemoteConfigFrame::confirmationClearsTheAppliedPageOnly()
{
    auto dialog = openDialog(QStringLiteral("dvr"));
    QVERIFY(dialog);
    RemoteSetWidget* frame = dialog->body();
    for (int index : { int(Network), int(General) }) {
        frame->pageButton(index)->click();
        scripted(frame, index)->userEdit();
        QTRY_VERIFY(paramTrackingState().isDirty(index));
    }
    frame->setConfirmInterval(600000); // the confirmation is given by hand below
    QTRY_VERIFY(frame->applyButton()->isEnabled());
    // General was clicked last, so it is the page shown and the one Apply saves. Network stays
    // dirty in the background.
    frame->applyButton()->click();
    QCOMPARE(scripted(frame, General)->saves, 1);
    frame->pageButton(Network)->click();
    QCOMPARE(frame->shownPageIndex(), int(Network));
    // Calls the confirmation step directly, while Network is shown. It has to clear the page that
    // was applied, General, and not the page that happens to be in front.
    frame->saveTimeGet();
    QCOMPARE(frame->statusLabel()->text(), t(610) + QLatin1Char(' ') + t(645));
    QVERIFY(!paramTrackingState().isDirty(General));
    QVERIFY(paramTrackingState().isDirty(Network));
    QVERIFY(frame->applyAllButton()->isEnabled());

    frame->setConfirmInterval(5);
    frame->applyAllButton()->click();
    QCOMPARE(scripted(frame, Network)->saves, 1);
    // Still 1 from the first Apply: a page already confirmed is not sent a second time.
    QCOMPARE(scripted(frame, General)->saves, 1);
    QTRY_COMPARE(frame->statusLabel()->text(), t(611) + QLatin1Char(' ') + t(645));
}

void tst_RemoteConfigFrame::noConfigurationRightSendsNothing()
{
    auto dialog = openDialog(QStringLiteral("dvr"));
    QVERIFY(dialog);
    RemoteSetWidget* frame = dialog->body();
    // The right is taken from the frame's own copy of the device information after opening, so the
    // check must happen at the moment of applying.
    frame->context()->info.accountRights[0] = 0;
    frame->pageButton(General)->click();
    ScriptedPage* general = scripted(frame, General);
    general->userEdit();
    QTRY_VERIFY(frame->applyButton()->isEnabled());
    frame->applyButton()->click();
    QCOMPARE(frame->statusLabel()->text(), t(1474));
    frame->applyAllButton()->click();
    QCOMPARE(frame->statusLabel()->text(), t(1474));
    QCOMPARE(general->saves, 0);
    // The refusal keeps the edit and the button, and saveParams() is not called on either path.
    QVERIFY(frame->applyButton()->isEnabled());
}

namespace {

// A page that reads and writes the FTP record (549) through the library, as the real pages do;
// sizeWord is what it writes into the record before sending it.
class FtpRecordPage : public ScriptedPage
{
public:
    using ScriptedPage::ScriptedPage;
    // The buffer is brought to its full 256 bytes before the library writes into it. A result
    // other than 0 is passed on for the frame to report as a failed load, and tracking is turned
    // on just for a record that was really read.
    int loadParams() override
    {
        record.fill('\0', 256);
        const int result = ParamRequests::query(m_handle, 549, nullptr, record.data(), 256, nullptr, 0, 0);
        if (result == 0)
            paramTrackingState().tracking = 1;
        return result;
    }
    int saveParams() override
    {
        // Needs a record filled by loadParams() first, since it writes into bytes 0 to 3 and byte
        // 8 without resizing. The 'x' in byte 8 is the mark the test later looks for in the stored
        // record.
        std::memcpy(record.data(), &sizeWord, 4);
        record[8] = 'x';
        return ParamRequests::set(m_handle, 549, record.constData(), nullptr, 0);
    }
    QByteArray record;
    quint32 sizeWord = 256;
};

} // namespace

void tst_RemoteConfigFrame::refusedRecordIsReportedAndNotStored()
{
    // Must come before the page is first shown; the static_cast to FtpRecordPage below relies on
    // this factory having built it.
    RemoteSetWidget::setPageFactory(
        General, [](RemoteSetWidget* f) { return new FtpRecordPage(f, QStringLiteral("FTP")); });
    auto dialog = openDialog(QStringLiteral("dvr"));
    QVERIFY(dialog);
    RemoteSetWidget* frame = dialog->body();
    frame->pageButton(General)->click();
    auto* page = static_cast<FtpRecordPage*>(frame->page(General));
    QCOMPARE(frame->statusLabel()->text(),
        t(644) + QLatin1Char(' ') + frame->pageButton(General)->text() + QLatin1Char(' ') + t(645));
    const QByteArray before = KVAdapterControl::storedParameter(QStringLiteral("dvr"), 549, -1);
    // The page's copy equals the stored record byte for byte, so a later difference can come from
    // saving alone.
    QCOMPARE(page->record, before);
    page->userEdit();
    QTRY_VERIFY(frame->applyButton()->isEnabled());
    page->sizeWord = 255; // not the record's size: the recorder refuses it
    frame->applyButton()->click();
    QCOMPARE(
        frame->statusLabel()->text(), t(610) + QLatin1Char(' ') + t(646) + QLatin1Char(' ') + t(9792).arg(1));
    // saveParams() had already put the 'x' into the page's own buffer, but the refused record must
    // leave the stored one as it was.
    QCOMPARE(KVAdapterControl::storedParameter(QStringLiteral("dvr"), 549, -1), before);
    page->sizeWord = 256;
    // The second attempt needs no new edit or reload, because a failed apply leaves the page dirty
    // and the button enabled.
    frame->applyButton()->click();
    QTRY_COMPARE(frame->statusLabel()->text(), t(610) + QLatin1Char(' ') + t(645));
    QCOMPARE(KVAdapterControl::storedParameter(QStringLiteral("dvr"), 549, -1).at(8), 'x');
}

void tst_RemoteConfigFrame::refreshReloadsTheShownPage()
{
    auto dialog = openDialog(QStringLiteral("dvr"));
    QVERIFY(dialog);
    RemoteSetWidget* frame = dialog->body();
    frame->pageButton(General)->click();
    ScriptedPage* general = scripted(frame, General);
    general->userEdit();
    QTRY_VERIFY(paramTrackingState().isDirty(General));
    // A single scripted failure: the first refresh fails with 1 and the second succeeds. The count
    // of 2 below is the load at first showing plus that failed refresh.
    general->loadResults = { 1 };
    frame->refreshButton()->click();
    QCOMPARE(general->loads, 2);
    // Refresh messages start with entry 609 and use the page's title, whereas the load message
    // after 644 uses the button's text.
    QCOMPARE(frame->statusLabel()->text(), t(609) + QStringLiteral(" Page22 ") + t(646));
    QVERIFY(frame->isLoadPending(General));
    frame->refreshButton()->click();
    QCOMPARE(frame->statusLabel()->text(), t(609) + QStringLiteral(" Page22 ") + t(645));
    // A successful reload replaces the user's edit with the device's values, so nothing is left to
    // apply.
    QVERIFY(!paramTrackingState().isDirty(General));
    QVERIFY(!frame->applyButton()->isEnabled());
}

void tst_RemoteConfigFrame::previewFollowsTheShownPage()
{
    auto dialog = openDialog(QStringLiteral("dvr"));
    QVERIFY(dialog);
    RemoteSetWidget* frame = dialog->body();
    // The preview has to run just while its page is in front: on when shown, off when another page
    // takes over, and on again when the page returns, although it is not built anew.
    frame->pageButton(Motion)->click();
    QVERIFY(scripted(frame, Motion)->previewOn);
    frame->pageButton(General)->click();
    QVERIFY(!scripted(frame, Motion)->previewOn);
    frame->pageButton(Motion)->click();
    QVERIFY(scripted(frame, Motion)->previewOn);
    QVERIFY(!scripted(frame, Live)->previewOn); // kind 0: the frame leaves Live's preview alone
}

void tst_RemoteConfigFrame::closingStopsPreviewsAndTests()
{
    auto dialog = openDialog(QStringLiteral("dvr"));
    QVERIFY(dialog);
    RemoteSetWidget* frame = dialog->body();
    frame->pageButton(PrivacyZone)->click();
    ScriptedPage* zones = scripted(frame, PrivacyZone);
    QVERIFY(zones->previewOn);
    // Closing ends the dialog but does not destroy it, as the unique_ptr still holds it. That is
    // why the page can be examined afterwards.
    dialog->titleBar()->closeRequest();
    QVERIFY(!zones->previewOn);
    QCOMPARE(zones->testStops, 1);
    QCOMPARE(dialog->result(), int(QDialog::Accepted));

    // Escape closes it the same way.
    frame->pageButton(Motion)->click();
    // The same dialog object is used again after its first close. Motion is built here, so its
    // count of one stop comes from Escape alone.
    ScriptedPage* motion = scripted(frame, Motion);
    QVERIFY(motion->previewOn);
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    QVERIFY(!motion->previewOn);
    QCOMPARE(motion->testStops, 1);
}

void tst_RemoteConfigFrame::unreadableDeviceInformationOpensNoDialog()
{
    m_device = connectDevice(QStringLiteral("dvr"));
    QVERIFY(m_device);
    // Set up after connecting, so that the failure hits the dialog's own read and is not used up
    // during login.
    KVAdapterControl::failNextCall(QStringLiteral("QKVAdapterGetDevInfo"));
    {
        RemoteConfigDialogBase dialog(m_device.get());
        QVERIFY(!dialog.isUsable());
        QCOMPARE(dialog.body()->shownPageIndex(), -1);
        QVERIFY(m_built.isEmpty()); // no page built from a record of zeros
    }
    // The failure applies to one call and was spent by the dialog above, so it is set again for
    // open(), which must return false and show a note.
    KVAdapterControl::failNextCall(QStringLiteral("QKVAdapterGetDevInfo"));
    QVERIFY(!RemoteConfigDialogBase::open(m_device.get()));
    QTRY_VERIFY(!KvTest::visibleNotes().isEmpty());
}

void tst_RemoteConfigFrame::openingRechecksTheUsersRight()
{
    m_device = connectDevice(QStringLiteral("dvr"));
    QVERIFY(m_device);
    auto* user = keep(new KVUser);
    user->ID = 2;
    user->Name = QStringLiteral("operator");
    user->Type = KVUserType_Operator;
    Model_ServiceLocator::setCurUser(user);
    // The result is stored and checked after the super user is back. A failing QVERIFY returns at
    // once and would leave the operator signed in for the tests that follow.
    const bool opened = RemoteConfigDialogBase::open(m_device.get());
    // A new super user is made because the locator may have freed the first one when it was
    // replaced.
    auto* super = keep(new KVUser);
    super->ID = 1;
    super->Name = QStringLiteral("super");
    super->Type = KVUserType_Super;
    Model_ServiceLocator::setCurUser(super);
    QVERIFY(!opened);
    QVERIFY(m_built.isEmpty());
}

void tst_RemoteConfigFrame::contextForgetsThePassword()
{
    RemoteDeviceContext context;
    context.password = QStringLiteral("secret-1");
    const QChar* data = context.password.constData();
    context.clearPassword();
    QVERIFY(context.password.isEmpty());
    Q_UNUSED(data);
    auto dialog = openDialog(QStringLiteral("dvr"));
    QVERIFY(dialog);
    // The other half of the rule: an opened dialog does hold the device's password and user name,
    // which its context needs until it is cleared.
    QCOMPARE(dialog->body()->context()->password, password(QStringLiteral("dvr")));
    QCOMPARE(dialog->body()->context()->user, QStringLiteral("admin"));
}

QTEST_MAIN(tst_RemoteConfigFrame)
#include "tst_remoteconfigframe.moc"
