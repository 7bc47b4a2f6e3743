/*
 * Builds the panel's controls from small tables and turns the operator's input into request
 * signals. A hold button goes from its table into a grid and into m_commands, where eventFilter()
 * looks up its command word on press and on release; the other controls work through their clicked
 * signals. The speed is read from the slider when a request goes out, and preset requests use the
 * table's current row. The constructor has to create and name the hold buttons before it fills
 * m_commands, and fill that before it installs the event filter.
 */
#include "liveview/widget_mainview_ptz.h"

#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "liveview/widget_mainview_ptz_preset_informatiom.h"
#include "widgets/dialog_base.h"

#include <QEvent>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Less the margins of 3 on either side, 200 pixels remain: room for the two grids, 3 x 32 = 96
// each with 4 between them, 196 in all, and for the speed row of 199.
constexpr int kPanelWidth = 206;
constexpr int kPanelMinimumHeight = 360;
// With the minimum at 360 the height can vary by two pixels at most, so a control added to the
// panel takes its space from the stacked pages.
constexpr int kPanelMaximumHeight = 362;
constexpr int kPadButtonSide = 32;
constexpr int kPadIconSide = 15;
// Serves both as the slider's upper end and as the limit tested before a speed is sent; the two
// have to stay equal.
constexpr int kMaximumSpeed = 100;
constexpr int kInitialSpeed = 50;
constexpr int kPresetCount = 255;
// Positions in m_pStackedWidget. The pages are inserted at these indexes and the page buttons
// select by them, so both uses must change together.
constexpr int kPresetPage = 0;
constexpr int kCruisePage = 1;

// Automatic scan goes out through ptzNormalCtrlReq with an action and a speed; the three preset
// words are the second argument of ptzPresetCtrlReq, beside the row.
constexpr UINT kAutoScan = 21;
constexpr UINT kPresetSet = 91;
constexpr UINT kPresetClear = 92;
constexpr UINT kPresetGoto = 93;
// Action words shared by moves, lens, automatic scan and cruise. Start is zero, so a zero action
// must not be read as "nothing to do".
constexpr UINT kStart = 0;
constexpr UINT kStop = 1;

constexpr int kTextPresetClear = 1038;
constexpr int kTextPresetSet = 1039;
constexpr int kTextPresetCall = 1040;
constexpr int kTextCruiseStart = 1041;
constexpr int kTextCruiseStop = 1042;
constexpr int kTextAutoScan = 1044;
constexpr int kTextPresetPage = 1045;
constexpr int kTextCruisePage = 1046;
constexpr int kTextPresetHeader = 1048;
constexpr int kTextClearTitle = 1052;

// One button that acts for as long as it is held: its cell in the grid, its looks and the word it
// sends. Adding a row to a table is enough to get the button built, registered and filtered.
struct HoldButton
{
    int row;
    int column;
    // Becomes the object name and is the key by which the constructor finds the button again, so
    // it has to be unique among the panel's children.
    const char* name;
    const char* icon;
    // Sent unchanged as the first argument of ptzNormalCtrlReq, both for the start and for the
    // stop.
    UINT command;
};

// The direction pad around its centre (automatic scan, which reacts to clicks instead).
const HoldButton kPad[] = {
    { 0, 0, "left_top_left", "mainview_ptz_upperleft", 5 },
    { 0, 1, "left_top_above", "mainview_ptz_up", 1 },
    { 0, 2, "left_top_right", "mainview_ptz_upperright", 6 },
    { 1, 0, "left_middle_left", "mainview_ptz_left", 3 },
    { 1, 2, "left_middle_right", "mainview_ptz_right", 4 },
    { 2, 0, "left_bottom_left", "mainview_ptz_lowerleft", 7 },
    { 2, 1, "left_bottom_below", "mainview_ptz_lower", 2 },
    { 2, 2, "left_bottom_right", "mainview_ptz_lowerright", 8 },
};

