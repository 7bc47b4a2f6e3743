#pragma once

#include <QString>

// Identity strings of the running program. They start empty and are filled once by main
// before anything reads them; each accessor returns the one process-wide string object.
class KVAppInfo
{
public:
    static QString& companyName();
    static QString& appName();
    static QString& settingsAppName();
    static QString& statusConfigName();
    static QString& windowIconPath();

    // Fills appName, settingsAppName, statusConfigName and windowIconPath from the path of
    // the executable (its complete base name and folder). The company name is left alone:
    // it comes from the factory defaults.
    static void fillFromExecutable(const QString& executablePath);
};

// What the factory defaults file next to the program (default.ini) sets for start-up: the
// maker's name, the version shown and whether alarms sound. A file that is missing, damaged or
// silent on a value leaves that value's built-in default.
struct KVFactoryDefaults
{
    QString companyName = QStringLiteral("kelvomar");
    QString version = QStringLiteral("1.0.0");
    bool alarmSound = false;

    static KVFactoryDefaults read(const QString& path);
};
