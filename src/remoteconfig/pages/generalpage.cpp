/*
 * Shows a recorder's date, time, daylight-saving and time-server settings and sends them back, all
 * held in one byte record, m_record. initPage fills the choice lists and connects the signals, so
 * it has to run once, before the first load. loadParams fetches the record; showRecord settles
 * which of two layouts it has, fills the fields and notes the daylight-saving values as shown.
 * Meanwhile a timer moves the displayed clock on, second by second. saveParams has checkFields
 * approve the input, then patches the fields into the same record, so bytes this page does not
 * know go back as they came.
 */
#include "remoteconfig/pages/generalpage.h"

#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/common/servedvalue.h"
#include "remoteconfig/frame/paramtracking.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/frame/remotesetwidget.h"
#include "remoteconfig/pages/solardateedit.h"
#include "widgets/dialog_base.h"
#include "widgets/model_msghelper.h"
#include "widgets/widget_confirmbox.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The same id serves both the query in loadParams and the set in saveParams.
constexpr int ParamIdDateTime = 524;
// Also the size of the query buffer, so an old record arrives in a buffer with room to spare.
constexpr int NewSize = 88;
// Found in the record's first 32-bit word, this value is what marks the old layout; see
// showRecord.
constexpr int OldSize = 72;
// Written at OffsetSyncBlockSize when an old-layout record is saved; a new-layout record keeps the
// value it was loaded with.
constexpr int OldSyncBlockSize = 12;
// The read-only fields' width, and the room a line edit keeps beside its text on each side.
constexpr int MinimumFieldWidth = 120;
constexpr int LineEditTextMargin = 3;

// Shared by both layouts.
constexpr int OffsetYear = 8;
// Month to second take one byte each, while the year before them is a 16-bit offset from 2000.
constexpr int OffsetMonth = 10;
constexpr int OffsetDay = 11;
constexpr int OffsetHour = 12;
constexpr int OffsetMinute = 13;
constexpr int OffsetSecond = 14;
// For device kind 3 with the new layout the two format bytes are taken from NewTimeFormatKind3 and
// NewDateFormatKind3 instead. Load and save must make the same choice.
constexpr int OffsetTimeFormat = 16;
constexpr int OffsetDateFormat = 17;
constexpr int OffsetDstOn = 18;
constexpr int OffsetDstOption = 19;
constexpr int OffsetDstMode = 20;
constexpr int OffsetWeekRule = 21; // start month, week, weekday; end month, week, weekday
// Within a period the bytes at +3 and +7 are not touched here, so the start uses 32 to 34 and 36
// to 38, the end 40 to 42 and 44 to 46.
constexpr int OffsetDstStart = 32; // year - 2000, month, day; hour, minute, second from +4
constexpr int OffsetDstEnd = 40;
constexpr int OffsetSyncBlockSize = 48;
constexpr int OffsetServer = 52;
constexpr int OffsetSyncOn = 56;
constexpr int OffsetZone = 57;
// New layout / old layout.
constexpr int NewName = 72, OldName = 64;
// In these pairs the old offset lies 8 bytes before the new one, as 73 and 65 do here.
constexpr int NewFlag = 73, OldFlag = 65;
constexpr int NewOption = 74, OldOption = 66;
constexpr int NewSwitch154 = 79, OldSwitch154 = 71;
// The next three have no old-layout counterpart and may be used only when m_oldLayout is false: an
// old record is cut to 72 bytes and ends before them.
constexpr int NewDateFormatKind3 = 76;
constexpr int NewTimeFormatKind3 = 77;
constexpr int NewSwitch1813 = 80;

// Numbers of texts that KVLanguage looks up, so that captions follow the chosen language.
constexpr int TextTitle = 127;
constexpr int TextDate = 128;
constexpr int TextTime = 129;
constexpr int TextPcTime = 130;
constexpr int TextDateFormat = 131;
constexpr int TextTimeFormat = 132;
constexpr int TextName = 133;
constexpr int TextFlag = 134;
constexpr int TextOption = 135;
constexpr int TextDstGroup = 136;
constexpr int TextDstOption = 137;
constexpr int TextDstMode = 138;
constexpr int TextByWeek = 139;
constexpr int TextStart = 140;
constexpr int TextEnd = 141;
constexpr int TextByDates = 142;
constexpr int TextSyncGroup = 143;
constexpr int TextServer = 144;
constexpr int TextZone = 145;
constexpr int TextDstReversed = 153;
constexpr int TextSwitch154 = 154;
constexpr int TextSwitch1813 = 1813;
constexpr int TextFlagOff = 1475;
constexpr int TextFlagOn = 1476;
constexpr int TextAm = 1477;
constexpr int TextPm = 1478;
constexpr int TextOff = 1485;
constexpr int TextOn = 1486;
constexpr int TextPrompt = 1623;
constexpr int TextApply = 610;
constexpr int TextDone = 645;
constexpr int TextFailed = 646;
constexpr int TextNoRight = 1474;
constexpr int TextNoServer = 9940;