// Zoom, focus and iris. The focus row sends its words the other way round from the two rows
// around it: that is what the cameras expect.
const HoldButton kLens[] = {
    { 0, 0, "right_top_plus", "mainview_ptz_plus", 11 },
    { 0, 2, "right_top_minus", "mainview_ptz_minus", 12 },
    { 1, 0, "right_middle_plus", "mainview_ptz_plus", 14 },
    { 1, 2, "right_middle_minus", "mainview_ptz_minus", 13 },
    { 2, 0, "right_bottom_plus", "mainview_ptz_plus", 15 },
    { 2, 2, "right_bottom_minus", "mainview_ptz_minus", 16 },
};

// A picture between the plus and minus buttons of a lens row. It has no column because it is
// placed in column 1, which kLens leaves free, and no command because it is not entered in
// m_commands.
struct Indicator
{
    int row;
    const char* name;
    const char* icon;
    // Replaces the icon size that padButton() sets, which lets the first picture be 18 pixels
    // while the others keep 15.
    int iconSide;
};

const Indicator kIndicators[] = {
    { 0, "right_top_search", "mainview_ptz_amplifition", 18 },
    { 1, "right_middle_middle", "mainview_ptz_rightmiddle", kPadIconSide },
    { 2, "right_bottom_middle", "mainview_ptz_rightdown", kPadIconSide },
};

// One toggle for every panel of the process: a scan started from one panel is stopped from
// another. Set means the next click starts.
bool g_autoScanStartsNext = true;

// Resolves a bare icon name from the tables to a path. padButton() and toolButton() call their
// parameter iconName because one called icon would hide this function.
QIcon icon(const char* name)
{
    return QIcon(Model_ServiceLocator::iconPath(QLatin1String(name)));
}

} // namespace

