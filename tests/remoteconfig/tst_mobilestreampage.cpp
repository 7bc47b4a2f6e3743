/*
 * Drives the mobile-stream page, its video stream holder and the lens switch page as an operator
 * would, and compares what the page holds with what the recorder stores. Most tests set device
 * info bytes first, then call openHolder, which connects, stores prepared records, builds the
 * dialog and clicks through to the page. The page's own copy is read through records(), the
 * recorder's through held(), so a test can tell a change that waits in the page from one that was
 * sent. The order matters: settings and records have to be in place before the page loads. Two
 * tests build a page by hand, without the dialog, and supply the handle and context themselves.
 */
#include "dialoganswerer.h"
#include "pagefixture.h"
#include "platform/adapter/qkvosadapter.h"
#include "platform/records/lensshaderecord.h"
#include "remoteconfig/common/copywidget.h"
#include "remoteconfig/nvrpages/lensshade.h"
#include "remoteconfig/pages/mainstreampage.h"
#include "remoteconfig/pages/mobilestreampage.h"
#include "remoteconfig/pages/substreampage.h"
#include "remoteconfig/pages/videostreamset.h"
#include "streampagefixture.h"
#include "widgets/kvcombobox.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QStackedWidget>

using namespace RemoteConfigTest;

namespace {

// Counts the change events that reach a page.
class ChangeCounter : public QObject
{
public:
    int count = 0;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == ParamTracking::ParamChangedEventType)
            ++count;
        // The base class returns false, so the event goes on to the page; counting does not change
        // how the page reacts.
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// The older recorders' video stream holder with its mobile-stream page, and the newer
// recorders' lens switch, against the stand-in.
class tst_MobileStreamPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test runs init and cleanup around each data row as well as each plain test, so rows do
    // not share a dialog or a connection.
    void init();
    void cleanup();

    void fasterChannelLowersTheOthers_data();
    void fasterChannelLowersTheOthers();
    void loadLowersWithoutAChange();
    void copyCheckFollowsTheVideoStandard_data();
    void copyCheckFollowsTheVideoStandard();
    void refusedCopyWhoseReloadFailsIsNotSent_data();
    void refusedCopyWhoseReloadFailsIsNotSent();
    void onOffChoiceBelongsToTheLeadingChannels();
    void bitrateListIsTheRecordersRange();
    void newerKindsMapTheirEntries_data();
    void newerKindsMapTheirEntries();
    void holderShowsTheSubStreamPageAndApplySavesIt();
    void holderSavesTheMobilePage();
    void holderButtonsHaveFixedCaptionsAndTheTitleShowsOnce();
    void lensSwitchSendsBackWhatItDoesNotShow();
    void olderRecorderRefusesTheLensSwitch();
    void screenshots();

private:
    // Connects, stores the channels' mobile records as `edit` changes them, opens the holder.
    VideoStreamSet* openHolder(const std::function<void(QVector<StreamChannelRecord>&)>& edit = {});
    // Looked up in the dialog on each call, so it is null until openHolder has built one.
    MobileStreamPage* mobile() const;
    // Reads the recorder's stored record, not the page's copy.
    static StreamChannelRecord held(int channel);
    // Returns the adapter's result for the write; callers take 0 as success.
    static int storeMobile(KVDevice* device, const std::function<void(QVector<StreamChannelRecord>&)>& edit);

    // Members are destroyed in reverse order, so the dialog, which is built on a raw pointer to
    // the device, goes before the device, and the locator goes last.
    std::unique_ptr<Model_ServiceLocator> m_locator;
    std::unique_ptr<KVDevice> m_device;
    std::unique_ptr<RemoteConfigDialogBase> m_dialog;
};

void tst_MobileStreamPage::initTestCase()
{
    m_locator = setUpClient();
    // These registrations last for the whole run and are taken back in cleanupTestCase. The mobile
    // page has none here: tests fetch it from the frame once the holder is open.
    MainStreamPage::install();
    SubStreamPage::install();
    VideoStreamSet::install();
    LensShade::install();
}

void tst_MobileStreamPage::cleanupTestCase()
{
    RemoteSetWidget::setPageFactory(MainStream, nullptr);
    RemoteSetWidget::setPageFactory(SubStream, nullptr);
    RemoteSetWidget::setPageFactory(LensSwitch, nullptr);
    // The locator made in initTestCase is handed over here, after the other pages' factories are
    // cleared.
    releasePageClient(VideoStream, m_locator);
}

