/*
 * Runs the updater and its prompt end to end against a real FTP server on the loopback address,
 * and checks the version, file name and percent helpers with tables of values. An end-to-end test
 * writes a release below the served folder, starts the updater through the prompt and waits for
 * the signal that closes the run. The updater works in its own thread, so its signals are relayed
 * into the test thread before they are recorded. Settings, served folder and temporary folder are
 * shared by the tests: init() restores the settings before a test, and cleanup() destroys the
 * window and empties the temporary folder after it.
 */
#include "app/cappupdate.h"
#include "app/cappupdateprogress.h"
#include "app/cappupdateprompt.h"
#include "app/kvstartup.h"
#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "kvtestsupport.h"
#include "widgets/dialog_base.h"
#include "widgets/model_msghelper.h"
#include "widgets/widget_confirmbox.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Both sides take the login from these constants: the server on its command line, the updater
// through the settings. The login fails if one side gets another value, which the "login refused"
// row uses.
constexpr auto kUser = "tovrelik";
constexpr auto kPassword = "Rk3#vq9Lm2xZ";

// The local FTP server of the tests (Debian's python3 with its pyftpdlib), serving a folder
// to one user on 127.0.0.1.
class FtpServer
{
public:
    // Returns true only after the script has printed its port as the first line of its output, so
    // port() is usable from then on. A process that does not start within 10 s, 30 s without
    // output or a first line that is no number gives false. A rate of 0 leaves the last argument
    // out.
    bool start(const QString& root, int bytesPerSecond = 0)
    {
        QStringList arguments { QStringLiteral(KV_FTP_SERVER_SCRIPT), root, QLatin1String(kUser),
            QLatin1String(kPassword) };
        if (bytesPerSecond > 0)
            arguments << QString::number(bytesPerSecond);
        // Keeps error output out of the channel that is read below, where the first line has to be
        // the port.
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(QStringLiteral("/usr/bin/python3"), arguments);
        if (!m_process.waitForStarted(10000))
            return false;
        // Output can arrive in pieces, so this waits for a full line and not just for the first
        // bytes.
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(30000))
                return false;
        }
        bool ok = false;
        m_port = quint16(m_process.readLine().trimmed().toUInt(&ok));
        return ok && m_port != 0;
    }

    // Closing the write channel gives the script an end of file on its standard input and five
    // seconds to leave by itself; after that it is killed. The last wait reaps the process before
    // QProcess is destroyed.
    ~FtpServer()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    quint16 port() const { return m_port; }

private:
    QProcess m_process;
    // 0 means that no port is known yet, which start() counts as a failure.
    quint16 m_port = 0;
};

// Answers the update's question as soon as it shows, as a user would.
class QuestionAnswerer : public QObject
{
public:
    // Polls every 10 ms because the moment of the question depends on the updater's thread. The
    // timer fires in whichever event loop the test is spinning, be it QSignalSpy::wait() or a
    // QTRY_ macro.
    explicit QuestionAnswerer(bool yes)
        : m_yes(yes)
    {
        connect(&m_timer, &QTimer::timeout, this, &QuestionAnswerer::look);
        m_timer.start(10);
    }

    // Counts answers given, not just whether one was given. A question still visible after its
    // answer would be counted again at the next tick, so comparing with 1 also catches that.
    int answers = 0;

private:
    void look()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* shell = qobject_cast<Dialog_Base*>(widget);
            // The progress dialog can be a Dialog_Base too, so the body decides: only a visible
            // shell around a Widget_ConfirmBox is answered.
            auto* question = shell && shell->isVisible()
                ? qobject_cast<Widget_ConfirmBox*>(shell->bodyWidget())
                : nullptr;
            if (!question)
                continue;
            ++answers;
            if (m_yes)
                question->yesRequest();
            else
                question->cancelRequest();
        }
    }

    bool m_yes;
    QTimer m_timer;
};

// The updater's signals hop into the test thread before the spies see them.
class Relay : public QObject
{
    Q_OBJECT

public:
    // The connections are automatic, so Qt picks the kind at each emission. A signal emitted in
    // the updater's thread is queued to the thread that created the relay, and the spies are then
    // written and read in that one thread.
    explicit Relay(CAppUpdate* updater)
    {
        connect(updater, &CAppUpdate::updateCommandRequest, this, &Relay::command);
        connect(updater, &CAppUpdate::downloadAppFinishRequest, this, &Relay::finished);
        connect(updater, &CAppUpdate::updateEndedRequest, this, &Relay::ended);
    }

Q_SIGNALS:
    // The tests expect -1 for the offer and 1 to 100 for download progress.
    void command(int code);
    void finished(const QString& path);
    // Carries a CAppUpdate outcome as an int. A successful download reports through finished() and
    // leaves this one silent, so a test waits for one or the other.
    void ended(int outcome);
};

