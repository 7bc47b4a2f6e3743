/*
 * Checks the main-stream page of the older recorders from both ends: which entries its lists offer
 * for a given device, and which bytes a save leaves in the recorder. A test sets device
 * information and, where needed, serves prepared channel records before it calls open(); after
 * that it works the lists and reads the result back from the simulated recorder. Parameter 507
 * holds the data, with channel -1 for the header and 0 upwards for the channels. Much of the code
 * guards one rule: a value the operator did not pick goes back as it was served, even if no list
 * entry stands for it.
 */
#include "pagefixture.h"
#include "platform/adapter/kvsimoldstreams.h"
#include "remoteconfig/common/copywidget.h"
#include "remoteconfig/pages/mainstreampage.h"
#include "remoteconfig/pages/streamlists.h"
#include "streampagefixture.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>

using namespace RemoteConfigTest;

// The older recorders' main-stream page against the stand-in: which lists a recorder gets, what
// a choice stores, and what is refused.
class tst_MainStreamPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void bitrateRangeFollowsStandardResolutionAndRate_data();
    void bitrateRangeFollowsStandardResolutionAndRate();
    void levelsAtTheFourthResolutionInEitherStandard_data();
    void levelsAtTheFourthResolutionInEitherStandard();
    void singleModelHasOneRateAndItsOwnRange();
    void singleValueEditionOffersOneBitrate();
    void hdLevelsOnTheLastResolution();
    void editionLevelTextsMapToTheirCodes();
    void familyWithoutModeSendsNoHeader();
    void modeChangeStoresEveryChannelUnderTheNewMode();
    void modeChangeRestoresServedChannels_data();
    void modeChangeRestoresServedChannels();
    void copyKeepsChannelWordAndSwitchBeyondTheSwitchChannels();
    void switchHiddenBeyondTheSwitchChannels();
    void exceededBudgetIsToldAndNothingIsSent();
    void channelSwitchPastTheBudgetShowsThePickedChannel_data();
    void channelSwitchPastTheBudgetShowsThePickedChannel();
    void recorderWith64ChannelsIsLoadedWhole();
    void saveBeforeLoadIsRefused();
    void screenshots();
    void editsAreKeptAcrossChannelSwitches();
    void appliedStreamIsKeptAndServed();
    void servedValueGoesBackUntilPicked_data();
    void servedValueGoesBackUntilPicked();

private:
    MainStreamPage* open();

    // Members are destroyed in reverse order, so the dialog goes first, then the device, and the
    // locator last.
    std::unique_ptr<Model_ServiceLocator> m_locator;
    std::unique_ptr<KVDevice> m_device;
    std::unique_ptr<RemoteConfigDialogBase> m_dialog;
};

void tst_MainStreamPage::initTestCase()
{
    m_locator = setUpClient();
    MainStreamPage::install();
}

void tst_MainStreamPage::cleanupTestCase()
{
    releasePageClient(MainStream, m_locator);
}

void tst_MainStreamPage::init()
{
    loadStreamFleet();
    // The edition flags sit in application settings shared by all tests, and the tests that set
    // one do not clear it. The next test relies on this reset.
    resetEditions();
}

void tst_MainStreamPage::cleanup()
{
    closeStreamPage(m_dialog, m_device);
}

MainStreamPage* tst_MainStreamPage::open()
{
    return openStreamPage<MainStreamPage>(MainStream, m_device, m_dialog);
}

// Returns the texts in list order, so a test can compare a whole list or just its two ends.
static QStringList entries(QComboBox* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->itemText(i);
    return texts;
}

void tst_MainStreamPage::bitrateRangeFollowsStandardResolutionAndRate_data()
{
    QTest::addColumn<int>("standard");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("rate");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    // Standard 0 is PAL and 1 is NTSC. The position is an index into the resolution list, while
    // the rate is in frames per second and is looked up by its data.
    QTest::newRow("PAL D1 25") << 0 << 0 << 25 << "768"
                               << "2048";
    QTest::newRow("PAL D1 1") << 0 << 0 << 1 << "32"
                              << "160"; // indexes 0 to 6
    QTest::newRow("NTSC HD1 30") << 1 << 1 << 30 << "192"
                                 << "1024"; // indexes 7 to 17
}

void tst_MainStreamPage::bitrateRangeFollowsStandardResolutionAndRate()
{
    QFETCH(int, standard);
    QFETCH(int, position);
    QFETCH(int, rate);
    QFETCH(QString, first);
    QFETCH(QString, last);
    // The standard, like the HD levels below, is set before the page is opened, so the lists are
    // built for it from the start.
    KVAdapterControl::setDeviceInfoByte(StreamRecorder, 167, quint8(standard));
    KVAdapterControl::setDeviceInfoByte(StreamRecorder, 246, 0); // no HD levels
    MainStreamPage* page = open();
    QVERIFY(page);
    choose(page->resolutionList(), position);
    // The entry is found by its rate, not by a fixed position, because the list of rates differs
    // between standards and editions. A missing rate would give -1.
    choose(page->frameRateList(), page->frameRateList()->findData(rate));
    const QStringList shown = entries(page->bitrateList());
    QVERIFY(!shown.isEmpty());
    QCOMPARE(shown.first(), first);
    QCOMPARE(shown.last(), last);
    // Every entry carries its code: the index of its bitrate.
    QCOMPARE(page->bitrateList()->itemData(0).toInt(), StreamLists::mainBitrateIndex(first.toInt()));
}

