#pragma once

#include "remoteconfig/common/pagepreview.h"
#include "remoteconfig/common/rubberwidget.h"
#include "remoteconfig/nvrpages/channelparampage.h"
#include "remoteconfig/nvrpages/motionrecord.h"

#include <QMutex>
#include <QPoint>
#include <QRect>

#include <array>
#include <atomic>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPainter;
class QPushButton;
class RecScheduleBox;

namespace ParamTracking {
class CheckBox;
class ComboBox;
class GroupBox;
class PushButton;
} // namespace ParamTracking

// The surface the motion preview is rendered into: the grid-cell editor of the page, whose paint
// event has the library paint the latest picture. Reports every edit of its cells.
class MotionSurface : public RubberWidget
{
    Q_OBJECT

public:
    MotionSurface(QWidget* parent, const PagePreview* preview);

Q_SIGNALS:
    // The user changed cells (a press, or a drag step that toggled some).
    void cellsEdited();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    const PagePreview* m_pPreview;
};

// Motion detection of each channel (MotionChannelRecord): the switch, sensitivity, the area watched (a grid
// of cells, or up to four rectangles on channels that report them), recording on motion and the alarm
// reactions. The area is edited over the channel's live picture; the library's render thread paints the grid
// or the rectangles over every picture from snapshots the page keeps under its own locks, never from the
// widgets or records the GUI thread edits.
class MotionPage : public ChannelParamPage
{
    Q_OBJECT

public:
    static constexpr int SurfaceWidth = 375;
    static constexpr int SurfaceHeight = 300;
    static constexpr int DragThreshold = 4;
    static constexpr int ChannelBoxes = 32;

    explicit MotionPage(QWidget* parent = nullptr);
    ~MotionPage() override;

    static void install();

    int loadParams() override;
    int saveParams() override;
    void initPage() override;

    bool previewRunning() const override { return m_preview.running(); }
    void startPreview() override { resumePreview(); }
    void stopPreview() override;
    // 0 when the preview runs (already, or now), else 1.
    int resumePreview();
    int lastStopResult() const { return m_lastStopResult; }
    const PagePreview& preview() const { return m_preview; }

    // Controls to and from the records: store writes the shown channel back, show fills the
    // controls from the record of item index, which becomes the shown one.
    void exchangeChannel(int index, bool store, bool show);

    MotionChannelRecord::Geometry geometry() const { return { m_rows.load(), m_columns.load() }; }
    bool rectangleMode() const { return m_rectangleMode.load(); }
    int alarmOutputs() const { return m_outputs; }
    int occupiedSlots() const;
    std::array<quint8, MotionChannelRecord::Rectangles> marks() const;
    // The shown channel's record, with what the controls show written back.
    QByteArray shownRecordStored();

    // Paints the overlay as the render thread does, for a surface of width x height.
    void drawOverlay(QPainter* painter, int width, int height, int left, int top);

    MotionSurface* surface() const { return m_pSurface; }
    QPushButton* copyButton() const { return m_pCopyButton; }
    QPushButton* selectButton() const;
    QPushButton* clearButton() const;
    QGroupBox* motionBox() const;
    QGroupBox* recordBox() const;
    KvComboBox* sensitivityCombo() const;
    RecScheduleBox* outputCells() const { return m_pOutputCells; }
    QCheckBox* channelBox(int channel) const;
    QCheckBox* buzzerSwitch() const;
    QCheckBox* mailSwitch() const;
    QCheckBox* screenSwitch() const;
    bool noPreviewMark() const { return m_noPreview; }

Q_SIGNALS:
    void previewRequest();

public Q_SLOTS:
    void doPreview();
    void setAllEnable(bool on);
    void setRecordEnable(bool on);
    void copyWindows();
    void clickCopyButtonOk();
    void OnBnClickedCheckAll();
    void OnBnClickedCheckCh01();
    void OnCbnSelchangeComboCh();
    void clearMaskZone();
    void selectAllZone();
    void DragMouseMoveProcess();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showShownChannel() override;
    void writeBackShown() override;

private:
    struct RectangleSnapshot
    {
        int occupied = 0;
        std::array<quint8, MotionChannelRecord::Rectangles> marks {};
        std::array<QRect, MotionChannelRecord::Rectangles> rects {}; // surface pixels, empty when absent
    };

