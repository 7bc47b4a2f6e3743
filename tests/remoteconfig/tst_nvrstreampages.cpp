/*
 * Drives the recorder stream pages (main, sub and mobile) through their own widgets and checks the
 * bytes that end up in each channel's record. A test builds records from capability entries and
 * settings, hands them to a page, picks or types as the operator would, writes the shown controls
 * back and reads the record's fields. The last test instead connects a device, opens the
 * configuration dialog and follows a change through apply and refresh. The parameter tracking
 * state is shared by the whole process, so it is cleared before and after each test, and a test
 * that switches tracking itself relies on that.
 */
#include "nvrstreamfixture.h"
#include "userspagefixture.h"

#include "remoteconfig/common/copywidget.h"
#include "remoteconfig/frame/remoteconfigdialogbase.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/frame/remotesetwidget.h"
#include "remoteconfig/nvrpages/newnvrmainstreampage.h"
#include "remoteconfig/nvrpages/newnvrmobilestreampage.h"
#include "remoteconfig/nvrpages/newnvrsubstreampage.h"
#include "widgets/kvcombobox.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <array>
#include <functional>

using namespace NvrStreamTest;
using namespace RemoteConfigTest;
using NvrStreamRecord::OffsetBitrate;
using NvrStreamRecord::OffsetBitrateIndex;
using NvrStreamRecord::OffsetBitrateMode;
using NvrStreamRecord::OffsetResolution;

namespace {

// A stream page given its members and records as the frame and a load would give them.
template <typename Page> class Harness : public Page
{
public:
    // The members are set before initPage, which finds the device kind, channel count and status
    // table in place. Without a table the status count is 0, whatever the channel count. The table
    // is kept as a pointer, not copied: the caller's array must outlive the page, and a later
    // change to it is seen at the next deliver.
    Harness(QWidget* parent, int kind, int channels, const KVChannelStatusEntry* status = nullptr)
        : Page(parent)
    {
        this->m_deviceKind = kind;
        this->m_channelCount = channels;
        this->m_pChannelStatus = status;
        this->m_channelStatusCount = status ? channels : 0;
        this->initPage();
    }
    // Stands in for a load or a refresh and may be called again on the same page. The list of
    // channels is rebuilt from the new records before the shown channel is filled from them.
    // Tracking is switched on last, so that on a first load the filling of the controls is not
    // taken for an edit.
    void deliver(const QList<QByteArray>& records)
    {
        this->m_records = records;
        this->rebuildChannelList();
        this->showShownChannel();
        paramTrackingState().tracking = 1;
    }
    // Moves the controls of the shown channel into its record, without the switch of channel or
    // the save that would otherwise do it.
    void writeBack() { this->writeBackShown(); }
    // Gives the page's live list, not a copy: a test that needs the records as they were must copy
    // them before it goes on.
    QList<QByteArray>& stored() { return this->m_records; }
};

using MainHarness = Harness<NewNVRMainStreamPage>;

// A newer recorder's stream page of one channel (stream 0 main, 1 sub, 2 mobile) holding the
// records given, with what a test reads and runs of it.
struct StreamPageUnderTest
{
    // Owns the page. The two members below point into it, so they hold just as long as this one
    // does; moving the struct keeps them valid because the page itself stays where it is on the
    // heap.
    std::unique_ptr<NvrStreamPage> page;
    QList<QByteArray>* stored = nullptr;
    std::function<void()> writeBack;
};

// Each page is built as device kind 4 with one channel and no status table. A stream number other
// than 0 or 1 gives the mobile page.
StreamPageUnderTest streamPage(int stream, const QList<QByteArray>& records)
{
    StreamPageUnderTest shown;
    // Generic because the three harness types share no base that has deliver, stored and
    // writeBack: whatever needs the concrete type is done here, before the page is kept as a plain
    // NvrStreamPage.
    const auto make = [&](auto* page) {
        page->deliver(records);
        shown.stored = &page->stored();
        // Captures the pointer by value, since the lambda is called after this function has
        // returned.
        shown.writeBack = [page] { page->writeBack(); };
        shown.page.reset(page);
    };
    if (stream == 0)
        make(new Harness<NewNVRMainStreamPage>(nullptr, 4, 1));
    else if (stream == 1)
        make(new Harness<NewNVRSubStreamPage>(nullptr, 4, 1));
    else
        make(new Harness<NewNVRMobileStreamPage>(nullptr, 4, 1));
    return shown;
}

// Counts the dirty events that reach a widget.
class DirtyCounter : public QObject
{
public:
    int count = 0;
    // Returns false so that the event still reaches the widget it was sent to: the counter watches
    // and does not swallow.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == ParamTracking::PageDirtyEventType)
            ++count;
        return false;
    }
};

QList<QByteArray> sameRecords(int count, const QList<Capability>& entries, const Settings& settings)
{
    QList<QByteArray> records;
    for (int i = 0; i < count; ++i)
        records << record(entries, settings);
    return records;
}