// One update check as the main window runs it: the updater with its prompt on the given window,
// and spies on what the updater says. start() hands the updater to the prompt.
struct UpdateRun
{
    // Members are initialised in the order of their declaration, so the updater must stay declared
    // before the relay, and the relay before the spies that watch it.
    explicit UpdateRun(QWidget* window)
        : updater(new CAppUpdate)
        , relay(updater)
        , commands(&relay, &Relay::command)
        , finished(&relay, &Relay::finished)
        , ended(&relay, &Relay::ended)
        , prompt(new CAppUpdatePrompt(window))
    {
    }

    // Anything to be set on the updater, such as setSizeLimits(), comes before this call.
    // Afterwards the updater works in another thread and its lifetime is no longer the test's to
    // manage.
    bool start() { return prompt->start(updater); }

    CAppUpdate* updater;
    Relay relay;
    QSignalSpy commands;
    QSignalSpy finished;
    QSignalSpy ended;
    CAppUpdatePrompt* prompt;
};

// Tells writeRelease() whether to store the installer's true SHA-256, an altered one or none at
// all.
enum class Hash { Right, Wrong, Missing };

// The content is the same on every run but does not repeat every 256 bytes, because i / 251 shifts
// the pattern: byte 0 is 0, while byte 256 is (1792 + 1) & 0xff = 1. A lost, doubled or swapped
// block therefore shows when the download is compared.
QByteArray installerBytes(int size)
{
    QByteArray bytes;
    bytes.reserve(size);
    for (int i = 0; i < size; ++i)
        bytes.append(char((i * 7 + i / 251) & 0xff));
    return bytes;
}

// The prompt hears the updater through queued calls posted in the same emission as the relay's;
// this delivers those already posted, so that what the prompt did not do can be checked. The
// updater's thread may post the prompt's call a moment after the relay's, so what the prompt does
// is waited for (QTRY_*), never checked straight after this.
void letPromptCatchUp(CAppUpdatePrompt* prompt)
{
    // Restricted to the prompt and to MetaCall events, so other receivers and deferred deletions
    // stay pending.
    QCoreApplication::sendPostedEvents(prompt, QEvent::MetaCall);
}

// Looks for the text anywhere within a label, so a path is found inside a longer sentence. Notes
// appear through queued calls, hence the callers that expect one wrap this in QTRY_VERIFY.
bool noteShows(const QString& text)
{
    for (QWidget* note : KvTest::visibleNotes()) {
        for (const QLabel* label : note->findChildren<QLabel*>()) {
            if (label->text().contains(text))
                return true;
        }
    }
    return false;
}

} // namespace

// Lets the enum travel through a test data column and QFETCH. The macro has to stand at global
// scope, after the enum and outside the unnamed namespace.
Q_DECLARE_METATYPE(Hash)

class tst_CAppUpdate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void versionsCompareAsNumbers_data();
    void versionsCompareAsNumbers();
    void onlyPlainFileNamesAreTaken_data();
    void onlyPlainFileNamesAreTaken();
    void percentStaysWithinRange_data();
    void percentStaysWithinRange();

    void newerVersionIsDownloadedVerifiedAndShown();
    void noNewerVersionOffersNothing_data();
    void noNewerVersionOffersNothing();
    void failuresAreToldAndLeaveNothing_data();
    void failuresAreToldAndLeaveNothing();
    void oversizedFilesAreRefusedAndLeaveNothing_data();
    void oversizedFilesAreRefusedAndLeaveNothing();
    void declinedOfferDownloadsNothing();
    void unconfiguredCheckStaysSilent_data();
    void unconfiguredCheckStaysSilent();
    void cancelDuringDownloadRemovesPartialFile();
    void closingWindowStopsRunningDownload();
    void progressBodyCancelEndsDialog();

private:
    void writeRelease(const QString& version, const QString& appName, Hash hash, bool withInstaller = true,
        bool withConfig = true);
    void writeLocalConfig();
    void useServer(quint16 port, const QString& password = QLatin1String(kPassword));
    // Starts the server at a limited rate and points the updater at it.
    bool useSlowServer(FtpServer* slow, int bytesPerSecond);
    QStringList leftInTemp() const;

    // Released explicitly in cleanupTestCase(), ahead of the language it was created after.
    std::unique_ptr<Model_ServiceLocator> m_locator;
    KVAppSettings* m_settings = nullptr;
    // The folder the servers hand out. Being declared before m_server, it is destroyed after it,
    // so the server process has ended when its folder is removed.
    QTemporaryDir m_root;
    QTemporaryDir m_temp;
    FtpServer m_server;
    // Filled once and then used three ways: written as the release's installer, hashed for its
    // configuration and compared with the downloaded file.
    QByteArray m_installer;
    // The prompt's window. Destroying it takes the prompt along and stops a download that is still
    // running.
    std::unique_ptr<QWidget> m_window;
};

