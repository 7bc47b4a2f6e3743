/*
 * Logs a client in to an older recorder of a small fleet, opens its configuration dialog on one
 * page, and reads back the records the recorder holds. StreamRecorder is shared by these
 * functions: it decides which recorder is connected and whose records are read. loadStreamFleet()
 * sets it back to the 4-channel one, so a test that wants another recorder names it after that
 * call and before openStreamPage(). closeStreamPage() takes down what openStreamPage() set up and
 * clears the edition flags.
 */
#pragma once

// An older recorder for the stream page tests, its device information shaped per test, and the
// records it holds.

#include "dialoganswerer.h"
#include "remoteconfig/frame/remoteconfigdialogbase.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/frame/remotesetwidget.h"
#include "remoteconfigfixture.h"

#include <QPushButton>

#include <cstring>

namespace RemoteConfigTest {

inline QString StreamRecorder = QStringLiteral("dvr");

inline const QByteArray StreamFleet = R"({"recorders": [
  {"id": "dvr", "profile": "older", "channels": 4, "address": "10.5.0.1", "port": 9000,
   "accounts": [{"user": "admin", "password": "Dvr-pass1", "rights": "all"}]},
  {"id": "dvr8", "profile": "older", "channels": 8, "address": "10.5.0.8", "port": 9000,
   "accounts": [{"user": "admin", "password": "Dvr-pass1", "rights": "all"}]},
  {"id": "dvr64", "profile": "older", "channels": 64, "address": "10.5.0.64", "port": 9000,
   "accounts": [{"user": "admin", "password": "Dvr-pass1", "rights": "all"}]}
]})";

inline void loadStreamFleet()
{
    StreamRecorder = QStringLiteral("dvr");
    KVAdapterControl::forgetStoredSettings();
    QString error;
    QVERIFY2(KVAdapterControl::loadFleetJson(StreamFleet, &error), qPrintable(error));
}

inline std::unique_ptr<KVDevice> connectStreamRecorder()
{
    auto device = std::make_unique<KVDevice>();
    device->ID = 1;
    device->Name = StreamRecorder;
    // A name other than dvr8 or dvr64 gets the first recorder's address. The password below fits
    // the three of them.
    device->Address = StreamRecorder == QLatin1String("dvr8")
        ? QStringLiteral("10.5.0.8")
        : (StreamRecorder == QLatin1String("dvr64") ? QStringLiteral("10.5.0.64")
                                                    : QStringLiteral("10.5.0.1"));
    device->Port = 9000;
    device->User = QStringLiteral("admin");
    device->Password = QStringLiteral("Dvr-pass1");
    device->openConnection();
    if (!QTest::qWaitFor([&] { return device->status() == DEV_LOGIN; }, 5000))
        return nullptr;
    return device;
}

inline void setInfoWord(const QString& id, int offset, quint32 value)
{
    // The low byte goes first: 0x12345678 at offset 4 puts 78 56 34 12 into bytes 4 to 7.
    for (int i = 0; i < 4; ++i)
        KVAdapterControl::setDeviceInfoByte(id, offset + i, quint8(value >> (8 * i)));
}

inline void setInfoShort(const QString& id, int offset, quint16 value)
{
    KVAdapterControl::setDeviceInfoByte(id, offset, quint8(value));
    KVAdapterControl::setDeviceInfoByte(id, offset + 1, quint8(value >> 8));
}

inline MainStreamRecord heldMainRecord(int channel)
{
    MainStreamRecord record {};
    const QByteArray bytes = KVAdapterControl::storedParameter(StreamRecorder, 507, channel);
    // A record of another size, such as an empty one, is not copied, and the caller gets zeros.
    if (bytes.size() == int(sizeof record))
        std::memcpy(&record, bytes.constData(), sizeof record);
    return record;
}

inline ResolutionModeHeader heldModeHeader()
{
    ResolutionModeHeader header {};
    // Item -1 asks for the header that goes with the per-channel records of 507.
    const QByteArray bytes = KVAdapterControl::storedParameter(StreamRecorder, 507, -1);
    if (bytes.size() == int(sizeof header))
        std::memcpy(&header, bytes.constData(), sizeof header);
    return header;
}

inline StreamChannelRecord heldSubRecord(int channel)
{
    StreamChannelRecord record {};
    const QByteArray bytes = KVAdapterControl::storedParameter(StreamRecorder, 526, channel);
    if (bytes.size() == int(sizeof record))
        std::memcpy(&record, bytes.constData(), sizeof record);
    return record;
}

inline void resetEditions()
{
    KVAppSettings* settings = Model_ServiceLocator::appSettings();
    settings->isTamsel = settings->isObrant = settings->isVelmont = settings->isZemro = settings->isGalvo
        = settings->isKestrin = false;
}

// Closes what a stream page test opened: the dialog, then the recorder's connection; the
// editions go back to none.
inline void closeStreamPage(
    std::unique_ptr<RemoteConfigDialogBase>& dialog, std::unique_ptr<KVDevice>& device)
{
    // The dialog was built on a plain pointer to the device, so it has to go first.
    dialog.reset();
    if (device)
        device->closeConnection(true);
    device.reset();
    resetEditions();
}

// What a user's choice in a list does: the list reports the edit to its page.
inline void choose(QComboBox* list, int index)
{
    // setCurrentIndex() does not emit activated, which QComboBox keeps for a user's choice, so the
    // signal is sent by hand, also when the entry was current already.
    list->setCurrentIndex(index);
    Q_EMIT list->activated(index);
}

// Opens the configuration of the older recorder and shows the page of that index.
template <typename Page>
Page* openStreamPage(
    int index, std::unique_ptr<KVDevice>& device, std::unique_ptr<RemoteConfigDialogBase>& dialog)
{
    device = connectStreamRecorder();
    if (!device)
        return nullptr;
    dialog = std::make_unique<RemoteConfigDialogBase>(device.get());
    RemoteSetWidget* frame = dialog->body();
    frame->setConfirmInterval(5);
    // On a null return the device and dialog made so far stay with the caller, and
    // closeStreamPage() takes them in whatever state they are.
    if (!frame->pageButton(index))
        return nullptr;
    frame->pageButton(index)->click();
    return qobject_cast<Page*>(frame->page(index));
}

} // namespace RemoteConfigTest