// A QComboBox emits activated for a user's choice and not for setCurrentIndex, so the signal is
// emitted by hand after the index is set. Tests that call setCurrentIndex directly mean a change
// that does not count as a pick by the user.
void userPicks(QComboBox* combo, int index)
{
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

QStringList itemTexts(QComboBox* combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

} // namespace

// Functions ending in _data supply the rows for the test of the same name; Qt Test runs that test
// once per row, with init and cleanup around each run.
class tst_NvrStreamPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void changeMarksThePageOnlyWhileTracking();
    void pageOutsideTheFrameTellsNobody();
    void recorderWithStatusTableListsOnlineChannels_data();
    void recorderWithStatusTableListsOnlineChannels();
    void shownChannelGoneOfflineAtRefresh();
    void channelWithoutTheCapabilityIsRefused();
    void listsComeFromTheChannelsOwnEntries();
    void bitrate3072IsSelectedOnLoadAndAfterAResolutionChange();
    void showingAChannelProposesNoBitrate();
    void typedBitrateIsPulledIntoTheOfferedRange_data();
    void typedBitrateIsPulledIntoTheOfferedRange();
    void typedBitrateWithoutAnOfferedRangeKeepsTheStoredOne_data();
    void typedBitrateWithoutAnOfferedRangeKeepsTheStoredOne();
    void typedBitrateGoesBackUntilEdited_data();
    void typedBitrateGoesBackUntilEdited();
    void entryWithoutBitratesKeepsTheStoredBitrate();
    void untouchedValuesTheListsLackGoBackAsTheyCame_data();
    void untouchedValuesTheListsLackGoBackAsTheyCame();
    void proposedBitratesFollowTheUsersPick_data();
    void proposedBitratesFollowTheUsersPick();
    void refilledFrameRatesProposeNothing();
    void editsSurviveAChannelSwitch();
    void copyReachesChannelsBeyond32();
    void copyWithNothingCheckedChangesNothing();
    void newResolutionRebuildsBitratesOfTheSubStreamOnly_data();
    void newResolutionRebuildsBitratesOfTheSubStreamOnly();
    void newResolutionSendsItsFirstRateAndBitrate_data();
    void newResolutionSendsItsFirstRateAndBitrate();
    void mobileSwitchEnablesTheForm();
    void mobileSwitchSendsWhatTheOperatorClicked_data();
    void mobileSwitchSendsWhatTheOperatorClicked();
    void saveWithAMissingRecordSendsNothing();
    void newerRecorderSavesAndReloadsTheMainStream();

private:
    // The locator serves the whole run, while the device and the dialog are made by a test that
    // connects. Members are destroyed in reverse order, so the dialog goes before the device it
    // was given as a raw pointer, and both go before the locator.
    std::unique_ptr<Model_ServiceLocator> m_locator;
    std::unique_ptr<KVDevice> m_device;
    std::unique_ptr<RemoteConfigDialogBase> m_dialog;
};

// Runs once, before the first test. The locator must exist before a test reaches the application
// settings through Model_ServiceLocator, and the page types are installed before the last test
// opens one of them through the frame.
void tst_NvrStreamPages::initTestCase()
{
    m_locator = setUpClient();
    NewNVRMainStreamPage::install();
    NewNVRSubStreamPage::install();
    NewNVRMobileStreamPage::install();
}

// Starts each run, data rows included, with no page marked dirty and no tracking left over from
// the run before.
void tst_NvrStreamPages::init()
{
    paramTrackingState().clear();
    clearEditions();
}

// Runs after a failed test too, so it must cope with whatever the test left. The dialog is
// destroyed before the connection is closed and the device deleted, because it was built on that
// device. Tests that connect nothing leave both pointers null.
void tst_NvrStreamPages::cleanup()
{
    closeNotes();
    m_dialog.reset();
    if (m_device)
        m_device->closeConnection(true);
    m_device.reset();
    clearEditions();
    paramTrackingState().clear();
}

// Covers both states of tracking on one page: a pick made while it is off leaves no trace, and a
// pick made while it is on marks the page and tells the frame once.
void tst_NvrStreamPages::changeMarksThePageOnlyWhileTracking()
{
    QWidget frame;
    frame.setObjectName(QStringLiteral("remotesetWidget"));
    DirtyCounter counter;
    frame.installEventFilter(&counter);
    auto* page = new MainHarness(&frame, 4, 2);
    // Assigned directly and not through deliver, which would switch tracking on.
    page->stored() = sameRecords(2, fullHdCamera(), Settings {});
    paramTrackingState().tracking = 0;
    userPicks(page->resolutionList(), 1);
    // The event may arrive later through the event loop, so the loop must run for a while before a
    // count of 0 proves anything.
    QTest::qWait(50);
    QVERIFY(!paramTrackingState().isDirty(MainStream));
    QCOMPARE(counter.count, 0);

    page->deliver(sameRecords(2, fullHdCamera(), Settings {}));
    QVERIFY(!paramTrackingState().isDirty(MainStream));
    userPicks(page->frameRateList(), 3);
    QTRY_VERIFY(paramTrackingState().isDirty(MainStream));
    QTRY_COMPARE(counter.count, 1);
    // The count has already reached 1; this second wait gives a surplus event time to arrive and
    // fail the test.
    QTest::qWait(50);
    QCOMPARE(counter.count, 1);
}

// The page's ancestors are holder and window, neither of which bears the frame's object name. The
// watched frame exists but is no ancestor, so it must hear nothing, while the shared tracking
// state is still marked.
void tst_NvrStreamPages::pageOutsideTheFrameTellsNobody()
{
    QWidget frame;
    frame.setObjectName(QStringLiteral("remotesetWidget"));
    DirtyCounter counter;
    frame.installEventFilter(&counter);
    QWidget window;
    auto* holder = new QWidget(&window);
    auto* page = new MainHarness(holder, 4, 2);
    page->deliver(sameRecords(2, fullHdCamera(), Settings {}));
    userPicks(page->frameRateList(), 2);
    QTRY_VERIFY(paramTrackingState().isDirty(MainStream));
    QTest::qWait(50);
    QCOMPARE(counter.count, 0);
}

// Channels are numbered from 0 here and from 1 in the row names. Being listed depends on being
// online alone; the capability decides which listed channel is shown first. In the second row
// channel 1 is listed but lacks the bit, so channel 2 is shown. With none online the shown channel
// is -1.
void tst_NvrStreamPages::recorderWithStatusTableListsOnlineChannels_data()
{
    QTest::addColumn<QList<int>>("online");
    QTest::addColumn<QList<int>>("capable");
    QTest::addColumn<QList<int>>("listed");
    QTest::addColumn<int>("shownChannel");
    QTest::newRow("1, 2, 4 online") << QList<int> { 0, 1, 3 } << QList<int> { 0, 1, 2, 3 }
                                    << QList<int> { 0, 1, 3 } << 0;
    QTest::newRow("first online lacks the bit")
        << QList<int> { 1, 2, 3 } << QList<int> { 2, 3 } << QList<int> { 1, 2, 3 } << 2;
    QTest::newRow("none online") << QList<int> {} << QList<int> { 0, 1, 2, 3 } << QList<int> {} << -1;
}