void tst_CAppUpdate::initTestCase()
{
    QVERIFY(m_root.isValid());
    QVERIFY(m_temp.isValid());
    // Downloads go below the temporary folder; the test's own shows what stays there.
    qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
    // Without this check a temporary path that ignored TMPDIR would make the "nothing left" tests
    // look into a folder that is empty anyway, and pass.
    QCOMPARE(QDir::tempPath(), QDir(m_temp.path()).absolutePath());

    m_settings = KvTest::setUpClient();
    QVERIFY(m_settings);
    KVLanguage::create(KVLanguage::builtInPath());
    Model_MsgHelper::registerService();
    m_locator = std::make_unique<Model_ServiceLocator>();
    m_locator->createLoginServices();
    QVERIFY(m_server.start(m_root.path()));
    // 196608 bytes take about 3 s at 64 KiB per second and about 12 s at 16 KiB per second. That
    // leaves time to see progress or cancel, yet a full download fits the 30 s wait.
    m_installer = installerBytes(192 * 1024);
}

// Undoes initTestCase() in reverse: the services go before the language.
void tst_CAppUpdate::cleanupTestCase()
{
    m_locator.reset();
    KVLanguage::release();
}

// Qt Test calls this before every test function and again before every data row, so a row may
// change or delete any of these settings without affecting the next.
void tst_CAppUpdate::init()
{
    // A successful update fills this, and the failure tests require it to be empty.
    m_settings->installerUrl.clear();
    m_settings->version = QStringLiteral("1.9.0");
    writeLocalConfig();
    useServer(m_server.port());
    m_window = std::make_unique<QWidget>();
}

void tst_CAppUpdate::cleanup()
{
    // The window goes first because its prompt may still have an updater writing below the
    // temporary folder, which is emptied next.
    m_window.reset();
    // Left-over notes would break the next test that expects no visible note.
    qDeleteAll(KvTest::visibleNotes());
    // This removes the temporary folder itself too. It is created again under the same path, since
    // TMPDIR and m_temp keep pointing there.
    QDir(m_temp.path()).removeRecursively();
    QDir().mkpath(m_temp.path());
}

// Replaces the whole release, so nothing from an earlier row remains on the server. A failed check
// in here marks the test as failed but returns only from this helper; the calling test goes on.
void tst_CAppUpdate::writeRelease(
    const QString& version, const QString& appName, Hash hash, bool withInstaller, bool withConfig)
{
    QDir release(m_root.path() + QStringLiteral("/Orvik/Windows"));
    release.removeRecursively();
    QVERIFY(release.mkpath(QStringLiteral(".")));
    if (withConfig) {
        QSettings config(release.filePath(QStringLiteral("OrvikUpdateCfg.ini")), QSettings::IniFormat);
        config.setValue(QStringLiteral("Version_Info/version"), version);
        config.setValue(QStringLiteral("Version_Info/app_file_name"), appName);
        config.setValue(QStringLiteral("Version_Info/ini_file_name"), QStringLiteral("OrvikUpdateCfg.ini"));
        config.setValue(QStringLiteral("Version_Info/server_path"), QStringLiteral("Orvik"));
        QByteArray sha = QCryptographicHash::hash(m_installer, QCryptographicHash::Sha256).toHex();
        // Changes the first hex digit only: a '0' becomes '1' and anything else becomes '0'. The
        // value keeps the length and alphabet of a SHA-256, so it can fail only by not matching.
        if (hash == Hash::Wrong)
            sha[0] = sha.at(0) == '0' ? '1' : '0';
        // Stored in upper case although toHex() gives lower case, so the successful download also
        // shows that letter case does not matter. For Missing the key is left out, not written
        // empty.
        if (hash != Hash::Missing)
            config.setValue(
                QStringLiteral("Version_Info/app_file_sha256"), QString::fromLatin1(sha).toUpper());
        // Writes the file now, as the server reads it from disk, and makes status() tell of a
        // failed write.
        config.sync();
        QCOMPARE(config.status(), QSettings::NoError);
    }
    // For a name such as "../escaped.run" no installer is written, otherwise the test itself would
    // create a file outside the release folder.
    if (withInstaller && CAppUpdate::isPlainFileName(appName)) {
        QFile installer(release.filePath(appName));
        QVERIFY(installer.open(QIODevice::WriteOnly));
        QCOMPARE(installer.write(m_installer), qint64(m_installer.size()));
    }
}

// Writes the client's own configuration, which names version 1.9.0 like the settings do. It is
// rebuilt for every row because one test deletes it.
void tst_CAppUpdate::writeLocalConfig()
{
    QSettings local(KVStartUp::updateConfigPath(m_settings->fileName()), QSettings::IniFormat);
    local.clear();
    local.setValue(QStringLiteral("Version_Info/version"), QStringLiteral("1.9.0"));
    local.setValue(QStringLiteral("Version_Info/app_file_name"), QStringLiteral("Orvik.run"));
    local.setValue(QStringLiteral("Version_Info/ini_file_name"), QStringLiteral("OrvikUpdateCfg.ini"));
    local.setValue(QStringLiteral("Version_Info/server_path"), QStringLiteral("Orvik"));
    local.sync();
    QCOMPARE(local.status(), QSettings::NoError);
}

