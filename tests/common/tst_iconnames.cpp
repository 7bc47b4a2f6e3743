#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

// Every icon the code asks for by name is among the compiled-in icons: a missing one shows as a
// blank button, which no other test would notice.

class tst_IconNames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyIconAskedForExists();
};

void tst_IconNames::everyIconAskedForExists()
{
    const QString root = QStringLiteral(KV_SOURCE_ROOT);
    // The calls that load a themed icon by a literal name: the locator's paths, the pages' own
    // icon helpers, the button makers that take the icon last or before its text, and style-sheet urls.
    const QList<QRegularExpression> calls {
        QRegularExpression(QStringLiteral(
            R"re(\b(?:iconPath|iconResourcePath|themedIcon|icon)\(\s*(?:QStringLiteral\(|QLatin1String\()?"([\w\-]+)")re")),
        QRegularExpression(QStringLiteral(
            R"re(makeButton\(\s*(?:"\w+",\s*)?(?:\w+,\s*)?(?:QStringLiteral\()?"([\w\-]+)"\)+\s*[;,])re")),
        QRegularExpression(QStringLiteral(R"re(makeButton\((?:this,\s*)?"([\w\-]+)",\s*Text\w+\))re")),
        QRegularExpression(QStringLiteral(R"re(:/icons/res/gray1/([\w\-]+)\.png)re")),
    };
    // Asked for only after checking that the icon set holds it, with a stand-in otherwise.
    const QSet<QString> optional { QStringLiteral("control") };

    QMap<QString, QString> askedBy;
    for (const QString& folder : { QStringLiteral("/src"), QStringLiteral("/resources/qss") }) {
        QDirIterator it(root + folder,
            { QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.qss") }, QDir::Files,
            QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
            const QString text = QString::fromUtf8(file.readAll());
            for (const QRegularExpression& call : calls) {
                auto matches = call.globalMatch(text);
                while (matches.hasNext())
                    askedBy.insert(matches.next().captured(1), path.mid(root.size() + 1));
            }
        }
    }
    // The scan itself must see the calls it is meant to see.
    QVERIFY2(askedBy.size() > 50, qPrintable(QString::number(askedBy.size())));
    QVERIFY(askedBy.contains(QStringLiteral("add16")));
    QVERIFY(askedBy.contains(QStringLiteral("hide-down")));

    QStringList missing;
    for (auto it = askedBy.cbegin(); it != askedBy.cend(); ++it) {
        if (!optional.contains(it.key())
            && !QFile::exists(QStringLiteral(":/icons/res/gray1/%1.png").arg(it.key())))
            missing << it.key() + QStringLiteral(" (") + it.value() + QLatin1Char(')');
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
}

QTEST_GUILESS_MAIN(tst_IconNames)
#include "tst_iconnames.moc"
