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
