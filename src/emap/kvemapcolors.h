#pragma once

#include <QColor>
#include <QList>
#include <QString>

// The label colours an object may have. Records keep the colour name, which means the same
// under every language; the dialogs show the language text of each.
namespace KVEmapColors {

struct Entry {
    const char* name;
    int textNumber;
};

QList<Entry> entries();
// The language text shown for a stored colour name (the name itself when it is not listed).
QString displayText(const QString& colorName);
// The listed name of a stored colour: the name in any letter case, or the language text an
// older client stored; empty for anything else.
QString nameOf(const QString& stored);
// The colour of a stored name. A language text stored by an older client is read back as its
// colour; an empty or unknown name is black.
QColor colorOf(const QString& stored);

} // namespace KVEmapColors
