/*
 * Feeds hand-built channels into the model through its status-report entry, then reads the outcome
 * back through item roles, public fields and a real view. Language texts, database and services
 * are set up once for the whole run, while the model and two groups are rebuilt around every test
 * function and data row. A test makes devices under those groups, gets channels from channel(),
 * and passes them to report(), which is what gives a channel its row. Channel fields such as
 * IsChecked are set before the report, because the header state is worked out when a report or
 * click arrives.
 */
#include "kvtestsupport.h"

#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "localrecord/kvlocalrecordrunninginfomodel.h"
#include "localrecord/kvlocalrecordschedule.h"
#include "widgets/kvtableview.h"
#include "widgets/model_msghelper.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

using KvTest::drawnIn;

} // namespace

// The record status table: where a reported channel's row goes, what its cells say, the check
// marks of column 0 and the header box, and Start and Stop.

class tst_KVLocalRecordRunningInfoModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void rowsGoByGroupDeviceAndNumber();
    void typeMinusOneKeepsThePreviousType();
    void cellsShowTheirTexts_data();
    void cellsShowTheirTexts();
    void delegateTogglesAndHeaderFollows();
    void startAndStopTouchCheckedRowsOnly();
    void startWithNothingCheckedIsTold();
    void removeChannelDropsTheRow();
    void screenshot();

private:
    KVGroupChannel* channel(KVGroupDevice* device, const QString& name, int no);
    void report(KVGroupChannel* channel, int type, int code);
    QStringList rowNames() const;
    // Clicks the middle of the row's column 0 cell, so the view has to be laid out and shown
    // first.
    static void press(QTableView* view, int row);

    // Made once in initTestCase() and kept for the whole run, unlike the model and groups below.
    std::unique_ptr<Model_ServiceLocator> m_locator;
    std::unique_ptr<KVLocalRecordRunningInfoModel> m_model;
    std::unique_ptr<KVGroup> m_north;
    std::unique_ptr<KVGroup> m_south;
    // Every channel points at this one object. As a member it outlives the channels of each single
    // test.
    KVLocalRecordStrategy m_strategy;
};

// A failed check here makes QtTest skip all the test functions. The language file is loaded here
// because the tests compare cells with KVLanguage::text() rather than with literal wording.
void tst_KVLocalRecordRunningInfoModel::initTestCase()
{
    QVERIFY(KvTest::setUpClient());
    KVLanguage::create(QDir(KvTest::programFolder()).absoluteFilePath(QStringLiteral("Language/ENU.xml")));
    QString error;
    QVERIFY2(KvTest::freshDatabase(&error), qPrintable(error));
    Model_MsgHelper::registerService();
    m_locator = std::make_unique<Model_ServiceLocator>();
    m_locator->createLoginServices();
}

// The model tester is a child of the model, so resetting m_model in cleanup() takes the tester
// with it.
void tst_KVLocalRecordRunningInfoModel::init()
{
    m_model = std::make_unique<KVLocalRecordRunningInfoModel>(nullptr, false);
    // Column 0 numbers the rows by position, so a row inserted above renumbers those below it,
    // which the tester's insertion check reads as a change of their data.
    if (qstrcmp(QTest::currentTestFunction(), "rowsGoByGroupDeviceAndNumber") != 0)
        new QAbstractItemModelTester(
            m_model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest, m_model.get());
    m_north = std::make_unique<KVGroup>();
    m_north->Name = QStringLiteral("North");
    m_south = std::make_unique<KVGroup>();
    m_south->Name = QStringLiteral("South");
    m_strategy.LocalRecordStreamType = 1;
}

void tst_KVLocalRecordRunningInfoModel::cleanup()
{
    // The model goes first because its rows refer to channels that hang under the groups; the
    // other order would leave it with rows for destroyed channels.
    m_model.reset();
    m_north.reset();
    m_south.reset();
    // A note left open would still be found by visibleNotes() in a later test and could satisfy
    // its check.
    for (QWidget* note : KvTest::visibleNotes())
        note->close();
}

KVGroupChannel* tst_KVLocalRecordRunningInfoModel::channel(KVGroupDevice* device, const QString& name, int no)
{
    // The number is offset by 100 so that it differs from NO: no 3 gives 103 and NO 3. It is not
    // unique across devices, as g1 of Gate and d1 of Dock both get 101 and must still have
    // separate rows.
    auto* created = new KVGroupChannel(name, no + 100, device);
    created->NO = quint16(no);
    created->localRecordStrategy = &m_strategy;
    return created;
}

