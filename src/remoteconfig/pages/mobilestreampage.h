#pragma once

#include "platform/adapter/qkvadapterstreamrecords.h"
#include "remoteconfig/pages/olderstreampage.h"

#include <QVector>

// The mobile stream of every channel of an older recorder (545), shown inside the video stream
// holder: frame rate and bitrate per channel, a resolution and an on/off choice the user cannot
// change. A channel set faster than the recorder's frame-rate limit holds the others down to it,
// and a copy that would leave more than one channel above a looser limit is refused.
class MobileStreamPage : public OlderStreamPage
{
    Q_OBJECT

public:
    static constexpr int ParamIdMobileStream = 545;
    static constexpr int MaxRecords = 32;
    // Kbps of each entry of the mobile-stream bitrate table.
    static constexpr int BitrateTableSize = 20;
    static const int BitrateTable[BitrateTableSize];

    explicit MobileStreamPage(QWidget* parent = nullptr);

    int loadParams() override;
    // 1 before a load; else the recorder's answer.
    int saveParams() override;
    void initPage() override;

    void showChannel(int channel, bool writeBack);
    // false (and told) when a copy left too many channels above the copy limit.
    bool checkFrameRates();

    const QVector<StreamChannelRecord>& records() const { return m_records; }
    int shownIndex() const { return m_shownIndex; }
    // The channels whose records travel: the channel count, at most MaxRecords.
    int recordCount() const;

public Q_SLOTS:
    void OnComboChannelChnaged();
    void copyWindows();
    void clickCopyButtonOk();
    void OnComboResolutionChanged();
    void OnComboFpsChanged();
    void OnComboBitrateChanged();

protected:
    void customEvent(QEvent* event) override;

private:
    bool newerKind() const { return m_deviceKind == 3 || m_deviceKind == 4; }
    bool specialType() const;
    int rateOffset() const { return newerKind() ? 3 : 1; }
    void storeShownChannel();

    QVector<StreamChannelRecord> m_records;
    bool m_loading = false; // a load shows its channel
    int m_shownIndex = -1;
    int m_lowestBitrate = 0;
    int m_highestBitrate = 0;
    int m_onOffChannels = 0;
};
