/*
 * Runs the configuration of one device: it offers the page buttons that the device's record
 * allows, builds each page on first use, and loads, refreshes and saves pages. setDevice comes
 * first, then buildPageList, then openFirstPage; later clicks lead through openPage or
 * openStartPage to showPage. For each page one byte tells whether it must still be built, another
 * whether its load is pending, and the shared tracking state whether it has unsent edits. Page
 * events enable the Apply buttons and trigger the look for test outcomes. When a login reveals
 * another channel count, the pages are thrown away and built again.
 */
#include "remoteconfig/frame/remotesetwidget.h"

#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/kvdevice.h"
#include "remoteconfig/common/servedtext.h"
#include "remoteconfig/common/servedvalue.h"
#include "remoteconfig/frame/listtreewidget.h"
#include "remoteconfig/frame/placeholderpage.h"
#include "remoteconfig/frame/remotetest.h"
#include "remoteconfig/pages/userspage.h"
#include "widgets/dialog_base.h"
#include "widgets/model_msghelper.h"
#include "widgets/widget_confirmbox.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcRemoteConfig, "orvik.remoteconfig")

namespace {

// The users page's password and confirmation emptied by the checks' rules: the account goes
// out without a password, as if the operator had emptied them.
void clearPasswords(UsersPage* page)
{
    for (QLineEdit* edit :
        { static_cast<QLineEdit*>(page->passwordEdit()), static_cast<QLineEdit*>(page->confirmEdit()) }) {
        edit->clear();
        // clear is a change made by code and emits no textEdited, so the edit has to be marked
        // separately to count as changed by hand.
        ServedText::markEdited(edit);
    }
}

constexpr int TextRefresh = 609;
constexpr int TextApply = 610;
constexpr int TextApplyAll = 611;
constexpr int TextLoading = 644;
constexpr int TextDone = 645;
constexpr int TextFailed = 646;
constexpr int TextSent = 647;
constexpr int TextWait = 648;
constexpr int TextNoRight = 1474;
constexpr int TextNoCapableChannel = 1743;
constexpr int TextConnectCapable = 1744;
constexpr int TextRebooting = 303;
constexpr int TextRebootRefused = 305;
constexpr int TextRebootNotStarted = 306;
constexpr int TextRebootCancelled = 307;
constexpr int TextTestingEmail = 653;
constexpr int TextTestRefused = 654;
constexpr int TextTestBusy = 655;
constexpr int TextNoOutcome = 656;
constexpr int TextTestingDdns = 657;
constexpr int TextTestingCloud = 658;
constexpr int TextTestingFtp = 659;
constexpr int TextCloudRefused = 660;
constexpr int TextTestingDdnsId = 1764;
constexpr int TextDdnsIdNone = 1765;
constexpr int TextDdnsIdGot = 1766;
constexpr int TextFallback = 1678;
constexpr int TextCloudFallback = 668;
constexpr int TextFtpFirst = 1746;
constexpr int TextVideoStreams = 9960; // the older recorders' stream holder
constexpr int TextRecorderChanged = 9790;
constexpr int TextNotConnected = 9791;
constexpr int TextRefusedWithCode = 9792;
constexpr int TextNotAppliedUnloaded = 9793;
constexpr int InfoChannelCount = 166;
constexpr int TextLensShading = 9813;
constexpr int ByteMailCodes = 232;

int emailOutcomeText(int code)
{
    switch (code) {
    case 0:
        return 1661;
    case 1:
        return 1662;
    case 3:
        return 1663;
    case 4:
        return 1664;
    case 8:
        return 1665;
    default:
        // Codes 10 to 21 run in step with texts 1666 to 1677, so code 12 gives 1668. A code that
        // is neither listed above nor in this range gets the fallback text.
        return code >= 10 && code <= 21 ? 1666 + (code - 10) : TextFallback;
    }
}

int ddnsOutcomeText(int code)
{
    switch (code) {
    case 0:
        return 1679;
    case 1:
        return 1662;
    case 4:
        return 1664;
    case 5:
        return 1681;
    case 6:
        return 1682;
    case 11:
        return 1683;
    case 13:
        return 1684;
    default:
        // Codes 15 to 19 give texts 1685 to 1689 and codes 22 to 27 give 1690 to 1695, so code 24
        // gives 1692. Codes 20 and 21 lie in the gap between the ranges and get the fallback.
        if (code >= 15 && code <= 19)
            return 1685 + (code - 15);
        if (code >= 22 && code <= 27)
            return 1690 + (code - 22);
        return TextFallback;
    }
}

int cloudOutcomeText(int code)
{
    switch (code) {
    case 0:
        return 1696;
    case 1:
        return 1697;
    case -1:
        return 661;
    case -2:
        return 662;
    case -3:
        return 663;
    case -101:
        return 664;
    case -102:
        return 665;
    case -103:
        return 666;
    case -104:
        return 667;
    default:
        // Cloud activation has a fallback text of its own, different from the one the email and
        // DDNS tests share.
        return TextCloudFallback;
    }
}

// The values are category indexes of ListTreeWidget, whose texts and icons stand in the same
// order, from Display at 0 to InAnalysis at 7. A category inserted on one side only would shift
// the labels of those after it.
enum Category { Display, Record, NetworkCategory, AlarmCategory, Device, System, Advanced, InAnalysis };

// Text number of each page button, by page index. A 0 means there is no number: pages 7, 34 and 36
// get their text in buildPageList, while 20 and 21 have neither a text nor a slot.
constexpr int PageTexts[RemoteConfigPageCount]
    = { 612, 613, 615, 616, 617, 618, 619, 0, 621, 316, 622, 623, 624, 642, 643, 625, 626, 627, 628, 629, 0,
          0, 630, 631, 632, 633, 634, 635, 636, 637, 639, 640, 641, 638, 0, 1789, 0 };

QHash<int, RemoteSetWidget::PageFactory>& factories()
{
    // Built at the first call, so a factory can be registered from another file's static
    // initialisation whatever order the files are initialised in.
    static QHash<int, RemoteSetWidget::PageFactory> table;
    return table;
}

RemoteSetWidget::UserListCheck& userListCheck()
{
    // While this function is empty, checkUserList applies its own rules.
    static RemoteSetWidget::UserListCheck check;
    return check;
}

RemoteSetWidget::AdminPasswordCheck& adminPasswordCheck()
{
    static RemoteSetWidget::AdminPasswordCheck check;
    return check;
}

QString joined(std::initializer_list<QString> parts)
{
    QStringList list(parts);
    return list.join(QLatin1Char(' '));
}

QString text(int number)
{
    return KVLanguage::text(number);
}

} // namespace

void RemoteSetWidget::setPageFactory(int index, PageFactory factory)
{
    // Passing an empty factory removes the entry, after which createPage falls back to the
    // placeholder page for that index.
    if (factory)
        factories().insert(index, std::move(factory));
    else
        factories().remove(index);
}

RemoteSetWidget::PageFactory RemoteSetWidget::pageFactory(int index)
{
    return factories().value(index);
}

void RemoteSetWidget::setUserListCheck(UserListCheck check)
{
    userListCheck() = std::move(check);
}

void RemoteSetWidget::setAdminPasswordCheck(AdminPasswordCheck check)
{
    adminPasswordCheck() = std::move(check);
}

int RemoteSetWidget::pageTextNumber(int index)
{
    return index >= 0 && index < RemoteConfigPageCount ? PageTexts[index] : 0;
}

RemoteSetWidget::RemoteSetWidget(QWidget* parent)
    : Widget_DialogBase(parent)
    , m_pSettings(Model_ServiceLocator::appSettings())
{
    m_pContext = new RemoteDeviceContext;
    paramTrackingState().clear();
    // reportPageDirty looks for this name among a page's ancestors; under another name no edit
    // would reach the Apply buttons.
    setObjectName(QStringLiteral("remotesetWidget"));
    setFixedSize(866, 630);
    // Two separate marks, because a page can exist while its load has failed and is still due.
    m_loadPending.fill(1);
    m_notBuilt.fill(1);

    m_pListTree = new ListTreeWidget;
    m_pListTree->setFixedWidth(152);
    m_pListTree->setCategoryListObjectName(QStringLiteral("remoteConfigurateListWidget"));
    QFont font;
    font.setPointSize(13);
    m_pListTree->setCategoryFont(font);
    m_pListTree->setCategoryIconSize(QSize(25, 25));

    m_pListArea = new QScrollArea(this);
    m_pListArea->setObjectName(QStringLiteral("listArea"));
    m_pListArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pListArea->setFrameShape(QFrame::NoFrame);

    m_pStack = new QStackedWidget(this);
    m_pStack->setFixedWidth(708);

    m_pBottomBar = new QWidget(this);
    auto* bottom = new QHBoxLayout(m_pBottomBar);
    bottom->setSpacing(10);
    auto* statusHolder = new QWidget(m_pBottomBar);
    statusHolder->setFixedSize(300, 23);
    m_pStatusLabel = new QLabel(statusHolder);
    m_pStatusLabel->setFixedSize(300, 23);
    bottom->addWidget(statusHolder);
    bottom->addStretch();
    // Each button sits in a holder of fixed size, so when showPage hides one button the others
    // keep their places.
    auto addButton = [this, bottom](int number) {
        auto* holder = new QWidget(m_pBottomBar);
        holder->setFixedSize(120, 23);
        auto* button = new QPushButton(text(number), holder);
        button->setFixedSize(120, 23);
        bottom->addWidget(holder);
        return button;
    };
    m_pRefreshButton = addButton(TextRefresh);
    m_pApplyAllButton = addButton(TextApplyAll);
    m_pApplyButton = addButton(TextApply);
    // Nothing has been edited yet; customEvent enables both buttons when a page reports its first
    // change.
    m_pApplyButton->setEnabled(false);
    m_pApplyAllButton->setEnabled(false);

    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    right->addWidget(m_pStack);
    right->addSpacing(1);
    right->addWidget(m_pBottomBar);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(0);
    layout->addWidget(m_pListArea);
    layout->addLayout(right);
    layout->addSpacing(2);

    connect(m_pRefreshButton, &QPushButton::clicked, this, &RemoteSetWidget::brush);
    connect(m_pApplyButton, &QPushButton::clicked, this, &RemoteSetWidget::paramSetSlot);
    connect(m_pApplyAllButton, &QPushButton::clicked, this, &RemoteSetWidget::allParamSetSlot);
    m_saveTimer.setSingleShot(true);
    m_saveAllTimer.setSingleShot(true);
    connect(&m_saveTimer, &QTimer::timeout, this, &RemoteSetWidget::saveTimeGet);
    connect(&m_saveAllTimer, &QTimer::timeout, this, &RemoteSetWidget::saveAllTimeGet);
    // This timer repeats, unlike the two save timers: it keeps asking every 50 ms until
    // retryRecorderChange finds no modal window in the way and stops it.
    m_recorderChangeRetry.setInterval(50);
    connect(&m_recorderChangeRetry, &QTimer::timeout, this, &RemoteSetWidget::retryRecorderChange);
}

