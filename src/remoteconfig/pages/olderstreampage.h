#pragma once

#include "remoteconfig/common/copywidget.h"
#include "remoteconfig/frame/paramdlg.h"

#include <QList>
#include <QPair>
#include <QPointer>

class KvComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLayout;
class QPushButton;

namespace ParamTracking {
class ComboBox;
} // namespace ParamTracking

// What the older recorders' main-stream and sub-stream pages share: the channel row with its
// copy button, a group box of labelled lists (resolution, frame rate, bitrate, switch and the
// page's own), the copy popup, and the model words of the device information both read.
class OlderStreamPage : public ParamDlg
{
    Q_OBJECT

public:
    // The texts of the controls both pages have.
    struct Texts
    {
        int group = 0;
        int resolution = 0;
        int frameRate = 0;
        int bitrate = 0;
        int streamSwitch = 0;
    };

    ~OlderStreamPage() override;

    KvComboBox* channelList() const { return m_pChannelList; }
    QPushButton* copyButton() const { return m_pCopyButton; }
    QGroupBox* groupBox() const { return m_pGroupBox; }
    ParamTracking::ComboBox* resolutionList() const { return m_pResolutionList; }
    ParamTracking::ComboBox* frameRateList() const { return m_pFrameRateList; }
    ParamTracking::ComboBox* bitrateList() const { return m_pBitrateList; }
    ParamTracking::ComboBox* switchList() const { return m_pSwitchList; }
    QLabel* switchLabel() const { return m_pSwitchLabel; }
    QLabel* bitrateLabel() const { return m_pBitrateLabel; }
    CopyWidget* copyPopup() const { return m_pCopyWidget.data(); }

protected:
    OlderStreamPage(const Texts& texts, QWidget* parent);

    // A label of the pages' fixed size, and a list of theirs.
    static QLabel* makeLabel(int number, QWidget* parent);
    ParamTracking::ComboBox* makeList();

    // Lays the page out: the information line, `infoSpacing`, the optional `firstRow` above
    // the channel row, then the group box with `formRows` in this order. The tab order follows
    // what is laid out.
    using FormRow = QPair<QLabel*, QWidget*>;
    void layOut(int infoSpacing, QLayout* firstRow, const QList<QWidget*>& firstRowControls,
        const QList<FormRow>& formRows);

    // The model words, standard, switch channels and frame-rate class of the device information.
    void readModel(const RemoteDeviceContext* context);

    QLabel* m_pChannelLabel = nullptr;
    KvComboBox* m_pChannelList = nullptr;
    QPushButton* m_pCopyButton = nullptr;
    QGroupBox* m_pGroupBox = nullptr;
    QFormLayout* m_pForm = nullptr;
    QLabel* m_pResolutionLabel = nullptr;
    ParamTracking::ComboBox* m_pResolutionList = nullptr;
    QLabel* m_pFrameRateLabel = nullptr;
    ParamTracking::ComboBox* m_pFrameRateList = nullptr;
    QLabel* m_pBitrateLabel = nullptr;
    ParamTracking::ComboBox* m_pBitrateList = nullptr;
    QLabel* m_pSwitchLabel = nullptr;
    ParamTracking::ComboBox* m_pSwitchList = nullptr;
    QPointer<CopyWidget> m_pCopyWidget;

    quint32 m_modelHigh = 0;
    quint32 m_modelLow = 0;
    int m_standard = 0;
    int m_switchChannels = 0;
    int m_frameRateClass = 0;
    bool m_loaded = false;
    bool m_initialised = false;
};
