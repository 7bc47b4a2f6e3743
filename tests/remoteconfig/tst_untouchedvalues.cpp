#include "dialoganswerer.h"
#include "pagefixture.h"
#include "remoteconfigfixture.h"

#include "devices/kvupgradelist.h"
#include "remoteconfig/frame/remoteconfigdialogbase.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/frame/remotesetwidget.h"
#include "remoteconfig/remoteconfigpages.h"
#include "widgets/dialog_titlebar.h"

#include <QComboBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

using namespace RemoteConfigTest;

// The rule every configuration page keeps: what the operator did not touch goes back to the
// recorder exactly as it came, whatever the recorder holds (another client, edition or firmware
// may have set values this edition's lists lack). Each page of each recorder, in each edition, is
// served records that are not the defaults, loaded, shown on another channel and back where it
// has channels, and saved with Apply and with Apply all; every record it sends must then be,
// byte for byte, the record the recorder served, but for the fields the page computes.
//
// One row is one page of one edition and recorder in one pass, named
// "<edition> <recorder> <page> <pass>", so that one page or one pass runs alone:
//   tst_untouchedvalues "savedRecordsAreTheServedOnes:kelvomar nvr General random-1021"
// The passes: "random-<seed>" (every byte from a generator seeded with <seed>), "all-ff" (every
// byte 0xFF) and "beyond-lists" (each list's largest value + 1 where the page's lists store it).
// ctest runs the table as several shards side by side (tst_untouchedvalues-shard<n>); the
// executable started by hand runs every row.

struct LearntField;

class tst_UntouchedValues : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void savedRecordsAreTheServedOnes_data();
    void savedRecordsAreTheServedOnes();

private:
    KVDevice* device(const QString& id);
    QStringList saveUntouched(const QString& recorder, int index, const QList<QPair<int, int>>& served,
        const QString& pass, QList<LearntField>* learnt);

    std::unique_ptr<Model_ServiceLocator> m_locator;
    KVUser* m_user = nullptr;
    std::map<QString, std::unique_ptr<KVDevice>> m_devices;
    // The parameter ids the dialog read for a page of a recorder (in any edition).
    std::map<std::pair<QString, int>, std::set<int>> m_readIds;
};