RemoteSetWidget::~RemoteSetWidget()
{
    m_saveTimer.stop();
    m_saveAllTimer.stop();
    // The device keeps no pointer to a page of a dialog that is gone.
    if (m_pDevice && m_pages[AutoUpgrade] && m_pDevice->upgradePage == m_pages[AutoUpgrade])
        m_pDevice->upgradePage = nullptr;
    delete m_pContext;
    m_pContext = nullptr;
    // The list goes into its scroll area only when the page list is built; a dialog whose
    // device could not be read never builds it.
    if (m_pListTree && !m_pListTree->parent())
        delete m_pListTree;
}

bool RemoteSetWidget::setDevice(KVDevice* device)
{
    m_pDevice = device;
    if (!device)
        return false;
    m_pContext->handle = device->handle();
    // The success is remembered, because followRecorderChange can compare channel counts only when
    // a first record was read.
    m_infoRead = device->queryDeviceInfo(m_pContext->handle, &m_pContext->info) == 0;
    // The handle is fetched again after the query, so the context and m_handle hold the one the
    // device has at that time.
    m_pContext->handle = device->handle();
    m_handle = m_pContext->handle;
    m_pContext->user = device->User;
    m_pContext->password = device->Password;
    // Later logins and disconnections arrive through this connection, which Qt drops by itself
    // when either side is destroyed.
    connect(device, &KVDevice::loginSuccessful, this, &RemoteSetWidget::deviceConnectStatus);
    return m_infoRead;
}

int RemoteSetWidget::infoByte(int offset) const
{
    return m_pContext->byte(offset);
}

bool RemoteSetWidget::isKestrin() const
{
    // Missing settings count as the flag being off.
    return m_pSettings && m_pSettings->isKestrin;
}

bool RemoteSetWidget::isPellundra() const
{
    return m_pSettings && m_pSettings->isPellundra;
}

void RemoteSetWidget::addListButton(int category, int index)
{
    QPushButton* button = m_buttons[size_t(index)];
    QFont font;
    font.setPointSize(13);
    button->setObjectName(QStringLiteral("listButton"));
    button->setFixedSize(148, 30);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCheckable(true);
    button->setIconSize(QSize(30, 30));
    button->setFont(font);
    button->show();
    QWidget* list = m_pListTree->categoryList(category);
    list->hide();
    m_pListTree->categoryLayout(category)->addWidget(button);
    // The fixed height of the list grows by one button per call: three pages make 3 x 30 = 90
    // pixels. buildPageList later reads a height of 0 as an empty category, and pressListButton
    // uses the height to resize the tree.
    list->setFixedSize(button->width(), list->height() + button->height());
    if (!list->layout())
        list->setLayout(m_pListTree->categoryLayout(category));
}

void RemoteSetWidget::hidePageButton(int index)
{
    m_buttons[size_t(index)]->hide();
}

void RemoteSetWidget::buildPageList()
{
    // Each page index gets a button whether the device offers the page or not, so m_buttons has no
    // null entry afterwards. Buttons that addListButton does not place in a category stay hidden.
    for (int i = 0; i < RemoteConfigPageCount; ++i) {
        auto* button = new QPushButton(this);
        button->setFixedSize(148, 30);
        button->hide();
        if (PageTexts[i])
            button->setText(text(PageTexts[i]));
        m_buttons[size_t(i)] = button;
    }
    // These three pages have a 0 in PageTexts, so the loop above left their buttons without a
    // text.
    m_buttons[AutoUpgrade]->setText(QStringLiteral("Auto-Upgrade"));
    m_buttons[VideoStream]->setText(text(TextVideoStreams)); // older recorders' stream holder
    m_buttons[LensSwitch]->setText(text(TextLensShading));
    m_deviceKind = remoteDeviceKind(m_pContext->info);
    // This count is handed to each page and is also what followRecorderChange compares with after
    // a new login.
    m_channelCount = infoByte(166);
    const int kind = m_deviceKind;
    const bool newer = kind == 3 || kind == 4;
    // Low half of byte 244: any value but 0 offers the IP camera page on an older recorder, while
    // openFirstPage starts with that page only when the value is exactly 1.
    const int ipNibble = infoByte(244) & 0x0F;

    // Display
    if (newer) {
        if (kind == 3)
            addListButton(Display, IPCamera);
        addListButton(Display, ImageControl);
        addListButton(Display, LensSwitch); // beside the camera image it shades
        addListButton(Display, Live);
        addListButton(Display, PrivacyZone);
    } else {
        if (ipNibble != 0)
            addListButton(Display, IPCamera);
        addListButton(Display, Live);
        addListButton(Display, PrivacyZone);
    }
    // Record
    addListButton(Record, RecPara);
    if (kind != 4)
        addListButton(Record, Schedule);
    addListButton(Record, MainStream);
    if (kind == 0)
        addListButton(Record, VideoStream); // the older recorders' three streams in one place
    if (newer) {
        addListButton(Record, SubStream);
        // Kind 4 loses the mobile stream page when byte 223 is 1, kind 3 loses it when the
        // isKestrin setting is on; otherwise a newer recorder gets it.
        const bool mobileHidden = (kind == 4 && infoByte(223) == 1) || (kind == 3 && isKestrin());
        if (!mobileHidden)
            addListButton(Record, MobileStream);
    }
    // Network
    addListButton(NetworkCategory, Network);
    // Older recorders have the sub-stream page here, newer ones under Record. The two conditions
    // must stay opposites, because a page has a single button and that can sit in one category
    // only.
    if (!newer)
        addListButton(NetworkCategory, SubStream);
    addListButton(NetworkCategory, Email);
    if (!newer && infoByte(223) != 1)
        addListButton(NetworkCategory, Mobile);
    addListButton(NetworkCategory, DDNS);
    // Single bits of bytes 228 to 230 switch optional pages on from here, such as bit 1 of byte
    // 228 for this one; a device without the bit never shows the button.
    if (infoByte(228) & 0x02)
        addListButton(NetworkCategory, RTSP);
    if (infoByte(229) & 0x40)
        addListButton(NetworkCategory, FTP);
    // Alarm
    addListButton(AlarmCategory, Motion);
    if (infoByte(168) != 0)
        addListButton(AlarmCategory, Alarm);
    // Device
    addListButton(Device, HDD);
    if (kind != 3)
        addListButton(Device, PIZ);
    // With this flag on, an older recorder gets no Cloud page, and the AutoUpgrade page becomes
    // possible further down, provided the device has a firmware notice.
    const bool kestrinUpgrade = isKestrin() && kind == 0;
    if ((infoByte(229) & 0x80) && !kestrinUpgrade)
        addListButton(Device, Cloud);
    // System
    addListButton(System, General);
    addListButton(System, Users);
    addListButton(System, InFo);
    if (infoByte(229) & 0x20)
        addListButton(System, SystemID);
    // Advanced
    addListButton(Advanced, FirmwareUpdate);
    addListButton(Advanced, LoadDefault);
    addListButton(Advanced, Events);
    // This bit works the other way round from the others: when it is set the page is left out.
    if (!(infoByte(230) & 0x01))
        addListButton(Advanced, Maintain);
    if (kestrinUpgrade && m_pDevice && m_pDevice->hasFirmwareNotice)
        addListButton(Advanced, AutoUpgrade);
    // In_Analysis
    if (infoByte(230) & 0x40) {
        // The schedule page needs two conditions, bit 6 of byte 230 and the value 2 in byte 234;
        // the other three pages need only the bit.
        if (infoByte(234) == 2)
            addListButton(InAnalysis, AnalysisSchedule);
        addListButton(InAnalysis, PEA);
        addListButton(InAnalysis, AVD);
        addListButton(InAnalysis, OSC);
    } else {
        m_pListTree->setCategoryVisible(InAnalysis, false);
    }
    // A list that is still 0 high received no page, so its category button would open onto nothing
    // and is hidden. Categories 8 and 9 are skipped because they were hidden when they were built.
    for (int c = 0; c < ListTreeWidget::CategoryCount; ++c) {
        QWidget* list = m_pListTree->categoryList(c);
        if (list->height() == 0 && c < 8)
            m_pListTree->setCategoryVisible(c, false);
    }

    // From here on the scroll area owns the tree, which is why the destructor deletes the tree
    // only when it has no parent.
    m_pListArea->setWidget(m_pListTree);
    m_pListArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    int visibleCategories = 0;
    for (int c = 0; c < ListTreeWidget::CategoryCount; ++c) {
        QPushButton* category = m_pListTree->categoryButton(c);
        // isVisible would be false for every category as long as the dialog is not shown; isHidden
        // singles out those that were hidden on purpose.
        if (!category->isHidden())
            ++visibleCategories;
        connect(category, &QPushButton::clicked, this, &RemoteSetWidget::pressListButton);
    }
    // All lists are closed at this point, so only the category buttons count: eight visible ones
    // of 32 pixels make 256. pressListButton and openCategory change this height as lists open and
    // close.
    m_pListTree->setFixedHeight(visibleCategories * m_pListTree->categoryButton(0)->height());
    if (isKestrin())
        applyKestrinTexts();

    using Slot = void (RemoteSetWidget::*)();
    // Entry i is the slot of page i, so the table must keep the order of the page indexes. Null
    // entries leave the button unconnected.
    const Slot pageSlots[RemoteConfigPageCount] = { &RemoteSetWidget::stackLiveWidgetInit,
        &RemoteSetWidget::stackIPCameraWidgetInit, &RemoteSetWidget::stackPrivacyZoneWidgetInit,
        &RemoteSetWidget::stackRecParaWidgetInit, &RemoteSetWidget::stackScheduleWidgetInit,
        &RemoteSetWidget::stackMainStreamWidgetInit, &RemoteSetWidget::stackNetworkWidgetInit,
        &RemoteSetWidget::stackVideoStreamWidgetInit, &RemoteSetWidget::stackSubStreamWidgetInit,
        &RemoteSetWidget::stackMobileStreamWidgetInit,
        &RemoteSetWidget::stackEmail_And_EmailScheduleWidgetInit, &RemoteSetWidget::stackMobileWidgetInit,
        &RemoteSetWidget::stackDDNSWidgetInit, &RemoteSetWidget::stackRtspWidgetInit,
        &RemoteSetWidget::stackFtpWidgetInit, &RemoteSetWidget::stackMotionWidgetInit,
        &RemoteSetWidget::stackAlarmWidgetInit, &RemoteSetWidget::stackHDDWidgetInit,
        &RemoteSetWidget::stackPIZWidgetInit, &RemoteSetWidget::stackCloudStorage_And_EmailWidgetInit,
        nullptr, nullptr, &RemoteSetWidget::stackGeneralWidgetInit, &RemoteSetWidget::stackUsersWidgetInit,
        &RemoteSetWidget::stackInFoWidgetInit, &RemoteSetWidget::stackSystemIDWidgetInit,
        &RemoteSetWidget::stackFirmwareUpdateWidgetInit, &RemoteSetWidget::stackLoadDefaultWidgetInit,
        &RemoteSetWidget::stackEventsWidgetInit, &RemoteSetWidget::stackMaintainWidgetInit,
        &RemoteSetWidget::stackPEAWidgetInit, &RemoteSetWidget::stackAVDWidgetInit,
        &RemoteSetWidget::stackOSCWidgetInit, &RemoteSetWidget::stackAnalysisScheduleWidgetInit,
        &RemoteSetWidget::stackAutoWidgetInit, &RemoteSetWidget::stackImageControlWidgetInit,
        &RemoteSetWidget::stackLensShadeWidgetInit };
    for (int i = 0; i < RemoteConfigPageCount; ++i) {
        if (pageSlots[i])
            connect(m_buttons[size_t(i)], &QPushButton::clicked, this, pageSlots[i]);
    }
}

