#pragma once

#include <QString>

#include <optional>

// The update configuration file (ini format, group "Version_Info"): the local copy says where
// the release lies on the update server; the server's copy also carries the release's version
// and the installer's SHA-256. A key the file lacks keeps its default.
struct KVUpdateConfig
{
    // The most a configuration file may hold: a server that sends more (a broken or hostile
    // one) has its file refused before memory or the disk fills up.
    static constexpr qint64 sizeLimit = 64 * 1024;

    QString version = QStringLiteral("1.0.0");
    QString appFileName = QStringLiteral("Orvik.exe");
    QString iniFileName = QStringLiteral("OrvikUpdateCfg.ini");
    QString serverPath = QStringLiteral("Orvik");
    // Empty when the file gives none; an installer is only kept when it matches.
    QString appFileSha256;

    // Nothing when there is no file at path.
    static std::optional<KVUpdateConfig> read(const QString& path);

    // Versions compare as numbers, part by part; a missing part counts as 0. A version with a
    // part that is not a number is never taken for newer.
    static bool isServerVersionNewer(const QString& localVersion, const QString& serverVersion);
    // A name a server may give for a local file: a plain file name, no folder, not "." or "..".
    static bool isPlainFileName(const QString& name);
};
