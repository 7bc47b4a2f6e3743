#pragma once

#include "remoteconfig/frame/paramdlg.h"

#include <QByteArray>

#include <array>

namespace ParamTracking {
class CheckBox;
} // namespace ParamTracking

// Restores the recorder's factory settings for the categories the operator ticks. It reads
// nothing from the recorder; Apply sends the choice.
class LoadDefaultPage : public ParamDlg
{
    Q_OBJECT

public:
    static void install();
    static constexpr int CategoryCount = 7;

    explicit LoadDefaultPage(QWidget* parent = nullptr);

    int loadParams() override;
    int saveParams() override;

    ParamTracking::CheckBox* allBox() const { return m_pAllBox; }
    ParamTracking::CheckBox* categoryBox(int i) const { return m_boxes.at(size_t(i)); }

public Q_SLOTS:
    void selectAll();
    void selectOther();

private:
    ParamTracking::CheckBox* m_pAllBox = nullptr;
    std::array<ParamTracking::CheckBox*, CategoryCount> m_boxes {};
    QByteArray m_record;
};
