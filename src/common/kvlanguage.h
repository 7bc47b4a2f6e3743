#pragma once

#include <QString>
#include <QStringList>

class KVAppSettings;

// The text table: every visible text is fetched by its number, text N being the N-th
// "string" element of the language file chosen at start-up. The table is written only during
// start-up and only read afterwards, so reads take no lock.
//
// The English texts are also built into the program (the same tables that make
// Language/ENU.xml), so that a missing or broken language file never leaves a dialog blank.
class KVLanguage
{
public:
    // Files chosen for a "function-customize/LanguageCurrent" value, both relative to the
    // program folder ("/Language/ENU.xml", "/qt_ru.qm"). An empty languageFile means the
    // edition has no file for that language; an empty qtTranslation means Qt's own texts stay
    // English.
    struct Choice
    {
        QString languageFile;
        QString qtTranslation;
    };
    static Choice choose(unsigned int languageValue, const KVAppSettings& editions);

    // What was wrong with a language file, worst last.
    enum class Problem {
        None,
        // Cannot be opened: absent, unreadable, a folder, or no file for the language.
        Missing,
        // Readable but without a single non-empty text.
        Empty,
        // Stops with an XML error (cut short, random bytes): the texts before it are kept.
        Broken,
    };

    // The English texts built into the program.
    static QString builtInPath();

    // Makes the process-wide table and loads the file into it. Called once, by main. A file
    // that gives no texts is replaced by the built-in English texts; a broken one keeps what
    // it gave and takes the numbers after it from them.
    static void create(const QString& path);
    // What create() found wrong with its file (None also when there is no table).
    static Problem problem();
    // Drops the process-wide table; nothing when there is none.
    static void release();
    // The text with that number, or an empty string for a number outside the table or while
    // no table exists.
    static QString text(int id);

    // Reads the file as it is, with no fallback; loadProblem tells what was wrong with it.
    void load(const QString& path);
    QString textAt(int index) const;

    int count = 0;
    QStringList texts;
    Problem loadProblem = Problem::None;
    // Where and why a broken file stopped.
    QString loadError;
};