// Only port and password vary. A test calls this again after init() to replace the shared server
// with another one.
void tst_CAppUpdate::useServer(quint16 port, const QString& password)
{
    KVAppSettings::setValue(QStringLiteral("update/server"), QStringLiteral("127.0.0.1"));
    KVAppSettings::setValue(QStringLiteral("update/port"), port);
    KVAppSettings::setValue(QStringLiteral("update/user"), QLatin1String(kUser));
    KVAppSettings::setValue(QStringLiteral("update/password"), password);
}

// The slow server hands out the same folder as the shared one, so writeRelease() may run before or
// after this call. On failure the settings keep pointing at the shared server.
bool tst_CAppUpdate::useSlowServer(FtpServer* slow, int bytesPerSecond)
{
    if (!slow->start(m_root.path(), bytesPerSecond))
        return false;
    useServer(slow->port());
    return true;
}

// Lists folders and hidden entries as well as files, so even an emptied private download folder
// counts as something left behind.
QStringList tst_CAppUpdate::leftInTemp() const
{
    QStringList files;
    QDirIterator it(
        m_temp.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QFileInfo(it.next()).absoluteFilePath();
    return files;
}

void tst_CAppUpdate::versionsCompareAsNumbers_data()
{
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("newer");

    // As text "1.10.0" sorts before "1.9.0"; as numbers the middle parts are 10 and 9, so the
    // server is newer.
    QTest::newRow("two digits beat one") << "1.9.0"
                                         << "1.10.0" << true;
    QTest::newRow("one digit below two") << "1.10.0"
                                         << "1.9.0" << false;
    QTest::newRow("smaller middle part decides") << "1.2.0"
                                                 << "1.1.5" << false;
    QTest::newRow("larger last part") << "1.2.0"
                                      << "1.2.1" << true;
    QTest::newRow("equal") << "1.0.0"
                           << "1.0.0" << false;
    QTest::newRow("longer server") << "1.0"
                                   << "1.0.1" << true;
    // A part missing on one side counts as 0, so 1.0 and 1.0.0 are equal and nothing is offered.
    QTest::newRow("longer server, zero part") << "1.0"
                                              << "1.0.0" << false;
    QTest::newRow("longer local") << "1.0.1"
                                  << "1.0" << false;
    QTest::newRow("leading zeros") << "1.09.0"
                                   << "1.10.0" << true;
    QTest::newRow("major") << "1.99.99"
                           << "2" << true;
    // One malformed part spoils the whole server version. This and the next three rows, with an
    // empty part, an empty text and a sign, must all give "not newer" and not a guess.
    QTest::newRow("server not a number") << "1.0.0"
                                         << "1.x.0" << false;
    QTest::newRow("server empty part") << "1.0.0"
                                       << "1..1" << false;
    QTest::newRow("server empty") << "1.0.0"
                                  << "" << false;
    QTest::newRow("server signed") << "1.0.0"
                                   << "1.+1.0" << false;
    // A local version that cannot be read never leads to an offer, however high the server's is.
    QTest::newRow("local not a number") << "dev"
                                        << "9.0.0" << false;
}

void tst_CAppUpdate::versionsCompareAsNumbers()
{
    QFETCH(QString, local);
    QFETCH(QString, server);
    QFETCH(bool, newer);
    QCOMPARE(CAppUpdate::isServerVersionNewer(local, server), newer);
}

void tst_CAppUpdate::onlyPlainFileNamesAreTaken_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("taken");

    QTest::newRow("plain") << "Orvik.run" << true;
    QTest::newRow("spaces and dots") << "Orvik setup 1.10.exe" << true;
    // Two dots are refused only as the whole name, not within a longer one.
    QTest::newRow("dots inside") << "a..b" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("parent") << ".." << false;
    QTest::newRow("climbs") << "../Orvik.run" << false;
    QTest::newRow("absolute") << "/etc/passwd" << false;
    QTest::newRow("folder") << "Windows/Orvik.run" << false;
    // A backslash is an ordinary character in Linux file names but separates folders on Windows,
    // so it is refused everywhere.
    QTest::newRow("backslash") << "..\\Orvik.exe" << false;
    // The explicit length of 3 matters: without it the conversion would stop at the nul and test
    // the plain name "a".
    QTest::newRow("nul") << QString::fromUtf16(u"a\u0000b", 3) << false;
}

void tst_CAppUpdate::onlyPlainFileNamesAreTaken()
{
    QFETCH(QString, name);
    QFETCH(bool, taken);
    QCOMPARE(CAppUpdate::isPlainFileName(name), taken);
}

