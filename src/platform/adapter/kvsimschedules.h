#pragma once

#include <QByteArray>

class KVSimRecorder;

// The week schedules a recorder holds before a client changes them: recording (520) all day
// of every day on the first type, in both the older hour rows and the newer half-hour grid;
// the newer e-mail schedule (578) on motion all week and its recorder-wide type off; the
// analysis schedule (585) running all three functions all week.
namespace KVSimSchedules {

bool serves(int paramId);
// item -1 is the header of the id.
void fillDefault(const KVSimRecorder& recorder, int paramId, int item, QByteArray& record);

} // namespace KVSimSchedules
