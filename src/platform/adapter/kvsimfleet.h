#pragma once

#include "kvsimrecorder.h"

#include <QList>
#include <QString>

// The simulated fleet: read from a JSON description, with what the client changed on the
// recorders (network settings, passwords) kept per user in a data folder so that it survives a
// restart, as it would on real recorders.
//
// {"recorders": [{"id": "dvr-1", "name": "...", "profile": "older|newer|nvr|analytics|firmware|factory",
//   "channels": 1..64, "address": "192.168.1.20", "port": 9000, "webPort": 80, "netMask": "...",
//   "gateway": "...", "mac": "...", "cloudId": "...", "altName": "...", "firmware": "...", "mode": 2,
//   "online": true, "lanVisible": true, "firmwareAnswer": 1, "deviceInfo": {"230": 64},
//   "streams": {"main": {"width": 704, "height": 576, "fps": 25}, "sub": {...}},
//   "accounts": [{"user": "admin", "password": "..." | 123456, "rights": "all" | {"configure": true,
//                 "live": "all" | [0, 1], "playback": ..., "backup": ..., "ptz": ...}}],
//   "schedules": [{"message": 191, "channel": 0, "everySeconds": 60, "lastsSeconds": 5},
//                 {"notice": 306, "everySeconds": 600}],
//   "analytics": {"lines": [{"channel": 0, "rule": 0, "from": [x, y], "to": [x, y], "twoWay": true}],
//                 "perimeters": [{"channel": 0, "rule": 1, "points": [[x, y], ... 8 points]}],
//                 "areas": [{"channel": 0, "rule": 0, "area": 0, "rect": [x1, y1, x2, y2]}]}}]}
//
// Every field is checked for its type and range: ports 1-65535, channels 1-64, a password given
// as a number stands for its digits. A rights list names channels 0-31 only (the masks have no
// bit for later channels; "all" covers them). Scheduled messages: alarms 189, 191, 192 (begin,
// and end after lastsSeconds), 190 (the camera goes offline and comes back after lastsSeconds)
// and 611 on recorders with a channel status table, 205 and 206 on analytics recorders, 610 and
// 614 on any; each reaches only the sessions that subscribed to it.
// "onFactoryPassword": true marks a recorder still on its factory password: at login it asks
// for a new one (device information byte 173), whatever its profile.
class KVSimFleet
{
public:
    // Parses a fleet description; false with a reason naming the recorder and the field when
    // it cannot be used. Nothing of a description with one unusable part is used.
    static bool parse(const QByteArray& json, QList<KVSimRecorder>* recorders, QString* error);
    // Reads a fleet file: only a regular file of at most a few megabytes (not a pipe or a
    // device, which could block the reader or never end); false with the reason.
    static bool readFile(const QString& path, QByteArray* json, QString* error);

    // The fleet file the library loads at start: $QKV_ADAPTER_FLEET, else "kvfleet.json" beside
    // the executable.
    static QString defaultFleetPath();
    // The folder that keeps the recorders' changed settings: $QKV_ADAPTER_DATA, else a folder
    // of the user's data location.
    static QString defaultDataFolder();

    explicit KVSimFleet(const QString& dataFolder = QString());

    QString dataFolder() const { return m_dataFolder; }
    // Brings recorders up to what was stored for them.
    void applyStored(QList<KVSimRecorder>& recorders) const;
    void storeNetwork(const KVSimRecorder& recorder) const;
    void storeAccount(const KVSimRecorder& recorder, const KVSimAccount& account) const;
    void forgetStored() const;

private:
    QString storeFile() const;

    QString m_dataFolder;
};