void tst_NvrStreamPages::recorderWithStatusTableListsOnlineChannels()
{
    QFETCH(QList<int>, online);
    QFETCH(QList<int>, capable);
    QFETCH(QList<int>, listed);
    QFETCH(int, shownChannel);
    std::array<KVChannelStatusEntry, 4> status {};
    for (int channel = 0; channel < 4; ++channel) {
        // State 2 counts as online and 0 does not. The values 0x7 and 0x6 differ in the lowest
        // bit, the one the main stream page asks for.
        status[size_t(channel)].connectionState = online.contains(channel) ? 2 : 0;
        status[size_t(channel)].capabilities = capable.contains(channel) ? 0x7 : 0x6;
    }
    MainHarness page(nullptr, 3, 4, status.data());
    QList<QByteArray> records = sameRecords(4, fullHdCamera(), Settings {});
    // The fourth channel gets different entries, so that its lists can tell whether the right
    // record is shown once positions and channel numbers part.
    records[3] = record(smallCamera(), Settings {});
    page.deliver(records);
    QList<int> data;
    // The item data carries the channel number, which differs from the position as soon as a
    // channel is left out.
    for (int i = 0; i < page.channelList()->count(); ++i)
        data << page.channelList()->itemData(i).toInt();
    QCOMPARE(data, listed);
    QCOMPARE(page.shownChannel(), shownChannel);
    // Holds for the first two rows, where position 2 stands for channel 3. With channels 0, 1 and
    // 3 online, taking the position for the channel would show channel 2 and its larger lists.
    if (listed.size() == 3 && listed.at(2) == 3) {
        QCOMPARE(page.channelList()->itemText(2), QStringLiteral("Channel4"));
        page.channelList()->setCurrentIndex(2);
        QCOMPARE(page.shownChannel(), 3);
        // The fourth record's own entries.
        QCOMPARE(itemTexts(page.resolutionList()), (QStringList { "1280x720", "704x576" }));
    }
    // With no channel to show, the controls must not keep entries from nowhere.
    if (shownChannel < 0)
        QCOMPARE(page.resolutionList()->count(), 0);
}

// The array is changed in place between deliveries, which the page sees through its pointer. A
// refresh keeps the shown channel while it is online, falls back to the first one when it is not,
// and shows nothing when none is left.
void tst_NvrStreamPages::shownChannelGoneOfflineAtRefresh()
{
    std::array<KVChannelStatusEntry, 4> status {};
    for (auto& entry : status) {
        entry.connectionState = 2;
        entry.capabilities = 0x7;
    }
    MainHarness page(nullptr, 3, 4, status.data());
    page.deliver(sameRecords(4, fullHdCamera(), Settings {}));
    page.channelList()->setCurrentIndex(2);
    QCOMPARE(page.shownChannel(), 2);
    status[2].connectionState = 0;
    page.deliver(sameRecords(4, fullHdCamera(), Settings {}));
    QCOMPARE(page.shownChannel(), 0);
    // The list now holds channels 0, 1 and 3, so the same position 2 that stood for channel 2
    // stands for channel 3.
    page.channelList()->setCurrentIndex(2);
    QCOMPARE(page.shownChannel(), 3);
    page.deliver(sameRecords(4, fullHdCamera(), Settings {}));
    // The page must remember the channel and not its number in the list: position 2 and channel 3
    // are the same choice here.
    QCOMPARE(page.shownChannel(), 3);
    for (auto& entry : status)
        entry.connectionState = 0;
    page.deliver(sameRecords(4, fullHdCamera(), Settings {}));
    QCOMPARE(page.shownIndex(), -1);
}

// The second channel is online and therefore listed, but it cannot be shown. Choosing it must put
// the list back on the first channel, tell the operator why and leave the records alone.
void tst_NvrStreamPages::channelWithoutTheCapabilityIsRefused()
{
    std::array<KVChannelStatusEntry, 3> status {};
    for (auto& entry : status) {
        entry.connectionState = 2;
        entry.capabilities = 0x7;
    }
    status[1].capabilities = 0x6; // no main stream
    MainHarness page(nullptr, 3, 3, status.data());
    page.deliver(sameRecords(3, fullHdCamera(), Settings {}));
    // Leaves a control that differs from the record, so that a write-back during the refused
    // switch would show up as a 1 in the resolution byte checked at the end.
    page.resolutionList()->setCurrentIndex(1);
    page.channelList()->setCurrentIndex(1);
    QCOMPARE(page.channelList()->currentIndex(), 0);
    QCOMPARE(page.shownChannel(), 0);
    QTRY_VERIFY(
        shownNotes().contains(QStringLiteral("Channel2 Connect a camera that supports it and try again.")));
    // Nothing was written back: the refused switch is no switch.
    QCOMPARE(RecordFields::u8(page.stored().at(0), OffsetResolution), quint8(0));
}

void tst_NvrStreamPages::listsComeFromTheChannelsOwnEntries()
{
    // An entry is its number, width, height, bitrate mask and, where given, lowest and highest
    // frame rate. Entry 1 has no size and is left out of the list, yet the others keep their
    // numbers: the list reads entries 0, 2 and 3.
    QList<Capability> entries { entry(0, 1920, 1080, bits(0, 25), 1, 15), entry(1, 0, 0, bits(0, 3)),
        entry(2, 1280, 720, bits(0, 10), 5, 8), entry(3, 704, 576, bits(0, 2)) };
    // Resolution 2 is an entry number and must select list position 1. That entry offers rates 5
    // to 8, so rate 7 sits at position 2, and its mask of bits 0 to 10 gives the eleven bitrates
    // from 32 to 320.
    Settings s {
        .resolution = 2, .frameRate = 7, .bitrateIndex = 4, .kbps = 96, .onOffOffered = 1, .onOff = 1
    };
    MainHarness page(nullptr, 4, 1);
    page.deliver({ record(entries, s) });
    QCOMPARE(itemTexts(page.resolutionList()), (QStringList { "1920x1080", "1280x720", "704x576" }));
    QCOMPARE(page.resolutionList()->itemData(1).toInt(), 2);
    QCOMPARE(page.resolutionList()->currentIndex(), 1);
    QCOMPARE(itemTexts(page.frameRateList()), (QStringList { "5", "6", "7", "8" }));
    QCOMPARE(page.frameRateList()->currentText(), QStringLiteral("7"));
    QCOMPARE(page.bitrateList()->count(), 11);
    QCOMPARE(page.bitrateList()->currentText(), QStringLiteral("96"));
    QVERIFY(page.onOffRowShown());
    QCOMPARE(page.onOffList()->currentIndex(), 1);
    QCOMPARE(page.lowestBitrate(), 32);
    QCOMPARE(page.highestBitrate(), 320);
}

