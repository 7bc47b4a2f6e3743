#include "pagefixture.h"
#include "schedulefixture.h"

#include "remoteconfig/common/copywidget.h"
#include "remoteconfig/common/newnvrscheduleboard.h"
#include "remoteconfig/common/newnvrscheduleframe.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/nvrpages/newdvrschedulepage.h"
#include "remoteconfig/nvrpages/newnvrschedulepage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>

using namespace RemoteConfigTest;
using namespace OlderPagesTest;
using namespace ScheduleTest;

namespace {

// One cell is half an hour: cell 0 starts at 00:00, cell 10 at 05:00 and cell 47 at 23:30.
constexpr int Cells = 48;
// Rows on the board, Sunday first. The buffers have one row more, so loops over Days leave the
// last 48 bytes alone.
constexpr int Days = 7;

// A page stand-in that holds a board and a grid of its own.
struct BoardHost
{
    QWidget page;
    // Deleted by page, its Qt parent, so the host must not delete it.
    NewNvrScheduleBoard* board = nullptr;
    // 8 * 48 bytes, edited in place by the board through the pointer given to setGrid. Change
    // single bytes freely, but hand the pointer over again if the buffer is replaced.
    QByteArray grid = QByteArray(384, '\0');

    explicit BoardHost(int mask)
    {
        page.setObjectName(QStringLiteral("pageWidget"));
        board = new NewNvrScheduleBoard(&page, mask);
        board->resize(481, 281); // 10 x 40 pixels a cell
        page.resize(500, 300);
        page.show();
        board->setGrid(reinterpret_cast<unsigned char*>(grid.data()));
    }
    // Row by row: day 3, cell 20 is byte 3 * 48 + 20 = 164.
    quint8 cell(int day, int c) const { return quint8(grid.at(day * Cells + c)); }
    // Follows from the board size above: day 3, cell 20 gives the point (205, 140).
    QPoint centre(int day, int c) const { return QPoint(c * 10 + 5, day * 40 + 20); }
};

} // namespace

// The week schedule board and the schedule pages of newer recorders against the stand-in.
class tst_WeekSchedulePages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void clickTogglesOneCell_data();
    void clickTogglesOneCell();
    void dragInvertsRectangle();
    void dragBeyondBoardIsClamped();
    void disabledTypeIsNeverPainted();
    void stripesShareTheCell_data();
    void stripesShareTheCell();
    void firstEditAfterArmingNotifiesOnce();
    void recordingScheduleIsDrawnSavedAndKept();
    void typeButtonsFollowTheBoard_data();
    void typeButtonsFollowTheBoard();
    void emailHeaderValueTwoLoadsAsOff();
    void sizeWordsGoBackAsServed_data();
    void sizeWordsGoBackAsServed();
    void deviceWideTypeReachesTheOtherChannelsOnASwitch_data();
    void deviceWideTypeReachesTheOtherChannelsOnASwitch();
    void copyCarriesWholeGrid_data();
    void copyCarriesWholeGrid();
    void analysisScheduleSwitchesChannelWithoutMovingData();

private:
    std::unique_ptr<Model_ServiceLocator> m_locator;
    OpenDialog m_open;
};

void tst_WeekSchedulePages::initTestCase()
{
    m_locator = setUpClient();
    NewNVRSchedulePage::install();
    NewDVRSchedulePage::install();
}

void tst_WeekSchedulePages::cleanupTestCase()
{
    // releasePageClient is told only about Schedule, so the factory of the second page is taken
    // back here.
    RemoteSetWidget::setPageFactory(AnalysisSchedule, nullptr);
    releasePageClient(Schedule, m_locator);
}

void tst_WeekSchedulePages::init()
{
    loadFleet();
    // The tracking state outlives a test: dirty marks from the one before are wiped, and tracking
    // is set to 1, without which edits are not counted.
    paramTrackingState().clear();
    paramTrackingState().tracking = 1;
}