void tst_MobileStreamPage::init()
{
    loadStreamFleet();
    resetEditions();
}

void tst_MobileStreamPage::cleanup()
{
    // Qt Test calls this after a failed check too, so a test may return early without closing
    // anything itself.
    closeStreamPage(m_dialog, m_device);
}

StreamChannelRecord tst_MobileStreamPage::held(int channel)
{
    StreamChannelRecord record {};
    const QByteArray bytes
        = KVAdapterControl::storedParameter(StreamRecorder, MobileStreamPage::ParamIdMobileStream, channel);
    // The copy is made only when the stored bytes have exactly the record's size. With missing or
    // odd-sized data the caller gets the zeroed record from above instead of a partial one.
    if (bytes.size() == int(sizeof record))
        std::memcpy(&record, bytes.constData(), sizeof record);
    return record;
}

int tst_MobileStreamPage::storeMobile(
    KVDevice* device, const std::function<void(QVector<StreamChannelRecord>&)>& edit)
{
    // The channel count is byte 166 of the device info. The cast to unsigned keeps a count above
    // 127 from turning negative.
    const int channels = quint8(KVAdapterControl::deviceInfo(StreamRecorder).at(166));
    QVector<StreamChannelRecord> records(channels);
    // Starting from the stored records means an edit changes only the fields it names, and the
    // others go back as they were.
    for (int channel = 0; channel < channels; ++channel)
        records[channel] = held(channel);
    edit(records);
    ParamSetRequest request {};
    request.paramId = MobileStreamPage::ParamIdMobileStream;
    // The request only points into the local vector, so the vector must stay alive and unchanged
    // until the call below returns.
    request.items = records.constData();
    request.itemCount = channels;
    return QKVAdapterSetParam(device->handle(), &request);
}

VideoStreamSet* tst_MobileStreamPage::openHolder(
    const std::function<void(QVector<StreamChannelRecord>&)>& edit)
{
    m_device = connectStreamRecorder();
    if (!m_device)
        return nullptr;
    // Stored before the dialog exists, so the page's very first load already sees the edited
    // records. An empty edit skips the write.
    if (edit && storeMobile(m_device.get(), edit) != 0)
        return nullptr;
    m_dialog = std::make_unique<RemoteConfigDialogBase>(m_device.get());
    RemoteSetWidget* frame = m_dialog->body();
    frame->setConfirmInterval(5);
    QPushButton* button = frame->pageButton(VideoStream);
    // A hidden button means the frame does not offer this page for the recorder; callers see that
    // as null, the same as a failed connection.
    if (!button || button->isHidden())
        return nullptr;
    button->click();
    return qobject_cast<VideoStreamSet*>(frame->page(VideoStream));
}

MobileStreamPage* tst_MobileStreamPage::mobile() const
{
    return m_dialog ? qobject_cast<MobileStreamPage*>(m_dialog->body()->page(MobileStream)) : nullptr;
}

void tst_MobileStreamPage::fasterChannelLowersTheOthers_data()
{
    // The switch goes into device info byte 184, where 0 lets the limit apply and 1 turns it off.
    // Channel 2 starts at 8 frames; once channel 1 goes to 12 it ends at 5 with the limit and
    // stays at 8 without.
    QTest::addColumn<int>("limitSwitch");
    QTest::addColumn<int>("secondAfter");
    QTest::newRow("limit applies") << 0 << 5;
    QTest::newRow("no limit") << 1 << 8;
}

