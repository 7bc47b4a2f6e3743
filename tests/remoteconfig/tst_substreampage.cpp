/*
 * Opens the sub-stream page on a simulated recorder, changes its lists and compares what
 * saveParams() leaves in parameter 526, one 24-byte record a channel. A test first picks the
 * recorder and sets its device information bytes, then calls open(), since the page is built from
 * those values; afterwards it reads the page's records or the stored ones through heldSubRecord().
 * init() reloads the recorders and resets the editions before a test, and cleanup() closes the
 * page and its device after it.
 */
#include "pagefixture.h"
#include "remoteconfig/common/copywidget.h"
#include "remoteconfig/pages/substreampage.h"
#include "streampagefixture.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QScopeGuard>

#include <cstring>

using namespace RemoteConfigTest;

// The older recorders' sub-stream page against the stand-in.
class tst_SubStreamPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void fasterChannelHoldsTheOthersDown();
    void bitrateRangeFollowsTheFrameRate();
    void unknownBitrateTextKeepsTheCode();
    void editionLevelTextStoresItsCode();
    void frameSumIsToldAndNothingIsSent();
    void copyKeepsTheTargetsChannelWord();
    void oddSizeWordIsStillEdited_data();
    void oddSizeWordIsStillEdited();
    void newerKindBitrateCodeGoesBackUnlessListed_data();
    void newerKindBitrateCodeGoesBackUnlessListed();
    void switchOnlyOnTheSwitchChannels();
    void saveBeforeLoadIsRefused();
    void recorderWith64ChannelsIsLoadedWhole();
    void screenshots();

private:
    SubStreamPage* open();

    std::unique_ptr<Model_ServiceLocator> m_locator;
    std::unique_ptr<KVDevice> m_device;
    // Members are destroyed in reverse order, so the dialog goes before the device it was opened
    // on, and the locator goes last.
    std::unique_ptr<RemoteConfigDialogBase> m_dialog;
};

void tst_SubStreamPage::initTestCase()
{
    m_locator = setUpClient();
    SubStreamPage::install();
}

void tst_SubStreamPage::cleanupTestCase()
{
    releasePageClient(SubStream, m_locator);
}

void tst_SubStreamPage::init()
{
    loadStreamFleet();
    // editionLevelTextStoresItsCode sets a flag in the shared application settings, which would
    // otherwise carry over into the next test.
    resetEditions();
}

void tst_SubStreamPage::cleanup()
{
    closeStreamPage(m_dialog, m_device);
}

SubStreamPage* tst_SubStreamPage::open()
{
    return openStreamPage<SubStreamPage>(SubStream, m_device, m_dialog);
}

void tst_SubStreamPage::fasterChannelHoldsTheOthersDown()
{
    KVAdapterControl::setDeviceInfoByte(StreamRecorder, 184, 0); // frame-rate class 0, PAL
    SubStreamPage* page = open();
    QVERIFY(page);
    QCOMPARE(int(page->records().at(0).framesPerSecond), 25);
    page->channelList()->setCurrentIndex(2);
    // Entry n stands for n + 1 frames here, so index 7 is 8 and index 2 below is 3. With one
    // channel at 8, the page lowers channel 0 from 25 to 5.
    page->frameRateList()->setCurrentIndex(7); // 8 frames
    for (int channel : { 0, 1, 3 })
        QCOMPARE(int(page->records().at(channel).framesPerSecond), 5);
    page->frameRateList()->setCurrentIndex(2); // 3 frames: nobody is raised again
    for (int channel : { 0, 1, 3 })
        QCOMPARE(int(page->records().at(channel).framesPerSecond), 5);
    QCOMPARE(page->saveParams(), 0);
    QCOMPARE(int(heldSubRecord(2).framesPerSecond), 3);
    QCOMPARE(int(heldSubRecord(0).framesPerSecond), 5);
}

