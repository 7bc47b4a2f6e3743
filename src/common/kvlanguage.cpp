/*
 * Picks a language file by language value and edition, reads its texts into one process-wide table
 * and answers lookups by number. create() drives the path: load() parses the file and classes the
 * outcome, then create() fills what is lacking from the built-in English texts, position by
 * position. s_problem keeps the verdict on the file itself, so problem() still reports a fault
 * after the table has been completed. Before create() and after release(), lookups give empty
 * strings.
 */
#include "common/kvlanguage.h"

#include "common/kvappsettings.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

Q_LOGGING_CATEGORY(lcLanguage, "kv.common")

KVLanguage* s_language = nullptr;
KVLanguage::Problem s_problem = KVLanguage::Problem::None;

// The phrases continue a sentence that starts with the file's name, so they begin with a verb.
// With no default label, a compiler that checks enum switches can point out a new Problem value
// left without a phrase.
const char* describe(KVLanguage::Problem problem)
{
    switch (problem) {
    case KVLanguage::Problem::None:
        break;
    case KVLanguage::Problem::Missing:
        return "cannot be read";
    case KVLanguage::Problem::Empty:
        return "holds no texts";
    case KVLanguage::Problem::Broken:
        return "is damaged";
    }
    return "is fine";
}

} // namespace

// The value is compared as a whole: 3, the sum of two listed values, matches no case and gets
// plain English. Where two edition flags are tested in turn, the first one set wins.
KVLanguage::Choice KVLanguage::choose(unsigned int languageValue, const KVAppSettings& editions)
{
    switch (languageValue) {
    case 1:
        return {editions.isCorvadel ? QStringLiteral("/Language/ENU_CORV.xml")
                                    : QStringLiteral("/Language/ENU.xml"),
                QString()};
    case 2:
        return {QStringLiteral("/Language/CHS.xml"), QStringLiteral("/qt_zh_CN.qm")};
    // Without either edition the file name stays empty while the Qt translation is still returned;
    // the fallback to English texts is left to create().
    case 4: {
        QString file;
        if (editions.isFostrel)
            file = QStringLiteral("/Language/RUS_Fostrel.xml");
        else if (editions.isZemro)
            file = QStringLiteral("/Language/RUS_Zemro.xml");
        return {file, QStringLiteral("/qt_ru.qm")};
    }
    case 8: {
        QString file;
        if (editions.isGalvo)
            file = QStringLiteral("/Language/GER_GALVO.xml");
        else if (editions.isPellundra)
            file = QStringLiteral("/Language/GER_NORMAL.xml");
        return {file, QStringLiteral("/qt_de.qm")};
    }
    case 16:
        return {QStringLiteral("/Language/UKR.xml"), QStringLiteral("/qt_ru.qm")};
    case 32:
        return {editions.isGalvo ? QStringLiteral("/Language/ITA_GALVO.xml")
                                 : QStringLiteral("/Language/ITA.xml"),
                QStringLiteral("/qt_lt.qm")};
    case 64:
        return {QStringLiteral("/Language/GRK.xml"), QStringLiteral("/qt_lt.qm")};
    case 128:
        return {QStringLiteral("/Language/PLK.xml"), QStringLiteral("/qt_pl.qm")};
    case 256:
        return {editions.isDravent ? QStringLiteral("/Language/FRE_Dravent.xml")
                                   : QStringLiteral("/Language/FRE.xml"),
                QStringLiteral("/qt_fr.qm")};
    case 512:
        return {QStringLiteral("/Language/SPA.xml"), QStringLiteral("/qt_sp.qm")};
    default:
        return {QStringLiteral("/Language/ENU.xml"), QString()};
    }
}

QString KVLanguage::builtInPath()
{
    return QStringLiteral(":/Language/ENU.xml");
}

