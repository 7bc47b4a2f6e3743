#pragma once

#include <QMetaType>

// How a dialog ended: carried by the dialog body's doneRequest() and returned by the shell's
// exec(). No body emits any other value.
enum ResultType {
    Accept = 1, // the body's work is done; a result object may come with it
    Yes = 0, // "yes" of a question
    Cancel = -1 // cancelled; also the code of the title bar's close button
};

Q_DECLARE_METATYPE(ResultType)