void tst_SubStreamPage::bitrateRangeFollowsTheFrameRate()
{
    KVAdapterControl::setDeviceInfoByte(StreamRecorder, 167, 1); // NTSC
    KVAdapterControl::setDeviceInfoByte(StreamRecorder, 184, 1);
    KVAdapterControl::setDeviceInfoByte(StreamRecorder, 244, 0x10);
    SubStreamPage* page = open();
    QVERIFY(page);
    page->frameRateList()->setCurrentIndex(17); // 18 frames
    QCOMPARE(page->bitrateList()->count(), 12);
    QCOMPARE(page->bitrateList()->itemText(0), QStringLiteral("48"));
    // The code to store is the entry's data, not its index: the twelve entries run from code 4 to
    // code 15, so entry 11 gives 15.
    QCOMPARE(page->bitrateList()->itemData(0).toInt(), 4);
    QCOMPARE(page->bitrateList()->itemText(11), QStringLiteral("448"));
    QCOMPARE(page->bitrateList()->itemData(11).toInt(), 15);
    page->bitrateList()->setCurrentIndex(11);
    QCOMPARE(page->saveParams(), 0);
    QCOMPARE(heldSubRecord(0).bitrateCode, 15);
    QCOMPARE(int(heldSubRecord(0).framesPerSecond), 18);
}

void tst_SubStreamPage::unknownBitrateTextKeepsTheCode()
{
    KVAdapterControl::setDeviceInfoByte(StreamRecorder, 184, 1);
    KVAdapterControl::setDeviceInfoByte(StreamRecorder, 244, 0x10);
    SubStreamPage* page = open();
    QVERIFY(page);
    const qint32 code = page->records().at(0).bitrateCode;
    // The index stays the same and the text changes to one without a code; the save must then keep
    // the code in the record.
    page->bitrateList()->setItemText(page->bitrateList()->currentIndex(), QStringLiteral("999"));
    QCOMPARE(page->saveParams(), 0);
    QCOMPARE(heldSubRecord(0).bitrateCode, code);
}

void tst_SubStreamPage::editionLevelTextStoresItsCode()
{
    Model_ServiceLocator::appSettings()->isVelmont = true;
    SubStreamPage* page = open();
    QVERIFY(page);
    QCOMPARE(page->bitrateList()->count(), 4);
    // The entry is looked up by its translated text, so the test does not depend on the language
    // or on the entry's position.
    page->bitrateList()->setCurrentIndex(page->bitrateList()->findText(KVLanguage::text(281)));
    QCOMPARE(page->saveParams(), 0);
    QCOMPARE(heldSubRecord(0).bitrateCode, 19);
}

void tst_SubStreamPage::frameSumIsToldAndNothingIsSent()
{
    // Eight channels at 12 frames: 96 against a limit of 80.
    StreamRecorder = QStringLiteral("dvr8");
    KVAdapterControl::setDeviceInfoByte(StreamRecorder, 184, 1);
    setInfoShort(StreamRecorder, 280, 1);
    SubStreamPage* page = open();
    QVERIFY(page);
    for (int channel = 0; channel < 8; ++channel) {
        page->channelList()->setCurrentIndex(channel);
        page->frameRateList()->setCurrentIndex(11);
    }
    const QByteArray before = KVAdapterControl::storedParameter(StreamRecorder, 526, 0);
    // The answerer has to exist before the save, since the message comes up inside saveParams(),
    // which then returns 1 and sends nothing.
    DialogAnswerer answerer(true);
    QCOMPARE(page->saveParams(), 1);
    QCOMPARE(answerer.messages.size(), 1);
    QVERIFY(answerer.messages.first().contains(QStringLiteral("80")));
    // -16 is what is left of the limit: 80 - 8 * 12.
    QVERIFY(answerer.messages.first().contains(QStringLiteral("-16")));
    QCOMPARE(KVAdapterControl::storedParameter(StreamRecorder, 526, 0), before);
}

