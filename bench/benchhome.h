#pragma once

// What every benchmark does before it measures: a home of its own (so nothing of the user's is
// read or written) and the factory database installed there, as a first start would.

#include "common/kvappinfo.h"
#include "common/kvdatabase.h"
#include "common/model_servicelocator.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>

namespace KvBench {

// Points HOME, the settings folder and the stand-in's recorder data into the temporary folder.
// Call before the application object exists.
inline void useHome(const QTemporaryDir& home)
{
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
    qputenv("QKV_ADAPTER_DATA", (home.path() + QStringLiteral("/recorders")).toLocal8Bit());
}

// useHome() for a benchmark that draws widgets: false when the temporary folder could not be
// made; without a platform asked for in QT_QPA_PLATFORM the offscreen one is used (with
// `keepDisplay`, only when there is no DISPLAY either). Call before the application object exists.
inline bool useOffscreenHome(const QTemporaryDir& home, bool keepDisplay = false)
{
    if (!home.isValid())
        return false;
    useHome(home);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")
        && (!keepDisplay || qEnvironmentVariableIsEmpty("DISPLAY")))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}

// The program's identity and settings, taken from the client executable given, by default the
// one beside the benchmark; returns that executable. Enough for a process that works on a
// database another one installed in the same HOME.
inline QString useClientIdentity(const QString& client = {})
{
    const QString executable = client.isEmpty()
        ? QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("Orvik"))
        : client;
    KVAppInfo::companyName() = QStringLiteral("kelvomar");
    KVAppInfo::fillFromExecutable(executable);
    Model_ServiceLocator::appSettings();
    return executable;
}

// useClientIdentity(), and the factory database copied to where the program keeps its
// database; default.db stands beside the client. False, said on stderr, when there is no usable
// factory database.
inline bool installFactoryDatabase(const QString& client = {})
{
    const QString executable = useClientIdentity(client);
    const QString path = KVDatabase::databasePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!QFile::copy(QFileInfo(executable).dir().absoluteFilePath(QStringLiteral("default.db")), path)
        || !KVDatabase::checkDatabase()) {
        std::fprintf(stderr, "no factory database beside the benchmark\n");
        return false;
    }
    return true;
}

// Writes the group tree of a large site through statements prepared once, inside the caller's
// transaction: groups named "Site <id>", and per device one placement (its ID the device's)
// with the channels "CH1", "CH2", ...
class TreeRows
{
public:
    explicit TreeRows(KVDatabase& db)
        : m_group(db)
        , m_placement(db)
        , m_channel(db)
    {
        m_group.prepare(QStringLiteral("INSERT INTO TGroup(ID, Name, OrderNum) VALUES(?, ?, ?)"));
        m_placement.prepare(QStringLiteral(
            "INSERT INTO TGroupDevice(ID, Name, DeviceID, GroupID, OrderNum) VALUES(?, ?, ?, ?, ?)"));
        m_channel.prepare(
            QStringLiteral("INSERT INTO TGroupChannel(Name, GroupDeviceID, NO, StreamType, StreamContent, "
                           "StreamProtocol, OrderNum, VirtualChID) VALUES(?, ?, ?, 1, 1, 1, ?, 0)"));
    }

    bool addGroup(int id, int order)
    {
        m_group.addBindValue(id);
        m_group.addBindValue(QStringLiteral("Site %1").arg(id));
        m_group.addBindValue(order);
        return m_group.exec();
    }

    bool addPlacement(int deviceId, const QString& name, int groupId, int order, int channels)
    {
        m_placement.addBindValue(deviceId);
        m_placement.addBindValue(name);
        m_placement.addBindValue(deviceId);
        m_placement.addBindValue(groupId);
        m_placement.addBindValue(order);
        if (!m_placement.exec())
            return false;
        for (int n = 0; n < channels; ++n) {
            m_channel.addBindValue(QStringLiteral("CH%1").arg(n + 1));
            m_channel.addBindValue(deviceId);
            m_channel.addBindValue(n);
            m_channel.addBindValue(n);
            if (!m_channel.exec())
                return false;
        }
        return true;
    }

private:
    QSqlQuery m_group;
    QSqlQuery m_placement;
    QSqlQuery m_channel;
};

} // namespace KvBench