void tst_WeekSchedulePages::cleanup()
{
    m_open.close();
}

void tst_WeekSchedulePages::clickTogglesOneCell_data()
{
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("cell");
    QTest::addColumn<int>("type");
    QTest::newRow("first cell, type 0") << 0 << 1 << 0;
    QTest::newRow("midweek, type 1") << 3 << 20 << 1;
    // Type 3 is bit 3, so the click must store 1 << 3 = 8 in the last shown byte, 6 * 48 + 47 =
    // 335.
    QTest::newRow("last cell, type 3") << 6 << 47 << 3;
}

void tst_WeekSchedulePages::clickTogglesOneCell()
{
    QFETCH(int, day);
    QFETCH(int, cell);
    QFETCH(int, type);
    // Mask 15 offers types 0 to 3, so every type in the data can be painted.
    BoardHost host(15);
    host.board->setCurrentType(type);
    click(host.board, host.centre(day, cell));
    // All 336 shown cells are looked at, so a click that also reached a neighbour would fail.
    for (int d = 0; d < Days; ++d)
        for (int c = 0; c < Cells; ++c)
            QCOMPARE(host.cell(d, c), quint8(d == day && c == cell ? 1 << type : 0));
    // A click inverts the type's bit, so the second one must leave the grid, eighth row included,
    // as it was at the start.
    click(host.board, host.centre(day, cell));
    QCOMPARE(host.grid, QByteArray(384, '\0'));
}

void tst_WeekSchedulePages::dragInvertsRectangle()
{
    BoardHost host(7);
    host.grid[1 * Cells + 2] = 0x01; // set: cleared by the drag
    host.grid[2 * Cells + 3] = 0x02; // another type: kept, and type 0 set
    host.board->setCurrentType(0);
    // Covers days 1 and 2, cells 2 to 4, six in all. Each has bit 0 inverted by itself: 0x01
    // becomes 0, 0x02 becomes 0x03, and an empty cell becomes 0x01.
    drag(host.board, host.centre(1, 2), host.centre(2, 4));
    for (int d = 0; d < Days; ++d) {
        for (int c = 0; c < Cells; ++c) {
            const bool inside = d >= 1 && d <= 2 && c >= 2 && c <= 4;
            quint8 expected = inside ? 0x01 : 0;
            if (d == 1 && c == 2)
                expected = 0;
            if (d == 2 && c == 3)
                expected = 0x03;
            QCOMPARE(host.cell(d, c), expected);
        }
    }
}

void tst_WeekSchedulePages::dragBeyondBoardIsClamped()
{
    BoardHost host(3);
    host.grid.replace(336, 48, QByteArray(48, '\x05')); // the unshown eighth row
    // The end point (681, 481) would be cell 68 of row 12, far beyond the 384 bytes. Held to the
    // board it is cell 47 of row 6, and the start becomes cell 0 of row 0.
    drag(host.board, QPoint(-40, -40), QPoint(host.board->width() + 200, host.board->height() + 200));
    // No type was chosen, so a new board paints type 0: bit 0 in each of the 7 * 48 = 336 shown
    // cells.
    QCOMPARE(host.grid.left(336), QByteArray(336, '\x01'));
    QCOMPARE(host.grid.mid(336), QByteArray(48, '\x05'));
}

void tst_WeekSchedulePages::disabledTypeIsNeverPainted()
{
    BoardHost host(3);
    host.grid.fill('\x04'); // type 2 everywhere, which this board does not have
    // The pointer is the same as before; handing it over again makes the board draw the bytes that
    // fill changed behind its back.
    host.board->setGrid(reinterpret_cast<unsigned char*>(host.grid.data()));
    const QImage image = host.board->pixmap().toImage();
    for (const QPoint& at : { host.centre(0, 1), host.centre(3, 30), host.centre(6, 46) })
        QCOMPARE(qAlpha(image.pixel(at)), 0);
    host.grid.fill('\x01');
    host.board->setGrid(reinterpret_cast<unsigned char*>(host.grid.data()));
    // Two types share a row of about 40 pixels, so type 0 has roughly the upper 20. The point (15,
    // 5) lies well inside its stripe in cell 1, while a cell's centre would sit on the border.
    QCOMPARE(QColor(host.board->pixmap().toImage().pixel(QPoint(15, 5))), QColor(0, 150, 30));
}

