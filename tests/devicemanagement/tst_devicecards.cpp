/*
 * Checks how device cards and the list that holds them react when devices log in, drop off, change
 * their channel count or are removed. Before each test the database is filled with real and
 * virtual devices, the client starts over a simulated LAN, and cards are built in a scrollable
 * window. A test then acts on a device, a card or a simulated recorder and compares the card, the
 * model and the stored rows. Rows must be stored before the services start, and the window must go
 * before the client stops. Logins and card deletion finish later, so those checks wait on the
 * event loop.
 */
#include "devicepagefixture.h"

#include "devicemanagement/widget_device_item.h"
#include "devicemanagement/widget_device_items.h"
#include "devicemanagement/widget_devicemanagement.h"
#include "devices/kvvirtualchannel.h"
#include "devices/widget_changepwd.h"

#include <QEnterEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>

using namespace DevicePage;

namespace {

// Asks the database and not the model, so it also works while rows are being stored, before the
// services exist. Names must be unique in the fleet for the answer to be one device.
qint64 idOf(const QString& name)
{
    return count(QStringLiteral("SELECT ID FROM TDevice WHERE Name = ?"), { name });
}

// A stored virtual device of the given (device, channel) members, in that order.
void storeVirtual(const QString& name, const QList<QPair<QString, int>>& members)
{
    // The device row comes first because its ID goes into the member rows. Its channel count is
    // the number of members.
    const qint64 id
        = storeDevice(name, QString(), 0, QString(), QString(), unsigned(members.size()), {}, 0, true);
    for (int i = 0; i < members.size(); ++i) {
        // Real devices are found by name, so they must be stored already. ChannelNo counts from 0
        // and RowNo keeps the list order: Mixed gets (Shop, 2) as row 0 and (Yard, 1) as row 1.
        exec(QStringLiteral("INSERT INTO TVirtualChannel(VirtualDeviceID, RealDeviceID, ChannelNo, RowNo) "
                            "VALUES(?, ?, ?, ?)"),
            { id, idOf(members.at(i).first), members.at(i).second, i });
    }
}

// Yard and Shop match the address and password of recorders in kFleet and can log in; Ghost's
// address belongs to none of them, and Cloud has no address. The virtual devices come last because
// they refer to Shop and Yard. Whole depends on Shop alone, Mixed on both, and the offline and
// removal tests rely on that difference.
void storeFleet()
{
    storeDevice("Yard", "10.4.0.3", 9000, "admin", "Nvr-pass1", 8);
    storeDevice("Shop", "10.4.0.4", 9000, "admin", "Dvr-pass1", 4);
    storeDevice("Ghost", "10.9.9.9", 9000, "admin", "x", 4);
    storeDevice("Cloud", "", 0, "admin", "x", 4, "sn-cloud-1", 1);
    storeVirtual("Whole", { { "Shop", 0 }, { "Shop", 1 } });
    storeVirtual("Mixed", { { "Shop", 2 }, { "Yard", 1 } });
}

// Reads the icon name kept under Qt::UserRole in each row, so tests compare names and not
// pictures.
QStringList channelIcons(Widget_Device_Item* card)
{
    QStringList icons;
    for (int i = 0; i < card->channelList()->count(); ++i)
        icons << card->channelList()->item(i)->data(Qt::UserRole).toString();
    return icons;
}

QString stateIcon(Widget_Device_Item* card)
{
    return card->titleBar()->m_pInfo->property("stateIcon").toString();
}

// Finds the device by name first, so it suits devices that are still stored. Tests that delete a
// virtual device save its ID beforehand and count by that.
int rowsOf(const QString& name)
{
    return count(
        QStringLiteral("SELECT COUNT(*) FROM TVirtualChannel WHERE VirtualDeviceID = ?"), { idOf(name) });
}

} // namespace

// Device cards and their list over the simulated fleet, in a test window.
class tst_DeviceCards : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test runs init and cleanup around each test function, so changes to the fleet or the
    // database do not carry over.
    void init();
    void cleanup();

    void channelIconsFollowTheDevice();
    void tooltipNamesAddressOrName();
    void remoteConfigurationNeverOnAVirtualDevice();
    void deletingABusyDeviceAsksTwice();
    void remoteConfigurationRunsTheOpenerOrAsksForAPassword();
    void channelCountChangeKeepsTheCardExpanded();
    void lastOnlineMemberGoingOfflineLogsTheVirtualDeviceOut();
    void deletingARealDeviceTakesItsVirtualDevicesAlong();
    void removedDeviceWithoutCardStillLeavesVirtualDevices();
    void removingTheCurrentCardLeavesNoneCurrent();
    void virtualDeviceIsDeletedAfterItsCardsSlot();

