/*
 * Looks one key up in two places in turn, the user settings and then default.ini, and returns an
 * empty string when neither holds it.
 */
#include "remoteconfig/nvrpages/emailservicesettings.h"

#include "common/kvappsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

namespace {
const QString kEditionSmtpHostKey = QStringLiteral("Email/EditionSmtpHost");
} // namespace

QString EmailServiceSettings::editionSmtpHost()
{
    const QVariant user = KVAppSettings::value(kEditionSmtpHostKey);
    // An empty user value counts as unset, so clearing it brings the factory host back.
    if (user.isValid() && !user.toString().isEmpty())
        return user.toString();
    const QString factory
        = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("default.ini"));
    const QSettings defaults(factory, QSettings::IniFormat);
    return defaults.value(kEditionSmtpHostKey).toString();
}
