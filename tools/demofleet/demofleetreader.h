#pragma once

#include <QList>
#include <QString>

// The demo tool's reading of the fleet file: the recorders it registers in the client's
// database and the account the client logs in to each with.
namespace DemoFleet {

// One recorder as the client registers it.
struct Recorder
{
    QString name;
    QString address;
    quint16 port = 0;
    QString user;
    QString password;
    unsigned int channels = 0;
};

// The recorders of the fleet file at path, in its order. The file is first read by the device
// library's own fleet reading, so that a field it refuses (of the wrong type or out of range) is
// refused here too, with its reason, instead of being registered as something else. False with
// the reason when nothing can be registered.
bool readFleet(const QString& path, QList<Recorder>* recorders, QString* error);

} // namespace DemoFleet
