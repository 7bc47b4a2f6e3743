#pragma once

#include "platform/adapter/qkvadapterglobal.h"
#include "remoteconfig/common/copywidget.h"
#include "remoteconfig/common/pagepreview.h"
#include "remoteconfig/frame/paramdlg.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QPoint>
#include <QPointer>
#include <QRectF>

#include <vector>

class KvComboBox;
class QPainter;
class QPushButton;

namespace ParamTracking {
class CheckBox;
} // namespace ParamTracking

// One mask slot of a channel's record, in device frame pixels.
struct PrivacyZone
{
    qint32 size; // 24
    qint32 valid; // 1 a mask, 0 an empty slot
    qint32 left;
    qint32 top;
    qint32 width;
    qint32 height;
};
static_assert(sizeof(struct PrivacyZone) == 24);

// A channel's privacy masks as the recorder exchanges them (509).
struct PrivacyZoneItem
{
    quint8 head[8]; // passed through
    quint8 on; // the channel's masks are on
    quint8 reserved[3];
    // The page index of the same name hides the type: it is named as a struct.
    struct PrivacyZone zones[4];
};
static_assert(sizeof(PrivacyZoneItem) == 108);

// A mask while it is edited, in preview widget pixels.
struct ZoneRect
{
    QRectF rect;
    bool selected = false;
};

// Privacy masks of each channel: up to four rectangles the recorder blanks out of the channel's
// picture, and a switch for them. The masks are drawn with the mouse on the channel's live
// preview and painted over the video by a callback on the library's render thread; the mask
// list and the rubber band each have their own mutex, never held together and never while the
// page stops the preview or unregisters the callback (both wait for a callback in flight).
class PrivacyZonePage : public ParamDlg
{
    Q_OBJECT

public:
    static constexpr int ParamIdPrivacyZone = 509;
    static constexpr int ItemSize = int(sizeof(PrivacyZoneItem));
    static constexpr int SlotsPerItem = 4;
    static constexpr int PreviewWidth = 550;
    static constexpr int PreviewHeight = 400;

    explicit PrivacyZonePage(QWidget* parent = nullptr);
    ~PrivacyZonePage() override;

    static void install();
    // Whether the privacy page's preview runs, for the whole process.
    static bool privacyPreviewRunning();

    int loadParams() override;
    int saveParams() override;
    void initPage() override;

    bool previewRunning() const override { return m_pagePreview.running(); }
    void startPreview() override { resumePreview(); }
    void stopPreview() override;
    // 0 when the preview already ran; else starts it, 0 when it started.
    int resumePreview();
    // The adapter's result of the last stop, 0 when none ran.
    int lastStopResult() const { return m_lastStopResult; }

    // Conversions between preview pixels and the device frame.
    QRect toDevice(const QRectF& widgetRect) const;
    QRectF toWidget(const QRect& deviceRect) const;

    // For the page's readers and tests (copies, taken under the zone mutex).
    QList<ZoneRect> zones() const;
    int drawingLimit() const { return m_limit; }
    QSize frameSize() const { return QSize(m_frameWidth, m_frameHeight); }
    const std::vector<QByteArray>& items() const { return m_items; }
    qint64 editableMask() const;
    int previewChannel() const { return m_previewChannel; }
    KVAdapterHandle previewHandle() const { return m_pagePreview.handle(); }
    KvComboBox* channelList() const { return m_pChannelList; }
    ParamTracking::CheckBox* maskSwitch() const { return m_pSwitch; }
    QPushButton* clearButton() const { return m_pClearButton; }
    QPushButton* copyButton() const { return m_pCopyButton; }
    QWidget* previewWidget() const { return m_pPreview; }
    CopyWidget* copyPopup() const { return m_pCopy.data(); }

Q_SIGNALS:
    void previewRequest();

public Q_SLOTS:
    void OnCbnSelchangeComboCh();
    void copyWindows();
    void clickCopyButtonOk();
    void clearMaskZone();
    void doPreview();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static void drawCallback(QPainter* dc, int width, int height, void* user, int left, int top);
    static void itemCallback(const void* record, void* user);
    void drawOverlay(QPainter* painter);
    void storeZones();
    void showZones(int index);
    int channelOfIndex(int index) const;
    bool editable(int channel) const;
    void requestRepaint();
    void postChange();

    std::vector<QByteArray> m_items;
    QList<ZoneRect> m_zones; // m_zoneMutex
    mutable QMutex m_zoneMutex;
    // Rubber band (m_bandMutex): the render thread reads the points and the flag together.
    mutable QMutex m_bandMutex;
    QPoint m_bandStart;
    QPoint m_bandCurrent;
    bool m_drawing = false;
    bool m_moved = false; // GUI thread only

    int m_limit = SlotsPerItem;
    int m_frameWidth = 704;
    int m_frameHeight = 576;
    int m_lastIndex = -1;
    // The masks and switch as the shown channel's record gave them: a channel nobody edited
    // keeps its record, which the preview's scale cannot carry back exactly.
    QList<QRectF> m_shownRects;
    bool m_shownSwitch = false;
    int m_previewChannel = -1;
    PagePreview m_pagePreview { &PreviewRunningFlags::privacyZone };
    int m_lastStopResult = 0;

    KvComboBox* m_pChannelList = nullptr;
    QPushButton* m_pCopyButton = nullptr;
    ParamTracking::CheckBox* m_pSwitch = nullptr;
    QPushButton* m_pClearButton = nullptr;
    QWidget* m_pPreview = nullptr;
    QPointer<CopyWidget> m_pCopy;
};
