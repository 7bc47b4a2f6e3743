#pragma once

#include <QString>
#include <QtGlobal>

struct FoundDeviceInfo;
struct KVNewDevInfoRequest;

// The client's copy of one recorder found on the LAN: what the search dialog shows beside the
// row and what the network-settings dialog edits and sends back.
struct OnlineDeviceInfo
{
    QString mac;
    QString version;
    QString address;
    quint16 port = 0;
    qint32 channelCount = 0;
    QString name;
    QString altName;
    QString netMask;
    QString webPort;
    QString gateway;
    QString userName;
    QString password;
    QString extraAddress1;
    QString extraAddress2;
    qint32 mode = 0;
    qint32 extraValue1 = 0;
    qint32 extraValue2 = 0;

    // Each text is read up to its first zero byte and never beyond its own field, so a record
    // without terminators cannot run into the next field.
    static OnlineDeviceInfo fromFound(const FoundDeviceInfo& found);
};

// The request that gives a found recorder new network settings. currentAddress is the address
// the recorder answers at now (the record's address may already hold the new one).
KVNewDevInfoRequest packNewDevInfoRequest(const OnlineDeviceInfo& info, const QString& currentAddress);

// A dotted address into its four bytes, the first number in the lowest byte: each part in
// decimal (0 when not a number), low 8 bits, parts after the fourth ignored, missing parts 0.
void packAddress(const QString& text, quint8 bytes[4]);
