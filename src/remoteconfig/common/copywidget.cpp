/*
 * Builds a popup of check boxes for picking the channels, or the weekdays, that something is
 * copied to, and reports the ticked channels. Mode 0 lays out channel boxes, mode 1 with a count
 * of zero lays out the seven days. The two open functions create the channel form at a button and
 * lock the box of the channel being shown. The ticks are then read as a list or as a bit mask, and
 * a non-empty result also posts a change event to the page. Since closing deletes the popup, the
 * ticks have to be read before that.
 */
#include "remoteconfig/common/copywidget.h"

#include "common/kvlanguage.h"
#include "remoteconfig/frame/paramtracking.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcCopyWidget, "orvik.remoteconfig.copy")

namespace {

constexpr int TextTitle = 39;
constexpr int TextAll = 40;
constexpr int TextChannel = 1479;
constexpr int TextOk = 1487;
constexpr int TextCancel = 1488;
// First of seven consecutive text numbers, 1524 to 1530, one for each weekday box.
constexpr int TextFirstWeekday = 1524;
// From this count on, boxes carry a bare number, the popup is wider, and the enable mask greys
// boxes out.
constexpr int NumberedFrom = 24;

// Grid columns for the channel counts the popup lays out; 0 for counts it does not.
int gridColumns(int count)
{
    // Each listed count fills whole rows: 12 gives three rows of four, 24 gives four rows of six.
    switch (count) {
    case 1:
        return 1;
    case 4:
        return 2;
    case 8:
        return 4;
    case 9:
        return 3;
    case 12:
    case 16:
        return 4;
    case 24:
        return 6;
    case 32:
    case 64:
        return 8;
    default:
        return 0;
    }
}

bool bitSet(qint64 mask, int bit)
{
    // The range test comes first because shifting a 64-bit value by a negative amount or by 64 and
    // more is undefined. Unsigned operands keep bit 63 usable. With mask 5, bits 0 and 2 are set
    // and bit 1 is not.
    return bit >= 0 && bit < 64 && (quint64(mask) & (quint64(1) << bit));
}

} // namespace

CopyWidget::CopyWidget(QWidget* parent, int count, int mode, qint64 mask)
    : Widget_DialogBase(parent)
    , channelCount(count)
    , enableMask(mask)
{
    // The box array holds 64 channels: a larger count would write past it.
    if (count < 0 || count > MaxChannels) {
        qCWarning(lcCopyWidget) << "copy popup refuses" << count << "channels";
        // Both are zeroed: the loops below run on the parameter, the later methods on the member.
        channelCount = count = 0;
    }
    setObjectName(QStringLiteral("copyWidget"));
    setWindowFlags(Qt::Popup);
    // One popup per copy: it goes when it closes, however it closes (pages hold a QPointer).
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(KVLanguage::text(TextTitle));
    setFixedSize(246, 160);

    centralWidget = new QWidget(this);
    centralWidget->setObjectName(QStringLiteral("copyCentralWidget"));
    checkAllBox = new QCheckBox(KVLanguage::text(TextAll), centralWidget);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    top->addSpacing(8);
    top->addWidget(checkAllBox);
    top->addStretch();
    groupBox = new QGroupBox(centralWidget);

    for (int i = 0; i < count; ++i) {
        auto* box = new QCheckBox(groupBox);
        if (count < NumberedFrom) {
            box->setText(KVLanguage::text(TextChannel) + QString::number(i + 1));
        } else {
            setFixedSize(280, 160);
            box->setText(QString::number(i + 1));
            if (!bitSet(enableMask, i))
                box->setEnabled(false);
        }
        channelBoxes[size_t(i)] = box;
    }

    // The day boxes exist in either mode, so loops over them need no null check; channel mode
    // hides them.
    for (int day = 0; day < 7; ++day)
        weekBoxes[size_t(day)] = new QCheckBox(KVLanguage::text(TextFirstWeekday + day), groupBox);
    okButton = new QPushButton(KVLanguage::text(TextOk), centralWidget);
    okButton->setFixedSize(70, 23);
    cancelButton = new QPushButton(KVLanguage::text(TextCancel), centralWidget);
    cancelButton->setFixedSize(70, 23);

    if (mode == 0) {
        const int columns = gridColumns(count);
        if (columns > 0) {
            auto* grid = new QGridLayout(groupBox);
            grid->setContentsMargins(8, 8, 8, 8);
            grid->setSpacing(0);
            // Fills row by row: with six columns, box 13 lands in row 2, column 1, counted from
            // zero.
            for (int i = 0; i < count; ++i)
                grid->addWidget(channelBoxes[size_t(i)], i / columns, i % columns);
        } else if (count > 0) {
            // Counts the table does not name still get a grid, eight to a line, rather than
            // boxes piled on each other.
            auto* grid = new QGridLayout(groupBox);
            grid->setContentsMargins(8, 8, 8, 8);
            grid->setSpacing(0);
            for (int i = 0; i < count; ++i)
                grid->addWidget(channelBoxes[size_t(i)], i / 8, i % 8);
        }
        for (QCheckBox* day : weekBoxes)
            day->hide();
    } else if (count == 0) {
        auto* grid = new QGridLayout(groupBox);
        grid->setContentsMargins(8, 8, 8, 8);
        grid->setSpacing(0);
        for (int day = 0; day < 7; ++day)
            grid->addWidget(weekBoxes[size_t(day)], day / 4, day % 4);
    }

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(0);
    bottom->addStretch();
    bottom->addWidget(okButton);
    bottom->addSpacing(30);
    bottom->addWidget(cancelButton);
    bottom->addStretch();
    auto* central = new QVBoxLayout(centralWidget);
    central->setContentsMargins(0, 0, 0, 0);
    central->setSpacing(0);
    central->addSpacing(8);
    central->addLayout(top);
    central->addWidget(groupBox);
    central->addSpacing(6);
    central->addLayout(bottom);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(1, 1, 1, 1);
    outer->setSpacing(0);
    outer->addSpacing(1);
    outer->addWidget(centralWidget);

    copyMask = 0;
    connect(cancelButton, &QPushButton::clicked, this, &CopyWidget::cancelButtonReject);
    // clicked() fires for the user's clicks and not for setChecked(), so ticking this box from
    // code does not spread to the others.
    if (mode == 0 && count > 0)
        connect(checkAllBox, &QCheckBox::clicked, this, &CopyWidget::clickCheckAllButton);
    else if (mode == 1)
        connect(checkAllBox, &QCheckBox::clicked, this, &CopyWidget::clickWeekCheckAllButton);

    // Subtracting one and masking clears the lowest set bit, so zero remains only when exactly one
    // channel is enabled: 8 & 7 is 0, but 12 & 11 is 8. Zero itself is excluded first. The
    // channel's own box keeps its state.
    if (enableMask != 0 && (quint64(enableMask) & (quint64(enableMask) - 1)) == 0) {
        const QSignalBlocker blocker(checkAllBox);
        checkAllBox->setChecked(true);
    }
}

