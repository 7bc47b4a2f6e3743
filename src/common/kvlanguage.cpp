#include "common/kvlanguage.h"

#include "common/kvappsettings.h"

#include <QFile>
#include <QLoggingCategory>
#include <QXmlStreamReader>

namespace {

Q_LOGGING_CATEGORY(lcLanguage, "kv.common")

KVLanguage* s_language = nullptr;

} // namespace

KVLanguage::Choice KVLanguage::choose(unsigned int languageValue, const KVAppSettings& editions)
{
    switch (languageValue) {
    case 1:
        return {editions.isCorvadel ? QStringLiteral("/Language/ENU_CORV.xml")
                                    : QStringLiteral("/Language/ENU.xml"),
                QString()};
    case 2:
        return {QStringLiteral("/Language/CHS.xml"), QStringLiteral("/qt_zh_CN.qm")};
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

void KVLanguage::create(const QString& path)
{
    delete s_language;
    s_language = new KVLanguage;
    s_language->load(path);
}

void KVLanguage::release()
{
    delete s_language;
    s_language = nullptr;
}

QString KVLanguage::text(int id)
{
    return s_language ? s_language->textAt(id) : QString();
}

QString KVLanguage::textAt(int index) const
{
    return texts.value(index);
}

void KVLanguage::load(const QString& path)
{
    qCDebug(lcLanguage) << "language file" << path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QXmlStreamReader reader(&file);
    // The reader also reports its end after an XML error, so a malformed file keeps the
    // texts read before the error.
    reader.readNext();
    while (!reader.atEnd()) {
        if (reader.isStartElement() && reader.name() == QLatin1String("string"))
            texts.append(reader.readElementText());
        reader.readNext();
    }
    if (reader.hasError())
        qCWarning(lcLanguage) << "language file" << path << "broken at line" << reader.lineNumber()
                              << reader.errorString();
    reader.clear();
    count = texts.size();
}
