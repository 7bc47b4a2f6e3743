/*
 * Passes a type limit of 3, so bit 3 of typeMask has no effect.
 */
#include "remoteconfig/common/newdvrscheduleboard.h"

NewDVRScheduleBoard::NewDVRScheduleBoard(QWidget* parent, int typeMask)
    : NewNvrScheduleBoard(parent, typeMask, 3)
{
}