void tst_MainStreamPage::levelsAtTheFourthResolutionInEitherStandard_data()
{
    QTest::addColumn<int>("standard");
    QTest::addColumn<int>("family");
    QTest::addColumn<int>("hdLevels");
    QTest::addColumn<QList<int>>("codes");
    // The HD level count decides the codes: two levels give all four, one level drops 26, and none
    // drops 17 but offers 26 again.
    const QList<int> hd2 { 17, 21, 25, 26 };
    const QList<int> mid { 21, 25, 26 };
    // Builds the same four rows for each standard, eight in all, with the same expected codes, so
    // a difference between PAL and NTSC fails by name.
    for (int standard : { 0, 1 }) {
        const char* name = standard == 0 ? "PAL" : "NTSC";
        QTest::addRow("%s, five resolutions, two HD levels", name) << standard << 9 << 2 << hd2;
        QTest::addRow("%s, five resolutions, one HD level", name)
            << standard << 9 << 1 << QList<int> { 17, 21, 25 };
        QTest::addRow("%s, five resolutions, no HD level", name) << standard << 9 << 0 << mid;
        QTest::addRow("%s, four resolutions, no HD level", name) << standard << 8 << 0 << mid;
    }
}

// The fourth resolution offers the level list, by the recorder's HD levels, in PAL as in NTSC.
void tst_MainStreamPage::levelsAtTheFourthResolutionInEitherStandard()
{
    QFETCH(int, standard);
    QFETCH(int, family);
    QFETCH(int, hdLevels);
    QFETCH(QList<int>, codes);
    KVAdapterControl::setDeviceInfoByte(StreamRecorder, 167, quint8(standard));
    KVAdapterControl::setDeviceInfoByte(StreamRecorder, 222, quint8(family));
    KVAdapterControl::setDeviceInfoByte(StreamRecorder, 246, quint8(hdLevels));
    MainStreamPage* page = open();
    QVERIFY(page);
    // Position 3 is chosen next, so the family has to offer at least four resolutions.
    QVERIFY(page->resolutionList()->count() > 3);
    choose(page->resolutionList(), 3);
    choose(page->frameRateList(), page->frameRateList()->findData(10));
    // Collects the codes kept as item data instead of the texts, since the codes are what a record
    // stores.
    QList<int> shown;
    for (int i = 0; i < page->bitrateList()->count(); ++i)
        shown << page->bitrateList()->itemData(i).toInt();
    QCOMPARE(shown, codes);
}

void tst_MainStreamPage::singleModelHasOneRateAndItsOwnRange()
{
    // These two information words together make the recorder the single model, with one frame rate
    // and one resolution. Both have to be in place before the page opens.
    setInfoWord(StreamRecorder, 4, 0x4B560000);
    setInfoWord(StreamRecorder, 0, 0x10300);
    KVAdapterControl::setDeviceInfoByte(StreamRecorder, 246, 0);
    KVAdapterControl::setDeviceInfoByte(StreamRecorder, 222, 0); // no 960H mode
    MainStreamPage* page = open();
    QVERIFY(page);
    QCOMPARE(page->frameRateList()->count(), 1);
    QCOMPARE(page->frameRateList()->itemText(0), QStringLiteral("25"));
    QCOMPARE(entries(page->resolutionList()), QStringList { KVLanguage::text(274) });
    const QStringList bitrates = entries(page->bitrateList());
    QCOMPARE(bitrates.first(), QStringLiteral("224"));
    QCOMPARE(bitrates.last(), QStringLiteral("512"));
    // Looks the entry up by its text, since this model's list starts at 224 and positions differ
    // from those of other models.
    choose(page->bitrateList(), bitrates.indexOf(QStringLiteral("448")));
    QCOMPARE(page->saveParams(), 0);
    // The only resolution sits at position 0 but is stored as 2, so the page must translate the
    // position into a code.
    QCOMPARE(int(heldMainRecord(0).resolution), 2);
    QCOMPARE(int(heldMainRecord(0).framesPerSecond), 25);
    // The code counts from the start of the full bitrate table, not from this model's shorter
    // list: 448 is code 12 although the list begins at 224.
    QCOMPARE(heldMainRecord(0).bitrateCode, 12);
}

void tst_MainStreamPage::singleValueEditionOffersOneBitrate()
{
    // With this edition flag the bitrate list shrinks to one entry, while the frame-rate list
    // still has 13.
    Model_ServiceLocator::appSettings()->isZemro = true;
    KVAdapterControl::setDeviceInfoByte(StreamRecorder, 246, 0);
    MainStreamPage* page = open();
    QVERIFY(page);
    QCOMPARE(page->frameRateList()->count(), 13);
    choose(page->resolutionList(), 1);
    choose(page->frameRateList(), page->frameRateList()->findData(12));
    QCOMPARE(entries(page->bitrateList()), QStringList { QStringLiteral("512") });
}

