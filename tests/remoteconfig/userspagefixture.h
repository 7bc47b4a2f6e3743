/*
 * Gives a users page test its recorder, a logged-in device and readings of what came of them.
 * loadUsersFleet comes first, since connectAs dials the address and port that UsersFleet lists.
 * The helpers keep no state: accounts are read back from KVAdapterControl, notes are looked up
 * among the application's top-level widgets, and the edition flags lie in the settings object the
 * service locator returns.
 */
#pragma once

// A recorder with nine accounts for the users page tests, and what the page shows of it.

#include "remoteconfigfixture.h"

#include <QApplication>
#include <QLabel>

namespace RemoteConfigTest {

inline const QByteArray UsersFleet = R"({"recorders": [
  {"id": "many", "profile": "older", "channels": 4, "address": "10.6.0.1", "port": 9000,
   "accounts": [
     {"user": "admin", "password": "123456", "rights": "all"},
     {"user": "guard", "password": "Guard1", "rights": {"configure": false, "live": [0]}},
     {"user": "night", "password": "Night1", "rights": {"configure": false, "live": "all"}},
     {"user": "user3", "password": "User31", "rights": {"configure": false}},
     {"user": "user4", "password": "User41", "rights": {"configure": false}},
     {"user": "user5", "password": "User51", "rights": {"configure": false}},
     {"user": "user6", "password": "User61", "rights": {"configure": false}},
     {"user": "user7", "password": "User71", "rights": {"configure": false}},
     {"user": "user8", "password": "User81", "rights": {"configure": false, "ptz": [1, 2]}}]}
]})";

// QVERIFY2 returns from this helper only, so after a failed load the calling test runs on unless
// it asks QTest::currentTestFailed().
inline void loadUsersFleet()
{
    KVAdapterControl::forgetStoredSettings();
    QString error;
    QVERIFY2(KVAdapterControl::loadFleetJson(UsersFleet, &error), qPrintable(error));
}

inline std::unique_ptr<KVDevice> connectAs(const QString& user, const QString& password)
{
    auto device = std::make_unique<KVDevice>();
    device->ID = 7;
    device->Name = QStringLiteral("many");
    device->Address = QStringLiteral("10.6.0.1");
    device->Port = 9000;
    device->User = user;
    device->Password = password;
    device->openConnection();
    // qWaitFor handles events while it waits. Without a login within five seconds the device is
    // destroyed, and the caller has to check for null.
    if (!QTest::qWaitFor([&] { return device->status() == DEV_LOGIN; }, 5000))
        return nullptr;
    return device;
}

// Texts of the popup notes on screen (the message helper's).
inline QStringList shownNotes()
{
    QStringList texts;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible() || qstrcmp(widget->metaObject()->className(), "Widget_Popup") != 0)
            continue;
        for (QLabel* label : widget->findChildren<QLabel*>()) {
            if (!label->text().isEmpty())
                texts << label->text();
        }
    }
    return texts;
}

inline void closeNotes()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // Hidden popups are closed too, as visibility is not asked here.
        if (qstrcmp(widget->metaObject()->className(), "Widget_Popup") == 0)
            widget->close();
    }
}

// The accounts the recorder holds now, one record each.
inline QList<SoleUserInfo> heldAccounts(const QString& id)
{
    const QByteArray bytes = KVAdapterControl::accountRecords(id);
    QList<SoleUserInfo> records;
    // Takes whole records only: were a record 100 bytes, 250 bytes would give those at 0 and 100
    // and leave the last 50. The copy is needed because the bytes need not be aligned for the
    // struct.
    for (qsizetype at = 0; at + qsizetype(sizeof(SoleUserInfo)) <= bytes.size(); at += sizeof(SoleUserInfo)) {
        SoleUserInfo record;
        std::memcpy(&record, bytes.constData() + at, sizeof record);
        records << record;
    }
    return records;
}

inline void clearEditions()
{
    KVAppSettings* settings = Model_ServiceLocator::appSettings();
    settings->isKestrin = settings->isPellundra = settings->isGalvo = false;
}

} // namespace RemoteConfigTest
