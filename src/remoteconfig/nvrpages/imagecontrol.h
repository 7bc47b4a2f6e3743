#pragma once

#include "remoteconfig/common/pagepreview.h"
#include "remoteconfig/common/rubberwidget.h"
#include "remoteconfig/frame/paramdlg.h"

#include <QByteArray>
#include <QList>
#include <QPointer>

class KvComboBox;
class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;
class QVBoxLayout;
class RemoteSetWidget;

// The surface the camera image page's picture is rendered into; no cells are edited on it.
class ImageSurface : public RubberWidget
{
    Q_OBJECT

public:
    ImageSurface(QWidget* parent, const PagePreview* preview);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const PagePreview* m_pPreview;
};

// The picture settings of the cameras behind a newer recorder: one record per channel (587) on
// recorders with a channel status table, one for the recorder (583) elsewhere. The flips and the
// noise, WDR and white-balance modes reach the recorder at once through the frame's Apply; the
// rest waits for Apply. The channel's live picture stands beside the form so that a change shows.
class ImageControl : public ParamDlg
{
    Q_OBJECT

public:
    static constexpr int SurfaceWidth = 375;
    static constexpr int SurfaceHeight = 300;

    explicit ImageControl(QWidget* parent = nullptr);
    ~ImageControl() override;

    static void install();
    // The frame whose Apply the immediate changes run.
    void setFrame(RemoteSetWidget* frame);

    int loadParams() override;
    int saveParams() override;
    void initPage() override;

    bool previewRunning() const override { return m_preview.running(); }
    void startPreview() override { resumePreview(); }
    void stopPreview() override;
    // 0 when the preview runs (already, or now), else 1.
    int resumePreview();
    const PagePreview& preview() const { return m_preview; }

    int shownIndex() const { return m_shownIndex; }
    quint64 allowedMask() const { return m_allowedMask; }
    // The record of a channel (kind 3) or the recorder's one record; empty when there is none.
    QByteArray record(int channel) const;

    KvComboBox* channelCombo() const { return m_pChannel; }
    QComboBox* sceneCombo() const { return m_pScene; }
    QSlider* delaySlider() const { return m_pDelay; }
    QCheckBox* lensFlipBox() const { return m_pLensFlip; }
    QCheckBox* angleFlipBox() const { return m_pAngleFlip; }
    QComboBox* noiseCombo() const { return m_pNoise; }
    QSlider* noiseLevelSlider() const { return m_pNoiseLevel; }
    QComboBox* wdrCombo() const { return m_pWdr; }
    QSlider* wdrLevelSlider() const { return m_pWdrLevel; }
    QComboBox* whiteBalanceCombo() const { return m_pWhiteBalance; }
    QSlider* redSlider() const { return m_pRed; }
    QSlider* greenSlider() const { return m_pGreen; }
    QSlider* blueSlider() const { return m_pBlue; }
    QComboBox* shutterCombo() const { return m_pShutter; }
    QWidget* noiseLevelRow() const { return m_pNoiseLevelRow; }
    QWidget* wdrLevelRow() const { return m_pWdrLevelRow; }
    QList<QWidget*> colourRows() const { return { m_pRedRow, m_pGreenRow, m_pBlueRow }; }
    QLabel* valueLabelOf(QSlider* slider) const;
    ImageSurface* surface() const { return m_pSurface; }

Q_SIGNALS:
    void previewRequest();

public Q_SLOTS:
    void doPreview();
    void OnChannelComboxChange();
    void OnDelayTimeChanged(int value);
    void OnLevelChanged(int value);
    void OnWDRLevelChanged(int value);
    void OnRedLevelChanged(int value);
    void OnGreenLevelChanged(int value);
    void OnBlueLevelChanged(int value);
    void doLensFlipClicked();
    void doAngleFlipClicked();
    void On3DNoiseComChanged(int index);
    void OnWDRComChanged(int index);
    void OnWBComChanged(int index);

protected:
    void customEvent(QEvent* event) override;

private:
    // A control and the record bytes it shows.
    struct Field
    {
        enum Kind { Combo, Check, Slider, Shutter } kind = Combo;
        QWidget* control = nullptr;
        int offset = 0;
    };

    void buildForm();
    QWidget* addRow(int textNumber, QWidget* control, QLabel* valueLabel = nullptr, int valueGap = 2);
    QSlider* makeSlider(int maximum, QLabel** valueLabel);
    QComboBox* makeCombo();
    void fillCombo(QComboBox* combo, const QList<int>& texts);
    // The recorder's one record (kinds other than 3), null when there is none.
    QByteArray* deviceRecord();
    void show(int index);
    void store();
    void showDependentRows();
    int controlValue(const Field& field) const;
    void setControl(const Field& field, const QByteArray& record);
    void applyNow();
    void modeChanged(QComboBox* list, int& remembered, int position);
    static void headerArrived(const void* record, void* user);

    PagePreview m_preview { &PreviewRunningFlags::imageControl };
    QPointer<RemoteSetWidget> m_pFrame;
    QByteArray m_records; // 32 records on kind 3, else one
    int m_shownIndex = -1;
    quint64 m_allowedMask = 0;
    int m_rememberedNoise = -1;
    int m_rememberedWdr = -1;
    int m_rememberedWhiteBalance = -1;
    QList<Field> m_fields;

    QVBoxLayout* m_pColumn = nullptr;
    KvComboBox* m_pChannel = nullptr;
    QComboBox* m_pScene = nullptr;
    QSlider* m_pDelay = nullptr;
    QCheckBox* m_pLensFlip = nullptr;
    QCheckBox* m_pAngleFlip = nullptr;
    QComboBox* m_pBacklight = nullptr;
    QComboBox* m_pDefog = nullptr;
    QComboBox* m_pNoise = nullptr;
    QSlider* m_pNoiseLevel = nullptr;
    QComboBox* m_pWdr = nullptr;
    QSlider* m_pWdrLevel = nullptr;
    QComboBox* m_pSharpness = nullptr;
    QComboBox* m_pWhiteBalance = nullptr;
    QSlider* m_pRed = nullptr;
    QSlider* m_pGreen = nullptr;
    QSlider* m_pBlue = nullptr;
    QComboBox* m_pExposure = nullptr;
    QComboBox* m_pShutter = nullptr;
    QWidget* m_pNoiseLevelRow = nullptr;
    QWidget* m_pWdrLevelRow = nullptr;
    QWidget* m_pRedRow = nullptr;
    QWidget* m_pGreenRow = nullptr;
    QWidget* m_pBlueRow = nullptr;
    QList<QPair<QSlider*, QLabel*>> m_valueLabels;
    ImageSurface* m_pSurface = nullptr;
};
