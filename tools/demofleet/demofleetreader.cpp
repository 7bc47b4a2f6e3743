#include "demofleetreader.h"

#include "platform/adapter/kvsimfleet.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace DemoFleet {

namespace {

// The account the client logs in with: the first with every right (written "all", or no
// rights at all, which the device library reads as every right), else the first one.
QJsonObject loginAccount(const QJsonArray& accounts)
{
    for (const QJsonValue& account : accounts) {
        const QJsonValue rights = account.toObject().value(QStringLiteral("rights"));
        if (rights.isUndefined() || rights.toString() == QLatin1String("all"))
            return account.toObject();
    }
    return accounts.isEmpty() ? QJsonObject() : accounts.first().toObject();
}

// A password is text; a number stands for its digits, as the device library reads it.
QString passwordOf(const QJsonValue& value)
{
    if (value.isDouble())
        return QString::number(qint64(value.toDouble()));
    return value.toString();
}

} // namespace

bool readFleet(const QString& path, QList<Recorder>* recorders, QString* error)
{
    QByteArray json;
    QList<KVSimRecorder> simulated;
    if (!KVSimFleet::readFile(path, &json, error) || !KVSimFleet::parse(json, &simulated, error))
        return false;
    const QJsonArray entries
        = QJsonDocument::fromJson(json).object().value(QStringLiteral("recorders")).toArray();
    if (entries.size() != simulated.size()) {
        *error = QStringLiteral("the recorders could not be read");
        return false;
    }
    for (qsizetype i = 0; i < simulated.size(); ++i) {
        const KVSimRecorder& sim = simulated.at(i);
        const QJsonObject account
            = loginAccount(entries.at(i).toObject().value(QStringLiteral("accounts")).toArray());
        Recorder recorder;
        recorder.name = sim.name;
        recorder.address = sim.address;
        recorder.port = sim.port;
        recorder.channels = unsigned(sim.channelCount());
        recorder.user = account.value(QStringLiteral("user")).toString();
        recorder.password = passwordOf(account.value(QStringLiteral("password")));
        if (recorder.address.isEmpty()) {
            *error = QStringLiteral("recorder \"%1\" has no address").arg(sim.id);
            return false;
        }
        recorders->append(recorder);
    }
    if (recorders->isEmpty()) {
        *error = QStringLiteral("no recorders");
        return false;
    }
    return true;
}

} // namespace DemoFleet
