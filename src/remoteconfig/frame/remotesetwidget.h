#pragma once

#include "remoteconfig/frame/paramdlg.h"
#include "remoteconfig/frame/paramtracking.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "widgets/widget_dialogbase.h"

#include <QPointer>
#include <QTimer>

#include <array>
#include <functional>

class KVAppSettings;
#include "devices/kvdevice.h"
class ListTreeWidget;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class RemoteTestPage;
struct RemoteTestState;
class UsersPage;

// Body of the remote configuration dialog: the category list with the page buttons on the
// left, the page stack on the right and the status line with Refresh, Apply all and Apply at
// the bottom. Pages are built on their button's first click and live until the dialog goes;
// which exist depends on the device's kind and capability bytes, read once at opening.
class RemoteSetWidget : public Widget_DialogBase
{
    Q_OBJECT

public:
    // Builds the page of an index; pages that no build provides yet get a placeholder.
    using PageFactory = std::function<ParamDlg*(RemoteSetWidget* frame)>;
    static void setPageFactory(int index, PageFactory factory);
    static PageFactory pageFactory(int index);
    // The checks the Users page runs before it is written (true = refused, nothing is sent)
    // and the current-password verification of the "admin" account (true = passed).
    using UserListCheck = std::function<bool(RemoteSetWidget* frame, int index, ParamDlg* page)>;
    using AdminPasswordCheck = std::function<bool(ParamDlg* usersPage)>;
    static void setUserListCheck(UserListCheck check);
    static void setAdminPasswordCheck(AdminPasswordCheck check);

    // The text number of a page button (0 for none; page 34 uses a literal text).
    static int pageTextNumber(int index);

    explicit RemoteSetWidget(QWidget* parent = nullptr);
    ~RemoteSetWidget() override;

    // Takes the device, its connection and its information record; false when the record
    // could not be read (the dialog is then not offered).
    bool setDevice(KVDevice* device);
    KVDevice* device() const { return m_pDevice; }
    void buildPageList();
    // Opens the first page: IPCamera on kind 3 and on kind 0 with IP-channel value 1, else Live.
    void openFirstPage();

    void addPage(ParamDlg* page, int index);
    void showPage(int index);
    bool checkChannelCapability(int index, int bitA, int bitB);
    void stopPreview();
    void stopTests();
    bool checkUserList(int index, UsersPage* page);
    static bool isIdentifierText(const QString& text);

    // The two confirmation waits (2000 ms); tests shorten them.
    void setConfirmInterval(int milliseconds);

    RemoteDeviceContext* context() const { return m_pContext; }
    int deviceKind() const { return m_deviceKind; }
    int channelCount() const { return m_channelCount; }
    QPushButton* pageButton(int index) const;
    ParamDlg* page(int index) const;
    bool isLoadPending(int index) const;
    int shownPageIndex() const;
    ListTreeWidget* listTree() const { return m_pListTree; }
    QLabel* statusLabel() const { return m_pStatusLabel; }
    QPushButton* refreshButton() const { return m_pRefreshButton; }
    QPushButton* applyButton() const { return m_pApplyButton; }
    QPushButton* applyAllButton() const { return m_pApplyAllButton; }
    QStackedWidget* pageStack() const { return m_pStack; }

public Q_SLOTS:
    void stackLiveWidgetInit();
    void stackIPCameraWidgetInit();
    void stackPrivacyZoneWidgetInit();
    void stackRecParaWidgetInit();
    void stackScheduleWidgetInit();
    void stackMainStreamWidgetInit();
    void stackNetworkWidgetInit();
    void stackVideoStreamWidgetInit();
    void stackSubStreamWidgetInit();
    void stackMobileStreamWidgetInit();
    void stackEmail_And_EmailScheduleWidgetInit();
    void stackMobileWidgetInit();
    void stackDDNSWidgetInit();
    void stackRtspWidgetInit();
    void stackFtpWidgetInit();
    void stackMotionWidgetInit();
    void stackAlarmWidgetInit();
    void stackHDDWidgetInit();
    void stackPIZWidgetInit();
    void stackCloudStorage_And_EmailWidgetInit();
    void stackGeneralWidgetInit();
    void stackUsersWidgetInit();
    void stackInFoWidgetInit();
    void stackSystemIDWidgetInit();
    void stackFirmwareUpdateWidgetInit();
    void stackLoadDefaultWidgetInit();
    void stackEventsWidgetInit();
    void stackMaintainWidgetInit();
    void stackPEAWidgetInit();
    void stackAVDWidgetInit();
    void stackOSCWidgetInit();
    void stackAnalysisScheduleWidgetInit();
    void stackAutoWidgetInit();
    void stackImageControlWidgetInit();
    void stackLensShadeWidgetInit();

