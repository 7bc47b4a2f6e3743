#pragma once

#include "remoteconfig/nvrpages/nvrstreampage.h"

// The sub stream of a newer recorder, channel by channel.
class NewNVRSubStreamPage : public NvrStreamPage
{
    Q_OBJECT

public:
    explicit NewNVRSubStreamPage(QWidget* parent = nullptr);

    // Builds this page for newer recorders; other kinds keep the page installed before.
    static void install();
};
