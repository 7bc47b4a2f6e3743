#pragma once

#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/common/servedvalue.h"

#include <QLineEdit>
#include <QVariant>

// An edit may hold fewer characters than the recorder's field (its length limit cuts what it is
// given), and a number field may hold a value the edit's rules would not let the operator type.
// Whether the operator edited the field since the load is kept on the edit itself, so that a field
// the operator did not edit goes back exactly as it came. An edit counts whatever text it leaves:
// typing again what the edit shows sends what it shows.
namespace ServedText {

inline constexpr char ShownProperty[] = "kvServedText";

// What the edit shows now is what the load put there: the field goes back as served until the
// operator edits it.
inline void remember(QLineEdit* edit)
{
    ServedValue::watch(edit);
    edit->setProperty(ShownProperty, true);
    ServedValue::setUsed(edit, false);
}

// What the page itself put in the edit by its rules goes out as shown, like an operator's edit.
inline void markEdited(QLineEdit* edit)
{
    ServedValue::setUsed(edit, true);
}

// Whether the edit still holds what the load put there: the operator has not edited it since.
inline bool untouched(const QLineEdit* edit)
{
    return edit->property(ShownProperty).isValid() && !ServedValue::used(edit);
}

// Shows the text of a field `width` bytes wide.
inline void showText(QLineEdit* edit, const QByteArray& record, int offset, int width)
{
    edit->setText(RecordFields::text(record, offset, width));
    remember(edit);
}

// Writes the edit's text into the field once the operator has edited it since the load.
inline void saveText(const QLineEdit* edit, QByteArray& record, int offset, int width)
{
    if (!untouched(edit))
        RecordFields::setText(record, offset, width, edit->text());
}

} // namespace ServedText