void tst_KVLocalRecordRunningInfoModel::report(KVGroupChannel* channel, int type, int code)
{
    // A failing QVERIFY returns from this helper only; the calling test carries on with its next
    // statement.
    QVERIFY(m_model->localRecordStatusChanegeRes(channel, new LocalRecordResults { type, code }));
}

QStringList tst_KVLocalRecordRunningInfoModel::rowNames() const
{
    QStringList names;
    for (int row = 0; row < m_model->rowCount(); ++row)
        names << m_model->index(row, 3).data().toString();
    return names;
}

void tst_KVLocalRecordRunningInfoModel::press(QTableView* view, int row)
{
    const QRect cell = view->visualRect(view->model()->index(row, 0));
    // visualRect() answers in viewport coordinates, so the click is sent to the viewport and not
    // to the view, whose origin also covers the headers.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
}

void tst_KVLocalRecordRunningInfoModel::rowsGoByGroupDeviceAndNumber()
{
    auto* gate = new KVGroupDevice(QStringLiteral("Gate"), 1, m_north.get());
    auto* hall = new KVGroupDevice(QStringLiteral("Hall"), 2, m_north.get());
    auto* dock = new KVGroupDevice(QStringLiteral("Dock"), 3, m_south.get());
    // These two reports set up the runs of North and South, so the later North rows have to be
    // inserted above d1 instead of appended.
    report(channel(gate, QStringLiteral("g3"), 3), -1, 2);
    report(channel(dock, QStringLiteral("d1"), 1), -1, 2);
    // Inside its device's run by number.
    report(channel(gate, QStringLiteral("g1"), 1), -1, 2);
    // g5 has the highest number in Gate but must stay above d1, since group order outranks the
    // number. g4 then has to land between g3 and g5.
    report(channel(gate, QStringLiteral("g5"), 5), -1, 2);
    report(channel(gate, QStringLiteral("g4"), 4), -1, 2);
    // A new device of an existing group: at the end of that group's run.
    report(channel(hall, QStringLiteral("h0"), 0), -1, 2);
    // h0 has number 0 yet follows g5: numbers are compared only within one device.
    QCOMPARE(rowNames(),
        (QStringList { QStringLiteral("g1"), QStringLiteral("g3"), QStringLiteral("g4"), QStringLiteral("g5"),
            QStringLiteral("h0"), QStringLiteral("d1") }));
    // A new group: appended.
    auto* west = new KVGroup;
    // The parent is North, but the row must still count as belonging to a group of its own. Were
    // it placed in North's run, s0 would follow h0 and d1 would remain last.
    west->setParent(m_north.get());
    auto* shed = new KVGroupDevice(QStringLiteral("Shed"), 4, west);
    report(channel(shed, QStringLiteral("s0"), 0), -1, 2);
    QCOMPARE(rowNames().last(), QStringLiteral("s0"));
    QCOMPARE(m_model->index(0, 0).data().toInt(), 1);
    QCOMPARE(m_model->index(0, 5).data().toString(), QStringLiteral("2"));
    QCOMPARE(m_model->index(0, 1).data().toString(), QStringLiteral("North"));
    QCOMPARE(m_model->index(0, 2).data().toString(), QStringLiteral("Gate"));
}

void tst_KVLocalRecordRunningInfoModel::typeMinusOneKeepsThePreviousType()
{
    auto* gate = new KVGroupDevice(QStringLiteral("Gate"), 1, m_north.get());
    KVGroupChannel* first = channel(gate, QStringLiteral("g1"), 1);
    // With no earlier type to keep, -1 shows text 502.
    report(first, -1, 2);
    QCOMPARE(m_model->index(0, 7).data().toString(), KVLanguage::text(502));
    report(first, 0, 0);
    QCOMPARE(m_model->index(0, 7).data().toString(), KVLanguage::text(503));
    // Only the type is kept: column 7 stays at 503 from the report before, while column 8 moves on
    // to the text for code 5.
    report(first, -1, 5);
    QCOMPARE(m_model->index(0, 7).data().toString(), KVLanguage::text(503));
    QCOMPARE(m_model->index(0, 8).data().toString(), KVLanguage::text(512));
}