void tst_MainStreamPage::hdLevelsOnTheLastResolution()
{
    KVAdapterControl::setDeviceInfoByte(StreamRecorder, 246, 2);
    MainStreamPage* page = open();
    QVERIFY(page);
    // Takes the last entry through the count, so the test does not depend on how many resolutions
    // the recorder offers.
    choose(page->resolutionList(), page->resolutionList()->count() - 1);
    const QStringList expected { QStringLiteral("1024"), KVLanguage::text(267), KVLanguage::text(268),
        KVLanguage::text(269) };
    QCOMPARE(entries(page->bitrateList()), expected);
    // Entry 2 is the third of the four texts above. It must be stored as 25, which shows that the
    // level entries are not numbered in sequence.
    choose(page->bitrateList(), 2);
    // Has to exist before the save: it collects the messages the page raises, and the list must
    // still be empty afterwards.
    DialogAnswerer answerer(true);
    QCOMPARE(page->saveParams(), 0);
    QVERIFY(answerer.messages.isEmpty());
    QCOMPARE(heldMainRecord(0).bitrateCode, 25);
    QCOMPARE(int(heldMainRecord(0).resolution), 2);
}

void tst_MainStreamPage::editionLevelTextsMapToTheirCodes()
{
    Model_ServiceLocator::appSettings()->isVelmont = true;
    KVAdapterControl::setDeviceInfoByte(StreamRecorder, 246, 0);
    MainStreamPage* page = open();
    QVERIFY(page);
    // In this edition the entries stand for codes of their own: entry 2 is stored as 24 and entry
    // 0 as 22.
    choose(page->bitrateList(), 2);
    QCOMPARE(page->saveParams(), 0);
    QCOMPARE(heldMainRecord(0).bitrateCode, 24);
    // Loads the record again to check the way back, from code 24 to the text of the third entry.
    QCOMPARE(page->loadParams(), 0);
    QCOMPARE(page->bitrateList()->currentText(), KVLanguage::text(281));
    choose(page->bitrateList(), 0);
    QCOMPARE(page->saveParams(), 0);
    QCOMPARE(heldMainRecord(0).bitrateCode, 22);
}

void tst_MainStreamPage::familyWithoutModeSendsNoHeader()
{
    // With 0 in this byte the recorder belongs to a family without a resolution mode, so the mode
    // list stays hidden and a save must work without a header.
    KVAdapterControl::setDeviceInfoByte(StreamRecorder, 222, 0);
    MainStreamPage* page = open();
    QVERIFY(page);
    QVERIFY(!page->modeList()->isVisible());
    // No header was asked for: the page's stays empty, and sending it would be refused.
    QCOMPARE(page->modeHeader().size, 0);
    choose(page->frameRateList(), page->frameRateList()->findData(10));
    QCOMPARE(page->saveParams(), 0);
    QCOMPARE(int(heldMainRecord(0).framesPerSecond), 10);
}

void tst_MainStreamPage::modeChangeStoresEveryChannelUnderTheNewMode()
{
    setInfoShort(StreamRecorder, 226, 2000); // a 960H budget the defaults fit in
    MainStreamPage* page = open();
    QVERIFY(page);
    // Asks whether the list would show if the page did, so the answer does not depend on the
    // dialog being on screen.
    QVERIFY(page->modeList()->isVisibleTo(page));
    QCOMPARE(page->modeHeader().ResolutionMode, quint8(0));
    // The mode is changed while the second channel is shown, to prove that the other channels
    // follow as well.
    page->channelList()->setCurrentIndex(1);
    choose(page->modeList(), page->modeList()->findData(1));
    // The new mode must refill the resolution list at once; the pick below relies on the new
    // entries.
    QCOMPARE(page->resolutionList()->currentText(), KVLanguage::text(278));
    choose(page->resolutionList(), 1); // WHD1 on channel 2
    QCOMPARE(page->saveParams(), 0);
    QCOMPARE(heldModeHeader().ResolutionMode, quint8(1));
    // Entry 1 of the refilled list is stored as 9. The channels that were not picked get 10 under
    // the new mode.
    QCOMPARE(int(heldMainRecord(1).mode1Resolution), 9);
    for (int channel : { 0, 2, 3 })
        QCOMPARE(int(heldMainRecord(channel).mode1Resolution), 10);
    // The stand-in's stream follows the mode's code.
    QCOMPARE(KVAdapterControl::storedParameter(StreamRecorder, 507, 1).size(), 24);
}

