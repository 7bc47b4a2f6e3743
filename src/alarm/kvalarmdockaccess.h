#pragma once

// Tells the window frame how to put the alarm dock back at the window's bottom when the tab
// it was maximised into closes (the frame sits in an area below this one).
class KVAlarmDockAccess
{
public:
    static void install();
};