void tst_MobileStreamPage::fasterChannelLowersTheOthers()
{
    QFETCH(int, limitSwitch);
    QFETCH(int, secondAfter);
    // Both bytes are set before openHolder, because that call connects and loads the page.
    KVAdapterControl::setDeviceInfoByte(StreamRecorder, 167, 0);
    KVAdapterControl::setDeviceInfoByte(StreamRecorder, 184, quint8(limitSwitch));
    // The three rates cover the three cases: channel 1 at 5 does not set off the limit, channel 2
    // at 8 can be lowered, and channel 3 at 4 is already under 5.
    VideoStreamSet* holder = openHolder([](QVector<StreamChannelRecord>& records) {
        records[0].framesPerSecond = 5;
        records[1].framesPerSecond = 8;
        records[2].framesPerSecond = 4;
    });
    QVERIFY(holder);
    MobileStreamPage* page = mobile();
    QVERIFY(page);
    QCOMPARE(holder->streamStack()->currentWidget(), page);
    // The list has one entry per frame from 1 to 25, so the position is the rate minus one:
    // position 11 is 12 frames.
    QCOMPARE(page->frameRateList()->count(), 25);
    // Showing channel 1 at 5 lowered nobody: the page is as loaded.
    QCOMPARE(int(page->records().at(1).framesPerSecond), 8);
    // Delivers any change event still queued, so the check below cannot pass merely because an
    // event has not arrived yet.
    QCoreApplication::processEvents();
    QVERIFY(!paramTrackingState().isDirty(MobileStream));
    page->frameRateList()->setCurrentIndex(11); // 12 frames, set by the program: no edit of its own
    QCOMPARE(int(page->records().at(1).framesPerSecond), secondAfter);
    // The limit only lowers: a channel below 5 is not raised to it.
    QCOMPARE(int(page->records().at(2).framesPerSecond), 4);
    QCoreApplication::processEvents();
    // Lowering the other channels is no edit either: they wait for the next save.
    QVERIFY(!paramTrackingState().isDirty(MobileStream));
    // The operator's own choice of a rate is the edit that Apply sends, lowered channels with it.
    page->frameRateList()->setCurrentIndex(9);
    // A combo box emits activated only for a choice made by the user, not for setCurrentIndex, so
    // the test emits it to play the operator's part.
    emit page->frameRateList()->activated(9);
    QCoreApplication::processEvents();
    QVERIFY(paramTrackingState().isDirty(MobileStream));
    page->frameRateList()->setCurrentIndex(11);
    QCOMPARE(page->saveParams(), 0);
    // Read back from the recorder: the save carries both the shown channel's rate and the other
    // channel's rate, lowered or not.
    QCOMPARE(int(held(0).framesPerSecond), 12);
    QCOMPARE(int(held(1).framesPerSecond), secondAfter);
}

// A recorder whose first channel serves a rate above the limit: showing it at load lowers the
// other channels, yet neither the first load nor a Refresh leaves the page changed.
void tst_MobileStreamPage::loadLowersWithoutAChange()
{
    KVAdapterControl::setDeviceInfoByte(StreamRecorder, 167, 0);
    KVAdapterControl::setDeviceInfoByte(StreamRecorder, 184, 0);
    // Unlike the test above, channel 1 is already at 12 when loaded, so the limit takes effect
    // while the page is being filled.
    VideoStreamSet* holder = openHolder([](QVector<StreamChannelRecord>& records) {
        records[0].framesPerSecond = 12;
        records[1].framesPerSecond = 8;
    });
    QVERIFY(holder);
    MobileStreamPage* page = mobile();
    QVERIFY(page);
    RemoteSetWidget* frame = m_dialog->body();
    QCoreApplication::processEvents();
    QVERIFY2(!paramTrackingState().isDirty(MobileStream), "first load");
    // The list stands elsewhere, so the Refresh moves it to the served 12 and the limit runs.
    {
        // With signals blocked the page does not notice this move. Without the move the list would
        // already stand at position 11, and setting it there again would emit no index change.
        const QSignalBlocker blocker(page->frameRateList());
        page->frameRateList()->setCurrentIndex(0);
    }
    frame->refreshButton()->click();
    QCOMPARE(page->frameRateList()->currentIndex(), 11);
    QCOMPARE(int(page->records().at(1).framesPerSecond), 5);
    QCoreApplication::processEvents();
    QVERIFY2(!paramTrackingState().isDirty(MobileStream), "refresh");
    // The page shows 5 for channel 2 while the recorder still holds 8: a Refresh reads and never
    // writes the lowered rate back.
    QCOMPARE(int(held(1).framesPerSecond), 8);
}

void tst_MobileStreamPage::copyCheckFollowsTheVideoStandard_data()
{
    QTest::addColumn<int>("standard");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("ticked"); // channels 2 to ticked + 1 are ticked in the popup
    QTest::addColumn<bool>("accepted");
    // The highest rate that may be copied is 6 frames for standard 0 and 7 for standard 1, while
    // standard 2 passes at 20. The row with nothing ticked is refused as well, so the check looks
    // at the source channel's rate and not at the ticks.
    QTest::newRow("PAL at its limit") << 0 << 6 << 2 << true;
    QTest::newRow("PAL above") << 0 << 7 << 2 << false;
    QTest::newRow("PAL above, nothing ticked") << 0 << 7 << 0 << false;
    QTest::newRow("NTSC at its limit") << 1 << 7 << 2 << true;
    QTest::newRow("NTSC above") << 1 << 8 << 3 << false;
    QTest::newRow("other standard") << 2 << 20 << 2 << true;
}