void RemoteSetWidget::applyKestrinTexts()
{
    // The tool tips speak of a DVR for kind 0 and of an NVR for the newer kinds.
    const QString w = m_deviceKind == 0 ? QStringLiteral("DVR") : QStringLiteral("NVR");
    // setLoadStatus takes the page's name from its button, so a renamed page is also reported
    // under its new name. These calls need the buttons that buildPageList has made.
    m_buttons[Live]->setText(QStringLiteral("Settings"));
    m_buttons[Live]->setToolTip(
        QStringLiteral("This menu allows you to adjust your on screen display\n and time "
                       "stamp information for each camera individually."));
    m_buttons[IPCamera]->setText(QStringLiteral("Configure"));
    m_buttons[IPCamera]->setToolTip(
        QStringLiteral("You can use this menu to add or remove cameras and adjust cameras IP settings."));
    m_buttons[RecPara]->setText(QStringLiteral("Basic"));
    m_buttons[Schedule]->setToolTip(QStringLiteral("Use this tool to set the time you want your ") + w
        + QStringLiteral(" to record.  The default setting is 24 hours per day 7 days per week."));
    m_buttons[PrivacyZone]->setToolTip(
        QStringLiteral("This menu allows you to control the privacy feature of your ") + w
        + QStringLiteral(". \nYou can use this to block off up to 4 different zones per channel.\n")
        + QStringLiteral(
            "Once  these zones are blocked off anything in these zones will not be visible to live "
            "view or recording."));
    m_buttons[Email]->setToolTip(
        QStringLiteral("You can receive Email alerts in addition to mobile push alerts.\nIf "
                       "you would like to receive email alert fill in the information below\n "
                       "and your ")
        + w + QStringLiteral(" will email you when an alarm or motion activation occurs."));
    m_buttons[Network]->setText(QStringLiteral("Main"));
    m_buttons[Network]->setToolTip(
        QStringLiteral("This section is for advanced users to configure their network "
                       "settings.\nWe have set the default setting to be the best for most "
                       "users."));
}

void RemoteSetWidget::openFirstPage()
{
    // Starts with the IP camera page for kind 3, and for an older recorder when the low half of
    // byte 244 is 1: 0x11 qualifies, 0x02 does not. followRecorderChange repeats this test and has
    // to be changed together with it.
    if ((m_deviceKind == 3) || (m_deviceKind == 0 && (infoByte(244) & 0x0F) == 1))
        openStartPage(IPCamera);
    else
        openStartPage(Live);
}

void RemoteSetWidget::pressListButton()
{
    // sender() is set only while a signal is being delivered. Called directly, it gives null,
    // categoryOf answers -1, and the function returns at the null button.
    const int category = m_pListTree->categoryOf(sender());
    QPushButton* button = m_pListTree->categoryButton(category);
    if (!button)
        return;
    QWidget* list = m_pListTree->categoryList(category);
    if (button->isChecked()) {
        list->show();
        // The tree has a fixed height inside the scroll area, so it must be resized by hand;
        // opening a list of two pages adds 60 pixels.
        m_pListTree->setFixedHeight(m_pListTree->height() + list->height());
    } else {
        list->hide();
        // A hidden list keeps its fixed height, so exactly the amount added on opening is taken
        // off again.
        m_pListTree->setFixedHeight(m_pListTree->height() - list->height());
    }
}

void RemoteSetWidget::openCategory(int category)
{
    QPushButton* button = m_pListTree->categoryButton(category);
    // A category that is already open is left alone: adding its height a second time would leave a
    // gap that closing it does not remove.
    if (!button || button->isChecked())
        return;
    const QSignalBlocker blocker(button);
    button->setChecked(true);
    QWidget* list = m_pListTree->categoryList(category);
    list->show();
    m_pListTree->setFixedHeight(m_pListTree->height() + list->height());
}

ParamDlg* RemoteSetWidget::createPage(int index)
{
    // There may be no factory, or the factory may return null. Both cases end in a placeholder, so
    // callers always get a page.
    PageFactory factory = factories().value(index);
    ParamDlg* page = factory ? factory(this) : nullptr;
    if (!page) {
        // The name becomes the placeholder's title. Pages without a number in PageTexts need
        // another source: a fixed text for AutoUpgrade, the button's text for the two others.
        QString name = index == AutoUpgrade ? QStringLiteral("Auto-Upgrade") : text(PageTexts[index]);
        if (index == VideoStream || index == LensSwitch)
            name = m_buttons[size_t(index)]->text();
        page = new PlaceholderPage(name, this);
    }
    return page;
}

void RemoteSetWidget::addPage(ParamDlg* page, int index)
{
    if (!page)
        return;
    // The count is set before setDeviceContext, which would otherwise take it from the record.
    // Handle, index, context and channel status are all in place before initPage runs, so a page
    // can rely on them there.
    page->m_handle = m_handle;
    page->m_channelCount = m_channelCount;
    page->setPageIndex(index);
    page->setDeviceContext(m_pContext);
    // The page receives the address of the first entry and the number of entries, not a copy; the
    // table stays the device's.
    if (m_deviceKind == 3 && m_pDevice && m_pDevice->hasStatusTable() && m_pDevice->statusEntryCount() > 0) {
        page->m_pChannelStatus = m_pDevice->statusEntry(0);
        page->m_channelStatusCount = m_pDevice->statusEntryCount();
    }
    page->initPage();
    connectTestButtons(page, index);
    m_pStack->addWidget(page);
    if (index >= 0 && index < RemoteConfigPageCount) {
        m_pages[size_t(index)] = page;
        m_notBuilt[size_t(index)] = 0; // also inner pages that a holder page registers
    }
}

