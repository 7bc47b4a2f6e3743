#pragma once

#include "remoteconfig/common/copywidget.h"
#include "remoteconfig/frame/paramdlg.h"

#include <QByteArray>
#include <QPointer>

#include <vector>

class KvComboBox;
class QFormLayout;
class QLabel;
class QPushButton;

namespace ParamTracking {
class ComboBox;
} // namespace ParamTracking

// Recording parameters: three device settings in a RecParaHeader and up to three per channel
// in one RecParaItem per channel. One setting is per channel or per device by the recorder's
// kind and schedule layout. Bytes of settings the page does not show, or does not show per
// channel, go back as the recorder delivered them.
class RecParaPage : public ParamDlg
{
    Q_OBJECT

public:
    explicit RecParaPage(QWidget* parent = nullptr);
    ~RecParaPage() override;

    static void install();

    int loadParams() override;
    int saveParams() override;
    void initPage() override;

    // Whether the setting of text 604 is held per channel.
    bool settingPerChannel() const;
    bool durationShown() const;
    bool streamShown() const { return m_kind == 3; }

    // For the page's readers and tests.
    const QByteArray& header() const { return m_header; }
    const std::vector<QByteArray>& items() const { return m_items; }
    KvComboBox* channelList() const { return m_pChannelList; }
    ParamTracking::ComboBox* recordList() const { return m_pRecordList; }
    ParamTracking::ComboBox* durationList() const { return m_pDurationList; }
    ParamTracking::ComboBox* streamList() const { return m_pStreamList; }
    ParamTracking::ComboBox* settingList() const { return m_pSettingList; }
    ParamTracking::ComboBox* packList() const { return m_pPackList; }
    QLabel* durationLabel() const { return m_pDurationLabel; }
    QLabel* streamLabel() const { return m_pStreamLabel; }
    QPushButton* copyButton() const { return m_pCopyButton; }
    CopyWidget* copyPopup() const { return m_pCopy.data(); }

public Q_SLOTS:
    void doChannelComboBoxChanged();
    void copyWindows();
    void clickCopyButtonOk();

private:
    static void headerCallback(const void* record, void* user);
    static void itemCallback(const void* record, void* user);
    void storeChannel(int index);

    QByteArray m_header;
    std::vector<QByteArray> m_items;
    int m_kind = 0;
    int m_layout = 0;
    int m_lastIndex = -1;

    QFormLayout* m_pForm = nullptr;
    KvComboBox* m_pChannelList = nullptr;
    QPushButton* m_pCopyButton = nullptr;
    ParamTracking::ComboBox* m_pRecordList = nullptr;
    QLabel* m_pDurationLabel = nullptr;
    ParamTracking::ComboBox* m_pDurationList = nullptr;
    QLabel* m_pStreamLabel = nullptr;
    ParamTracking::ComboBox* m_pStreamList = nullptr;
    ParamTracking::ComboBox* m_pSettingList = nullptr;
    ParamTracking::ComboBox* m_pPackList = nullptr;
    QPointer<CopyWidget> m_pCopy;
};
