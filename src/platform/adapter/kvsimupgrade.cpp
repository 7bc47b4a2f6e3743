/*
 * Plays the sending of a firmware file to a recorder as a timed series of events, and holds the
 * rules for a recorder's own upgrade. Starting a transfer registers it under a new handle and
 * schedules the first step; each step looks the handle up again, posts progress and schedules the
 * next, until the last one posts the end code and frees the handle. Stopping removes the entry, so
 * a step still pending finds nothing and returns. The core's lock guards the transfers, a separate
 * one the tests' scripts.
 */
#include "kvsimupgrade.h"

#include "kvadaptercore.h"
#include "kvadapterlogging.h"
#include "kvsimparamstore.h"
#include "qkvadaptercontrol.h"
#include "qkvosadapter.h"
#include "upgradeprogressevent.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>

#include <cstring>

namespace {

constexpr qint32 TagUpgrade = 0x44475055; // "UPGD"
constexpr int TransferSteps = 5; // 394 at 0, 20, 40, 60, 80 and 100 percent
constexpr int MostPathBytes = 4096;

// What the tests script per recorder: the code that ends the next transfers.
QMutex g_scriptLock;
// A code stays in force for each later transfer to the recorder until it is replaced or the
// scripts are forgotten.
QHash<QString, int> g_endCodes;
QHash<QString, QString> g_lastPaths;

bool isEndCode(int code)
{
    return code >= KVUpgradeEnded390 && code <= KVUpgradeEnded396 && code != KVUpgradeRunning;
}

} // namespace

namespace KVSimUpgrade {

// Changes only these two records, and only when they are long enough; others stay as they came.
// The serial address is the item counted from 1 and kept within 1 to 255: item 0 gets 1, item 300
// gets 255.
void fillDefaultRecord(int paramId, int item, QByteArray& record)
{
    if (paramId == ParamIdSerialPtz && item >= 0 && record.size() >= SerialPtzAddressOffset + 4) {
        record[SerialPtzEnableByte] = 1;
        const qint32 address = qBound(1, item + 1, 255);
        std::memcpy(record.data() + SerialPtzAddressOffset, &address, sizeof address);
    } else if (paramId == ParamIdAutoUpgrade && record.size() > AutoUpgradeCheckByte) {
        record[AutoUpgradeModeByte] = 0;
        record[AutoUpgradeCheckByte] = 1;
    }
}

// An automatic check gets 0 when the record switches checks off, while a check made by hand is
// still answered. An offer of 1 becomes 5 on a recorder that upgrades itself; other offers pass
// through, so 2 stays 2.
quint8 firmwareAnswer(quint8 offered, const QByteArray& autoUpgrade, bool automaticCheck)
{
    if (offered == 0)
        return 0;
    // Without a record the recorder keeps its defaults: checks on, automatic upgrade off.
    const bool checks
        = autoUpgrade.size() <= AutoUpgradeCheckByte || autoUpgrade.at(AutoUpgradeCheckByte) == 1;
    const bool upgradesItself
        = autoUpgrade.size() > AutoUpgradeModeByte && autoUpgrade.at(AutoUpgradeModeByte) != 0;
    if (automaticCheck && !checks)
        return 0;
    if (offered == 1 && upgradesItself)
        return 5;
    return offered;
}

QString nextVersion(const QString& version)
{
    static const QRegularExpression numbers(QStringLiteral("^(\\D*)(\\d+)\\.(\\d+)\\.(\\d+)(.*)$"));
    const QRegularExpressionMatch match = numbers.match(version);
    if (!match.hasMatch())
        return version.isEmpty() ? QStringLiteral("V1.0.1") : version + QStringLiteral(".1");
    return match.captured(1) + match.captured(2) + QLatin1Char('.') + match.captured(3) + QLatin1Char('.')
        + QString::number(match.captured(4).toInt() + 1) + match.captured(5);
}

bool serialPtzEnabled(const QString& recorderId, int channel)
{
    const QByteArray record = KVSimParamStore::recordOf(recorderId, ParamIdSerialPtz, channel);
    // A missing or short record counts as enabled, in line with the default that fillDefaultRecord
    // writes.
    return record.size() <= SerialPtzEnableByte || record.at(SerialPtzEnableByte) != 0;
}

} // namespace KVSimUpgrade