namespace {

// --- Fields a page computes: sent as the page works them out, whatever was served. ---
// Every entry names the record (parameter id), its bytes (from, to inclusive) and why.
struct ComputedField
{
    int paramId;
    int from;
    int to;
    const char* reason;
};
const ComputedField PageComputed[] = {
    { 524, 8, 14, "date and time: the recorder's clock as the page reads it when saving" },
    { 503, 5, 527, "disk header: sent zeroed but for its size and the overwrite byte" },
    { 549, 153, 155, "FTP: reserved bytes, sent as zero: a save rebuilds the record from the form" },

    // Newer recorders' pages: one value kept in two places, each sent as the one the page read.
    { 518, 9, 9, "alarm inputs: with one output, byte 9 carries the output box read from byte 20 (kind 3)" },
    { 531, 9, 9, "alarm inputs by source: with one output, byte 9 carries the output box read from byte 20" },
    { 517, 16, 16, "device exceptions: with one output, byte 16 carries the output list read from byte 12" },
    { 516, 54, 54, "motion: with one output, byte 54 carries the output list read from byte 56 (kind 3)" },
    { 516, 56, 56,
        "motion: with one output, byte 56 carries the output list read from byte 54 (other kinds)" },
    { 518, 20, 20,
        "alarm inputs: with one output, byte 20 carries the output box read from byte 9 (other kinds)" },

    // Older recorders' accounts and the analytics pages.
    { 505, 41, 43, "accounts: the operation rights beyond the eight the page shows go as 0" },
    { 566, 8, 8, "perimeter rules: a save leaves analytics on for the shown channel only" },
    { 568, 8, 8, "object areas: a save leaves analytics on for the shown channel only" },
    { 568, 40, 295,
        "object areas: all 32 area slots are written from the areas shown on the preview, converted "
        "through its pixels, an empty one as four times -1" },
    { 566, 32, 287,
        "perimeter rules: the rule slots are rewritten from the shapes drawn on the preview, slots 4-7 "
        "empty" },
};

// --- Fields the recorder owns: served as the recorder has them in every pass. ---
// Not the page's values but the frame of the exchange; a recorder never sends them otherwise.
const ComputedField RecorderOwned[] = {
    { 502, 0, 403, "the recorder's own name, number, versions and channel count" },
    { 524, 4, 7, "the date-time block's size word" },
};
// --- Texts a page checks on every save, whoever wrote them: served so that they pass. ---
// The pass that serves each list's largest value + 1 leaves texts at the recorder's defaults; a
// default that fails such a check would only show the check, not whether untouched values go back.
struct CheckedText
{
    int paramId;
    int offset;
    int width;
    const char* value;
    const char* reason;
};
const CheckedText CheckedOnEverySave[] = {
    { 548, 48, 32, "served",
        "RTSP: a password shorter than six characters is refused on every save where the recorder "
        "requires an account (and in one edition always)" },
};

// Every record starts with its size word; per-channel records then name their channel.
constexpr int SizeWordEnd = 3;
constexpr int ChannelWordEnd = 7;

// Pages that send no record the recorder served.
bool sendsNoServedRecord(int index)
{
    switch (index) {
    case InFo:
    case IPCamera:
    case FirmwareUpdate:
    case LoadDefault:
        return true;
    default:
        return false;
    }
}

const std::map<int, const char*>& pageNames()
{
    static const std::map<int, const char*> names = {
        { Live, "Live" },
        { IPCamera, "IPCamera" },
        { PrivacyZone, "PrivacyZone" },
        { RecPara, "RecPara" },
        { Schedule, "Schedule" },
        { MainStream, "MainStream" },
        { Network, "Network" },
        { VideoStream, "VideoStream" },
        { SubStream, "SubStream" },
        { MobileStream, "MobileStream" },
        { Email, "Email" },
        { Mobile, "Mobile" },
        { DDNS, "DDNS" },
        { RTSP, "RTSP" },
        { FTP, "FTP" },
        { Motion, "Motion" },
        { Alarm, "Alarm" },
        { HDD, "HDD" },
        { PIZ, "PIZ" },
        { Cloud, "Cloud" },
        { General, "General" },
        { Users, "Users" },
        { InFo, "InFo" },
        { SystemID, "SystemID" },
        { FirmwareUpdate, "FirmwareUpdate" },
        { LoadDefault, "LoadDefault" },
        { Events, "Events" },
        { Maintain, "Maintain" },
        { PEA, "PEA" },
        { AVD, "AVD" },
        { OSC, "OSC" },
        { AnalysisSchedule, "AnalysisSchedule" },
        { AutoUpgrade, "AutoUpgrade" },
        { ImageControl, "ImageControl" },
        { LensSwitch, "LensSwitch" },
    };
    return names;
}

bool inFields(const ComputedField* begin, const ComputedField* end, int paramId, int offset)
{
    for (const ComputedField* field = begin; field != end; ++field) {
        if (field->paramId == paramId && offset >= field->from && offset <= field->to)
            return true;
    }
    return false;
}

bool computedByPage(int paramId, int offset)
{
    return inFields(std::begin(PageComputed), std::end(PageComputed), paramId, offset);
}

// The accounts: only what the table logs in with (the first account's name and passwords) and
// the account count of the header; the switches, rights and masks are the page's to keep.
bool loginAccountField(int paramId, int item, int offset)
{
    if (paramId != 505)
        return false;
    return item < 0 || (item == 0 && ((offset >= 8 && offset <= 32) || offset >= 80));
}

bool ownedByRecorder(int paramId, int item, int offset, bool perChannel)
{
    return offset <= SizeWordEnd || (perChannel && item >= 0 && offset <= ChannelWordEnd)
        || loginAccountField(paramId, item, offset)
        || inFields(std::begin(RecorderOwned), std::end(RecorderOwned), paramId, offset);
}

// The channel list of a page: the first list whose first item names the first channel.
QComboBox* channelListOf(QWidget* page)
{
    const QString first = KVLanguage::text(1479) + QLatin1Char('1');
    for (QComboBox* box : page->findChildren<QComboBox*>()) {
        if (box->count() > 1 && box->itemText(0).startsWith(first))
            return box;
    }
    return nullptr;
}

void pickAsTheOperator(QComboBox* box, int index)
{
    box->setCurrentIndex(index);
    emit box->activated(index);
}

// The differing bytes outside the computed fields, as "byte n: served -> sent" (the first few).
QString differences(int paramId, const QByteArray& served, const QByteArray& sent)
{
    if (served.size() != sent.size())
        return QStringLiteral("size %1 -> %2").arg(served.size()).arg(sent.size());
    QStringList found;
    int count = 0;
    for (int i = 0; i < served.size(); ++i) {
        if (served.at(i) == sent.at(i) || computedByPage(paramId, i))
            continue;
        if (++count <= 6)
            found << QStringLiteral("byte %1: %2 -> %3")
                         .arg(i)
                         .arg(quint8(served.at(i)))
                         .arg(quint8(sent.at(i)));
    }
    if (count > 6)
        found << QStringLiteral("%1 more").arg(count - 6);
    return found.join(QStringLiteral(", "));
}

// The parameter ids the recorder was asked for since the calls were last cleared.
std::set<int> queriedIds(const QString& recorder)
{
    std::set<int> ids;
    for (const KVAdapterControl::Call& call : KVAdapterControl::calls()) {
        if (call.recorderId != recorder || call.arguments.isEmpty())
            continue;
        if (call.function == QLatin1String("QKVAdapterQueryParamEx")
            || call.function == QLatin1String("QKVAdapterQueryParam"))
            ids.insert(int(call.arguments.first()));
        else if (call.function == QLatin1String("QKVAdapterQueryTemporaryParam"))
            ids.insert(530); // the cameras found are those no channel's record holds
    }
    return ids;
}

} // namespace