void tst_KVLocalRecordRunningInfoModel::cellsShowTheirTexts_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("typeText");
    QTest::addColumn<int>("codeText");
    QTest::newRow("recording") << 0 << 0 << 503 << 506;
    QTest::newRow("code 1") << 1 << 1 << 504 << 507;
    // The text numbers do not run in step with the codes: code 1 gives 507, code 2 skips to 509,
    // and codes 7 and 8 leave the range altogether.
    QTest::newRow("code 2 shows 509") << 0 << 2 << 503 << 509;
    QTest::newRow("offline") << 0 << 3 << 503 << 510;
    QTest::newRow("no stream") << 0 << 4 << 503 << 511;
    QTest::newRow("no path") << 0 << 6 << 503 << 513;
    QTest::newRow("refused file") << 0 << 7 << 503 << 9871;
    QTest::newRow("write failed") << 0 << 8 << 503 << 9802;
    // Values outside the known ones fall back to 505 and 514. Type -2 is used because -1 has its
    // own meaning, tested above.
    QTest::newRow("unknown") << -2 << 99 << 505 << 514;
}

void tst_KVLocalRecordRunningInfoModel::cellsShowTheirTexts()
{
    QFETCH(int, type);
    QFETCH(int, code);
    QFETCH(int, typeText);
    QFETCH(int, codeText);
    auto* gate = new KVGroupDevice(QStringLiteral("Gate"), 1, m_north.get());
    report(channel(gate, QStringLiteral("g1"), 1), type, code);
    QCOMPARE(m_model->index(0, 7).data().toString(), KVLanguage::text(typeText));
    QCOMPARE(m_model->index(0, 8).data().toString(), KVLanguage::text(codeText));
    QCOMPARE(m_model->index(0, 6).data().toString(), KVLanguage::text(501));
    // Column 0 carries a check mark but not ItemIsUserCheckable, so Qt's stock delegate would not
    // toggle it; the click handling depends on the table's own delegate.
    QCOMPARE(m_model->flags(m_model->index(0, 0)),
        Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled | Qt::ItemIsEnabled);
}

