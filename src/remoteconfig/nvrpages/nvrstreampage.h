#pragma once

#include "remoteconfig/nvrpages/channelparampage.h"
#include "remoteconfig/nvrpages/nvrstreamrecord.h"

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace ParamTracking {
class CheckBox;
class ComboBox;
class LineEdit;
} // namespace ParamTracking

// The form the newer recorders' main, sub and mobile stream pages share, channel by channel:
// resolution, frame rate, bitrate from the list or typed, and an on/off setting where the
// channel offers it. Every list is rebuilt from the shown channel's own capability entries.
class NvrStreamPage : public ChannelParamPage
{
    Q_OBJECT

public:
    using Stream = NvrStreamRecord::Stream;

    NvrStreamPage(QWidget* parent, Stream stream);

    int loadParams() override;
    int saveParams() override;
    void initPage() override;

    Stream stream() const { return m_stream; }
    int lowestBitrate() const { return m_lowestBitrate; }
    int highestBitrate() const { return m_highestBitrate; }

    // The form's controls, for the dialog's tests and tools.
    ParamTracking::ComboBox* resolutionList() const { return m_pResolutionList; }
    ParamTracking::ComboBox* frameRateList() const { return m_pFrameRateList; }
    ParamTracking::ComboBox* bitrateModeList() const { return m_pBitrateModeList; }
    ParamTracking::ComboBox* bitrateList() const { return m_pBitrateList; }
    ParamTracking::LineEdit* bitrateEdit() const { return m_pBitrateEdit; }
    QLabel* rangeLabel() const { return m_pRangeLabel; }
    ParamTracking::ComboBox* onOffList() const { return m_pOnOffList; }
    QPushButton* copyButton() const { return m_pCopyButton; }
    ParamTracking::CheckBox* enableSwitch() const { return m_pEnableSwitch; }
    bool bitrateEditShown() const { return m_editShown; }
    bool onOffRowShown() const { return m_onOffShown; }

public Q_SLOTS:
    void OnChannelChanged(int index);
    void OnResChanged(int position);
    void OnFpsChanged(int position);
    void OnBitrateModeChanged(int position);
    void OnClickBtnCopy();
    void OnClickCopyButtonOk();
    void OnEnableClicked();

protected:
    void customEvent(QEvent* event) override;
    void showShownChannel() override;
    void writeBackShown() override;

private:
    bool proposesBitrates() const;
    // firstWhenMissing: a rate (or bitrate) the list lacks selects its first entry, as a pick of
    // another resolution does; otherwise the list shows no entry and the record keeps it.
    void fillFrameRates(
        const NvrStreamRecord::Capability& entry, const QByteArray& record, bool firstWhenMissing);
    void fillBitrates(const NvrStreamRecord::Capability& entry);
    void selectBitrateIndex(int index, bool firstWhenMissing);
    void applyDefaultBitrate(int kbps);
    void applyResolutionRule(int position, bool proposeDefault);
    void showBitrateEdit(bool shown);
    void setOnOffRowShown(bool shown);
    void applyEnableState();
    NvrStreamRecord::Capability resolutionEntry(int position) const;

    Stream m_stream;
    int m_lowestBitrate = 0;
    int m_highestBitrate = 0;
    bool m_editShown = false;
    // The bitrate edit's text as filled from the shown channel's record.
    QString m_shownBitrateText;
    bool m_onOffShown = true;

    QLabel* m_pChannelLabel = nullptr;
    QPushButton* m_pCopyButton = nullptr;
    ParamTracking::CheckBox* m_pEnableSwitch = nullptr; // mobile stream only
    ParamTracking::ComboBox* m_pResolutionList = nullptr;
    ParamTracking::ComboBox* m_pFrameRateList = nullptr;
    ParamTracking::ComboBox* m_pBitrateModeList = nullptr;
    ParamTracking::ComboBox* m_pBitrateList = nullptr;
    ParamTracking::LineEdit* m_pBitrateEdit = nullptr;
    QLabel* m_pUnitLabel = nullptr;
    QLabel* m_pRangeLabel = nullptr;
    QLabel* m_pOnOffLabel = nullptr;
    ParamTracking::ComboBox* m_pOnOffList = nullptr;
};