void tst_WeekSchedulePages::stripesShareTheCell_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("offsetInRows");
    QTest::newRow("mask 3, type 1 in the lower half") << 3 << 1 << 1.0;
    // Stripes are counted among the offered types, not by type number: mask 5 offers types 0 and
    // 2, so type 2 comes second, at offset 1 and not 2.
    QTest::newRow("mask 5, type 2 second") << 5 << 2 << 1.0;
    QTest::newRow("mask 15, type 3 fourth") << 15 << 3 << 3.0;
    QTest::newRow("mask 7, type 0 on top") << 7 << 0 << 0.0;
}

void tst_WeekSchedulePages::stripesShareTheCell()
{
    QFETCH(int, mask);
    QFETCH(int, type);
    QFETCH(double, offsetInRows);
    BoardHost host(mask);
    const int types = qPopulationCount(quint32(mask));
    // Kept as a fraction: with mask 3 this is 281 / 14, about 20.07 pixels. Whole pixels would
    // drift away from the rows further down.
    QCOMPARE(host.board->stripeHeight(), host.board->height() / double(Days * types));
    QCOMPARE(host.board->stripeOffset(type), offsetInRows * host.board->stripeHeight());
}

void tst_WeekSchedulePages::firstEditAfterArmingNotifiesOnce()
{
    BoardHost host(7);
    ChangeCounter counter(&host.page);
    // Uses up the armed notice. The drag that follows changes the grid as well but must not be
    // counted a second time.
    click(host.board, host.centre(2, 2)); // a click alone counts
    drag(host.board, host.centre(0, 0), host.centre(1, 5));
    QCoreApplication::processEvents();
    QCOMPARE(counter.count, 1);
    // Arms the board again: the next edit is reported once, although this drag covers twelve
    // cells.
    host.board->setChangeNotified(false);
    drag(host.board, host.centre(3, 3), host.centre(4, 8));
    QCoreApplication::processEvents();
    QCOMPARE(counter.count, 2);
    // While the page is being filled nothing counts.
    host.board->setChangeNotified(false);
    // The board is armed, yet the count stays at 2, so the tracking state alone can hold a notice
    // back.
    paramTrackingState().tracking = 0;
    click(host.board, host.centre(5, 5));
    QCoreApplication::processEvents();
    QCOMPARE(counter.count, 2);
}