void tst_CAppUpdate::percentStaysWithinRange_data()
{
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("percent");

    QTest::newRow("half") << qint64(50) << qint64(100) << 50;
    // 200 / 3 is 66.67, and the fraction is dropped, so 100 appears only when everything has
    // arrived.
    QTest::newRow("truncated") << qint64(2) << qint64(3) << 66;
    QTest::newRow("complete") << qint64(7) << qint64(7) << 100;
    // A size that is unknown (-1) or 0 gives 0 percent and no division.
    QTest::newRow("unknown size") << qint64(50) << qint64(-1) << 0;
    QTest::newRow("zero size") << qint64(50) << qint64(0) << 0;
    QTest::newRow("more than size") << qint64(150) << qint64(100) << 100;
    QTest::newRow("negative done") << qint64(-5) << qint64(100) << 0;
    // Multiplying done by 100 as qint64 would overflow here. Exact truncation would give 49, as
    // 2^62 - 1 is just under half of 2^63 - 1; in double both round to powers of two, which gives
    // the expected 50.
    QTest::newRow("huge") << std::numeric_limits<qint64>::max() / 2 << std::numeric_limits<qint64>::max()
                          << 50;
}

void tst_CAppUpdate::percentStaysWithinRange()
{
    QFETCH(qint64, done);
    QFETCH(qint64, total);
    QFETCH(int, percent);
    QCOMPARE(CAppUpdate::percentOf(done, total), percent);
}

void tst_CAppUpdate::newerVersionIsDownloadedVerifiedAndShown()
{
    FtpServer slow;
    QVERIFY(useSlowServer(&slow, 64 * 1024));
    writeRelease(QStringLiteral("1.10.0"), QStringLiteral("Orvik.run"), Hash::Right);

    QuestionAnswerer yes(true);
    UpdateRun run(m_window.get());
    QSignalSpy answers(run.prompt, &CAppUpdatePrompt::updateOrNotRequest);
    QVERIFY(run.start());

    // The progress shows in the dialog while the download runs.
    QTRY_VERIFY_WITH_TIMEOUT(run.prompt->progressDialog(), 20000);
    auto* body = qobject_cast<CAppUpdateProgress*>(run.prompt->progressDialog()->bodyWidget());
    QVERIFY(body);
    // The dialog is asked for first, so body is not touched once the dialog is gone. The wait thus
    // ends in either case, and the next line tells whether progress was really seen.
    QTRY_VERIFY_WITH_TIMEOUT(!run.prompt->progressDialog() || body->progress() > 0, 20000);
    QVERIFY(run.prompt->progressDialog());

    // wait() sees only signals that arrive after it starts. The limited rate makes sure the
    // download is still running at this point.
    QVERIFY(run.finished.wait(30000));
    letPromptCatchUp(run.prompt);
    QCOMPARE(yes.answers, 1);
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers.at(0).at(0).toBool(), true);
    QVERIFY(run.ended.isEmpty());
    QTRY_VERIFY(!run.prompt->progressDialog());

    // The offer first, then percentages that only grow and end complete.
    QVERIFY(run.commands.size() >= 2);
    QCOMPARE(run.commands.at(0).at(0).toInt(), -1);
    // Starting at 0 with a strict comparison means that neither 0 nor a repeated value may be
    // reported. One percent of the installer is about 1966 bytes, so small chunks often fall
    // within the same percent.
    int last = 0;
    for (int i = 1; i < run.commands.size(); ++i) {
        const int percent = run.commands.at(i).at(0).toInt();
        QVERIFY2(percent > last && percent <= 100, qPrintable(QString::number(percent)));
        last = percent;
    }
    QCOMPARE(last, 100);

    // The verified installer lies in a private folder below the temporary folder.
    const QString path = run.finished.at(0).at(0).toString();
    const QFileInfo file(path);
    QCOMPARE(file.fileName(), QStringLiteral("Orvik.run"));
    // The parent of the file is the private folder, and the parent of that folder must be the
    // temporary folder itself.
    QCOMPARE(QFileInfo(file.absolutePath()).absolutePath(), QDir(m_temp.path()).absolutePath());
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Masks out the owner's bits; what remains for group and others has to be empty, for the
    // folder here and for the file next.
    QCOMPARE(QFileInfo(file.absolutePath()).permissions() & others, QFileDevice::Permissions());
    QCOMPARE(file.permissions() & others, QFileDevice::Permissions());
    QFile installer(path);
    QVERIFY(installer.open(QIODevice::ReadOnly));
    QCOMPARE(installer.readAll(), m_installer);
    QStringList left = leftInTemp();
    left.sort();
    // The folder's path is a prefix of the file's, so it sorts first. An exact match also shows
    // that the downloaded configuration was not left behind.
    QCOMPARE(left, (QStringList { file.absolutePath(), file.absoluteFilePath() }));

    // The user is told where the file lies; the exit shows its folder and runs nothing.
    QTRY_VERIFY(noteShows(QDir::toNativeSeparators(path)));
    QCOMPARE(m_settings->installerUrl, QUrl::fromLocalFile(file.absolutePath()).toString());
}

