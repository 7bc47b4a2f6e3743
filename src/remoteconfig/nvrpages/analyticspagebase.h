#pragma once

#include "remoteconfig/common/pagepreview.h"
#include "remoteconfig/frame/paramdlg.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <initializer_list>
#include <utility>

class CopyWidget;
class KvComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QPainter;
class QPushButton;
class QVBoxLayout;
class RecScheduleBox;

namespace ParamTracking {
class CheckBox;
class ComboBox;
class GroupBox;
} // namespace ParamTracking

// What the perimeter-rule and the object-area pages share: one record per channel of which one
// is shown, the analysis switch, the alarm settings a rule sets off, the copy to other channels
// and the live picture of the shown channel, over which the page paints and edits its shapes.
// A page adds its rule group, shows and stores the rule part of a record and paints its shapes.
class AnalyticsPageBase : public ParamDlg
{
    Q_OBJECT

public:
    static constexpr int SurfaceWidth = 375;
    static constexpr int SurfaceHeight = 300;
    static constexpr int MaxChannelCells = 32; // the record's channel mask has 32 bits
    static constexpr int MaxOutputCells = 4; // the record holds four output bytes

    ~AnalyticsPageBase() override;

    int loadParams() override;
    int saveParams() override;
    void initPage() override;

    bool previewRunning() const override { return m_preview.running(); }
    void startPreview() override;
    void stopPreview() override;

    // Takes records as a successful load does and shows the combo's channel (a load, or a page
    // worked without a recorder); true when there is one record per channel.
    bool takeRecords(const QList<QByteArray>& records);

    // The controls of the shown channel from its record, and back.
    void showChannel();
    void storeChannel(bool onlyThisChannelOn);

    const QList<QByteArray>& records() const { return m_records; }
    int currentChannel() const { return m_currentChannel; }
    int previewWidth() const { return m_previewWidth; }
    int previewHeight() const { return m_previewHeight; }
    const PagePreview& preview() const { return m_preview; }

    // Paints the page's shapes over a picture; the render thread's callback runs it.
    virtual void paintOverlay(QPainter* painter) = 0;

    // For the page's tests.
    KvComboBox* channelCombo() const { return m_pChannelCombo; }
    ParamTracking::GroupBox* switchGroup() const { return m_pSwitchGroup; }
    QPushButton* copyButton() const { return m_pCopyButton; }
    CopyWidget* copyPopup() const;
    QWidget* surface() const { return m_pSurface; }
    QPushButton* clearButton() const { return m_pClearButton; }
    QPushButton* alarmButton() const { return m_pAlarmButton; }
    QPushButton* ruleButton() const { return m_pRuleButton; }
    QGroupBox* alarmGroup() const { return m_pAlarmGroup; }
    QGroupBox* ruleGroup() const { return m_pRuleGroup; }
    ParamTracking::ComboBox* list1469() const { return m_pList1469; }
    ParamTracking::ComboBox* list1470() const { return m_pList1470; }
    ParamTracking::ComboBox* list1462() const { return m_pList1462; }
    ParamTracking::ComboBox* outputCombo() const { return m_pOutputCombo; }
    RecScheduleBox* outputCells() const { return m_pOutputCells; }
    RecScheduleBox* channelCells() const { return m_pChannelCells; }
    ParamTracking::CheckBox* recordBox() const { return m_pRecordBox; }
    ParamTracking::CheckBox* switch1467() const { return m_pSwitch1467; }
    ParamTracking::CheckBox* switch1468() const { return m_pSwitch1468; }
    ParamTracking::CheckBox* switch1464() const { return m_pSwitch1464; }

public Q_SLOTS:
    void OnComboChannelChanged(int index);
    void OnClickBtnCopy();
    void OnClickCopyButtonOk();
    void OnClickBtnAlarmSet();
    void OnClickBtnRuleSet();
    void OnChkRecordStatusChange();

protected:
    struct PageKind
    {
        int pageIndex;
        int paramId;
        int recordSize;
        quint8 PreviewRunningFlags::*previewFlag;
        int infoText;
        bool namedDelayList; // the 1462 list carries the style sheet's name
    };

    AnalyticsPageBase(QWidget* parent, int channelCount, const PageKind& kind);

    // The rule group's parts: the group, a list of fixed width, the rule numbers from 1, the
    // off/on list, and a grid of one caption and list a row. The group goes into the left column
    // with its grid on top, hidden behind the alarm settings.
    QGroupBox* newRuleGroup();
    static ParamTracking::ComboBox* ruleList(QWidget* parent, const QStringList& items);
    static ParamTracking::ComboBox* ruleNumberList(QWidget* parent, int rules);
    static ParamTracking::ComboBox* offOnList(QWidget* parent);
    static QGridLayout* ruleGrid(QGroupBox* group, std::initializer_list<std::pair<int, QWidget*>> rows);
    void setRuleGroup(QGroupBox* group, QGridLayout* grid);

    // Bit `bit` of a rule mask, and the mask with it set or cleared.
    static bool bitOf(quint8 mask, int bit) { return (mask >> bit) & 1; }
    static quint8 withBit(quint8 mask, int bit, bool on)
    {
        return on ? quint8(mask | (1u << bit)) : quint8(mask & ~(1u << bit));
    }

    // The rule part of the shown record: shown after the alarm settings, stored after them.
    virtual void showRules(const QByteArray& record) = 0;
    virtual void storeRules(QByteArray& record) = 0;
    // A load or a save happened: the page's own change mark starts anew.
    virtual void resetChangeMark() { }

    // Mouse edits count only once the page has loaded and while the analysis is switched on.
    bool editingAllowed() const;
    void postChange();
    void repaintOverlay() const;
    QByteArray* recordOf(int channel);

    QList<QByteArray> m_records;
    int m_currentChannel = -1;
    int m_previewWidth = -1;
    int m_previewHeight = -1;
    int m_constructedChannels = 0;
    int m_outputCells = 0; // 0: the one on/off list
    PagePreview m_preview;

    QWidget* m_pSurface = nullptr;
    QPushButton* m_pClearButton = nullptr;

private:
    static void drawCallback(QPainter* dc, int width, int height, void* user, int left, int top);
    void buildForm();

    PageKind m_kind;
    ParamTracking::GroupBox* m_pSwitchGroup = nullptr;
    KvComboBox* m_pChannelCombo = nullptr;
    QPushButton* m_pCopyButton = nullptr;
    QPushButton* m_pAlarmButton = nullptr;
    QPushButton* m_pRuleButton = nullptr;
    QVBoxLayout* m_pLeftColumn = nullptr;
    QGroupBox* m_pAlarmGroup = nullptr;
    QGroupBox* m_pRuleGroup = nullptr;
    ParamTracking::ComboBox* m_pList1469 = nullptr;
    ParamTracking::ComboBox* m_pList1470 = nullptr;
    ParamTracking::ComboBox* m_pList1462 = nullptr;
    ParamTracking::ComboBox* m_pOutputCombo = nullptr;
    RecScheduleBox* m_pOutputCells = nullptr;
    ParamTracking::CheckBox* m_pSwitch1467 = nullptr;
    ParamTracking::CheckBox* m_pSwitch1468 = nullptr;
    ParamTracking::CheckBox* m_pSwitch1464 = nullptr;
    ParamTracking::CheckBox* m_pRecordBox = nullptr;
    RecScheduleBox* m_pChannelCells = nullptr;
    QPointer<CopyWidget> m_pCopy;
};
