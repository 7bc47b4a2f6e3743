#include "kvtestsupport.h"

#include "common/kvappinfo.h"
#include "common/kvdatabase.h"
#include "common/model_servicelocator.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QWidget>

namespace KvTest {

QString homePath()
{
    const QByteArray home = qgetenv("KV_TEST_HOME");
    return home.isEmpty() ? QDir::homePath() : QString::fromLocal8Bit(home);
}

void wipeHome()
{
    const QString home = homePath();
    // Never wipe a real home: only the folders ctest made for the tests.
    Q_ASSERT(home.contains(QLatin1String("test-home")));
    if (!home.contains(QLatin1String("test-home")))
        return;
    QDir dir(home);
    const auto entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(entry.absoluteFilePath());
    }
}

QString programFolder()
{
    return QCoreApplication::applicationDirPath();
}

QString factoryDatabase()
{
    return QDir(programFolder()).absoluteFilePath(QStringLiteral("default.db"));
}

void setUpIdentity()
{
    wipeHome();
    KVAppInfo::companyName() = QStringLiteral("kelvomar");
    KVAppInfo::fillFromExecutable(QDir(programFolder()).absoluteFilePath(QStringLiteral("Orvik")));
}

KVAppSettings* setUpClient()
{
    setUpIdentity();
    return Model_ServiceLocator::appSettings();
}

bool freshDatabase(QString* error)
{
    const auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    const QString path = KVDatabase::databasePath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return fail(QStringLiteral("cannot make the folder of %1").arg(path));
    // An open connection would keep writing to the removed file.
    KVDatabase().openDatabase(QStringLiteral("/nonexistent/released.db"));
    QFile::remove(path);
    if (!QFile::copy(factoryDatabase(), path))
        return fail(QStringLiteral("cannot copy %1 to %2").arg(factoryDatabase(), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    KVDatabase().openDatabase(path);
    return KVDatabase::checkDatabase(error);
}

QList<QWidget*> visibleNotes()
{
    QList<QWidget*> result;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("tooltip") && widget->isVisible())
            result << widget;
    }
    return result;
}

namespace {

// The folder the pictures are kept in; empty when none are wanted.
QString shotsFolder()
{
    return qEnvironmentVariable("KV_SHOTS_DIR");
}

} // namespace

bool saveShot(const QImage& picture, const QString& name)
{
    const QString folder = shotsFolder();
    if (folder.isEmpty())
        return true;
    if (picture.isNull() || !QDir().mkpath(folder))
        return false;
    return picture.save(QDir(folder).filePath(name));
}

bool saveShot(QWidget* widget, const QString& name)
{
    if (shotsFolder().isEmpty())
        return true;
    return widget && saveShot(widget->grab().toImage(), name);
}

} // namespace KvTest