// Tells whether some connected channel can do what the page needs; the other device kinds always
// pass. Both bits must be found on the same channel, and a bitB of -1 asks for bitA alone. When no
// channel qualifies, the user gets a message.
bool RemoteSetWidget::checkChannelCapability(int index, int bitA, int bitB)
{
    if (m_deviceKind != 3)
        return true;
    if (m_pDevice && m_pDevice->hasStatusTable()) {
        for (int channel = 0; channel < m_pDevice->statusEntryCount(); ++channel) {
            const KVChannelStatusEntry* entry = m_pDevice->statusEntry(channel);
            // Only channels in state 2 are considered, so a capable camera in another state does
            // not open the page.
            if (!entry || entry->connectionState != 2)
                continue;
            const bool a = entry->capabilities & (quint32(1) << bitA);
            const bool b = bitB == -1 || (entry->capabilities & (quint32(1) << bitB));
            if (a && b)
                return true;
        }
    }
    // The click has already checked the button, but the page will not open, so the check is taken
    // back. Signals are blocked to keep this from being handled as another change.
    if (QPushButton* button = pageButton(index)) {
        const QSignalBlocker blocker(button);
        button->setChecked(false);
    }
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showMessage(text(TextNoCapableChannel) + QLatin1Char(' ') + text(TextConnectCapable));
    return false;
}

void RemoteSetWidget::openPage(int index, int bitA, int bitB)
{
    // Asked at every opening, also for a page that is already built, so the answer follows the
    // status table as it stands now.
    if (bitA >= 0 && !checkChannelCapability(index, bitA, bitB))
        return;
    // The index is used here without a range check, so callers must pass a valid page index.
    if (m_notBuilt[size_t(index)]) {
        // Tracking is off while the page is built, so values set by initPage are not taken for
        // edits. A successful load, or showPage when no load is due, turns it on again.
        paramTrackingState().tracking = 0;
        addPage(createPage(index), index);
        // The device gets a pointer to this page. The destructor and followRecorderChange both
        // take it back before the page is gone.
        if (index == AutoUpgrade && m_pDevice)
            m_pDevice->upgradePage = m_pages[AutoUpgrade];
        m_notBuilt[size_t(index)] = 0;
    }
    showPage(index);
}

void RemoteSetWidget::openStartPage(int index)
{
    // On a kind 3 recorder the live page needs a connected channel with capability bit 3; the IP
    // camera page opens without any.
    if (index == Live && !checkChannelCapability(Live, 3, -1))
        return;
    if (!m_notBuilt[size_t(index)]) {
        showPage(index);
        return;
    }
    if (index == IPCamera)
        paramTrackingState().tracking = 0;
    addPage(createPage(index), index);
    m_notBuilt[size_t(index)] = 0;
    if (m_pStack->count() > 1) {
        // Not the dialog's opening page: shown like any other.
        showPage(index);
        return;
    }
    // The dialog's first page does not pass through showPage, so its category is opened, its
    // button checked and its records loaded right here.
    openCategory(Display);
    {
        const QSignalBlocker blocker(m_buttons[size_t(index)]);
        m_buttons[size_t(index)]->setChecked(true);
    }
    m_pStack->setCurrentWidget(m_pages[size_t(index)]);
    // The IP camera page has no Apply of its own; showPage applies the same rule when the page is
    // opened later.
    if (index == IPCamera) {
        m_pApplyButton->hide();
    }
    if (m_loadPending[size_t(index)]) {
        paramTrackingState().tracking = 0;
        m_pApplyButton->setEnabled(false);
        m_loadResult = m_pages[size_t(index)]->loadParams();
        // Any result but 0 leaves the load pending: the next visit then loads again, and neither
        // Apply nor Apply all sends the page until a load succeeds.
        m_loadPending[size_t(index)] = m_loadResult != 0;
        afterUsersLoad(index);
        setLoadStatus(m_loadResult, index);
    }
}

void RemoteSetWidget::setLoadStatus(int result, int index)
{
    const QString name = m_buttons[size_t(index)] ? m_buttons[size_t(index)]->text() : QString();
    // Result 0 reports a finished load, 1 a failed one, and 2 means that nothing was loaded and
    // clears the label. Other results leave the label as it was.
    if (result == 0) {
        m_pStatusLabel->setText(joined({ text(TextLoading), name, text(TextDone) }));
        m_loadResult = 2;
    } else if (result == 1) {
        m_pStatusLabel->setText(joined({ text(TextLoading), name, text(TextFailed) }));
    } else if (result == 2) {
        m_pStatusLabel->clear();
    }
}

void RemoteSetWidget::showPage(int index)
{
    if (index < 0 || index >= RemoteConfigPageCount || !m_pages[size_t(index)])
        return;
    ParamDlg* page = m_pages[size_t(index)];
    // The page buttons belong to no exclusive group, so the one in front is checked and the others
    // are unchecked by hand, with signals blocked.
    for (int i = 0; i < RemoteConfigPageCount; ++i) {
        QPushButton* button = m_buttons[size_t(i)];
        if (!button)
            continue;
        const QSignalBlocker blocker(button);
        button->setChecked(i == index);
    }
    // The information and IP camera pages lose only Apply and keep Refresh and Apply all; the
    // firmware page shows none of the three.
    const bool info = index == InFo || index == IPCamera;
    const bool firmware = index == FirmwareUpdate;
    m_pApplyButton->setVisible(!info && !firmware);
    m_pRefreshButton->setVisible(!firmware);
    m_pApplyAllButton->setVisible(!firmware);
    // Taken from the page's own dirty byte, so coming back to a page with unsent edits offers
    // Apply again.
    m_pApplyButton->setEnabled(paramTrackingState().isDirty(index));
    // A page a holder keeps in a stack of its own is loaded here but raised by the holder.
    if (m_pStack->indexOf(page) >= 0)
        m_pStack->setCurrentWidget(page);
    int result = 2;
    if (m_loadPending[size_t(index)]) {
        // When the load fails the flag stays off here, because turning it on is left to a page
        // that loaded successfully; when no load was due it is turned on below.
        paramTrackingState().tracking = 0;
        result = page->loadParams();
        m_loadPending[size_t(index)] = result != 0;
        afterUsersLoad(index);
        if (result == 0)
            m_pApplyButton->setEnabled(false);
    } else {
        paramTrackingState().tracking = 1;
    }
    m_loadResult = result;
    setLoadStatus(result, index);

    const bool newer = m_deviceKind == 3 || m_deviceKind == 4;
    // Of these pages, only the one in front may go on previewing. It is started unless it already
    // runs or its load is still pending, since a preview needs the loaded records; the others are
    // stopped. Live takes part only on the newer kinds.
    const int previewPages[] = { PrivacyZone, ImageControl, Motion, PEA, OSC, Live };
    for (int previewIndex : previewPages) {
        if (previewIndex == Live && !newer)
            continue;
        ParamDlg* preview = m_pages[size_t(previewIndex)];
        if (!preview)
            continue;
        if (previewIndex == index) {
            if (!preview->previewRunning() && !m_loadPending[size_t(index)])
                preview->startPreview();
        } else if (preview->previewRunning()) {
            preview->stopPreview();
        }
    }
}

void RemoteSetWidget::deviceConnectStatus(bool loggedIn)
{
    // A lost connection only blocks Refresh. The pages and their unsent edits stay, so they can
    // still be applied after the next login.
    if (!loggedIn) {
        m_pRefreshButton->setEnabled(false);
        return;
    }
    m_pRefreshButton->setEnabled(true);
    // True means that the pages were built again or that this is waiting for a modal window, so
    // the page in front must not be loaded here.
    if (followRecorderChange())
        return;
    if (QWidget* shown = m_pStack->currentWidget())
        shown->setEnabled(true);
    const int index = shownPageIndex();
    // With no page in front this asks for page 0, and showPage does nothing if that page was never
    // built.
    showPage(index < 0 ? 0 : index);
}