// The bitrate list is ordered by value and not by index. Index 28 is 3072 and stands at position
// 22, just before 4096, so a page that mixed up index and position would select or store the wrong
// bitrate.
void tst_NvrStreamPages::bitrate3072IsSelectedOnLoadAndAfterAResolutionChange()
{
    QList<Capability> entries { entry(0, 1920, 1080, bits(0, 28)), entry(1, 1280, 720, bits(0, 28)) };
    Settings s { .bitrateIndex = 28, .kbps = 3072 };
    MainHarness page(nullptr, 4, 1);
    page.deliver({ record(entries, s) });
    QCOMPARE(page.bitrateList()->currentText(), QStringLiteral("3072"));
    QCOMPARE(page.bitrateList()->itemText(22), QStringLiteral("3072"));
    QCOMPARE(page.bitrateList()->itemText(23), QStringLiteral("4096"));
    // The second entry offers 3072 as well, so the new resolution has no reason to move the
    // bitrate.
    userPicks(page.resolutionList(), 1);
    QCOMPARE(page.bitrateList()->currentText(), QStringLiteral("3072"));
    page.writeBack();
    // The index goes back, 28, and not the list position 22; the bitrate itself is stored beside
    // it.
    QCOMPARE(RecordFields::u8(page.stored().at(0), OffsetBitrateIndex), quint8(28));
    QCOMPARE(RecordFields::u16(page.stored().at(0), OffsetBitrate), quint16(3072));
    QCOMPARE(RecordFields::u8(page.stored().at(0), OffsetResolution), quint8(1));
}

// Uses the setting under which a picked frame rate proposes a bitrate. Rate 25 is already stored
// here, so filling the controls passes through the very value that would propose one if filling
// were taken for a pick.
void tst_NvrStreamPages::showingAChannelProposesNoBitrate()
{
    // The recorder's 1024 stays on every channel the operator only looks at.
    Model_ServiceLocator::appSettings()->isGalvo = true;
    Settings s { .frameRate = 25, .bitrateIndex = 17, .kbps = 1024 };
    MainHarness page(nullptr, 4, 2);
    page.deliver(sameRecords(2, fullHdCamera(), s));
    // A copy taken before the switches; comparing both whole records at the end also covers the
    // channel that was merely visited.
    const QList<QByteArray> served = page.stored();
    QCOMPARE(page.bitrateList()->currentText(), QStringLiteral("1024"));
    page.channelList()->setCurrentIndex(1);
    QCOMPARE(page.bitrateList()->currentText(), QStringLiteral("1024"));
    page.channelList()->setCurrentIndex(0);
    page.writeBack();
    QCOMPARE(page.stored(), served);
}

// The range comes from the entry's mask, here 32 to 8192. A value inside it is kept as typed even
// if the list has no such bitrate, as 767 shows, and an empty field falls back to the stored 1000.
void tst_NvrStreamPages::typedBitrateIsPulledIntoTheOfferedRange_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("above the highest") << "9000" << 8192 << "8192";
    QTest::newRow("inside") << "767" << 767 << "767";
    QTest::newRow("below the lowest") << "20" << 32 << "32";
    QTest::newRow("not a number") << "" << 1000 << "1000";
}

// Mode 1 is the typed bitrate, which shows the edit field in place of the list. The write-back
// corrects the field along with the record, so what is shown after it is what will be sent.
void tst_NvrStreamPages::typedBitrateIsPulledIntoTheOfferedRange()
{
    QFETCH(QString, typed);
    QFETCH(int, stored);
    QFETCH(QString, shown);
    Settings s { .mode = 1, .kbps = 1000 };
    MainHarness page(nullptr, 4, 1);
    page.deliver({ record({ entry(0, 1920, 1080, bits(0, 25)) }, s) });
    QVERIFY(page.bitrateEditShown());
    QCOMPARE(page.bitrateEdit()->text(), QStringLiteral("1000"));
    QCOMPARE(page.rangeLabel()->text(), QStringLiteral("32~8192Kbps"));
    typeText(page.bitrateEdit(), typed);
    page.writeBack();
    QCOMPARE(RecordFields::u8(page.stored().at(0), OffsetBitrateMode), quint8(1));
    QCOMPARE(int(RecordFields::u16(page.stored().at(0), OffsetBitrate)), stored);
    QCOMPARE(page.bitrateEdit()->text(), shown);
}

void tst_NvrStreamPages::typedBitrateWithoutAnOfferedRangeKeepsTheStoredOne_data()
{
    QTest::addColumn<int>("stream"); // 0 main, 1 sub, 2 mobile
    QTest::addColumn<quint32>("mask");
    QTest::addColumn<int>("resolution"); // byte 18; 5 names no entry
    QTest::addColumn<int>("picked"); // the resolution position the operator picks, -1 none
    QTest::addColumn<int>("servedMode");
    // A named quint32 because the column has that type: Qt Test checks the type of the data
    // streamed into a row, and a bare 0 would be an int.
    const quint32 none = 0;
    QTest::newRow("main, the entry offers no bitrate") << 0 << none << 0 << -1 << 1;
    QTest::newRow("sub, the entry offers no bitrate") << 1 << none << 0 << -1 << 1;
    QTest::newRow("mobile, the entry offers no bitrate") << 2 << none << 0 << -1 << 1;
    QTest::newRow("main, no bitrate, typed mode chosen") << 0 << none << 0 << -1 << 0;
    QTest::newRow("main, byte 18 names no entry") << 0 << bits(0, 19) << 5 << -1 << 1;
    // The mobile stream keeps the bitrate list it was shown with, empty here, after the pick.
    QTest::newRow("mobile, byte 18 names no entry, a size picked") << 2 << bits(0, 19) << 5 << 0 << 1;
}

