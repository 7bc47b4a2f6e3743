#pragma once

#include "remoteconfig/frame/paramdlg.h"

// Stands for a page that this build does not offer yet: its title and a line saying so. It
// reads and writes nothing on the device.
class PlaceholderPage : public ParamDlg
{
    Q_OBJECT

public:
    PlaceholderPage(const QString& name, QWidget* parent = nullptr);

    int loadParams() override;
    int saveParams() override;
};