void tst_SubStreamPage::copyKeepsTheTargetsChannelWord()
{
    // In class 0 a rate set on one channel can lower the others; with 1 here channel 2 stays at 25
    // frames, which the last check relies on.
    KVAdapterControl::setDeviceInfoByte(StreamRecorder, 184, 1);
    SubStreamPage* page = open();
    QVERIFY(page);
    page->frameRateList()->setCurrentIndex(9); // 10 frames on channel 1
    page->copyWindows();
    QVERIFY(page->copyPopup());
    // Read before the copy, which takes over the settings but must leave this word alone.
    const qint32 word = page->records().at(3).channelWord;
    page->copyPopup()->channelBoxes[3]->setChecked(true);
    page->copyPopup()->okButton->click();
    QCOMPARE(int(page->records().at(3).framesPerSecond), 10);
    QCOMPARE(page->records().at(3).channelWord, word);
    QCOMPARE(int(page->records().at(2).framesPerSecond), 25);
}

void tst_SubStreamPage::oddSizeWordIsStillEdited_data()
{
    QTest::addColumn<quint32>("word");
    QTest::newRow("0") << quint32(0);
    QTest::newRow("32") << quint32(32);
    QTest::newRow("all ones") << quint32(0xFFFFFFFFu);
}

// A channel whose record carries another size word than 24 is shown and edited like the others;
// the word goes back as it came.
void tst_SubStreamPage::oddSizeWordIsStillEdited()
{
    QFETCH(quint32, word);
    KVAdapterControl::setDeviceInfoByte(StreamRecorder, 184, 1);
    QByteArray served = KVAdapterControl::storedParameter(StreamRecorder, 526, 1);
    QCOMPARE(served.size(), 24);
    std::memcpy(served.data(), &word, sizeof word);
    QVERIFY(KVAdapterControl::serveParameter(StreamRecorder, 526, 1, served));
    SubStreamPage* page = open();
    QVERIFY(page);
    page->channelList()->setCurrentIndex(1);
    QVERIFY(page->frameRateList()->isEnabled());
    QCOMPARE(int(page->records().at(1).framesPerSecond), int(quint8(served.at(14))));
    page->frameRateList()->setCurrentIndex(4); // 5 frames
    // Dropping the earlier entries means that the loop below finds records of this save alone.
    KVAdapterControl::clearSentParameters();
    page->saveParams();
    QByteArray sent;
    for (const KVAdapterControl::SentParameter& record : KVAdapterControl::sentParameters()) {
        if (record.paramId == 526 && record.item == 1)
            sent = record.record;
    }
    QCOMPARE(sent.size(), 24);
    QByteArray expected = served;
    // The frame rate is byte 14, the one byte that may differ; hex text makes a mismatch readable.
    expected[14] = char(5);
    QCOMPARE(sent.toHex(), expected.toHex());
}

void tst_SubStreamPage::newerKindBitrateCodeGoesBackUnlessListed_data()
{
    QTest::addColumn<qint32>("served");
    QTest::addColumn<int>("shown");
    QTest::addColumn<qint32>("sent");
    // The three entries include code 17 at index 1. Codes 3 and 19 have no entry, so the list
    // shows none and the served code goes back.
    QTest::newRow("listed code") << qint32(17) << 1 << qint32(17);
    QTest::newRow("code above the entries") << qint32(19) << -1 << qint32(19);
    QTest::newRow("code below the entries") << qint32(3) << -1 << qint32(3);
}

