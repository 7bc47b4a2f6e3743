// Prepares a new user's client for a first look at the simulated recorders: every recorder of
// the fleet file is registered in the client's database and placed, with all its channels, in
// one group, so that the client connects to them as soon as somebody is logged in. The run
// command calls it before it starts the client.
//
// It only ever touches a new user's database: one that does not exist yet (it is then laid out
// from the factory database exactly as the client's start-up does) or one that holds no device.
// A database with devices is left alone, so running it again adds nothing.
//
// usage: kv_demofleet PATH/TO/Orvik
// The client's executable names the program folder (factory files, fleet file, language) and,
// by its name, the user's settings file and database.
#include "app/kvstartup.h"
#include "common/kvappinfo.h"
#include "common/kvappsettings.h"
#include "common/kvdatabase.h"
#include "common/kvlanguage.h"
#include "common/kvquietlogging.h"
#include "common/model_servicelocator.h"
#include "demofleetreader.h"
#include "devices/kvdevice.h"
#include "devices/kvdevicetable.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupchanneltable.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupdevicetable.h"
#include "devices/kvgrouptable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSettings>
#include <QTextStream>
#include <QTranslator>

#include <sys/stat.h>

namespace {

// Texts of the group tree: the name of a channel ("%1" is its number from 1) and of the group a
// device-management page makes when there is none, so the demo group is that group.
constexpr int kChannelNameText = 474;
constexpr int kDefaultGroupText = 1207;

QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream& err()
{
    static QTextStream stream(stderr);
    return stream;
}

// The file the device library reads: $QKV_ADAPTER_FLEET, else "kvfleet.json" beside the client.
QString fleetPath(const QString& programFolder)
{
    const QString named = qEnvironmentVariable("QKV_ADAPTER_FLEET");
    return named.isEmpty() ? QDir(programFolder).absoluteFilePath(QStringLiteral("kvfleet.json")) : named;
}

// The settings file and the database as the client's start-up lays them out. False when they
// cannot be made.
bool prepareUserFiles(const QString& programFolder)
{
    const QSettings factoryDefaults(
        QDir(programFolder).absoluteFilePath(QStringLiteral("default.ini")), QSettings::IniFormat);
    KVAppInfo::companyName()
        = factoryDefaults.value(QStringLiteral("function-customize/company_name"), QStringLiteral("kelvomar"))
              .toString();
    Model_ServiceLocator::appSettings()->setCompany(KVAppInfo::companyName(),
        factoryDefaults.value(QStringLiteral("function-customize/version"), QStringLiteral("1.0.0"))
            .toString(),
        factoryDefaults.value(QStringLiteral("function-customize/AlarmSound"), false).toBool());
    return KVStartUp::prepareSettingsFile(programFolder) == 0
        && KVStartUp::prepareDatabaseFile(programFolder) == 0;
}

KVGroup* demoGroup(QObject* owner)
{
    const QString name = KVLanguage::text(kDefaultGroupText);
    const QList<KVGroup*> groups = KVGroupTable().getAllGroups();
    KVGroup* found = nullptr;
    for (KVGroup* group : groups) {
        group->setParent(owner);
        if (!found && group->Name == name)
            found = group;
    }
    if (found)
        return found;
    auto* group = new KVGroup(name, ushort(groups.size()), owner);
    return KVGroupTable().addGroup(group) ? group : nullptr;
}

// Registers each recorder and places it with all its channels in the group, as importing a
// device into a group does. Everything or nothing: the caller rolls back on false.
bool registerFleet(const QList<DemoFleet::Recorder>& recorders, KVGroup* group, QObject* owner)
{
    ushort order = 0;
    for (const DemoFleet::Recorder& recorder : recorders) {
        auto* device = new KVDevice(owner);
        device->Name = recorder.name;
        device->Address = recorder.address;
        device->Port = recorder.port;
        device->User = recorder.user;
        device->Password = recorder.password;
        device->ChannelNum = recorder.channels;
        device->IDType = 0; // reached by its address
        if (KVDeviceTable().addDevice(device) != 0) {
            err() << "kv_demofleet: " << recorder.name << " could not be registered\n";
            return false;
        }
        auto* placement = new KVGroupDevice(device, order++, group);
        if (!KVGroupDeviceTable().addGroupDevice(placement))
            return false;
        for (unsigned int number = 0; number < recorder.channels; ++number) {
            auto* channel = new KVGroupChannel(KVLanguage::text(kChannelNameText).arg(number + 1),
                ushort(number), placement->ID, ushort(number), placement);
            if (!KVGroupChannelTable().addGroupChannel(channel))
                return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    KVQuietLogging::apply();
    // What it makes for the user (settings, database, their folders) is the user's alone, as
    // when the client makes them.
    ::umask(077);
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 2) {
        err() << "usage: kv_demofleet PATH/TO/CLIENT\n";
        return 2;
    }
    const QFileInfo executable(arguments.at(1));
    const QString programFolder = executable.absolutePath();

    // After an update the client itself restores the backed-up database at its next start: that
    // user is not new.
    KVAppInfo::fillFromExecutable(executable.absoluteFilePath());
    if (QFileInfo::exists(KVStartUp::backupFolder()))
        return 0;
    if (!prepareUserFiles(programFolder)) {
        err() << "kv_demofleet: the settings file or the database could not be made\n";
        return 1;
    }
    QString error;
    if (KVDatabase::inspect(QDir(programFolder).absoluteFilePath(QStringLiteral("default.db")), &error)
        != KVDatabase::Health::Usable) {
        err() << "kv_demofleet: " << error << "\n";
        return 1;
    }

    const QList<KVDevice*> stored = KVDeviceTable().getAllDevices();
    if (!stored.isEmpty()) {
        qDeleteAll(stored);
        return 0;
    }
    QList<DemoFleet::Recorder> recorders;
    const QString fleet = fleetPath(programFolder);
    if (!DemoFleet::readFleet(fleet, &recorders, &error)) {
        err() << "kv_demofleet: " << fleet << ": " << error << "\n";
        return 1;
    }

    QObject owner; // of every group, placement and device made below
    QTranslator translator;
    KVStartUp::loadLanguage(translator, programFolder);
    const auto releaseTexts = qScopeGuard([] { KVLanguage::release(); });

    KVDatabase db;
    if (!db.beginTransaction()) {
        err() << "kv_demofleet: the database is busy\n";
        return 1;
    }
    KVGroup* group = demoGroup(&owner);
    if (!group || !registerFleet(recorders, group, &owner) || !db.commitTransaction()) {
        db.rollbackTransaction();
        err() << "kv_demofleet: the demo fleet could not be registered; nothing was added\n";
        return 1;
    }
    out() << "Demo fleet: " << recorders.size() << " simulated recorders registered in the group \""
          << group->Name << "\".\n";
    return 0;
}
