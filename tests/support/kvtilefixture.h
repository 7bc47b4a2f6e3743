#pragma once

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <optional>

class KVDevice;
class KVGroup;
class KVGroupDevice;
class QByteArray;
class QWidget;

// What the video tile tests (live and playback) share: the client they run in, the simulated
// recorders they play from, and the recorders placed in the client as groups, devices and
// channels.
namespace KvTest {

// The client the tiles run in: identity and user settings (setUpClient), company "kelvomar",
// a fresh database, the English texts, the message helper and the device message distributor
// registered. The caller makes its own service locator afterwards. False, with the reason in
// error, when any of it fails. Call once, from initTestCase.
bool startTileClient(QString* error);

// The stand-in started on the recorders folder of the HOME, with quick connection timings;
// reconnectDelayMs goes to KVDevice::setReconnectDelay (-1: the devices never reconnect).
bool startTileAdapter(int reconnectDelayMs);

// The recorders of the description installed afresh, with no stored settings left from an
// earlier test function.
bool installFleet(const QByteArray& fleetJson, QString* error);

// Empty picture and video folders in the HOME, set as the user's save folders, and one sound at
// a time.
void freshMediaFolders();

// Recorders of the simulated fleet as the client knows them: each a device in a group of its
// own with a group device and its channels, connected when placed. Deletes them when it goes.
class TileFleet
{
public:
    enum class ChannelIds {
        FromThousand, // channel n is 1000 + n on every device
        ThousandPerDevice // channel n of device d is 1000 * d + n
    };

    // streamType: the stream every channel asks for; none keeps the channel's own default.
    explicit TileFleet(ChannelIds ids = ChannelIds::FromThousand, std::optional<ushort> streamType = 0);
    ~TileFleet();
    TileFleet(const TileFleet&) = delete;
    TileFleet& operator=(const TileFleet&) = delete;

    // A recorder of the fleet, named as given, with its channels; logs in as the user.
    KVGroupDevice* placeDevice(const QString& name, const QString& address, const QString& password,
        quint16 port = 9000, unsigned channels = 4, const QString& user = QStringLiteral("admin"));
    // Closes the connections and deletes the groups and devices.
    void clear();
    const QList<KVDevice*>& devices() const { return m_devices; }

private:
    ChannelIds m_ids;
    std::optional<ushort> m_streamType;
    QList<KVDevice*> m_devices;
    QList<KVGroup*> m_groups;
};

// A left-button drag over the widget: press, one move, release.
void dragOver(QWidget* surface, QPoint from, QPoint to);

// The texts of the popup notes now on screen; the notes are closed after reading.
QStringList takeNoteTexts();
bool notesContain(const QStringList& notes, const QString& text);

} // namespace KvTest
