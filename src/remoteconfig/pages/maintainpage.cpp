/*
 * Lets an operator edit a recorder's maintenance schedule (on or off, period, day, time and a
 * name) and, on some editions, start a reboot at once. One 272-byte buffer, m_record, is the
 * shared state: loadParams has it filled through recordCallback and spreads its bytes over the
 * controls, and saveParams writes the controls back into the same buffer and sends it whole. Bytes
 * the controls cannot represent therefore survive a load and save. initPage has to run before the
 * first load, because loading selects entries in lists that initPage fills. The reboot runs
 * separately through the remote test functions, with m_reboot as its state, and a load is refused
 * while its result is awaited.
 */
#include "remoteconfig/pages/maintainpage.h"

#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "platform/adapter/qkvosadapter.h"
#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/common/servedvalue.h"
#include "remoteconfig/frame/paramtracking.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/frame/remotesetwidget.h"
#include "users/widget_check_password.h"
#include "widgets/dialog_base.h"
#include "widgets/widget_confirmbox.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cstring>

namespace {

// Used on two widgets: on the time edit it holds the QTime shown after loading, on the AM/PM list
// the index shown. saveParams compares both to tell whether the time was touched.
constexpr char ShownTimeProperty[] = "kvShownTime";

constexpr int ParamIdMaintain = 525;
// The size is also written into the record's first four bytes before a query or a save. The name
// table ends exactly at it: 16 + 8 * 32 = 272.
constexpr int RecordSize = 272;

constexpr int OffsetHour = 4;
constexpr int OffsetMinute = 5;
constexpr int OffsetSecond = 6;
constexpr int OffsetMillisecond = 7;
constexpr int OffsetEnabled = 8;
constexpr int OffsetPeriod = 9;
constexpr int OffsetDay = 10;
constexpr int OffsetChosenName = 11;
constexpr int OffsetNameMask = 12;
constexpr int OffsetNamesOffered = 13;
constexpr int OffsetTimeFormat = 14;
constexpr int OffsetNames = 16;
constexpr int NameWidth = 32;
constexpr int NameCount = 8;
// Recorders other than kind 3 count the days of the month after the seven weekdays.
constexpr int MonthDayShift = 6;

constexpr int TextTitle = 295;
constexpr int TextEnable = 296;
constexpr int TextRebootNow = 297;
constexpr int TextSchedule = 298;
constexpr int TextName = 299;
constexpr int TextPeriodFirst = 300;
constexpr int TextConfirmReboot = 304;
constexpr int TextAm = 1477;
constexpr int TextPm = 1478;
constexpr int TextNoName = 1484;
constexpr int TextOff = 1485;
constexpr int TextOn = 1486;
constexpr int TextFirstName = 1492;
constexpr int TextNameNumber = 1493;
// The position in this array is the day value stored in the record for a weekly schedule, so the
// order must not change, even though the last text number is the lowest.
constexpr int Weekdays[] = { 1525, 1526, 1527, 1528, 1529, 1530, 1524 };

// These serve both as positions in the period list and as values of the record's period byte, so
// the list must be filled in this order.
constexpr int PeriodDaily = 0;
constexpr int PeriodWeekly = 1;
constexpr int PeriodMonthly = 2;

QString text(int number)
{
    return KVLanguage::text(number);
}

// May return null; callers test the pointer before reading an edition flag.
const KVAppSettings* settings()
{
    return Model_ServiceLocator::appSettings();
}

} // namespace

void MaintainPage::install()
{
    // The frame handed to the factory becomes the page's parent, so Qt deletes the page together
    // with it.
    RemoteSetWidget::setPageFactory(
        Maintain, [](RemoteSetWidget* frame) -> ParamDlg* { return new MaintainPage(frame); });
}

