#pragma once

#include <QString>
#include <QStringList>

class KVAppSettings;

// The text table: every visible text is fetched by its number, text N being the N-th
// "string" element of the language file chosen at start-up. The table is written only during
// start-up and only read afterwards, so reads take no lock.
class KVLanguage
{
public:
    // Files chosen for a "function-customize/LanguageCurrent" value, both relative to the
    // program folder ("/Language/ENU.xml", "/qt_ru.qm"). An empty languageFile means the
    // edition has no file for that language (the table stays empty); an empty qtTranslation
    // means Qt's own texts stay English.
    struct Choice
    {
        QString languageFile;
        QString qtTranslation;
    };
    static Choice choose(unsigned int languageValue, const KVAppSettings& editions);

    // Makes the process-wide table and loads the file into it. Called once, by main.
    static void create(const QString& path);
    // Drops the process-wide table; nothing when there is none.
    static void release();
    // The text with that number, or an empty string for a number outside the table or while
    // no table exists.
    static QString text(int id);

    void load(const QString& path);
    QString textAt(int index) const;

    int count = 0;
    QStringList texts;
};
