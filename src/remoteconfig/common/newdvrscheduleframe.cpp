/*
 * Creates the three-type board without a parent; the base constructor then adopts it.
 */
#include "remoteconfig/common/newdvrscheduleframe.h"

#include "remoteconfig/common/newdvrscheduleboard.h"

NewDVRScheduleFrame::NewDVRScheduleFrame(QWidget* parent, int typeMask)
    : NewNvrScheduleFrame(parent, new NewDVRScheduleBoard(nullptr, typeMask))
{
}