// Serves every channel of the recorder with these codes (the other bytes are no defaults either)
// and the 960H mode in the header.
static void serveChannels(int mode, int resolution, int mode1Code, int rate)
{
    ResolutionModeHeader header {};
    // Starts from the header the recorder holds, so only the mode and one marker byte differ from
    // it.
    std::memcpy(
        &header, KVAdapterControl::storedParameter(StreamRecorder, 507, -1).constData(), sizeof header);
    header.ResolutionMode = quint8(mode);
    // A marker in a reserved byte. The test looks for it after the save to see that the header was
    // sent back whole and not rebuilt.
    header.reserved5[0] = 0x5A;
    QVERIFY(KVAdapterControl::serveParameter(
        StreamRecorder, 507, -1, QByteArray(reinterpret_cast<const char*>(&header), sizeof header)));
    for (int channel = 0; channel < 4; ++channel) {
        MainStreamRecord record {};
        std::memcpy(&record, KVAdapterControl::storedParameter(StreamRecorder, 507, channel).constData(),
            sizeof record);
        record.resolution = quint8(resolution);
        record.mode1Resolution = quint8(mode1Code);
        // With a rate of 12, channels 0 and 2 get 12 while 1 and 3 get 13. Neighbours differ, so a
        // value taken from the wrong channel is noticed.
        record.framesPerSecond = quint8(rate + channel % 2); // odd channels one frame more
        // Runs from 0xA0 to 0xA3, one value per channel, so records that changed places would be
        // found out.
        record.reserved16 = quint8(0xA0 + channel);
        record.reserved18[5] = 0x77;
        QVERIFY(KVAdapterControl::serveParameter(
            StreamRecorder, 507, channel, QByteArray(reinterpret_cast<const char*>(&record), sizeof record)));
    }
}

void tst_MainStreamPage::modeChangeRestoresServedChannels_data()
{
    QTest::addColumn<int>("family");
    QTest::addColumn<int>("servedMode");
    QTest::addColumn<int>("servedResolution");
    QTest::addColumn<int>("servedMode1");
    QTest::addColumn<int>("servedRate");
    QTest::addColumn<int>("newMode"); // -1: the operator leaves the mode
    QTest::addColumn<int>("resolution");
    QTest::addColumn<int>("mode1");
    QTest::addColumn<int>("rate"); // of the even channels; the odd ones served one more
    QTest::addColumn<int>("oddRate");
    // Going from mode 3 to 2 turns resolution 22 into 3. The second code, 9, and the frame rates
    // stay as served.
    QTest::newRow("3 to 2") << 7 << 3 << 22 << 9 << 12 << 2 << 3 << 9 << 12 << 13;
    // The opposite way: 3 becomes 22, and again nothing else moves.
    QTest::newRow("2 to 3") << 7 << 2 << 3 << 7 << 12 << 3 << 22 << 7 << 12 << 13;
    // Served at 24 and 25 frames, every channel comes out at 15 under mode 3, while the 12 and 13
    // of the row above pass unchanged.
    QTest::newRow("2 to 3 at 24 and 25 fps") << 7 << 2 << 3 << 9 << 24 << 3 << 22 << 9 << 15 << 15;
    // Under mode 1 the served code 8 is replaced by 10. The next row has 7, which is kept.
    QTest::newRow("0 to 1, mode-1 code 8") << 1 << 0 << 2 << 8 << 5 << 1 << 2 << 10 << 5 << 6;
    QTest::newRow("0 to 1, mode-1 code 7") << 1 << 0 << 1 << 7 << 5 << 1 << 1 << 7 << 5 << 6;
    // With -1 the test ends after comparing all records byte for byte, so the expected columns of
    // this row and the next are not consulted.
    QTest::newRow("untouched 3, 25 fps, code 8") << 7 << 3 << 4 << 8 << 24 << -1 << 4 << 8 << 24 << 25;
    QTest::newRow("untouched mode 9 the list lacks") << 7 << 9 << 5 << 8 << 24 << -1 << 5 << 8 << 24 << 25;
}

void tst_MainStreamPage::modeChangeRestoresServedChannels()
{
    QFETCH(int, family);
    QFETCH(int, servedMode);
    QFETCH(int, servedResolution);
    QFETCH(int, servedMode1);
    QFETCH(int, servedRate);
    QFETCH(int, newMode);
    QFETCH(int, resolution);
    QFETCH(int, mode1);
    QFETCH(int, rate);
    QFETCH(int, oddRate);
    KVAdapterControl::setDeviceInfoByte(StreamRecorder, 222, quint8(family));
    setInfoShort(StreamRecorder, 226, 2000); // a 960H budget every row fits in
    serveChannels(servedMode, servedResolution, servedMode1, servedRate);
    // Holds the header first and then channels 0 to 3. A save must send its five records in this
    // same order for the comparison further down to hold.
    QList<QByteArray> served;
    for (int channel = -1; channel < 4; ++channel)
        served << KVAdapterControl::storedParameter(StreamRecorder, 507, channel);
    MainStreamPage* page = open();
    QVERIFY(page);
    QVERIFY(page->modeList()->isVisibleTo(page));
    // Together with the later switch to index 2, this leaves channels 0 to 2 visited and channel 3
    // never shown. The last one must be converted or preserved just the same.
    page->channelList()->setCurrentIndex(1);
    if (newMode >= 0) {
        const int entry = page->modeList()->findData(newMode);
        // Guards against a mode the family's list does not offer, for which findData gives -1.
        QVERIFY(entry >= 0);
        choose(page->modeList(), entry);
    }
    page->channelList()->setCurrentIndex(2);
    // Forgets what was sent earlier, so the list compared below holds this save only.
    KVAdapterControl::clearSentParameters();
    QCOMPARE(page->saveParams(), 0);
    if (newMode < 0) {
        QList<QByteArray> sent;
        for (const KVAdapterControl::SentParameter& record : KVAdapterControl::sentParameters())
            sent << record.record;
        // Compares count, order and content in one go: an extra record, a missing one or a single
        // changed byte fails.
        QCOMPARE(sent, served);
        return;
    }
    QCOMPARE(int(heldModeHeader().ResolutionMode), newMode);
    QCOMPARE(int(heldModeHeader().reserved5[0]), 0x5A);
    for (int channel = 0; channel < 4; ++channel) {
        const MainStreamRecord held = heldMainRecord(channel);
        QCOMPARE(int(held.resolution), resolution);
        QCOMPARE(int(held.mode1Resolution), mode1);
        // Odd channels were served one frame more, so they have their own expectation. In the
        // capped row both columns are 15.
        QCOMPARE(int(held.framesPerSecond), channel % 2 ? oddRate : rate);
        QCOMPARE(int(held.reserved16), 0xA0 + channel);
        QCOMPARE(int(held.reserved18[5]), 0x77);
    }
}

