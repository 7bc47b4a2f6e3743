#pragma once

#include "remoteconfig/common/copywidget.h"
#include "remoteconfig/frame/paramdlg.h"

#include <QByteArray>
#include <QList>
#include <QPointer>

class KvComboBox;
class QPushButton;

namespace ParamTracking {
class ComboBox;
class LineEdit;
} // namespace ParamTracking

// The older recorders' live display (501): per channel a name and two choices, and two choices
// that are the recorder's own unless it keeps the second per channel (device byte 234 = 2).
// Edits stay in the page's records across channel switches until Apply sends them all.
class LivePage : public ParamDlg
{
    Q_OBJECT

public:
    static constexpr int ParamIdLiveDisplay = 501;

    explicit LivePage(QWidget* parent = nullptr);
    ~LivePage() override;

    static void install();

    int loadParams() override;
    // 1 without one record per channel (nothing is sent); else the recorder's answer.
    int saveParams() override;
    void initPage() override;

    // Shows the record of `channel`; with writeBack the controls first go into the record of
    // the channel shown so far.
    void showChannel(int channel, bool writeBack);

    const QByteArray& header() const { return m_header; }
    const QList<QByteArray>& records() const { return m_records; }
    int shownIndex() const { return m_shownIndex; }
    bool longNames() const;
    bool isIpChannel(int channel) const;

    KvComboBox* channelList() const { return m_pChannelList; }
    QPushButton* copyButton() const { return m_pCopyButton; }
    ParamTracking::LineEdit* nameEdit() const { return m_pNameEdit; }
    ParamTracking::ComboBox* positionList() const { return m_pPositionList; }
    ParamTracking::ComboBox* displayList() const { return m_pDisplayList; }
    ParamTracking::ComboBox* timeList() const { return m_pTimeList; }
    ParamTracking::ComboBox* sharedList() const { return m_pSharedList; }
    ParamTracking::ComboBox* outputList() const { return m_pOutputList; }
    CopyWidget* copyPopup() const { return m_pCopyWidget.data(); }

public Q_SLOTS:
    void copyWindows();
    void clickCopyButtonOk();
    void comboBoxChanged();

private:
    static void takeHeader(const void* record, void* user);
    static void takeRecord(const void* record, void* user);
    bool complete() const { return m_channelCount > 0 && m_records.size() == m_channelCount; }
    bool sharedPerChannel() const { return m_byte234 == 2; }
    void writeControls(QByteArray& record, bool nameToo);

    QByteArray m_header;
    QList<QByteArray> m_records;
    int m_shownIndex = 0;
    int m_byte234 = 0;
    QString m_shownName; // the name as the shown channel's record gave it

    KvComboBox* m_pChannelList = nullptr;
    QPushButton* m_pCopyButton = nullptr;
    ParamTracking::LineEdit* m_pNameEdit = nullptr;
    ParamTracking::ComboBox* m_pPositionList = nullptr;
    ParamTracking::ComboBox* m_pDisplayList = nullptr;
    ParamTracking::ComboBox* m_pTimeList = nullptr;
    ParamTracking::ComboBox* m_pSharedList = nullptr;
    ParamTracking::ComboBox* m_pOutputList = nullptr;
    QPointer<CopyWidget> m_pCopyWidget;
};