// With no bitrate offered there is no range to pull a typed bitrate into: the channel keeps the
// bitrate it holds, as the list does for a bitrate it lacks, and the field shows it.
void tst_NvrStreamPages::typedBitrateWithoutAnOfferedRangeKeepsTheStoredOne()
{
    QFETCH(int, stream);
    QFETCH(quint32, mask);
    QFETCH(int, resolution);
    QFETCH(int, picked);
    QFETCH(int, servedMode);
    // The stored 1000 differs from the 512 typed below, so the result tells which of the two was
    // kept.
    const Settings s { .resolution = resolution, .mode = servedMode, .bitrateIndex = 18, .kbps = 1000 };
    StreamPageUnderTest shown = streamPage(stream, { record({ entry(0, 704, 576, mask) }, s) });
    NvrStreamPage* page = shown.page.get();
    QList<QByteArray>* stored = shown.stored;
    const std::function<void()>& writeBack = shown.writeBack;
    if (picked >= 0)
        userPicks(page->resolutionList(), picked);
    // The row served in list mode reaches the typed mode by the operator's pick; the others are
    // served in it.
    if (servedMode != 1)
        userPicks(page->bitrateModeList(), 1);
    QCOMPARE(page->bitrateList()->count(), 0);
    QVERIFY(page->bitrateEditShown());
    QCOMPARE(page->bitrateEdit()->text(), QStringLiteral("1000"));
    typeText(page->bitrateEdit(), QStringLiteral("512"));
    writeBack();
    QCOMPARE(int(RecordFields::u8(stored->at(0), OffsetBitrateMode)), 1);
    // The typed 512 is dropped rather than sent unchecked, and the field returns to 1000 so that
    // it does not show a value the record lacks.
    QCOMPARE(int(RecordFields::u16(stored->at(0), OffsetBitrate)), 1000);
    QCOMPARE(page->bitrateEdit()->text(), QStringLiteral("1000"));
}

// Showing is not symmetric: a bitrate below the range appears as the lowest, 10 as 32, while one
// above it appears as served, 9000 as 9000. Untouched, both go back as they came; retyped, they
// are sent as 32 and 8192.
void tst_NvrStreamPages::typedBitrateGoesBackUntilEdited_data()
{
    QTest::addColumn<int>("served");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("retyped"); // the operator types again what the field shows
    QTest::addColumn<int>("sent");
    QTest::addColumn<QString>("shownAfter");
    QTest::newRow("below the lowest, untouched") << 10 << "32" << false << 10 << "32";
    QTest::newRow("below the lowest, retyped as shown") << 10 << "32" << true << 32 << "32";
    QTest::newRow("above the highest, untouched") << 9000 << "9000" << false << 9000 << "9000";
    QTest::newRow("above the highest, retyped as shown") << 9000 << "9000" << true << 8192 << "8192";
    QTest::newRow("inside, retyped as shown") << 1000 << "1000" << true << 1000 << "1000";
}

// A typed bitrate goes back as the recorder served it until the operator edits the field; typing
// again what it shows is an edit, and what the field then holds is sent within the offered range.
void tst_NvrStreamPages::typedBitrateGoesBackUntilEdited()
{
    QFETCH(int, served);
    QFETCH(QString, shown);
    QFETCH(bool, retyped);
    QFETCH(int, sent);
    QFETCH(QString, shownAfter);
    MainHarness page(nullptr, 4, 2);
    // The second channel is there to be switched to, since leaving a channel writes its controls
    // back.
    page.deliver({ record({ entry(0, 1920, 1080, bits(0, 25)) }, Settings { .mode = 1, .kbps = served }),
        record(fullHdCamera(), Settings {}) });
    QVERIFY(page.bitrateEditShown());
    QCOMPARE(page.bitrateEdit()->text(), shown);
    if (retyped)
        typeText(page.bitrateEdit(), shown);
    // Another channel and back: the edit is written back before the switch.
    page.channelList()->setCurrentIndex(1);
    QCOMPARE(int(RecordFields::u8(page.stored().at(0), OffsetBitrateMode)), 1);
    QCOMPARE(int(RecordFields::u16(page.stored().at(0), OffsetBitrate)), sent);
    page.channelList()->setCurrentIndex(0);
    QCOMPARE(page.bitrateEdit()->text(), shownAfter);
    // The channel has been shown afresh, so this second write-back checks that filling the field
    // is not counted as an edit: the untouched 10 must not turn into the 32 on display.
    page.writeBack();
    QCOMPARE(int(RecordFields::u16(page.stored().at(0), OffsetBitrate)), sent);
}

// Mode 0 takes the bitrate from the list, and a mask of 0 leaves that list empty. With no
// selection to read, both the index 9 and the 256 must stay in the record.
void tst_NvrStreamPages::entryWithoutBitratesKeepsTheStoredBitrate()
{
    Settings s { .mode = 0, .bitrateIndex = 9, .kbps = 256 };
    MainHarness page(nullptr, 4, 1);
    page.deliver({ record({ entry(0, 1920, 1080, 0) }, s) });
    QCOMPARE(page.bitrateList()->count(), 0);
    page.writeBack();
    QCOMPARE(RecordFields::u8(page.stored().at(0), OffsetBitrateIndex), quint8(9));
    QCOMPARE(RecordFields::u16(page.stored().at(0), OffsetBitrate), quint16(256));
}

void tst_NvrStreamPages::untouchedValuesTheListsLackGoBackAsTheyCame_data()
{
    QTest::addColumn<int>("resolution");
    QTest::addColumn<int>("frameRate");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("bitrateIndex");
    QTest::addColumn<int>("kbps");
    QTest::addColumn<int>("onOff");
    // Values of another client or a newer firmware, which the channel's own lists lack.
    QTest::newRow("frame rate above the entry's highest") << 0 << 60 << 0 << 9 << 256 << 0;
    QTest::newRow("resolution of an unused entry") << 5 << 25 << 0 << 9 << 256 << 0;
    QTest::newRow("listed bitrate the entry does not offer") << 0 << 25 << 0 << 27 << 7777 << 0;
    QTest::newRow("typed bitrate below the lowest") << 0 << 25 << 1 << 9 << 10 << 0;
    QTest::newRow("on/off value 7") << 0 << 25 << 0 << 9 << 256 << 7;
}

// Looking at a channel and leaving it must not change a byte, even where the controls cannot show
// what is stored. The whole record is compared, so a side effect on another field fails the test
// as well.
void tst_NvrStreamPages::untouchedValuesTheListsLackGoBackAsTheyCame()
{
    QFETCH(int, resolution);
    QFETCH(int, frameRate);
    QFETCH(int, mode);
    QFETCH(int, bitrateIndex);
    QFETCH(int, kbps);
    QFETCH(int, onOff);
    const Settings s { .resolution = resolution,
        .frameRate = frameRate,
        .mode = mode,
        .bitrateIndex = bitrateIndex,
        .kbps = kbps,
        .onOffOffered = 1,
        .onOff = onOff };
    // Channel 1 shows first so that its lists are what channel 0 would inherit.
    const QByteArray other
        = record({ entry(0, 1920, 1080, bits(0, 25), 1, 30) }, Settings { .frameRate = 30 });
    const QByteArray served = record({ entry(0, 1920, 1080, bits(0, 25)) }, s);
    MainHarness page(nullptr, 4, 2);
    page.deliver({ served, other });
    // Leaving channel 0 writes it back once, and the final call does so again after it has been
    // shown anew, with the other channel's lists in between.
    page.channelList()->setCurrentIndex(1);
    page.channelList()->setCurrentIndex(0);
    page.writeBack();
    QCOMPARE(page.stored().at(0).toHex(' '), served.toHex(' '));
}