    static void drawCallback(QPainter* dc, int width, int height, void* user, int left, int top);
    void drawGrid(QPainter* painter, int width, int height, int left, int top);
    void drawRectangles(QPainter* painter);
    void buildForm();
    void fillLists();
    void applyGeometry(const QByteArray* record);
    void showSensitivityRows();
    void setPreviewShown(bool shown);
    bool channelHasPreview(int channel) const;
    void snapshotCells();
    void snapshotRectangles();
    void postChange();
    void repaintOverlay();
    void rectanglePress(const QPoint& at);
    void rectangleMove(const QPoint& at);
    void rectangleRelease();
    int durationValue(int position) const;
    int durationPosition(int value) const;

    PagePreview m_preview { &PreviewRunningFlags::motion };
    int m_lastStopResult = 0;

    // Read by the render thread.
    std::atomic<int> m_rows { 12 };
    std::atomic<int> m_columns { 15 };
    std::atomic<bool> m_rectangleMode { false };
    std::atomic<bool> m_dragging { false };
    mutable QMutex m_cellLock; // m_cells
    std::array<unsigned char, RubberWidget::MaskBytes> m_cells {};
    mutable QMutex m_rectangleLock; // m_rectangles, m_occupied, m_marks
    RectangleSnapshot m_rectangles;
    int m_occupied = 0;
    std::array<quint8, MotionChannelRecord::Rectangles> m_marks {};
    mutable QMutex m_dragLock; // m_dragStart, m_dragEnd
    QPoint m_dragStart;
    QPoint m_dragEnd;
    std::atomic<int> m_drawLeft { 0 };
    std::atomic<int> m_drawTop { 0 };
    std::atomic<bool> m_drawn { false };

    bool m_moved = false; // GUI thread only
    int m_areaLayout = 0;
    int m_videoStandard = 0;
    int m_outputs = 0;
    bool m_motionOn = true;
    bool m_recordOn = true;
    bool m_noPreview = false;
    bool m_alternativeLists = false;

    QPushButton* m_pCopyButton = nullptr;
    ParamTracking::GroupBox* m_pMotionBox = nullptr;
    QLabel* m_pSensitivityLabel = nullptr;
    ParamTracking::ComboBox* m_pSensitivity = nullptr;
    QWidget* m_pRectangleRows = nullptr;
    std::array<ParamTracking::ComboBox*, MotionChannelRecord::Rectangles> m_pRectangleSensitivity {};
    ParamTracking::GroupBox* m_pRecordBox = nullptr;
    QLabel* m_pRecordDelayLabel = nullptr;
    ParamTracking::ComboBox* m_pRecordDelay = nullptr;
    ParamTracking::CheckBox* m_pAllChannels = nullptr;
    QGroupBox* m_pChannelGroup = nullptr;
    std::array<ParamTracking::CheckBox*, ChannelBoxes> m_pChannelBoxes {};
    QLabel* m_pBuzzerLabel = nullptr;
    ParamTracking::ComboBox* m_pBuzzer = nullptr;
    ParamTracking::CheckBox* m_pBuzzerCheck = nullptr;
    QLabel* m_pOutputLabel = nullptr;
    ParamTracking::ComboBox* m_pOutput = nullptr;
    RecScheduleBox* m_pOutputCells = nullptr;
    QLabel* m_pDurationLabel = nullptr;
    ParamTracking::ComboBox* m_pDuration = nullptr;
    ParamTracking::CheckBox* m_pMailCheck = nullptr;
    ParamTracking::CheckBox* m_pScreenCheck = nullptr;
    QLabel* m_pLatchLabel = nullptr;
    ParamTracking::ComboBox* m_pLatch = nullptr;
    QWidget* m_pRightColumn = nullptr;
    MotionSurface* m_pSurface = nullptr;
    ParamTracking::PushButton* m_pSelectButton = nullptr;
    ParamTracking::PushButton* m_pClearButton = nullptr;
};
