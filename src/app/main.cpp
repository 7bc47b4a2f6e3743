// Interim entry point: wires the settings, the identity strings and the text table together
// until the full start-up replaces it.
#include "common/kvappinfo.h"
#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSettings>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString programFolder = QCoreApplication::applicationDirPath();
    KVAppInfo::fillFromExecutable(QCoreApplication::applicationFilePath());
    const QSettings defaults(programFolder + QStringLiteral("/default.ini"), QSettings::IniFormat);
    KVAppInfo::companyName() =
        defaults.value(QStringLiteral("function-customize/company_name"), QStringLiteral("kelvomar")).toString();

    KVAppSettings* settings = Model_ServiceLocator::appSettings();
    settings->setCompany(KVAppInfo::companyName(),
                         defaults.value(QStringLiteral("function-customize/version"), QStringLiteral("1.0.0")).toString(),
                         defaults.value(QStringLiteral("function-customize/AlarmSound"), false).toBool());
    const QString settingsFile = settings->fileName();
    if (!QFile::exists(settingsFile)) {
        if (!QDir().mkpath(QFileInfo(settingsFile).absolutePath())
            || !QFile::copy(programFolder + QStringLiteral("/default.ini"), settingsFile))
            return -1;
        settings->sync();
    }
    const KVLanguage::Choice choice = KVLanguage::choose(settings->languageCurrent.uintValue(), *settings);
    KVLanguage::create(QDir(programFolder).absolutePath() + choice.languageFile);

    QLabel label(KVAppInfo::appName());
    label.setWindowTitle(KVAppInfo::appName());
    label.show();
    const int result = app.exec();
    KVLanguage::release();
    return result;
}