// Every ticked channel marks the page changed before the copy is checked; a refused copy reads
// every channel again from the recorder, so the edits made before it are gone as well.
void tst_MobileStreamPage::copyCheckFollowsTheVideoStandard()
{
    QFETCH(int, standard);
    QFETCH(int, rate);
    QFETCH(int, ticked);
    QFETCH(bool, accepted);
    KVAdapterControl::setDeviceInfoByte(StreamRecorder, 167, quint8(standard));
    // With the limit off, moving channel 1's rate leaves the other channels alone, so differences
    // in their rates come from the copy.
    KVAdapterControl::setDeviceInfoByte(StreamRecorder, 184, 1);
    QVERIFY(openHolder());
    MobileStreamPage* page = mobile();
    QVERIFY(page);
    // Taken before any edit; a refused copy has to bring the page back to exactly these records.
    const QVector<StreamChannelRecord> served = page->records();
    // An edit made before the copy, on another channel.
    page->channelList()->setCurrentIndex(3);
    page->bitrateList()->setCurrentIndex(3);
    // The channel shown is the source of the copy, so the list returns to channel 1 before the
    // popup is opened.
    page->channelList()->setCurrentIndex(0);
    page->frameRateList()->setCurrentIndex(rate - 1);
    // Kept so that the check after an accepted copy can show that the target's own channelWord was
    // not overwritten by the source's.
    const StreamChannelRecord target = page->records().at(1);
    page->copyWindows();
    QVERIFY(page->copyPopup());
    for (int channel = 1; channel <= ticked; ++channel)
        page->copyPopup()->channelBoxes[size_t(channel)]->setChecked(true);
    ChangeCounter changes;
    page->installEventFilter(&changes);
    // Has to exist before the click, since a refusal shows a message while the click is still
    // being handled.
    DialogAnswerer answerer(true);
    page->copyPopup()->okButton->click();
    // Runs while the filter is still installed, so that queued change events are counted.
    QCoreApplication::processEvents();
    page->removeEventFilter(&changes);
    QCOMPARE(answerer.messages.size(), accepted ? 0 : 1);
    // One event arrives for each ticked channel, whether or not the copy is then accepted.
    QCOMPARE(changes.count, ticked);
    // With nothing ticked the page stays unchanged: the edits above were made with
    // setCurrentIndex, which does not count as the operator's.
    QCOMPARE(paramTrackingState().isDirty(MobileStream), ticked > 0);
    if (accepted) {
        // An accepted copy reloads nothing, so the earlier edit on channel 4 is still there.
        QCOMPARE(page->records().at(3).bitrateCode, 3);
        QCOMPARE(int(page->records().at(0).framesPerSecond), rate);
        QCOMPARE(int(page->records().at(1).framesPerSecond), rate);
        QCOMPARE(page->records().at(1).channelWord, target.channelWord);
    } else {
        // Whole records are compared byte by byte, which covers fields the page does not show; hex
        // text makes a mismatch readable.
        for (int channel = 0; channel < page->recordCount(); ++channel)
            QCOMPARE(QByteArray(reinterpret_cast<const char*>(&page->records().at(channel)),
                         int(sizeof(StreamChannelRecord)))
                         .toHex(' '),
                QByteArray(
                    reinterpret_cast<const char*>(&served.at(channel)), int(sizeof(StreamChannelRecord)))
                    .toHex(' '));
        QCOMPARE(page->frameRateList()->currentIndex(), served.at(0).framesPerSecond - 1);
    }
    // The popup may be either deleted or just hidden after the click; both count as closed.
    QVERIFY(!page->copyPopup() || page->copyPopup()->isHidden());
}

void tst_MobileStreamPage::refusedCopyWhoseReloadFailsIsNotSent_data()
{
    QTest::addColumn<bool>("applyAll");
    QTest::newRow("Apply") << false;
    QTest::newRow("Apply all") << true;
}

