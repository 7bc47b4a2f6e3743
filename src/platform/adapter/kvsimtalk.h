#pragma once

#include <QString>

// What the simulated recorders do for the live-view page's device operations beyond the core's
// two-way talk (start, stop, and the recorder's end of a talk with event 1011 code 350, which
// KVAdapterControl::endTalks triggers): the form of the date-time record (parameter 524) a
// recorder answers. Older recorders answer the 72-byte form with size word 72; the rest answer
// the 88-byte form. An older recorder refuses a record in the 88-byte form.
class KVSimTalk
{
public:
    static void setOldDateTimeForm(const QString& recorder, bool old);
    static bool answersOldDateTimeForm(const QString& recorder);
    // Every recorder back to the 88-byte form.
    static void forget();
};
