#include "kvtestsupport.h"

#include <QCoreApplication>
#include <QDir>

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

} // namespace KvTest
