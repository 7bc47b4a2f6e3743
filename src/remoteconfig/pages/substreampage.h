#pragma once

#include "platform/adapter/qkvadapterstreamrecords.h"
#include "remoteconfig/common/copywidget.h"
#include "remoteconfig/frame/paramdlg.h"

#include <QPointer>
#include <QVector>

class KvComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QPushButton;

namespace ParamTracking {
class ComboBox;
} // namespace ParamTracking

// The sub stream of every channel of an older recorder (526): a switch, the frame rate, the
// bitrate and a second switch on the first channels. One record per channel the recorder
// delivers; frame rates of other channels are held down where the recorder's class shares one
// budget among them.
class SubStreamPage : public ParamDlg
{
    Q_OBJECT

public:
    static constexpr int ParamIdSubStream = 526;
    static constexpr int MaxRecords = 32;

    explicit SubStreamPage(QWidget* parent = nullptr);
    ~SubStreamPage() override;

    static void install();

    int loadParams() override;
    // 0 sent; 1 the frame sum is exceeded (told, nothing sent), no records or no device.
    int saveParams() override;
    void initPage() override;

    const QVector<StreamChannelRecord>& records() const { return m_records; }
    int currentChannel() const { return m_currentChannel; }
    int maximumFrameRate() const { return m_maximumFrameRate; }
    KvComboBox* channelList() const { return m_pChannelList; }
    QPushButton* copyButton() const { return m_pCopyButton; }
    QGroupBox* groupBox() const { return m_pGroupBox; }
    ParamTracking::ComboBox* firstList() const { return m_pFirstList; }
    ParamTracking::ComboBox* frameRateList() const { return m_pFrameRateList; }
    ParamTracking::ComboBox* bitrateList() const { return m_pBitrateList; }
    ParamTracking::ComboBox* switchList() const { return m_pSwitchList; }
    ParamTracking::ComboBox* resolutionList() const { return m_pResolutionList; }
    QLabel* switchLabel() const { return m_pSwitchLabel; }
    CopyWidget* copyPopup() const { return m_pCopyWidget.data(); }

public Q_SLOTS:
    void doChannelComboBoxChanged();
    void copyWindows();
    void clickCopyButtonOk();
    void OnCbnSelchangeComboSubresolution();
    void OnCbnSelchangeComboSubbitrae();
    void OnCbnSelchangeComboSubfps();

protected:
    void customEvent(QEvent* event) override;

private:
    void saveAndShowChannel(int channel, bool store);
    void buildLayout();
    bool checkFrameSum();
    bool checkCopiedFrameRates();
    void fillRangedBitrates(int framesPerSecond);
    int storedBitrateCode(int current) const;
    void selectBitrateCode(int code);
    bool rangedBitrates() const;
    bool newerKind() const { return m_deviceKind == 3 || m_deviceKind == 4; }
    bool velmont() const;
    bool hasRecord(int channel) const { return channel >= 0 && channel < m_records.size(); }

    QVector<StreamChannelRecord> m_records;
    bool m_loaded = false;

    QLabel* m_pChannelLabel = nullptr;
    KvComboBox* m_pChannelList = nullptr;
    QPushButton* m_pCopyButton = nullptr;
    QGroupBox* m_pGroupBox = nullptr;
    QFormLayout* m_pForm = nullptr;
    QLabel* m_pFirstLabel = nullptr;
    ParamTracking::ComboBox* m_pFirstList = nullptr;
    QLabel* m_pFrameRateLabel = nullptr;
    ParamTracking::ComboBox* m_pFrameRateList = nullptr;
    QLabel* m_pBitrateLabel = nullptr;
    ParamTracking::ComboBox* m_pBitrateList = nullptr;
    QLabel* m_pSwitchLabel = nullptr;
    ParamTracking::ComboBox* m_pSwitchList = nullptr;
    QLabel* m_pResolutionLabel = nullptr;
    ParamTracking::ComboBox* m_pResolutionList = nullptr;
    QPointer<CopyWidget> m_pCopyWidget;

    quint32 m_modelHigh = 0;
    quint32 m_modelLow = 0;
    int m_standard = 0;
    int m_switchChannels = 0;
    int m_highestBitrate = 0;
    int m_lowestBitrate = 0;
    int m_maximumFrameRate = 25;
    int m_frameRateClass = 0;
    int m_currentChannel = -1;
    int m_currentFrameRate = 0;
    bool m_initialised = false;
};