void tst_MainStreamPage::copyKeepsChannelWordAndSwitchBeyondTheSwitchChannels()
{
    // Only the first two channels have the switch. The third, used as the source of the copy, does
    // not.
    KVAdapterControl::setDeviceInfoByte(StreamRecorder, 174, 2);
    MainStreamPage* page = open();
    QVERIFY(page);
    choose(page->switchList(), 1); // channel 1's switch on
    page->channelList()->setCurrentIndex(2);
    QVERIFY(!page->switchList()->isVisibleTo(page));
    choose(page->frameRateList(), page->frameRateList()->findData(6));
    // Remembered from the target before the copy, because this word belongs to the channel and
    // must not be replaced by the source's.
    const qint32 targetWord = page->records().at(0).channelWord;
    page->copyWindows();
    CopyWidget* popup = page->copyPopup();
    QVERIFY(popup);
    popup->channelBoxes[0]->setChecked(true);
    popup->okButton->click();
    // The rate picked on the third channel arrives in the first, while the channel word and the
    // switch checked next remain the target's own.
    QCOMPARE(int(page->records().at(0).framesPerSecond), 6);
    QCOMPARE(page->records().at(0).channelWord, targetWord);
    QCOMPARE(int(page->records().at(0).limitedSwitch), 1);
    // The second channel was not ticked and keeps its 25 frames.
    QCOMPARE(int(page->records().at(1).framesPerSecond), 25);
    // The popup goes away through the event loop, so its absence is waited for.
    QTRY_VERIFY(!page->copyPopup());
}

void tst_MainStreamPage::switchHiddenBeyondTheSwitchChannels()
{
    KVAdapterControl::setDeviceInfoByte(StreamRecorder, 174, 2);
    MainStreamPage* page = open();
    QVERIFY(page);
    QVERIFY(page->switchList()->isVisibleTo(page));
    // Index 3 is past the two switch channels: the list disappears and falls back to entry 0.
    page->channelList()->setCurrentIndex(3);
    QVERIFY(!page->switchList()->isVisibleTo(page));
    QCOMPARE(page->switchList()->currentIndex(), 0);
    // Index 1 is the last channel with a switch, the edge of the range.
    page->channelList()->setCurrentIndex(1);
    QVERIFY(page->switchList()->isVisibleTo(page));
}

void tst_MainStreamPage::exceededBudgetIsToldAndNothingIsSent()
{
    // Four D1 channels at 25 frames weigh 400: a budget of 397 is 3 short.
    setInfoShort(StreamRecorder, 164, 397);
    MainStreamPage* page = open();
    QVERIFY(page);
    // Read before the edit, to show after the refused save that the recorder still holds the same
    // bytes.
    const QByteArray before = KVAdapterControl::storedParameter(StreamRecorder, 507, 0);
    // The bitrate has no part in the weight of 400, so this edit neither causes nor cures the
    // excess. It is there to be found on the page afterwards.
    choose(page->bitrateList(), 0);
    DialogAnswerer answerer(true);
    // A save refused for the budget returns -1, unlike the 1 of a page that was never loaded.
    QCOMPARE(page->saveParams(), -1);
    QCOMPARE(answerer.messages.size(), 1);
    QVERIFY(answerer.messages.first().contains(QStringLiteral("397")));
    // The message gives the budget and what is left of it: 397 less 400 is -3.
    QVERIFY(answerer.messages.first().contains(QStringLiteral("-3")));
    QCOMPARE(answerer.titles.first(), KVLanguage::text(1623));
    QCOMPARE(KVAdapterControl::storedParameter(StreamRecorder, 507, 0), before);
    // The edit is still on the page, for the user to lower a rate.
    QCOMPARE(page->bitrateList()->currentIndex(), 0);
}

// Serves the four channels with these resolutions and frame rates, the other bytes as held.
static void serveRates(const QList<int>& resolutions, const QList<int>& rates)
{
    for (int channel = 0; channel < 4; ++channel) {
        // Begins with the record the recorder holds, so only the resolution and the rate are
        // replaced.
        MainStreamRecord record = heldMainRecord(channel);
        record.resolution = quint8(resolutions.at(channel));
        record.framesPerSecond = quint8(rates.at(channel));
        QVERIFY(KVAdapterControl::serveParameter(
            StreamRecorder, 507, channel, QByteArray(reinterpret_cast<const char*>(&record), sizeof record)));
    }
}

