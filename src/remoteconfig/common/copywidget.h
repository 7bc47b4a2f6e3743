#pragma once

#include "widgets/widget_dialogbase.h"

#include <QList>

#include <array>

class QCheckBox;
class QGroupBox;
class QPushButton;

// The popup a configuration page opens under its copy button: one box per channel (mode 0)
// or per weekday (mode 1), a check-all box, OK and Cancel. The page reads the boxes in its own
// OK handler, writes copyMask, copies its settings and closes the popup; the members below are
// what every page relies on.
class CopyWidget : public Widget_DialogBase
{
    Q_OBJECT

public:
    static constexpr int MaxChannels = 64;

    // count: channel boxes (0 to 64; a larger count builds no channel box); mode 0 channel
    // copy, 1 weekday copy; enableMask bit i = channel i may be chosen.
    CopyWidget(QWidget* parent, int count, int mode, qint64 enableMask);
    ~CopyWidget() override;

    QWidget* centralWidget = nullptr;
    QCheckBox* checkAllBox = nullptr;
    QGroupBox* groupBox = nullptr;
    std::array<QCheckBox*, MaxChannels> channelBoxes {};
    std::array<QCheckBox*, 7> weekBoxes {};
    int copyMask = 0;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
    int channelCount = 0;
    qint64 enableMask = -1;
    int sourceIndex = 0;

    // A channel popup for `count` channels shown under `button`, the box of the channel the page
    // shows (`shown`) disabled: a channel is never copied onto itself.
    static CopyWidget* openBelow(QPushButton* button, int count, int shown, qint64 enableMask = -1);
    // The same popup at the right of `button`, level with its top.
    static CopyWidget* openBeside(QPushButton* button, int count, int shown, qint64 enableMask = -1);

    // The channels whose boxes are ticked, bit i = channel i (all 64). When any is ticked, one
    // change is posted to `page`, so its Apply follows the copy.
    quint64 checkedChannels(QObject* page) const;

    // The channels other than `shown` whose boxes are ticked, in order, at most `count`. When
    // there is any, one change is posted to `page`, so its Apply follows the copy.
    QList<int> copyTargets(int count, int shown, QObject* page) const;

public Q_SLOTS:
    void cancelButtonReject();
    void clickCheckAllButton(bool checked);
    void clickWeekCheckAllButton(bool checked);
};
