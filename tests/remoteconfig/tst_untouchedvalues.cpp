#include "dialoganswerer.h"
#include "pagefixture.h"
#include "remoteconfigfixture.h"
#include "userspagefixture.h"

#include "devices/kvupgradelist.h"
#include "remoteconfig/frame/remoteconfigdialogbase.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/frame/remotesetwidget.h"
#include "remoteconfig/nvrpages/cloudstorage_and_emailpage.h"
#include "remoteconfig/nvrpages/cloudstoragepage.h"
#include "remoteconfig/nvrpages/email_and_emailschedulepage.h"
#include "remoteconfig/nvrpages/ipcadd.h"
#include "remoteconfig/nvrpages/ipcamera.h"
#include "remoteconfig/nvrpages/ipcchannelrecord.h"
#include "remoteconfig/nvrpages/ipcedit.h"
#include "remoteconfig/pages/substreampage.h"
#include "remoteconfig/remoteconfigpages.h"
#include "widgets/dialog_titlebar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

using namespace RemoteConfigTest;

// The rule every configuration page keeps: what the operator did not touch goes back to the
// recorder exactly as it came, whatever the recorder holds (another client, edition or firmware
// may have set values this edition's lists lack). Each page of each recorder, in each edition, is
// served records that are not the defaults and loaded; the run then looks at it as an operator
// who changes nothing would: another channel and back, each list that only chooses what is shown
// (a weekday, an alarm input, an exception kind) at another entry and back, and each list that
// shows an entry picked again at that same entry. The page is then saved with Apply and with
// Apply all; every record it sends must be, byte for byte, the record the recorder served, but
// for the fields the page computes, and a save must send its records (or be refused for a reason
// the table names). A list that holds no entry for the served value must show none: showing
// another entry would send that entry once picked again.
//
// One row is one page of one edition and recorder in one pass, named
// "<edition> <recorder> <page> <pass>", so that one page or one pass runs alone:
//   tst_untouchedvalues "savedRecordsAreTheServedOnes:kelvomar nvr General random-1021"
// The passes: "random-<seed>" (every byte from a generator seeded with <seed>), "all-ff" (every
// byte 0xFF), "beyond-lists" (each list's largest value + 1 where the page's lists store it) and
// "listed-<seed>" (every byte a list or switch stores at one of the values it offers, and every
// byte the recorder holds to say what a channel is offered at each of its values in turn, every
// other byte random, so that what a switch hides or shows is reached; the page is then loaded
// and saved a second time, and must send the same records again).
// What the page's lists and switches store is learnt from the page itself, on the recorder's
// defaults: each list picked at its entries and each switch flipped, as the operator would, and
// the bytes that changed noted. What is learnt, and which records the dialog reads, is kept by
// edition, recorder and page, so that a row runs alone as it runs after the others.
// The older sub stream page, which the panel builds only on kind 0, is also built on kinds 3 and
// 4 (rows "<edition> <recorder> OlderSubStream <pass>"): the page works out what those store.
// The network record is served whole: the recorder answers it as served, not with where it is.
// ctest runs the table as several shards side by side (tst_untouchedvalues-shard<n>); the
// executable started by hand runs every row.

namespace {

// What the table's recorders are: their kind, alarm outputs and channels, and the edition the
// row runs in.
struct RecorderTraits
{
    int kind = 0;
    int outputs = 0;
    int channels = 4;
    QString edition;
};

// A byte a list or switch stores, at one of its values.
struct LearntByte
{
    int paramId;
    bool header;
    int offset;
    quint8 value;
    int item = -1; // the record a byte outside the header was learnt in (the one the page showed)
};
using LearntEntry = QList<LearntByte>;

// A list or switch of a page: what each of its entries (or states) stores.
struct LearntChoice
{
    bool list = true; // else a switch
    int widget = -1; // index among the page's lists or switches
    QList<LearntEntry> entries; // the entry shown at the start first (when one was)
    QList<int> positions; // a list's entry (item index) of each of entries
    QStringList items; // a list's items when learnt
};

// What a page's lists and switches do, learnt once per edition, recorder and page.
struct LearntPage
{
    std::vector<LearntChoice> choices;
    QList<int> viewLists; // lists that change no record: they choose what is shown
};

} // namespace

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
    RecorderTraits traits(const QString& id);
    const LearntPage& learn(const QString& company, const QString& recorder, int rowPage);
    QStringList saveUntouched(const QString& recorder, int rowPage,
        const std::map<std::pair<int, int>, QByteArray>& served, const LearntPage* learnt,
        QList<KVAdapterControl::SentParameter>* applied, bool secondSave);

    std::unique_ptr<Model_ServiceLocator> m_locator;
    KVUser* m_user = nullptr;
    std::map<QString, std::unique_ptr<KVDevice>> m_devices;
    // What the dialog was seen to read and what the page's lists and switches store, by edition,
    // recorder and row page: an edition may read and offer otherwise on the same recorder, and a
    // row must not depend on the rows run before it.
    std::map<std::tuple<QString, QString, int>, std::set<int>> m_readIds;
    std::map<std::tuple<QString, QString, int>, LearntPage> m_learnt;
    QString m_edition; // the edition of the row running
};