CopyWidget::~CopyWidget() = default;

void CopyWidget::cancelButtonReject()
{
    copyMask = 0;
    close();
}

void CopyWidget::clickCheckAllButton(bool checked)
{
    // Boxes whose mask bit is clear keep their state, both when ticking and when unticking.
    for (int i = 0; i < channelCount && i < MaxChannels; ++i) {
        if (bitSet(enableMask, i) && channelBoxes[size_t(i)])
            channelBoxes[size_t(i)]->setChecked(checked);
    }
}

void CopyWidget::clickWeekCheckAllButton(bool checked)
{
    for (QCheckBox* day : weekBoxes)
        day->setChecked(checked);
}

namespace {

// Opens the channel form without a parent, so the delete-on-close attribute is what frees it;
// callers must not hold a plain pointer past closing.
CopyWidget* openAt(QPoint at, int count, int shown, qint64 enableMask)
{
    auto* popup = new CopyWidget(nullptr, count, 0, enableMask);
    popup->move(at);
    popup->show();
    if (shown >= 0 && shown < CopyWidget::MaxChannels && popup->channelBoxes[size_t(shown)]) {
        // A box that is not checkable ignores setChecked(), so the box for all channels cannot
        // tick the shown one, which would otherwise be copied onto itself.
        popup->channelBoxes[size_t(shown)]->setEnabled(false);
        popup->channelBoxes[size_t(shown)]->setCheckable(false);
    }
    return popup;
}

} // namespace

CopyWidget* CopyWidget::openBelow(QPushButton* button, int count, int shown, qint64 enableMask)
{
    return openAt(button->mapToGlobal(QPoint(0, button->height())), count, shown, enableMask);
}

CopyWidget* CopyWidget::openBeside(QPushButton* button, int count, int shown, qint64 enableMask)
{
    return openAt(button->mapToGlobal(QPoint(button->width(), 0)), count, shown, enableMask);
}

// Returns zero-based channel numbers in ascending order, leaving out the shown channel even if its
// box is ticked. The page hears of the change only when at least one target remains.
QList<int> CopyWidget::copyTargets(int count, int shown, QObject* page) const
{
    QList<int> targets;
    for (int channel = 0; channel < count && channel < MaxChannels; ++channel) {
        const QCheckBox* box = channelBoxes[size_t(channel)];
        if (box && box->isChecked() && channel != shown)
            targets.append(channel);
    }
    // postEvent() takes ownership of the event and delivers it later from the event loop, so the
    // caller has the list before the page reacts.
    if (!targets.isEmpty() && page)
        QCoreApplication::postEvent(page, new ParamTracking::ParamChangedEvent);
    return targets;
}

// Packs the ticks into one bit per channel: the first and third boxes give 1 + 4 = 5. There is no
// shown channel to leave out here; that relies on its box having been locked.
quint64 CopyWidget::checkedChannels(QObject* page) const
{
    quint64 checked = 0;
    for (int channel = 0; channel < channelCount && channel < MaxChannels; ++channel) {
        const QCheckBox* box = channelBoxes[size_t(channel)];
        // The one is widened before the shift, as a plain int could not reach the upper channels
        // up to bit 63.
        if (box && box->isChecked())
            checked |= quint64(1) << channel;
    }
    if (checked && page)
        QCoreApplication::postEvent(page, new ParamTracking::ParamChangedEvent);
    return checked;
}
