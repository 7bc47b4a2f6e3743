/*
 * Keeps a column of device cards and takes cards out again when their devices go. Removal by
 * position, id, address or cloud id ends in discard(), which unhooks the card before the event
 * loop deletes it. When real devices go, the cards of virtual devices drop the matching members,
 * and a virtual device left without members is removed from the device list as well. Lookups read
 * the card's device, so a card has to go before its device does.
 */
#include "devicemanagement/widget_device_items.h"

#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devicemanagement/widget_device_item.h"
#include "devices/kvdevice.h"
#include "devices/kvdevicelistrouter.h"
#include "devices/kvdevicesmodel.h"
#include "widgets/dialog_base.h"
#include "widgets/widget_confirmbox.h"

#include <QPointer>
#include <QVBoxLayout>

namespace {
constexpr int kTextDeleteVirtual = 982;
constexpr int kTextDeleteVirtualTitle = 983;
constexpr int kTextDeleteVirtualBusy = 984;
constexpr int kTextPrompt = 1622;

// Runs a modal question in its own event loop, so objects may be deleted before it returns:
// callers must check their pointers again. Any result but Yes is a refusal.
bool confirmed(int textNumber, int titleNumber, QWidget* parent)
{
    auto* box = new Widget_ConfirmBox(KVLanguage::text(textNumber));
    Dialog_Base shell(box, KVLanguage::text(titleNumber), parent);
    shell.activateWindow();
    return shell.exec() == Yes;
}
} // namespace

Widget_Device_Items::Widget_Device_Items(QWidget* parent)
    : QWidget(parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(1, 1, 1, 1);
    m_layout->addStretch(1);
}

Widget_Device_Items::~Widget_Device_Items() = default;

void Widget_Device_Items::addDeviceItem(KVDevice* device)
{
    auto* card = new Widget_Device_Item(device, this, nullptr);
    // Queued, so the card's code that emits the request has returned before the question opens and
    // the card is discarded.
    connect(card, &Widget_Device_Item::deleteVirtualDeviceRequest, this,
        &Widget_Device_Items::deleteVirtualDeviceResponse, Qt::QueuedConnection);
    connect(card, &Widget_Device_Item::modifyVirtualDeviceRequest, this,
        &Widget_Device_Items::modifyVirtualDevRequest);
    // The stretch stays last. With two cards the layout holds card, card, stretch: index 2 puts
    // the third card before the stretch and keeps layout and m_items in the same order.
    m_layout->insertWidget(int(m_items.size()), card);
    m_items.append(card);
}

void Widget_Device_Items::addDeviceItems(const QList<KVDevice*>& devices)
{
    for (KVDevice* device : devices)
        addDeviceItem(device);
}

void Widget_Device_Items::discard(Widget_Device_Item* card)
{
    if (!card)
        return;
    if (m_current == card)
        m_current = nullptr;
    m_layout->removeWidget(card);
    m_items.removeAll(card);
    // detach() comes before deleteLater(), since the device may be gone before the event loop gets
    // to the card. Without a parent the card also leaves the window at once.
    card->detach();
    card->setParent(nullptr);
    card->deleteLater();
}

void Widget_Device_Items::clearItems()
{
    m_current = nullptr;
    // discard() takes each card out of m_items, so the loop runs over a copy.
    const QList<Widget_Device_Item*> cards = m_items;
    for (Widget_Device_Item* card : cards)
        discard(card);
    m_items.clear();
}

void Widget_Device_Items::showAll()
{
    for (Widget_Device_Item* card : std::as_const(m_items))
        card->show();
}

void Widget_Device_Items::hideAll()
{
    for (Widget_Device_Item* card : std::as_const(m_items))
        card->hide();
}

Widget_Device_Item* Widget_Device_Items::itemById(qint64 id) const
{
    for (Widget_Device_Item* card : m_items) {
        if (card->device() && card->device()->ID == id)
            return card;
    }
    return nullptr;
}

void Widget_Device_Items::selectDevice(KVDevice* device)
{
    if (!device)
        return;
    if (Widget_Device_Item* card = itemById(device->ID))
        card->select();
}

void Widget_Device_Items::removeItemAt(int position)
{
    if (position < 0 || position >= m_items.size())
        return;
    discard(m_items.at(position));
}

void Widget_Device_Items::removeItemById(qint64 id)
{
    discard(itemById(id));
}

void Widget_Device_Items::removeItemByAddress(const QString& address, quint16 port)
{
    for (Widget_Device_Item* card : std::as_const(m_items)) {
        KVDevice* device = card->device();
        if (device && device->Address == address && device->Port == port) {
            // discard() changes m_items, which this loop is walking, so the function has to return
            // at once.
            discard(card);
            return;
        }
    }
}

