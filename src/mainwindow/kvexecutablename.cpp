/*
 * Cuts the program's name out of a path: /opt/kv/client.exe gives client.
 */
#include "mainwindow/kvexecutablename.h"

#include <QCoreApplication>

QString kvExecutableBaseName(const QString& executablePath)
{
    // Without a slash lastIndexOf gives -1, so mid starts at 0 and keeps the whole text.
    QString name = executablePath.mid(executablePath.lastIndexOf(QLatin1Char('/')) + 1);
    name.remove(QLatin1String(".exe"), Qt::CaseSensitive);
    return name;
}

QString kvExecutableBaseName()
{
    return kvExecutableBaseName(QCoreApplication::applicationFilePath());
}
