#pragma once

#include "qkvadapterrecords.h"

#include <QByteArray>
#include <QString>

class KVSimRecorder;

// Where a recorder is on the network after a client set it; an empty address, mask or gateway
// keeps the one the recorder has.
struct KVSimNetworkPlace
{
    QString address;
    QString netMask;
    QString gateway;
    QString firstDns;
    QString secondDns;
    quint16 mediaPort = 0;
    quint32 webPort = 0;
    int mode = 2;
};

// The recorders' network record (511, 272 bytes): what a query answers is where the recorder
// is on the network now (address, mask, gateway, DNS, ports, address mode) over the bytes a
// client stored before. A set the recorder takes moves it: the LAN search answers the new
// address and ports and a new connection must use them, while the connection that made the
// change stays up.
namespace KVSimNetwork {

bool serves(int paramId);
// The record of a recorder nothing was stored for.
QByteArray defaultRecord(const KVSimRecorder& recorder);
// Writes the recorder's present place on the network into a record about to be answered.
void answerWith(const KVSimRecorder& recorder, QByteArray& record);
// While on, the recorder's network record answers as it is held (served or set), not with where
// the recorder is, and a set is held without moving the recorder: every byte of the record can
// then be served. forgetAnswersAsHeld() turns it off for every recorder.
void answerAsHeld(const QString& recorderId, bool asHeld);
void forgetAnswersAsHeld();
// Checks and applies a set; 1 (nothing changed) for a record of another size, an address that
// is no address, or a port of 0.
int set(const QString& recorderId, const ParamSetRequest* request);

} // namespace KVSimNetwork