// Indexed by the date format combo, whose entries must stay in this order;
// OnCbnSelchangeDateformat clamps its index to 0..2 before reading here.
const char* const DateFormats[] = { "MM/dd/yyyy", "yyyy-MM-dd", "dd/MM/yyyy" };
// The record holds the zone as a one-byte choice from this list, not as text, so inserting or
// reordering entries would change what a stored byte means. Counting from 0, GMT+00:00 is entry
// 14.
const char* const Zones[] = { "GMT-12:00", "GMT-11:00", "GMT-10:00", "GMT-09:00", "GMT-08:00", "GMT-07:00",
    "GMT-06:00", "GMT-05:00", "GMT-04:30", "GMT-04:00", "GMT-03:30", "GMT-03:00", "GMT-02:00", "GMT-01:00",
    "GMT+00:00", "GMT+01:00", "GMT+02:00", "GMT+03:00", "GMT+03:30", "GMT+04:00", "GMT+04:30", "GMT+05:00",
    "GMT+05:30", "GMT+05:45", "GMT+06:00", "GMT+06:30", "GMT+07:00", "GMT+08:00", "GMT+09:00", "GMT+09:30",
    "GMT+10:00", "GMT+11:00", "GMT+12:00", "GMT+13:00" };

QStringList& serverTable()
{
    // One list shared by all pages and handed out by reference, which is how setTimeServers
    // replaces it.
    static QStringList hosts = { QStringLiteral("time.nist.gov"), QStringLiteral("time-a.nist.gov"),
        QStringLiteral("pool.ntp.org"), QStringLiteral("0.pool.ntp.org") };
    // Four hosts, of which a page offers three: entries 0 to 2, or 1 to 3 when isTamsel() holds.
    return hosts;
}

QString text(int number)
{
    return KVLanguage::text(number);
}

// May be null, so callers test the pointer before reading a flag.
const KVAppSettings* settings()
{
    return Model_ServiceLocator::appSettings();
}

bool isTamsel()
{
    const KVAppSettings* s = settings();
    return s && s->isTamsel && !s->isObrant;
}

bool isTessaly()
{
    const KVAppSettings* s = settings();
    return s && s->isTessaly;
}

// Maps the record's name byte to a text number. The numbers do not run in step with the index: 14
// gives 1579, 15 jumps to 1590, 16 goes on with 1580, 25 gives 1589 and 26 gives 1591.
int nameText(int index)
{
    if (index >= 0 && index <= 14)
        return 1565 + index;
    if (index == 15)
        return 1590;
    if (index >= 16 && index <= 25)
        return 1564 + index;
    if (index == 26)
        return 1591;
    // An index outside 0..26 falls back to the text of index 0.
    return 1565;
}

QLabel* label(int number, QWidget* parent, int width = 98)
{
    auto* l = new QLabel(text(number), parent);
    l->setFixedSize(width, 23);
    return l;
}

// A read-only field shows its whole text from the first letter, however long the name it holds.
void fitWholeText(QLineEdit* field)
{
    QStyleOptionFrame option;
    option.initFrom(field);
    const int textWidth = field->fontMetrics().horizontalAdvance(field->text());
    // The style adds its own frame to the content size, so the text width alone would cut off the
    // end. A text of 150 pixels asks for 156 plus whatever the frame takes.
    const QSize needed = field->style()->sizeFromContents(
        QStyle::CT_LineEdit, &option, QSize(textWidth + 2 * LineEditTextMargin, field->height()), field);
    field->setFixedWidth(qMax(MinimumFieldWidth, needed.width()));
    field->setCursorPosition(0);
}

// The order of the texts matters, since the record stores a choice and not its wording. An empty
// list gives a box that initPage fills later.
ParamTracking::ComboBox* combo(QWidget* parent, std::initializer_list<int> texts, int width = 120)
{
    auto* box = new ParamTracking::ComboBox(parent);
    box->setFixedSize(width, 23);
    for (int number : texts)
        box->addItem(text(number));
    return box;
}

bool isLeap(int year)
{
    // By the Gregorian rule 2024 and 2000 are leap years and 1900 is not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// A received date and time the edits can take; anything else leaves them as they are.
QDateTime validDateTime(int year, int month, int day, int hour, int minute, int second)
{
    if (year < 1900)
        return QDateTime();
    // QDate and QTime do the range checks: a month of 0, a 31st of April or an hour of 24 gives an
    // invalid part and so an invalid result.
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time);
}

// Climbs from the page's parent until a RemoteSetWidget turns up, however many widgets lie
// between. Returns null when the page stands outside such a frame, which callers have to expect.
RemoteSetWidget* frameOf(QWidget* page)
{
    QWidget* widget = page->parentWidget();
    while (widget && !qobject_cast<RemoteSetWidget*>(widget))
        widget = widget->parentWidget();
    return qobject_cast<RemoteSetWidget*>(widget);
}

} // namespace

void GeneralPage::install()
{
    // The frame is passed as the parent, so Qt deletes the page together with it.
    RemoteSetWidget::setPageFactory(
        General, [](RemoteSetWidget* frame) -> ParamDlg* { return new GeneralPage(frame); });
}

QStringList GeneralPage::timeServers()
{
    return serverTable();
}

// Reaches pages whose initPage runs afterwards; one already set up has copied the names into its
// combo box.
void GeneralPage::setTimeServers(const QStringList& hosts)
{
    serverTable() = hosts;
}

