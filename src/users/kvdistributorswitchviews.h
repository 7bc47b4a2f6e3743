#pragma once

#include "users/kvuserswitchviews.h"

// Answers a user switch's questions about open views through the device message distributor:
// the busy groups of the group tree, and closing their views. Reads the distributor at every
// call, so it may be installed before the distributor exists (nothing is busy until then).
class KVDistributorSwitchViews : public KVUserSwitchViews
{
public:
    bool hasBusyGroups() const override;
    void closeBusyGroupViews() override;

    // Hands the one instance to the users model; needs the users model (the locator's first
    // stage), not yet the distributor.
    static void install();
};
