/*
 * Ties a short list of colour names to language text numbers and looks values up in it. nameOf()
 * and colorOf() trim the value and accept a name in any letter case or the language text, while
 * displayText() goes from a name to its text.
 */
#include "emap/kvemapcolors.h"

#include "common/kvlanguage.h"

namespace KVEmapColors {

QList<Entry> entries()
{
    return {{"green", 1610}, {"white", 1611}, {"red", 1612},  {"yellow", 1613},
            {"gray", 1614},  {"blue", 1615},  {"black", 1616}};
}

QString displayText(const QString& colorName)
{
    // No trimming here: "RED" gives text 1612, while " red" comes back as it is.
    for (const Entry& entry : entries()) {
        if (colorName.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0)
            return KVLanguage::text(entry.textNumber);
    }
    return colorName;
}

QString nameOf(const QString& stored)
{
    const QString trimmed = stored.trimmed();
    if (trimmed.isEmpty())
        return QString();
    for (const Entry& entry : entries()) {
        if (trimmed.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0
            || trimmed == KVLanguage::text(entry.textNumber))
            return QLatin1String(entry.name);
    }
    return QString();
}

QColor colorOf(const QString& stored)
{
    const QString trimmed = stored.trimmed();
    if (trimmed.isEmpty())
        return QColor(Qt::black);
    for (const Entry& entry : entries()) {
        if (trimmed.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0 ||
            trimmed == KVLanguage::text(entry.textNumber))
            return QColor(QLatin1String(entry.name));
    }
    // An unlisted value may still parse, as "#ff0000" does, although nameOf() returns an empty
    // string for it.
    const QColor parsed = QColor::fromString(trimmed);
    return parsed.isValid() ? parsed : QColor(Qt::black);
}

} // namespace KVEmapColors
