#pragma once

#include "remoteconfig/common/pagepreview.h"
#include "remoteconfig/nvrpages/channelparampage.h"

class NewNVRLiveVideoWidget;
class QLabel;
class QPainter;
class QPushButton;

namespace ParamTracking {
class CheckBox;
class ComboBox;
class LineEdit;
} // namespace ParamTracking

// What a newer recorder writes over each channel's live picture (573): the channel name, its
// switches, the date and time formats, one further choice some cameras do not offer, and where
// the name and the time stand, set by dragging two labels over the channel's live picture.
class NewNVRLivePage : public ChannelParamPage
{
    Q_OBJECT

public:
    static constexpr int PreviewWidth = 375;
    static constexpr int PreviewHeight = 300;
    static constexpr int NameCharacters = 11;
    static constexpr int NameBytes = 36;

    explicit NewNVRLivePage(QWidget* parent = nullptr);
    ~NewNVRLivePage() override;

    static void install();

    int loadParams() override;
    int saveParams() override;
    void initPage() override;

    bool previewRunning() const override { return m_preview.running(); }
    void startPreview() override;
    void stopPreview() override;
    const PagePreview& preview() const { return m_preview; }

    // The shown channel's record into the controls, and the controls back into it.
    void showChannel();
    void storeChannel();

    NewNVRLiveVideoWidget* videoWidget() const { return m_pVideo; }
    ParamTracking::CheckBox* nameSwitch() const { return m_pShowName; }
    ParamTracking::CheckBox* timeSwitch() const { return m_pShowTime; }
    ParamTracking::LineEdit* nameEdit() const { return m_pName; }
    ParamTracking::ComboBox* dateCombo() const { return m_pDateFormat; }
    ParamTracking::ComboBox* timeCombo() const { return m_pTimeFormat; }
    ParamTracking::ComboBox* choiceCombo() const { return m_pChoice; }
    QLabel* choiceLabel() const { return m_pChoiceLabel; }
    QPushButton* copyButton() const { return m_pCopyButton; }

public Q_SLOTS:
    void OnCurrnetChannelChanged(int index);
    void copyWindows();
    void clickCopyButtonOk();
    void OnDateFormatChanged(int index);
    void OnTimeFormatChanged(int index);

protected:
    void showShownChannel() override { showChannel(); }
    void writeBackShown() override { storeChannel(); }

private:
    static void drawCallback(QPainter* dc, int width, int height, void* user, int left, int top);
    void buildForm();

    PagePreview m_preview { &PreviewRunningFlags::newNvrLive };
    int m_previewWidth = PreviewWidth;
    int m_previewHeight = PreviewHeight;
    // Where the labels stood when the channel was shown: a label nobody moved keeps the
    // recorder's position, which the preview's coarser scale cannot carry back exactly.
    QPoint m_shownNamePosition;
    QPoint m_shownTimePosition;

    QPushButton* m_pCopyButton = nullptr;
    ParamTracking::CheckBox* m_pShowName = nullptr;
    ParamTracking::CheckBox* m_pShowTime = nullptr;
    ParamTracking::LineEdit* m_pName = nullptr;
    ParamTracking::ComboBox* m_pDateFormat = nullptr;
    ParamTracking::ComboBox* m_pTimeFormat = nullptr;
    QLabel* m_pChoiceLabel = nullptr;
    ParamTracking::ComboBox* m_pChoice = nullptr;
    NewNVRLiveVideoWidget* m_pVideo = nullptr;
};
