#pragma once

#include "widgets/widget_dialogbase.h"

// The question before a preset of the PTZ panel is cleared: yes ends its dialog with Accept (1),
// cancel with Cancel (-1); neither carries a result object.
class widget_mainview_ptz_preset_informatiom : public Widget_DialogBase
{
    Q_OBJECT

public:
    explicit widget_mainview_ptz_preset_informatiom(QWidget* parent = nullptr);
    ~widget_mainview_ptz_preset_informatiom() override;

public Q_SLOTS:
    void additems();
    void cancel();
};