// Creates the controls and their layout but fills no lists. The record is sized here to its full
// length, which recordCallback relies on when it copies into it.
MaintainPage::MaintainPage(QWidget* parent)
    : ParamDlg(parent)
    , m_record(RecordSize, '\0')
{
    setObjectName(QStringLiteral("pageWidget"));
    m_pInfoLabel->setText(text(TextTitle));

    auto* group = new QGroupBox(this);
    group->setFixedHeight(160);
    m_pEnableLabel = new QLabel(text(TextEnable), group);
    m_pEnableList = new ParamTracking::ComboBox(group);
    m_pEnableList->setFixedSize(150, 23);
    m_pScheduleLabel = new QLabel(text(TextSchedule), group);
    m_pPeriodList = new ParamTracking::ComboBox(group);
    m_pPeriodList->setFixedSize(150, 23);
    // The layout holds this fixed-size holder instead of the day list itself, so the time edit
    // keeps its place when the day list is hidden.
    m_pDayHolder = new QWidget(group);
    m_pDayHolder->setFixedSize(130, 23);
    m_pDayList = new ParamTracking::ComboBox(m_pDayHolder);
    m_pDayList->setFixedSize(130, 23);
    m_pTimeEdit = new ParamTracking::TimeEdit(group);
    m_pTimeEdit->setFixedSize(100, 23);
    m_pTimeEdit->setDisplayFormat(QStringLiteral("hh:mm"));
    m_pTimeEdit->setTime(QTime(23, 59));
    m_pAmPmList = new ParamTracking::ComboBox(group);
    m_pAmPmList->setFixedSize(50, 23);
    m_pNameLabel = new QLabel(text(TextName), group);
    m_pNameList = new ParamTracking::ComboBox(group);
    m_pNameList->setFixedSize(150, 23);
    for (QLabel* label : { m_pEnableLabel, m_pScheduleLabel, m_pNameLabel })
        label->setFixedSize(110, 23);
    m_pNameLabel->hide();
    m_pNameList->hide();

    auto row = [](int spacingAfterStart) {
        auto* layout = new QHBoxLayout;
        layout->setContentsMargins(20, 0, 20, 0);
        layout->setSpacing(0);
        layout->addSpacing(spacingAfterStart);
        return layout;
    };
    auto* enableRow = row(9);
    enableRow->addWidget(m_pEnableLabel);
    enableRow->addWidget(m_pEnableList);
    enableRow->addStretch();
    auto* scheduleRow = row(9);
    scheduleRow->addWidget(m_pScheduleLabel);
    scheduleRow->addSpacing(2);
    scheduleRow->addWidget(m_pPeriodList);
    scheduleRow->addSpacing(5);
    scheduleRow->addWidget(m_pDayHolder);
    scheduleRow->addSpacing(5);
    scheduleRow->addWidget(m_pTimeEdit);
    scheduleRow->addWidget(m_pAmPmList);
    scheduleRow->addStretch();
    auto* nameRow = row(9);
    nameRow->addWidget(m_pNameLabel);
    nameRow->addWidget(m_pNameList);
    nameRow->addStretch();
    auto* rows = new QVBoxLayout(group);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    rows->addLayout(enableRow);
    rows->addLayout(scheduleRow);
    rows->addLayout(nameRow);

    m_pRebootButton = new QPushButton(text(TextRebootNow), this);
    m_pRebootButton->setFixedSize(150, 23);
    const KVAppSettings* edition = settings();
    m_pRebootButton->setVisible(edition && (edition->isNimbi || edition->isPexa));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(0);
    layout->addSpacing(6);
    layout->addWidget(m_pInfoLabel);
    layout->addSpacing(50);
    layout->addWidget(group);
    layout->addSpacing(25);
    layout->addWidget(m_pRebootButton);
    layout->addStretch();
}

// Fills the lists whose entries never change. It appends without clearing, so it is meant to run
// once, and loadParams needs its period entries to tell a known period from an unknown one.
void MaintainPage::initPage()
{
    m_pEnableList->addItem(text(TextOff));
    m_pEnableList->addItem(text(TextOn));
    m_pAmPmList->addItem(text(TextAm));
    m_pAmPmList->addItem(text(TextPm));
    m_pAmPmList->hide();
    for (int i = 0; i < 3; ++i)
        m_pPeriodList->addItem(text(TextPeriodFirst + i));
    m_pEnableList->setCurrentIndex(0);
    m_pAmPmList->setCurrentIndex(0);
    m_pPeriodList->setCurrentIndex(0);
    m_pDayList->hide();
    // Connected after the lists are filled, because adding the first item to an empty combo box
    // already changes its index and would run these slots too early.
    connect(
        m_pEnableList, qOverload<int>(&QComboBox::currentIndexChanged), this, &MaintainPage::disableChose);
    connect(m_pPeriodList, qOverload<int>(&QComboBox::currentIndexChanged), this, &MaintainPage::timeChose);
}

