// The client's life in one frame: crash reports, single instance, factory defaults and
// edition, user files, text table, device library, the shared services around the login,
// splash and main window, the event loop, and the way out.
#include "alarm/model_alarms.h"
#include "app/csingleapp.h"
#include "app/kvexitsequence.h"
#include "app/kvproxystyle.h"
#include "app/kvquitsignals.h"
#include "widgets/kvsplashscreen.h"
#include "app/kvstartup.h"
#include "app/window_main.h"
#include "common/filesearch.h"
#include "common/filesearchrecovery.h"
#include "common/kvappinfo.h"
#include "common/kvappsettings.h"
#include "common/kvdatabase.h"
#include "common/kvlanguage.h"
#include "common/kvquietlogging.h"
#include "common/model_servicelocator.h"
#include "devicemanagement/widget_wizard.h"
#include "devices/devmsgdistributor.h"
#include "devices/kvdevicesmodel.h"
#include "devices/kvgroupsmodel.h"
#include "emap/kvemapsmodel.h"
#include "emap/kvpreviewvideoforemap.h"
#include "localrecord/kvlocalrecordfileinfo.h"
#include "localrecord/kvrecordschemodelmanager.h"
#include "log/kvlog.h"
#include "log/kvlogdevicelistlog.h"
#include "log/kvlogtimer.h"
#include "log/kvlogwriter.h"
#include "platform/adapter/qkvosadapter.h"
#include "platform/crash/minidumper.h"
#include "users/kvdistributorswitchviews.h"
#include "users/kvstartuplogin.h"
#include "users/kvuser.h"
#include "users/kvusersservices.h"
#include "widgets/model_msghelper.h"

#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QTextStream>
#include <QTimer>
#include <QTranslator>

#include <memory>
#include <sys/stat.h>