// Converts by day of the year, with no table of solar leap years. The date must be valid, because
// its month indexes the tables below. 2024-03-20 is day 60 + 20 = 80, hence day 1 after the 79
// that belong to the old solar year: 1403-01-01. In the common year 2023 day 80 is 21 March.
GeneralPage::SolarDate GeneralPage::toSolar(const QDate& gregorian)
{
    static const int common[] = { 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334 };
    static const int leap[] = { 0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335 };
    const int y = gregorian.year();
    const int m = gregorian.month();
    int n = gregorian.day() + (isLeap(y) ? leap : common)[m - 1];
    SolarDate solar;
    if (n <= 79) {
        // The first 79 days continue the tenth solar month, which 31 December leaves at day 10
        // after a common year and day 11 after a leap year. For 2024-01-01, n becomes 1 + 10 = 11,
        // giving month 40 / 30 + 9 = 10 and day 11 of 1402.
        n += isLeap(y - 1) ? 11 : 10;
        solar.year = y - 622;
        solar.month = (n + 29) / 30 + 9;
        solar.day = n % 30 == 0 ? 30 : n % 30;
        return solar;
    }
    n -= 79;
    solar.year = y - 621;
    // Six months of 31 days make up these 186. Day 186 gives month 216 / 31 = 6 with remainder 0,
    // which stands for the 31st.
    if (n <= 186) {
        solar.month = (n + 30) / 31;
        solar.day = n % 31 == 0 ? 31 : n % 31;
    } else {
        // From here on months have 30 days: day 187 becomes 1, so month 30 / 30 + 6 = 7, day 1.
        n -= 186;
        solar.month = (n + 29) / 30 + 6;
        solar.day = n % 30 == 0 ? 30 : n % 30;
    }
    return solar;
}

// Searches forward with toSolar instead of inverting the arithmetic, so the two cannot disagree. A
// solar date that does not exist, such as day 31 of month 7 or day 30 of month 12 in 1402, matches
// nothing and gives an invalid QDate.
QDate GeneralPage::fromSolar(int year, int month, int day)
{
    // The solar year starts in March of Gregorian year + 621; its days lie within the 400
    // that follow the first of March of that year.
    QDate candidate(year + 621, 3, 1);
    for (int i = 0; i < 400 && candidate.isValid(); ++i, candidate = candidate.addDays(1)) {
        const SolarDate solar = toSolar(candidate);
        if (solar.year == year && solar.month == month && solar.day == day)
            return candidate;
    }
    return QDate();
}

