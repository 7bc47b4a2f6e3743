#pragma once

#include "remoteconfig/common/recordfields.h"

#include <QLineEdit>
#include <QVariant>

// An edit may hold fewer characters than the recorder's field (its length limit cuts what it is
// given), and a number field may hold a value the edit's rules would not let the operator type.
// What the edit showed after the load is kept on the edit itself, so that a field the operator did
// not edit goes back exactly as it came.
namespace ServedText {

inline constexpr char ShownProperty[] = "kvServedText";

inline void remember(QLineEdit* edit)
{
    edit->setProperty(ShownProperty, edit->text());
}

// Whether the edit still shows what the load put there.
inline bool untouched(const QLineEdit* edit)
{
    const QVariant shown = edit->property(ShownProperty);
    return shown.isValid() && shown.toString() == edit->text();
}

// Shows the text of a field `width` bytes wide.
inline void showText(QLineEdit* edit, const QByteArray& record, int offset, int width)
{
    edit->setText(RecordFields::text(record, offset, width));
    remember(edit);
}

// Writes the edit's text into the field unless the edit still shows what the load put there.
inline void saveText(const QLineEdit* edit, QByteArray& record, int offset, int width)
{
    if (!untouched(edit))
        RecordFields::setText(record, offset, width, edit->text());
}

} // namespace ServedText