void tst_WeekSchedulePages::recordingScheduleIsDrawnSavedAndKept()
{
    // Bytes the page never shows are carried as the recorder sent them.
    {
        auto device = connectDevice(QStringLiteral("nvr"));
        QVERIFY(device);
        // The marker is put into all four channels' records through a connection of its own,
        // closed again before the page opens and loads them.
        QList<QByteArray> records = storedItems(QStringLiteral("nvr"), 520, 4);
        for (QByteArray& record : records)
            record.replace(100, 8, QByteArray("carried!"));
        QCOMPARE(setItems(device->handle(), 520, QByteArray(), records), 0);
        device->closeConnection(true);
    }
    auto* page = m_open.open<NewNVRSchedulePage>(QStringLiteral("nvr"), Schedule);
    QVERIFY(page);
    QVERIFY(page->returnButton()->isHidden());
    QCOMPARE(page->shownChannel(), 0);
    m_open.dialog->show();
    // Cell sizes come from the laid-out widget, so the window has to be up before click points can
    // be worked out.
    QVERIFY(QTest::qWaitForWindowExposed(m_open.dialog.get()));
    QTRY_VERIFY(page->scheduleFrame()->board()->cellWidth() > 0);
    // The stand-in records all day on type 0; a click takes one half hour away.
    QCOMPARE(quint8(page->record(0).at(348)), quint8(1));
    NewNvrScheduleBoard* board = page->scheduleFrame()->board();
    // Armed by hand, so the count does not depend on what happened while the page was loading.
    board->setChangeNotified(false);
    ChangeCounter counter(page);
    // The halves aim at the middle of cell 10 in row 2, whatever size the layout gave the board.
    click(board, QPoint(int(board->cellWidth() * 10.5), int(board->rowHeight() * 2.5)));
    QCoreApplication::processEvents();
    QCOMPARE(counter.count, 1);
    QVERIFY(paramTrackingState().isDirty(Schedule));
    // In this record the grid starts at byte 348, so day 2, cell 10 is byte 348 + 96 + 10 = 454.
    // It held type 0 alone, and taking that away leaves 0.
    QCOMPARE(quint8(page->record(0).at(348 + 2 * 48 + 10)), quint8(0));
    QCOMPARE(page->saveParams(), 0);
    const QByteArray stored = KVAdapterControl::storedParameter(QStringLiteral("nvr"), 520, 0);
    QCOMPARE(quint8(stored.at(348 + 2 * 48 + 10)), quint8(0));
    // The next half hour still records, so one cell was cleared and not a stretch.
    QCOMPARE(quint8(stored.at(348 + 2 * 48 + 11)), quint8(1));
    QCOMPARE(stored.mid(100, 8), QByteArray("carried!"));
    // Loading again replaces the page's copy with the recorder's, so the check after it is about
    // the stored value.
    QCOMPARE(page->loadParams(), 0);
    QCOMPARE(quint8(page->record(0).at(348 + 2 * 48 + 10)), quint8(0));
    saveShot(page, QStringLiteral("newnvrschedulepage.png"));
}

void tst_WeekSchedulePages::typeButtonsFollowTheBoard_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("byte168");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("byte234");
    QTest::addColumn<int>("byte230");
    QTest::addColumn<int>("mask");
    // Bit n of the mask offers type n, so 7 means types 0 to 2. The value 4 in byte168 is what
    // brings in type 2 here; with 0 or 17 only types 0 and 1 remain.
    QTest::newRow("recording, alarm inputs") << 0 << 4 << 3 << 0 << 0 << 7;
    QTest::newRow("recording, no alarm inputs") << 0 << 0 << 3 << 0 << 0 << 3;
    QTest::newRow("recording, 17 inputs") << 0 << 17 << 4 << 0 << 0 << 3;
    QTest::newRow("e-mail, analytics recorder") << 1 << 4 << 0 << 2 << 0x40 << 15;
    // Without inputs the analytics form drops types 1 and 3: 15 becomes 5, which leaves types 0
    // and 2.
    QTest::newRow("e-mail, analytics without inputs") << 1 << 0 << 0 << 2 << 0x40 << 5;
    QTest::newRow("e-mail, plain") << 1 << 4 << 3 << 2 << 0x40 << 7;
}

void tst_WeekSchedulePages::typeButtonsFollowTheBoard()
{
    QFETCH(int, mode);
    QFETCH(int, byte168);
    QFETCH(int, kind);
    QFETCH(int, byte234);
    QFETCH(int, byte230);
    QFETCH(int, mask);
    RemoteDeviceContext context;
    // The kind sits in bits 8 to 15: kind 3 gives 0x4B560300.
    context.info.modelHigh = 0x4B560000u | quint32(kind << 8);
    context.info.capabilities230 = quint8(byte230);
    context.info.recorderVariant = quint8(byte234);
    context.info.channelCount = 4;
    NewNVRSchedulePage page(nullptr, mode, byte168, &context, byte234);
    page.initPage();
    QCOMPARE(page.typeMask(), mask);
    for (int type = 0; type < 4; ++type) {
        const bool offered = (mask >> type) & 1;
        QRadioButton* button = page.typeButton(type);
        // A page may have no button at all for a type, which is right only when the mask does not
        // offer it.
        if (!button) {
            QVERIFY(!offered);
            continue;
        }
        // isHidden and not isVisible: this page is never shown, so every button would count as
        // invisible.
        QCOMPARE(!button->isHidden(), offered);
    }
    // Each mask in the data includes bit 0, so type 0 can be the starting choice throughout.
    QVERIFY(page.typeButton(0)->isChecked());
}