// Rebuilds the day list for the chosen period and selects its first entry, so a day to be shown
// has to be selected after this call. Any period other than weekly or monthly, including -1 or an
// unknown value from the record, only hides the list.
void MaintainPage::timeChose(int index)
{
    if (index != PeriodWeekly && index != PeriodMonthly) {
        m_pDayList->hide();
        return;
    }
    m_pDayList->show();
    m_pDayList->clear();
    if (index == PeriodWeekly) {
        // Weekday entries carry no data, since their position is the stored value; the month days
        // below carry their number as data and are looked up by it.
        for (int number : Weekdays)
            m_pDayList->addItem(text(number));
    } else if (index == PeriodMonthly) {
        for (int day = 1; day <= 31; ++day)
            m_pDayList->addItem(QString::number(day), day);
    }
    m_pDayList->setCurrentIndex(0);
}

void MaintainPage::disableChose(int index)
{
    const bool on = index == 1;
    m_pPeriodList->setEnabled(on);
    m_pDayList->setEnabled(on);
    m_pTimeEdit->setEnabled(on);
    if (!on && m_pPeriodList->currentIndex() == PeriodDaily)
        m_pDayList->hide();
}

bool MaintainPage::twelveHourClock() const
{
    return RecordFields::u8(m_record, OffsetTimeFormat) == 1;
}

// A static function because the query takes a plain callback; the page arrives as the user
// pointer. It copies the full record size, so both the source and m_record must hold at least 272
// bytes.
void MaintainPage::recordCallback(const void* record, void* user)
{
    auto* page = static_cast<MaintainPage*>(user);
    std::memcpy(page->m_record.data(), record, RecordSize);
}

// Returns 0 once the page is filled, 1 while a reboot result is awaited, or the query's own error.
// The fields are read straight after the query returns, so this relies on the callback having run
// by then.
int MaintainPage::loadParams()
{
    if (m_reboot.testAwaited)
        return 1;
    // The callback fills the record; a refused query gives back the last good load's.
    const QByteArray previous = m_record;
    m_record.fill('\0');
    RecordFields::setU32(m_record, 0, RecordSize);
    const int result = ParamRequests::queryAsync(m_handle, ParamIdMaintain, m_record.constData(), RecordSize,
        &MaintainPage::recordCallback, 0, nullptr, this);
    if (result != 0) {
        m_record = previous;
        setEnabled(false);
        return result;
    }
    fillNameList();

    // A period or day the lists do not hold shows no item and goes back as it came.
    const int period = RecordFields::u8(m_record, OffsetPeriod);
    m_pPeriodList->setCurrentIndex(period < m_pPeriodList->count() ? period : -1);
    // Called directly because setCurrentIndex emits nothing when the index stays the same. It gets
    // the raw period and must precede the day selection below, as it refills the day list.
    timeChose(period);
    ServedValue::showChoice(m_pEnableList, RecordFields::u8(m_record, OffsetEnabled), 0,
        RecordFields::u8(m_record, OffsetEnabled) & 0x01);

    const int day = RecordFields::u8(m_record, OffsetDay);
    if (period == PeriodWeekly) {
        m_pDayList->setCurrentIndex(day < m_pDayList->count() ? day : -1);
    } else if (period == PeriodMonthly) {
        // Kind 3 stores the plain day, so 15 means the 15th. Other kinds store 21 for it, since 0
        // to 6 are taken by the weekdays and the 1st is 7. A number not in the list selects
        // nothing, and saving then leaves the day byte alone.
        const int number = m_deviceKind == 3 ? day : day - MonthDayShift;
        m_pDayList->setCurrentIndex(m_pDayList->findData(number));
    }

    int hour = RecordFields::u8(m_record, OffsetHour);
    const bool afternoon = hour >= 12;
    // On a 12-hour clock, hour 0 shows as 12 and hour 13 as 1; the half of the day was taken
    // beforehand, because the remainder loses it.
    if (twelveHourClock()) {
        hour %= 12;
        if (hour == 0)
            hour = 12;
    }
    // An out-of-range field would make the QTime invalid, so a minute of 75 shows as 59. The
    // millisecond byte needs no limit, as 255 is below 999.
    m_pTimeEdit->setTime(
        QTime(qBound(0, hour, 23), qBound(0, int(RecordFields::u8(m_record, OffsetMinute)), 59),
            qBound(0, int(RecordFields::u8(m_record, OffsetSecond)), 59),
            int(RecordFields::u8(m_record, OffsetMillisecond))));

    const KVAppSettings* edition = settings();
    // fillNameList leaves the selection to this line for this edition. Its two entries sit at
    // positions 0 and 1, equal to their stored values.
    if (edition && edition->isVelmont)
        m_pNameList->setCurrentIndex(RecordFields::u8(m_record, OffsetChosenName));
    if (twelveHourClock()) {
        m_pAmPmList->show();
        m_pAmPmList->setCurrentIndex(afternoon ? 1 : 0);
    } else {
        m_pAmPmList->hide();
    }
    // The time goes back as it came until the operator changes it (also one the edit cannot show).
    m_pTimeEdit->setProperty(ShownTimeProperty, m_pTimeEdit->time());
    m_pAmPmList->setProperty(ShownTimeProperty, m_pAmPmList->currentIndex());
    // isVisibleTo ignores whether the page itself is on screen yet, so the test also works for a
    // load that runs before the page is shown.
    if (m_pNameList->isVisibleTo(this))
        ServedValue::remember(m_pNameList, RecordFields::u8(m_record, OffsetChosenName));
    if (edition && edition->isKestrin)
        m_pAmPmList->hide();
    // Run by hand so the controls match the loaded switch even when its index did not change and
    // no signal came.
    disableChose(m_pEnableList->currentIndex());

    // A result of 1 means a reboot test is awaited: the page is disabled and marked, and further
    // loads return early while the mark stands.
    if (QKVAdapterGetRemoteTestNotify(m_handle, this, this, RemoteTestReboot) == 1) {
        setEnabled(false);
        m_reboot.testAwaited = 1;
    } else {
        setEnabled(true);
    }
    paramTrackingState().tracking = 1;
    return 0;
}