// The ticked channels mark the page changed before the copy is refused; when the reload that
// follows the refusal fails, what Apply then sends holds the records as they were before the copy.
void tst_MobileStreamPage::refusedCopyWhoseReloadFailsIsNotSent()
{
    QFETCH(bool, applyAll);
    KVAdapterControl::setDeviceInfoByte(StreamRecorder, 167, 0);
    KVAdapterControl::setDeviceInfoByte(StreamRecorder, 184, 1);
    VideoStreamSet* holder = openHolder();
    QVERIFY(holder);
    RemoteSetWidget* frame = m_dialog->body();
    holder->mobileStreamButton()->click();
    MobileStreamPage* page = mobile();
    QVERIFY(page);
    QVERIFY(page->isEnabled());
    // The reference for the end of the test, taken before the operator's edits.
    const QVector<StreamChannelRecord> served = page->records();
    const auto bytes = [](const StreamChannelRecord& record) {
        return QByteArray(reinterpret_cast<const char*>(&record), int(sizeof record)).toHex(' ');
    };
    // An edit made before the copy, on another channel: it is the operator's and goes out.
    page->channelList()->setCurrentIndex(3);
    // The choose helper is used in place of setCurrentIndex because this edit has to count as the
    // operator's and be sent.
    choose(page->bitrateList(), 3);
    page->channelList()->setCurrentIndex(0);
    choose(page->frameRateList(), 6); // 7 frames, above what a copy may spread
    page->copyWindows();
    QVERIFY(page->copyPopup());
    page->copyPopup()->channelBoxes[1]->setChecked(true);
    page->copyPopup()->channelBoxes[2]->setChecked(true);
    DialogAnswerer answerer(true);
    // Armed just before the click, so that the query that fails is the reload after the refusal
    // and not the page's first load.
    KVAdapterControl::failNextCall(QStringLiteral("QKVAdapterQueryParamEx"));
    page->copyPopup()->okButton->click();
    QCOMPARE(answerer.messages.size(), 1);
    // A failed reload disables the page, yet the change mark stays and Apply remains available,
    // which is the situation this test is about.
    QVERIFY(!page->isEnabled());
    QTRY_VERIFY(paramTrackingState().isDirty(MobileStream));

    // Forgets the earlier calls, so that the check for a write below sees only what Apply sends.
    KVAdapterControl::clearCalls();
    if (applyAll) {
        QTRY_VERIFY(frame->applyAllButton()->isEnabled());
        frame->applyAllButton()->click();
    } else {
        QTRY_VERIFY(frame->applyButton()->isEnabled());
        frame->applyButton()->click();
    }
    // Without this check the comparison below would also pass if Apply had sent nothing at all.
    QVERIFY(!KVAdapterControl::callsOf(QStringLiteral("QKVAdapterSetParam")).isEmpty());
    // Channels 2 and 3 were ticked, and must reach the recorder with their old bytes, not with the
    // refused 7 frames.
    for (int channel : { 1, 2 })
        QCOMPARE(bytes(held(channel)), bytes(served.at(channel)));
    QCOMPARE(held(3).bitrateCode, 3);
}

void tst_MobileStreamPage::onOffChoiceBelongsToTheLeadingChannels()
{
    // This test works with channels up to the eighth, position 7, so it moves to another recorder
    // before anything is connected.
    StreamRecorder = QStringLiteral("dvr8");
    // Byte 174 gives the number of leading channels that have the on/off choice: here positions 0
    // to 3.
    KVAdapterControl::setDeviceInfoByte(StreamRecorder, 174, 4);
    KVAdapterControl::setDeviceInfoByte(StreamRecorder, 184, 1);
    // Everything is on except positions 2 and 4, one on each side of the boundary, so a copied 0
    // shows whether the choice travelled with the copy.
    QVERIFY(openHolder([](QVector<StreamChannelRecord>& records) {
        for (StreamChannelRecord& record : records)
            record.limitedSwitch = 1;
        records[2].limitedSwitch = 0;
        records[4].limitedSwitch = 0;
    }));
    MobileStreamPage* page = mobile();
    QVERIFY(page);
    const auto copyFrom = [page](int source, int target) {
        page->channelList()->setCurrentIndex(source);
        page->copyWindows();
        page->copyPopup()->channelBoxes[size_t(target)]->setChecked(true);
        page->copyPopup()->okButton->click();
    };
    // The source is off, but as its choice is hidden the copy leaves the target's 1 alone.
    copyFrom(4, 6); // channel 5: past the leading four
    QVERIFY(page->switchList()->isHidden());
    QCOMPARE(int(page->records().at(6).limitedSwitch), 1);
    // The source is within the leading four, so its 0 is copied, even to a target that lies past
    // them.
    copyFrom(2, 7); // channel 3
    QVERIFY(!page->switchList()->isHidden());
    QCOMPARE(int(page->records().at(7).limitedSwitch), 0);
}