namespace {

// Where a start spends its time, step by step (off unless "kv.app.timing.debug=true").
Q_LOGGING_CATEGORY(lcStartTiming, "kv.app.timing", QtWarningMsg)

QElapsedTimer& startClock()
{
    static QElapsedTimer clock;
    return clock;
}

void stepDone(const char* step)
{
    qCDebug(lcStartTiming, "%6lld ms  %s", static_cast<long long>(startClock().elapsed()), step);
}

// Every area that owns a shared service tells the locator how to make it, before the
// locator's first stage. A service whose area is not built yet stays null (the second
// stage's device, alarm, map and local-record services join here as their areas land).
void registerServices()
{
    KVUsersServices::registerServices();
    Model_MsgHelper::registerService();
    KVLogTimer::registerService();
    KVLogDeviceListLog::install();
    DevMsgDistributor::registerService();
    KVDevicesModel::registerService();
    KVGroupsModel::registerService();
    Model_Alarms::registerService();
    KVEMapsModel::registerService();
    KVLocalRecordFileInfosMng::registerService();
    // Alarm popups show the map's live window.
    KVPreviewVideoForEmap::installAsAlarmPopupBody();
}

void applyStyleSheet(QApplication& app)
{
    QFile file(QStringLiteral(":/qss/res/gray1/Kelvomar_gray1.qss"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    QTextStream stream(&file);
    app.setStyleSheet(stream.readAll());
    file.close();
}

bool openInstaller(const QUrl& url)
{
    // Only a downloaded file is ever opened; checking the download itself is the update's job.
    if (!url.isLocalFile() || !QFileInfo::exists(url.toLocalFile()))
        return false;
    return QDesktopServices::openUrl(url);
}

// The texts of a start that finds the client of this profile running but not answering.
int tellNotAnswering(const QString& programFolder)
{
    QTranslator translator;
    KVStartUp::loadLanguage(translator, programFolder);
    const int result = CSingleApp::reportNotAnswering(KVLanguage::text(2620));
    KVLanguage::release();
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    startClock().start();
    KVQuietLogging::apply();
    // Whatever the client creates - settings, database, logs, pictures, video, backups - is
    // the user's alone.
    ::umask(077);

    MiniDumper miniDumper(true);

    CSingleApp app(argc, argv);
    if (app.isRunning())
        return 0;
    stepDone("application and single instance");

    const QString programFolder = QCoreApplication::applicationDirPath();
    QCoreApplication::addLibraryPath(programFolder + QStringLiteral("/plugins"));
    // UTF-8 is already Qt's codec for C strings, translations and the locale.
    app.setStyle(new KvProxyStyle);

    KVAppInfo::fillFromExecutable(QCoreApplication::applicationFilePath());
    const KVFactoryDefaults factoryDefaults
        = KVFactoryDefaults::read(programFolder + QStringLiteral("/default.ini"));
    KVAppInfo::companyName() = factoryDefaults.companyName;

    KVAppSettings* settings = Model_ServiceLocator::appSettings();
    settings->setCompany(KVAppInfo::companyName(), factoryDefaults.version, factoryDefaults.alarmSound);
    stepDone("factory defaults and settings");

    // One client per profile, also for starts that did not meet at the server (another
    // runtime folder): the settings folder decides.
    if (!app.otherNotAnswering() && !app.claimProfile(settings->fileName()) && app.isRunning())
        return 0;
    if (app.otherNotAnswering())
        return tellNotAnswering(programFolder);
    stepDone("profile claimed");

    if (KVStartUp::prepareSettingsFile(programFolder) != 0) {
        KVStartUp::reportNotices();
        return KVStartUp::FileFailure;
    }
    bool databaseMergeFailed = false;
    if (KVStartUp::prepareDatabaseFile(programFolder, &databaseMergeFailed) != 0)
        return KVStartUp::FileFailure;
    if (KVStartUp::prepareUpdateConfig(programFolder) != 0)
        return KVStartUp::FileFailure;

    // Painting needs no graphics library started here (QPainter draws the overlays).
    QTranslator translator;
    KVStartUp::loadLanguage(translator, programFolder);
    app.installTranslator(&translator);
    stepDone("user files and language");

    // Running on with a database that does not open would only fail statement by statement.
    if (KVStartUp::checkDatabaseFile(programFolder) != 0) {
        KVStartUp::reportNotices();
        KVLanguage::release();
        return KVStartUp::FileFailure;
    }
    if (databaseMergeFailed) {
        QMessageBox::warning(nullptr, KVAppInfo::appName(),
                             KVLanguage::text(2602).arg(QDir::toNativeSeparators(KVStartUp::backupFolder())));
    }

    stepDone("database checked");
    QKVAdapterInit();
    stepDone("device library");

    registerServices();
    // Owned here but torn down by the exit sequence, before the backup of the user's files.
    auto locator = std::make_unique<Model_ServiceLocator>();
    locator->createLoginServices();
    // A user switch asks the distributor which views are busy.
    KVDistributorSwitchViews::install();
    stepDone("login services");
    KVLog::deleteExpiredLogs();
    stepDone("expired logs");
    applyStyleSheet(app);
    stepDone("style sheet");
    KVStartUp::reportNotices([](const QString& text) {
        if (Model_MsgHelper* helper = Model_ServiceLocator::msgHelper())
            helper->showMessage(text);
    });

    // From here on a stop request ends whatever loop runs - the login dialog included (it then
    // answers a refusal) - so the client still stores its logs and releases the library.
    const KvQuitSignals quitSignals;
    if (!KVStartupLogin::run()) {
        KVLanguage::release();
        KVLogWriter::stopThread();
        QKVAdapterRelease();
        return 0;
    }

    stepDone("login");
    auto* splash = new KvSplashScreen;
    // The connections start once the main window is up (below): started here, a large site's
    // thousands of them held the window back.
    KVDevicesModel::setConnectionsStartLater(true);
    locator->createServices();
    stepDone("services");
    // Recordings a previous run was writing when it ended are cut back to what they hold whole
    // and named as finished ones; unfinished downloads go. The only instance runs from here on.
    FileSearch::recoverCutRecordFiles({ settings->videoPath.stringValue() });
    stepDone("cut recordings");
    splash->setPixmap(QPixmap(QStringLiteral(":/icons/res/gray1/Start.png")));
    splash->show();
    splash->showMessage(KVLanguage::text(882), Qt::AlignCenter, Qt::red);
    stepDone("splash");

    auto mainWindow = std::make_unique<Window_Main>();
    stepDone("main window made");
    app.setMainWindow(mainWindow.get());
    locator->setMainWindow(mainWindow.get());
    // The record schedules, once the group tree is loaded: the tree's channels get their links.
    KVRecordScheModelManager::instance();
    mainWindow->setObjectName(QStringLiteral("mainwindow"));
    mainWindow->setWindowIcon(QIcon(KVAppInfo::windowIconPath()));
    mainWindow->setWindowTitle(KVAppInfo::appName());
    mainWindow->show();
    stepDone("main window shown");

    // --- setup wizard at the super user's first login ---
    // Queued: the modal wizard runs from the event loop, once the splash screen is gone and the
    // stored devices connect, rather than holding the rest of start-up inside its own loop.
    if (Widget_Wizard::opensAtLogin(Model_ServiceLocator::curUser()))
        QMetaObject::invokeMethod(mainWindow.get(), &Window_Main::triggerWizard, Qt::QueuedConnection);

    // Closed without waiting for the window to be exposed: that wait runs the event loop,
    // which would handle whatever the devices had queued before the window is even mapped.
    splash->close();
    delete splash;
    if (KVDevicesModel* devices = Model_ServiceLocator::devicesModel())
        devices->startConnections();
    stepDone("connections started");

    mainWindow->showPendingFtpUpgrade();
    if (settings->isObrant || settings->isTamsel)
        mainWindow->startUpdateCheck();

    if (lcStartTiming().isDebugEnabled())
        QTimer::singleShot(0, [] { stepDone("event loop running"); });
    const int result = quitSignals.requested() ? 0 : app.exec();

    if (quitSignals.requested())
        mainWindow->stopForQuit();
    mainWindow.reset();
    KVStartUp::ShutdownSteps steps;
    steps.writeExitLog = [] { KVLog::writeLogoutLog(); };
    steps.releaseAdapter = [] { QKVAdapterRelease(); };
    steps.openInstaller = &openInstaller;
    KvExitSequence::run(result, locator, steps);
    return result;
}