void tst_MainStreamPage::channelSwitchPastTheBudgetShowsThePickedChannel_data()
{
    QTest::addColumn<int>("budget");
    // One resolution and one rate per channel, in channel order. The test also uses them as the
    // values each channel must show.
    QTest::addColumn<QList<int>>("resolutions");
    QTest::addColumn<QList<int>>("rates");
    QTest::addColumn<int>("editedResolution"); // picked on the first channel; -1: none
    // CIF weighs 1, D1 4: 25 + 3 x 20 = 85 fits in 150; the first channel at D1 (100 + 60) does not.
    QTest::newRow("an edit past the budget")
        << 150 << QList<int> { 2, 2, 2, 2 } << QList<int> { 25, 20, 20, 20 } << 0;
    // The recorder serves rates the budget does not hold: 4 x (25 + 24 + 23 + 22) = 376.
    QTest::newRow("served past the budget")
        << 300 << QList<int> { 0, 0, 0, 0 } << QList<int> { 25, 24, 23, 22 } << -1;
}

// After the budget message on a channel switch the list, the controls and the record an edit
// goes into are the picked channel's, and every channel can be reached.
void tst_MainStreamPage::channelSwitchPastTheBudgetShowsThePickedChannel()
{
    QFETCH(int, budget);
    QFETCH(QList<int>, resolutions);
    QFETCH(QList<int>, rates);
    QFETCH(int, editedResolution);
    KVAdapterControl::setDeviceInfoByte(StreamRecorder, 246, 0); // no HD levels
    setInfoShort(StreamRecorder, 164, quint16(budget));
    serveRates(resolutions, rates);
    MainStreamPage* page = open();
    QVERIFY(page);
    QCOMPARE(page->records().size(), 4);
    DialogAnswerer answerer(true);
    // Counts the messages expected so far, to be compared with the collected ones after each
    // switch.
    int told = 0;
    if (editedResolution >= 0)
        choose(page->resolutionList(), editedResolution);
    for (int channel = 1; channel < 4; ++channel) {
        page->channelList()->setCurrentIndex(channel);
        // In the edit row only the switch away from the first channel brings a message, since the
        // edit is then dropped and the total is back at 85. In the served row the total stays at
        // 376, so each of the three switches brings one.
        if (editedResolution < 0 || channel == 1)
            ++told;
        QCOMPARE(answerer.messages.size(), told);
        // The list, the page's current channel and the controls are checked one by one, because a
        // message in the middle of a switch could leave them on different channels.
        QCOMPARE(page->channelList()->currentIndex(), channel);
        QCOMPARE(page->currentChannel(), channel);
        QCOMPARE(page->frameRateList()->currentData().toInt(), rates.at(channel));
        QCOMPARE(page->resolutionList()->currentIndex(), resolutions.at(channel));
    }
    // The edit that broke the budget went: the recorder's values are back.
    QCOMPARE(int(page->records().at(0).resolution), resolutions.at(0));
    if (editedResolution < 0)
        return; // every save past the served budget is refused (see exceededBudgetIsToldAndNothingIsSent)
    // An edit on the channel shown goes into that channel's record.
    choose(page->frameRateList(), page->frameRateList()->findData(10));
    KVAdapterControl::clearSentParameters();
    // The loop ended on the last channel, now at 10 frames: 25 + 20 + 20 + 10 = 75 fits in 150, so
    // the save passes without another message.
    QCOMPARE(page->saveParams(), 0);
    QCOMPARE(answerer.messages.size(), told);
    for (int channel = 0; channel < 4; ++channel) {
        QCOMPARE(int(heldMainRecord(channel).framesPerSecond), channel == 3 ? 10 : rates.at(channel));
        QCOMPARE(int(heldMainRecord(channel).resolution), resolutions.at(channel));
    }
}

void tst_MainStreamPage::recorderWith64ChannelsIsLoadedWhole()
{
    // Has to be named before open(), which connects to whichever recorder this variable holds.
    StreamRecorder = QStringLiteral("dvr64");
    MainStreamPage* page = open();
    QVERIFY(page);
    QVERIFY(page->isEnabled());
    QCOMPARE(page->records().size(), 64);
    // Index 63 is the last of the 64 channels, the one a load that stops early would miss.
    const QByteArray last = KVAdapterControl::storedParameter(StreamRecorder, 507, 63);
    DialogAnswerer answerer(true);
    QCOMPARE(page->saveParams(), 0);
    QVERIFY(answerer.messages.isEmpty());
    // Nothing was edited, so the last channel's record must come back from the save unchanged.
    QCOMPARE(KVAdapterControl::storedParameter(StreamRecorder, 507, 63), last);
}

void tst_MainStreamPage::saveBeforeLoadIsRefused()
{
    // Built without dialog or device and never loaded, so it has no records to send. The save must
    // answer 1 instead of sending empty ones.
    MainStreamPage page;
    page.initPage();
    QCOMPARE(page.saveParams(), 1);
}