void tst_CAppUpdate::noNewerVersionOffersNothing_data()
{
    QTest::addColumn<QString>("serverVersion");

    QTest::newRow("same") << "1.9.0";
    // If the suffix were ignored this would count as newer than 1.9.0, but the last part "0-rc" is
    // no number.
    QTest::newRow("not a number") << "1.10.0-rc";
    QTest::newRow("older") << "1.8.12";
}

void tst_CAppUpdate::noNewerVersionOffersNothing()
{
    QFETCH(QString, serverVersion);
    writeRelease(serverVersion, QStringLiteral("Orvik.run"), Hash::Right);

    // Present although no question is expected: a wrong offer is then counted by answers.
    QuestionAnswerer yes(true);
    UpdateRun run(m_window.get());
    QVERIFY(run.start());

    QVERIFY(run.ended.wait(20000));
    letPromptCatchUp(run.prompt);
    QCOMPARE(run.ended.at(0).at(0).toInt(), int(CAppUpdate::UpToDate));
    QVERIFY(run.commands.isEmpty());
    QCOMPARE(yes.answers, 0);
    QVERIFY(KvTest::visibleNotes().isEmpty());
    QCOMPARE(leftInTemp(), QStringList());
    QVERIFY(m_settings->installerUrl.isEmpty());
}

// The text column holds the language id of the note the user must see. The offered column marks
// where the failure strikes: false for one found before the question, true for one that shows only
// after the user has agreed to download.
void tst_CAppUpdate::failuresAreToldAndLeaveNothing_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("serverRuns");
    QTest::addColumn<bool>("withConfig");
    QTest::addColumn<bool>("withInstaller");
    QTest::addColumn<QString>("appName");
    QTest::addColumn<Hash>("hash");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("text");
    QTest::addColumn<bool>("offered");

    const QString password = QLatin1String(kPassword);
    const QString app = QStringLiteral("Orvik.run");
    QTest::newRow("login refused") << "wrong-pass" << true << true << true << app << Hash::Right
                                   << int(CAppUpdate::LoginFailed) << 2672 << false;
    QTest::newRow("no server") << password << false << true << true << app << Hash::Right
                               << int(CAppUpdate::ConnectFailed) << 2671 << false;
    QTest::newRow("configuration missing") << password << true << false << true << app << Hash::Right
                                           << int(CAppUpdate::FileMissing) << 2673 << false;
    QTest::newRow("installer missing") << password << true << true << false << app << Hash::Right
                                       << int(CAppUpdate::FileMissing) << 2673 << true;
    QTest::newRow("wrong hash") << password << true << true << true << app << Hash::Wrong
                                << int(CAppUpdate::NotVerified) << 2675 << true;
    QTest::newRow("no hash") << password << true << true << true << app << Hash::Missing
                             << int(CAppUpdate::NotVerified) << 2675 << true;
    // The name comes from the server's configuration and is checked before the offer, so the user
    // is never asked about such a release.
    QTest::newRow("name climbs out") << password << true << true << true << "../escaped.run" << Hash::Right
                                     << int(CAppUpdate::UnsafeName) << 2676 << false;
    QTest::newRow("name with folder") << password << true << true << true << "sub/escaped.run" << Hash::Right
                                      << int(CAppUpdate::UnsafeName) << 2676 << false;
}

void tst_CAppUpdate::failuresAreToldAndLeaveNothing()
{
    QFETCH(QString, password);
    QFETCH(bool, serverRuns);
    QFETCH(bool, withConfig);
    QFETCH(bool, withInstaller);
    QFETCH(QString, appName);
    QFETCH(Hash, hash);
    QFETCH(int, outcome);
    QFETCH(int, text);
    QFETCH(bool, offered);

    writeRelease(QStringLiteral("2.0.0"), appName, hash, withInstaller, withConfig);
    quint16 port = m_server.port();
    if (!serverRuns) {
        // Listening without a port makes the system pick a free one. The socket closes at the end
        // of this block, so the number belongs to a port where nothing answers.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        port = closed.serverPort();
    }
    useServer(port, password);

    QuestionAnswerer yes(true);
    UpdateRun run(m_window.get());
    QVERIFY(run.start());

    QVERIFY(run.ended.wait(30000));
    letPromptCatchUp(run.prompt);
    QCOMPARE(run.ended.at(0).at(0).toInt(), outcome);
    QCOMPARE(yes.answers, offered ? 1 : 0);
    // An offer shows as -1 in the first command; the emptiness test comes first because at(0)
    // needs an element.
    QCOMPARE(!run.commands.isEmpty() && run.commands.at(0).at(0).toInt() == -1, offered);
    QVERIFY(run.finished.isEmpty());
    QTRY_VERIFY(noteShows(KVLanguage::text(text)));
    QTRY_VERIFY(!run.prompt->progressDialog());
    // No partial or refused file stays, here or one folder up.
    QCOMPARE(leftInTemp(), QStringList());
    // leftInTemp() sees only what lies below the temporary folder, so a file that climbed above it
    // needs its own check.
    QVERIFY(!QFile::exists(QDir(m_temp.path()).absoluteFilePath(QStringLiteral("../escaped.run"))));
    QVERIFY(m_settings->installerUrl.isEmpty());
}

