#pragma once

#include "remoteconfig/nvrpages/analyticspagebase.h"
#include "remoteconfig/nvrpages/analyticsrecords.h"

#include <QMutex>
#include <QPoint>
#include <QRect>

#include <array>
#include <atomic>

namespace ParamTracking {
class CheckBox;
class ComboBox;
} // namespace ParamTracking

// Object left and removed detection of each channel (568): eight rules of four rectangular areas,
// dragged on the channel's live picture. Rules 1 to 4 can be chosen and their areas switched on;
// the areas of all eight are shown, marked and cleared. The render thread paints the areas from
// the page's area table and the rectangle being dragged, each under its own lock.
class OSCPage : public AnalyticsPageBase
{
    Q_OBJECT

public:
    static constexpr int Rules = OscChannelRecord::RuleCount;
    static constexpr int AreasPerRule = OscChannelRecord::AreasPerRule;
    static constexpr int DragDistance = 3; // a move this near the start does not drag yet

    struct AreaState
    {
        std::array<OscAreaSlot, OscChannelRecord::AreaCount> areas {}; // preview pixels, x1 -1 for none
        std::array<quint8, Rules> present {};
        std::array<quint8, Rules> enabled {};
        std::array<quint8, Rules> highlight {};
    };

    OSCPage(QWidget* parent, int channelCount);
    ~OSCPage() override;

    static void install();

    void initPage() override;
    int loadParams() override;
    int saveParams() override;

    void paintOverlay(QPainter* painter) override { drawAreas(painter); }
    void drawAreas(QPainter* painter);

    AreaState areaState() const;
    bool drawing() const { return m_drawing; }
    int shownRule() const { return m_shownRule; }
    quint8 switchMask() const { return m_switchMask; }
    quint8 typeMask() const { return m_typeMask; }
    quint8 sceneMask() const { return m_sceneMask; }

    ParamTracking::ComboBox* ruleNumberCombo() const { return m_pRuleNumber; }
    ParamTracking::ComboBox* ruleSwitchCombo() const { return m_pRuleSwitch; }
    ParamTracking::ComboBox* ruleTypeCombo() const { return m_pRuleType; }
    ParamTracking::ComboBox* sceneCombo() const { return m_pScene; }
    ParamTracking::CheckBox* areaBox(int area) const;

public Q_SLOTS:
    void OnComboRuleNumberChanged(int index);
    void OnComboRuleSwitchChanged(int index);
    void OnComboRuleTypeChanged(int index);
    void OnComboSceneChanged(int index);
    void onAreaClicked();
    void OnClickBtnClear();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showRules(const QByteArray& record) override;
    void storeRules(QByteArray& record) override;

private:
    void press(QPoint at);
    void move(QPoint at);
    void release();
    int ruleNumber() const;
    quint8 checkedAreas() const;
    quint8 areaByte(quint8 served) const;
    void showAreaBoxes(quint8 mask);

    mutable QMutex m_areaLock; // m_areas
    AreaState m_areas;
    mutable QMutex m_dragLock; // m_dragStart, m_dragCurrent
    QPoint m_dragStart;
    QPoint m_dragCurrent;

    // GUI thread; the painter reads m_drawing only to decide whether to draw the drag.
    std::atomic<bool> m_drawing { false };
    bool m_moved = false;
    bool m_changePosted = false;
    int m_shownRule = 0;
    // Areas the operator drew or cleared since the channel was shown (bit 4r + a); the others go
    // back with the slot bytes the record held, not re-derived from preview pixels.
    quint32 m_editedAreas = 0;
    QByteArray m_shownAreas;
    quint8 m_switchMask = 0;
    quint8 m_typeMask = 0;
    quint8 m_sceneMask = 0;

    ParamTracking::ComboBox* m_pRuleNumber = nullptr;
    ParamTracking::ComboBox* m_pRuleSwitch = nullptr;
    ParamTracking::ComboBox* m_pRuleType = nullptr;
    ParamTracking::ComboBox* m_pScene = nullptr;
    std::array<ParamTracking::CheckBox*, AreasPerRule> m_pAreaBoxes {};
};