bool RemoteSetWidget::followRecorderChange()
{
    if (!m_pDevice || !m_infoRead)
        return false;
    const KVAdapterHandle handle = m_pDevice->handle();
    KVDeviceInfo info {};
    // When the query fails, or the count below is the same as before, the pages and their unsent
    // edits are left untouched.
    if (m_pDevice->queryDeviceInfo(handle, &info) != 0)
        return false;
    const int channels = deviceInfoByte(info, InfoChannelCount);
    if (channels == m_channelCount)
        return false;
    if (pageLoopOpen(this)) {
        // This runs from a posted event, maybe inside a page's question box or copy dialog: the
        // pages are built again once that has returned, never under the page that waits.
        if (!m_recorderChangeRetry.isActive()) {
            // Notes how deeply event loops are nested now, while the page's own loop is still
            // waiting; a lower level later shows that this loop has returned. A running timer is
            // not started again, so the first noted level is kept.
            m_recorderChangeLoopLevel = QThread::currentThread()->loopLevel();
            m_recorderChangeFreeOnce = false;
            m_recorderChangeRetry.start();
        }
        return true;
    }
    m_recorderChangeRetry.stop();
    qCDebug(lcRemoteConfig) << "the recorder now has" << channels << "channels instead of" << m_channelCount
                            << "; the pages are built again";
    const int shown = shownPageIndex();
    // A confirmation still due for the old pages would otherwise mark a page of the new set as
    // applied.
    m_saveTimer.stop();
    m_saveAllTimer.stop();
    m_applyPending = false;
    // Has to run before the pages are deleted, because the tests are reached through them.
    stopTests();
    // The pages were laid out for the old channels: none of them may go on previewing or
    // sending a channel the recorder no longer has, and edits made for those channels are void.
    for (ParamDlg* page : m_pages) {
        if (page && page->previewRunning())
            page->stopPreview();
    }
    if (m_pDevice->upgradePage
        && std::find(m_pages.cbegin(), m_pages.cend(), m_pDevice->upgradePage) != m_pages.cend())
        m_pDevice->upgradePage = nullptr;
    // removeWidget takes the page out of the stack without deleting it, hence the delete. Index 0
    // is used each time because the remaining pages move up.
    while (m_pStack->count() > 0) {
        QWidget* page = m_pStack->widget(0);
        m_pStack->removeWidget(page);
        delete page; // inner pages of a holder go with it
    }
    // Cleared for all indexes and not just for the pages of the stack: inner pages that a holder
    // registered were deleted with it, and their entries would point to freed memory.
    m_pages.fill(nullptr);
    m_notBuilt.fill(1);
    m_loadPending.fill(1);
    for (int i = 0; i < RemoteConfigPageCount; ++i)
        paramTrackingState().setDirty(i, false);
    m_lastRefreshed = -1;
    // The new record, handle and count must be stored before openPage, because addPage hands them
    // to the page it builds.
    m_pContext->info = info;
    m_pContext->handle = handle;
    m_handle = handle;
    m_channelCount = channels;
    // The page in front is built again; with none in front, the page the dialog opens with.
    if (shown >= 0)
        openPage(shown);
    else if (m_deviceKind == 3 || (m_deviceKind == 0 && (infoByte(244) & 0x0F) == 1))
        openPage(IPCamera);
    else
        openPage(Live);
    m_pApplyButton->setEnabled(false);
    m_pApplyAllButton->setEnabled(false);
    // Written last, because opening the page puts its own load status into the label.
    m_pStatusLabel->setText(text(TextRecorderChanged).arg(channels));
    return true;
}

void RemoteSetWidget::retryRecorderChange()
{
    if (pageLoopOpen(this)) {
        // A modal window is open, perhaps a new one, so the count of passes without one starts
        // again.
        m_recorderChangeFreeOnce = false;
        return;
    }
    // The answer that closed the page's window may have come in this very pass of its loop, which
    // then returns to the page only after this pass: wait until the loop has gone, or for a
    // second pass without a modal window (a window shown modal without a loop of its own).
    const bool loopGone = QThread::currentThread()->loopLevel() < m_recorderChangeLoopLevel;
    // If level 3 was noted, a level of 2 lets the rebuild go ahead at once. At level 3 the first
    // free pass only sets the mark, and the next one, about 50 ms later, goes ahead.
    if (!loopGone && !m_recorderChangeFreeOnce) {
        m_recorderChangeFreeOnce = true;
        return;
    }
    m_recorderChangeRetry.stop();
    // Without a login nothing is done here; the next login compares the channel counts again by
    // itself.
    if (m_pDevice && m_pDevice->status() == DEV_LOGIN)
        deviceConnectStatus(true);
}

QString RemoteSetWidget::applyFailure(int result) const
{
    // The error code is shown only while the device is logged in. Otherwise the missing connection
    // is reported, whatever code the save returned.
    if (!m_pDevice || m_pDevice->status() != DEV_LOGIN)
        return text(TextNotConnected);
    return text(TextRefusedWithCode).arg(result);
}

void RemoteSetWidget::stopPreview()
{
    qCDebug(lcRemoteConfig) << "RemoteSetWidget::stopPreview()";
    const int always[] = { PrivacyZone, Motion, PEA, OSC };
    for (int index : always) {
        if (m_pages[size_t(index)] && m_pages[size_t(index)]->previewRunning())
            m_pages[size_t(index)]->stopPreview();
    }
    // On an older recorder the live page's preview is not touched here, just as showPage leaves it
    // out for that kind.
    if (m_deviceKind != 0) {
        for (int index : { int(Live), int(ImageControl) }) {
            if (m_pages[size_t(index)] && m_pages[size_t(index)]->previewRunning())
                m_pages[size_t(index)]->stopPreview();
        }
    }
}

void RemoteSetWidget::stopTests()
{
    // The cloud activation (321) runs on by itself: it is never stopped.
    static const std::pair<int, int> stopped[]
        = { { Email, RemoteTestEmail }, { DDNS, RemoteTestDdns }, { DDNS, RemoteTestDdnsId },
              { Cloud, RemoteTestEmail }, { FTP, RemoteTestFtp }, { Maintain, RemoteTestReboot } };
    // testPage gives null for a page that is not built or has no remote tests, so the table can
    // name pages that this device does not offer.
    for (const auto& [index, type] : stopped) {
        if (RemoteTestPage* page = testPage(index))
            page->stopRemoteTest(type);
    }
    // Pages with remote tests were dealt with through the table above; only the others get the
    // general call.
    for (ParamDlg* page : m_pages) {
        if (page && !dynamic_cast<RemoteTestPage*>(page))
            page->stopRunningTests();
    }
}

QPushButton* RemoteSetWidget::pageButton(int index) const
{
    return index >= 0 && index < RemoteConfigPageCount ? m_buttons[size_t(index)] : nullptr;
}

ParamDlg* RemoteSetWidget::page(int index) const
{
    return index >= 0 && index < RemoteConfigPageCount ? m_pages[size_t(index)] : nullptr;
}

bool RemoteSetWidget::isLoadPending(int index) const
{
    return index >= 0 && index < RemoteConfigPageCount && m_loadPending[size_t(index)];
}

int RemoteSetWidget::shownPageIndex() const
{
    // Answers -1 when nothing is in front or the widget in front is not registered. An inner page
    // of a holder is not in this stack, so the holder's own index is returned for it.
    QWidget* shown = m_pStack->currentWidget();
    for (int i = 0; i < RemoteConfigPageCount; ++i) {
        if (shown && m_pages[size_t(i)] == shown)
            return i;
    }
    return -1;
}

void RemoteSetWidget::setConfirmInterval(int milliseconds)
{
    // Used by the next Apply or Apply all; a save timer that is already running keeps its old
    // interval.
    m_confirmInterval = milliseconds;
}

// --- editing cycle -------------------------------------------------------------------------

void RemoteSetWidget::customEvent(QEvent* event)
{
    if (event->type() != ParamTracking::PageDirtyEventType) {
        Widget_DialogBase::customEvent(event);
        return;
    }
    m_pApplyButton->setEnabled(true);
    m_pApplyAllButton->setEnabled(true);
    // The same event is the cue to look for test outcomes. After a plain edit no outcome flag is
    // set, and the call changes nothing.
    showOutcomes();
}

void RemoteSetWidget::brush()
{
    const int index = shownPageIndex();
    if (index < 0)
        return;
    ParamDlg* page = m_pages[size_t(index)];
    m_pRefreshButton->setEnabled(false);
    // The preview is stopped only when another page was refreshed last; refreshing the same page
    // again leaves the preview running.
    if (index != m_lastRefreshed) {
        const bool previewPage = index == Motion || index == PrivacyZone || index == PEA || index == OSC
            || (m_deviceKind == 3 && (index == Live || index == ImageControl));
        if (previewPage)
            stopPreview();
        m_lastRefreshed = index;
    }
    int result = 0;
    // For the users page the tracking flag is left to the page's own load, and its user list is
    // connected again afterwards. For the other pages the flag is turned off during the load and
    // on after it.
    if (index == Users) {
        result = page->loadParams();
        afterUsersLoad(index);
    } else {
        paramTrackingState().tracking = 0;
        result = page->loadParams();
        paramTrackingState().tracking = 1;
    }
    m_pageTitle = page->title();
    if (result == 0) {
        // A successful refresh discards the page's unsent edits, as its controls now show what the
        // recorder holds.
        paramTrackingState().setDirty(index, false);
        m_loadPending[size_t(index)] = 0;
        m_pStatusLabel->setText(joined({ text(TextRefresh), m_pageTitle, text(TextDone) }));
        m_pApplyButton->setEnabled(false);
        // Apply all stays available while some other page still has unsent edits.
        if (!paramTrackingState().anyDirty())
            m_pApplyAllButton->setEnabled(false);
    } else {
        // After a failed refresh the page counts as not loaded, even if an earlier load had
        // worked, so Apply refuses it until a load succeeds.
        m_loadPending[size_t(index)] = 1;
        m_pStatusLabel->setText(joined({ text(TextRefresh), m_pageTitle, text(TextFailed) }));
    }
    m_pRefreshButton->setEnabled(true);
}

bool RemoteSetWidget::adminPasswordPasses(bool requireUsersShown)
{
    // True means that nothing stands in the way. The check concerns only the user admin, with
    // isKestrin on or with isPellundra on a kind 3 recorder. The single Apply also limits it to
    // the users page in front, while Apply all passes false because it asks only when that page
    // has edits.
    const bool strict = isKestrin() || (m_deviceKind == 3 && isPellundra());
    if (!strict || m_pContext->user != QLatin1String("admin"))
        return true;
    if (requireUsersShown && shownPageIndex() != Users)
        return true;
    const AdminPasswordCheck& check = adminPasswordCheck();
    // A registered check replaces the page's own verification. In both cases a users page that was
    // never built passes.
    if (check)
        return !m_pages[Users] || check(m_pages[Users]);
    UsersPage* users = usersPage();
    return !users || users->verifyCurrentPassword();
}