void tst_CAppUpdate::oversizedFilesAreRefusedAndLeaveNothing_data()
{
    QTest::addColumn<bool>("configuration");
    QTest::addColumn<bool>("offered");
    QTest::newRow("configuration past its limit") << true << false;
    QTest::newRow("installer past its limit") << false << true;
}

void tst_CAppUpdate::oversizedFilesAreRefusedAndLeaveNothing()
{
    QFETCH(bool, configuration);
    QFETCH(bool, offered);
    writeRelease(QStringLiteral("2.0.0"), QStringLiteral("Orvik.run"), Hash::Right);
    if (configuration) {
        // A configuration that goes on past the limit with lines nobody reads.
        QFile config(m_root.path() + QStringLiteral("/Orvik/Windows/OrvikUpdateCfg.ini"));
        QVERIFY(config.open(QIODevice::Append));
        // A line starting with a semicolon is a comment in an INI file, so the version and names
        // stay readable and only the size is wrong. Each line has 2 + 98 + 1 = 101 bytes.
        const QByteArray filler = "; " + QByteArray(98, 'x') + "\n";
        // Counts only the added lines, so the file passes the limit whatever it held before. It is
        // closed at the end of the block and so is fully on disk before the run starts.
        for (qint64 written = 0; written <= CAppUpdate::kConfigSizeLimit; written += filler.size())
            QCOMPARE(config.write(filler), qint64(filler.size()));
    }

    QuestionAnswerer yes(true);
    UpdateRun run(m_window.get());
    // The installer (192 KiB) is past a limit lowered for the test.
    if (!configuration)
        run.updater->setSizeLimits(CAppUpdate::kConfigSizeLimit, 64 * 1024);
    QVERIFY(run.start());

    QVERIFY(run.ended.wait(30000));
    letPromptCatchUp(run.prompt);
    QCOMPARE(run.ended.at(0).at(0).toInt(), int(CAppUpdate::TooLarge));
    QCOMPARE(yes.answers, offered ? 1 : 0);
    QVERIFY(run.finished.isEmpty());
    QTRY_VERIFY(noteShows(KVLanguage::text(9786)));
    QTRY_VERIFY(!run.prompt->progressDialog());
    // Nothing of the refused file stays to be read or run.
    QCOMPARE(leftInTemp(), QStringList());
    QVERIFY(m_settings->installerUrl.isEmpty());
}

void tst_CAppUpdate::declinedOfferDownloadsNothing()
{
    writeRelease(QStringLiteral("1.10.0"), QStringLiteral("Orvik.run"), Hash::Right);

    QuestionAnswerer no(false);
    UpdateRun run(m_window.get());
    QSignalSpy answers(run.prompt, &CAppUpdatePrompt::updateOrNotRequest);
    QVERIFY(run.start());

    QVERIFY(run.ended.wait(20000));
    letPromptCatchUp(run.prompt);
    QCOMPARE(run.ended.at(0).at(0).toInt(), int(CAppUpdate::Declined));
    QCOMPARE(no.answers, 1);
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers.at(0).at(0).toBool(), false);
    // The one command is the offer itself; a percentage would mean that a download had begun.
    QCOMPARE(run.commands.size(), 1);
    QTRY_VERIFY(!run.prompt->progressDialog());
    QVERIFY(KvTest::visibleNotes().isEmpty());
    QCOMPARE(leftInTemp(), QStringList());
}

void tst_CAppUpdate::unconfiguredCheckStaysSilent_data()
{
    QTest::addColumn<bool>("withServer");
    QTest::addColumn<bool>("withLocalConfig");

    QTest::newRow("no server") << false << true;
    QTest::newRow("no local configuration") << true << false;
}

// No question may appear, so there is no answerer here. The release on the server is newer on
// purpose: only the missing setup can be the reason for silence.
void tst_CAppUpdate::unconfiguredCheckStaysSilent()
{
    QFETCH(bool, withServer);
    QFETCH(bool, withLocalConfig);
    writeRelease(QStringLiteral("2.0.0"), QStringLiteral("Orvik.run"), Hash::Right);
    if (!withServer)
        KVAppSettings::setValue(QStringLiteral("update/server"), QString());
    if (!withLocalConfig)
        QVERIFY(QFile::remove(KVStartUp::updateConfigPath(m_settings->fileName())));

    UpdateRun run(m_window.get());
    QVERIFY(run.start());

    QVERIFY(run.ended.wait(20000));
    letPromptCatchUp(run.prompt);
    QCOMPARE(run.ended.at(0).at(0).toInt(), int(CAppUpdate::NotConfigured));
    QVERIFY(run.commands.isEmpty());
    QVERIFY(KvTest::visibleNotes().isEmpty());
    QCOMPARE(leftInTemp(), QStringList());
}