// --- Firmware file sent from the PC ---------------------------------------------------------

KVAdapterHandle KVAdapterCore::startFileUpgrade(KVAdapterHandle connection, const KVUpgradeRequest* request)
{
    if (!request || !request->firmwarePath)
        return nullptr;
    // The path lives only for the call: copied here, before anything else.
    const QString path = QFile::decodeName(
        QByteArray(request->firmwarePath, int(qstrnlen(request->firmwarePath, MostPathBytes))));
    QMutexLocker locker(&m_lock);
    if (!m_ready)
        return nullptr;
    // Logged ahead of the checks below, so refused calls show up in the log as well.
    logCall("QKVAdapterStartRemoteUpgrade", connection, { request->upgradeType });
    int forced = 0;
    if (forcedResult("QKVAdapterStartRemoteUpgrade", &forced))
        return nullptr;
    const ConnectionPtr c = m_connections.value(connection);
    if (!c || c->state != Connection::LoggedIn)
        return nullptr;
    for (const FileUpgrade& running : std::as_const(m_fileUpgrades)) {
        if (running.connection == connection)
            return nullptr; // one transfer per connection
    }
    // Opened only to prove that it can be read; the contents are not used, and the file closes
    // again on return.
    QFile file(path);
    if (path.isEmpty() || !QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        qCDebug(lcAdapter) << "firmware transfer refused: the file cannot be read";
        return nullptr;
    }
    FileUpgrade upgrade;
    if (!makeTarget(request->receiver, request->context, &upgrade.target))
        return nullptr;
    upgrade.connection = connection;
    upgrade.recorderId = c->recorderId;
    upgrade.upgradeType = request->upgradeType;
    {
        // Taken while m_lock is held, so code holding g_scriptLock must not call into the core, or
        // the two locks could deadlock. The end code is copied now: a script set later does not
        // change a running transfer.
        QMutexLocker scripts(&g_scriptLock);
        g_lastPaths.insert(c->recorderId, path);
        upgrade.endCode = g_endCodes.value(c->recorderId, KVUpgradeEnded395);
    }
    const KVAdapterHandle handle = newHandle(TagUpgrade);
    m_fileUpgrades.insert(handle, upgrade);
    // Adds the new handle to this call's own log entry, which is still the last one because m_lock
    // has been held since logCall.
    m_calls.last().arguments.append(qint64(reinterpret_cast<quintptr>(handle)));
    qCDebug(lcAdapter) << "firmware transfer to" << c->recorderId << "started from" << path;
    schedule(m_upgradeStepMs, [this, handle]() { fileUpgradeStep(handle, 0); });
    return handle;
}

void KVAdapterCore::fileUpgradeStep(KVAdapterHandle upgrade, int step)
{
    QMutexLocker locker(&m_lock);
    const auto it = m_fileUpgrades.find(upgrade);
    if (it == m_fileUpgrades.end())
        return; // stopped
    // Steps 0 to 5 report progress and step 6 falls through to the end, so a full transfer posts
    // seven events. Multiplying first matters in whole numbers: step 2 gives 200 / 5 = 40, whereas
    // 2 / 5 would be 0.
    if (step <= TransferSteps) {
        post(it->target,
            new UpgradeProgressEvent(KVUpgradeRunning, it->target.context, step * 100 / TransferSteps));
        schedule(m_upgradeStepMs, [this, upgrade, step]() { fileUpgradeStep(upgrade, step + 1); });
        return;
    }
    // Posted before the erase below, which destroys the target and end code that the iterator
    // refers to.
    post(it->target, new UpgradeProgressEvent(it->endCode, it->target.context, 0));
    qCDebug(lcAdapter) << "firmware transfer to" << it->recorderId << "ended with" << it->endCode;
    // The transfer is over and its handle with it; the ending event still reaches the page,
    // whose stop then finds nothing to stop.
    m_fileUpgrades.erase(it);
    freeHandle(upgrade);
}

