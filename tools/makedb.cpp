// Builds the factory database from the schema file. Statements end with ";" at the end of a
// line; a CREATE TRIGGER runs up to its "END;" line.
#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        QTextStream(stderr) << "usage: kv_makedb SCHEMA.sql OUT.db\n";
        return 2;
    }
    QFile schema(args.at(1));
    if (!schema.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream(stderr) << "cannot read " << args.at(1) << "\n";
        return 1;
    }
    // SQLite would open an existing file and keep its tables, and the schema's CREATE statements
    // would then run into them.
    QFile::remove(args.at(2));
    int rc = 0;
    {
        // The handle and the queries live in this inner block so that they are gone before the
        // connection is removed by name below.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("makedb"));
        db.setDatabaseName(args.at(2));
        if (!db.open()) {
            QTextStream(stderr) << "cannot create " << args.at(2) << ": " << db.lastError().text() << "\n";
            return 1;
        }
        QString statement;
        bool inTrigger = false;
        int lineNo = 0;
        while (!schema.atEnd() && rc == 0) {
            ++lineNo;
            const QString line = QString::fromUtf8(schema.readLine());
            const QString trimmed = line.trimmed();
            // Blank and comment lines are dropped only between statements; inside one they are
            // kept as part of its text.
            if (statement.isEmpty() && (trimmed.isEmpty() || trimmed.startsWith(QLatin1String("--"))))
                continue;
            statement += line;
            // Looks at the text gathered so far, so the words must open the statement, with one
            // space between them.
            if (statement.trimmed().startsWith(QLatin1String("CREATE TRIGGER"), Qt::CaseInsensitive))
                inTrigger = true;
            // In a trigger, a body line such as "DELETE FROM t;" does not end the statement; only
            // a line that is just "END;" does.
            const bool ends = inTrigger ? trimmed.compare(QLatin1String("END;"), Qt::CaseInsensitive) == 0
                                        : trimmed.endsWith(QLatin1Char(';'));
            if (!ends)
                continue;
            QSqlQuery query(db);
            if (!query.exec(statement)) {
                // The line number is that of the statement's last line, not its first.
                QTextStream(stderr) << args.at(1) << ":" << lineNo << ": " << query.lastError().text()
                                    << "\n" << statement << "\n";
                rc = 1;
            }
            statement.clear();
            inTrigger = false;
        }
        if (rc == 0 && !statement.trimmed().isEmpty()) {
            QTextStream(stderr) << args.at(1) << ": unterminated statement at the end\n";
            rc = 1;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("makedb"));
    // A failed run leaves no half-built database behind; the file is deleted only after the
    // connection is closed.
    if (rc != 0)
        QFile::remove(args.at(2));
    return rc;
}