void tst_MobileStreamPage::bitrateListIsTheRecordersRange()
{
    // The two bytes bound the list: codes 3 to 8 give the six entries checked below, from 32 to
    // 128.
    KVAdapterControl::setDeviceInfoByte(StreamRecorder, 179, 3);
    KVAdapterControl::setDeviceInfoByte(StreamRecorder, 180, 8);
    QVERIFY(openHolder([](QVector<StreamChannelRecord>& records) { records[0].bitrateCode = 0; }));
    MobileStreamPage* page = mobile();
    QVERIFY(page);
    QStringList offered;
    for (int i = 0; i < page->bitrateList()->count(); ++i)
        offered << page->bitrateList()->itemText(i);
    QCOMPARE(offered, QStringList({ "32", "48", "64", "80", "96", "128" }));
    QCOMPARE(page->bitrateList()->currentText(), QStringLiteral("32"));
    choose(page->bitrateList(), page->bitrateList()->findText(QStringLiteral("96")));
    QCOMPARE(page->saveParams(), 0);
    // This recorder's record holds the position in the offered list, not the absolute code: 96 is
    // the fifth entry and is saved as 4, and the stored 0 above showed as 32.
    QCOMPARE(held(0).bitrateCode, 4);
}

void tst_MobileStreamPage::newerKindsMapTheirEntries_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("position");
    for (int kind : { 3, 4 }) {
        const QByteArray k = QByteArray::number(kind);
        // The newer kinds store absolute codes and offer just three of them: 5, 7 and 8 stand at
        // positions 0, 1 and 2. Code 6 is not offered, so nothing is selected.
        QTest::newRow("kind " + k + ", 64 Kbps") << kind << 5 << 0;
        QTest::newRow("kind " + k + ", 96 Kbps") << kind << 7 << 1;
        QTest::newRow("kind " + k + ", 128 Kbps") << kind << 8 << 2;
        QTest::newRow("kind " + k + ", entry not offered") << kind << 6 << -1;
    }
}

void tst_MobileStreamPage::newerKindsMapTheirEntries()
{
    QFETCH(int, kind);
    QFETCH(int, code);
    QFETCH(int, position);
    // Set before connecting, so that the device is already of this kind when its information is
    // queried.
    setKind(StreamRecorder, kind);
    m_device = connectStreamRecorder();
    QVERIFY(m_device);
    QCOMPARE(storeMobile(m_device.get(),
                 [code](QVector<StreamChannelRecord>& records) {
                     records[0].bitrateCode = code;
                     records[0].framesPerSecond = 4;
                 }),
        0);
    // The page is given a pointer to this context, so the context is declared first and outlives
    // the page.
    RemoteDeviceContext context;
    context.handle = m_device->handle();
    QCOMPARE(m_device->queryDeviceInfo(context.handle, &context.info), 0);
    MobileStreamPage page;
    // Stands for the set-up the frame does otherwise: handle and context first, then initPage to
    // fill the lists, then loadParams to select in them.
    page.m_handle = context.handle;
    page.setDeviceContext(&context);
    page.initPage();
    QCOMPARE(page.frameRateList()->itemText(0), QStringLiteral("3"));
    // The rates run from 3 to 6, so here the position is the rate minus three, not minus one as in
    // the longer list.
    QCOMPARE(page.frameRateList()->count(), 4);
    QCOMPARE(page.bitrateList()->count(), 3);
    QCOMPARE(page.loadParams(), 0);
    QCOMPARE(page.bitrateList()->currentIndex(), position);
    QCOMPARE(page.frameRateList()->currentText(), QStringLiteral("4"));
    // Saving without an edit must keep the stored code, also for code 6, where the list has no
    // selection to take a value from.
    QCOMPARE(page.saveParams(), 0);
    QCOMPARE(held(0).bitrateCode, code);
    // Position 1 is code 7 and position 3 is 6 frames, the values expected after the save.
    page.bitrateList()->setCurrentIndex(1);
    page.frameRateList()->setCurrentIndex(3);
    QCOMPARE(page.saveParams(), 0);
    QCOMPARE(held(0).bitrateCode, 7);
    QCOMPARE(int(held(0).framesPerSecond), 6);
}