void RemoteSetWidget::paramSetSlot()
{
    const int index = shownPageIndex();
    if (index < 0)
        return;
    ParamDlg* page = m_pages[size_t(index)];
    // Both buttons go off first, and each check below that stops the save turns them on again.
    // After a successful send they stay off until saveTimeGet runs or a page reports a new edit.
    m_pApplyButton->setEnabled(false);
    m_pApplyAllButton->setEnabled(false);
    // True means refused here, the opposite sense of adminPasswordPasses below.
    if (index == Users && checkUserList(Users, usersPage())) {
        m_pApplyButton->setEnabled(true);
        m_pApplyAllButton->setEnabled(true);
        return;
    }
    if (!adminPasswordPasses(true)) {
        m_pApplyButton->setEnabled(true);
        m_pApplyAllButton->setEnabled(true);
        return;
    }
    if (!page->configurationAllowed()) {
        m_applyPending = false;
        m_pStatusLabel->setText(text(TextNoRight));
        m_pApplyButton->setEnabled(true);
        m_pApplyAllButton->setEnabled(true);
        return;
    }
    if (m_loadPending[size_t(index)]) {
        // Its records are not the recorder's: sending them would overwrite what it holds.
        m_applyPending = false;
        m_pageTitle = page->title();
        m_pStatusLabel->setText(text(TextNotAppliedUnloaded).arg(m_pageTitle));
        m_pApplyButton->setEnabled(true);
        m_pApplyAllButton->setEnabled(true);
        return;
    }
    m_saveResult = page->saveParams();
    m_pageTitle = page->title();
    if (m_saveResult == 0) {
        // Zero from saveParams does not clear the dirty byte yet. The page index is remembered,
        // and saveTimeGet clears the byte after the confirmation interval, while the status asks
        // the user to wait.
        m_applyPending = true;
        m_appliedPage = index;
        m_pStatusLabel->setText(text(TextApply) + QLatin1Char(' ') + m_pageTitle + QLatin1Char(' ')
            + text(TextSent) + QLatin1Char(',') + text(TextWait));
        m_saveTimer.start(m_confirmInterval);
    } else if (m_saveResult == -1) {
        m_applyPending = true;
    } else {
        m_applyPending = false;
        m_pApplyButton->setEnabled(true);
        m_pApplyAllButton->setEnabled(true);
        m_pStatusLabel->setText(joined({ text(TextApply), text(TextFailed), applyFailure(m_saveResult) }));
    }
}

void RemoteSetWidget::saveTimeGet()
{
    m_saveTimer.stop();
    // A second Apply that failed within the interval has cleared the flag; its failure text must
    // not be replaced by the message of success.
    if (!m_applyPending)
        return;
    // The operator may have moved to another page meanwhile: only the page that was sent is
    // known to be applied.
    paramTrackingState().setDirty(m_appliedPage, false);
    m_pApplyButton->setEnabled(paramTrackingState().isDirty(shownPageIndex()));
    m_pApplyAllButton->setEnabled(paramTrackingState().anyDirty());
    m_pStatusLabel->setText(joined({ text(TextApply), text(TextDone) }));
}

void RemoteSetWidget::allParamSetSlot()
{
    m_pApplyButton->setEnabled(false);
    m_pApplyAllButton->setEnabled(false);
    ParamTrackingState& state = paramTrackingState();
    // The rights are checked for every changed page before the first one is saved, so a refusal
    // here leaves nothing half sent.
    for (int i = 0; i < RemoteConfigPageCount; ++i) {
        if (state.isDirty(i) && m_pages[size_t(i)] && !m_pages[size_t(i)]->configurationAllowed()) {
            m_pStatusLabel->setText(text(TextNoRight));
            m_pApplyButton->setEnabled(true);
            m_pApplyAllButton->setEnabled(true);
            return;
        }
    }
    // The users page can ask questions and refuse, so it is settled before any page is sent. A
    // refusal stops the whole run, not just this page.
    if (state.isDirty(Users)) {
        if (checkUserList(Users, usersPage()) || !adminPasswordPasses(false)) {
            m_pApplyButton->setEnabled(true);
            m_pApplyAllButton->setEnabled(true);
            return;
        }
    }
    m_pStatusLabel->setText(text(TextApplyAll) + QLatin1Char(',') + text(TextWait));
    // Keeps the result of the last save that failed; a success after it does not reset the value.
    m_saveResult = 0;
    m_notApplied.clear();
    for (int i = 0; i < RemoteConfigPageCount; ++i) {
        if (!state.isDirty(i) || !m_pages[size_t(i)])
            continue;
        if (m_loadPending[size_t(i)]) {
            // Not loaded: it stays changed and unsent until a load succeeds.
            m_notApplied.append(m_pages[size_t(i)]->title());
            continue;
        }
        // A failed page does not stop the loop. If pages 3, 6 and 10 are changed and 6 returns 5,
        // then 3 and 10 become clean, 6 stays changed, and saveAllTimeGet reports the 5.
        const int result = m_pages[size_t(i)]->saveParams();
        if (result == 0)
            state.setDirty(i, false);
        else
            m_saveResult = result;
    }
    m_saveAllTimer.start(m_confirmInterval);
}

void RemoteSetWidget::saveAllTimeGet()
{
    m_saveAllTimer.stop();
    // The dirty bytes decide the outcome: a page that failed or was not loaded is still marked,
    // and one such page is enough for the failure text.
    if (!paramTrackingState().anyDirty()) {
        m_pStatusLabel->setText(joined({ text(TextApplyAll), text(TextDone) }));
        m_pApplyButton->setEnabled(false);
        m_pApplyAllButton->setEnabled(false);
    } else {
        QString failed = joined({ text(TextApplyAll), text(TextFailed) });
        // The result is 0 when pages were only skipped for not being loaded; the status then names
        // those pages without an error code.
        if (m_saveResult != 0)
            failed = joined({ failed, applyFailure(m_saveResult) });
        if (!m_notApplied.isEmpty())
            failed = joined(
                { failed, text(TextNotAppliedUnloaded).arg(m_notApplied.join(QStringLiteral(", "))) });
        m_pStatusLabel->setText(failed);
        m_pApplyButton->setEnabled(paramTrackingState().isDirty(shownPageIndex()));
        m_pApplyAllButton->setEnabled(true);
    }
}

UsersPage* RemoteSetWidget::usersPage() const
{
    // Null when the page is not built, and also when another kind of page, such as the
    // placeholder, stands in its place. Callers must test for it.
    return qobject_cast<UsersPage*>(m_pages[Users]);
}

void RemoteSetWidget::afterUsersLoad(int index)
{
    if (index != Users)
        return;
    // Runs after every attempt to load the users page, whether the load succeeded or not.
    if (UsersPage* users = usersPage())
        users->connectUserList();
}