void tst_SubStreamPage::newerKindBitrateCodeGoesBackUnlessListed()
{
    QFETCH(qint32, served);
    QFETCH(int, shown);
    QFETCH(qint32, sent);
    // The page as the older streams' holder builds it on a recorder of kind 4.
    KVAdapterControl::setDeviceInfoByte(StreamRecorder, 5, 0x04);
    const auto previous = RemoteSetWidget::pageFactory(SubStream);
    RemoteSetWidget::setPageFactory(
        SubStream, [](RemoteSetWidget* frame) -> ParamDlg* { return new SubStreamPage(frame); });
    // The factory setting outlives this test, and a failed check returns early; the guard puts the
    // old one back on either path.
    const auto restore = qScopeGuard([&] { RemoteSetWidget::setPageFactory(SubStream, previous); });
    for (int channel : { 0, 1 }) {
        QByteArray record = KVAdapterControl::storedParameter(StreamRecorder, 526, channel);
        QCOMPARE(record.size(), 24);
        std::memcpy(record.data() + 8, &served, sizeof served);
        record[12] = char(1);
        QVERIFY(KVAdapterControl::serveParameter(StreamRecorder, 526, channel, record));
    }
    SubStreamPage* page = open();
    QVERIFY(page);
    QCOMPARE(page->bitrateList()->count(), 3);
    // Visiting channel 1 and then 0 makes the page store a channel whose list may have no
    // selection, so index -1 must not replace the code.
    page->channelList()->setCurrentIndex(1);
    QCOMPARE(page->bitrateList()->currentIndex(), shown);
    page->channelList()->setCurrentIndex(0);
    QCOMPARE(page->bitrateList()->currentIndex(), shown);
    QCOMPARE(page->saveParams(), 0);
    for (int channel : { 0, 1 }) {
        QCOMPARE(heldSubRecord(channel).bitrateCode, sent);
        QCOMPARE(int(heldSubRecord(channel).firstSwitch), 255); // no first switch on these kinds
    }
}

void tst_SubStreamPage::switchOnlyOnTheSwitchChannels()
{
    KVAdapterControl::setDeviceInfoByte(StreamRecorder, 174, 0);
    SubStreamPage* page = open();
    QVERIFY(page);
    for (int channel = 0; channel < 4; ++channel) {
        page->channelList()->setCurrentIndex(channel);
        // isVisibleTo(page) asks whether the list would be seen if the page were, so it works
        // without the dialog on screen.
        QVERIFY(!page->switchList()->isVisibleTo(page));
    }
}

void tst_SubStreamPage::recorderWith64ChannelsIsLoadedWhole()
{
    StreamRecorder = QStringLiteral("dvr64");
    SubStreamPage* page = open();
    QVERIFY(page);
    QVERIFY(page->isEnabled());
    QCOMPARE(page->records().size(), 64);
    const QByteArray last
        = KVAdapterControl::storedParameter(StreamRecorder, SubStreamPage::ParamIdSubStream, 63);
    DialogAnswerer answerer(true);
    // An unedited save must go through without a message and leave the last record as it was.
    QCOMPARE(page->saveParams(), 0);
    QVERIFY(answerer.messages.isEmpty());
    QCOMPARE(KVAdapterControl::storedParameter(StreamRecorder, SubStreamPage::ParamIdSubStream, 63), last);
}

void tst_SubStreamPage::saveBeforeLoadIsRefused()
{
    SubStreamPage page;
    QCOMPARE(page.saveParams(), 1);
}

void tst_SubStreamPage::screenshots()
{
    // Pictures are made on request: without the variable the test is skipped, not failed.
    const QString shots = qEnvironmentVariable("KV_SHOTS_DIR");
    if (shots.isEmpty())
        QSKIP("KV_SHOTS_DIR names no folder for the pictures");
    SubStreamPage* page = open();
    QVERIFY(page);
    RemoteSetWidget* frame = m_dialog->body();
    // The frame gets its preferred size but at least 866 x 630, so nothing is squeezed in the
    // picture.
    frame->resize(frame->sizeHint().expandedTo(QSize(866, 630)));
    QVERIFY(frame->grab().save(shots + QStringLiteral("/h4-substream.png")));
}

// The class with Q_OBJECT is declared in this source file, so its moc output has to be included
// after it.
QTEST_MAIN(tst_SubStreamPage)
#include "tst_substreampage.moc"
