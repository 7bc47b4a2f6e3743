#pragma once

#include "remoteconfig/common/newnvrscheduleframe.h"

// The frame holding the three-type board.
class NewDVRScheduleFrame : public NewNvrScheduleFrame
{
    Q_OBJECT

public:
    NewDVRScheduleFrame(QWidget* parent, int typeMask);
};