void Widget_Device_Items::removeItemByDeviceID(const QString& cloudId)
{
    for (Widget_Device_Item* card : std::as_const(m_items)) {
        KVDevice* device = card->device();
        // Devices without a cloud id are skipped, so an empty cloudId matches no card.
        if (!device || device->DeviceID.isEmpty())
            continue;
        if (device->DeviceID == cloudId) {
            discard(card);
            return;
        }
    }
}

void Widget_Device_Items::deleteDeviceResponse(KVDevice* device)
{
    if (!device)
        return;
    if (!device->DeviceID.isEmpty())
        removeItemByDeviceID(device->DeviceID);
    else
        removeItemByAddress(device->Address, device->Port);
    removeVirtualDevicesOf({ device });
}

void Widget_Device_Items::removeVirtualDevicesOf(const QList<KVDevice*>& removed)
{
    QList<KVDevice*> gone;
    // A copy, because discard() shortens m_items during the loop. The device pointer is read
    // before discard(), since detach() makes the card forget it.
    const QList<Widget_Device_Item*> cards = m_items;
    for (Widget_Device_Item* card : cards) {
        KVDevice* device = card->device();
        if (!device || !device->IsVirtualDevice)
            continue;
        // False means that some members are left: the card has already dropped the others itself
        // and stays.
        if (card->dropChannelsOf(removed)) {
            gone.append(device);
            discard(card);
        }
    }
    if (gone.isEmpty())
        return;
    if (KVDevicesModel* model = Model_ServiceLocator::devicesModel())
        model->removeDevices(&gone, false);
}

void Widget_Device_Items::removeDeviceItems(const QList<KVDevice*>& devices)
{
    for (KVDevice* device : devices) {
        if (device)
            removeItemById(device->ID);
    }
    // The cards of the listed devices are gone by now, so a virtual device that is itself in the
    // list is not found here and not handed to the model by this call.
    removeVirtualDevicesOf(devices);
}

void Widget_Device_Items::deleteVirtualDeviceResponse(KVDevice* device)
{
    deleteVirtualDevice(device);
}

void Widget_Device_Items::deleteVirtualDevice(KVDevice* device)
{
    KVDevicesModel* model = Model_ServiceLocator::devicesModel();
    // contains() compares pointers without reading the device, so it also catches one that was
    // deleted while the queued request waited.
    if (!device || !model || !model->devices().contains(device))
        return;
    QPointer<Widget_Device_Items> self(this);
    if (!confirmed(kTextDeleteVirtual, kTextDeleteVirtualTitle, this) || !self)
        return;
    KVDeviceListRouter* views = KVDeviceListRouter::instance();
    if (views && views->isDeviceBusy(device)
        && (!confirmed(kTextDeleteVirtualBusy, kTextPrompt, this) || !self))
        return;
    // The device may have gone while a question was open.
    if (!model->devices().contains(device))
        return;
    // The card goes first: its lookup reads device->ID, and removal from the model may delete the
    // device.
    removeItemById(device->ID);
    QList<KVDevice*> list { device };
    model->removeDevices(&list, false);
}

void Widget_Device_Items::applyVirtualDevices(QList<KVDevice*>& devices)
{
    KVDevicesModel* model = Model_ServiceLocator::devicesModel();
    if (!model)
        return;
    for (KVDevice* stored : model->devices()) {
        if (!stored->IsVirtualDevice || !stored->pendingDelete)
            continue;
        removeItemById(stored->ID);
        QList<KVDevice*> one { stored };
        model->removeDevices(&one, false);
        // A device the list could not delete stays, and so does its card's absence until the
        // page refills; it must not stay marked for the next dialog.
        if (model->devices().contains(stored))
            stored->pendingDelete = false;
    }
    for (auto it = devices.begin(); it != devices.end();) {
        KVDevice* entry = *it;
        // An ID of -1 marks a new entry. With one new and one edited entry, the new one is stored
        // and erased, erase() returns the edited one, which is applied and stepped over, and the
        // caller is left with that one to delete.
        if (entry->ID == -1) {
            // The device list owns a device it stored; one it refused stays for the caller. It
            // is announced, so other open pages show it; a page listening to the announcement
            // (the import tab holding these cards) may already have given it its card.
            if (model->addDevice(entry, true) == 0) {
                if (!itemById(entry->ID))
                    addDeviceItem(entry);
                it = devices.erase(it);
                continue;
            }
        } else if (Widget_Device_Item* card = itemById(entry->ID)) {
            card->applyVirtualDevice(entry);
        } else {
            // A stored device without a card here (another page stored it, or only one device
            // is shown): the same edits, without a card to refresh.
            for (KVDevice* stored : model->devices()) {
                if (stored->ID == entry->ID && stored->IsVirtualDevice) {
                    Widget_Device_Item::applyVirtualDeviceEdits(stored, entry);
                    break;
                }
            }
        }
        ++it;
    }
}