// Rebuilds the name list from the loaded record, or hides it when the record offers no names.
// Three editions get a fixed pair of entries; the others get one entry for each bit set in the
// mask.
void MaintainPage::fillNameList()
{
    const bool offered = RecordFields::u8(m_record, OffsetNamesOffered) != 0;
    m_pNameLabel->setVisible(offered);
    m_pNameList->setVisible(offered);
    if (!offered)
        return;
    m_pNameList->clear();
    m_pNameList->addItem(text(TextNoName), 0);
    const KVAppSettings* edition = settings();
    const int chosen = RecordFields::u8(m_record, OffsetChosenName);
    if (edition && (edition->isZemro || edition->isGalvo || edition->isVelmont)) {
        m_pNameList->addItem(text(TextFirstName), 1);
        if (!edition->isVelmont)
            m_pNameList->setCurrentIndex(chosen);
        return;
    }
    const int mask = RecordFields::u8(m_record, OffsetNameMask);
    for (int i = 0; i < NameCount; ++i) {
        if (!(mask & (1 << i)))
            continue;
        QString name = RecordFields::text(m_record, OffsetNames + NameWidth * i, NameWidth);
        if (name.isEmpty())
            name = i == 0 ? text(TextFirstName) : text(TextNameNumber) + QString::number(i);
        // The stored value is the slot number plus one, as 0 stands for no name. A mask of 5
        // offers slots 0 and 2 with values 1 and 3, so a chosen value of 3 selects the third
        // entry. A value not offered falls back to the first entry.
        m_pNameList->addItem(name, i + 1);
    }
    const int entry = m_pNameList->findData(chosen);
    m_pNameList->setCurrentIndex(entry >= 0 ? entry : 0);
}

