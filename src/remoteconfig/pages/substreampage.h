#pragma once

#include "platform/adapter/qkvadapterstreamrecords.h"
#include "remoteconfig/pages/olderstreampage.h"

#include <QVector>

// The sub stream of every channel of an older recorder (526): a switch, the frame rate, the
// bitrate and a second switch on the first channels. One record per channel the recorder
// delivers; frame rates of other channels are held down where the recorder's class shares one
// budget among them.
class SubStreamPage : public OlderStreamPage
{
    Q_OBJECT

public:
    static constexpr int ParamIdSubStream = 526;
    // The records the page holds at most: the largest recorders have 64 channels.
    static constexpr int MaxRecords = 64;

    explicit SubStreamPage(QWidget* parent = nullptr);

    static void install();

    int loadParams() override;
    // 0 sent; 1 the frame sum is exceeded (told, nothing sent), no records or no device.
    int saveParams() override;
    void initPage() override;

    const QVector<StreamChannelRecord>& records() const { return m_records; }
    int currentChannel() const { return m_currentChannel; }
    int maximumFrameRate() const { return m_maximumFrameRate; }
    ParamTracking::ComboBox* firstList() const { return m_pFirstList; }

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

    QLabel* m_pFirstLabel = nullptr;
    ParamTracking::ComboBox* m_pFirstList = nullptr;

    int m_highestBitrate = 0;
    int m_lowestBitrate = 0;
    int m_maximumFrameRate = 25;
    int m_currentChannel = -1;
    int m_currentFrameRate = 0;
};
