#pragma once

#include "remoteconfig/common/newnvrscheduleboard.h"

// The week grid with at most three schedule types (bits 0-2); a fourth is never painted.
class NewDVRScheduleBoard : public NewNvrScheduleBoard
{
    Q_OBJECT

public:
    NewDVRScheduleBoard(QWidget* parent, int typeMask);
};
