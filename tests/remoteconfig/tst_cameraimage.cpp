/*
 * Checks which bytes the camera image page sends back to simulated recorders, which channels it
 * lets the operator choose, and how the stored settings change the simulated picture. A value the
 * widgets cannot show goes back as it was loaded until the operator uses the widget, and from then
 * on the shown value is sent. Slider moves wait for the next save, while a flip click or a change
 * to manual white balance stores the record at once and takes waiting moves with it. Each test
 * starts from a freshly loaded fleet, and most compare the whole stored record, so a change to an
 * unrelated byte fails as well.
 */
#include "olderpagesfixture.h"
#include "pagefixture.h"
#include "userspagefixture.h"

#include "platform/adapter/kvsimimage.h"
#include "remoteconfig/common/pagepreview.h"
#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/nvrpages/cameraimagerecord.h"
#include "remoteconfig/nvrpages/imagecontrol.h"
#include "widgets/kvcombobox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QSlider>

using namespace RemoteConfigTest;
using namespace OlderPagesTest;
using namespace CameraImageRecord;

// The page class, not the page's index of the same name.
using ImagePage = class ImageControl;

// The camera image page (583 on recorders without a channel status table, 587 per channel on
// those with one) and what the simulated recorders' pictures make of it and of the on-screen
// text settings.
class tst_CameraImage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void previewAsksTheSubStreamWithoutATable();
    void unshowableValuesGoBackAsLoaded_data();
    void unshowableValuesGoBackAsLoaded();
    void operatorUseSendsWhatIsShown_data();
    void operatorUseSendsWhatIsShown();
    void whiteBalanceByHandShowsColoursAndSavesOnce();
    void flipClickSavesPendingSliders();
    void capableOnlineChannelsAreOffered();
    void refreshAfterLostCapabilityShowsFirstCapable();
    void lookFollowsTheRecords();
    void pictureShowsTheNameWhereSetAndNoClock();

private:
    ImagePage* openPage(const QString& id);
    // Sets the recorder's one image record and has the page read it again.
    void seedDeviceRecord(ImagePage* page, const QByteArray& record);

    std::unique_ptr<Model_ServiceLocator> m_locator;
    // Its ready callback lets a test set up channel states and hold the page back until the device
    // has seen them.
    OpenDialog m_open;
};

void tst_CameraImage::initTestCase()
{
    m_locator = setUpClient();
    ImageControl::install();
}

void tst_CameraImage::cleanupTestCase()
{
    releasePageClient(RemoteConfigPage::ImageControl, m_locator);
}

void tst_CameraImage::init()
{
    loadFleet();
}

// The preview flag is read after closing, as it is the closing that has to stop the preview.
void tst_CameraImage::cleanup()
{
    closeNotes();
    m_open.close();
    QCOMPARE(previewRunningFlags().imageControl, quint8(0));
}

ImagePage* tst_CameraImage::openPage(const QString& id)
{
    return m_open.open<ImagePage>(id, RemoteConfigPage::ImageControl);
}

// The record is stored through the page's own handle, but the page would go on showing what it
// read when it was opened, so loadParams is called to bring its widgets and its copy up to date.
void tst_CameraImage::seedDeviceRecord(ImagePage* page, const QByteArray& record)
{
    ParamSetRequest request = RecordFields::headerSet(DeviceParamId, record.constData());
    QCOMPARE(QKVAdapterSetParam(page->m_handle, &request), 0);
    QCOMPARE(page->loadParams(), 0);
}

void tst_CameraImage::previewAsksTheSubStreamWithoutATable()
{
    // Cleared before the page opens, so that the calls counted below are those made by opening it.
    KVAdapterControl::clearCalls();
    ImagePage* page = openPage(QStringLiteral("newer"));
    QVERIFY(page);
    QVERIFY(page->previewRunning());
    const QList<KVAdapterControl::Call> starts
        = KVAdapterControl::callsOf(QStringLiteral("QKVAdapterStartPreview"));
    QCOMPARE(starts.size(), 1);
    QCOMPARE(starts.first().arguments.at(1), 1); // sub stream
    QCOMPARE(starts.first().arguments.at(3), 8); // stream kind
    // Showing the records sent nothing.
    QCOMPARE(KVAdapterControl::callsOf(QStringLiteral("QKVAdapterSetParam")).size(), 0);
}

