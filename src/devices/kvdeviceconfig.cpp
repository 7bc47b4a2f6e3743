/*
 * Looks up device settings by key, first in the user's settings and then in default.ini beside the
 * executable; the public getters differ only in the key they ask for.
 */
#include "devices/kvdeviceconfig.h"

#include "common/kvappsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

namespace {
const QString kFactoryPasswordKey = QStringLiteral("device/FactoryDefaultPassword");
const QString kP2PServerKey = QStringLiteral("device/P2PServer");
const QString kP2PServerGalvoKey = QStringLiteral("device/P2PServerGalvo");
} // namespace

QString KVDeviceConfig::value(const QString& key)
{
    const QVariant user = KVAppSettings::value(key);
    // An empty user value counts as not set, so clearing an entry brings the factory value back. A
    // key found in neither place gives an empty string.
    if (user.isValid() && !user.toString().isEmpty())
        return user.toString();
    const QString factory = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("default.ini"));
    QSettings defaults(factory, QSettings::IniFormat);
    return defaults.value(key).toString();
}

QString KVDeviceConfig::factoryDefaultPassword()
{
    return value(kFactoryPasswordKey);
}

QString KVDeviceConfig::p2pServerHost(bool galvoEdition)
{
    return value(galvoEdition ? kP2PServerGalvoKey : kP2PServerKey);
}

bool KVDeviceConfig::isFactoryDefaultPassword(const QString& password)
{
    // Without a configured value no password counts as the factory default.
    const QString factory = factoryDefaultPassword();
    return !factory.isEmpty() && password == factory;
}