void tst_MobileStreamPage::holderShowsTheSubStreamPageAndApplySavesIt()
{
    KVAdapterControl::setDeviceInfoByte(StreamRecorder, 184, 1);
    VideoStreamSet* holder = openHolder();
    QVERIFY(holder);
    RemoteSetWidget* frame = m_dialog->body();
    holder->subStreamButton()->click();
    // The sub stream opens as a page of the frame itself, unlike the mobile page, which stays
    // inside the holder.
    QCOMPARE(frame->shownPageIndex(), int(SubStream));
    auto* sub = qobject_cast<SubStreamPage*>(frame->page(SubStream));
    QVERIFY(sub);
    QCOMPARE(sub->infoLabel()->text(), KVLanguage::text(699));
    // The page has already loaded by now, so the choice below cannot be overwritten by a late
    // load.
    QVERIFY(!frame->isLoadPending(SubStream));
    choose(sub->frameRateList(), 9);
    QTRY_VERIFY(paramTrackingState().isDirty(SubStream));
    QTRY_VERIFY(frame->applyButton()->isEnabled());
    frame->applyButton()->click();
    QTRY_VERIFY(!paramTrackingState().isDirty(SubStream));
    QCOMPARE(int(heldSubRecord(0).framesPerSecond), 10);
    // The frame's own button reaches the same page.
    frame->pageButton(VideoStream)->click();
    holder->subStreamButton()->click();
    // Coming back yields the same object: the page is reused, not built again.
    QCOMPARE(frame->page(SubStream), sub);
}

void tst_MobileStreamPage::holderSavesTheMobilePage()
{
    KVAdapterControl::setDeviceInfoByte(StreamRecorder, 184, 1);
    VideoStreamSet* holder = openHolder();
    QVERIFY(holder);
    RemoteSetWidget* frame = m_dialog->body();
    holder->mainStreamButton()->click();
    QCOMPARE(frame->shownPageIndex(), int(MainStream));
    frame->pageButton(VideoStream)->click();
    holder->mobileStreamButton()->click();
    // The frame still counts the holder as the shown page, although changes are tracked under
    // MobileStream; Apply therefore has to reach the mobile page through the holder.
    QCOMPARE(frame->shownPageIndex(), int(VideoStream));
    MobileStreamPage* page = mobile();
    QVERIFY(page);
    QCOMPARE(holder->title(), KVLanguage::text(315));
    choose(page->frameRateList(), 2);
    QTRY_VERIFY(paramTrackingState().isDirty(MobileStream));
    QTRY_VERIFY(frame->applyButton()->isEnabled());
    frame->applyButton()->click();
    QVERIFY(!paramTrackingState().isDirty(MobileStream));
    // Position 2 is 3 frames, read back from the recorder to show that Apply really wrote it.
    QCOMPARE(int(held(0).framesPerSecond), 3);
}

// The holder's buttons carry the streams' names in words, wholly, and the mobile stream's title
// shows once above its page.
void tst_MobileStreamPage::holderButtonsHaveFixedCaptionsAndTheTitleShowsOnce()
{
    VideoStreamSet* holder = openHolder();
    QVERIFY(holder);
    m_dialog->show();
    // Visibility and final sizes can be checked only once the window is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    // Fixed captions, the same in every language, on buttons of one fixed size.
    const QList<std::pair<QPushButton*, QString>> buttons { { holder->mainStreamButton(),
                                                                QStringLiteral("MainStream") },
        { holder->subStreamButton(), QStringLiteral("SubStream") },
        { holder->mobileStreamButton(), QStringLiteral("MobileStream") } };
    for (const auto& [button, caption] : buttons) {
        QCOMPARE(button->text(), caption);
        QCOMPARE(button->size(), QSize(90, 25));
    }
    holder->mobileStreamButton()->click();
    QVERIFY(mobile() && mobile()->isVisible());
    int titles = 0;
    // The search goes through all nested children, so a second visible title inside the mobile
    // page would be counted too.
    for (QLabel* label : holder->findChildren<QLabel*>()) {
        if (label->isVisible() && label->text() == KVLanguage::text(315))
            ++titles;
    }
    QCOMPARE(titles, 1);
    saveShot(m_dialog.get(), QStringLiteral("videostreamset-titles.png"));
}

