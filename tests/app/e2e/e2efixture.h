#pragma once

// What every end-to-end suite shares: a virtual X display of its own for the whole run, a new
// user's HOME for every case, the built program started on that display and driven with xdotool,
// and the readings the cases make of its windows, database and files.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <functional>
#include <memory>

class QSettings;
class QSqlQuery;

namespace e2e {

// The bound of a wait for a state the program reaches, from what it takes on a quiet machine: a
// busy one (a build beside the suite, the sanitizers) slows the program several times over. A
// wait ends as soon as its state is there, so only a failure takes the whole bound.
constexpr int patience(int milliseconds)
{
    return milliseconds * 4;
}

// Bounding box of everything that is not the display's empty background.
QRect paintedArea(const QImage& screen);
// The folder the program lies in, laid out as the build leaves it.
QString programFolder();
// Text number n of a language file: its n-th "string" element.
QString languageText(const QString& file, int number);
// The English wording the built program shows for a text number.
QString englishText(int number);

struct FleetRecorder
{
    QString name;
    QString address;
    int port = 0;
    int channels = 0;
};

// The simulated recorders of the fleet file laid out beside the program.
QList<FleetRecorder> fleetRecorders();
// Stores `recorder` as device 1 under `name`, logged in as "admin" with `password`.
bool insertRecorder(
    QSqlQuery& query, const FleetRecorder& recorder, const QString& name, const QString& password);
// Stores `recorder` as device 1, "front shop", with the demo fleet's administrator login.
bool insertFrontShop(QSqlQuery& query, const FleetRecorder& recorder);
// Stores `recorder` as insertRecorder() does, on a connection of its own to the database file.
bool storeRecorder(
    const QString& databasePath, const FleetRecorder& recorder, const QString& name, const QString& password);

QString xdotool();
// Runs a helper and returns what it printed; empty when it failed.
QString output(const QString& program, const QStringList& arguments);
// Visible top-level windows whose name is exactly this one.
QStringList windowsNamed(const QString& name);
// The children of the root window from the top of the stack down (as xwininfo lists them).
QStringList stackingOrder();
// The width of a window as the X server has it; 0 when unknown.
int windowWidth(const QString& window);
// xdotool prints decimal window ids, xwininfo hexadecimal ones.
QString hexId(const QString& decimal);

// Moves the pointer to a point of a window (its own coordinates) and clicks there.
bool clickIn(const QString& window, int x, int y, int count = 1);
QImage screenNow();
// The settings file read afresh, as the next start reads it.
QVariant storedSetting(const QString& path, const QString& key);
// A part of a window as it looks now (window coordinates).
QImage windowPart(const QString& window, const QRect& part);
// Waits, bounded, until a part of a window no longer looks as it did.
bool waitForChange(const QString& window, const QRect& part, const QImage& before, int timeout = 15000);
// Pixels of a picture dark enough to be text or lines on the light forms of the program.
int darkPixels(const QImage& image);
// Waits for a visible window with this title; its id, or empty.
QString waitForNamed(const QString& title, int timeout = 15000);
// Waits, bounded, until a part of a window holds text or lines: it has been painted.
bool waitForDrawn(const QString& window, const QRect& part, int timeout = 15000);
// The same on any ground, the dark bars included: something in the part stands out from its
// most common colour.
bool waitForMarked(const QString& window, const QRect& part, int timeout = 15000);
// The ids of the visible top-level windows.
QStringList visibleWindows();
// Clicks `button` at a point of a window and waits, bounded, for a window that did not show
// before: the menu or the list the click opened. Its id, or empty.
QString clickForPopup(const QString& window, const QPoint& at, int button = 1);
// Opens the list at a point of a window, moves its choice with `keys` ("Up", "Down" ...) and
// takes it with Return; true once the list closed again.
bool chooseInList(const QString& window, const QPoint& at, const QStringList& keys);
// Opens a line of a tree by its arrow (window coordinates; lines 18 pixels apart): waits until
// the line below shows what it held and the tree, which opens animated, has come to rest.
bool openTreeLine(const QString& window, const QPoint& arrow);
// A part of a window once it holds still: the same in two looks a fifth of a second apart (what
// the pointer's last move lit is drawn); null when it kept changing.
QImage settledPart(const QString& window, const QRect& part, int timeout = 5000);
// Moves the pointer over a point of a window, clicks there and waits, bounded, until the part
// `watched` of the window no longer looks as it did with the pointer over the point: what the
// click changed, not the hover.
bool clickAndWaitForChange(
    const QString& window, const QPoint& at, const QRect& watched, int timeout = 15000);

// Writes a layout file whose main window has a tab for each page kind of `viewTypes`, the last
// one current, as a previous run leaves it.
void writeLayout(const QString& path, const QList<int>& viewTypes);
// A layout file that opens the control panel and, as the current tab, one more page.
void writeLayout(const QString& path, int viewType);
// The tiles of a page written into a layout, inside its view_status entry: a live view playing
// `channels` (group channel ids) from its first tile, which is selected; none when empty.
void writeTiles(QSettings& layout, const QList<qint64>& channels);
// Where writeLiveLayout() puts the main window on the display.
inline constexpr QRect kLiveMainWindow(40, 16, 1024, 768);
// A layout file whose main window holds the control panel and, in front, a live view of
// `channels`.
void writeLiveLayout(const QString& path, const QList<qint64>& channels);
// The page kinds of the main window's tabs as the layout file holds them.
QList<int> savedViewTypes(const QString& path);

// The fleet file beside the program with every recorder raising a short motion alarm on its
// first channel every second, as the stand-in's schedules allow; empty when it is not there.
QByteArray alarmingFleet();
// The same with only the recorder at `address` raising the alarm; the others raise none.
QByteArray alarmingFleet(const QString& address);

// The record the simulated recorder keeps for a parameter ("<id>/<item>"), from the data folder
// under HOME of the first recorder that stored one; empty when none was set.
QByteArray storedParameter(const QString& home, const QString& key);
qint32 recordWord(const QByteArray& record, int offset);
// Pixels of a picture that stand out from its most common colour (text, icons, lines).
int markedPixels(const QImage& image);
// Distinct colours of a picture, counted up to a bound: a live picture has many, an empty
// window a handful.
int colourCount(const QImage& image, int bound = 400);

// The main window's tab strip, which gains a tab for every page opened.
inline constexpr QRect kTabStrip(170, 34, 490, 38);
// The titles of the main window's menu bar, where a user clicks them (window coordinates).
inline constexpr QPoint kControlMenu(90, 8);
inline constexpr QPoint kViewMenu(141, 8);
inline constexpr QPoint kToolsMenu(188, 8);
inline constexpr int kDeviceView = 6;
// Where the device page has its Remote configuration button (main window coordinates).
inline constexpr QRect kRemoteButtonArea(483, 82, 172, 25);
// The configuration dialog's list of categories and pages (dialog coordinates).
inline constexpr QRect kNavigationList(2, 32, 152, 600);
// The device page's list, where the stored recorders are (main window coordinates).
inline constexpr QRect kDeviceRows(8, 137, 600, 18);
// The State cell of the device page's first row, whose icon lights green while it is logged in.
inline constexpr QRect kFirstDeviceState(8, 137, 68, 18);
// The configuration dialog's bottom bar (dialog coordinates): its status line, and Apply.
inline constexpr QRect kStatusLine(160, 625, 300, 24);
inline constexpr QPoint kApplyButton(793, 637);
// The Apply button as a whole: drawn enabled once the page differs from what the recorder sent.
inline constexpr QRect kApplyArea(736, 628, 114, 19);
inline constexpr QPoint kAlarmApplyButton(793, 637);

// Where the main window (1024 x 768) shows the e-map page's parts, from the control panel's
// button on: the bar's Add, and with a map open its View and Edit buttons; in the add dialog
// (below its 30-pixel title bar) the name and picture fields and OK; the channel tree's rows
// (18 pixels high) of the group, the first recorder and its first channel.
inline constexpr QPoint kEmapPanelButton(462, 290);
inline constexpr QPoint kEmapAddButton(476, 715);
inline constexpr QPoint kEmapViewButton(50, 714);
inline constexpr QPoint kEmapEditButton(136, 714);
inline constexpr QPoint kAddDialogName(250, 125);
inline constexpr QPoint kAddDialogPicture(230, 160);
inline constexpr QPoint kAddDialogOk(328, 255);
inline constexpr QPoint kTreeGroup(89, 82);
inline constexpr QPoint kTreeRecorder(96, 100);
inline constexpr QPoint kTreeFirstChannel(117, 118);

// The program's message format when a case reads its output: every message starts with its
// type ("debug", "info", "warning", "critical", "fatal") and "| ".
inline constexpr char kMarkedMessages[] = "%{type}| %{category}: %{message}";
// The lines of a run's output, printed with kMarkedMessages, that are below a warning: debug and
// info messages, and lines printed past the message handler. A message's further lines count
// as that message.
QStringList linesBelowWarning(const QByteArray& printed);

// What a program started with separate channels writes to its error channel, gathered as it
// comes and passed on to the test's own error output, so that a case can wait for a line the
// program logs.
class ProgramLog
{
public:
    explicit ProgramLog(QProcess& program);
    ~ProgramLog();

