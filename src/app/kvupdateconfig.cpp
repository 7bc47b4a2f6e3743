/*
 * Loads the update settings from an ini file and judges version strings and file names by their
 * text alone. The functions share no state and need no order of calls. read() passes values on as
 * the file gives them, so the version and name checks are separate calls.
 */
#include "app/kvupdateconfig.h"

#include <QFile>
#include <QList>
#include <QSettings>

#include <algorithm>

std::optional<KVUpdateConfig> KVUpdateConfig::read(const QString& path)
{
    // QSettings opens a missing file as an empty one, which would pass for a configuration made up
    // of defaults.
    if (!QFile::exists(path))
        return std::nullopt;
    const QSettings file(path, QSettings::IniFormat);
    KVUpdateConfig config;
    config.version = file.value(QStringLiteral("Version_Info/version"), config.version).toString();
    config.appFileName
        = file.value(QStringLiteral("Version_Info/app_file_name"), config.appFileName).toString();
    config.iniFileName
        = file.value(QStringLiteral("Version_Info/ini_file_name"), config.iniFileName).toString();
    config.serverPath = file.value(QStringLiteral("Version_Info/server_path"), config.serverPath).toString();
    config.appFileSha256 = file.value(QStringLiteral("Version_Info/app_file_sha256")).toString().trimmed();
    return config;
}

bool KVUpdateConfig::isServerVersionNewer(const QString& localVersion, const QString& serverVersion)
{
    const auto numbers = [](const QString& version, bool* ok) {
        QList<qulonglong> parts;
        *ok = true;
        // Empty parts are kept by the split, so "", "1..2" and "1." all fail the digit test below.
        for (const QString& part : version.trimmed().split(QLatin1Char('.'))) {
            bool partOk = false;
            // Digits only: toULongLong alone would take "+3" or " 3".
            const bool digits = !part.isEmpty()
                && std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
            // A number too large for 64 bits leaves partOk false, which rejects the whole version.
            parts.append(digits ? part.toULongLong(&partOk) : 0);
            *ok = *ok && digits && partOk;
        }
        return parts;
    };
    bool localOk = false;
    bool serverOk = false;
    const QList<qulonglong> local = numbers(localVersion, &localOk);
    const QList<qulonglong> server = numbers(serverVersion, &serverOk);
    if (!localOk || !serverOk)
        return false;
    // Local "1.9" against server "1.10" gives 9 < 10, so newer; "1.2" against "1.2.0" ends equal,
    // so not.
    for (qsizetype i = 0; i < std::max(local.size(), server.size()); ++i) {
        const qulonglong l = i < local.size() ? local.at(i) : 0;
        const qulonglong s = i < server.size() ? server.at(i) : 0;
        if (s != l)
            return s > l;
    }
    return false;
}

bool KVUpdateConfig::isPlainFileName(const QString& name)
{
    // Both separators are refused on every platform.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}