void tst_MainStreamPage::editsAreKeptAcrossChannelSwitches()
{
    KVAdapterControl::setDeviceInfoByte(StreamRecorder, 246, 0);
    MainStreamPage* page = open();
    QVERIFY(page);
    // Both edits are made on the first channel. The second must still show its own resolution,
    // entry 0, and coming back must bring up 2 and 12 from the page's record, as nothing has been
    // saved yet.
    choose(page->resolutionList(), 2);
    choose(page->frameRateList(), page->frameRateList()->findData(12));
    page->channelList()->setCurrentIndex(1);
    QCOMPARE(page->resolutionList()->currentIndex(), 0);
    page->channelList()->setCurrentIndex(0);
    QCOMPARE(page->resolutionList()->currentIndex(), 2);
    QCOMPARE(page->frameRateList()->currentData().toInt(), 12);
    QCOMPARE(page->saveParams(), 0);
    QCOMPARE(int(heldMainRecord(0).resolution), 2);
    QCOMPARE(int(heldMainRecord(0).framesPerSecond), 12);
    // The second channel was only looked at, so its stored resolution must still be 0.
    QCOMPARE(int(heldMainRecord(1).resolution), 0);
}

void tst_MainStreamPage::screenshots()
{
    const QString shots = qEnvironmentVariable("KV_SHOTS_DIR");
    // Without a folder in the environment the test is skipped, not failed, so ordinary runs write
    // no pictures.
    if (shots.isEmpty())
        QSKIP("KV_SHOTS_DIR names no folder for the pictures");
    MainStreamPage* page = open();
    QVERIFY(page);
    RemoteSetWidget* frame = m_dialog->body();
    // Takes the larger of the two sizes in each direction, so the picture is at least 866 by 630
    // and nothing is squeezed when the page needs more.
    frame->resize(frame->sizeHint().expandedTo(QSize(866, 630)));
    QVERIFY(frame->grab().save(shots + QStringLiteral("/h4-mainstream.png")));
}

void tst_MainStreamPage::appliedStreamIsKeptAndServed()
{
    KVAdapterControl::setDeviceInfoByte(StreamRecorder, 246, 0);
    MainStreamPage* page = open();
    QVERIFY(page);
    RemoteSetWidget* frame = m_dialog->body();
    choose(page->resolutionList(), 2); // CIF
    choose(page->frameRateList(), page->frameRateList()->findData(12));
    // This test saves through the dialog's Apply button instead of calling saveParams(). The
    // button is enabled some time after the edit, hence the wait.
    QTRY_VERIFY(frame->applyButton()->isEnabled());
    frame->applyButton()->click();
    // The click may return before the recorder has the record, so the stored value is polled.
    QTRY_COMPARE(int(heldMainRecord(0).framesPerSecond), 12);
    int width = 0;
    int height = 0;
    int rate = 0;
    QVERIFY(KVAdapterControl::channelStreamFormat(StreamRecorder, 0, false, &width, &height, &rate));
    // CIF in PAL is 352 by 288: the stream the recorder now reports has to match the stored
    // choice.
    QCOMPARE(QSize(width, height), QSize(352, 288));
    QCOMPARE(rate, 12);

    // The dialog is closed before the device it works on. Opening again then starts with a new
    // connection, so the values below can only come from the recorder.
    m_dialog.reset();
    m_device->closeConnection(true);
    m_device.reset();
    MainStreamPage* again = open();
    QVERIFY(again);
    QCOMPARE(again->resolutionList()->currentText(), KVLanguage::text(274));
    QCOMPARE(again->frameRateList()->currentText(), QStringLiteral("12"));
}

// The byte of a channel's record behind one of the page's lists.
static quint8& mainField(MainStreamRecord& record, const QString& field)
{
    // Gives a reference, so the same function sets a byte in a record and reads it. Any name other
    // than these three, such as rate, ends at the frame rate.
    if (field == QLatin1String("level"))
        return record.level;
    if (field == QLatin1String("switch"))
        return record.limitedSwitch;
    if (field == QLatin1String("resolution"))
        return record.resolution;
    return record.framesPerSecond;
}

static QComboBox* mainList(MainStreamPage* page, const QString& field)
{
    // Takes the same field names as mainField(), with the same fallback to the rate. A new name
    // has to be added to both.
    if (field == QLatin1String("level"))
        return page->levelList();
    if (field == QLatin1String("switch"))
        return page->switchList();
    if (field == QLatin1String("resolution"))
        return page->resolutionList();
    return page->frameRateList();
}

