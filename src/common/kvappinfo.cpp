/*
 * Keeps the program's identity strings in function-local statics and reads start-up defaults from
 * an ini file. The accessors return references, so fillFromExecutable assigns through them and
 * later readers get the same objects; nothing here locks the strings, so the filling must be over
 * before other threads read them.
 */
#include "common/kvappinfo.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

// Function-local statics: made on first use (thread-safe), destroyed at process exit.
QString& KVAppInfo::companyName()
{
    static QString value;
    return value;
}

QString& KVAppInfo::appName()
{
    static QString value;
    return value;
}

QString& KVAppInfo::settingsAppName()
{
    static QString value;
    return value;
}

QString& KVAppInfo::statusConfigName()
{
    static QString value;
    return value;
}

QString& KVAppInfo::windowIconPath()
{
    static QString value;
    return value;
}

void KVAppInfo::fillFromExecutable(const QString& executablePath)
{
    const QFileInfo executable(executablePath);
    // Only the last suffix is dropped: "/opt/app/Viewer.bin" gives "Viewer", and from it
    // "Viewer/viewer", "Viewer/statusConfig" and "/opt/app/window.png".
    const QString name = executable.completeBaseName();
    appName() = name;
    // A slash in the application name puts the settings file into a folder of its own.
    settingsAppName() = name + QLatin1Char('/') + name.toLower();
    statusConfigName() = name + QLatin1String("/statusConfig");
    windowIconPath() = QDir(executable.absolutePath()).absoluteFilePath(QStringLiteral("window.png"));
}

KVFactoryDefaults KVFactoryDefaults::read(const QString& path)
{
    // Each member is its own fallback below, so the built-in values stand only in the struct.
    KVFactoryDefaults defaults;
    const QSettings file(path, QSettings::IniFormat);
    defaults.companyName
        = file.value(QStringLiteral("function-customize/company_name"), defaults.companyName).toString();
    defaults.version = file.value(QStringLiteral("function-customize/version"), defaults.version).toString();
    defaults.alarmSound
        = file.value(QStringLiteral("function-customize/AlarmSound"), defaults.alarmSound).toBool();
    return defaults;
}
