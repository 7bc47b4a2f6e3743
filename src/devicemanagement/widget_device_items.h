#pragma once

#include <QList>
#include <QWidget>

class KVDevice;
class QVBoxLayout;
class Widget_Device_Item;

// The vertical list of device cards of the import page, kept in step with the device list by
// the page's calls (the list does not listen to the device list itself). It owns its cards and
// is the only one that deletes them; at most one card is current, as a whole or with one of
// its channels.
class Widget_Device_Items : public QWidget
{
    Q_OBJECT

public:
    explicit Widget_Device_Items(QWidget* parent = nullptr);
    ~Widget_Device_Items() override;

    void addDeviceItem(KVDevice* device);
    void addDeviceItems(const QList<KVDevice*>& devices);
    void clearItems();
    void showAll();
    void hideAll();

    Widget_Device_Item* currentItem() const { return m_current; }
    void setCurrentItem(Widget_Device_Item* item) { m_current = item; }
    QList<Widget_Device_Item*> items() const { return m_items; }
    Widget_Device_Item* itemById(qint64 id) const;
    void selectDevice(KVDevice* device);

    void removeItemAt(int position);
    void removeItemById(qint64 id);
    void removeItemByAddress(const QString& address, quint16 port);
    void removeItemByDeviceID(const QString& cloudId);
    void removeVirtualDevicesOf(const QList<KVDevice*>& removed);
    void removeDeviceItems(const QList<KVDevice*>& devices);
    void deleteVirtualDevice(KVDevice* device);
    // Applies the virtual device dialog's result: new devices are stored, get cards and leave
    // the list; edited copies are applied and stay for the caller to delete.
    void applyVirtualDevices(QList<KVDevice*>& devices);

public Q_SLOTS:
    void deleteDeviceResponse(KVDevice* device);
    void deleteVirtualDeviceResponse(KVDevice* device);

Q_SIGNALS:
    void modifyVirtualDevRequest();

private:
    // Takes the card out of layout and list and lets the event loop delete it: a card may be
    // removed while one of its own slots runs.
    void discard(Widget_Device_Item* card);

    QList<Widget_Device_Item*> m_items;
    QVBoxLayout* m_layout = nullptr;
    Widget_Device_Item* m_current = nullptr;
};