// A byte one of a page's lists stores, with the largest value of the list.
struct LearntField
{
    int paramId;
    int item;
    int offset;
    quint8 largest;
};

void tst_UntouchedValues::initTestCase()
{
    m_locator = setUpClient();
    m_user = signInSuperUser();
    installRemoteConfigPages();
    // One fleet for every row: each page starts from the records the recorders serve.
    loadFleet();
    for (int channel = 0; channel < 4; ++channel)
        KVAdapterControl::setChannelState(QStringLiteral("nvr"), channel, 2, 0, 0xFFFFFFFFu);
}

void tst_UntouchedValues::cleanupTestCase()
{
    for (auto& [id, device] : m_devices)
        device->closeConnection(true);
    m_devices.clear();
    for (int index = 0; index < RemoteConfigPageCount; ++index)
        RemoteSetWidget::setPageFactory(index, nullptr);
    // The pages' installation also hands the firmware list to the device messages.
    KVUpgradeList::setProvider({});
    Model_ServiceLocator::appSettings()->setCompany(
        QStringLiteral("kelvomar"), QStringLiteral("1.0.0"), false);
    KVAdapterControl::forgetStoredSettings();
    signOutAndRelease(m_user, m_locator);
}

KVDevice* tst_UntouchedValues::device(const QString& id)
{
    auto& device = m_devices[id];
    if (!device || device->status() != DEV_LOGIN)
        device = connectDevice(id);
    if (device && id == QLatin1String("nvr")) {
        // Its channel pages offer the channels its status table reports online.
        (void)QTest::qWaitFor(
            [&] {
                const KVChannelStatusEntry* last = device->statusEntry(3);
                return last && last->connectionState == 2;
            },
            5000);
    }
    return device.get();
}