void tst_KVLocalRecordRunningInfoModel::delegateTogglesAndHeaderFollows()
{
    auto* gate = new KVGroupDevice(QStringLiteral("Gate"), 1, m_north.get());
    report(channel(gate, QStringLiteral("g1"), 1), -1, 2);
    report(channel(gate, QStringLiteral("g2"), 2), -1, 2);
    QCOMPARE(m_model->headerCheckState, 0);
    KvTableView view;
    view.setModel(m_model.get());
    // setItemDelegate() does not take ownership, so the shared instance survives this local view.
    view.setItemDelegate(QTableDiskDelegate::instance());
    view.resize(900, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Created after the reports, so header signals they cause are not counted.
    QSignalSpy header(m_model.get(), &QAbstractItemModel::headerDataChanged);
    // Header states as the clicks go: 0 is none checked, 2 is some, 1 is all. Checking row 0 gives
    // 2, checking row 1 as well gives 1, and clearing row 0 goes back to 2.
    press(&view, 0);
    QCOMPARE(m_model->headerCheckState, 2);
    press(&view, 1);
    QCOMPARE(m_model->headerCheckState, 1);
    press(&view, 0);
    QCOMPARE(m_model->headerCheckState, 2);
    QVERIFY(header.count() >= 3);
    QVERIFY(!m_model->index(0, 0).data(Qt::CheckStateRole).toBool());
    QVERIFY(m_model->index(1, 0).data(Qt::CheckStateRole).toBool());
    // The header box draws each of its three states.
    for (int state = 0; state <= 2; ++state) {
        m_model->headerCheckState = state;
        const QIcon box = m_model->headerData(0, Qt::Horizontal, Qt::DecorationRole).value<QIcon>();
        QVERIFY2(!box.pixmap(16, 16).isNull(), qPrintable(QStringLiteral("state %1").arg(state)));
    }
}

void tst_KVLocalRecordRunningInfoModel::startAndStopTouchCheckedRowsOnly()
{
    auto* gate = new KVGroupDevice(QStringLiteral("Gate"), 1, m_north.get());
    KVGroupChannel* checked = channel(gate, QStringLiteral("g1"), 1);
    KVGroupChannel* unchecked = channel(gate, QStringLiteral("g2"), 2);
    checked->IsChecked = true;
    // Started beforehand although unchecked, so that Stop has something it could wrongly clear. If
    // it began as false, the last check would pass even when Stop touched every row.
    unchecked->IsStart = true;
    report(checked, -1, 2);
    report(unchecked, -1, 2);
    QCOMPARE(m_model->headerCheckState, 2);
    m_model->startCheckedChannels();
    QVERIFY(checked->IsStart);
    QVERIFY(unchecked->IsStart);
    m_model->stopCheckedChannels();
    QVERIFY(!checked->IsStart);
    QVERIFY(unchecked->IsStart);
}

void tst_KVLocalRecordRunningInfoModel::startWithNothingCheckedIsTold()
{
    auto* gate = new KVGroupDevice(QStringLiteral("Gate"), 1, m_north.get());
    KVGroupChannel* one = channel(gate, QStringLiteral("g1"), 1);
    report(one, -1, 2);
    m_model->startCheckedChannels();
    QVERIFY(!one->IsStart);
    // Polls with the event loop running, as the note need not be on screen when
    // startCheckedChannels() returns.
    QTRY_VERIFY(!KvTest::visibleNotes().isEmpty());
    bool told = false;
    for (QWidget* note : KvTest::visibleNotes()) {
        for (QLabel* label : note->findChildren<QLabel*>())
            told = told || label->text().contains(KVLanguage::text(499));
    }
    QVERIFY(told);
}

void tst_KVLocalRecordRunningInfoModel::removeChannelDropsTheRow()
{
    auto* gate = new KVGroupDevice(QStringLiteral("Gate"), 1, m_north.get());
    KVGroupChannel* one = channel(gate, QStringLiteral("g1"), 1);
    one->IsChecked = true;
    report(one, -1, 2);
    // One checked row out of one counts as all checked, hence 1 and not 2.
    QCOMPARE(m_model->headerCheckState, 1);
    m_model->removeChannel(one);
    QCOMPARE(m_model->rowCount(), 0);
    QVERIFY(!m_model->statusOf(one));
    // The header keeps its state until the next report or click.
    QCOMPARE(m_model->headerCheckState, 1);
    // Removing a channel that has no row any more must be tolerated.
    m_model->removeChannel(one);
}

void tst_KVLocalRecordRunningInfoModel::screenshot()
{
    auto* gate = new KVGroupDevice(QStringLiteral("Gate"), 1, m_north.get());
    auto* dock = new KVGroupDevice(QStringLiteral("Dock"), 3, m_south.get());
    KVGroupChannel* a = channel(gate, QStringLiteral("Gate 1"), 0);
    a->IsChecked = true;
    report(a, 0, 0);
    report(channel(gate, QStringLiteral("Gate 2"), 1), -1, 4);
    report(channel(dock, QStringLiteral("Dock 1"), 0), -1, 2);
    KvTableView view;
    view.setModel(m_model.get());
    view.setItemDelegate(QTableDiskDelegate::instance());
    view.resize(960, 160);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(m_model->rowCount(), 3);
    const QImage picture = view.grab().toImage();
    // Maps a cell from viewport to view coordinates, because the grabbed picture includes the
    // headers.
    const auto cell = [&](int row, int column) {
        const QRect rect = view.visualRect(m_model->index(row, column));
        return QRect(view.viewport()->mapTo(&view, rect.topLeft()), rect.size());
    };
    // Every row names its channel and tells its own state; nothing is drawn under the last.
    constexpr int ChannelColumn = 3;
    constexpr int StatusColumn = 8;
    for (int row = 0; row < 3; ++row) {
        // A status cell scrolled or cut off would make the picture comparisons below meaningless,
        // so it has to fit inside the viewport.
        QVERIFY(view.viewport()->geometry().contains(cell(row, StatusColumn)));
        QVERIFY(drawnIn(picture, cell(row, ChannelColumn)));
        QVERIFY(drawnIn(picture, cell(row, StatusColumn)));
    }
    QVERIFY(picture.copy(cell(0, StatusColumn)) != picture.copy(cell(1, StatusColumn)));
    QVERIFY(picture.copy(cell(1, StatusColumn)) != picture.copy(cell(2, StatusColumn)));
    // The third pair needs its own check: rows 0 and 2 could look alike even if both differ from
    // row 1. The codes 0, 4 and 2 stand for texts 506, 511 and 509.
    QVERIFY(picture.copy(cell(0, StatusColumn)) != picture.copy(cell(2, StatusColumn)));
    const QRect last = cell(2, StatusColumn);
    const QRect viewport = view.viewport()->geometry();
    // Starts two pixels below the last cell's bottom edge, which leaves out the pixel row where a
    // grid line is drawn.
    QVERIFY(!drawnIn(picture, QRect(QPoint(viewport.left(), last.bottom() + 2), viewport.bottomRight())));
    QVERIFY(KvTest::saveShot(picture, QStringLiteral("h2-status-table.png")));
}

// Supplies the QApplication that the views and notes need. The moc include after it is required
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(tst_KVLocalRecordRunningInfoModel)
#include "tst_kvlocalrecordrunninginfomodel.moc"