// Each row stores a value outside what the widget can show. A width of 4 is a signed 32-bit field
// and 1 a single byte.
void tst_CameraImage::unshowableValuesGoBackAsLoaded_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("value");
    QTest::newRow("shutter beyond the list") << OffsetShutter << 4 << 25;
    QTest::newRow("negative shutter") << OffsetShutter << 4 << -3;
    QTest::newRow("delay above 36") << OffsetDelay << 1 << 40;
    QTest::newRow("noise level 0") << OffsetNoiseLevel << 1 << 0;
    QTest::newRow("red gain 0") << OffsetRed << 1 << 0;
    QTest::newRow("flip mark 2") << OffsetLensFlip << 1 << 2;
}

void tst_CameraImage::unshowableValuesGoBackAsLoaded()
{
    QFETCH(int, offset);
    QFETCH(int, width);
    QFETCH(int, value);
    ImagePage* page = openPage(QStringLiteral("newer"));
    QVERIFY(page);
    QByteArray record = KVAdapterControl::storedParameter(QStringLiteral("newer"), DeviceParamId, -1);
    QCOMPARE(record.size(), Size);
    if (width == 4)
        RecordFields::setI32(record, offset, value);
    else
        RecordFields::setU8(record, offset, quint8(value));
    // Changed after the field under test, so that the final comparison also covers a byte that no
    // row writes.
    record[40] = char(0x5A); // the recorder's own bytes go back too
    seedDeviceRecord(page, record);
    // A shutter value without an entry leaves the combo with no selection, and the save must not
    // turn that -1 into a stored value.
    if (offset == OffsetShutter)
        QCOMPARE(page->shutterCombo()->currentIndex(), -1);
    QCOMPARE(page->saveParams(), 0);
    // The whole record is compared, so neither the odd value nor anything around it may have been
    // adjusted.
    QCOMPARE(KVAdapterControl::storedParameter(QStringLiteral("newer"), DeviceParamId, -1), record);
}

// The rows separate using a widget from changing what it shows. Noise level 0 appears as 1, the
// lowest position, so moving to 3 and back to 1 ends where the slider began, yet 1 is now sent in
// place of 0.
void tst_CameraImage::operatorUseSendsWhatIsShown_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("served");
    QTest::addColumn<QList<int>>("moves"); // slider positions in turn, or as many clicks on a box
    QTest::addColumn<int>("sent");
    QTest::newRow("noise level 0, moved to 3 and back to 1")
        << OffsetNoiseLevel << 0 << QList<int> { 3, 1 } << 1;
    QTest::newRow("red gain 0, moved to 2 and back to 1") << OffsetRed << 0 << QList<int> { 2, 1 } << 1;
    QTest::newRow("delay 40, moved to 30 and back to 36") << OffsetDelay << 40 << QList<int> { 30, 36 } << 36;
    // The same stored value with no moves goes back as 40, although the slider can show 36 at
    // most.
    QTest::newRow("delay 40 untouched") << OffsetDelay << 40 << QList<int> {} << 40;
    // Mark 2 is shown as not ticked, so one click gives 1 and a second gives 0; the 2 is not
    // restored.
    QTest::newRow("flip mark 2, clicked twice") << OffsetLensFlip << 2 << QList<int> { 0, 0 } << 0;
    QTest::newRow("flip mark 2, clicked once") << OffsetLensFlip << 2 << QList<int> { 0 } << 1;
}

