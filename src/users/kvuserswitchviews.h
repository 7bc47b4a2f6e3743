#pragma once

// What a user switch needs to know of the open views: whether a channel of some group is
// shown live or played back, and how to close those views. The device message distributor
// answers this; until one is registered with the users model nothing counts as busy.
class KVUserSwitchViews
{
public:
    virtual ~KVUserSwitchViews() = default;

    // Some channel of some group is shown in a live tile or played back.
    virtual bool hasBusyGroups() const = 0;
    // Closes every view of every channel of every busy group.
    virtual void closeBusyGroupViews() = 0;
};