namespace {

// The table's fleet: the shared one and recorders that reach what it does not: several alarm
// outputs with the long cloud form and the other motion area layout, and more than 32 channels.
QByteArray tableFleet()
{
    QJsonObject fleet = QJsonDocument::fromJson(Fleet).object();
    QJsonArray recorders = fleet.value(QStringLiteral("recorders")).toArray();
    const auto account = [](const char* password) {
        return QJsonArray { QJsonObject { { QStringLiteral("user"), QStringLiteral("admin") },
            { QStringLiteral("password"), QString::fromLatin1(password) },
            { QStringLiteral("rights"), QStringLiteral("all") } } };
    };
    // Analytics with four alarm outputs, cloud type 3 (the long cloud form) with four cloud
    // choices, and the first motion area layout.
    recorders.append(QJsonObject { { QStringLiteral("id"), QStringLiteral("outputs") },
        { QStringLiteral("profile"), QStringLiteral("analytics") }, { QStringLiteral("channels"), 4 },
        { QStringLiteral("address"), QStringLiteral("10.5.0.6") }, { QStringLiteral("port"), 9000 },
        { QStringLiteral("deviceInfo"),
            QJsonObject { { QStringLiteral("169"), 4 }, { QStringLiteral("230"), 0x40 | (3 << 1) },
                { QStringLiteral("231"), 0x20 | 0x04 }, { QStringLiteral("221"), 0 } } },
        { QStringLiteral("accounts"), account("Out-pass1") } });
    recorders.append(QJsonObject { { QStringLiteral("id"), QStringLiteral("wide") },
        { QStringLiteral("profile"), QStringLiteral("newer") }, { QStringLiteral("channels"), 36 },
        { QStringLiteral("address"), QStringLiteral("10.5.0.7") }, { QStringLiteral("port"), 9000 },
        { QStringLiteral("accounts"), account("Wide-pass1") } });
    fleet.insert(QStringLiteral("recorders"), recorders);
    return QJsonDocument(fleet).toJson(QJsonDocument::Compact);
}

std::unique_ptr<KVDevice> connectTableDevice(const QString& id)
{
    if (id != QLatin1String("outputs") && id != QLatin1String("wide"))
        return connectDevice(id);
    auto device = std::make_unique<KVDevice>();
    device->ID = 1;
    device->Name = id;
    device->Address
        = id == QLatin1String("outputs") ? QStringLiteral("10.5.0.6") : QStringLiteral("10.5.0.7");
    device->Port = 9000;
    device->User = QStringLiteral("admin");
    device->Password
        = id == QLatin1String("outputs") ? QStringLiteral("Out-pass1") : QStringLiteral("Wide-pass1");
    device->openConnection();
    if (!QTest::qWaitFor([&] { return device->status() == DEV_LOGIN; }, 5000))
        return nullptr;
    return device;
}

// --- Fields a page computes: sent as the page works them out, whatever was served. ---
// Every entry names the record (parameter id), its bytes (from, to inclusive), the recorders it
// holds for, whether it holds only for the channels the row showed, and what computes the bytes;
// some also name the values it holds for (from the record served and the byte sent) and the one
// edition it holds in.
using RecorderRule = bool (*)(const RecorderTraits&);
bool kind3WithOneOutput(const RecorderTraits& r)
{
    return r.kind == 3 && r.outputs <= 1;
}
bool otherKindWithOneOutput(const RecorderTraits& r)
{
    return r.kind != 3 && r.outputs <= 1;
}
bool exactlyOneOutput(const RecorderTraits& r)
{
    return r.outputs == 1;
}
bool kind3(const RecorderTraits& r)
{
    return r.kind == 3;
}
bool kind3Or4(const RecorderTraits& r)
{
    return r.kind == 3 || r.kind == 4;
}

// Whether the page may have written sent at offset of the record the recorder served (null: any
// value).
using ValueRule = bool (*)(const QByteArray& served, int offset, quint8 sent);
bool loweredToRateLimit(const QByteArray& served, int offset, quint8 sent)
{
    return (sent == 5 || sent == 6) && quint8(served.at(offset)) > sent;
}

// The e-mail record served in the edition's own-service mode (byte 224 = 2).
bool ownEmailService(const QByteArray& served, int, quint8)
{
    return served.size() > 224 && quint8(served.at(224)) == 2;
}

// A perimeter rule slot (rules 1-4, 32 bytes from byte 32) that holds no shape, sent empty (0xFF).
bool emptiedRuleSlot(const QByteArray& served, int offset, quint8 sent)
{
    const int slot = 32 + (offset - 32) / 32 * 32;
    if (sent != 0xFF || served.size() < slot + 4)
        return false;
    const auto value = [&](int at) { return qint16(qFromLittleEndian<quint16>(served.constData() + at)); };
    return value(slot) < 0 || value(slot + 2) < 0;
}

// An object area slot (8 bytes from byte 40) that holds no area, sent as four times -1.
bool emptiedAreaSlot(const QByteArray& served, int offset, quint8 sent)
{
    const int slot = 40 + (offset - 40) / 8 * 8;
    if (sent != 0xFF || served.size() < slot + 8)
        return false;
    const auto value = [&](int at) { return qint16(qFromLittleEndian<quint16>(served.constData() + at)); };
    const bool zeros
        = value(slot) == 0 && value(slot + 2) == 0 && value(slot + 4) == 0 && value(slot + 6) == 0;
    return value(slot) == -1 || zeros;
}

// A channel of the older schedule that does not offer the second mode (byte 136 = 0): its mode
// byte (137) stored as the first mode.
bool firstModeWithoutOffer(const QByteArray& served, int, quint8 sent)
{
    return sent == 0 && served.size() > 136 && quint8(served.at(136)) == 0;
}

// The older sub stream's first switch byte (12), which recorders of kinds 3 and 4 lack.
bool noFirstSwitch(const QByteArray&, int, quint8 sent)
{
    return sent == 255;
}

// The e-mail schedule header: the page writes each cell from the shown channel's device-wide
// bit, which it read as on only where the header held 1; the unshown eighth row goes as zeros.
bool emailHeaderCellWritten(const QByteArray& served, int offset, quint8 sent)
{
    return sent == 0 && (offset >= 340 || quint8(served.at(offset)) != 1);
}

// The e-mail schedule of a channel: only the device-wide bit (bit 2) of a shown day's cell moved.
bool deviceWideBitOnly(const QByteArray& served, int offset, quint8 sent)
{
    return (quint8(served.at(offset)) ^ sent) == 0x04;
}

struct ComputedField
{
    int paramId;
    int from;
    int to;
    RecorderRule holds; // null: on every recorder
    bool shownChannelsOnly;
    const char* reason;
    ValueRule value = nullptr;
    const char* edition = nullptr; // null: in every edition
    enum Where { AnyRecord, HeaderOnly, ChannelRecordsOnly };
    Where where = AnyRecord;
};
const ComputedField PageComputed[] = {
    { 524, 8, 14, nullptr, false,
        "date and time: the page writes the recorder's clock as it reads it when saving" },
    { 503, 5, 527, nullptr, false,
        "disk header: the disk page sends it zeroed but for its size and the overwrite byte" },
    { 549, 153, 155, nullptr, false,
        "FTP: the page sends the reserved bytes as zero, rebuilding the record from its form" },

    // One value kept in two places: the page writes one from the control that reads the other.
    { 518, 9, 9, kind3WithOneOutput, false,
        "alarm inputs, one output or none, kind 3: the page writes byte 9 from the output check box, "
        "which shows byte 20" },
    { 518, 20, 20, otherKindWithOneOutput, false,
        "alarm inputs, one output or none, other kinds: the page writes byte 20 from the output check "
        "box, which shows byte 9" },
    { 531, 9, 9, kind3WithOneOutput, false,
        "alarm inputs by source, one output or none, kind 3: byte 9 from the output check box, which "
        "shows byte 20" },
    { 531, 20, 20, otherKindWithOneOutput, false,
        "alarm inputs by source, one output or none, other kinds: byte 20 from the output check box, "
        "which shows byte 9" },
    { 517, 16, 16, exactlyOneOutput, false,
        "device exceptions, exactly one output: the page writes byte 16 from the output list, which "
        "shows byte 12" },
    { 516, 54, 54, kind3, false,
        "motion, kind 3: the page writes byte 54 from the output list, which shows byte 56" },
    { 516, 56, 56, otherKindWithOneOutput, false,
        "motion, one output or none, other kinds: the page writes byte 56 from the output list, "
        "which shows byte 54" },

    // Older recorders' live display and mobile stream.
    { 501, 10, 10, nullptr, true,
        "live display: the page writes the device-wide time choice into byte 10 of a channel the "
        "operator leaves" },
    { 545, 14, 14, nullptr, false,
        "mobile stream: showing a channel whose rate is above the frame-rate limit (5, or 6) brings "
        "every other channel above it down to the limit",
        loweredToRateLimit },

    // Older recorders' schedule and sub stream.
    { 520, 137, 137, nullptr, true,
        "older schedule: a channel that does not offer the second mode (byte 136 = 0) records in the "
        "first; storing its shown day writes the mode byte as 0",
        firstModeWithoutOffer },
    { 526, 12, 12, kind3Or4, true,
        "older sub stream, kinds 3 and 4: these recorders have no first switch; the page stores 255 in "
        "byte 12 of each channel it stores",
        noFirstSwitch },

    // Older recorders' accounts and the analytics pages.
    { 505, 41, 43, nullptr, false,
        "accounts: the page sends the operation rights beyond the eight it shows as 0" },
    { 566, 8, 8, nullptr, false,
        "perimeter rules: a save leaves the analysis on for the shown channel and off on the others" },
    { 568, 8, 8, nullptr, false,
        "object areas: a save leaves the analysis on for the shown channel and off on the others" },
    { 568, 40, 295, nullptr, true,
        "object areas: the page writes an area slot that holds no area (-1 or all zeros) of a channel "
        "it showed as four times -1",
        emptiedAreaSlot },
    { 566, 32, 159, nullptr, true,
        "perimeter rules: the page writes a slot of rules 1-4 that holds no shape (a first point "
        "below 0) of a channel it showed as all 0xFF",
        emptiedRuleSlot },

    // The e-mail page of the edition with its own mail service.
    { 514, 4, 39, nullptr, false,
        "e-mail, own-service mode: the page sets the server to the edition's own mail host whenever "
        "the mode is shown",
        ownEmailService, "Tamsel" },
    { 514, 220, 223, nullptr, false,
        "e-mail, own-service mode: the page sets the port to the service's port (2525) whenever the "
        "mode is shown",
        ownEmailService, "Tamsel" },
    { 514, 225, 226, nullptr, false,
        "e-mail, own-service mode: the page sets SSL off and the choice list to its second entry "
        "whenever the mode is shown",
        ownEmailService, "Tamsel" },

    // The e-mail schedule of newer recorders: one device-wide type, kept in the header.
    { 578, 4, 387, nullptr, false,
        "e-mail schedule header: the page builds every cell from the shown channel's device-wide type "
        "(1 on, 0 off; a served value other than 1 reads as off) and sends the eighth row as zeros",
        emailHeaderCellWritten, nullptr, ComputedField::HeaderOnly },
    { 578, 8, 343, nullptr, false,
        "e-mail schedule: the page sets every channel's device-wide type (bit 2 of a shown day's "
        "cell) from the header at load, and carries it from the shown channel to the others on a "
        "channel switch",
        deviceWideBitOnly, nullptr, ComputedField::ChannelRecordsOnly },
};

// The channels the run shows: the first, and the second where a page has a channel list.
bool shownChannel(int item)
{
    return item == 0 || item == 1;
}

// --- Fields the recorder owns: served as the recorder has them in every pass. ---
// Not the page's values but the frame of the exchange; a recorder never sends them otherwise.
struct OwnedField
{
    int paramId;
    int from;
    int to;
    const char* reason;
};
const OwnedField RecorderOwned[] = {
    { 502, 0, 403, "the recorder's own name, number, versions and channel count" },
    { 524, 4, 7, "the date-time block's size word" },
};
// --- Bytes the recorder holds to say what a page offers a channel: served at each value. ---
// The operator cannot change them, so the page teaches nothing of them. The listed pass serves
// them channel by channel in turn at the values the page tells apart, so that the channels the
// run shows hold each; the bytes they hide or show stay random.
struct OfferedByRecorder
{
    int paramId;
    int offset;
    std::vector<quint8> values;
    const char* reason;
};
const OfferedByRecorder RecorderOffers[] = {
    { 520, 136, { 0, 1 }, "older schedule: whether the channel offers the second mode" },
};

// --- Texts a page checks on every save, whoever wrote them: served so that they pass. ---
// Random bytes would only show the check, not whether untouched values go back.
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

// --- Saves the table expects a page to refuse, by the message that says why. ---
struct NamedRefusal
{
    int page;
    int text;
    const char* reason;
};
const NamedRefusal ExpectedRefusals[] = {
    { MainStream, 283,
        "older recorders' main stream: the frame rates the recorder holds exceed its frame budget; "
        "the page says so and sends nothing" },
};

// The older sub stream page on a recorder of kind 3 or 4. The panel builds that page, itself or
// in the older streams' holder, only on kind 0, and the newer page on kinds 3 and 4; the page
// still works out what those kinds store, so the table builds it there in place of the newer one.
constexpr int OlderSubStream = RemoteConfigPageCount + SubStream;

// The panel's index of a row's page.
int frameIndex(int rowPage)
{
    return rowPage == OlderSubStream ? int(SubStream) : rowPage;
}

// Stands the row's page in for the one the panel would build, while it lives.
class RowPageStandIn
{
public:
    explicit RowPageStandIn(int rowPage)
    {
        if (rowPage != OlderSubStream)
            return;
        m_index = SubStream;
        m_previous = RemoteSetWidget::pageFactory(SubStream);
        RemoteSetWidget::setPageFactory(
            SubStream, [](RemoteSetWidget* frame) -> ParamDlg* { return new SubStreamPage(frame); });
    }
    ~RowPageStandIn()
    {
        if (m_index >= 0)
            RemoteSetWidget::setPageFactory(m_index, m_previous);
    }
    RowPageStandIn(const RowPageStandIn&) = delete;
    RowPageStandIn& operator=(const RowPageStandIn&) = delete;

private:
    int m_index = -1;
    RemoteSetWidget::PageFactory m_previous;
};

// Every record starts with its size word; per-channel records then name their channel.
constexpr int SizeWordEnd = 3;
constexpr int ChannelWordEnd = 7;

// Pages that send no record the recorder served.
bool sendsNoServedRecord(int index)
{
    switch (index) {
    case InFo:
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

const char* rowPageName(int rowPage)
{
    return rowPage == OlderSubStream ? "OlderSubStream" : pageNames().at(rowPage);
}

bool computedByPage(
    const RecorderTraits& recorder, int paramId, int item, int offset, const QByteArray& served, quint8 sent)
{
    for (const ComputedField& field : PageComputed) {
        if (field.paramId == paramId && offset >= field.from && offset <= field.to
            && (!field.holds || field.holds(recorder)) && (!field.shownChannelsOnly || shownChannel(item))
            && (!field.edition || recorder.edition == QLatin1String(field.edition))
            && (field.where == ComputedField::AnyRecord
                || (field.where == ComputedField::HeaderOnly) == (item < 0))
            && (!field.value || field.value(served, offset, sent)))
            return true;
    }
    return false;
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
    if (offset <= SizeWordEnd || (perChannel && item >= 0 && offset <= ChannelWordEnd)
        || loginAccountField(paramId, item, offset))
        return true;
    for (const OwnedField& field : RecorderOwned) {
        if (field.paramId == paramId && offset >= field.from && offset <= field.to)
            return true;
    }
    return false;
}

// The e-mail page saves its schedule half once the operator opened it: opened and left again,
// so the e-mail half's lists stay in view.
void openEmailSchedule(ParamDlg* page)
{
    if (auto* both = dynamic_cast<Email_And_EmailSchedulePage*>(page); both && both->schedulePage()) {
        both->emailPageSwitchEmailSchedule();
        both->emailPageSwitchEmailSchedule();
    }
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

// A page's switches: its check boxes and checkable group boxes, in one order.
QList<QWidget*> switchesOf(QWidget* page)
{
    QList<QWidget*> switches;
    for (QWidget* widget : page->findChildren<QWidget*>()) {
        if (qobject_cast<QCheckBox*>(widget))
            switches << widget;
        else if (auto* group = qobject_cast<QGroupBox*>(widget); group && group->isCheckable())
            switches << widget;
    }
    return switches;
}

bool usable(QWidget* widget, QWidget* page)
{
    return widget && widget->isVisibleTo(page) && widget->isEnabled();
}

void pickAsTheOperator(QComboBox* box, int index)
{
    box->setCurrentIndex(index);
    emit box->activated(index);
}

void flipAsTheOperator(QWidget* widget)
{
    if (auto* box = qobject_cast<QCheckBox*>(widget)) {
        box->click();
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        const bool on = !group->isChecked();
        group->setChecked(on);
        emit group->clicked(on);
    }
}

// The differing bytes outside the computed fields, as "byte n: served -> sent" (the first few).
QString differences(const RecorderTraits& recorder, int paramId, int item, const QByteArray& served,
    const QByteArray& sent, bool computedToo)
{
    if (served.size() != sent.size())
        return QStringLiteral("size %1 -> %2").arg(served.size()).arg(sent.size());
    QStringList found;
    int count = 0;
    for (int i = 0; i < served.size(); ++i) {
        if (served.at(i) == sent.at(i)
            || (!computedToo && computedByPage(recorder, paramId, item, i, served, quint8(sent.at(i)))))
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

using SentList = QList<KVAdapterControl::SentParameter>;

// The bytes of the records sent that differ from those of an earlier save.
LearntEntry changedBytes(const SentList& before, const SentList& now)
{
    LearntEntry changed;
    for (const KVAdapterControl::SentParameter& sent : now) {
        for (const KVAdapterControl::SentParameter& old : before) {
            if (old.paramId != sent.paramId || old.item != sent.item
                || old.record.size() != sent.record.size())
                continue;
            for (int i = 0; i < sent.record.size(); ++i) {
                if (old.record.at(i) != sent.record.at(i))
                    changed.append({ sent.paramId, sent.item < 0, i, quint8(sent.record.at(i)), sent.item });
            }
        }
    }
    return changed;
}

// The same bytes as they stood in an earlier save.
LearntEntry asBefore(const LearntEntry& bytes, const SentList& before)
{
    LearntEntry was;
    for (const LearntByte& byte : bytes) {
        for (const KVAdapterControl::SentParameter& old : before) {
            if (old.paramId == byte.paramId && (byte.header ? old.item < 0 : old.item == byte.item)
                && old.record.size() > byte.offset) {
                was.append({ byte.paramId, byte.header, byte.offset, quint8(old.record.at(byte.offset)),
                    byte.item });
                break;
            }
        }
    }
    return was;
}

// The item a sent record stands for: its place among the records sent, but for an IP camera's
// record, which is sent alone and names its channel by its mask.
int itemOf(const KVAdapterControl::SentParameter& sent)
{
    if (sent.paramId != IpcChannelRecord::ParamId || sent.record.size() < 8)
        return sent.item;
    const quint32 mask = qFromLittleEndian<quint32>(sent.record.constData() + 4);
    for (int channel = 0; channel < 32; ++channel) {
        if (mask & (quint32(1) << channel))
            return channel;
    }
    return sent.item;
}

// The messages shown since the spy was last read, and the spy emptied.
QStringList shownSince(QSignalSpy& messages)
{
    QStringList told;
    for (const QList<QVariant>& message : std::as_const(messages))
        told << message.first().toString();
    messages.clear();
    return told;
}

// A byte a list writes when an entry of it is picked: only the bits its entries change there.
struct PickedBits
{
    int paramId = 0;
    int item = 0;
    int offset = 0;
    quint8 bits = 0;
    quint8 value = 0; // what the entry stores in those bits
};

// The bytes that take another value at each of the list's learnt entries (its own bytes, not what
// an entry sets beside it), with what the entry at this position stores in them.
std::vector<PickedBits> ownBitsOf(const LearntPage& page, const LearntChoice& choice, int position)
{
    std::vector<PickedBits> picked;
    const qsizetype at = choice.positions.indexOf(position);
    if (at < 0 || choice.entries.size() < 2)
        return picked;
    std::set<std::tuple<int, bool, int>> seen;
    for (const LearntByte& byte : choice.entries.at(at)) {
        if (!seen.insert({ byte.paramId, byte.item, byte.offset }).second)
            continue;
        // The bits the entries change (a byte may hold two lists' values side by side); the byte
        // is the list's own when every entry holds its own value there.
        std::vector<quint8> values;
        for (const LearntEntry& entry : choice.entries) {
            for (const LearntByte& other : entry) {
                if (other.paramId == byte.paramId && other.item == byte.item && other.offset == byte.offset) {
                    values.push_back(other.value);
                    break;
                }
            }
        }
        if (values.size() != size_t(choice.entries.size()))
            continue;
        // Only where another list or switch of the page writes the same byte are the bits the
        // entries change looked at alone.
        const bool shared
            = std::any_of(page.choices.cbegin(), page.choices.cend(), [&](const LearntChoice& other) {
                  return &other != &choice
                      && std::any_of(other.entries.cbegin(), other.entries.cend(), [&](const LearntEntry& e) {
                             return std::any_of(e.cbegin(), e.cend(), [&](const LearntByte& b) {
                                 return b.paramId == byte.paramId && b.item == byte.item
                                     && b.offset == byte.offset;
                             });
                         });
              });
        quint8 bits = shared ? 0 : 0xFF;
        for (quint8 value : values)
            bits |= quint8(value ^ values.front());
        std::set<quint8> own;
        for (quint8 value : values)
            own.insert(quint8(value & bits));
        if (own.size() != values.size())
            continue; // not the list's own byte
        picked.push_back(
            { byte.paramId, byte.header ? -1 : byte.item, byte.offset, bits, quint8(byte.value & bits) });
    }
    return picked;
}

// What a save should send after the looking-at step: what the recorder served, but a list picked
// again sends the entry it shows. Where that entry holds another value than the recorder served
// (a fallback entry), the pick is a real change, and the lists the page rebuilds after it may
// select other entries as the page's own rules say: the bytes the page's lists write in that
// record are then not compared (the other bytes still are).
struct ExpectedAfterPicks
{
    std::map<std::pair<int, int>, QByteArray> records;
    std::map<std::pair<int, int>, std::set<int>> listBytesFreed;
};

ExpectedAfterPicks servedAfterPicks(const LearntPage* page,
    const std::vector<std::pair<const LearntChoice*, int>>& repicked,
    const std::map<std::pair<int, int>, QByteArray>& served)
{
    ExpectedAfterPicks expected { served, {} };
    if (!page)
        return expected;
    for (const auto& [choice, position] : repicked) {
        bool changed = false;
        std::set<std::pair<int, int>> records;
        for (const PickedBits& byte : ownBitsOf(*page, *choice, position)) {
            const auto record = expected.records.find({ byte.paramId, byte.item });
            if (record == expected.records.end() || byte.offset >= record->second.size())
                continue;
            char& held = record->second[byte.offset];
            changed = changed || (quint8(held) & byte.bits) != byte.value;
            held = char(quint8((quint8(held) & ~byte.bits) | byte.value));
            records.insert({ byte.paramId, byte.item });
        }
        if (!changed)
            continue;
        for (const LearntChoice& list : page->choices) {
            for (const LearntEntry& entry : list.entries) {
                for (const LearntByte& byte : entry) {
                    const std::pair<int, int> key { byte.paramId, byte.header ? -1 : byte.item };
                    if (records.count(key))
                        expected.listBytesFreed[key].insert(byte.offset);
                }
            }
        }
    }
    return expected;
}

// A value list that shows an entry for a served value none of its entries holds (a fallback entry)
// must send that entry once the operator picks it again. Looked at: the list's own bits; where the
// shown entry stores another value than the recorder served and the record sent after the pick
// still holds every served value there, the pick was lost. Returns what it found.
QString keptServedOnRepick(const RecorderTraits& recorder, const LearntPage& page, const LearntChoice& choice,
    int position, const std::map<std::pair<int, int>, QByteArray>& served)
{
    QStringList lost;
    bool picked = false;
    for (const PickedBits& byte : ownBitsOf(page, choice, position)) {
        const auto record = served.find({ byte.paramId, byte.item });
        if (record == served.end() || byte.offset >= record->second.size())
            continue;
        const quint8 held = quint8(record->second.at(byte.offset));
        if ((held & byte.bits) == byte.value
            || ownedByRecorder(byte.paramId, byte.item, byte.offset, byte.item >= 0)
            || computedByPage(recorder, byte.paramId, byte.item, byte.offset, record->second, byte.value))
            continue;
        const SentList sentList = KVAdapterControl::sentParameters();
        const auto sent = std::find_if(sentList.cbegin(), sentList.cend(), [&](const auto& s) {
            return s.paramId == byte.paramId && (byte.item < 0 ? s.item < 0 : itemOf(s) == byte.item);
        });
        if (sent == sentList.cend() || byte.offset >= sent->record.size())
            continue;
        const quint8 now = quint8(sent->record.at(byte.offset));
        if ((now & byte.bits) != (held & byte.bits))
            picked = true;
        else
            lost << QStringLiteral("record %1 byte %2: served %3, entry %4 stores %5, sent %6")
                        .arg(byte.paramId)
                        .arg(byte.offset)
                        .arg(held)
                        .arg(position)
                        .arg(byte.value)
                        .arg(now);
    }
    if (picked || lost.isEmpty())
        return QString();
    return QStringLiteral("shows entry %1 for a value none of its entries holds; picked again, it sent "
                          "the served value (%2)")
        .arg(position)
        .arg(lost.join(QStringLiteral(", ")));
}

// A modal dialog body of the IP-camera page answered with OK; a dialog still open after its OK
// (it refused what it shows) is closed, its message kept.
class RecordDialogPresser : public QObject
{
public:
    RecordDialogPresser()
    {
        connect(&m_timer, &QTimer::timeout, this, &RecordDialogPresser::look);
        m_timer.start(5);
    }
    std::function<void(QWidget*)> fill; // what the operator types into an add dialog
    int pressed = 0;
    int refused = 0;

private:
    void look()
    {
        auto* shell = qobject_cast<Dialog_Base*>(QApplication::activeModalWidget());
        if (!shell)
            return;
        if (shell == m_last) {
            ++refused; // the OK did not close it
            m_last = nullptr;
            shell->closeDialog(-1);
            return;
        }
        if (auto* edit = shell->findChild<IPCEdit*>()) {
            m_last = shell;
            ++pressed;
            edit->OnClickOk();
            return;
        }
        if (auto* add = shell->findChild<IPCAdd*>()) {
            m_last = shell;
            ++pressed;
            if (fill)
                fill(add);
            add->OnClickOk();
            return;
        }
        shell->closeDialog(-1);
    }

    QTimer m_timer;
    QPointer<Dialog_Base> m_last;
};

} // namespace

void tst_UntouchedValues::initTestCase()
{
    m_locator = setUpClient();
    m_user = signInSuperUser();
    installRemoteConfigPages();
    // One fleet for every row: each page starts from the records the recorders serve.
    KVAdapterControl::forgetStoredSettings();
    QString error;
    QVERIFY2(KVAdapterControl::loadFleetJson(tableFleet(), &error), qPrintable(error));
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
        device = connectTableDevice(id);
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

RecorderTraits tst_UntouchedValues::traits(const QString& id)
{
    const QByteArray info = KVAdapterControl::deviceInfo(id);
    RecorderTraits traits;
    traits.edition = m_edition;
    traits.kind = info.size() > 5 ? quint8(info.at(5)) & 0x0F : 0;
    traits.outputs = info.size() > 169 ? quint8(info.at(169)) : 0;
    traits.channels = KVAdapterControl::parameterItemCount(id, 501);
    return traits;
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
    // Several alarm outputs, the long cloud form and the other area layout; more than 32 channels.
    for (int page :
        { int(Motion), int(Alarm), int(Events), int(Cloud), int(PEA), int(AVD), int(OSC), int(Email) })
        rows.append({ "kelvomar", "outputs", page, ++seed });
    for (int page : every) {
        if (!sendsNoServedRecord(page))
            rows.append({ "kelvomar", "wide", page, ++seed });
    }
    // The older sub stream page on kinds 3 and 4, in the editions that visit the sub stream.
    for (const auto& [company, pages] : editions) {
        if (!pages.contains(SubStream))
            continue;
        for (const char* recorder : { "nvr", "newer" })
            rows.append({ company, recorder, OlderSubStream, ++seed });
    }
    // Run as one of several shards (KV_TEST_SHARD), a page of a recorder in an edition keeps all
    // its rows in one shard, since they share what was learnt of it; the pages go, the most rows
    // first, each to the shard with the fewest rows so far.
    const KvTest::Shard shard = KvTest::testShard();
    using PageKey = std::tuple<QString, QString, int>;
    const auto pageKey = [](const Row& row) {
        return PageKey { QString::fromLatin1(row.company), QString::fromLatin1(row.recorder), row.page };
    };
    std::map<PageKey, int> shardOf;
    {
        std::map<PageKey, int> sizes;
        for (const Row& row : std::as_const(rows))
            ++sizes[pageKey(row)];
        std::vector<std::pair<int, PageKey>> bySize;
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
        if (shardOf[pageKey(row)] != shard.index)
            continue;
        const QString company = QString::fromLatin1(row.company);
        const QString recorder = QString::fromLatin1(row.recorder);
        const char* name = rowPageName(row.page);
        QTest::addRow("%s %s %s random-%u", row.company, row.recorder, name, row.seed)
            << company << recorder << row.page << QStringLiteral("random") << row.seed;
        QTest::addRow("%s %s %s all-ff", row.company, row.recorder, name)
            << company << recorder << row.page << QStringLiteral("all-ff") << 0u;
        QTest::addRow("%s %s %s beyond-lists", row.company, row.recorder, name)
            << company << recorder << row.page << QStringLiteral("beyond-lists") << 0u;
        QTest::addRow("%s %s %s listed-%u", row.company, row.recorder, name, row.seed + 50000)
            << company << recorder << row.page << QStringLiteral("listed") << row.seed + 50000;
    }
}

// Learns, on the recorder's defaults, what each list and switch of the page stores: every list
// picked at its entries (a sample of a long one, its last entry always) and every switch flipped,
// as the operator would, each set back before the next; the bytes that changed are noted. A list
// whose entries change no byte chooses only what is shown.
const LearntPage& tst_UntouchedValues::learn(const QString& company, const QString& recorder, int rowPage)
{
    const auto key = std::make_tuple(company, recorder, rowPage);
    const auto known = m_learnt.find(key);
    if (known != m_learnt.end())
        return known->second;
    LearntPage& learnt = m_learnt[key];
    const int index = frameIndex(rowPage);
    const RowPageStandIn standIn(rowPage);
    KVAdapterControl::forgetStoredSettings();
    KVAdapterControl::clearCalls();
    DialogAnswerer answerer(false);
    auto dialog = std::make_unique<RemoteConfigDialogBase>(device(recorder));
    if (!dialog->isUsable())
        return learnt;
    RemoteSetWidget* frame = dialog->body();
    frame->setConfirmInterval(5);
    QPushButton* button = frame->pageButton(index);
    if (!button || button->isHidden())
        return learnt;
    button->click();
    ParamDlg* page = frame->page(index);
    if (!page || frame->shownPageIndex() != index || frame->isLoadPending(index) || index == IPCamera) {
        const std::set<int> queried = queriedIds(recorder);
        m_readIds[key].insert(queried.cbegin(), queried.cend());
        dialog->titleBar()->closeRequest();
        return learnt;
    }
    frame->stopPreview();
    if (auto* both = dynamic_cast<CloudStorage_And_EmailPage*>(page))
        both->storagePage()->emailButton()->click();
    openEmailSchedule(page);
    QComboBox* channels = channelListOf(page);
    const auto save = [&] {
        KVAdapterControl::clearSentParameters();
        page->saveParams();
        return KVAdapterControl::sentParameters();
    };
    SentList baseline = save();
    const QList<QComboBox*> lists = page->findChildren<QComboBox*>();
    for (int n = 0; n < lists.size(); ++n) {
        QComboBox* box = lists.at(n);
        if (box == channels || !usable(box, page) || box->count() < 2)
            continue;
        const int shown = box->currentIndex();
        QList<int> picks;
        const int count = box->count();
        const int most = 16;
        for (int i = 0; i < count; ++i) {
            if (count <= most || i % ((count + most - 1) / most) == 0 || i == count - 1)
                picks << i;
        }
        LearntChoice choice;
        choice.widget = n;
        for (int i = 0; i < count; ++i)
            choice.items << box->itemText(i);
        QList<LearntEntry> entries;
        LearntEntry all;
        for (int entry : std::as_const(picks)) {
            if (entry == shown)
                continue;
            pickAsTheOperator(box, entry);
            const LearntEntry changed = changedBytes(baseline, save());
            entries << changed;
            all << changed;
        }
        if (shown >= 0)
            pickAsTheOperator(box, shown);
        if (all.isEmpty()) {
            learnt.viewLists << n;
        } else {
            // Each entry stores every byte that any entry changes: those it did not change as the
            // entry shown at the start has them.
            const LearntEntry start = asBefore(all, baseline);
            if (shown >= 0) {
                choice.entries << start;
                choice.positions << shown;
            }
            for (int entry : std::as_const(picks)) {
                if (entry != shown)
                    choice.positions << entry;
            }
            for (const LearntEntry& changed : std::as_const(entries)) {
                LearntEntry whole = start;
                for (LearntByte& byte : whole) {
                    for (const LearntByte& set : changed) {
                        if (set.paramId == byte.paramId && set.item == byte.item && set.offset == byte.offset)
                            byte.value = set.value;
                    }
                }
                choice.entries << whole;
            }
            learnt.choices.push_back(choice);
        }
        baseline = save();
    }
    const QList<QWidget*> switches = switchesOf(page);
    for (int n = 0; n < switches.size(); ++n) {
        QWidget* widget = switches.at(n);
        if (!usable(widget, page))
            continue;
        flipAsTheOperator(widget);
        const LearntEntry changed = changedBytes(baseline, save());
        flipAsTheOperator(widget);
        if (!changed.isEmpty()) {
            LearntChoice choice;
            choice.list = false;
            choice.widget = n;
            choice.entries << asBefore(changed, baseline) << changed;
            learnt.choices.push_back(choice);
        }
        baseline = save();
    }
    const std::set<int> queried = queriedIds(recorder);
    m_readIds[key].insert(queried.cbegin(), queried.cend());
    frame->stopPreview();
    dialog->titleBar()->closeRequest();
    dialog.reset();
    KVAdapterControl::forgetStoredSettings();
    return learnt;
}

// Opens the page on a new dialog, looks at it as an operator who changes nothing, saves it with
// Apply, then with Apply all; every record sent is compared with the one served. With
// secondSave, only Apply runs and what it sends is handed back, not compared.
QStringList tst_UntouchedValues::saveUntouched(const QString& recorder, int rowPage,
    const std::map<std::pair<int, int>, QByteArray>& served, const LearntPage* learnt,
    QList<KVAdapterControl::SentParameter>* applied, bool secondSave)
{
    QStringList faults;
    const int index = frameIndex(rowPage);
    const RowPageStandIn standIn(rowPage);
    const RecorderTraits recorderTraits = traits(recorder);
    // Boxes are answered No; the IP-camera page's record dialogs are answered by their own presser.
    std::optional<DialogAnswerer> answerer(std::in_place, false);
    QSignalSpy messages(Model_MsgHelper::instance(), &Model_MsgHelper::writeLineRequest);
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
    // The combined cloud page saves its e-mail half once it was shown.
    if (auto* both = dynamic_cast<CloudStorage_And_EmailPage*>(page))
        both->storagePage()->emailButton()->click();
    openEmailSchedule(page);
    // Looked at: another channel and back, each list that only chooses what is shown at another
    // entry and back, then each list that shows an entry picked again at that entry.
    QComboBox* channels = channelListOf(page);
    if (channels) {
        pickAsTheOperator(channels, 1);
        pickAsTheOperator(channels, 0);
    }
    std::vector<std::pair<const LearntChoice*, int>> repicked; // value lists and the entry picked again
    const QList<QComboBox*> lists = page->findChildren<QComboBox*>();
    if (learnt) {
        for (int n : learnt->viewLists) {
            QComboBox* box = n < lists.size() ? lists.at(n) : nullptr;
            if (!usable(box, page) || box->currentIndex() < 0)
                continue;
            const int shown = box->currentIndex();
            pickAsTheOperator(box, (shown + 1) % box->count());
            pickAsTheOperator(box, shown);
        }
        for (const LearntChoice& choice : learnt->choices) {
            QComboBox* box = choice.list && choice.widget < lists.size() ? lists.at(choice.widget) : nullptr;
            if (usable(box, page) && box->currentIndex() >= 0) {
                // Entries learnt for other items (a list refilled for another size or mode) say
                // nothing of what a pick sends: such a list is left as shown.
                QStringList items;
                for (int i = 0; i < box->count(); ++i)
                    items << box->itemText(i);
                if (items != choice.items)
                    continue;
                repicked.push_back({ &choice, box->currentIndex() });
                pickAsTheOperator(box, box->currentIndex());
            }
        }
    }
    // What the recorder served, but for the lists picked again: those send the entry they show.
    const ExpectedAfterPicks expected = servedAfterPicks(learnt, repicked, served);
    const auto compareSent = [&](const QString& how) {
        for (const KVAdapterControl::SentParameter& sent : KVAdapterControl::sentParameters()) {
            const std::pair<int, int> key { sent.paramId, itemOf(sent) };
            const auto it = expected.records.find(key);
            QByteArray want = it == expected.records.end() ? QByteArray() : it->second;
            const auto freed = expected.listBytesFreed.find(key);
            if (freed != expected.listBytesFreed.end()) {
                for (int offset : freed->second) {
                    if (offset < want.size() && offset < sent.record.size())
                        want[offset] = sent.record.at(offset);
                }
            }
            const QString difference = it == expected.records.end()
                ? QStringLiteral("not served")
                : differences(recorderTraits, sent.paramId, sent.item, want, sent.record, false);
            if (!difference.isEmpty())
                faults << QStringLiteral("%1: record %2 item %3: %4")
                              .arg(how)
                              .arg(sent.paramId)
                              .arg(itemOf(sent))
                              .arg(difference);
        }
    };
    // A save sends records, or is refused for a reason the table names.
    const auto checkSent = [&](const QString& how, int result) {
        // What the page said, on the message line or in a box.
        const QStringList told = shownSince(messages) + answerer->messages;
        if (result == 0 && KVAdapterControl::sentParameters().isEmpty()) {
            faults << QStringLiteral("%1 sent nothing").arg(how);
            return;
        }
        if (result == -1) {
            for (const NamedRefusal& refusal : ExpectedRefusals) {
                const QString text = KVLanguage::text(refusal.text);
                if (refusal.page == index && std::any_of(told.cbegin(), told.cend(), [&](const QString& m) {
                        return m.startsWith(text);
                    }))
                    return;
            }
            faults << QStringLiteral("%1 refused (-1) without a reason the table names: %2")
                          .arg(how, told.join(QStringLiteral(" / ")));
        } else if (result != 0 && KVAdapterControl::sentParameters().isEmpty()) {
            faults << QStringLiteral("%1 refused (%2), nothing sent: %3")
                          .arg(how)
                          .arg(result)
                          .arg(told.join(QStringLiteral(" / ")));
        }
    };
    if (auto* cameras = dynamic_cast<class IPCamera*>(page)) {
        // The IP-camera page writes one channel from its add or edit dialog: each row with a
        // camera is edited and given back untouched; a free row gets a camera whose address,
        // port, protocol and account the operator types, the rest of the row's record untouched.
        answerer.reset();
        RecordDialogPresser presser;
        int free = -1;
        const int rows = int(cameras->records().size());
        for (int row = 0; row < rows && row < 4; ++row) {
            if (!((cameras->occupiedMask() >> row) & 1)) {
                if (free < 0)
                    free = row;
                continue;
            }
            KVAdapterControl::clearSentParameters();
            messages.clear();
            const int refusedBefore = presser.refused;
            emit cameras->tableRequest(OPERATION_EDIT, row);
            if (presser.refused != refusedBefore)
                faults << QStringLiteral("edit of row %1 refused: %2")
                              .arg(row + 1)
                              .arg((shownSince(messages) + shownNotes()).join(QStringLiteral(" / ")));
            else if (KVAdapterControl::sentParameters().isEmpty())
                faults << QStringLiteral("edit of row %1 sent nothing: %2")
                              .arg(row + 1)
                              .arg(shownSince(messages).join(QStringLiteral(" / ")));
            closeNotes();
            compareSent(QStringLiteral("edit of row %1").arg(row + 1));
        }
        if (applied)
            *applied = KVAdapterControl::sentParameters();
        if (free >= 0) {
            // The add dialog builds its record from zero: what the operator typed, the channel's
            // mask and the configured byte the page sets; every other byte is 0.
            presser.fill = [&](QWidget* body) {
                auto* add = static_cast<IPCAdd*>(body);
                add->m_pEditIP->setText(QStringLiteral("10.9.1.%1").arg(free + 20));
                add->m_pEditPort->setText(QStringLiteral("80"));
            };
            KVAdapterControl::clearSentParameters();
            messages.clear();
            const int refusedBefore = presser.refused;
            emit cameras->tableRequest(OPERATION_ADD, free);
            const SentList sent = KVAdapterControl::sentParameters();
            if (presser.refused != refusedBefore || sent.isEmpty())
                faults << QStringLiteral("add on row %1 %2: %3")
                              .arg(free + 1)
                              .arg(presser.refused != refusedBefore ? QStringLiteral("refused")
                                                                    : QStringLiteral("sent nothing"))
                              .arg(shownSince(messages).join(QStringLiteral(" / ")));
            for (const KVAdapterControl::SentParameter& record : sent) {
                for (int i = 0; i < record.record.size(); ++i) {
                    const bool typed = i <= 15
                        || (i >= IpcChannelRecord::OffsetUser && i <= IpcChannelRecord::OffsetConfigured)
                        || (i >= IpcChannelRecord::OffsetAddress
                            && i < IpcChannelRecord::OffsetAddress + IpcChannelRecord::AddressWidth);
                    if (!typed && record.record.at(i) != 0) {
                        faults << QStringLiteral("add on row %1: record %2 item %3: byte %4 is %5")
                                      .arg(free + 1)
                                      .arg(record.paramId)
                                      .arg(record.item)
                                      .arg(i)
                                      .arg(quint8(record.record.at(i)));
                        break;
                    }
                }
            }
        }
        frame->stopPreview();
        dialog->titleBar()->closeRequest();
        dialog.reset();
        return faults;
    }
    KVAdapterControl::clearSentParameters();
    const int result = page->saveParams();
    checkSent(QStringLiteral("Apply"), result);
    if (applied)
        *applied = KVAdapterControl::sentParameters();
    if (!secondSave) {
        compareSent(QStringLiteral("Apply"));
        for (const auto& [choice, position] : repicked) {
            const QString kept = keptServedOnRepick(recorderTraits, *learnt, *choice, position, served);
            if (!kept.isEmpty())
                faults << QStringLiteral("Apply: list %1 %2").arg(choice->widget).arg(kept);
        }
        if (frame->applyAllButton()->isVisible()) {
            paramTrackingState().setDirty(index, true);
            frame->applyAllButton()->setEnabled(true);
            KVAdapterControl::clearSentParameters();
            frame->applyAllButton()->click();
            compareSent(QStringLiteral("Apply all"));
        }
    }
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
    m_edition = company;
    KVAdapterControl::forgetStoredSettings();
    QVERIFY(device(recorder));
    const RecorderTraits recorderTraits = traits(recorder);
    // Every record the recorder holds, at its defaults.
    QList<QPair<int, int>> records;
    std::map<int, bool> perChannel;
    std::map<int, int> itemsOf;
    for (int paramId : KVAdapterControl::parameterIds()) {
        if (!KVAdapterControl::storedParameter(recorder, paramId, -1).isEmpty())
            records.append({ paramId, -1 });
        const int items = KVAdapterControl::parameterItemCount(recorder, paramId);
        itemsOf[paramId] = items;
        perChannel[paramId] = items == recorderTraits.channels;
        for (int item = 0; item < items; ++item)
            records.append({ paramId, item });
    }
    const LearntPage& learnt = learn(company, recorder, page);
    std::set<int>& read = m_readIds[{ company, recorder, page }];
    // What the recorder is to hold for the row, by record.
    std::map<std::pair<int, int>, QByteArray> planned;
    const auto plannedRecord = [&](int paramId, int item) -> QByteArray* {
        auto it = planned.find({ paramId, item });
        if (it == planned.end()) {
            const QByteArray held = KVAdapterControl::storedParameter(recorder, paramId, item);
            if (held.isEmpty())
                return nullptr;
            it = planned.emplace(std::pair { paramId, item }, held).first;
        }
        return &it->second;
    };
    // A learnt byte goes into the header, or into every item of its id (the page showed one).
    const auto plant = [&](const LearntByte& byte, quint8 value) {
        const QList<int> items = [&] {
            QList<int> all;
            if (byte.header)
                return QList<int> { -1 };
            for (int item = 0; item < itemsOf[byte.paramId]; ++item)
                all << item;
            return all;
        }();
        for (int item : items) {
            if (ownedByRecorder(byte.paramId, item, byte.offset, perChannel[byte.paramId]))
                continue;
            if (QByteArray* record = plannedRecord(byte.paramId, item);
                record && byte.offset < record->size())
                (*record)[byte.offset] = char(value);
        }
    };
    if (pass == QLatin1String("beyond-lists")) {
        // From the defaults: each list's last entry's bytes at one more.
        for (const LearntChoice& choice : learnt.choices) {
            if (!choice.list || choice.entries.isEmpty())
                continue;
            for (const LearntByte& byte : choice.entries.last()) {
                if (byte.value != 0xFF)
                    plant(byte, quint8(byte.value + 1));
            }
        }
    } else {
        QRandomGenerator generator(seed);
        for (const auto& [paramId, item] : std::as_const(records)) {
            QByteArray record = KVAdapterControl::storedParameter(recorder, paramId, item);
            for (int i = 0; i < record.size(); ++i) {
                if (ownedByRecorder(paramId, item, i, perChannel[paramId]))
                    continue;
                record[i] = pass == QLatin1String("all-ff") ? char(0xFF) : char(generator.bounded(256));
            }
            planned.emplace(std::pair { paramId, item }, record);
        }
        if (pass == QLatin1String("listed")) {
            for (const LearntChoice& choice : learnt.choices) {
                if (choice.entries.isEmpty())
                    continue;
                const LearntEntry& entry
                    = choice.entries.at(int(generator.bounded(int(choice.entries.size()))));
                for (const LearntByte& byte : entry)
                    plant(byte, byte.value);
            }
            for (const OfferedByRecorder& offer : RecorderOffers) {
                for (int item = 0; item < itemsOf[offer.paramId]; ++item) {
                    if (QByteArray* record = plannedRecord(offer.paramId, item);
                        record && offer.offset < record->size())
                        (*record)[offer.offset] = char(offer.values.at(size_t(item) % offer.values.size()));
                }
            }
        }
    }
    for (const CheckedText& field : CheckedOnEverySave) {
        QByteArray* record = plannedRecord(field.paramId, -1);
        if (!record)
            continue;
        const QByteArray value(field.value);
        record->replace(field.offset, field.width, value + QByteArray(field.width - value.size(), '\0'));
    }
    // The IP cameras' records carry what their dialogs check, as a recorder may hold it: a host
    // name with port 0 on the first camera, an address written with leading zeros, a port above
    // 65535 and a netmask no network has on the second, a plain address on the others; the edit
    // dialog must send each back as it came when the operator leaves it.
    if (page == IPCamera) {
        for (int item = 0; item < itemsOf[IpcChannelRecord::ParamId]; ++item) {
            QByteArray* record = plannedRecord(IpcChannelRecord::ParamId, item);
            if (!record)
                continue;
            QByteArray address = QStringLiteral("10.9.0.%1").arg(item + 20).toLatin1();
            QByteArray netmask("\xff\xff\xff\x00", 4);
            qint32 port = 80;
            if (item == 0) {
                address = "cam-north.site.example";
                port = 0;
            } else if (item == 2) {
                address = "010.009.000.022";
                port = 70000;
                netmask = QByteArray("\xff\x00\xff\x07", 4);
            }
            record->replace(IpcChannelRecord::OffsetAddress, IpcChannelRecord::AddressWidth,
                address + QByteArray(IpcChannelRecord::AddressWidth - address.size(), '\0'));
            record->replace(IpcChannelRecord::OffsetNetmask, 4, netmask);
            qToLittleEndian<qint32>(port, record->data() + IpcChannelRecord::OffsetPort);
            (*record)[IpcChannelRecord::OffsetConfigured] = char(item % 2 == 0 ? 1 : 0); // odd rows free
            (*record)[IpcChannelRecord::OffsetPoeRelease] = 1;
        }
    }
    // The store is written out at each serve: the recorder serves only the records of the ids the
    // dialog reads (learnt from the dialog itself), and the row runs again should it read another.
    const auto serve = [&] {
        KVAdapterControl::forgetStoredSettings();
        QVERIFY(KVAdapterControl::serveNetworkRecordAsHeld(recorder, true));
        QList<KVAdapterControl::SentParameter> records;
        for (const auto& [key, record] : planned) {
            if (read.count(key.first))
                records.append({ recorder, key.first, key.second, record });
        }
        QVERIFY(KVAdapterControl::serveParameters(recorder, records));
    };
    std::map<std::pair<int, int>, QByteArray> served;
    QStringList faults;
    QList<KVAdapterControl::SentParameter> applied;
    for (int attempt = 0;; ++attempt) {
        serve();
        served.clear();
        for (const auto& [paramId, item] : std::as_const(records))
            served[{ paramId, item }] = KVAdapterControl::storedParameter(recorder, paramId, item);
        KVAdapterControl::clearCalls();
        faults = saveUntouched(recorder, page, served, &learnt, &applied, false);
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
    // Drift: loaded and saved again with nothing touched, the page sends what it sent.
    if (pass == QLatin1String("listed") && faults != QStringList { QStringLiteral("not offered") }
        && !applied.isEmpty() && page != IPCamera) {
        QList<KVAdapterControl::SentParameter> again;
        const QStringList second = saveUntouched(recorder, page, served, &learnt, &again, true);
        for (const QString& fault : second)
            faults << QStringLiteral("second load: %1").arg(fault);
        for (const KVAdapterControl::SentParameter& first : std::as_const(applied)) {
            const auto same = std::find_if(again.cbegin(), again.cend(),
                [&](const auto& sent) { return sent.paramId == first.paramId && sent.item == first.item; });
            if (same == again.cend()) {
                faults << QStringLiteral("second save: record %1 item %2 not sent again")
                              .arg(first.paramId)
                              .arg(first.item);
                continue;
            }
            QByteArray before = first.record;
            QByteArray now = same->record;
            if (first.paramId == 524) // the clock moves on
                now.replace(8, 7, before.mid(8, 7));
            const QString difference
                = differences(recorderTraits, first.paramId, first.item, before, now, true);
            if (!difference.isEmpty())
                faults << QStringLiteral("second save: record %1 item %2: %3")
                              .arg(first.paramId)
                              .arg(first.item)
                              .arg(difference);
        }
    }
    KVAdapterControl::forgetStoredSettings();
    if (faults == QStringList { QStringLiteral("not offered") })
        QSKIP("the page is not offered here");
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

QTEST_MAIN(tst_UntouchedValues)
#include "tst_untouchedvalues.moc"