void tst_CameraImage::operatorUseSendsWhatIsShown()
{
    QFETCH(int, offset);
    QFETCH(int, served);
    QFETCH(QList<int>, moves);
    QFETCH(int, sent);
    ImagePage* page = openPage(QStringLiteral("newer"));
    QVERIFY(page);
    QByteArray record = KVAdapterControl::storedParameter(QStringLiteral("newer"), DeviceParamId, -1);
    QCOMPARE(record.size(), Size);
    RecordFields::setU8(record, offset, quint8(served));
    seedDeviceRecord(page, record);
    // The flip offset has no slider, and the null pointer sends its rows to the click branch
    // below.
    QSlider* slider = offset == OffsetNoiseLevel ? page->noiseLevelSlider()
        : offset == OffsetRed                    ? page->redSlider()
        : offset == OffsetDelay                  ? page->delaySlider()
                                                 : nullptr;
    for (int value : moves) {
        if (slider)
            slideTo(slider, value);
        else
            page->lensFlipBox()->click(); // each click is applied at once
    }
    QCOMPARE(page->saveParams(), 0);
    // The expected record is the seeded one with this single byte replaced, so any other
    // difference fails.
    RecordFields::setU8(record, offset, quint8(sent));
    QCOMPARE(KVAdapterControl::storedParameter(QStringLiteral("newer"), DeviceParamId, -1), record);
}

void tst_CameraImage::whiteBalanceByHandShowsColoursAndSavesOnce()
{
    ImagePage* page = openPage(QStringLiteral("newer"));
    QVERIFY(page);
    QCOMPARE(page->whiteBalanceCombo()->currentIndex(), 0);
    // The colour sliders matter only when white balance is set by hand, so their rows stay hidden
    // in the other modes.
    for (QWidget* row : page->colourRows())
        QVERIFY(row->isHidden());
    KVAdapterControl::clearCalls();
    page->whiteBalanceCombo()->setCurrentIndex(WhiteBalanceManual);
    for (QWidget* row : page->colourRows())
        QVERIFY(!row->isHidden());
    // Showing the rows sets further widgets, but the one choice by the operator must lead to
    // exactly one store.
    QCOMPARE(KVAdapterControl::callsOf(QStringLiteral("QKVAdapterSetParam")).size(), 1);
    QCOMPARE(RecordFields::u8(KVAdapterControl::storedParameter(QStringLiteral("newer"), DeviceParamId, -1),
                 OffsetWhiteBalance),
        quint8(WhiteBalanceManual));

    // A record showing manual white balance saves nothing when shown again.
    KVAdapterControl::clearCalls();
    // Loading sets the combo to manual again, the same change that stored the record above, and
    // this time nothing may be sent.
    QCOMPARE(page->loadParams(), 0);
    QCOMPARE(KVAdapterControl::callsOf(QStringLiteral("QKVAdapterSetParam")).size(), 0);
    for (QWidget* row : page->colourRows())
        QVERIFY(!row->isHidden());
}

void tst_CameraImage::flipClickSavesPendingSliders()
{
    ImagePage* page = openPage(QStringLiteral("newer"));
    QVERIFY(page);
    slideTo(page->delaySlider(), 20);
    QCOMPARE(page->valueLabelOf(page->delaySlider())->text(), QStringLiteral("20"));
    // The label already says 20 while the recorder still holds 1, as a slider move is kept in the
    // page until something saves.
    QCOMPARE(RecordFields::u8(
                 KVAdapterControl::storedParameter(QStringLiteral("newer"), DeviceParamId, -1), OffsetDelay),
        quint8(1));
    // The click stores the whole record and not just the flip byte, so the waiting delay value
    // goes out with it.
    page->lensFlipBox()->click();
    const QByteArray stored = KVAdapterControl::storedParameter(QStringLiteral("newer"), DeviceParamId, -1);
    QCOMPARE(RecordFields::u8(stored, OffsetDelay), quint8(20));
    QCOMPARE(RecordFields::u8(stored, OffsetLensFlip), quint8(1));
    QVERIFY(KVSimImage::lookOf(QStringLiteral("newer"), 0).mirror);
}