void tst_UntouchedValues::savedRecordsAreTheServedOnes_data()
{
    // The default edition visits every page; each other edition the pages whose lists, ranges or
    // switches it changes.
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("recorder");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("pass");
    QTest::addColumn<quint32>("seed");
    QList<int> every;
    for (const auto& [index, name] : pageNames())
        every << index;
    const QList<std::pair<const char*, QList<int>>> editions = {
        { "kelvomar", every },
        { "Galvo",
            { Schedule, MainStream, Network, SubStream, MobileStream, Email, DDNS, Motion, Alarm, HDD, Users,
                Events, Maintain, General } },
        { "Tamsel", { MainStream, Network, Email, Mobile, DDNS, RTSP, FTP, Cloud, General } },
        { "Obrant", { MainStream, Network, Email, Mobile, DDNS, RTSP, FTP, Cloud, General } },
        { "Velmont", { MainStream, Network, SubStream, Email, Maintain, General } },
        { "Kestrin", { Schedule, Network, SubStream, Users, Maintain, General, AutoUpgrade } },
        { "Zemro", { MainStream, Motion, Alarm, HDD, Maintain, General } },
        { "Fostrel", { RTSP, FTP, Cloud, General } },
        { "Nimbi", { Maintain, General } },
        { "Pexa", { Maintain, General } },
    };
    struct Row
    {
        const char* company;
        const char* recorder;
        int page;
        quint32 seed;
    };
    QList<Row> rows;
    quint32 seed = 1000;
    for (const auto& [company, pages] : editions) {
        for (const char* recorder : { "dvr", "nvr", "newer" }) {
            for (int page : pages) {
                if (!sendsNoServedRecord(page))
                    rows.append({ company, recorder, page, ++seed });
            }
        }
    }
    // The analysis pages are offered only by a recorder with analytics; the other pages of such
    // a recorder are the newer recorder's.
    for (int page : { int(PEA), int(AVD), int(OSC), int(AnalysisSchedule) })
        rows.append({ "kelvomar", "analytics", page, ++seed });
    // Run as one of several shards (KV_TEST_SHARD), a page of a recorder keeps all its rows in
    // one shard, since they share what was learnt of the records its dialog reads; the pages
    // go, the most rows first, each to the shard with the fewest rows so far.
    const KvTest::Shard shard = KvTest::testShard();
    std::map<std::pair<QString, int>, int> shardOf;
    {
        std::map<std::pair<QString, int>, int> sizes;
        for (const Row& row : std::as_const(rows))
            ++sizes[{ QString::fromLatin1(row.recorder), row.page }];
        std::vector<std::pair<int, std::pair<QString, int>>> bySize;
        for (const auto& [key, size] : sizes)
            bySize.push_back({ -size, key });
        std::stable_sort(
            bySize.begin(), bySize.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<int> load(size_t(shard.count), 0);
        for (const auto& [size, key] : bySize) {
            const auto lightest = std::min_element(load.begin(), load.end());
            *lightest -= size;
            shardOf[key] = int(lightest - load.begin());
        }
    }
    for (const Row& row : std::as_const(rows)) {
        if (shardOf[{ QString::fromLatin1(row.recorder), row.page }] != shard.index)
            continue;
        const QString company = QString::fromLatin1(row.company);
        const QString recorder = QString::fromLatin1(row.recorder);
        const char* name = pageNames().at(row.page);
        QTest::addRow("%s %s %s random-%u", row.company, row.recorder, name, row.seed)
            << company << recorder << row.page << QStringLiteral("random") << row.seed;
        QTest::addRow("%s %s %s all-ff", row.company, row.recorder, name)
            << company << recorder << row.page << QStringLiteral("all-ff") << 0u;
        QTest::addRow("%s %s %s beyond-lists", row.company, row.recorder, name)
            << company << recorder << row.page << QStringLiteral("beyond-lists") << 0u;
    }
}

// Opens the page on a new dialog, shows another channel and back, saves it with Apply, then
// with Apply all; every record sent is compared with the one served (served: the records of the
// recorder before the page loaded). With learnt, the page's lists are learnt instead: each list
// picked at its last entry as the operator would, and the byte that changed noted.
QStringList tst_UntouchedValues::saveUntouched(const QString& recorder, int index,
    const QList<QPair<int, int>>& records, const QString& pass, QList<LearntField>* learnt)
{
    QStringList faults;
    std::map<std::pair<int, int>, QByteArray> served;
    for (const auto& [paramId, item] : records)
        served[{ paramId, item }] = KVAdapterControl::storedParameter(recorder, paramId, item);
    DialogAnswerer answerer(false);
    // The dialog opens on the live display page (the IP camera page on some recorders), which
    // costs as much to build as the row's own page and plays no part in it (only the row's
    // page is saved): a bare page stands in for it, but in the rows of that page.
    std::map<int, RemoteSetWidget::PageFactory> opening;
    for (int start : { int(Live), int(IPCamera) }) {
        if (start == index)
            continue;
        opening[start] = RemoteSetWidget::pageFactory(start);
        RemoteSetWidget::setPageFactory(
            start, [](RemoteSetWidget* frame) { return new ScriptedPage(frame); });
    }
    const auto restoreOpening = qScopeGuard([&] {
        for (const auto& [start, factory] : opening)
            RemoteSetWidget::setPageFactory(start, factory);
    });
    auto dialog = std::make_unique<RemoteConfigDialogBase>(device(recorder));
    if (!dialog->isUsable())
        return { QStringLiteral("dialog not usable") };
    RemoteSetWidget* frame = dialog->body();
    frame->setConfirmInterval(5);
    QPushButton* button = frame->pageButton(index);
    if (!button || button->isHidden())
        return { QStringLiteral("not offered") };
    button->click();
    ParamDlg* page = frame->page(index);
    if (!page || frame->shownPageIndex() != index || frame->isLoadPending(index))
        return { QStringLiteral("not loaded") };
    frame->stopPreview(); // the pictures play no part here
    QComboBox* channels = channelListOf(page);
    if (channels) {
        pickAsTheOperator(channels, 1);
        pickAsTheOperator(channels, 0);
    }
    const auto compareSent = [&](const QString& how) {
        for (const KVAdapterControl::SentParameter& sent : KVAdapterControl::sentParameters()) {
            const auto it = served.find({ sent.paramId, sent.item });
            const QString difference = it == served.end()
                ? QStringLiteral("not served")
                : differences(sent.paramId, it->second, sent.record);
            if (!difference.isEmpty())
                faults << QStringLiteral("%1: record %2 item %3: %4")
                              .arg(how)
                              .arg(sent.paramId)
                              .arg(sent.item)
                              .arg(difference);
        }
    };
    if (learnt) {
        QByteArray before;
        const auto sentNow = [&] {
            QList<KVAdapterControl::SentParameter> all = KVAdapterControl::sentParameters();
            return all;
        };
        KVAdapterControl::clearSentParameters();
        page->saveParams();
        QList<KVAdapterControl::SentParameter> previous = sentNow();
        for (QComboBox* box : page->findChildren<QComboBox*>()) {
            if (box == channels || !box->isVisibleTo(page) || !box->isEnabled() || box->count() < 2)
                continue;
            pickAsTheOperator(box, box->count() - 1);
            KVAdapterControl::clearSentParameters();
            page->saveParams();
            const QList<KVAdapterControl::SentParameter> now = sentNow();
            for (const KVAdapterControl::SentParameter& sent : now) {
                for (const KVAdapterControl::SentParameter& old : previous) {
                    if (old.paramId != sent.paramId || old.item != sent.item
                        || old.record.size() != sent.record.size())
                        continue;
                    for (int i = 0; i < sent.record.size(); ++i) {
                        if (old.record.at(i) != sent.record.at(i) && !computedByPage(sent.paramId, i))
                            learnt->append({ sent.paramId, sent.item, i, quint8(sent.record.at(i)) });
                    }
                }
            }
            if (!now.isEmpty())
                previous = now;
        }
    } else {
        KVAdapterControl::clearSentParameters();
        const int result = page->saveParams();
        if (result != 0 && result != -1)
            faults << QStringLiteral("Apply refused (%1)").arg(result);
        compareSent(QStringLiteral("Apply"));
        if (frame->applyAllButton()->isVisible()) {
            paramTrackingState().setDirty(index, true);
            frame->applyAllButton()->setEnabled(true);
            KVAdapterControl::clearSentParameters();
            frame->applyAllButton()->click();
            compareSent(QStringLiteral("Apply all"));
        }
    }
    Q_UNUSED(pass);
    frame->stopPreview();
    dialog->titleBar()->closeRequest();
    dialog.reset();
    return faults;
}

void tst_UntouchedValues::savedRecordsAreTheServedOnes()
{
    QFETCH(QString, company);
    QFETCH(QString, recorder);
    QFETCH(int, page);
    QFETCH(QString, pass);
    QFETCH(quint32, seed);
    Model_ServiceLocator::appSettings()->setCompany(company, QStringLiteral("1.0.0"), false);
    KVAdapterControl::forgetStoredSettings();
    QVERIFY(device(recorder));
    // Every record the recorder holds, at its defaults.
    QList<QPair<int, int>> records;
    std::map<int, bool> perChannel;
    for (int paramId : KVAdapterControl::parameterIds()) {
        if (!KVAdapterControl::storedParameter(recorder, paramId, -1).isEmpty())
            records.append({ paramId, -1 });
        const int items = KVAdapterControl::parameterItemCount(recorder, paramId);
        perChannel[paramId] = items == 4; // the fleet's recorders have 4 channels
        for (int item = 0; item < items; ++item)
            records.append({ paramId, item });
    }
    // What the recorder is to hold for the row, by record.
    std::map<std::pair<int, int>, QByteArray> planned;
    std::set<int>& read = m_readIds[{ recorder, page }];
    if (pass == QLatin1String("beyond-lists")) {
        QList<LearntField> learnt;
        KVAdapterControl::clearCalls();
        const QStringList problems = saveUntouched(recorder, page, records, pass, &learnt);
        if (problems == QStringList { QStringLiteral("not offered") })
            QSKIP("the page is not offered here");
        const std::set<int> queried = queriedIds(recorder);
        read.insert(queried.cbegin(), queried.cend());
        KVAdapterControl::forgetStoredSettings();
        for (const LearntField& field : std::as_const(learnt)) {
            if (field.largest == 0xFF
                || ownedByRecorder(field.paramId, field.item, field.offset, perChannel[field.paramId]))
                continue;
            auto it = planned.find({ field.paramId, field.item });
            if (it == planned.end())
                it = planned
                         .emplace(std::pair { field.paramId, field.item },
                             KVAdapterControl::storedParameter(recorder, field.paramId, field.item))
                         .first;
            it->second[field.offset] = char(field.largest + 1);
        }
        // Each changed record is one the page sent, hence one it read.
        for (const auto& [key, record] : planned)
            read.insert(key.first);
        for (const CheckedText& field : CheckedOnEverySave) {
            if (!read.count(field.paramId))
                continue;
            auto it = planned.find({ field.paramId, -1 });
            if (it == planned.end()) {
                const QByteArray held = KVAdapterControl::storedParameter(recorder, field.paramId, -1);
                if (held.isEmpty())
                    continue;
                it = planned.emplace(std::pair { field.paramId, -1 }, held).first;
            }
            const QByteArray value(field.value);
            it->second.replace(
                field.offset, field.width, value + QByteArray(field.width - value.size(), '\0'));
        }
    } else {
        QRandomGenerator generator(seed);
        for (const auto& [paramId, item] : std::as_const(records)) {
            QByteArray record = KVAdapterControl::storedParameter(recorder, paramId, item);
            const bool channelRecord = perChannel[paramId];
            for (int i = 0; i < record.size(); ++i) {
                if (ownedByRecorder(paramId, item, i, channelRecord))
                    continue;
                record[i] = pass == QLatin1String("all-ff") ? char(0xFF) : char(generator.bounded(256));
            }
            planned.emplace(std::pair { paramId, item }, record);
        }
    }
    // The store is written out whole at each record served, so serving every record of the
    // recorder costs seconds a row; the recorder serves only the records of the ids the dialog
    // reads (learnt from the dialog itself), and the row runs again should it read another.
    QStringList faults;
    for (int attempt = 0;; ++attempt) {
        KVAdapterControl::forgetStoredSettings();
        for (const auto& [key, record] : planned) {
            if (read.count(key.first))
                QVERIFY(KVAdapterControl::serveParameter(recorder, key.first, key.second, record));
        }
        KVAdapterControl::clearCalls();
        faults = saveUntouched(recorder, page, records, pass, nullptr);
        QStringList unserved;
        for (int id : queriedIds(recorder)) {
            const auto next = planned.lower_bound({ id, -1 }); // the header, else item 0
            const bool held = next != planned.end() && next->first.first == id;
            if (read.insert(id).second && held)
                unserved << QString::number(id);
        }
        if (unserved.isEmpty() || faults == QStringList { QStringLiteral("not offered") })
            break;
        if (attempt == 3) {
            faults << QStringLiteral("the dialog still reads records not served: %1")
                          .arg(unserved.join(QStringLiteral(", ")));
            break;
        }
    }
    KVAdapterControl::forgetStoredSettings();
    if (faults == QStringList { QStringLiteral("not offered") })
        QSKIP("the page is not offered here");
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

QTEST_MAIN(tst_UntouchedValues)
#include "tst_untouchedvalues.moc"