void KVLanguage::create(const QString& path)
{
    delete s_language;
    s_language = new KVLanguage;
    s_language->load(path);
    s_problem = s_language->loadProblem;
    if (s_problem == Problem::None)
        return;

    KVLanguage english;
    english.load(builtInPath());
    if (english.loadProblem != Problem::None)
        qCWarning(lcLanguage) << "the built-in English texts" << describe(english.loadProblem);
    // Only a broken file's texts hold their places. If 40 were read before the error, numbers 0 to
    // 39 stay and 40 onwards come from the English list, which works only while both lists keep
    // the same order. A file with more texts than English gets nothing added. Missing and Empty
    // keep 0, so the whole English list replaces even the blank texts of an empty file.
    const int kept = s_problem == Problem::Broken ? s_language->count : 0;
    // What a broken file gave before its error stays; every later number reads in English.
    s_language->texts = s_language->texts.mid(0, kept) + english.texts.mid(kept);
    s_language->count = s_language->texts.size();
    // One line says what was wrong and what stands in.
    const QString reason = s_language->loadError.isEmpty()
        ? QLatin1String(describe(s_problem))
        : QStringLiteral("%1 (%2)").arg(QLatin1String(describe(s_problem)), s_language->loadError);
    const QString stand = kept > 0 ? QStringLiteral("texts from number %1 on are English").arg(kept)
                                   : QStringLiteral("the built-in English texts are used");
    // The three-argument arg() fills all markers in one pass, so a percent sign followed by a
    // digit in the path is not taken for a marker.
    qCWarning(lcLanguage).noquote() << QStringLiteral("language file %1 %2: %3").arg(path, reason, stand);
}

KVLanguage::Problem KVLanguage::problem()
{
    return s_language ? s_problem : Problem::None;
}

void KVLanguage::release()
{
    delete s_language;
    s_language = nullptr;
    s_problem = Problem::None;
}

QString KVLanguage::text(int id)
{
    return s_language ? s_language->textAt(id) : QString();
}

QString KVLanguage::textAt(int index) const
{
    // value() gives an empty string for an index out of range, negative ones included, where at()
    // or [] would require a valid one.
    return texts.value(index);
}

void KVLanguage::load(const QString& path)
{
    qCDebug(lcLanguage) << "language file" << path;
    texts.clear();
    count = 0;
    // Set before the file is tried, so the early return below already reports the right problem.
    loadProblem = Problem::Missing;
    loadError.clear();
    QFile file(path);
    // An edition without a file for the language hands over the bare program folder.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return;
    QXmlStreamReader reader(&file);
    bool sawElement = false;
    // The reader also reports its end after an XML error, so a malformed file keeps the
    // texts read before the error.
    reader.readNext();
    while (!reader.atEnd()) {
        if (reader.isStartElement()) {
            sawElement = true;
            if (reader.name() == QLatin1String("string")) {
                // Raises an XML error if the element holds a child element, so markup inside a
                // text makes the whole file count as broken from there on.
                const QString text = reader.readElementText();
                // A text cut short by the error is not what the file meant to say.
                if (!reader.hasError())
                    texts.append(text);
            }
        }
        reader.readNext();
    }
    // all_of is true for an empty list, so a well-formed file without any "string" element counts
    // as blank too.
    const bool blank
        = std::all_of(texts.cbegin(), texts.cend(), [](const QString& text) { return text.isEmpty(); });
    // A file with nothing in it ends prematurely before its first element: empty, not broken.
    const bool nothingInIt = !sawElement && reader.error() == QXmlStreamReader::PrematureEndOfDocumentError;
    if (reader.hasError() && !nothingInIt) {
        // Position and message are taken before reader.clear() below resets them.
        loadError = QStringLiteral("line %1: %2").arg(reader.lineNumber()).arg(reader.errorString());
        qCDebug(lcLanguage) << "language file" << path << "broken at" << loadError;
        loadProblem = Problem::Broken;
    } else {
        // Nothing but white space, or only empty texts: every dialog would be blank.
        loadProblem = blank ? Problem::Empty : Problem::None;
    }
    reader.clear();
    count = texts.size();
}