Widget_MainView_PTZ::Widget_MainView_PTZ(QWidget* parent)
    : Widget_DialogBase(parent)
{
    setObjectName(QStringLiteral("Widget_MainView_PTZ"));
    setFixedWidth(kPanelWidth);
    setMinimumHeight(kPanelMinimumHeight);
    setMaximumHeight(kPanelMaximumHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(4);

    // Direction pad and lens grid side by side.
    auto* grids = new QHBoxLayout;
    grids->setSpacing(4);
    auto* pad = new QGridLayout;
    pad->setSpacing(0);
    for (const HoldButton& entry : kPad)
        pad->addWidget(padButton(entry.name, entry.icon), entry.row, entry.column);
    // Fills cell (1, 1), which kPad leaves empty. It stays out of m_commands, so pressing and
    // releasing it sends nothing by itself; one finished click makes one request.
    QPushButton* scan = padButton("left_middle_middle", "mainview_ptz_rotation");
    scan->setToolTip(KVLanguage::text(kTextAutoScan));
    pad->addWidget(scan, 1, 1);
    connect(scan, &QPushButton::clicked, this, &Widget_MainView_PTZ::startOrStopAutoScan);

    auto* lens = new QGridLayout;
    lens->setSpacing(0);
    for (const HoldButton& entry : kLens)
        lens->addWidget(padButton(entry.name, entry.icon), entry.row, entry.column);
    // Indicators reuse padButton() for the same 32-pixel cell, then lose background, border and
    // keyboard focus so that they look like plain pictures.
    for (const Indicator& entry : kIndicators) {
        QPushButton* indicator = padButton(entry.name, entry.icon);
        indicator->setIconSize(QSize(entry.iconSide, entry.iconSide));
        indicator->setStyleSheet(QStringLiteral("background-color: transparent;\nborder: none;"));
        indicator->setFocusPolicy(Qt::NoFocus);
        lens->addWidget(indicator, entry.row, 1);
    }
    // padButton() has already named the buttons and made them children of the panel, so
    // findChild() can return them. A table name without a button would give a null key, and the
    // last loop of the constructor calls installEventFilter() through each key.
    for (const HoldButton& entry : kPad)
        m_commands.insert(findChild<QPushButton*>(QLatin1String(entry.name)), entry.command);
    for (const HoldButton& entry : kLens)
        m_commands.insert(findChild<QPushButton*>(QLatin1String(entry.name)), entry.command);
    grids->addLayout(pad);
    grids->addLayout(lens);
    grids->addStretch();
    layout->addLayout(grids);

    // Speed.
    auto* speedFrame = new QFrame(this);
    speedFrame->setObjectName(QStringLiteral("ptzframe"));
    // Exactly the width of its contents: 25 + 147 + 25 for the two buttons and the slider, plus
    // two gaps of 1. A change to one of these sizes has to be made here too.
    speedFrame->setFixedWidth(199);
    auto* speedRow = new QHBoxLayout(speedFrame);
    speedRow->setContentsMargins(0, 0, 0, 0);
    speedRow->setSpacing(1);
    auto* slower = new QToolButton(speedFrame);
    slower->setObjectName(QStringLiteral("toolbutton"));
    slower->setFixedSize(25, 20);
    slower->setIcon(icon("mainview_ptz_minus"));
    m_pSpeedSlider = new QSlider(Qt::Horizontal, speedFrame);
    m_pSpeedSlider->setObjectName(QStringLiteral("ptzhorizontalSlider"));
    m_pSpeedSlider->setFixedSize(147, 20);
    // The range also bounds the minus and plus buttons and keeps the value from going negative,
    // which matters because it is cast to an unsigned word when sent.
    m_pSpeedSlider->setRange(0, kMaximumSpeed);
    m_pSpeedSlider->setValue(kInitialSpeed);
    auto* faster = new QToolButton(speedFrame);
    faster->setObjectName(QStringLiteral("toolbutton"));
    faster->setFixedSize(25, 20);
    faster->setIcon(icon("mainview_ptz_plus"));
    speedRow->addWidget(slower);
    speedRow->addWidget(m_pSpeedSlider);
    speedRow->addWidget(faster);
    connect(slower, &QToolButton::clicked, this, &Widget_MainView_PTZ::slot_4);
    connect(faster, &QToolButton::clicked, this, &Widget_MainView_PTZ::slot_5);
    layout->addWidget(speedFrame);

    // Page buttons.
    auto* pageRow = new QHBoxLayout;
    pageRow->setSpacing(2);
    auto* presetButton = new QPushButton(KVLanguage::text(kTextPresetPage), this);
    presetButton->setObjectName(QStringLiteral("presetButton"));
    presetButton->setMinimumSize(67, 27);
    presetButton->setMaximumSize(100, 27);
    auto* patternButton = new QPushButton(KVLanguage::text(kTextCruisePage), this);
    patternButton->setObjectName(QStringLiteral("patternButton"));
    patternButton->setFixedSize(67, 27);
    pageRow->addWidget(presetButton);
    pageRow->addWidget(patternButton);
    pageRow->addStretch();
    connect(presetButton, &QPushButton::clicked, this, &Widget_MainView_PTZ::slot_1);
    connect(patternButton, &QPushButton::clicked, this, &Widget_MainView_PTZ::slot_2);
    layout->addLayout(pageRow);

    // Pages: presets, cruise.
    m_pStackedWidget = new QStackedWidget(this);
    m_pStackedWidget->setObjectName(QStringLiteral("ptzstackedWidget"));

    auto* presetPage = new QWidget(m_pStackedWidget);
    auto* presetLayout = new QVBoxLayout(presetPage);
    presetLayout->setContentsMargins(0, 0, 0, 0);
    presetLayout->setSpacing(2);
    auto* presetTools = new QHBoxLayout;
    presetTools->addStretch();
    QToolButton* call = toolButton("mainview_ptz", kTextPresetCall);
    QToolButton* set = toolButton("mainview_ptz_pen", kTextPresetSet);
    QToolButton* clear = toolButton("mainview_ptz_eas", kTextPresetClear);
    presetTools->addWidget(call);
    presetTools->addWidget(set);
    presetTools->addWidget(clear);
    connect(call, &QToolButton::clicked, this, &Widget_MainView_PTZ::presetPlay);
    connect(set, &QToolButton::clicked, this, &Widget_MainView_PTZ::presetedit);
    connect(clear, &QToolButton::clicked, this, &Widget_MainView_PTZ::presetDelete);
    presetLayout->addLayout(presetTools);

    m_pPresetTable = new QTableWidget(kPresetCount, 1, presetPage);
    m_pPresetTable->setObjectName(QStringLiteral("presettable"));
    m_pPresetTable->setFixedWidth(179);
    auto* header = new QTableWidgetItem(KVLanguage::text(kTextPresetHeader));
    header->setFont(QFont(QStringLiteral("Helvetica")));
    m_pPresetTable->setHorizontalHeaderItem(0, header);
    m_pPresetTable->horizontalHeader()->setStretchLastSection(true);
    m_pPresetTable->verticalHeader()->hide();
    m_pPresetTable->setShowGrid(false);
    m_pPresetTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Without keyboard focus the table does not receive the arrow keys, so the current row is
    // moved by the mouse.
    m_pPresetTable->setFocusPolicy(Qt::NoFocus);
    m_pPresetTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pPresetTable->setSelectionMode(QAbstractItemView::SingleSelection);
    // Labels count from 1 and are padded to two digits, while the row sent with a request counts
    // from 0: row 0 reads "01", row 8 "09" and row 254 "255".
    for (int row = 0; row < kPresetCount; ++row)
        m_pPresetTable->setItem(
            row, 0, new QTableWidgetItem(QStringLiteral("%1").arg(row + 1, 2, 10, QLatin1Char('0'))));
    // The first row shows selected, yet only a row the operator clicks counts as chosen.
    m_pPresetTable->selectionModel()->select(m_pPresetTable->model()->index(0, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // currentPresetRow() reads the current index, not the selection. Clearing it with NoUpdate
    // leaves the first row highlighted, yet call, set and clear do nothing until a row is clicked.
    m_pPresetTable->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    presetLayout->addWidget(m_pPresetTable, 0, Qt::AlignHCenter);

    auto* cruisePage = new QWidget(m_pStackedWidget);
    auto* cruiseLayout = new QVBoxLayout(cruisePage);
    cruiseLayout->setContentsMargins(0, 0, 0, 0);
    auto* cruiseTools = new QHBoxLayout;
    cruiseTools->addStretch();
    QToolButton* start = toolButton("mainview_ptz", kTextCruiseStart);
    QToolButton* stop = toolButton("mainview-stop", kTextCruiseStop);
    cruiseTools->addWidget(start);
    cruiseTools->addWidget(stop);
    connect(start, &QToolButton::clicked, this, &Widget_MainView_PTZ::patternplay);
    connect(stop, &QToolButton::clicked, this, &Widget_MainView_PTZ::patternstop);
    cruiseLayout->addLayout(cruiseTools);
    cruiseLayout->addStretch();

    // The insertion order gives the pages the indexes that slot_1() and slot_2() select.
    m_pStackedWidget->insertWidget(kPresetPage, presetPage);
    m_pStackedWidget->insertWidget(kCruisePage, cruisePage);
    m_pStackedWidget->setCurrentIndex(kCruisePage);
    layout->addWidget(m_pStackedWidget, 1);

    // Runs last because it walks the finished m_commands; a button registered after this loop
    // would be found by eventFilter() but would not deliver its events there.
    for (auto it = m_commands.cbegin(); it != m_commands.cend(); ++it)
        it.key()->installEventFilter(this);
}

Widget_MainView_PTZ::~Widget_MainView_PTZ() = default;

// Makes the button a named child of the panel at once, before it is in a layout; the constructor's
// findChild() lookups depend on that. The caller places it and connects or registers it.
QPushButton* Widget_MainView_PTZ::padButton(const char* name, const char* iconName)
{
    auto* button = new QPushButton(this);
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(kPadButtonSide, kPadButtonSide);
    button->setIcon(icon(iconName));
    button->setIconSize(QSize(kPadIconSide, kPadIconSide));
    return button;
}

QToolButton* Widget_MainView_PTZ::toolButton(const char* iconName, int tipText)
{
    // The panel is only the first parent: when the tool row joins a page's layout, Qt moves the
    // button to that page, so it shows and hides with it.
    auto* button = new QToolButton(this);
    // The style sheet draws tool buttons of this name without a border.
    button->setObjectName(QStringLiteral("toolbutton"));
    button->setIcon(icon(iconName));
    button->setToolTip(KVLanguage::text(tipText));
    return button;
}

int Widget_MainView_PTZ::currentPresetRow() const
{
    // An invalid index means that no row was chosen, even though the first row may look selected.
    const QModelIndex current = m_pPresetTable->currentIndex();
    return current.isValid() ? current.row() : -1;
}

bool Widget_MainView_PTZ::eventFilter(QObject* watched, QEvent* event)
{
    // A double click's second press arrives as its own event type and starts nothing; its
    // release still stops, so a double click sends start, stop, stop.
    const QEvent::Type type = event->type();
    // Everything but a press or a release, such as painting, hovering and keys, goes on to the
    // base class untouched.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease)
        return Widget_DialogBase::eventFilter(watched, event);
    // The watched object itself is the key. An object that is not a hold button also goes to the
    // base class.
    const auto command = m_commands.constFind(watched);
    if (command == m_commands.cend())
        return Widget_DialogBase::eventFilter(watched, event);
    // Read afresh for both events, so a stop carries the speed at release. Holding "up" at the
    // initial speed emits (1, 0, 50) and letting go emits (1, 1, 50).
    const int speed = m_pSpeedSlider->value();
    if (speed <= kMaximumSpeed)
        Q_EMIT ptzNormalCtrlReq(*command, type == QEvent::MouseButtonPress ? kStart : kStop, UINT(speed));
    // The button still shows its pressed state and gets its click.
    return false;
}

// Sends start and stop in turn. From a fresh process at speed 50 the first click emits (21, 0, 50)
// and the second (21, 1, 50), whichever panel each comes from.
void Widget_MainView_PTZ::startOrStopAutoScan()
{
    const int speed = m_pSpeedSlider->value();
    if (speed > kMaximumSpeed)
        return;
    const UINT action = g_autoScanStartsNext ? kStart : kStop;
    // Flips with the request, not with an answer from the camera. The early return above comes
    // first, so a click that sends nothing leaves the toggle as it was.
    g_autoScanStartsNext = !g_autoScanStartsNext;
    Q_EMIT ptzNormalCtrlReq(kAutoScan, action, UINT(speed));
}

void Widget_MainView_PTZ::slot_1()
{
    m_pStackedWidget->setCurrentIndex(kPresetPage);
}

void Widget_MainView_PTZ::slot_2()
{
    m_pStackedWidget->setCurrentIndex(kCruisePage);
}

void Widget_MainView_PTZ::slot_4()
{
    // QSlider limits the value to its range, so at 0 a further click changes nothing; slot_5()
    // relies on the same at 100.
    m_pSpeedSlider->setValue(m_pSpeedSlider->value() - 1);
}

void Widget_MainView_PTZ::slot_5()
{
    m_pSpeedSlider->setValue(m_pSpeedSlider->value() + 1);
}

void Widget_MainView_PTZ::presetPlay()
{
    // The row goes out zero-based: with the entry labelled "05" chosen, the request is (4, 93).
    const int row = currentPresetRow();
    if (row >= 0)
        Q_EMIT ptzPresetCtrlReq(UINT(row), kPresetGoto);
}

void Widget_MainView_PTZ::presetedit()
{
    // Sends the set request at once, without a question; only clearing asks first.
    const int row = currentPresetRow();
    if (row >= 0)
        Q_EMIT ptzPresetCtrlReq(UINT(row), kPresetSet);
}

void Widget_MainView_PTZ::presetDelete()
{
    // Taken before the question opens, so the request concerns the row that was current when clear
    // was clicked. Without a chosen row no question appears.
    const int row = currentPresetRow();
    if (row < 0)
        return;
    auto* question = new widget_mainview_ptz_preset_informatiom;
    // Starts as Cancel, and only Accept clears the preset.
    int result = Cancel;
    {
        // The dialog takes the question as its body. The inner scope destroys the dialog before
        // the request is emitted, so the host handles it with the question gone.
        Dialog_Base dialog(question, KVLanguage::text(kTextClearTitle), nullptr);
        result = dialog.exec();
    }
    if (result == Accept)
        Q_EMIT ptzPresetCtrlReq(UINT(row), kPresetClear);
}

void Widget_MainView_PTZ::patternplay()
{
    // No running state is kept, unlike for automatic scan: each click on start or stop sends its
    // request, even twice in a row.
    Q_EMIT ptzCruiseCtrlReq(kStart, 0);
}

void Widget_MainView_PTZ::patternstop()
{
    Q_EMIT ptzCruiseCtrlReq(kStop, 0);
}