void tst_WeekSchedulePages::emailHeaderValueTwoLoadsAsOff()
{
    auto device = connectDevice(QStringLiteral("nvr"));
    QVERIFY(device);
    // Four bytes of size word and 384 of grid. The header's grid thus starts at byte 4, while that
    // of a channel record starts at byte 8.
    QByteArray header(388, '\0');
    putU32(header, 0, 388);
    header[4 + 0] = 1; // Sunday 00:00: on
    header[4 + 1] = 2; // Sunday 00:30: only 1 counts
    QList<QByteArray> records = storedItems(QStringLiteral("nvr"), 578, 4);
    for (QByteArray& record : records)
        record[8 + 1] = char(0x04); // every channel says on; the header decides
    // The header goes out together with the channel records, so the page finds the two in
    // disagreement when it loads.
    QCOMPARE(setItems(device->handle(), 578, header, records), 0);

    RemoteDeviceContext context;
    fillContext(context, device.get(), QStringLiteral("nvr"));
    NewNVRSchedulePage page(nullptr, 1, 4, &context, 2);
    page.initPage();
    QCOMPARE(page.loadParams(), 0);
    for (int channel = 0; channel < 4; ++channel) {
        // Type 2 is bit 0x04. Header value 1 sets it in every channel, and header value 2 clears
        // it even where the record had it on.
        QCOMPARE(quint8(page.record(channel).at(8 + 0)) & 0x04, 0x04);
        QCOMPARE(quint8(page.record(channel).at(8 + 1)) & 0x04, 0);
    }
    device->closeConnection(true);
}

void tst_WeekSchedulePages::sizeWordsGoBackAsServed_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("paramId");
    QTest::newRow("recording schedule") << 0 << 520;
    QTest::newRow("e-mail schedule") << 1 << 578;
}

// A record whose size word is not the record's size is still the recorder's: Apply sends every
// channel's record, that word as it came.
void tst_WeekSchedulePages::sizeWordsGoBackAsServed()
{
    QFETCH(int, mode);
    QFETCH(int, paramId);
    const QString nvr = QStringLiteral("nvr");
    auto device = connectDevice(nvr);
    QVERIFY(device);
    QList<QByteArray> records = storedItems(nvr, paramId, 4);
    // A different wrong word for each channel, so words swapped between channels would show as
    // well.
    const QList<quint32> words = { 0, 0x1234, 24, 0xFFFFFFFFu };
    for (int channel = 0; channel < 4; ++channel) {
        putU32(records[channel], 0, words.at(channel));
        QVERIFY(KVAdapterControl::serveParameter(nvr, paramId, channel, records.at(channel)));
    }
    RemoteDeviceContext context;
    fillContext(context, device.get(), nvr);
    NewNVRSchedulePage page(nullptr, mode, 4, &context, 2);
    page.initPage();
    QCOMPARE(page.loadParams(), 0);
    // Empties the log of sent records, so that only those of the save below are counted.
    KVAdapterControl::clearSentParameters();
    page.saveParams();
    QList<QByteArray> sent;
    for (const KVAdapterControl::SentParameter& record : KVAdapterControl::sentParameters()) {
        // Item numbers below 0 belong to the device-wide header, which is not a channel's record.
        if (record.paramId == paramId && record.item >= 0)
            sent.append(record.record);
    }
    // Nothing was edited, and still all four channels must be sent.
    QCOMPARE(sent.size(), 4);
    for (int channel = 0; channel < 4; ++channel)
        QCOMPARE(sent.at(channel).left(4).toHex(), records.at(channel).left(4).toHex());
    device->closeConnection(true);
}

