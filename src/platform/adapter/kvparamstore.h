#pragma once

#include "qkvadapterrecords.h"

#include <QString>

// What the client set on the simulated recorders' parameters, for inspection.
bool kvParamStoredColour(const QString& recorder, int channel, VideoColorRecord* record);
void kvParamForget();
