// Turns the numbered text tables (lines "<number><TAB><text>") into the positional language
// file the client reads: text N is the N-th "string" element. Gaps become empty strings.
#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QTextStream>
#include <QXmlStreamWriter>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        QTextStream(stderr) << "usage: kv_langgen OUT.xml TABLE...\n";
        return 2;
    }
    // Sorted by number, so the order of tables and lines does not matter. All tables are read
    // before the output is opened, so a faulty one leaves an existing output file as it was.
    QMap<int, QString> texts;
    QMap<int, QString> origin;
    for (int i = 2; i < args.size(); ++i) {
        QFile in(args.at(i));
        if (!in.open(QIODevice::ReadOnly | QIODevice::Text)) {
            QTextStream(stderr) << "cannot read " << args.at(i) << "\n";
            return 1;
        }
        int lineNo = 0;
        while (!in.atEnd()) {
            ++lineNo;
            QString line = QString::fromUtf8(in.readLine());
            // Only the line end is cut, so spaces at the end of a text are kept.
            if (line.endsWith(QLatin1Char('\n')))
                line.chop(1);
            if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            const int tab = line.indexOf(QLatin1Char('\t'));
            bool ok = false;
            // "12<TAB>Open" gives number 12 and the text "Open"; "12" alone gives 12 with an empty
            // text.
            const int number = (tab > 0 ? line.left(tab) : line).trimmed().toInt(&ok);
            if (!ok || number < 0) {
                QTextStream(stderr) << args.at(i) << ":" << lineNo << ": no text number\n";
                return 1;
            }
            const QString where = args.at(i) + QLatin1Char(':') + QString::number(lineNo);
            // A number may be given once across all tables, not just once in each.
            if (texts.contains(number)) {
                QTextStream(stderr) << where << ": text " << number << " already given at "
                                    << origin.value(number) << "\n";
                return 1;
            }
            QString text = tab > 0 ? line.mid(tab + 1) : QString();
            // A table line holds one text, so a line break inside it is written as a backslash and
            // an n.
            text.replace(QLatin1String("\\n"), QLatin1String("\n"));
            texts.insert(number, text);
            origin.insert(number, where);
        }
    }
    QFile out(args.at(1));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        QTextStream(stderr) << "cannot write " << args.at(1) << "\n";
        return 1;
    }
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("Language"));
    xml.writeAttribute(QStringLiteral("name"), QStringLiteral("English"));
    // With no texts, -1 keeps the loop from running and the root element stays empty.
    const int last = texts.isEmpty() ? -1 : texts.lastKey();
    // Counts from 0 without skipping, because the position is the number: texts 0 and 3 alone give
    // four elements, the middle two empty.
    for (int n = 0; n <= last; ++n)
        xml.writeTextElement(QStringLiteral("string"), texts.value(n));
    xml.writeEndElement();
    xml.writeEndDocument();
    return out.error() == QFile::NoError ? 0 : 1;
}