void tst_MainStreamPage::servedValueGoesBackUntilPicked_data()
{
    QTest::addColumn<int>("family"); // device-information byte 222
    QTest::addColumn<bool>("galvo"); // the edition with its own frame-rate list (PAL)
    QTest::addColumn<int>("switchChannels"); // device-information byte 174
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("served"); // channel 2's byte
    QTest::addColumn<int>("shown"); // the list's entry on channel 2
    QTest::addColumn<int>("picked"); // the operator's pick; -1 none
    QTest::addColumn<int>("sent");
    // No entry stands for level 9, so the list shows none (-1) and the save must still return 9.
    QTest::newRow("level 9 untouched") << 0 << false << 0 << "level" << 9 << -1 << -1 << 9;
    QTest::newRow("level 9, entry 0 picked") << 0 << false << 0 << "level" << 9 << -1 << 0 << 0;
    // The picked entry is the one already shown, so the value stays 4 either way.
    QTest::newRow("level 4 re-picked") << 0 << false << 0 << "level" << 4 << 4 << 4 << 4;
    QTest::newRow("switch 5 untouched") << 0 << false << 0 << "switch" << 5 << -1 << -1 << 5;
    QTest::newRow("switch 5, entry 0 picked") << 0 << false << 0 << "switch" << 5 << -1 << 0 << 0;
    // With one switch channel, channel 2 has its list hidden and at entry 0, yet the served 1 must
    // go back.
    QTest::newRow("switch 1 hidden past the switch channels")
        << 0 << false << 1 << "switch" << 1 << 0 << -1 << 1;
    // The wide-resolution family shows its last entry for any code but 10, 9 and 7.
    QTest::newRow("resolution 22 untouched") << 8 << false << 0 << "resolution" << 22 << 3 << -1 << 22;
    // The same served 22 as in the row above, but picking the shown entry makes it the operator's
    // choice, so 3 is sent.
    QTest::newRow("resolution 22, shown entry re-picked")
        << 8 << false << 0 << "resolution" << 22 << 3 << 3 << 3;
    QTest::newRow("resolution 5 untouched") << 0 << false << 0 << "resolution" << 5 << -1 << -1 << 5;
    QTest::newRow("resolution 5, entry 0 picked") << 0 << false << 0 << "resolution" << 5 << -1 << 0 << 0;
    // The edition's rates keep the entry of the channel shown before (25) for a rate they lack.
    QTest::newRow("edition rate 3 untouched") << 0 << true << 0 << "rate" << 3 << 12 << -1 << 3;
    // Entry 12 stands for 25 frames. Picking it replaces the served 3, although the list does not
    // move.
    QTest::newRow("edition rate 3, shown entry re-picked") << 0 << true << 0 << "rate" << 3 << 12 << 12 << 25;
    QTest::newRow("rate 27 untouched") << 0 << false << 0 << "rate" << 27 << -1 << -1 << 27;
    // Entry 0 of the ordinary rate list is one frame per second, so the pick sends 1.
    QTest::newRow("rate 27, entry 0 picked") << 0 << false << 0 << "rate" << 27 << -1 << 0 << 1;
}

void tst_MainStreamPage::servedValueGoesBackUntilPicked()
{
    QFETCH(int, family);
    QFETCH(bool, galvo);
    QFETCH(int, switchChannels);
    QFETCH(QString, field);
    QFETCH(int, served);
    QFETCH(int, shown);
    QFETCH(int, picked);
    QFETCH(int, sent);
    KVAdapterControl::setDeviceInfoByte(StreamRecorder, 222, quint8(family));
    KVAdapterControl::setDeviceInfoByte(StreamRecorder, 167, 0); // PAL
    KVAdapterControl::setDeviceInfoByte(StreamRecorder, 174, quint8(switchChannels));
    KVAdapterControl::setDeviceInfoByte(StreamRecorder, 231, 0x20); // the level row is shown
    KVAdapterControl::setDeviceInfoByte(StreamRecorder, 241, 0); // the fourth resolution keeps the rate
    KVAdapterControl::setDeviceInfoByte(StreamRecorder, 246, 0);
    // A wide budget keeps the save from being refused, which would hide what this test is about.
    setInfoShort(StreamRecorder, 164, 2000); // any rate fits
    Model_ServiceLocator::appSettings()->isGalvo = galvo;
    for (int channel = 0; channel < 4; ++channel) {
        MainStreamRecord record = heldMainRecord(channel);
        // Gives all channels 25 frames before the tested byte is set, so a served rate is not
        // overwritten. It also fixes the entry that the first channel leaves behind in the edition
        // rows.
        record.framesPerSecond = 25;
        if (channel == 1)
            mainField(record, field) = quint8(served);
        QVERIFY(KVAdapterControl::serveParameter(
            StreamRecorder, 507, channel, QByteArray(reinterpret_cast<const char*>(&record), sizeof record)));
    }
    const MainStreamRecord before = heldMainRecord(1);
    MainStreamPage* page = open();
    QVERIFY(page);
    // The page opens on the first channel, so the tested record is reached by a switch and the
    // lists still carry the entries of the channel before.
    page->channelList()->setCurrentIndex(1);
    QComboBox* list = mainList(page, field);
    QCOMPARE(list->currentIndex(), shown);
    // Some rows pick the entry already shown. A combo box reports no index change then, so the
    // pick has to count as an action of the operator in its own right.
    if (picked >= 0)
        pickEntry(list, picked);
    QCOMPARE(page->saveParams(), 0);
    // The expected record is the served one with a single byte replaced. In the untouched rows
    // that byte equals the served value, so nothing at all may differ.
    MainStreamRecord expected = before;
    mainField(expected, field) = quint8(sent);
    MainStreamRecord held = heldMainRecord(1);
    QCOMPARE(int(mainField(held, field)), sent);
    // The whole record is compared only if nothing was picked. After a pick the check is limited
    // to the field itself.
    if (picked < 0)
        QCOMPARE(KVAdapterControl::storedParameter(StreamRecorder, 507, 1),
            QByteArray(reinterpret_cast<const char*>(&expected), sizeof expected));
}

QTEST_MAIN(tst_MainStreamPage)
#include "tst_mainstreampage.moc"
