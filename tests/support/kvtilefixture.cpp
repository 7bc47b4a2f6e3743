/*
 * Builds the client state the tile tests run in and takes down the devices they placed.
 * startTileClient makes settings and database and registers services, startTileAdapter starts the
 * adapter on a folder below the home path, and installFleet loads recorders into it. TileFleet
 * makes the client's own objects for recorders and keeps the devices and groups in two lists until
 * clear() deletes them. The remaining helpers play a mouse drag and read the popup notes.
 */
#include "kvtilefixture.h"

#include "kvtestsupport.h"

#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/devmsgdistributor.h"
#include "devices/kvdevice.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"
#include "widgets/model_msghelper.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

namespace KvTest {

bool startTileClient(QString* error)
{
    if (!setUpClient()) {
        *error = QStringLiteral("the client's settings could not be made");
        return false;
    }
    Model_ServiceLocator::appSettings()->setCompany(
        QStringLiteral("kelvomar"), QStringLiteral("1.0.0"), false);
    if (!freshDatabase(error))
        return false;
    KVLanguage::create(QDir(programFolder()).absoluteFilePath(QStringLiteral("Language/ENU.xml")));
    Model_MsgHelper::registerService();
    DevMsgDistributor::registerService();
    return true;
}

bool startTileAdapter(int reconnectDelayMs)
{
    // The folder is handed over through the environment, so it has to be set before
    // QKVAdapterInit() runs.
    qputenv("QKV_ADAPTER_DATA", QDir(homePath()).filePath(QStringLiteral("recorders")).toLocal8Bit());
    if (QKVAdapterInit() != 0)
        return false;
    KVAdapterControl::setFreedHandlesKept(false); // a handle read after its stop is then reported
    KVAdapterControl::setTiming(5, 20, 80);
    KVDevice::setReconnectDelay(reconnectDelayMs);
    return true;
}

bool installFleet(const QByteArray& fleetJson, QString* error)
{
    KVAdapterControl::forgetStoredSettings();
    return KVAdapterControl::loadFleetJson(fleetJson, error);
}

void freshMediaFolders()
{
    const QDir home(homePath());
    for (const char* folder : { "pictures", "videos" })
        QDir(home.filePath(QLatin1String(folder))).removeRecursively();
    KVAppSettings* settings = Model_ServiceLocator::appSettings();
    settings->picturePath.setStringValue(home.filePath(QStringLiteral("pictures")));
    settings->videoPath.setStringValue(home.filePath(QStringLiteral("videos")));
    settings->enableMultiSound.setBoolValue(false);
}

TileFleet::TileFleet(ChannelIds ids, std::optional<ushort> streamType)
    : m_ids(ids)
    , m_streamType(streamType)
{
}

TileFleet::~TileFleet()
{
    clear();
}

KVGroupDevice* TileFleet::placeDevice(const QString& name, const QString& address, const QString& password,
    quint16 port, unsigned channels, const QString& user)
{
    auto* device = new KVDevice;
    // The size is read before the device is appended, so IDs count from 1: the third device gets
    // ID 3 and its group device 103.
    device->ID = m_devices.size() + 1;
    device->Name = name;
    device->Address = address;
    device->Port = port;
    device->User = user;
    device->Password = password;
    device->ChannelNum = channels;
    m_devices << device;
    auto* group = new KVGroup(device->Name, ushort(m_groups.size()));
    m_groups << group;
    auto* groupDevice = new KVGroupDevice(device, 0, group);
    groupDevice->ID = 100 + device->ID;
    groupDevice->Name = device->Name;
    group->groupDevices() << groupDevice;
    // For the third device, ThousandPerDevice gives 3000, so four channels become 3000 to 3003.
    // FromThousand gives 1000 to 1003 on each device, so channel IDs repeat between devices.
    const qint64 firstChannelId = m_ids == ChannelIds::ThousandPerDevice ? 1000 * device->ID : 1000;
    for (unsigned n = 0; n < device->ChannelNum; ++n) {
        auto* channel
            = new KVGroupChannel(QStringLiteral("CH%1").arg(n + 1), ushort(n), -1, ushort(n), groupDevice);
        channel->ID = firstChannelId + n;
        channel->device = device;
        if (m_streamType)
            channel->StreamType = *m_streamType;
        groupDevice->channels() << channel;
    }
    // Opened last, so that whatever the connection sets off finds the group, the group device and
    // the channels complete.
    device->openConnection();
    return groupDevice;
}

void TileFleet::clear()
{
    // Connections close before anything is deleted, and groups go before devices because group
    // devices and channels point to them. The emptied lists let a test call this itself and the
    // destructor call it again; the next device placed then starts at ID 1.
    for (KVDevice* device : std::as_const(m_devices))
        device->closeConnection(true);
    qDeleteAll(m_groups);
    m_groups.clear();
    qDeleteAll(m_devices);
    m_devices.clear();
}

void dragOver(QWidget* surface, QPoint from, QPoint to)
{
    QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, from);
    QMouseEvent move(
        QEvent::MouseMove, to, surface->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &move);
    QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, to);
}

QStringList takeNoteTexts()
{
    QStringList texts;
    for (QWidget* note : visibleNotes()) {
        for (QLabel* label : note->findChildren<QLabel*>())
            texts << label->text();
        // hide() acts at once while deleteLater() waits for the event loop, so a note already read
        // does not stay on screen until then.
        note->hide();
        note->deleteLater();
    }
    return texts;
}

bool notesContain(const QStringList& notes, const QString& text)
{
    for (const QString& note : notes) {
        if (note.contains(text))
            return true;
    }
    return false;
}

} // namespace KvTest