    // The lines so far that hold `text`.
    QStringList linesWith(const QString& text) const;
    // Waits, bounded, for a line holding `text` after the first `skip` such lines.
    bool waitForLine(const QString& text, int timeout, int skip = 0) const;
    // Everything gathered so far.
    QByteArray text() const;

private:
    void readMore() const;

    QProcess& m_program;
    mutable QByteArray m_text;
    QMetaObject::Connection m_connection;
};

// Starts the suite's own virtual display, runs `run` (QTest::qExec on the suite's object) with
// the display as the application's, and stops the display again.
int runOnOwnDisplay(int argc, char** argv, const std::function<int(int, char**)>& run);

} // namespace e2e

// The base of every end-to-end suite: each case is a new user with a HOME of its own.
class E2EFixture : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

protected:
    // `loggingRules`, when given, become the program's QT_LOGGING_RULES for this start;
    // `markMessages` prints every message of the program in the kMarkedMessages format.
    void startProgram(QProcess& program, const QString& executable = QStringLiteral(KV_PROGRAM),
        QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel,
        const QString& loggingRules = QString(), bool markMessages = false);
    QImage waitForWindow(QProcess& program, const QSize& atLeast);
    void stopProgram(QProcess& program);
    bool send(const QStringList& arguments) const;
    void registerSuperUser(QProcess& program);
    void prepareUserFiles();
    void seedAutoLoginSuperUser();
    // The run command's set-up of a new user's HOME: the demo fleet's recorders in one group.
    bool runDemoTool();
    // Waits for the program's main window and gives it the focus; its window id, or empty.
    QString showMainWindow(QProcess& program);
    // The first demo recorder stored as "front shop", the super user logged in automatically and
    // the device page opened by the saved layout.
    bool seedFrontShopOnDevicePage();
    // Selects "front shop" on the device page once the page lists it and waits until it logs in
    // (the remote configuration button turns enabled).
    bool selectFrontShop(const QString& mainWindow);
    // Waits for the started program's main window on the page seedFrontShopOnDevicePage()
    // prepared and selects "front shop"; the main window's id once the recorder logged in, or empty.
    QString reachFrontShop(QProcess& program);
    // Starts the program and reaches "front shop" as above.
    QString startOnFrontShop(QProcess& program, const QString& executable = QStringLiteral(KV_PROGRAM));
    // The same with the case's own program (caseProgram()), which stops when the case ends.
    QString startOnFrontShop();
    // The program a case started with startOnFrontShop(); not running before.
    QProcess& caseProgram();
    // Recorder `index` of the demo fleet stored as "front shop" with its administrator's
    // `password`, the super user logged in automatically and the device page opened by the saved
    // layout; false when the fleet has no such recorder or it was not stored.
    bool seedRecorderOnDevicePage(int index, const QString& password);
    // Waits for the remote configuration dialog until it shows its list and, in the status line,
    // how its opening page loaded; its window id, or empty.
    QString waitForConfigurationDialog();
    // Opens the remote configuration dialog with the device page's button and waits for it as
    // above; its window id, or empty.
    QString openRemoteConfiguration(const QString& mainWindow);
    // Clicks through the dialog's navigation list: every category of `path` waits until the list
    // opened or closed, the last point, a page, until the status line says the page loaded.
    bool openConfigurationPage(const QString& dialog, const QList<QPoint>& path);
    // Opens a category of the navigation list (or closes an open one).
    bool openConfigurationCategory(const QString& dialog, const QPoint& category);
    // Both of the above; the dialog's window id, or empty.
    QString openRemoteConfigurationPage(const QString& mainWindow, const QList<QPoint>& path);
    // Clicks what applies the shown page (Apply, or a control that applies at once) at `button`
    // and waits until the status line says the page was sent; what the status line shows then,
    // or a null picture when it did not change.
    QImage applyWith(const QString& dialog, const QPoint& button);
    // Waits until the status line no longer shows `sent`: the dialog took the apply as done.
    bool waitForApplyConfirmed(const QString& dialog, const QImage& sent);
    // Applies the shown page with `button` and waits, bounded, for each step in turn: the status
    // line says the page was sent, `kept` finds what the simulated recorder stored, the dialog
    // confirms the apply. Empty once all came; else the step that did not.
    QString applyUntilKept(const QString& dialog, const QPoint& button, const std::function<bool()>& kept);
    // The record the simulated recorder keeps for a parameter ("<id>/<item>") in this case's HOME.
    QByteArray storedRecord(const QString& key) const;
    // Whether that record is there with `size` bytes.
    bool recordKept(const QString& key, int size) const;
    // Escape in the remote configuration dialog; true once it has gone.
    bool closeConfiguration(const QString& dialog);
    // Opens the main window's alarm lists with the button at the right end of the alarm bar and
    // waits, bounded, until their first rows hold alarms; false when they stayed empty.
    bool openAlarmListsWithRows(const QString& mainWindow);
    // The demo fleet's firmware recorder offers its upgrade in a window of its own once it logs
    // in, over whatever the case works on: waits for that offer, closes it and gives the main
    // window the focus again; false when it did not show.
    bool closeFirmwareOffer(const QString& mainWindow);
    // In the LAN search window `search`: selects the first recorder found and takes it with Add
    // Selected, again while the search is still filling the list, until the add dialog called
    // `addTitle` shows (`shot`, when given, is taken once the first row was first chosen). That
    // dialog's id, with the focus, or empty.
    QString takeFirstFoundRecorder(
        const QString& search, const QString& addTitle, const QString& shot = QString());
    // Types a recorder's name, user and password into the focused add dialog, field after field
    // from the name field, which has the focus.
    bool typeRecorderEntry(const QString& name, const QString& user, const QString& password);
    // Escape in `window`; true once no window is called `title` any more.
    bool closeWithEscape(const QString& window, const QString& title, int timeout = 10000);
    // Chooses `path` in the program's open file dialog called `title`: types it into the name
    // field, which has the focus, and takes it with Return; true once the dialog has gone.
    bool chooseFileIn(const QString& title, const QString& path);
    // Drags with the left button held from one point of a window to another in `steps` moves.
    bool dragIn(const QString& window, const QPoint& from, const QPoint& to, int steps, int pause);
    // A local record strategy recording all day, started for `channels`, and the one folder
    // recordings are saved below; false when the strategy was not stored.
    bool seedAllDayRecording(
        const QString& name, int streamType, const QStringList& channels, const QString& saveRoot);
    // The alarming fleet (every recorder raises motion on its first channel) written into HOME;
    // its path, or empty.
    QString writeAlarmingFleet();
    // The same with only the recorder at `address` raising alarms.
    QString writeAlarmingFleet(const QString& address);
    // Clicks the close button at the right end of the main window's title bar; the exit
    // question's window id once exactly one shows, or empty.
    QString askToClose(const QString& mainWindow);
    // Closes the client from the title bar's close button of `window` and answers yes.
    void closeWithYes(QProcess& program, const QString& window);
    bool typeText(const QString& text) const;
    // Clicks a text field of a window, selects what it holds and types `text` over it; true once
    // the field's line no longer looks as it did with its old text selected: the typing arrived.
    bool replaceText(const QString& window, const QPoint& field, const QString& text);
    bool key(const QString& keys) const;
    QProcessEnvironment userEnvironment() const;
    QString settingsPath() const;
    // The main window's saved layout.
    QString layoutPath() const;
    QString databasePath() const;
    // Kept where KV_SHOTS_DIR names, for whoever wants to look; not kept without it.
    void saveScreenshot(const QImage& image, const QString& name);
    int systemLogRows() const;
    QStringList superUsers() const;
    // Runs one query on the test's own connection to the program's database; every row's
    // columns joined by "|".
    QStringList rows(const QString& statement) const;

    std::unique_ptr<QTemporaryDir> m_home;

private:
    std::unique_ptr<QProcess> m_caseProgram;
};

// The main of a suite: its own display around QTest::qExec on a `TestObject`.
#define KV_E2E_MAIN(TestObject)                                                                              \
    int main(int argc, char** argv)                                                                          \
    {                                                                                                        \
        return e2e::runOnOwnDisplay(argc, argv, [](int count, char** arguments) {                            \
            TestObject test;                                                                                 \
            return QTest::qExec(&test, count, arguments);                                                    \
        });                                                                                                  \
    }