void tst_WeekSchedulePages::deviceWideTypeReachesTheOtherChannelsOnASwitch_data()
{
    QTest::addColumn<int>("savedOn"); // the channel shown at Apply; -1 = saved on the edited one
    QTest::newRow("switched to channel 4, then saved") << 3;
    QTest::newRow("switched to channel 1, then saved") << 0;
    QTest::newRow("saved on the edited channel") << -1;
}

// The device-wide e-mail type is edited on one channel: the header always carries it, the other
// channels' records get it when the user switches channel, not before.
void tst_WeekSchedulePages::deviceWideTypeReachesTheOtherChannelsOnASwitch()
{
    QFETCH(int, savedOn);
    const QString nvr = QStringLiteral("nvr");
    auto device = connectDevice(nvr);
    QVERIFY(device);
    QByteArray header(388, '\0');
    putU32(header, 0, 388);
    // Filled with ones so that the zeros expected after saving cannot simply be what was served.
    header.replace(4 + 336, 48, QByteArray(48, '\x01')); // the eighth row goes back as zeros
    QList<QByteArray> records = storedItems(nvr, 578, 4);
    for (QByteArray& record : records)
        record[8 + 48 + 5] = char(0x01); // type 0 on: kept beside the device-wide bit
    QCOMPARE(setItems(device->handle(), 578, header, records), 0);

    RemoteDeviceContext context;
    fillContext(context, device.get(), nvr);
    NewNVRSchedulePage page(nullptr, 1, 4, &context, 2);
    page.resize(700, 500);
    page.initPage();
    page.show();
    QCOMPARE(page.loadParams(), 0);
    page.channelList()->setCurrentIndex(2); // channel 3
    // Painting uses the chosen type, so type 2 is picked before the click on the board; its bit is
    // 0x04.
    page.typeButton(2)->click();
    NewNvrScheduleBoard* board = page.scheduleFrame()->board();
    // Middle of cell 5 on day 1, which is byte 8 + 48 + 5 in a channel record and 4 + 48 + 5 in
    // the header. The served 0x01 plus 0x04 gives 0x05.
    click(board, QPoint(int(board->cellWidth() * 5.5), int(board->rowHeight() * 1.5)));
    QCOMPARE(quint8(page.record(2).at(8 + 48 + 5)), quint8(0x05));
    // Moving to another channel is what spreads the type to all records; the row with -1 skips it.
    if (savedOn >= 0)
        page.channelList()->setCurrentIndex(savedOn);
    QCOMPARE(page.saveParams(), 0);
    const QByteArray sent = KVAdapterControl::storedParameter(nvr, 578, -1);
    // The header has a byte of its own per cell for this one type, so on is stored as 1 and not as
    // the bit 0x04.
    QCOMPARE(quint8(sent.at(4 + 48 + 5)), quint8(1));
    QCOMPARE(sent.mid(4 + 336, 48), QByteArray(48, '\0'));
    for (int channel = 0; channel < 4; ++channel) {
        const QByteArray record = KVAdapterControl::storedParameter(nvr, 578, channel);
        // After a switch every channel has 0x05. Without one only channel 2, where the edit was
        // made, differs from the served 0x01.
        const bool carried = savedOn >= 0 || channel == 2;
        QCOMPARE(quint8(record.at(8 + 48 + 5)), quint8(carried ? 0x05 : 0x01));
    }
    // The next switch brings the other channels into line.
    page.channelList()->setCurrentIndex(1);
    for (int channel = 0; channel < 4; ++channel)
        QCOMPARE(quint8(page.record(channel).at(8 + 48 + 5)), quint8(0x05));
    device->closeConnection(true);
}

void tst_WeekSchedulePages::copyCarriesWholeGrid_data()
{
    QTest::addColumn<bool>("analysis");
    QTest::addColumn<int>("targets");
    QTest::newRow("recording, three targets") << false << 3;
    QTest::newRow("recording, no target") << false << 0;
    QTest::newRow("analysis, three targets") << true << 3;
}