// Builds the widgets and the layout only; lists that depend on the device or the edition wait for
// initPage. Until a load succeeds, m_record is 88 zero bytes.
GeneralPage::GeneralPage(QWidget* parent)
    : ParamDlg(parent)
    , m_record(NewSize, '\0')
{
    setObjectName(QStringLiteral("pageWidget"));
    m_pInfoLabel->setText(text(TextTitle));

    m_pDate = new ParamTracking::DateEdit(this);
    m_pDate->setFixedSize(120, 23);
    m_pDate->setCalendarPopup(true);
    m_pSolarDate = new SolarDateEdit(this);
    m_pSolarDate->setObjectName(QStringLiteral("solarDate"));
    m_pSolarDate->setFixedSize(120, 23);
    m_pSolarDate->hide();
    m_pTime = new ParamTracking::TimeEdit(this);
    m_pTime->setFixedSize(120, 23);
    m_pTime->setDisplayFormat(QStringLiteral("hh:mm:ss"));
    // These three entries stand in the order of DateFormats.
    m_pDateFormat = combo(this, { 146, 147, 148 });
    // Entry 0 is the 24-hour clock and the other one shows the AM/PM field, as
    // OnCbnSelchangeTimeformat treats them.
    m_pTimeFormat = combo(this, { 1516, 1515 });
    m_pName = new QLineEdit(this);
    m_pName->setReadOnly(true);
    m_pName->setFixedSize(120, 23);
    m_pFlag = new QLineEdit(this);
    m_pFlag->setReadOnly(true);
    m_pFlag->setFixedSize(120, 23);
    m_pOption = combo(this, {});
    m_pSwitch154 = combo(this, { TextOff, TextOn });
    m_pSwitch1813 = combo(this, { TextOff, TextOn });
    m_pSwitch154Label = label(TextSwitch154, this);
    m_pSwitch1813Label = label(TextSwitch1813, this);
    m_pAmPm = new QLineEdit(this);
    m_pAmPm->setReadOnly(true);
    m_pAmPm->setFixedSize(25, 23);
    m_pPcTime = new QPushButton(text(TextPcTime), this);
    m_pPcTime->setFixedSize(140, 23);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    grid->addWidget(label(TextDate, this), 0, 0);
    grid->addWidget(m_pDate, 0, 1);
    // Shares the grid cell of m_pDate; initPage shows one of the two.
    grid->addWidget(m_pSolarDate, 0, 1);
    grid->addWidget(label(TextTime, this), 0, 2);
    grid->addWidget(m_pTime, 0, 3);
    grid->addWidget(label(TextDateFormat, this), 1, 0);
    grid->addWidget(m_pDateFormat, 1, 1);
    grid->addWidget(label(TextTimeFormat, this), 1, 2);
    grid->addWidget(m_pTimeFormat, 1, 3);
    grid->addWidget(label(TextName, this), 2, 0);
    grid->addWidget(m_pName, 2, 1);
    grid->addWidget(label(TextFlag, this, 112), 2, 2);
    grid->addWidget(m_pFlag, 2, 3);
    grid->addWidget(label(TextOption, this), 3, 0);
    grid->addWidget(m_pOption, 3, 1);
    grid->addWidget(m_pSwitch154Label, 3, 2);
    grid->addWidget(m_pSwitch154, 3, 3);
    grid->addWidget(m_pSwitch1813Label, 4, 0);
    grid->addWidget(m_pSwitch1813, 4, 1);
    auto* side = new QVBoxLayout;
    side->addWidget(m_pAmPm);
    side->addSpacing(8);
    side->addWidget(m_pPcTime);
    side->addStretch();
    auto* top = new QHBoxLayout;
    top->addSpacing(20);
    top->addLayout(grid);
    top->addLayout(side);

    m_pDstGroup = new ParamTracking::GroupBox(this);
    m_pDstGroup->setTitle(text(TextDstGroup));
    m_pDstGroup->setCheckable(true);
    m_pDstOption = combo(m_pDstGroup, { 1512, 1513 });
    // Index 0 means by week and 1 by dates; the slots, checkFields and saveParams all rely on that
    // order.
    m_pDstMode = combo(m_pDstGroup, { TextByWeek, TextByDates });
    m_pWeekGroup = new QGroupBox(text(TextByWeek), m_pDstGroup);
    // Builds one row and hands its widgets back through the pointers. The combos come as month,
    // week, weekday, the order of the three bytes at OffsetWeekRule. m_pWeekGroup must exist
    // before the lambda runs.
    auto weekRow = [this](ParamTracking::ComboBox** combos, ParamTracking::TimeEdit** time, int rowText) {
        auto* row = new QHBoxLayout;
        row->addWidget(label(rowText, m_pWeekGroup, 102));
        combos[0] = combo(
            m_pWeekGroup, { 1545, 1546, 1547, 1548, 1549, 1550, 1551, 1552, 1553, 1554, 1555, 1556 }, 100);
        combos[1] = combo(m_pWeekGroup, { 149, 150, 151, 1759, 152 }, 100);
        combos[2] = combo(m_pWeekGroup, { 1524, 1525, 1526, 1527, 1528, 1529, 1530 }, 100);
        for (int i = 0; i < 3; ++i)
            row->addWidget(combos[i]);
        *time = new ParamTracking::TimeEdit(m_pWeekGroup);
        (*time)->setDisplayFormat(QStringLiteral("hh:mm:ss"));
        row->addWidget(*time);
        row->addStretch();
        return row;
    };
    auto* weekLayout = new QVBoxLayout(m_pWeekGroup);
    weekLayout->addLayout(weekRow(m_pWeekStart, &m_pWeekStartTime, TextStart));
    weekLayout->addLayout(weekRow(m_pWeekEnd, &m_pWeekEndTime, TextEnd));
    m_pDateGroup = new QGroupBox(text(TextByDates), m_pDstGroup);
    m_pDstStartDate = new ParamTracking::DateEdit(m_pDateGroup);
    m_pDstStartDate->setCalendarPopup(true);
    m_pDstEndDate = new ParamTracking::DateEdit(m_pDateGroup);
    m_pDstEndDate->setCalendarPopup(true);
    m_pDateStartTime = new ParamTracking::TimeEdit(m_pDateGroup);
    m_pDateStartTime->setDisplayFormat(QStringLiteral("hh:mm:ss"));
    m_pDateEndTime = new ParamTracking::TimeEdit(m_pDateGroup);
    m_pDateEndTime->setDisplayFormat(QStringLiteral("hh:mm:ss"));
    auto* dateLayout = new QHBoxLayout(m_pDateGroup);
    dateLayout->addWidget(label(TextStart, m_pDateGroup, 102));
    dateLayout->addWidget(m_pDstStartDate);
    dateLayout->addWidget(m_pDateStartTime);
    dateLayout->addWidget(label(TextEnd, m_pDateGroup, 102));
    dateLayout->addWidget(m_pDstEndDate);
    dateLayout->addWidget(m_pDateEndTime);
    dateLayout->addStretch();
    auto* dstLayout = new QVBoxLayout(m_pDstGroup);
    dstLayout->setContentsMargins(6, 6, 6, 6);
    dstLayout->setSpacing(10);
    auto* optionRow = new QHBoxLayout;
    optionRow->addWidget(label(TextDstOption, m_pDstGroup, 150));
    optionRow->addWidget(m_pDstOption);
    optionRow->addStretch();
    auto* modeRow = new QHBoxLayout;
    modeRow->addWidget(label(TextDstMode, m_pDstGroup, 150));
    modeRow->addWidget(m_pDstMode);
    modeRow->addStretch();
    dstLayout->addLayout(optionRow);
    dstLayout->addLayout(modeRow);
    dstLayout->addWidget(m_pWeekGroup);
    dstLayout->addWidget(m_pDateGroup);

    m_pSyncGroup = new ParamTracking::GroupBox(this);
    m_pSyncGroup->setTitle(text(TextSyncGroup));
    m_pSyncGroup->setCheckable(true);
    m_pServer = combo(m_pSyncGroup, {}, 180);
    m_pZone = combo(m_pSyncGroup, {}, 180);
    auto* syncLayout = new QGridLayout(m_pSyncGroup);
    syncLayout->addWidget(label(TextServer, m_pSyncGroup, 200), 0, 0);
    syncLayout->addWidget(m_pServer, 0, 1);
    syncLayout->addWidget(label(TextZone, m_pSyncGroup, 200), 1, 0);
    syncLayout->addWidget(m_pZone, 1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(0);
    layout->addSpacing(6);
    layout->addWidget(m_pInfoLabel);
    layout->addSpacing(10);
    layout->addLayout(top);
    layout->addWidget(m_pDstGroup);
    layout->addStretch();
    layout->addWidget(m_pSyncGroup);
    layout->addStretch();
    // Only hidden: its bytes are still loaded, and saved, with the rest of the record.
    if (isTessaly())
        m_pDstGroup->hide();

    // The PC's time fills the edits until a load brings the recorder's.
    const QDateTime now = QDateTime::currentDateTime();
    for (ParamTracking::DateEdit* edit : { m_pDate, m_pDstStartDate, m_pDstEndDate })
        edit->setDate(now.date());
    for (ParamTracking::TimeEdit* edit :
        { m_pWeekStartTime, m_pWeekEndTime, m_pDateStartTime, m_pDateEndTime })
        edit->setTime(now.time());

    auto* clock = new QTimer(this);
    clock->setObjectName(QStringLiteral("clockTimer"));
    connect(clock, &QTimer::timeout, this, &GeneralPage::timeAdd);
    clock->start(1000);
}

// Needs m_deviceKind and m_pContext to be set already. Calling it again would append each list a
// second time and double the connections.
void GeneralPage::initPage()
{
    const KVAppSettings* s = settings();
    // The lists differ in order as well as in content: text 1484 comes first for device kind 3 and
    // last otherwise, so the same option byte can mean another text.
    if (m_deviceKind == 3) {
        for (int number : { 1484, 1501, 1504, 1505, 1507, 1508 })
            m_pOption->addItem(text(number));
    } else if (s && s->isVelmont) {
        for (int number : { 1501, 1504, 1505, 1507, 1510, 1484 })
            m_pOption->addItem(text(number));
    } else {
        for (int number : { 1501, 1504, 1505, 1507, 1508, 1484 })
            m_pOption->addItem(text(number));
    }
    // The server and zone boxes are still empty at this point, which is why they get their index
    // after they are filled below.
    for (ParamTracking::ComboBox* box : findChildren<ParamTracking::ComboBox*>())
        box->setCurrentIndex(0);

    m_pSwitch1813Label->hide();
    m_pSwitch1813->hide();
    m_pAmPm->hide();
    // Without a context the switch stays hidden. A hidden switch is still filled by showRecord and
    // written by saveParams.
    const bool show154 = m_pContext && m_pContext->byte(234) == 2;
    m_pSwitch154Label->setVisible(show154);
    m_pSwitch154->setVisible(show154);

    // The record holds the year as an offset from 2000, so the solar field offers the Gregorian
    // years the record can take.
    m_pDate->setVisible(!solarDisplay());
    m_pSolarDate->setVisible(solarDisplay());
    m_pSolarDate->setDateRange(QDate(2000, 1, 1), QDate(2036, 12, 31));
    const QDate first = isTessaly() ? QDate(1000, 1, 1) : QDate(2000, 1, 1);
    for (ParamTracking::DateEdit* edit : { m_pDate, m_pDstStartDate, m_pDstEndDate }) {
        // Narrowing the range can move the date the edit holds, which should not be announced as a
        // change.
        const QSignalBlocker blocker(edit);
        edit->setDateRange(first, QDate(2036, 12, 31));
    }
    // Matches mode index 0, by week, set above.
    m_pWeekGroup->setEnabled(true);
    m_pDateGroup->setEnabled(false);
    // Called directly, as the combo is not connected yet.
    OnCbnSelchangeDateformat();

    const QStringList hosts = timeServers();
    // Leaving out the first host shifts the list by one, so showRecord and saveParams pass the
    // same 1 to ServedValue for the server byte.
    const int firstServer = isTamsel() ? 1 : 0;
    // value() gives an empty text past the end of a short list, so fewer hosts than expected leave
    // blank entries; checkFields refuses a blank server while synchronisation is on.
    for (int i = firstServer; i < firstServer + 3; ++i)
        m_pServer->addItem(hosts.value(i));
    for (const char* zone : Zones)
        m_pZone->addItem(QString::fromLatin1(zone));
    m_pServer->setCurrentIndex(0);
    m_pZone->setCurrentIndex(0);

    // Connected last, so that filling the lists above does not set off the slots.
    connect(m_pPcTime, &QPushButton::clicked, this, &GeneralPage::OnBnClickedButtonPc);
    connect(m_pDstMode, qOverload<int>(&QComboBox::currentIndexChanged), this,
        &GeneralPage::OnCbnSelchangeDstmode);
    connect(m_pDstGroup, &QGroupBox::clicked, this, &GeneralPage::OnBnClickedCheckDst);
    connect(m_pTimeFormat, qOverload<int>(&QComboBox::currentIndexChanged), this,
        &GeneralPage::OnCbnSelchangeTimeformat);
    connect(m_pDateFormat, qOverload<int>(&QComboBox::currentIndexChanged), this,
        &GeneralPage::OnCbnSelchangeDateformat);
}

bool GeneralPage::solarDisplay() const
{
    return isTessaly();
}

// The result can be invalid, so timeAdd and saveParams test it before use.
QDateTime GeneralPage::shownDateTime() const
{
    const QDate date = solarDisplay() ? m_pSolarDate->date() : m_pDate->date();
    // Counted as a plain clock: the PC's own daylight-saving changes do not move it.
    return QDateTime(date, m_pTime->time(), Qt::UTC);
}

void GeneralPage::setShownDateTime(const QDateTime& value)
{
    if (solarDisplay()) {
        m_pSolarDate->setDate(value.date());
    } else {
        // Blocked because timeAdd comes through here each second, and a tick must not look like an
        // edit by the operator.
        const QSignalBlocker blocker(m_pDate);
        m_pDate->setDate(value.date());
    }
    const QSignalBlocker blocker(m_pTime);
    m_pTime->setTime(value.time());
}

void GeneralPage::updateAmPm()
{
    // Noon and later belong to the afternoon.
    m_pAmPm->setText(text(m_pTime->time().hour() < 12 ? TextAm : TextPm));
}

// Adds to the shown value rather than reading the PC clock, so the recorder's own time, or one
// typed in, keeps its distance from the PC's. 23:59:59 turns into 00:00:00 of the next day.
void GeneralPage::timeAdd()
{
    // The date moves on with the time, so a save after midnight sends the right day.
    const QDateTime shown = shownDateTime();
    if (!shown.isValid())
        return;
    setShownDateTime(shown.addSecs(1));
    // The AM/PM field is in use for any time format but the first.
    if (m_pTimeFormat->currentIndex() != 0)
        updateAmPm();
}

void GeneralPage::OnCbnSelchangeTimeformat()
{
    update();
    if (m_pTimeFormat->currentIndex() == 0) {
        m_pAmPm->hide();
        m_pTime->setDisplayFormat(QStringLiteral("hh:mm:ss"));
        return;
    }
    m_pAmPm->show();
    updateAmPm();
    // In Qt's format the trailing "a" also turns hh into a 12-hour figure: 15:04:05 shows as
    // 03:04:05 with the afternoon mark.
    m_pTime->setDisplayFormat(QStringLiteral("hh:mm:ss a"));
}

void GeneralPage::OnDtnDatetimechangeTime()
{
    OnCbnSelchangeTimeformat();
}

void GeneralPage::OnCbnSelchangeDateformat()
{
    update();
    // With no entry selected the index is -1, which becomes 0 and so MM/dd/yyyy.
    const int index = qBound(0, m_pDateFormat->currentIndex(), 2);
    const QString format = QString::fromLatin1(DateFormats[index]);
    for (ParamTracking::DateEdit* edit : { m_pDate, m_pDstStartDate, m_pDstEndDate })
        edit->setDisplayFormat(format);
    // The solar field gets the index itself, so both kinds of date edit follow one setting.
    m_pSolarDate->setDateOrder(index);
}

void GeneralPage::OnCbnSelchangeDstmode()
{
    // Only the enabled state changes; both groups keep their values, so switching back and forth
    // loses nothing. An index of -1 counts as by dates.
    const bool byWeek = m_pDstMode->currentIndex() == 0;
    m_pWeekGroup->setEnabled(byWeek);
    m_pDateGroup->setEnabled(!byWeek);
}

void GeneralPage::OnBnClickedCheckDst()
{
    // Checking a group box enables its children, so the mode is applied again to leave just one of
    // the two groups open.
    if (m_pDstGroup->isChecked())
        OnCbnSelchangeDstmode();
}

// Returns 0 on success, else the query's result, with the page disabled until a later load
// succeeds.
int GeneralPage::loadParams()
{
    // Only a load that succeeded replaces the record.
    QByteArray served(NewSize, '\0');
    const int result
        = ParamRequests::query(m_handle, ParamIdDateTime, nullptr, served.data(), NewSize, nullptr, 0, 0);
    if (result != 0) {
        setEnabled(false);
        return result;
    }
    // The fields are filled first and tracking is set afterwards.
    showRecord(served);
    paramTrackingState().tracking = 1;
    setEnabled(true);
    return 0;
}

// Takes a record of any length: a longer one is cut to 88 bytes, a shorter one padded with zeros,
// so an 80-byte input gains 8. The fixed offsets below can then be read without a length check.
void GeneralPage::showRecord(const QByteArray& record)
{
    m_record = record.left(NewSize);
    m_record.append(QByteArray(NewSize - m_record.size(), '\0'));
    m_oldLayout = false;
    // The first word states the record's size; 72 means the old layout, and any other value is
    // taken as the new one.
    if (RecordFields::u32(m_record, 0) == quint32(OldSize)) {
        m_record.truncate(OldSize);
        m_oldLayout = true;
    }
    const auto u8 = [this](int at) { return int(RecordFields::u8(m_record, at)); };
    m_pName->setText(text(nameText(u8(offset(NewName, OldName)))));
    fitWholeText(m_pName);
    m_pFlag->setText(text(u8(offset(NewFlag, OldFlag)) == 0 ? TextFlagOff : TextFlagOn));
    ServedValue::showChoice(m_pOption, u8(offset(NewOption, OldOption)));
    ServedValue::showChoice(m_pSwitch154, u8(offset(NewSwitch154, OldSwitch154)));
    if (!m_oldLayout)
        ServedValue::showChoice(m_pSwitch1813, u8(NewSwitch1813));

    ServedValue::showSwitch(m_pSyncGroup, u8(OffsetSyncOn));
    ServedValue::showChoice(m_pServer, u8(OffsetServer), isTamsel() ? 1 : 0);
    ServedValue::showChoice(m_pZone, u8(OffsetZone));

    // saveParams repeats this test, so the formats are written where they were read.
    const bool kind3Formats = m_deviceKind == 3 && !m_oldLayout;
    const int timeFormat = u8(kind3Formats ? NewTimeFormatKind3 : OffsetTimeFormat);
    // A combo box signals only a real change of index. If it already shows this format, the slot
    // has to be called by hand to bring the display into line.
    if (m_pTimeFormat->currentIndex() == timeFormat)
        OnCbnSelchangeTimeformat();
    ServedValue::showChoice(m_pTimeFormat, timeFormat);
    ServedValue::showChoice(m_pDateFormat, u8(kind3Formats ? NewDateFormatKind3 : OffsetDateFormat));

    ServedValue::showSwitch(m_pDstGroup, u8(OffsetDstOn));
    ServedValue::showChoice(m_pDstOption, u8(OffsetDstOption));
    ServedValue::showChoice(m_pDstMode, u8(OffsetDstMode));
    // Called in any case, since a mode equal to the one already shown sends no signal.
    OnCbnSelchangeDstmode();
    // Bytes 21 to 23 describe the start and 24 to 26 the end.
    for (int i = 0; i < 3; ++i) {
        ServedValue::showChoice(m_pWeekStart[i], u8(OffsetWeekRule + i));
        ServedValue::showChoice(m_pWeekEnd[i], u8(OffsetWeekRule + 3 + i));
    }

    // A stored year of 24 reads as 2024. If the parts make no valid date and time, the displayed
    // clock simply runs on.
    const QDateTime current = validDateTime(2000 + RecordFields::u16(m_record, OffsetYear), u8(OffsetMonth),
        u8(OffsetDay), u8(OffsetHour), u8(OffsetMinute), u8(OffsetSecond));
    if (current.isValid())
        setShownDateTime(current);
    // setShownDateTime blocks the time edit's signals, so the AM/PM field is brought up to date
    // here.
    if (m_pTimeFormat->currentIndex() != 0)
        updateAmPm();

    const auto loadDst = [&](int at, ParamTracking::DateEdit* date, ParamTracking::TimeEdit* weekTime,
                             ParamTracking::TimeEdit* dateTime) {
        // Bytes 24, 6, 1 at the start of the period and 3, 0, 0 from its fifth byte read as
        // 2024-06-01 03:00:00.
        const QDateTime value
            = validDateTime(2000 + u8(at), u8(at + 1), u8(at + 2), u8(at + 4), u8(at + 5), u8(at + 6));
        if (!value.isValid())
            return;
        {
            const QSignalBlocker blocker(date);
            date->setDate(value.date());
        }
        // The record holds one time per period, so it goes into both the by-week and the by-dates
        // edit.
        weekTime->setTime(value.time());
        dateTime->setTime(value.time());
    };
    loadDst(OffsetDstStart, m_pDstStartDate, m_pWeekStartTime, m_pDateStartTime);
    loadDst(OffsetDstEnd, m_pDstEndDate, m_pWeekEndTime, m_pDateEndTime);
    // Taken from the edits and not from the record: a value they refused or clamped then counts as
    // unchanged, and saveParams leaves its bytes alone.
    m_shownStart = { m_pDstStartDate->date(), m_pWeekStartTime->time(), m_pDateStartTime->time() };
    m_shownEnd = { m_pDstEndDate->date(), m_pWeekEndTime->time(), m_pDateEndTime->time() };
}

// Returns false to stop the save, after telling the operator why.
bool GeneralPage::checkFields()
{
    // A server the recorder holds and this edition does not list goes back as it came.
    const bool serverKept = m_pServer->currentIndex() < 0 && ServedValue::keepsServed(m_pServer);
    if (m_pSyncGroup->isChecked() && m_pServer->currentText().trimmed().isEmpty() && !serverKept) {
        if (Model_MsgHelper* helper = Model_MsgHelper::instance())
            helper->showMessage(text(TextNoServer));
        m_pServer->setFocus();
        return false;
    }
    // Dates by which daylight saving is off are checked too, unless they are the ones the
    // recorder holds and the operator left them.
    const bool periodShown = m_pDstStartDate->date() == m_shownStart.date
        && m_pDateStartTime->time() == m_shownStart.dateTime && m_pDstEndDate->date() == m_shownEnd.date
        && m_pDateEndTime->time() == m_shownEnd.dateTime;
    if ((m_pDstGroup->isChecked() || !periodShown) && m_pDstMode->currentIndex() == 1) {
        // Read as UTC so that the PC's own clock changes cannot shift the comparison.
        const QDateTime start(m_pDstStartDate->date(), m_pDateStartTime->time(), Qt::UTC);
        const QDateTime end(m_pDstEndDate->date(), m_pDateEndTime->time(), Qt::UTC);
        // Equal start and end pass, which is what lets the correction below succeed on the next
        // save.
        if (end < start) {
            auto* box = new Widget_ConfirmBox(text(TextDstReversed));
            Dialog_Base shell(box, text(TextPrompt), nullptr);
            // A nonzero answer moves the end to the start. The save is given up either way, so the
            // operator sees the corrected dates and has to save again.
            if (shell.exec() != 0) {
                const QSignalBlocker blocker(m_pDstEndDate);
                m_pDstEndDate->setDate(m_pDstStartDate->date());
                m_pDateEndTime->setTime(m_pDateStartTime->time());
            }
            return false;
        }
    }
    return true;
}

// Writes into m_record as loaded and then sends all of it. Returns 1 when a check refuses the
// input or the shown date is invalid, else the result of the set call, 0 being success.
int GeneralPage::saveParams()
{
    if (!checkFields())
        return 1;
    const auto set8 = [this](int at, int value) { RecordFields::setU8(m_record, at, quint8(value)); };
    set8(OffsetSyncOn, ServedValue::switchValue(m_pSyncGroup));
    set8(OffsetServer, ServedValue::choice(m_pServer, isTamsel() ? 1 : 0));
    set8(OffsetZone, ServedValue::choice(m_pZone));

    // The running clock is read at this moment, so the recorder gets the time as displayed when
    // saving.
    const QDateTime current = shownDateTime();
    if (!current.isValid())
        return 1;
    // The reverse of the load: 2024 is stored as 24.
    RecordFields::setU16(m_record, OffsetYear, quint16(current.date().year() - 2000));
    set8(OffsetMonth, current.date().month());
    set8(OffsetDay, current.date().day());
    set8(OffsetHour, current.time().hour());
    set8(OffsetMinute, current.time().minute());
    set8(OffsetSecond, current.time().second());
    const bool kind3Formats = m_deviceKind == 3 && !m_oldLayout;
    set8(kind3Formats ? NewTimeFormatKind3 : OffsetTimeFormat, ServedValue::choice(m_pTimeFormat));
    set8(kind3Formats ? NewDateFormatKind3 : OffsetDateFormat, ServedValue::choice(m_pDateFormat));
    set8(OffsetDstOn, ServedValue::switchValue(m_pDstGroup));
    set8(OffsetDstOption, ServedValue::choice(m_pDstOption));
    const int mode = ServedValue::choice(m_pDstMode);
    set8(OffsetDstMode, mode);
    // Only what the operator changed is written: a period the edits could not show (a date or
    // time out of their range) goes back as the recorder sent it.
    const auto setTime = [&](int at, const QTime& time, const QTime& shown) {
        if (time == shown)
            return;
        // For the start, at 32, these are bytes 36, 37 and 38.
        set8(at + 4, time.hour());
        set8(at + 5, time.minute());
        set8(at + 6, time.second());
    };
    // The by-week and by-dates edits share the same time bytes, so the mode decides which of them
    // supplies the time. A mode other than 0 and 1 leaves the period's bytes as they are.
    if (mode == 0) {
        for (int i = 0; i < 3; ++i) {
            set8(OffsetWeekRule + i, ServedValue::choice(m_pWeekStart[i]));
            set8(OffsetWeekRule + 3 + i, ServedValue::choice(m_pWeekEnd[i]));
        }
        setTime(OffsetDstStart, m_pWeekStartTime->time(), m_shownStart.weekTime);
        setTime(OffsetDstEnd, m_pWeekEndTime->time(), m_shownEnd.weekTime);
    } else if (mode == 1) {
        const auto setDate = [&](int at, const QDate& date, const QDate& shown) {
            if (date == shown)
                return;
            // The year takes a single byte here, unlike the 16 bits of the current date.
            set8(at, date.year() - 2000);
            set8(at + 1, date.month());
            set8(at + 2, date.day());
        };
        setDate(OffsetDstStart, m_pDstStartDate->date(), m_shownStart.date);
        setDate(OffsetDstEnd, m_pDstEndDate->date(), m_shownEnd.date);
        setTime(OffsetDstStart, m_pDateStartTime->time(), m_shownStart.dateTime);
        setTime(OffsetDstEnd, m_pDateEndTime->time(), m_shownEnd.dateTime);
    }

    // The option and switch bytes lie elsewhere in each layout, and writing at a new-layout offset
    // such as 80 would fall outside the 72-byte record.
    if (m_oldLayout) {
        RecordFields::setU32(m_record, 0, OldSize);
        RecordFields::setU32(m_record, OffsetSyncBlockSize, OldSyncBlockSize);
        set8(OldOption, ServedValue::choice(m_pOption));
        set8(OldSwitch154, ServedValue::choice(m_pSwitch154));
    } else {
        set8(NewSwitch1813, ServedValue::choice(m_pSwitch1813));
        set8(NewOption, ServedValue::choice(m_pOption));
        set8(NewSwitch154, ServedValue::choice(m_pSwitch154));
    }
    // What was sent is what the fields hold now.
    m_shownStart = { m_pDstStartDate->date(), m_pWeekStartTime->time(), m_pDateStartTime->time() };
    m_shownEnd = { m_pDstEndDate->date(), m_pWeekEndTime->time(), m_pDateEndTime->time() };
    // The patched bytes stay in m_record even if this call fails, so another save sends them
    // again.
    return ParamRequests::set(m_handle, ParamIdDateTime, m_record.constData(), nullptr, 0);
}

// Does more than set the clock: it runs the whole saveParams, so other edits pending on the page
// are sent too, and a failed check stops the time as well.
void GeneralPage::OnBnClickedButtonPc()
{
    if (!configurationAllowed()) {
        if (RemoteSetWidget* frame = frameOf(this))
            frame->statusLabel()->setText(text(TextNoRight));
        return;
    }
    const QDateTime now = QDateTime::currentDateTime();
    // The PC's local clock reading is relabelled as UTC, not converted, so the hour on the page
    // equals the hour on the PC.
    setShownDateTime(QDateTime(now.date(), now.time(), Qt::UTC));
    if (m_pTimeFormat->currentIndex() != 0)
        updateAmPm();
    // This save starts from the page's own button, so the page passes on the outcome itself.
    reportToFrame(saveParams());
}

// Puts the apply text, the page title and the outcome in the frame's status line. Any nonzero
// result reads as failed, including the 1 that saveParams returns when a check refused the input;
// without a frame nothing is shown.
void GeneralPage::reportToFrame(int result)
{
    RemoteSetWidget* frame = frameOf(this);
    if (!frame)
        return;
    const QString outcome = text(result == 0 ? TextDone : TextFailed);
    frame->statusLabel()->setText(text(TextApply) + QLatin1Char(' ') + title() + QLatin1Char(' ') + outcome);
}