// The proposal depends on size, rate and what the entry offers. At 1920x1080 and 25 frames it is
// 8192 where that is offered and 6144 where the mask stops there; at 1280x720 and 2 frames it is a
// typed 767; at 704x576 the stored 128 stays.
void tst_NvrStreamPages::proposedBitratesFollowTheUsersPick_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<quint32>("mask");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("bitrate");
    QTest::newRow("720p at 2: typed 767") << 1280 << 720 << bits(0, 25) << 2 << 1 << "767";
    QTest::newRow("1080p at 25, highest 6144") << 1920 << 1080 << bits(0, 24) << 25 << 0 << "6144";
    QTest::newRow("1080p at 25, 8192 offered") << 1920 << 1080 << bits(0, 27) << 25 << 0 << "8192";
    QTest::newRow("704x576: nothing proposed") << 704 << 576 << bits(0, 25) << 2 << 0 << "128";
}

void tst_NvrStreamPages::proposedBitratesFollowTheUsersPick()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(quint32, mask);
    QFETCH(int, rate);
    QFETCH(int, mode);
    QFETCH(QString, bitrate);
    Model_ServiceLocator::appSettings()->isGalvo = true;
    Settings s { .frameRate = 10, .bitrateIndex = 5, .kbps = 128 };
    MainHarness page(nullptr, 4, 1);
    page.deliver({ record({ entry(0, width, height, mask) }, s) });
    // Showing the channel proposes nothing.
    QCOMPARE(page.bitrateModeList()->currentIndex(), 0);
    QCOMPARE(page.bitrateList()->currentText(), QStringLiteral("128"));
    // The rates start at 1, so rate 25 stands at position 24.
    userPicks(page.frameRateList(), rate - 1);
    QCOMPARE(page.bitrateModeList()->currentIndex(), mode);
    // Mode 1 has its bitrate in the edit field and mode 0 in the list, so the value is read from
    // the control in use.
    QCOMPARE(mode == 1 ? page.bitrateEdit()->text() : page.bitrateList()->currentText(), bitrate);
}

void tst_NvrStreamPages::refilledFrameRatesProposeNothing()
{
    // Only the user's pick of a frame rate proposes a bitrate: the passing positions of a list
    // being refilled for a new resolution must not leave the typed mode behind.
    Model_ServiceLocator::appSettings()->isGalvo = true;
    Settings s { .frameRate = 25, .bitrateIndex = 5, .kbps = 128 };
    MainHarness page(nullptr, 4, 1);
    page.deliver({ record({ entry(0, 704, 576, bits(0, 10)), entry(1, 1280, 720, bits(0, 24)) }, s) });
    userPicks(page.resolutionList(), 1);
    QCOMPARE(page.bitrateModeList()->currentIndex(), 0);
    QVERIFY(!page.bitrateEditShown());
    // The stored 128 is offered at 1280x720 too, yet the list ends on 6144: picking the resolution
    // does move the bitrate. What must not happen is a stop at the typed 767 that a rate of 2
    // proposes at this size.
    QCOMPARE(page.bitrateList()->currentText(), QStringLiteral("6144"));
}

// The record, not the widgets, carries an edit across a switch: leaving channel 0 stores
// resolution 2, channel 1 shows its own 0, and coming back reads the 2 again.
void tst_NvrStreamPages::editsSurviveAChannelSwitch()
{
    MainHarness page(nullptr, 4, 3);
    page.deliver(sameRecords(3, fullHdCamera(), Settings {}));
    userPicks(page.resolutionList(), 2);
    page.channelList()->setCurrentIndex(1);
    QCOMPARE(RecordFields::u8(page.stored().at(0), OffsetResolution), quint8(2));
    QCOMPARE(page.resolutionList()->currentIndex(), 0);
    page.channelList()->setCurrentIndex(0);
    QCOMPARE(page.resolutionList()->currentIndex(), 2);
}

// Channel 32 is the first that a set of 32 bits could not hold, so it is a target next to channel
// 0. It also numbers its sizes differently, which shows that the copy matches the size and not the
// entry number.
void tst_NvrStreamPages::copyReachesChannelsBeyond32()
{
    Settings source { .resolution = 1, .frameRate = 12, .bitrateIndex = 17, .kbps = 1024 };
    QList<QByteArray> records = sameRecords(64, fullHdCamera(), Settings {});
    records[5] = record(fullHdCamera(), source);
    // Channel 33 lists 1280x720 as its first entry.
    records[32] = record(smallCamera(), Settings {});
    const QList<QByteArray> before = records;
    MainHarness page(nullptr, 4, 64);
    page.deliver(records);
    page.channelList()->setCurrentIndex(5);
    page.copyButton()->click();
    // Guarded because the popup deletes itself some time after OK, which the last check waits for;
    // a plain pointer would be left dangling.
    QPointer<CopyWidget> popup = page.copyPopup();
    QVERIFY(popup);
    // The source channel cannot be its own target.
    QVERIFY(!popup->channelBoxes[5]->isEnabled());
    popup->channelBoxes[0]->setChecked(true);
    popup->channelBoxes[32]->setChecked(true);
    popup->okButton->click();
    for (int channel = 0; channel < 64; ++channel) {
        if (channel == 0 || channel == 32 || channel == 5)
            continue;
        // Channels that were not ticked must stay the same to the byte.
        QCOMPARE(page.stored().at(channel), before.at(channel));
    }
    QCOMPARE(RecordFields::u8(page.stored().at(0), OffsetResolution), quint8(1));
    // The source's 1280x720 is entry 1, but entry 0 on this channel. Copying the byte as it is
    // would have chosen 704x576 here.
    QCOMPARE(RecordFields::u8(page.stored().at(32), OffsetResolution), quint8(0));
    QCOMPARE(RecordFields::u8(page.stored().at(32), NvrStreamRecord::OffsetFrameRate), quint8(12));
    QCOMPARE(RecordFields::u16(page.stored().at(32), OffsetBitrate), quint16(1024));
    QTRY_VERIFY(paramTrackingState().isDirty(MainStream));
    QTRY_VERIFY(!popup);
}