int KVAdapterCore::stopFileUpgrade(KVAdapterHandle connection, KVAdapterHandle* upgrade)
{
    KVDeliveryGatePtr gate;
    {
        QMutexLocker locker(&m_lock);
        if (!m_ready)
            return KVAdapterFailure;
        const KVAdapterHandle handle = upgrade ? *upgrade : nullptr;
        logCall("QKVAdapterStopRemoteUpgrade", connection, { qint64(reinterpret_cast<quintptr>(handle)) });
        int forced = 0;
        if (forcedResult("QKVAdapterStopRemoteUpgrade", &forced))
            return forced; // a failed call leaves the caller's handle as it was
        // Cleared before the lookup, so the caller's handle is null even when the transfer has
        // already ended or belongs to another connection and the call fails.
        if (upgrade)
            *upgrade = nullptr;
        const auto it = m_fileUpgrades.find(handle);
        if (it == m_fileUpgrades.end() || it->connection != connection)
            return KVAdapterFailure;
        // This copy keeps the gate alive past the erase, so that it can be closed once the lock is
        // released.
        gate = it->target.gate;
        m_fileUpgrades.erase(it);
        freeHandle(handle);
    }
    // Nothing more reaches the page: its gate closes outside the library's lock.
    if (gate)
        gate->close();
    return KVAdapterSuccess;
}

int KVAdapterCore::fileUpgradeCount() const
{
    QMutexLocker locker(&m_lock);
    return int(m_fileUpgrades.size());
}

// --- The recorder's own upgrade -------------------------------------------------------------

void KVAdapterCore::finishRecorderUpgrade(const QString& recorderId)
{
    KVSimRecorder* r = recorder(recorderId);
    if (!r)
        return;
    r->firmware = KVSimUpgrade::nextVersion(r->firmware);
    // Zero means nothing is on offer, as in firmwareAnswer.
    r->firmwareAnswer = 0;
    // The recorder restarts into its new firmware: its sessions drop and log in again.
    for (const ConnectionPtr& c : loggedIn(recorderId))
        dropConnection(c, KVConnLostRetrying);
}

KVAdapterHandle QKVAdapterStartRemoteUpgrade(KVAdapterHandle connection, const KVUpgradeRequest* request)
{
    return KVAdapterCore::instance().startFileUpgrade(connection, request);
}

int QKVAdapterStopRemoteUpgrade(KVAdapterHandle connection, KVAdapterHandle* upgrade)
{
    return KVAdapterCore::instance().stopFileUpgrade(connection, upgrade);
}

namespace KVAdapterControl {

bool scriptFirmwareTransferEnd(const QString& id, int code)
{
    // A refused code leaves an earlier script in place. The running code is refused because an
    // ending event carrying it would look like progress.
    if (!isEndCode(code))
        return false;
    QMutexLocker locker(&g_scriptLock);
    g_endCodes.insert(id, code);
    return true;
}

QString lastFirmwarePath(const QString& id)
{
    QMutexLocker locker(&g_scriptLock);
    return g_lastPaths.value(id);
}

int firmwareTransferCount()
{
    return KVAdapterCore::instance().fileUpgradeCount();
}

QString recorderFirmware(const QString& id)
{
    // Works on a copy, so no pointer into the core's recorders is held here; an unknown id gives
    // an empty string.
    KVSimRecorder copy;
    return KVAdapterCore::instance().recorderSnapshot(id, &copy) ? copy.firmware : QString();
}

// Transfers started afterwards end with KVUpgradeEnded395 again; those already running keep the
// code they copied at their start.
void forgetFirmwareScripts()
{
    QMutexLocker locker(&g_scriptLock);
    g_endCodes.clear();
    g_lastPaths.clear();
}

} // namespace KVAdapterControl