void tst_MobileStreamPage::lensSwitchSendsBackWhatItDoesNotShow()
{
    // The lens switch needs the recorder named newer, so this test loads another fleet on top of
    // what init prepared.
    loadFleet();
    m_device = connectDevice(QStringLiteral("newer"));
    QVERIFY(m_device);
    QByteArray lens
        = KVAdapterControl::storedParameter(QStringLiteral("newer"), LensShadeRecord::ParamId, -1);
    QCOMPARE(lens.size(), LensShadeRecord::Size);
    // The list has no entry for 3, so the page cannot show this value and has to carry it through
    // unchanged.
    lens[LensShadeRecord::OffsetSwitch] = 3;
    ParamSetRequest request {};
    request.paramId = LensShadeRecord::ParamId;
    // The record belongs to the whole recorder and not to a channel, so it goes in the header and
    // is read back with channel -1.
    request.header = lens.constData();
    QCOMPARE(QKVAdapterSetParam(m_device->handle(), &request), 0);
    m_dialog = std::make_unique<RemoteConfigDialogBase>(m_device.get());
    RemoteSetWidget* frame = m_dialog->body();
    frame->setConfirmInterval(5);
    QVERIFY(frame->pageButton(LensSwitch) && !frame->pageButton(LensSwitch)->isHidden());
    frame->pageButton(LensSwitch)->click();
    auto* page = qobject_cast<LensShade*>(frame->page(LensSwitch));
    QVERIFY(page);
    // Its button is named in words; the page shows the recorder's fixed names of the setting.
    QCOMPARE(frame->pageButton(LensSwitch)->text(), KVLanguage::text(9813));
    QCOMPARE(page->infoLabel()->text(), QStringLiteral("LensSwitch"));
    QList<QLabel*> labels = page->findChildren<QLabel*>();
    // With the title label taken out, the setting's own name must be the only label left.
    labels.removeOne(page->infoLabel());
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels.first()->text(), QStringLiteral("ODSwitch"));
    QCOMPARE(page->switchList()->currentIndex(), -1);
    // Saved with nothing selected: every byte has to come back the same, including the 3 that is
    // not shown.
    QCOMPARE(page->saveParams(), 0);
    QCOMPARE(KVAdapterControl::storedParameter(QStringLiteral("newer"), LensShadeRecord::ParamId, -1), lens);
    choose(page->switchList(), 0);
    QTRY_VERIFY(paramTrackingState().isDirty(LensSwitch));
    QTRY_VERIFY(frame->applyButton()->isEnabled());
    frame->applyButton()->click();
    QTRY_VERIFY(!paramTrackingState().isDirty(LensSwitch));
    // Only the switch byte may differ after Apply; the rest of the record is compared as first
    // read.
    lens[LensShadeRecord::OffsetSwitch] = 0;
    QCOMPARE(KVAdapterControl::storedParameter(QStringLiteral("newer"), LensShadeRecord::ParamId, -1), lens);
}

void tst_MobileStreamPage::olderRecorderRefusesTheLensSwitch()
{
    m_device = connectStreamRecorder();
    QVERIFY(m_device);
    RemoteDeviceContext context;
    context.handle = m_device->handle();
    QCOMPARE(m_device->queryDeviceInfo(context.handle, &context.info), 0);
    // Built by hand so that the results of loadParams and saveParams can be checked directly.
    LensShade page;
    page.m_handle = context.handle;
    page.setDeviceContext(&context);
    page.initPage();
    // The load fails on this recorder and disables the page, and a save after that reports 1
    // instead of success.
    QVERIFY(page.loadParams() != 0);
    QVERIFY(!page.isEnabled());
    QCOMPARE(page.saveParams(), 1);
}

void tst_MobileStreamPage::screenshots()
{
    // Only takes a picture of the holder as it first opens; nothing in it is compared.
    VideoStreamSet* holder = openHolder();
    QVERIFY(holder);
    m_dialog->show();
    saveShot(m_dialog.get(), QStringLiteral("videostreamset-mobile.png"));
}

// Supplies main with a QApplication, which the widgets need. The moc output has to be included
// after it because the Q_OBJECT test class is defined in a source file, not a header.
QTEST_MAIN(tst_MobileStreamPage)
#include "tst_mobilestreampage.moc"