void tst_CAppUpdate::cancelDuringDownloadRemovesPartialFile()
{
    FtpServer slow;
    QVERIFY(useSlowServer(&slow, 16 * 1024));
    writeRelease(QStringLiteral("1.10.0"), QStringLiteral("Orvik.run"), Hash::Right);

    QuestionAnswerer yes(true);
    UpdateRun run(m_window.get());
    QVERIFY(run.start());

    QTRY_VERIFY_WITH_TIMEOUT(run.prompt->progressDialog(), 20000);
    // The body can be deleted while the event loop runs, so it is held in a QPointer and tested
    // before each use.
    const QPointer<CAppUpdateProgress> body
        = qobject_cast<CAppUpdateProgress*>(run.prompt->progressDialog()->bodyWidget());
    QVERIFY(body);
    QTRY_VERIFY_WITH_TIMEOUT(body && body->progress() > 0, 20000);
    QVERIFY(body);
    // A part of the installer is on disk now.
    QVERIFY(!leftInTemp().isEmpty());
    body->findChild<QPushButton*>(QStringLiteral("pushButton"))->click();
    // Checked without running the event loop: the click must take the dialog away at once, not
    // when the updater confirms.
    QVERIFY(!run.prompt->progressDialog());

    // The relay's queued call is delivered only while events are processed, so the signal cannot
    // have slipped past between the click and this wait.
    QVERIFY(run.ended.wait(20000));
    letPromptCatchUp(run.prompt);
    QCOMPARE(run.ended.at(0).at(0).toInt(), int(CAppUpdate::Cancelled));
    QVERIFY(run.finished.isEmpty());
    QCOMPARE(leftInTemp(), QStringList());
    QVERIFY(KvTest::visibleNotes().isEmpty());
    QVERIFY(m_settings->installerUrl.isEmpty());
}

void tst_CAppUpdate::closingWindowStopsRunningDownload()
{
    FtpServer slow;
    QVERIFY(useSlowServer(&slow, 16 * 1024));
    writeRelease(QStringLiteral("1.10.0"), QStringLiteral("Orvik.run"), Hash::Right);

    auto* updater = new CAppUpdate;
    // Turns null when the updater is deleted, which is how its end is seen below.
    QPointer<CAppUpdate> watched(updater);
    QuestionAnswerer yes(true);
    auto* prompt = new CAppUpdatePrompt(m_window.get());
    QVERIFY(prompt->start(updater));
    QTRY_VERIFY_WITH_TIMEOUT(prompt->progressDialog(), 20000);
    const QPointer<CAppUpdateProgress> body
        = qobject_cast<CAppUpdateProgress*>(prompt->progressDialog()->bodyWidget());
    QVERIFY(body);
    QTRY_VERIFY_WITH_TIMEOUT(body && body->progress() > 0, 20000);

    // The window goes with its prompt; the updater's thread ends and takes the updater along.
    m_window.reset();
    // No events are processed in between, so the thread must have ended, and the partial file must
    // be gone, by the time the window's destructor returns.
    QVERIFY(!watched);
    QCOMPARE(leftInTemp(), QStringList());
}

// Tests the body alone, without dialog, prompt or updater. The object names checked here are the
// ones the cancel test uses to find the button.
void tst_CAppUpdate::progressBodyCancelEndsDialog()
{
    CAppUpdateProgress body;
    QCOMPARE(body.objectName(), QStringLiteral("CAppUpdateProgress"));
    QCOMPARE(body.findChild<QLabel*>(QStringLiteral("label"))->text(), KVLanguage::text(1658));
    auto* button = body.findChild<QPushButton*>(QStringLiteral("pushButton"));
    QCOMPARE(button->text(), KVLanguage::text(1488));
    QCOMPARE(body.progress(), 0);
    body.setProgress(37);
    QCOMPARE(body.progress(), 37);

    QSignalSpy done(&body, &Widget_DialogBase::doneRequest);
    // click() runs the connected slots directly, so the request is recorded when it returns. It
    // must carry Cancel and no result object.
    button->click();
    QCOMPARE(done.size(), 1);
    QCOMPARE(done.at(0).at(0).value<ResultType>(), Cancel);
    QCOMPARE(done.at(0).at(1).value<QObject*>(), nullptr);
}

// Creates the QApplication that the widgets need and runs the slots. The moc file is included
// below because the classes with Q_OBJECT are defined in this source file and not in a header.
QTEST_MAIN(tst_CAppUpdate)
#include "tst_cappupdate.moc"
