#pragma once

#include "remoteconfig/nvrpages/analyticspagebase.h"
#include "remoteconfig/nvrpages/analyticsrecords.h"

#include <QHash>
#include <QMutex>
#include <QPoint>

#include <array>

namespace ParamTracking {
class ComboBox;
}

// Perimeter and line-crossing analysis of each channel (566): up to four rules, each a line
// (crossed one way or both) or a closed perimeter of eight points, drawn with single presses on
// the channel's live picture. The library's render thread paints the rules over every picture
// from the page's line and perimeter tables, each guarded by its own lock; the GUI thread holds
// at most one of them at a time except while a channel is shown (line lock, then perimeter lock).
class PEAPage : public AnalyticsPageBase
{
    Q_OBJECT

public:
    static constexpr int Rules = PeaChannelRecord::EditableRules;
    static constexpr int CloseDistance = 3; // a second point this near the first is ignored

    PEAPage(QWidget* parent, int channelCount);
    ~PEAPage() override;

    static void install();

    void initPage() override;
    void startPreview() override;
    void stopPreview() override;

    void paintOverlay(QPainter* painter) override { drawRules(painter); }
    void drawRules(QPainter* painter);

    // Snapshots for tests.
    QHash<int, PeaEditLine> lines() const;
    QHash<int, PeaEditPerimeter> perimeters() const;
    quint8 highlightMask() const;
    quint8 twoWayMask() const;
    quint8 drawnMask() const { return m_drawnMask; }
    quint8 switchMask() const { return m_switchMask; }
    quint8 typeMask() const { return m_typeMask; }
    quint8 placedMask() const { return m_placedMask; }

    ParamTracking::ComboBox* ruleNumberCombo() const { return m_pRuleNumber; }
    ParamTracking::ComboBox* ruleSwitchCombo() const { return m_pRuleSwitch; }
    ParamTracking::ComboBox* ruleTypeCombo() const { return m_pRuleType; }
    ParamTracking::ComboBox* twoWayCombo() const { return m_pTwoWay; }

public Q_SLOTS:
    void OnComboRuleNumberChanged(int index);
    void OnComboRuleSwitchChanged(int index);
    void OnComboRuleTypeChanged(int index);
    void OnComboTwoWayChanged(int index);
    void OnClickBtnClear();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showRules(const QByteArray& record) override;
    void storeRules(QByteArray& record) override;
    void resetChangeMark() override { m_changePosted = false; }

private:
    void press(QPoint at);
    int hitRule(QPoint at, bool* line) const;
    int ruleNumber() const;
    void resetEditing();
    void dropShape(int rule);
    QPoint toPreview(int x, int y) const;
    QPoint toReference(QPoint at) const;

    // Mask lock: the highlight and two-way masks.
    mutable QMutex m_maskLock;
    quint8 m_highlightMask = 0;
    quint8 m_twoWayMask = 0;
    mutable QMutex m_lineLock;
    QHash<int, PeaEditLine> m_lines;
    mutable QMutex m_perimeterLock;
    QHash<int, PeaEditPerimeter> m_perimeters;

    // GUI thread only.
    quint8 m_switchMask = 0;
    quint8 m_typeMask = 0;
    quint8 m_drawnMask = 0;
    // Rules whose shape the operator drew, removed or dropped since the channel was shown; the
    // others go back with the slot bytes the record held, not re-derived from preview pixels.
    quint8 m_editedMask = 0;
    std::array<QByteArray, Rules> m_shownSlots;
    bool m_waitingFirst = true;
    bool m_waitingNext = false;
    QPoint m_firstPoint;
    QPoint m_lastPoint;
    quint8 m_placedMask = 0;
    int m_perimeterRule = -1; // the rule of the perimeter under way
    bool m_changePosted = false;

    ParamTracking::ComboBox* m_pRuleNumber = nullptr;
    ParamTracking::ComboBox* m_pRuleSwitch = nullptr;
    ParamTracking::ComboBox* m_pRuleType = nullptr;
    ParamTracking::ComboBox* m_pTwoWay = nullptr;
};