private:
    // Null when the model has no device of that name or the list has no card for it.
    Widget_Device_Item* card(const QString& name) const
    {
        KVDevice* device = Client::device(name);
        return device ? m_list->itemById(device->ID) : nullptr;
    }

    Client m_client;
    std::unique_ptr<QScrollArea> m_window;
    // Belongs to the scroll area once init has set it as its widget, and is null between tests.
    Widget_Device_Items* m_list = nullptr;
};

void tst_DeviceCards::initTestCase()
{
    QVERIFY(Client::setUpOnce());
}

void tst_DeviceCards::cleanupTestCase()
{
    // Pairs with the QKVAdapterInit call in Client::setUpOnce.
    QKVAdapterRelease();
}

void tst_DeviceCards::init()
{
    QVERIFY(m_client.start({ storeFleet }));
    // Both logins must be finished before the cards are built, since the tests take Yard and Shop
    // as online from the start.
    QTRY_COMPARE_WITH_TIMEOUT(int(Client::device(QStringLiteral("Yard"))->status()), int(DEV_LOGIN), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(int(Client::device(QStringLiteral("Shop"))->status()), int(DEV_LOGIN), 15000);
    m_window = std::make_unique<QScrollArea>();
    m_window->setWidgetResizable(true);
    m_list = new Widget_Device_Items;
    m_list->setObjectName(QStringLiteral("deviceitems"));
    m_window->setWidget(m_list);
    m_list->addDeviceItems(Client::devices()->devices());
    m_window->resize(460, 520);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void tst_DeviceCards::cleanup()
{
    // The cards hold pointers to devices, so they are destroyed while the model still exists. The
    // scroll area deletes the list with it, hence the pointer is cleared afterwards.
    m_window.reset();
    m_list = nullptr;
    m_client.stop();
}

void tst_DeviceCards::channelIconsFollowTheDevice()
{
    const QString off = QStringLiteral("channel-disconnect");
    // Logged out, without a state table: every channel offline.
    QVERIFY(Client::device(QStringLiteral("Ghost"))->status() != DEV_LOGIN);
    QCOMPARE(channelIcons(card(QStringLiteral("Ghost"))), QStringList(4, off));

    // Kind 3: its state table decides, channel 2 (row 1) alone online.
    KVDevice* yard = Client::device(QStringLiteral("Yard"));
    QCOMPARE(yard->deviceType, 3);
    for (int i = 0; i < 8; ++i)
        QVERIFY(KVAdapterControl::setChannelState(QStringLiteral("nvr"), i, i == 1 ? 2 : 0, 0, 0));
    // The new states arrive asynchronously, and an entry can still be null. Rows 0, 1 and 7 are
    // awaited so that the first, the online and the last channel are in place before the card is
    // redrawn.
    QTRY_VERIFY(yard->statusEntry(7) && yard->statusEntry(7)->connectionState == 0
        && yard->statusEntry(1)->connectionState == 2 && yard->statusEntry(0)->connectionState == 0);
    card(QStringLiteral("Yard"))->refresh();
    QStringList expected(8, off);
    expected[1] = QStringLiteral("channel");
    QCOMPARE(channelIcons(card(QStringLiteral("Yard"))), expected);
    QCOMPARE(stateIcon(card(QStringLiteral("Yard"))), QStringLiteral("device"));
    QCOMPARE(card(QStringLiteral("Yard"))->titleBar()->m_pName->text(), QStringLiteral("Yard(8)"));
    // Channels are numbered from 0 inside and from 1 on screen, so row 1 reads as channel 2.
    QCOMPARE(card(QStringLiteral("Yard"))->channelList()->item(1)->text(), KVLanguage::text(1481) + "2");

    card(QStringLiteral("Mixed"))->refreshVirtualChannels(yard);
    // The remaining steps check nothing; they expand two cards and select one for the picture.
    card(QStringLiteral("Yard"))->show();
    card(QStringLiteral("Mixed"))->show();
    card(QStringLiteral("Yard"))->select();
    saveShot(m_window.get(), QStringLiteral("cards"));
}

void tst_DeviceCards::tooltipNamesAddressOrName()
{
    // A device with an address shows address and port; Cloud and the virtual device have none and
    // fall back to name and channel count.
    QCOMPARE(card(QStringLiteral("Yard"))->titleBar()->toolTip(), QStringLiteral("10.4.0.3:9000"));
    QCOMPARE(card(QStringLiteral("Cloud"))->titleBar()->toolTip(), QStringLiteral("Cloud(4)"));
    QCOMPARE(card(QStringLiteral("Mixed"))->titleBar()->toolTip(), QStringLiteral("Mixed(2)"));
}

void tst_DeviceCards::remoteConfigurationNeverOnAVirtualDevice()
{
    Widget_Device_Item* mixed = card(QStringLiteral("Mixed"));
    // Shop is online, so this logs the virtual device in. Without it the button could be disabled
    // merely because the device is logged out.
    mixed->refreshVirtualChannels(Client::device(QStringLiteral("Shop")));
    QCOMPARE(int(mixed->device()->status()), int(DEV_LOGIN));
    // Rights, mouse entry and a login report are tried in turn, as each might enable the button.
    mixed->updateRights();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(mixed, &enter);
    mixed->deviceLoginStatus(true);
    QVERIFY(!mixed->remoteButton()->isEnabled());
    // A logged-in recorder's card offers it to the super user.
    Widget_Device_Item* yard = card(QStringLiteral("Yard"));
    QApplication::sendEvent(yard, &enter);
    QVERIFY(yard->remoteButton()->isEnabled());
}

void tst_DeviceCards::remoteConfigurationRunsTheOpenerOrAsksForAPassword()
{
    QList<KVDevice*> opened;
    Widget_DeviceManagement::setRemoteConfigOpener([&opened](KVDevice* device) { opened << device; });
    KVDevice* yard = Client::device(QStringLiteral("Yard"));
    card(QStringLiteral("Yard"))->deviceRemoteConfig();
    QCOMPARE(opened, QList<KVDevice*> { yard });

    // A device waiting for a new password gets the password dialog instead.
    yard->passwordState = 1;
    bool asked = false;
    // Must be armed before the call below: the dialog is modal, and the timer behind onNextDialog
    // closes it from within so that the call can return.
    onNextDialog<Widget_ChangePwd>([&asked](Widget_ChangePwd*, Dialog_Base* shell) {
        asked = true;
        shell->closeDialog(-1);
    });
    closeNotes();
    card(QStringLiteral("Yard"))->deviceRemoteConfig();
    QVERIFY(asked);
    // Still the one entry from the first call, so the opener was not run for the device that needs
    // a password.
    QCOMPARE(opened.size(), 1);
    QVERIFY(shownNotes().contains(KVLanguage::text(980)));

    // A device that is not logged in is refused with a note.
    closeNotes();
    card(QStringLiteral("Ghost"))->deviceRemoteConfig();
    QVERIFY(shownNotes().contains(KVLanguage::text(977)));
    QCOMPARE(opened.size(), 1);
    // The opener refers to the local list, so it is taken out before that list goes away.
    Widget_DeviceManagement::setRemoteConfigOpener({});
}

void tst_DeviceCards::deletingABusyDeviceAsksTwice()
{
    m_client.neighbours->busyNames = { QStringLiteral("Yard") };
    QPointer<Widget_Device_Item> yard = card(QStringLiteral("Yard"));
    int asked = 0;
    // The second answer is armed from inside the first, since the second question appears only
    // after the first is accepted. Yes then no must leave the device, its card and the list entry
    // in place.
    answerNextQuestion(
        true, [&asked] { answerNextQuestion(false, {}, &asked); }, &asked);
    yard->deleteDevice();
    QCOMPARE(asked, 2);
    QVERIFY(Client::device(QStringLiteral("Yard")));
    QVERIFY(yard);
    QVERIFY(m_list->items().contains(yard.data()));

    asked = 0;
    answerNextQuestion(
        true, [&asked] { answerNextQuestion(true, {}, &asked); }, &asked);
    yard->deleteDevice();
    QCOMPARE(asked, 2);
    QVERIFY(!Client::device(QStringLiteral("Yard")));
    QVERIFY(!m_list->items().contains(yard.data()));
    // The card leaves the list at once but is destroyed later, which the QPointer shows by turning
    // null.
    QTRY_VERIFY(!yard);
}

void tst_DeviceCards::channelCountChangeKeepsTheCardExpanded()
{
    Widget_Device_Item* ghost = card(QStringLiteral("Ghost"));
    // Height of a collapsed card. Expanded, it grows by one RowHeight per channel: 4 rows at
    // first, 6 after the count changes.
    const int title = Widget_Device_Item::TitleHeight + 2 * Widget_Device_Item::Margin;
    QCOMPARE(ghost->height(), title);
    ghost->show();
    QCOMPARE(ghost->height(), title + 4 * Widget_Device_Item::RowHeight);
    Client::device(QStringLiteral("Ghost"))->ChannelNum = 6;
    ghost->refresh();
    QCOMPARE(ghost->channelList()->count(), 6);
    QVERIFY(ghost->isExpanded());
    QVERIFY(ghost->channelList()->isVisibleTo(ghost));
    QCOMPARE(ghost->channelList()->height(), 6 * Widget_Device_Item::RowHeight);
    QTRY_COMPARE(ghost->height(), title + 6 * Widget_Device_Item::RowHeight);
    QCOMPARE(ghost->titleBar()->m_pName->text(), QStringLiteral("Ghost(6)"));

    // A collapsed card stays collapsed.
    Widget_Device_Item* shop = card(QStringLiteral("Shop"));
    Client::device(QStringLiteral("Shop"))->ChannelNum = 2;
    shop->refresh();
    QCOMPARE(shop->channelList()->count(), 2);
    QVERIFY(!shop->isExpanded());
    QCOMPARE(shop->height(), title);
    // Back to the count storeFleet gave Shop.
    Client::device(QStringLiteral("Shop"))->ChannelNum = 4;
}

void tst_DeviceCards::lastOnlineMemberGoingOfflineLogsTheVirtualDeviceOut()
{
    KVDevice* shop = Client::device(QStringLiteral("Shop"));
    KVDevice* yard = Client::device(QStringLiteral("Yard"));
    Widget_Device_Item* whole = card(QStringLiteral("Whole"));
    // Both members of Whole are channels of Shop, so Shop alone decides whether it is logged in.
    whole->refreshVirtualChannels(shop);
    QCOMPARE(int(whole->device()->status()), int(DEV_LOGIN));
    QCOMPARE(stateIcon(whole), QStringLiteral("device"));
    QCOMPARE(whole->channelList()->item(0)->text(), QStringLiteral("%1(Shop_1)").arg(KVLanguage::text(1481)));

    // "dvr" is the recorder at Shop's address.
    QVERIFY(KVAdapterControl::setRecorderOnline(QStringLiteral("dvr"), false));
    QTRY_VERIFY_WITH_TIMEOUT(shop->status() != DEV_LOGIN, 15000);
    whole->refreshVirtualChannels(shop);
    QCOMPARE(int(whole->device()->status()), int(DEV_LOGOUT));
    QCOMPARE(stateIcon(whole), QStringLiteral("device-logout"));
    QCOMPARE(channelIcons(whole), QStringList(2, QStringLiteral("channel-disconnect")));
    Q_UNUSED(yard);
    QVERIFY(KVAdapterControl::setRecorderOnline(QStringLiteral("dvr"), true));
}

void tst_DeviceCards::deletingARealDeviceTakesItsVirtualDevicesAlong()
{
    const qint64 wholeId = Client::device(QStringLiteral("Whole"))->ID;
    QPointer<Widget_Device_Item> whole = card(QStringLiteral("Whole"));
    Widget_Device_Item* mixed = card(QStringLiteral("Mixed"));
    // Whole is made current so that its removal along with Shop must also clear the current card.
    m_list->setCurrentItem(whole);
    QPointer<Widget_Device_Item> shopCard = card(QStringLiteral("Shop"));
    answerNextQuestion(true);
    // Clicks the real button, so the deletion runs inside a signal sent by a child of the card
    // being removed.
    shopCard->titleBar()->M_pDelete->click();
    // The card whose button ran the deletion outlives its slot, out of the list.
    QVERIFY(shopCard);
    QVERIFY(!m_list->items().contains(shopCard.data()));
    QTRY_VERIFY(!shopCard);

    QVERIFY(!Client::device(QStringLiteral("Shop")));
    QVERIFY(!Client::device(QStringLiteral("Whole")));
    QVERIFY(!m_list->itemById(wholeId));
    QVERIFY(!m_list->currentItem());
    QCOMPARE(
        count(QStringLiteral("SELECT COUNT(*) FROM TVirtualChannel WHERE VirtualDeviceID = ?"), { wholeId }),
        0);
    // The mixed device keeps its card and its other member.
    QCOMPARE(m_list->itemById(Client::device(QStringLiteral("Mixed"))->ID), mixed);
    // Mixed had (Shop, 2) and (Yard, 1); only the second is left, and its channel 1 is shown as
    // Yard_2.
    QCOMPARE(mixed->channelList()->count(), 1);
    QCOMPARE(mixed->channelList()->item(0)->text(), QStringLiteral("%1(Yard_2)").arg(KVLanguage::text(1481)));
    QCOMPARE(rowsOf(QStringLiteral("Mixed")), 1);
    // Six devices were stored; Shop and Whole are gone.
    QCOMPARE(m_list->items().size(), 4);
    QTRY_VERIFY(!whole);
}

void tst_DeviceCards::removedDeviceWithoutCardStillLeavesVirtualDevices()
{
    // A list that shows only the mixed device hears the removal of Shop from the device list.
    m_list->clearItems();
    m_list->addDeviceItem(Client::device(QStringLiteral("Mixed")));
    // Only flag -3 is passed on as a removal; other refreshes are ignored. With the list as
    // context, the connection ends when cleanup destroys it.
    connect(Client::devices(), &KVDevicesModel::refresh, m_list, [this](QList<KVDevice*> devices, int flag) {
        if (flag == -3)
            m_list->removeDeviceItems(devices);
    });
    QList<KVDevice*> removed { Client::device(QStringLiteral("Shop")) };
    Client::devices()->removeDevices(&removed, true);
    QCOMPARE(m_list->items().size(), 1);
    QCOMPARE(m_list->items().first()->channelList()->count(), 1);
    // The count falls from 2 to 1 in the model as well as in the table, although Shop had no card
    // here.
    QCOMPARE(int(Client::device(QStringLiteral("Mixed"))->ChannelNum), 1);
    QCOMPARE(rowsOf(QStringLiteral("Mixed")), 1);

    // The device without a card keeps members whose recorder is gone: offline, no device name.
    KVDevice* whole = Client::device(QStringLiteral("Whole"));
    m_list->addDeviceItem(whole);
    Widget_Device_Item* wholeCard = m_list->itemById(whole->ID);
    QCOMPARE(channelIcons(wholeCard), QStringList(2, QStringLiteral("channel-disconnect")));
    QCOMPARE(wholeCard->channelList()->item(1)->text(), KVLanguage::text(1481) + "2");
    // Yard is online but not a member of Whole, so it must not log Whole in.
    wholeCard->refreshVirtualChannels(Client::device(QStringLiteral("Yard")));
    QCOMPARE(int(whole->status()), int(DEV_LOGOUT));
}

void tst_DeviceCards::removingTheCurrentCardLeavesNoneCurrent()
{
    Widget_Device_Item* shop = card(QStringLiteral("Shop"));
    m_list->selectDevice(Client::device(QStringLiteral("Shop")));
    QCOMPARE(m_list->currentItem(), shop);
    QVERIFY(shop->titleBar()->property("selected").toBool());
    // A channel of another card takes over; the title is no longer selected.
    Widget_Device_Item* yard = card(QStringLiteral("Yard"));
    // Calls the row's click handler directly. Row 2 is channel number 2, both counted from 0.
    yard->titleBar()->itemClickedResponse(yard->channelList()->item(2));
    QCOMPARE(m_list->currentItem(), yard);
    QVERIFY(!shop->titleBar()->property("selected").toBool());
    // The caller owns the returned channel, so it is held in a unique_ptr.
    std::unique_ptr<KVGroupChannel> channel(yard->selectedChannel());
    QVERIFY(channel);
    QCOMPARE(int(channel->NO), 2);
    QCOMPARE(channel->device, Client::device(QStringLiteral("Yard")));

    m_list->removeItemById(Client::device(QStringLiteral("Yard"))->ID);
    QVERIFY(!m_list->currentItem());
    // A card is made current again first; otherwise the check after clearItems would pass without
    // proving anything.
    m_list->selectDevice(Client::device(QStringLiteral("Shop")));
    m_list->clearItems();
    QVERIFY(!m_list->currentItem());
    QVERIFY(m_list->items().isEmpty());
}

void tst_DeviceCards::virtualDeviceIsDeletedAfterItsCardsSlot()
{
    QPointer<Widget_Device_Item> mixed = card(QStringLiteral("Mixed"));
    // Saved now, because neither the card nor the device can be asked for it after the deletion.
    const qint64 id = mixed->device()->ID;
    answerNextQuestion(true);
    mixed->deleteDevice();
    // Nothing happens inside the card's own slot.
    QVERIFY(Client::device(QStringLiteral("Mixed")));
    QTRY_VERIFY(!Client::device(QStringLiteral("Mixed")));
    QVERIFY(!m_list->itemById(id));
    QCOMPARE(
        count(QStringLiteral("SELECT COUNT(*) FROM TVirtualChannel WHERE VirtualDeviceID = ?"), { id }), 0);
    QTRY_VERIFY(!mixed);
}

// The class with Q_OBJECT is defined in this source file, so the generated moc code has to be
// included after it.
QTEST_MAIN(tst_DeviceCards)
#include "tst_devicecards.moc"
