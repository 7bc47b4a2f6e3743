#pragma once

#include "platform/adapter/qkvadapterstreamrecords.h"
#include "remoteconfig/pages/olderstreampage.h"

#include <QStringList>
#include <QVector>

// The main stream of every channel of an older recorder (507): resolution, frame rate, bitrate,
// level and a per-channel switch, plus the recorder-wide 960H mode on the families that have
// one. One record per channel the recorder delivers; the controls show one channel at a time
// and are written back into its record when another channel is chosen. What the lists offer
// depends on the recorder's model, resolution family, standard and the client's edition.
class MainStreamPage : public OlderStreamPage
{
    Q_OBJECT

public:
    static constexpr int ParamIdMainStream = 507;
    // The records a page holds at most (the largest recorders have 64 channels); a recorder
    // reporting more is refused.
    static constexpr int MaxRecords = 64;

    explicit MainStreamPage(QWidget* parent = nullptr);

    // Builds this page for the older recorders' Main stream button from now on.
    static void install();

    int loadParams() override;
    // 0 sent; -1 the frame budget is exceeded (told, nothing sent); 1 no records loaded.
    int saveParams() override;
    void initPage() override;

    // For the page's readers and tests.
    const QVector<MainStreamRecord>& records() const { return m_records; }
    const ResolutionModeHeader& modeHeader() const { return m_960ResoMode; }
    int currentChannel() const { return m_currentChannel; }
    ParamTracking::ComboBox* modeList() const { return m_pModeList; }
    ParamTracking::ComboBox* levelList() const { return m_pLevelList; }
    QLabel* modeLabel() const { return m_pModeLabel; }

public Q_SLOTS:
    void doChannelComboBoxChanged();
    void copyWindows();
    void clickCopyButtonOk();
    void doChannelComboBoxMianfps();
    void doChannelComboBoxMainresolution();
    void doChannelComboBoxMode();

protected:
    void customEvent(QEvent* event) override;

private:
    static void onHeaderRecord(const void* record, void* page);
    static void onChannelRecord(const void* record, void* page);

    // false when the check failed (the user was told).
    bool saveAndShowChannel(int channel, bool store, bool check);
    bool checkFrameBudget();
    void updateSwitchVisibility();
    void fillModelRangeTables();
    void fillResolutionLists();
    int mode1Resolution(int position) const;

    void fillFrameRates(int first, int last);
    void fillBitrates(const QList<int>& texts, const QList<int>& codes);
    void fillBitrateRange(int low, int high);
    void selectBitrateCode(int code, int fallback = -1);
    void selectFrameRate(int framesPerSecond);
    int storedFrameRate() const;
    int storedBitrateCode(int current) const;
    void storeResolution(MainStreamRecord& record) const;
    void showResolution(const MainStreamRecord& record);
    int currentMode() const; // -1: no mode entry
    bool isModelA() const;
    bool tamselOrObrant() const;
    bool velmont() const;
    bool zemroOrGalvo() const;
    bool hasRecord(int channel) const { return channel >= 0 && channel < m_records.size(); }
    void showNoRecord();

    ResolutionModeHeader m_960ResoMode {};
    QVector<MainStreamRecord> m_records;
    bool m_overflow = false;

    QLabel* m_pModeLabel = nullptr;
    ParamTracking::ComboBox* m_pModeList = nullptr;
    QLabel* m_pLevelLabel = nullptr;
    ParamTracking::ComboBox* m_pLevelList = nullptr;

    int m_nLoginRspResolution = 0;
    int m_hdLevels = 0;
    int m_frameBudget = 0;
    int m_frameBudget960 = 0;
    int m_currentChannel = 0;
    int m_editionCodes[3] = { 22, 23, 24 };
    int m_modelRangeLow = 8;
    int m_modelRangeHigh = 13;
    bool m_editionFrameRates = false;
    // Set while saveParams passes every record through the store under a mode the operator
    // picked: each channel's resolution and frame rate follow the new mode, shown or not.
    bool m_storeUnderNewMode = false;
    // Whether the frame-rate list shows the current record's rate (or the mode's limit of it),
    // not an entry left from another channel.
    bool m_rateShown = false;
    QStringList m_editionFrameRateList;
};