void tst_CameraImage::capableOnlineChannelsAreOffered()
{
    const QString id = QStringLiteral("nvr");
    // The id is captured by value because m_open is a member and keeps the callback after this
    // function has returned.
    m_open.ready = [id](KVDevice* device) {
        // The callback can run repeatedly while the dialog waits. The flag makes only the first
        // run set the states; later runs just ask whether the device has received them.
        static bool stated = false;
        if (!stated) {
            KVAdapterControl::setChannelState(id, 0, 2, 0, 0x802u);
            KVAdapterControl::setChannelState(id, 1, 2, 0, 0x002u); // online, no image settings
            KVAdapterControl::setChannelState(id, 2, 0, 0, 0x802u); // offline
            KVAdapterControl::setChannelState(id, 3, 2, 0, 0x802u);
            stated = true;
        }
        const KVChannelStatusEntry* entry = device->statusEntry(3);
        return entry && entry->connectionState == 2 && device->statusEntry(2)->connectionState == 0;
    };
    ImagePage* page = openPage(id);
    QVERIFY(page);
    KvComboBox* combo = page->channelCombo();
    // Channel 2 is offline and left out, so combo positions and channels differ from there on:
    // position 2 holds channel 3.
    QCOMPARE(combo->count(), 3);
    QCOMPARE(combo->itemData(0).toInt(), 0);
    QCOMPARE(combo->itemData(1).toInt(), 1);
    QCOMPARE(combo->itemData(2).toInt(), 3);
    // The mask counts channels and not combo positions. Channels 0 and 3 are online with the 0x800
    // flag, which gives 0b1001; channel 1 is listed but lacks the flag.
    QCOMPARE(page->allowedMask(), quint64(0b1001));

    KVAdapterControl::clearCalls();
    // Choosing the channel without image settings is undone: the combo returns to the previous
    // entry, a note explains it, and the running preview is not stopped.
    combo->setCurrentIndex(1);
    QCOMPARE(combo->currentIndex(), 0);
    QCOMPARE(page->shownIndex(), 0);
    QTRY_VERIFY(!shownNotes().isEmpty());
    QVERIFY(shownNotes().join(QLatin1Char(' ')).contains(KVLanguage::text(1744)));
    QCOMPARE(KVAdapterControl::callsOf(QStringLiteral("QKVAdapterStopPreview")).size(), 0);

    // A capable channel is switched to, with its preview.
    combo->setCurrentIndex(2);
    QCOMPARE(page->shownIndex(), 2);
    // The preview must follow the channel behind the entry, 3, and not the position 2.
    QCOMPARE(page->preview().channel(), 3);
}

void tst_CameraImage::refreshAfterLostCapabilityShowsFirstCapable()
{
    const QString id = QStringLiteral("nvr");
    m_open.ready = [id](KVDevice* device) {
        static bool stated = false;
        if (!stated) {
            for (int channel = 0; channel < 4; ++channel)
                KVAdapterControl::setChannelState(id, channel, 2, 0, 0x802u);
            stated = true;
        }
        const KVChannelStatusEntry* entry = device->statusEntry(3);
        return entry && entry->connectionState == 2;
    };
    ImagePage* page = openPage(id);
    QVERIFY(page);
    page->channelCombo()->setCurrentIndex(2);
    QCOMPARE(page->shownIndex(), 2);
    KVAdapterControl::setChannelState(id, 2, 2, 0, 0x002u);
    // The change reaches the device through a status message, so the test waits for it; loading
    // earlier would still find the old flags.
    QTRY_VERIFY(!(m_open.device->statusEntry(2)->capabilities & 0x800u));
    QCOMPARE(page->loadParams(), 0);
    // The channel on show has lost its settings, so loading falls back to the first channel that
    // has them.
    QCOMPARE(page->channelCombo()->currentIndex(), 0);
    QCOMPARE(page->channelCombo()->currentData().toInt(), 0);
}

