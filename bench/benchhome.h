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

// The program's identity and settings, and default.db (beside the benchmark) copied to where the
// program keeps its database. False, said on stderr, when there is no usable factory database.
inline bool installFactoryDatabase()
{
    KVAppInfo::companyName() = QStringLiteral("kelvomar");
    KVAppInfo::fillFromExecutable(
        QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("Orvik")));
    Model_ServiceLocator::appSettings();
    const QString path = KVDatabase::databasePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!QFile::copy(
            QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("default.db")), path)
        || !KVDatabase::checkDatabase()) {
        std::fprintf(stderr, "no factory database beside the benchmark\n");
        return false;
    }
    return true;
}

} // namespace KvBench
