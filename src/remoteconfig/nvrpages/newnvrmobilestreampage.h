#pragma once

#include "remoteconfig/nvrpages/nvrstreampage.h"

// The mobile stream of a newer recorder, channel by channel.
class NewNVRMobileStreamPage : public NvrStreamPage
{
    Q_OBJECT

public:
    explicit NewNVRMobileStreamPage(QWidget* parent = nullptr);

    // Builds this page for newer recorders; other kinds keep the page installed before.
    static void install();
};