void tst_NvrStreamPages::copyWithNothingCheckedChangesNothing()
{
    QWidget frame;
    frame.setObjectName(QStringLiteral("remotesetWidget"));
    DirtyCounter counter;
    frame.installEventFilter(&counter);
    auto* page = new MainHarness(&frame, 4, 4);
    page->deliver(sameRecords(4, fullHdCamera(), Settings {}));
    // Set after deliver, which switches tracking on, so that the change of resolution below goes
    // unmarked.
    paramTrackingState().tracking = 0; // only the copy itself may mark the page
    page->resolutionList()->setCurrentIndex(2);
    page->copyButton()->click();
    QVERIFY(page->copyPopup());
    page->copyPopup()->okButton->click();
    // The shown controls were written back all the same.
    QCOMPARE(RecordFields::u8(page->stored().at(0), OffsetResolution), quint8(2));
    QCOMPARE(page->stored().at(1), record(fullHdCamera(), Settings {}));
    QTest::qWait(50);
    QCOMPARE(counter.count, 0);
    QVERIFY(!paramTrackingState().isDirty(MainStream));
}

// The new size offers bits 0 to 12, thirteen bitrates up to 256. The sub stream drops to the first
// of them, while the mobile stream keeps its twenty and with them 1536 at index 19.
void tst_NvrStreamPages::newResolutionRebuildsBitratesOfTheSubStreamOnly_data()
{
    QTest::addColumn<bool>("mobile");
    QTest::addColumn<int>("bitrates");
    QTest::addColumn<QString>("bitrate");
    QTest::addColumn<int>("highest");
    QTest::addColumn<int>("bitrateIndex"); // after the write-back
    // 1536 is not offered at 352x288: on the sub stream the first offered bitrate takes its place.
    QTest::newRow("sub") << false << 13 << "8" << 256 << 0;
    // The mobile stream keeps the bitrates the channel was shown with.
    QTest::newRow("mobile") << true << 20 << "1536" << 1536 << 19;
}

void tst_NvrStreamPages::newResolutionRebuildsBitratesOfTheSubStreamOnly()
{
    QFETCH(bool, mobile);
    QFETCH(int, bitrates);
    QFETCH(QString, bitrate);
    QFETCH(int, highest);
    QFETCH(int, bitrateIndex);
    QList<Capability> entries { entry(0, 704, 576, bits(0, 19)), entry(1, 352, 288, bits(0, 12), 1, 15) };
    Settings s { .bitrateIndex = 19, .kbps = 1536 };
    StreamPageUnderTest shown = streamPage(mobile ? 2 : 1, { record(entries, s) });
    NvrStreamPage* page = shown.page.get();
    QList<QByteArray>* stored = shown.stored;
    const std::function<void()>& writeBack = shown.writeBack;
    QCOMPARE(page->bitrateList()->count(), 20);
    QCOMPARE(page->bitrateList()->currentText(), QStringLiteral("1536"));
    userPicks(page->resolutionList(), 1);
    // The frame rates follow the new entry, 1 to 15, on both streams; it is the bitrates that set
    // them apart.
    QCOMPARE(page->frameRateList()->count(), 15);
    QCOMPARE(page->bitrateList()->count(), bitrates);
    QCOMPARE(page->bitrateList()->currentText(), bitrate);
    QCOMPARE(page->highestBitrate(), highest);
    writeBack();
    QCOMPARE(int(RecordFields::u8(stored->at(0), OffsetResolution)), 1);
    QCOMPARE(int(RecordFields::u8(stored->at(0), OffsetBitrateIndex)), bitrateIndex);
    // The stored bitrate must agree with the index beside it, also when the first offered one has
    // replaced the old.
    QCOMPARE(int(RecordFields::u16(stored->at(0), OffsetBitrate)), bitrate.toInt());
}

void tst_NvrStreamPages::newResolutionSendsItsFirstRateAndBitrate_data()
{
    QTest::addColumn<int>("stream"); // 0 main, 1 sub, 2 mobile
    QTest::addColumn<int>("bitrateIndex");
    QTest::newRow("main") << 0 << 3;
    QTest::newRow("sub") << 1 << 3;
    // The mobile stream keeps the bitrate list it was shown with, which lacks the stored 27: the
    // bitrate goes back as stored.
    QTest::newRow("mobile") << 2 << 27;
}

// The channel stores a frame rate and a bitrate that the resolution the operator picks lacks:
// the record then takes the first rate the new resolution offers and, on the main and sub
// streams, its first bitrate, not the stored ones, which the recorder would refuse at that size.
void tst_NvrStreamPages::newResolutionSendsItsFirstRateAndBitrate()
{
    QFETCH(int, stream);
    QFETCH(int, bitrateIndex);
    // The second mask begins at bit 3, so its first bitrate has index 3 at list position 0.
    // Likewise its rates begin at 2, which tells the first offered rate from a fixed 1 and from
    // the stored 30.
    const QList<Capability> entries { entry(0, 1920, 1080, bits(0, 27), 1, 30),
        entry(1, 352, 288, bits(3, 12), 2, 15) };
    const Settings s { .frameRate = 30, .bitrateIndex = 27, .kbps = 8192 };
    StreamPageUnderTest shown = streamPage(stream, { record(entries, s) });
    NvrStreamPage* page = shown.page.get();
    QList<QByteArray>* stored = shown.stored;
    const std::function<void()>& writeBack = shown.writeBack;
    userPicks(page->resolutionList(), 1);
    QCOMPARE(page->frameRateList()->currentText(), QStringLiteral("2"));
    writeBack();
    const QByteArray& sent = stored->at(0);
    QCOMPARE(int(RecordFields::u8(sent, OffsetResolution)), 1);
    QCOMPARE(int(RecordFields::u8(sent, NvrStreamRecord::OffsetFrameRate)), 2);
    QCOMPARE(int(RecordFields::u8(sent, OffsetBitrateMode)), 0);
    QCOMPARE(int(RecordFields::u8(sent, OffsetBitrateIndex)), bitrateIndex);
}