void tst_WeekSchedulePages::copyCarriesWholeGrid()
{
    QFETCH(bool, analysis);
    QFETCH(int, targets);
    const int index = analysis ? AnalysisSchedule : Schedule;
    const int id = analysis ? 585 : 520;
    // Set before either page is opened, since the analysis page is offered according to the device
    // info.
    KVAdapterControl::setDeviceInfoByte(QStringLiteral("nvr"), 230, 0x42); // analysis pages
    // The two page types share only their base class, so both branches are cast to it for the
    // conditional to have one type.
    WeekSchedulePage* page = analysis
        ? static_cast<WeekSchedulePage*>(m_open.open<NewDVRSchedulePage>(QStringLiteral("nvr"), index))
        : static_cast<WeekSchedulePage*>(m_open.open<NewNVRSchedulePage>(QStringLiteral("nvr"), index));
    QVERIFY(page);
    const int size = page->recordSize();
    unsigned char* grid = page->gridOf(0);
    // Seven does not divide 48, so neighbouring rows start with different values and a grid copied
    // one row off would be noticed. Written past the board, this counts as no edit.
    for (int i = 0; i < 384; ++i)
        grid[i] = quint8(i % 7); // the eighth row too
    const QByteArray before1 = page->record(1);
    ChangeCounter counter(page);
    page->copyButton()->click();
    CopyWidget* popup = page->copyPopup();
    QVERIFY(popup);
    // The source channel cannot be chosen as its own target.
    QVERIFY(!popup->channelBoxes[0]->isEnabled());
    for (int channel = 1; channel <= targets; ++channel)
        popup->channelBoxes[size_t(channel)]->setChecked(true);
    popup->okButton->click();
    QCoreApplication::processEvents();
    // Three targets make one notice, not three, and confirming the popup with nothing ticked makes
    // none.
    QCOMPARE(counter.count, targets > 0 ? 1 : 0);
    for (int channel = 1; channel <= targets; ++channel) {
        QCOMPARE(page->record(channel).mid(8), page->record(0).mid(8));
        // Bytes 0 to 3 stay the target's own. Bytes 4 to 7 are compared with themselves, so this
        // check leaves them open.
        QCOMPARE(page->record(channel).left(8), before1.left(4) + page->record(channel).mid(4, 4));
    }
    if (targets == 0)
        QCOMPARE(page->record(1), before1);
    QCOMPARE(page->saveParams(), 0);
    if (targets > 0)
        QCOMPARE(KVAdapterControl::storedParameter(QStringLiteral("nvr"), id, 3).mid(size - 48),
            page->record(0).mid(size - 48));
}

void tst_WeekSchedulePages::analysisScheduleSwitchesChannelWithoutMovingData()
{
    KVAdapterControl::setDeviceInfoByte(QStringLiteral("nvr"), 230, 0x42);
    auto* page = m_open.open<NewDVRSchedulePage>(QStringLiteral("nvr"), AnalysisSchedule);
    QVERIFY(page);
    QCOMPARE(page->typeMask(), 7);
    // The mask ends at type 2, and on this page the fourth button does not exist, which is why it
    // is asked for as a pointer.
    QVERIFY(!page->typeButton(3));
    // Joining the two records makes a separate copy, so later changes in the page cannot alter
    // what is compared.
    const QByteArray before = page->record(0) + page->record(1);
    page->channelList()->setCurrentIndex(1);
    QCOMPARE(page->shownChannel(), 1);
    // Compares addresses, not contents: the board is pointed at channel 1's own bytes, so edits go
    // straight into that record without being copied back.
    QCOMPARE(page->scheduleFrame()->board()->grid(), page->gridOf(1));
    QCOMPARE(page->record(0) + page->record(1), before);
}

QTEST_MAIN(tst_WeekSchedulePages)
#include "tst_weekschedulepages.moc"