// Builds both records by hand, each beginning with its own size, and checks how lookFrom reads
// them without a recorder or a page.
void tst_CameraImage::lookFollowsTheRecords()
{
    QByteArray osd(KVSimImage::OsdSize, '\0');
    RecordFields::setU32(osd, 0, KVSimImage::OsdSize);
    RecordFields::setText(osd, 16, 40, QStringLiteral("Gate"));
    RecordFields::setU16(osd, 8, 100);
    RecordFields::setU16(osd, 10, 50);
    RecordFields::setU8(osd, 56, 1);
    RecordFields::setU8(osd, 57, 0);
    // Two settings are packed into one byte, 2 in the upper half and 1 in the lower, making 0x21;
    // together they must give the format expected below.
    RecordFields::setU8(osd, 58, quint8(2 << 4 | 1));
    QByteArray image(Size, '\0');
    RecordFields::setU32(image, 0, Size);
    RecordFields::setU8(image, OffsetAngleFlip, 1);
    RecordFields::setU8(image, OffsetWhiteBalance, WhiteBalanceManual);
    RecordFields::setU8(image, OffsetRed, 255);
    RecordFields::setU8(image, OffsetGreen, 128);
    RecordFields::setU8(image, OffsetBlue, 128);
    const KVSimImage::Look look = KVSimImage::lookFrom(osd, image);
    QVERIFY(look.osdSet);
    QCOMPARE(look.name, QStringLiteral("Gate"));
    QCOMPARE(look.nameAt, QPointF(100, 50));
    QVERIFY(look.showName);
    QVERIFY(!look.showTime);
    QCOMPARE(look.timeFormat, QStringLiteral("dd/MM/yyyy hh:mm:ss AP"));
    // The angle flip turns the picture and does not mirror it. Mirroring belongs to the lens flip,
    // which is left at 0 here.
    QVERIFY(look.turn);
    QVERIFY(!look.mirror);
    QVERIFY(look.tint.isValid());
    QCOMPARE(look.tint.red(), 255);
    // Nothing set, or a record of the wrong size: the picture as it always was.
    const KVSimImage::Look plain = KVSimImage::lookFrom(osd.left(40), QByteArray());
    QVERIFY(!plain.osdSet);
    QVERIFY(!plain.mirror && !plain.turn && !plain.tint.isValid());
}

// White text pixels in a rectangle of the picture.
static int whitePixels(const QImage& picture, const QRect& area)
{
    int count = 0;
    // Cutting the area to the picture keeps pixelColor from being asked for points outside it. An
    // area entirely outside gives an empty rectangle, no loop runs and the count is 0.
    const QRect inside = area & picture.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor colour = picture.pixelColor(x, y);
            // The limit is 235 and not 255, so that slightly darker text pixels count too.
            if (colour.red() > 235 && colour.green() > 235 && colour.blue() > 235)
                ++count;
        }
    }
    return count;
}

void tst_CameraImage::pictureShowsTheNameWhereSetAndNoClock()
{
    ImagePage* page = openPage(QStringLiteral("newer"));
    QVERIFY(page);
    const int port = page->preview().port();
    // The first picture comes some time after the preview starts, so it is waited for before
    // anything is measured.
    QTRY_VERIFY(!KVAdapterControl::previewPicture(port).isNull());
    const QImage before = KVAdapterControl::previewPicture(port);
    const QRect clockArea(0, before.height() * 3 / 4, before.width() / 2, before.height() / 4);
    // The clock has to be there at first, or its absence at the end would prove nothing.
    QVERIFY(whitePixels(before, clockArea) > 0);

    QByteArray osd = KVAdapterControl::storedParameter(QStringLiteral("newer"), KVSimImage::IdOsd, 0);
    QCOMPARE(osd.size(), KVSimImage::OsdSize);
    RecordFields::setU16(osd, 8, 0);
    RecordFields::setU16(osd, 10, 0);
    RecordFields::setText(osd, 16, 40, QStringLiteral("WWWW"));
    RecordFields::setU8(osd, 56, 1);
    RecordFields::setU8(osd, 57, 0);
    // The set covers all four channels, so the stored items are read and only the first is
    // replaced.
    QList<QByteArray> items = storedItems(QStringLiteral("newer"), KVSimImage::IdOsd, 4);
    items[0] = osd;
    QCOMPARE(setItems(page->m_handle, KVSimImage::IdOsd, QByteArray(), items), 0);

    const QImage after = KVAdapterControl::previewPicture(port);
    QVERIFY(!after.isNull());
    // The name's first letters stand in the top-left corner, above where the recorder's own
    // name block begins; the clock is gone.
    const int top = qMax(4, after.height() * 14 / 576);
    QVERIFY(whitePixels(after, QRect(0, 0, after.width() / 8, top)) > 0);
    // The same strip had no white pixels before, so those found after the change come from the
    // moved name.
    QCOMPARE(whitePixels(before, QRect(0, 0, before.width() / 8, top)), 0);
    QCOMPARE(whitePixels(after, clockArea), 0);
}

// The test class lives in this source file, so its moc output has to be included here for the
// slots to be found.
QTEST_MAIN(tst_CameraImage)
#include "tst_cameraimage.moc"