    void pressListButton();
    void deviceConnectStatus(bool loggedIn);
    void brush();
    void paramSetSlot();
    void allParamSetSlot();
    void saveTimeGet();
    void saveAllTimeGet();

    // Remote tests: each starts its page's test and shows how the start went.
    void email_testing();
    void DDNS_testing();
    void DDNS_GetID();
    void OnBtnClickedButtonCloudActivate();
    void OnBtnClickedButtonCloudEmailTest();
    void FTP_testing();
    void Instant_Reboot();
    // The outcomes, shown when their page is shown and some page reports a change.
    void email_testStatus();
    void DDNS_testStatus();
    void DDNS_GetIDStatus();
    void CloudActivateStatus();
    void CloudEmailStatus();
    void FTP_testStatus();
    void InstantReboot_Status();

protected:
    void customEvent(QEvent* event) override;

private:
    void openPage(int index, int bitA = -1, int bitB = -1);
    void openStartPage(int index);
    ParamDlg* createPage(int index);
    void addListButton(int category, int index);
    void hidePageButton(int index);
    void openCategory(int category);
    void setLoadStatus(int result, int index);
    // After a login: when the recorder now has another channel count, every page is built and
    // loaded again for it and the operator is told; true when that happened or was put off
    // because a page is inside a question or dialog of its own.
    bool followRecorderChange();
    void retryRecorderChange();
    // Why a save that returned `result` was not applied, for the status line.
    QString applyFailure(int result) const;
    void applyKestrinTexts();
    bool adminPasswordPasses(bool requireUsersShown);
    bool isKestrin() const;
    bool isPellundra() const;
    UsersPage* usersPage() const;
    // The Users page hooks its account list up again after every load.
    void afterUsersLoad(int index);
    bool refuseUserList(UsersPage* page, int textNumber);
    int infoByte(int offset) const;
    RemoteTestPage* testPage(int index) const;
    RemoteTestState* testState(int index, int testType) const;
    void connectTestButtons(ParamDlg* page, int index);
    void runRemoteTest(int index, int testType, int testingText, int refusedText, int busyText);
    // The outcome to show, or null when it is empty (text 656 is shown, the page stays as it is).
    const RemoteTestState* outcomeToShow(int index, int testType);
    // Shows the outcome of a mail test started from the page and enables the page again.
    void showEmailOutcome(int index);
    void showOutcomes();

    KVAppSettings* m_pSettings = nullptr;
    int m_loadResult = 1;
    bool m_applyPending = false;
    int m_appliedPage = -1;
    int m_saveResult = 0;
    QString m_pageTitle;
    // Titles of the changed pages the last Apply all left unsent because their load had failed.
    QStringList m_notApplied;
    int m_lastRefreshed = -1;
    QTimer m_saveTimer;
    QTimer m_saveAllTimer;
    // Looks again for a recorder change that was put off while a page's loop ran.
    QTimer m_recorderChangeRetry;
    int m_recorderChangeLoopLevel = 0; // the loop level when it was put off
    bool m_recorderChangeFreeOnce = false; // no modal window at the previous look
    int m_confirmInterval = 2000;
    QScrollArea* m_pListArea = nullptr;
    ListTreeWidget* m_pListTree = nullptr;
    QStackedWidget* m_pStack = nullptr;
    QWidget* m_pBottomBar = nullptr;
    std::array<QPushButton*, RemoteConfigPageCount> m_buttons {};
    std::array<ParamDlg*, RemoteConfigPageCount> m_pages {};
    std::array<quint8, RemoteConfigPageCount> m_loadPending {};
    std::array<quint8, RemoteConfigPageCount> m_notBuilt {};
    QPointer<KVDevice> m_pDevice;
    QLabel* m_pStatusLabel = nullptr;
    QPushButton* m_pRefreshButton = nullptr;
    QPushButton* m_pApplyButton = nullptr;
    QPushButton* m_pApplyAllButton = nullptr;
    KVAdapterHandle m_handle = nullptr;
    RemoteDeviceContext* m_pContext = nullptr;
    int m_deviceKind = 0;
    int m_channelCount = 0;
    bool m_infoRead = false;
};