// Overwrites only the bytes whose controls hold a usable choice and sends the whole record.
// Without a context it returns 1 and sends nothing.
int MaintainPage::saveParams()
{
    if (!m_pContext)
        return 1;
    RecordFields::setU32(m_record, 0, RecordSize);
    RecordFields::setU8(m_record, OffsetEnabled, quint8(ServedValue::choice(m_pEnableList)));
    const int period = m_pPeriodList->currentIndex();
    if (period >= 0)
        RecordFields::setU8(m_record, OffsetPeriod, quint8(period));
    // The order of the tests matters: a day list without a selection must not write its -1. With a
    // daily or unknown period neither branch applies and the day byte is kept as well.
    if (m_pDayList->currentIndex() < 0) {
        // The day as loaded stays.
    } else if (period == PeriodWeekly) {
        RecordFields::setU8(m_record, OffsetDay, quint8(m_pDayList->currentIndex()));
    } else if (period == PeriodMonthly) {
        const int number = m_pDayList->currentData().toInt();
        RecordFields::setU8(m_record, OffsetDay, quint8(m_deviceKind == 3 ? number : number + MonthDayShift));
    }
    if (RecordFields::u8(m_record, OffsetNamesOffered) != 0 && !ServedValue::keepsServed(m_pNameList))
        RecordFields::setU8(m_record, OffsetChosenName, quint8(m_pNameList->currentData().toInt()));
    const QTime time = m_pTimeEdit->time();
    // With neither the edit nor the AM/PM list changed, the four time bytes are sent as loaded. A
    // minute of 75 shown as 59 thus goes back as 75.
    if (time == m_pTimeEdit->property(ShownTimeProperty).toTime()
        && m_pAmPmList->currentIndex() == m_pAmPmList->property(ShownTimeProperty).toInt())
        return ParamRequests::set(m_handle, ParamIdMaintain, m_record.constData(), nullptr, 0);
    int hour = time.hour();
    if (twelveHourClock()) {
        // The edit shows 1 to 12; the list says which half of the day.
        hour %= 12;
        // Reverses the conversion made on loading: 12 becomes 0, and the afternoon adds 12, so 12
        // AM is stored as 0, 12 PM as 12 and 1 PM as 13.
        if (m_pAmPmList->currentIndex() == 1)
            hour += 12;
    }
    RecordFields::setU8(m_record, OffsetHour, quint8(hour));
    RecordFields::setU8(m_record, OffsetMinute, quint8(time.minute()));
    RecordFields::setU8(m_record, OffsetSecond, quint8(time.second()));
    RecordFields::setU8(m_record, OffsetMillisecond, quint8(time.msec()));
    return ParamRequests::set(m_handle, ParamIdMaintain, m_record.constData(), nullptr, 0);
}

// Asks for the password if the context has one, then for confirmation, and only then starts the
// reboot test. Returns 2 when either dialog is not accepted, otherwise the result of the start.
int MaintainPage::OnBtnInstantReboot()
{
    const QString password = m_pContext ? m_pContext->password : QString();
    if (!password.isEmpty()) {
        auto* prompt = new Widget_Check_Password(password);
        Dialog_Base shell(prompt, QString(), nullptr);
        shell.setStayOnTop(true);
        shell.raise();
        shell.activateWindow();
        prompt->setPasswordFocus();
        // The two dialogs report acceptance differently: the password prompt continues on 1, the
        // confirmation box below on 0.
        if (shell.exec() != 1)
            return 2;
    }
    {
        auto* box = new Widget_ConfirmBox(text(TextConfirmReboot));
        Dialog_Base shell(box, QString(), nullptr);
        if (shell.exec() != 0)
            return 2;
    }
    return RemoteTests::start(m_handle, this, m_reboot, RemoteTestReboot);
}

RemoteTestState* MaintainPage::remoteTestState(int testType)
{
    return testType == RemoteTestReboot ? &m_reboot : nullptr;
}

// Goes through the same prompts as the button's action; a test type other than reboot is answered
// with 1 and starts nothing.
int MaintainPage::startRemoteTest(int testType)
{
    return testType == RemoteTestReboot ? OnBtnInstantReboot() : 1;
}

void MaintainPage::stopRemoteTest(int testType)
{
    if (testType == RemoteTestReboot)
        RemoteTests::stop(m_handle, m_reboot, RemoteTestReboot);
}

QAbstractButton* MaintainPage::remoteTestButton(int testType)
{
    return testType == RemoteTestReboot ? m_pRebootButton : nullptr;
}

// Events that takeResult recognises as the reboot's outcome end here; the rest go on to the base
// class, which would otherwise miss its own events.
void MaintainPage::customEvent(QEvent* event)
{
    if (RemoteTests::takeResult(this, event, m_reboot))
        return;
    ParamDlg::customEvent(event);
}