bool RemoteSetWidget::checkUserList(int index, UsersPage* page)
{
    // Returns true when the save must not go on. The rules run in a fixed order, length first,
    // then the current password, the characters and the confirmation, and the first one broken
    // decides the message. Without a users page there is nothing to check.
    if (!page)
        return false;
    // A registered check takes the place of all the rules below, including the one that brings the
    // users page to the front.
    if (const UserListCheck& check = userListCheck())
        return check(this, index, page);
    ParamTrackingState& state = paramTrackingState();
    if (shownPageIndex() != Users && state.isDirty(Users)) {
        // Apply all from another page: the user sees the page that is refused.
        for (int i = 0; i < RemoteConfigPageCount; ++i) {
            if (QPushButton* button = m_buttons[size_t(i)]) {
                const QSignalBlocker blocker(button);
                button->setChecked(i == Users);
            }
        }
        m_pApplyButton->setEnabled(state.isDirty(Users));
        m_pStack->setCurrentWidget(page);
    }
    if (index != Users) {
        m_pStatusLabel->clear();
        return false;
    }

    const QString password = page->passwordEdit()->text();
    const QString confirmation = page->confirmEdit()->text();
    const QString current = page->currentPasswordEdit()->text();
    const QString name = page->userNameEdit()->text();
    const QComboBox* passwordSwitch = page->passwordSwitch();
    // A switch byte neither entry holds shows no entry; until the operator picks one, the account
    // goes back with that byte and its password as the recorder holds them.
    const bool switchKept = passwordSwitch->currentIndex() < 0 && ServedValue::keepsServed(passwordSwitch);
    // A password typed for such an account goes to the recorder as one in use: it is checked as
    // if the switch were on, and the byte still goes back as it came.
    const bool typedUnderKeptSwitch = switchKept && page->passwordTyped();
    const bool switchOn = passwordSwitch->currentIndex() == 1 || typedUnderKeptSwitch;
    const int length = int(password.size());
    const QString& user = m_pContext->user;
    const QString& userPassword = m_pContext->password;
    const bool galvo = m_pSettings && m_pSettings->isGalvo;
    // The length is 8 when byte 234 is 2, with isGalvo on, or for kind 3 with isPellundra;
    // otherwise it is 6. The number of the message is chosen to match.
    int required = (infoByte(234) == 2 || galvo) ? 8 : 6;
    if (m_deviceKind == 3 && isPellundra())
        required = 8;
    const bool strict = isKestrin() || (m_deviceKind == 3 && isPellundra());
    const int lengthText = required == 6 ? 649 : 1786;

    // On an older recorder the length must match exactly: with 6 required, both 5 and 7 characters
    // are refused. With isPellundra on, the next test asks only for at least 6.
    if (m_deviceKind == 0 && switchOn && !isPellundra() && length != required)
        return refuseUserList(page, lengthText);
    if (m_deviceKind == 0 && switchOn && isPellundra() && length < 6)
        return refuseUserList(page, lengthText);
    if (strict && switchOn && (length != required || password.isEmpty())) {
        if (isKestrin() || password.isEmpty())
            return refuseUserList(page, 1786);
        return false;
    }
    if (!strict && m_deviceKind == 3) {
        if (switchOn && password.isEmpty())
            return refuseUserList(page, 1772);
        if (name == QLatin1String("admin")) {
            // Changed as the page judges it: by the operator's pick, not by what the list shows.
            const bool switchChanged = ServedValue::choice(passwordSwitch) != page->firstPasswordSwitch();
            // An untouched password is the one the recorder holds, also where the edit shows less.
            const QString adminPassword = page->passwordTyped() ? password : page->shownPassword();
            // For the admin account, the current password must be right when the switch was
            // changed or when the new password differs from the one used to log in. If neither
            // changed, the current password may be left empty.
            if ((switchChanged && current != userPassword)
                || (userPassword != adminPassword && userPassword != current))
                return refuseUserList(page, 1781);
        }
        // A user other than admin must always enter the password of the login, whichever account
        // is being changed.
        if (user != QLatin1String("admin") && current != userPassword)
            return refuseUserList(page, 1781);
    }
    // The switch is kept and no password was typed, so the account goes back as it came. Only the
    // confirmation is compared, and the password fields are not emptied.
    if (switchKept && !typedUnderKeptSwitch) {
        if (confirmation != password)
            return refuseUserList(page, 652);
        m_pStatusLabel->clear();
        return false;
    }
    // With an empty password or the switch off, the account is saved without a password, so both
    // fields are emptied and the save goes on. A user other than admin with a non-empty password
    // on kind 3 is the exception and goes on to the character and confirmation checks.
    if ((password.isEmpty() || !switchOn)
        && !(m_deviceKind == 3 && !password.isEmpty() && user != QLatin1String("admin"))) {
        clearPasswords(page);
        page->passwordEdit()->setFocus();
        m_pStatusLabel->clear();
        return false;
    }
    if (!isIdentifierText(password))
        return refuseUserList(page, 651);
    if (confirmation != password)
        return refuseUserList(page, 652);
    m_pStatusLabel->clear();
    return false;
}

// Shows why the Users page may not be written and offers to turn its password off; true.
bool RemoteSetWidget::refuseUserList(UsersPage* page, int textNumber)
{
    auto* box = new Widget_ConfirmBox(text(textNumber));
    Dialog_Base shell(box, text(1623), nullptr);
    const int answer = shell.exec();
    if (answer == Yes) {
        // The operator's answer turns the password off: it is their pick of the entry.
        ServedValue::pick(page->passwordSwitch(), 0);
        m_pStatusLabel->clear();
        // Text 1781 concerns the current password, so the new password and its confirmation are
        // kept in that case.
        if (textNumber != 1781)
            clearPasswords(page);
        // Even after Yes this save is refused; the user applies again with the switch now at entry
        // 0.
        return true;
    }
    // The focus goes to the field the message is about: the confirmation for 652, the current
    // password for 1781, and the password itself for the rest.
    QLineEdit* atFault = page->passwordEdit();
    if (textNumber == 652)
        atFault = page->confirmEdit();
    else if (textNumber == 1781)
        atFault = page->currentPasswordEdit();
    atFault->setFocus();
    m_pStatusLabel->setText(text(790));
    return true;
}

bool RemoteSetWidget::isIdentifierText(const QString& value)
{
    // One ASCII letter, digit or underscore anywhere in the text is enough: "-a-" passes, while
    // "---" and an empty text do not.
    for (QChar c : value) {
        const ushort u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_')
            return true;
    }
    return false;
}

// --- page slots ----------------------------------------------------------------------------

void RemoteSetWidget::stackLiveWidgetInit()
{
    // Live and IPCamera are the two pages the dialog can open with, so their slots use
    // openStartPage, which hands over to showPage once the page has been built.
    openStartPage(Live);
}
void RemoteSetWidget::stackIPCameraWidgetInit()
{
    openStartPage(IPCamera);
}
void RemoteSetWidget::stackPrivacyZoneWidgetInit()
{
    openPage(PrivacyZone, 6);
}
void RemoteSetWidget::stackRecParaWidgetInit()
{
    openPage(RecPara);
}
void RemoteSetWidget::stackScheduleWidgetInit()
{
    openPage(Schedule);
}
void RemoteSetWidget::stackMainStreamWidgetInit()
{
    openPage(MainStream, 0);
}
void RemoteSetWidget::stackNetworkWidgetInit()
{
    openPage(Network);
}
void RemoteSetWidget::stackVideoStreamWidgetInit()
{
    openPage(VideoStream);
}
void RemoteSetWidget::stackSubStreamWidgetInit()
{
    openPage(SubStream, 1);
}
void RemoteSetWidget::stackMobileStreamWidgetInit()
{
    openPage(MobileStream, 2);
}
void RemoteSetWidget::stackEmail_And_EmailScheduleWidgetInit()
{
    openPage(Email);
}
void RemoteSetWidget::stackMobileWidgetInit()
{
    openPage(Mobile);
}
void RemoteSetWidget::stackDDNSWidgetInit()
{
    openPage(DDNS);
}
void RemoteSetWidget::stackRtspWidgetInit()
{
    openPage(RTSP);
}
void RemoteSetWidget::stackFtpWidgetInit()
{
    openPage(FTP);
}
void RemoteSetWidget::stackMotionWidgetInit()
{
    // Motion needs bits 7 and 8 on the same channel: capabilities of 0x180 are enough, 0x080 alone
    // are not.
    openPage(Motion, 7, 8);
}
void RemoteSetWidget::stackAlarmWidgetInit()
{
    openPage(Alarm);
}
void RemoteSetWidget::stackHDDWidgetInit()
{
    openPage(HDD);
}
void RemoteSetWidget::stackPIZWidgetInit()
{
    openPage(PIZ);
}
void RemoteSetWidget::stackCloudStorage_And_EmailWidgetInit()
{
    openPage(Cloud);
}
void RemoteSetWidget::stackGeneralWidgetInit()
{
    openPage(General);
}
void RemoteSetWidget::stackUsersWidgetInit()
{
    openPage(Users);
}
void RemoteSetWidget::stackInFoWidgetInit()
{
    openPage(InFo);
}
void RemoteSetWidget::stackSystemIDWidgetInit()
{
    openPage(SystemID);
}
void RemoteSetWidget::stackFirmwareUpdateWidgetInit()
{
    openPage(FirmwareUpdate);
}
void RemoteSetWidget::stackLoadDefaultWidgetInit()
{
    openPage(LoadDefault);
}
void RemoteSetWidget::stackEventsWidgetInit()
{
    openPage(Events);
}
void RemoteSetWidget::stackMaintainWidgetInit()
{
    openPage(Maintain);
}
void RemoteSetWidget::stackPEAWidgetInit()
{
    openPage(PEA);
}
void RemoteSetWidget::stackAVDWidgetInit()
{
    openPage(AVD);
}
void RemoteSetWidget::stackOSCWidgetInit()
{
    openPage(OSC);
}
void RemoteSetWidget::stackAnalysisScheduleWidgetInit()
{
    openPage(AnalysisSchedule);
}
void RemoteSetWidget::stackAutoWidgetInit()
{
    openPage(AutoUpgrade);
}
void RemoteSetWidget::stackImageControlWidgetInit()
{
    openPage(ImageControl, 11);
}
void RemoteSetWidget::stackLensShadeWidgetInit()
{
    openPage(LensSwitch);
}

// --- remote tests --------------------------------------------------------------------------

RemoteTestPage* RemoteSetWidget::testPage(int index) const
{
    // Null when the page is not built or is not a RemoteTestPage; the functions below use this as
    // their test for having nothing to do.
    return dynamic_cast<RemoteTestPage*>(page(index));
}

RemoteTestState* RemoteSetWidget::testState(int index, int testType) const
{
    RemoteTestPage* owner = testPage(index);
    return owner ? owner->remoteTestState(testType) : nullptr;
}

void RemoteSetWidget::connectTestButtons(ParamDlg* page, int index)
{
    // Called by addPage after initPage, so buttons that a page creates there can be found, and
    // once per built page, so a click starts one test only.
    auto* owner = dynamic_cast<RemoteTestPage*>(page);
    if (!owner)
        return;
    using Slot = void (RemoteSetWidget::*)();
    const auto hook = [this, owner](int testType, Slot slot) {
        // A page may lack the button for one of its tests; that test is then simply not connected.
        if (QAbstractButton* button = owner->remoteTestButton(testType))
            connect(button, &QAbstractButton::clicked, this, slot);
    };
    switch (index) {
    case Email:
        hook(RemoteTestEmail, &RemoteSetWidget::email_testing);
        break;
    case DDNS:
        hook(RemoteTestDdns, &RemoteSetWidget::DDNS_testing);
        hook(RemoteTestDdnsId, &RemoteSetWidget::DDNS_GetID);
        break;
    case Cloud:
        hook(RemoteTestCloudStorage, &RemoteSetWidget::OnBtnClickedButtonCloudActivate);
        hook(RemoteTestEmail, &RemoteSetWidget::OnBtnClickedButtonCloudEmailTest);
        break;
    case FTP:
        hook(RemoteTestFtp, &RemoteSetWidget::FTP_testing);
        break;
    case Maintain:
        hook(RemoteTestReboot, &RemoteSetWidget::Instant_Reboot);
        break;
    default:
        break;
    }
}