// A stream that is off locks the controls, the channel list among them, but not the copy button,
// so the setting can still be carried to other channels. Clicking the switch unlocks the form, and
// the write-back stores a 1.
void tst_NvrStreamPages::mobileSwitchEnablesTheForm()
{
    Settings off;
    off.mobileOn = 0;
    Harness<NewNVRMobileStreamPage> page(nullptr, 4, 2);
    page.deliver({ record(fullHdCamera(), off), record(fullHdCamera(), Settings {}) });
    QVERIFY(page.enableSwitch());
    QVERIFY(!page.enableSwitch()->isChecked());
    QVERIFY(!page.channelList()->isEnabled());
    QVERIFY(!page.resolutionList()->isEnabled());
    QVERIFY(page.copyButton()->isEnabled());
    page.enableSwitch()->click();
    QVERIFY(page.channelList()->isEnabled());
    QVERIFY(page.bitrateList()->isEnabled());
    page.writeBack();
    QCOMPARE(RecordFields::u8(page.stored().at(0), NvrStreamRecord::OffsetMobileOn), quint8(1));
}

void tst_NvrStreamPages::mobileSwitchSendsWhatTheOperatorClicked_data()
{
    addSwitchColumns();
    // The callback may extend a row; this test needs no columns beyond served, reshown, clicks and
    // sent, so it returns the row as it is.
    addSwitchRows("mobile stream", [](QTestData& row) -> QTestData& { return row; });
}

// The switch of the mobile stream sends the byte the recorder served until the operator clicks it.
void tst_NvrStreamPages::mobileSwitchSendsWhatTheOperatorClicked()
{
    QFETCH(int, served);
    QFETCH(bool, reshown);
    QFETCH(int, clicks);
    QFETCH(int, sent);
    Settings s;
    s.kbps = 8; // the first mobile bitrate, as the list shows it
    s.mobileOn = served;
    const QByteArray servedRecord = record(fullHdCamera(), s);
    Harness<NewNVRMobileStreamPage> page(nullptr, 4, 2);
    page.deliver({ servedRecord, record(fullHdCamera(), Settings {}) });
    // A byte other than 0 shows as on. The checked state therefore does not tell which byte was
    // served, and the page must not rebuild the byte from it while the switch is untouched.
    QCOMPARE(page.enableSwitch()->isChecked(), served != 0);
    // Showing the channel a second time sets the switch from the record, which must not count as a
    // click.
    if (reshown) {
        page.channelList()->setCurrentIndex(1);
        page.channelList()->setCurrentIndex(0);
        QCOMPARE(page.enableSwitch()->isChecked(), served != 0);
    }
    for (int click = 0; click < clicks; ++click)
        clickSwitch(page.enableSwitch());
    page.writeBack();
    QCOMPARE(RecordFields::u8(page.stored().at(0), NvrStreamRecord::OffsetMobileOn), quint8(sent));
    // The expectation is the served record with the switch byte replaced, so a change elsewhere in
    // the record fails too.
    QByteArray expected = servedRecord;
    RecordFields::setU8(expected, NvrStreamRecord::OffsetMobileOn, quint8(sent));
    QCOMPARE(page.stored().at(0).toHex(' '), expected.toHex(' '));
}

// Three records for four channels stand for an incomplete load. The save must give up with 1
// before the first parameter goes out, since a partial set would leave channels without data.
void tst_NvrStreamPages::saveWithAMissingRecordSendsNothing()
{
    MainHarness page(nullptr, 4, 4);
    page.deliver(sameRecords(3, fullHdCamera(), Settings {}));
    // Forgets the calls logged so far, so that those seen below come from the save alone.
    KVAdapterControl::clearCalls();
    QCOMPARE(page.saveParams(), 1);
    for (const KVAdapterControl::Call& call : KVAdapterControl::calls())
        QVERIFY(call.function != QLatin1String("QKVAdapterSetParam"));
}

// The full path: the frame opens the page and loads it from the device, an edit enables the apply
// button, applying hands the records to the adapter, and a refresh reads them back into the
// controls.
void tst_NvrStreamPages::newerRecorderSavesAndReloadsTheMainStream()
{
    loadFleet();
    m_device = connectDevice(QStringLiteral("newer"));
    QVERIFY(m_device);
    m_dialog = std::make_unique<RemoteConfigDialogBase>(m_device.get());
    RemoteSetWidget* frame = m_dialog->body();
    frame->setConfirmInterval(5);
    QVERIFY(frame->pageButton(MainStream));
    frame->pageButton(MainStream)->click();
    auto* page = qobject_cast<NewNVRMainStreamPage*>(frame->page(MainStream));
    QVERIFY(page);
    QCOMPARE(int(page->records().size()), 4);
    QVERIFY(!frame->applyButton()->isEnabled());
    const int position = page->resolutionList()->findText(QStringLiteral("1280x720"));
    QVERIFY(position >= 0);
    // Makes sure the pick is a real change; with the size already selected, the checks after the
    // save would prove nothing.
    QVERIFY(page->resolutionList()->currentIndex() != position);
    userPicks(page->resolutionList(), position);
    // Picked after the resolution, because a new resolution refills this list. Position 9 is rate
    // 10.
    userPicks(page->frameRateList(), 9);
    QTRY_VERIFY(frame->applyButton()->isEnabled());
    frame->applyButton()->click();
    int width = 0;
    int height = 0;
    int rate = 0;
    bool served = false;
    // Asks the adapter what channel 0 now holds, so the result does not rest on what the page
    // believes it has sent.
    QVERIFY(
        KVAdapterControl::channelStream(QStringLiteral("newer"), 0, false, &width, &height, &rate, &served));
    QCOMPARE(width, 1280);
    QCOMPARE(height, 720);
    QCOMPARE(rate, 10);
    QVERIFY(served);
    frame->refreshButton()->click();
    // The button is disabled while the refresh runs; once it is enabled again, the controls show
    // what was read back.
    QTRY_VERIFY(frame->refreshButton()->isEnabled());
    QCOMPARE(page->resolutionList()->currentText(), QStringLiteral("1280x720"));
    QCOMPARE(page->frameRateList()->currentText(), QStringLiteral("10"));
    // Writes a picture of the dialog when the variable names a directory; the outcome of the test
    // does not depend on it.
    const QString shots = qEnvironmentVariable("KV_SHOTS_DIR");
    if (!shots.isEmpty())
        m_dialog->grab().save(QDir(shots).filePath(QStringLiteral("h8-mainstream-page.png")));
}

// Supplies main with an application object, which widgets need. The moc include that follows is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_NvrStreamPages)
#include "tst_nvrstreampages.moc"
