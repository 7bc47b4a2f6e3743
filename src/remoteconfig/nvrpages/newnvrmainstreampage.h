#pragma once

#include "remoteconfig/nvrpages/nvrstreampage.h"

// The main stream of a newer recorder, channel by channel.
class NewNVRMainStreamPage : public NvrStreamPage
{
    Q_OBJECT

public:
    explicit NewNVRMainStreamPage(QWidget* parent = nullptr);

    // Builds this page for newer recorders; other kinds keep the page installed before.
    static void install();
};