void RemoteSetWidget::runRemoteTest(int index, int testType, int testingText, int refusedText, int busyText)
{
    RemoteTestPage* owner = testPage(index);
    if (!owner)
        return;
    m_pStatusLabel->setText(text(testingText));
    const int result = owner->startRemoteTest(testType);
    RemoteTestState* state = owner->remoteTestState(testType);
    if (result == KVRemoteTestRefused || result == KVRemoteTestRefusedBusy) {
        const int shown = result == KVRemoteTestRefused ? refusedText : busyText;
        // A text number of 0, as DDNS_GetID passes for busy, leaves the testing text in the label.
        if (shown)
            m_pStatusLabel->setText(text(shown));
        // A refused test brings no outcome that would enable the page later, so that is done here,
        // and testAwaited is cleared so that showOutcomes does not wait for it.
        m_pages[size_t(index)]->setEnabled(true);
        if (state)
            state->testAwaited = 0;
    } else if (result == 0 && state) {
        // Nothing was started, so no outcome will come.
        state->testAwaited = 0;
    }
}

void RemoteSetWidget::email_testing()
{
    runRemoteTest(Email, RemoteTestEmail, TextTestingEmail, TextTestRefused, TextTestBusy);
}

void RemoteSetWidget::DDNS_testing()
{
    runRemoteTest(DDNS, RemoteTestDdns, TextTestingDdns, TextTestRefused, TextTestBusy);
}

void RemoteSetWidget::DDNS_GetID()
{
    runRemoteTest(DDNS, RemoteTestDdnsId, TextTestingDdnsId, TextDdnsIdNone, 0);
}

void RemoteSetWidget::OnBtnClickedButtonCloudActivate()
{
    runRemoteTest(Cloud, RemoteTestCloudStorage, TextTestingCloud, TextCloudRefused, TextTestBusy);
}

void RemoteSetWidget::OnBtnClickedButtonCloudEmailTest()
{
    runRemoteTest(Cloud, RemoteTestEmail, TextTestingEmail, TextTestRefused, TextTestBusy);
}

void RemoteSetWidget::FTP_testing()
{
    runRemoteTest(FTP, RemoteTestFtp, TextTestingFtp, TextTestRefused, TextTestBusy);
}

void RemoteSetWidget::Instant_Reboot()
{
    RemoteTestPage* owner = testPage(Maintain);
    if (!owner)
        return;
    // A reboot can also come back as cancelled, result 2, for which runRemoteTest has no text;
    // that is why this slot sorts the results itself.
    const int result = owner->startRemoteTest(RemoteTestReboot);
    m_pStatusLabel->setText(text(TextRebooting));
    RemoteTestState* state = owner->remoteTestState(RemoteTestReboot);
    // A 0 left here after the tests below stands for a reboot under way.
    int shown = 0;
    if (result == KVRemoteTestRefused)
        shown = TextRebootRefused;
    else if (result == 0)
        shown = TextRebootNotStarted;
    else if (result == 2)
        shown = TextRebootCancelled;
    if (!shown)
        return; // running: the outcome follows
    m_pStatusLabel->setText(text(shown));
    m_pages[Maintain]->setEnabled(true);
    // Refused, not started or cancelled: no outcome will come.
    if (state)
        state->testAwaited = 0;
}

const RemoteTestState* RemoteSetWidget::outcomeToShow(int index, int testType)
{
    // A null result leaves the caller nothing to show: either the page has no such test, or the
    // outcome was empty and the label already says so.
    const RemoteTestState* state = testState(index, testType);
    if (!state)
        return nullptr;
    if (state->outcome.isEmpty()) {
        m_pStatusLabel->setText(text(TextNoOutcome));
        return nullptr;
    }
    return state;
}

void RemoteSetWidget::showOutcomes()
{
    const int shown = shownPageIndex();
    struct Check
    {
        int index;
        int type;
        void (RemoteSetWidget::*slot)();
    };
    static const Check checks[] = { { Email, RemoteTestEmail, &RemoteSetWidget::email_testStatus },
        { DDNS, RemoteTestDdns, &RemoteSetWidget::DDNS_testStatus },
        { DDNS, RemoteTestDdnsId, &RemoteSetWidget::DDNS_GetIDStatus },
        { Cloud, RemoteTestCloudStorage, &RemoteSetWidget::CloudActivateStatus },
        { Cloud, RemoteTestEmail, &RemoteSetWidget::CloudEmailStatus },
        { FTP, RemoteTestFtp, &RemoteSetWidget::FTP_testStatus },
        { Maintain, RemoteTestReboot, &RemoteSetWidget::InstantReboot_Status } };
    for (const Check& check : checks) {
        // An outcome for a page that is not in front keeps its flags and is shown at the next
        // event that finds the page in front.
        if (check.index != shown)
            continue;
        RemoteTestState* state = testState(check.index, check.type);
        if (!state || !state->testAwaited || !state->outcomeArrived)
            continue;
        // Both flags are cleared before the slot runs, so each outcome is shown once and later
        // edits on the page do not bring it back.
        state->testAwaited = 0;
        state->outcomeArrived = 0;
        (this->*check.slot)();
    }
}

void RemoteSetWidget::showEmailOutcome(int index)
{
    const RemoteTestState* state = outcomeToShow(index, RemoteTestEmail);
    if (!state)
        return;
    // When bit 0 of byte 232 is set, the outcome's code selects a text of the client; otherwise
    // the text that came with the outcome is shown as it is.
    if (infoByte(ByteMailCodes) & 0x01)
        m_pStatusLabel->setText(text(emailOutcomeText(state->outcome.code)));
    else
        m_pStatusLabel->setText(state->outcome.text);
    m_pages[index]->setEnabled(true);
}

void RemoteSetWidget::email_testStatus()
{
    showEmailOutcome(Email);
}

void RemoteSetWidget::CloudEmailStatus()
{
    showEmailOutcome(Cloud);
}

void RemoteSetWidget::DDNS_testStatus()
{
    const RemoteTestState* state = outcomeToShow(DDNS, RemoteTestDdns);
    if (!state)
        return;
    m_pStatusLabel->setText(text(ddnsOutcomeText(state->outcome.code)));
    m_pages[DDNS]->setEnabled(true);
}

void RemoteSetWidget::DDNS_GetIDStatus()
{
    const RemoteTestState* state = outcomeToShow(DDNS, RemoteTestDdnsId);
    if (!state)
        return;
    // Only code -1 is reported as no ID; any other code counts as one received.
    m_pStatusLabel->setText(text(state->outcome.code == -1 ? TextDdnsIdNone : TextDdnsIdGot));
}

void RemoteSetWidget::CloudActivateStatus()
{
    const RemoteTestState* state = outcomeToShow(Cloud, RemoteTestCloudStorage);
    if (!state)
        return;
    const int code = state->outcome.code;
    qCDebug(lcRemoteConfig) << "nErrorCode" << code;
    if (code == 0) {
        // The recorder names the page where the operator finishes the activation; only web
        // addresses that name a server are opened.
        const QUrl address(state->outcome.text, QUrl::StrictMode);
        // Strict parsing makes a malformed address invalid instead of repairing it, so such a text
        // ends up in the branch that only displays it.
        if (address.isValid() && !address.host().isEmpty()
            && (address.scheme() == QLatin1String("https") || address.scheme() == QLatin1String("http"))) {
            QDesktopServices::openUrl(address);
        } else {
            // Anything else is only shown for the operator to read.
            m_pStatusLabel->setText(state->outcome.text);
            m_pages[Cloud]->setEnabled(true);
            return;
        }
    }
    // Code 0 comes here too once the address has been handed to the desktop, and then shows text
    // 1696.
    m_pStatusLabel->setText(text(cloudOutcomeText(code)));
    m_pages[Cloud]->setEnabled(true);
}

void RemoteSetWidget::FTP_testStatus()
{
    const RemoteTestState* state = outcomeToShow(FTP, RemoteTestFtp);
    if (!state)
        return;
    const int code = state->outcome.code;
    // Newer recorders send a text that is shown directly. For older ones codes 0 to 6 select texts
    // 1746 to 1752, and any other code leaves the label unchanged.
    if (m_deviceKind != 0)
        m_pStatusLabel->setText(state->outcome.text);
    else if (code >= 0 && code <= 6)
        m_pStatusLabel->setText(text(TextFtpFirst + code));
    m_pages[FTP]->setEnabled(true);
}

void RemoteSetWidget::InstantReboot_Status()
{
    // The outcome's content is not displayed; when it is not empty it only makes the page usable
    // again, and the label keeps its text.
    if (outcomeToShow(Maintain, RemoteTestReboot))
        m_pages[Maintain]->setEnabled(true);
}
