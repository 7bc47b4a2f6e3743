/*
 * Feeds hand-made alarms to a row model of fixed capacity and compares its rows, cells, roles and
 * signals after each step. Before every test, init makes a fresh owner and a placement with one
 * channel; alarm() creates its alarms under that owner, and cleanup frees them once the test's own
 * model is gone. Pushing an alarm out of the rows does not delete it, so tests may go on using it.
 * Where an item model tester is attached, an inconsistent change to the model fails the test.
 */
#include "alarm/kvalarmrowsmodel.h"
#include "alarm/model_alarm.h"
#include "alarmtestsupport.h"
#include "common/kvlanguage.h"

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <memory>

// The alarm dock's rows: newest on top, a fixed number of them, what each cell shows, and a
// table view that follows a list pushed far past its size.
class tst_KVAlarmRowsModel : public QObject
{
    Q_OBJECT

private:
    // Parent of the alarms that alarm() makes. Resetting it deletes them, so it must outlive the
    // row model of the running test.
    std::unique_ptr<QObject> owner;
    AlarmTest::Placement placement;

    // An alarm-input alarm (it writes no log) whose channel column reads `name`.
    Model_Alarm* alarm(const QString& name)
    {
        const KVDeviceAlarmRecord r = AlarmTest::record(0, 1);
        auto* made = new Model_Alarm(placement.groupDevice, &r, KVAlarmTypeInput, owner.get());
        // Set before the alarm reaches a model, because a row keeps the text it was made with.
        made->channelName = name;
        return made;
    }
    static QString cell(const QAbstractItemModel& model, int row, int column)
    {
        return model.index(row, column).data().toString();
    }
    static QStringList channels(const QAbstractItemModel& model)
    {
        QStringList names;
        // Reads column 3, the channel name, from top to bottom, so the list compares directly with
        // the expected order of rows.
        for (int row = 0; row < model.rowCount(); ++row)
            names << cell(model, row, 3);
        return names;
    }

private Q_SLOTS:
    void initTestCase() { AlarmTest::prepareTexts(); }

    void init()
    {
        // Made before the placement and the alarms, which take it as their parent.
        owner = std::make_unique<QObject>();
        placement = AlarmTest::makePlacement(owner.get(), "g", "d", 1);
    }

    void cleanup() { owner.reset(); }

    void newestOnTopAndTheBottomRowGoesWhenFull()
    {
        // With room for three, a, b and c fill the rows. Then d pushes out a, and e pushes out b,
        // leaving e, d, c.
        KVAlarmRowsModel rows(3);
        QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QList<Model_Alarm*> made;
        QList<Model_Alarm*> pushedOut;
        for (const char* name : { "a", "b", "c", "d", "e" }) {
            made << alarm(QString::fromLatin1(name));
            pushedOut << rows.prependRow(made.last());
        }
        QCOMPARE(rows.rowCount(), 3);
        QCOMPARE(channels(rows), (QStringList { "e", "d", "c" }));
        // Nothing went until the rows were full; then the oldest, one by one.
        QCOMPARE(pushedOut, (QList<Model_Alarm*> { nullptr, nullptr, nullptr, made.at(0), made.at(1) }));
        QCOMPARE(rows.alarmAt(0), made.at(4));
        QCOMPARE(rows.alarmAt(2), made.at(2));
        // A row past the end or below zero gives null, so callers may ask with an invalid row
        // number.
        QCOMPARE(rows.alarmAt(3), nullptr);
        QCOMPARE(rows.alarmAt(-1), nullptr);

        // Rebuilt from a list, oldest first: the last ends on top, only the newest fit.
        rows.resetRows({ made.at(0), made.at(1), made.at(2), made.at(3) });
        // Four alarms are given for three rows: a, the oldest, finds no place, and d ends on top.
        QCOMPARE(channels(rows), (QStringList { "d", "c", "b" }));
        rows.clear();
        QCOMPARE(rows.rowCount(), 0);
        // Clearing takes the rows only; the eight columns stay.
        QCOMPARE(rows.columnCount(), 8);
    }

    void cellsRolesAndHeader()
    {
        KVAlarmRowsModel rows(5);
        Model_Alarm* plain = alarm("plain");
        Model_Alarm* withFiles = alarm("files");
        // Both paths are filled in before prependRow, since the row is built from the alarm at
        // that moment.
        withFiles->capturePath = QStringLiteral("/pictures/site/alarm.png");
        withFiles->recordPath = QStringLiteral("/records/site/alarm.mp4");
        rows.prependRow(plain);
        rows.prependRow(withFiles);

        // The alarm with files was added last and sits in row 0, so the plain one is in row 1.
        QCOMPARE(cell(rows, 1, 0), plain->time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        QCOMPARE(cell(rows, 1, 1), QStringLiteral("g"));
        QCOMPARE(cell(rows, 1, 2), QStringLiteral("d"));
        QCOMPARE(cell(rows, 1, 3), QStringLiteral("plain"));
        QCOMPARE(cell(rows, 1, 4), plain->typeName());
        QCOMPARE(cell(rows, 1, 5), KVLanguage::text(326));
        // Without a file, columns 6 and 7 show a fixed text, and the checks below find neither a
        // path nor a colour of its own in column 6.
        QCOMPARE(cell(rows, 1, 6), KVLanguage::text(333));
        QCOMPARE(cell(rows, 1, 7), KVLanguage::text(334));
        QVERIFY(!rows.index(1, 6).data(KVAlarmRowsModel::FilePathRole).isValid());
        QVERIFY(!rows.index(1, 6).data(Qt::ForegroundRole).isValid());

        // The cell shows only the file name, such as "alarm.png"; the full path is found under
        // FilePathRole.
        QCOMPARE(cell(rows, 0, 6), QStringLiteral("alarm.png"));
        QCOMPARE(cell(rows, 0, 7), QStringLiteral("alarm.mp4"));
        QCOMPARE(rows.index(0, 6).data(KVAlarmRowsModel::FilePathRole).toString(), withFiles->capturePath);
        QCOMPARE(rows.index(0, 7).data(KVAlarmRowsModel::FilePathRole).toString(), withFiles->recordPath);
        QCOMPARE(rows.index(0, 6).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::blue));

        // The alarm rides in column 0 only, under Qt::UserRole + 1.
        QCOMPARE(KVAlarmRowsModel::AlarmPointerRole, int(Qt::UserRole) + 1);
        // The pointer is stored as a void pointer, so it must be read back as that type and not as
        // Model_Alarm.
        QCOMPARE(rows.index(0, 0).data(KVAlarmRowsModel::AlarmPointerRole).value<void*>(),
            static_cast<void*>(withFiles));
        QVERIFY(!rows.index(0, 1).data(KVAlarmRowsModel::AlarmPointerRole).isValid());
        // A row keeps what its alarm showed when the row was made.
        withFiles->channelName = QStringLiteral("renamed");
        QCOMPARE(cell(rows, 0, 3), QStringLiteral("files"));

        const int headerTexts[] = { 335, 336, 337, 1479, 338, 1622, 339, 340 };
        for (int column = 0; column < 8; ++column) {
            QCOMPARE(
                rows.headerData(column, Qt::Horizontal).toString(), KVLanguage::text(headerTexts[column]));
            QCOMPARE(rows.headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>(),
                Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
        }
        QVERIFY(!(rows.flags(rows.index(0, 0)) & Qt::ItemIsEditable));
        QVERIFY(rows.flags(rows.index(0, 0)) & Qt::ItemIsSelectable);
    }

    void aViewFollowsAListFarPastItsSize()
    {
        constexpr int capacity = 50;
        KVAlarmRowsModel rows(capacity);
        QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QTableView view;
        view.setModel(&rows);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.resize(600, 300);
        view.show();
        // The checks through indexAt at the end need a view that is really laid out, so the test
        // waits for the window to be exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        QList<Model_Alarm*> made;
        for (int n = 0; n < capacity; ++n) {
            made << alarm(QStringLiteral("a%1").arg(n));
            rows.prependRow(made.last());
        }
        // A selected row moves down as rows come on top, and is gone with its row.
        view.selectRow(capacity - 3);
        // The newest alarm is in row 0, so row r holds a(49 - r), and row 47 holds a2. The
        // persistent index is moved by the model's own signals.
        QPersistentModelIndex selected = view.selectionModel()->selectedRows().value(0);
        QCOMPARE(rows.alarmAt(selected.row()), made.at(2));
        // The 51st alarm pushes out a0 and moves a2 from row 47 to row 48.
        rows.prependRow(alarm(QStringLiteral("a%1").arg(capacity)));
        QCOMPARE(selected.row(), capacity - 2);
        QCOMPARE(rows.alarmAt(selected.row()), made.at(2));

        // Both spies start after 51 alarms are in, so they count only the pushes of the loop
        // below.
        QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
        // Comes to 353. The loop runs from 51 to 352, which is 302 pushes, or total - capacity -
        // 1.
        const int total = 7 * capacity + 3;
        for (int n = capacity + 1; n < total; ++n) {
            rows.prependRow(alarm(QStringLiteral("a%1").arg(n)));
            // Alarm a51 pushes out a1 and moves a2 to the last row; a52 then pushes out a2 itself,
            // and the persistent index turns invalid.
            if (n == capacity + 2)
                QVERIFY(!selected.isValid());
        }
        QCOMPARE(inserted.size(), total - capacity - 1);
        QCOMPARE(removed.size(), total - capacity - 1);
        // Arguments 1 and 2 are the first and last removed row. Both must be 49: one bottom row
        // goes at a time, and before the new one is inserted, as otherwise the number would be 50.
        for (const QList<QVariant>& signal : std::as_const(removed)) {
            QCOMPARE(signal.at(1).toInt(), capacity - 1);
            QCOMPARE(signal.at(2).toInt(), capacity - 1);
        }
        QCOMPARE(rows.rowCount(), capacity);
        // The header keeps its own count of sections from the model's signals, so a missed or
        // doubled signal would show here.
        QCOMPARE(view.verticalHeader()->count(), capacity);
        // Row 0 holds a352 and row 49 holds a303.
        for (int row = 0; row < capacity; ++row)
            QCOMPARE(cell(rows, row, 3), QStringLiteral("a%1").arg(total - 1 - row));
        view.scrollToTop();
        QCOMPARE(view.indexAt(QPoint(5, 5)).row(), 0);
        QCOMPARE(view.indexAt(QPoint(5, 5)).data().toString(), cell(rows, 0, 0));
    }

    void sortingOrdersTheRowsOnceAndSelectionFollows()
    {
        KVAlarmRowsModel rows(4);
        QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Five names for four rows: x is pushed out by a, which leaves a, c, d, b from the top.
        for (const char* name : { "x", "b", "d", "c", "a" })
            rows.prependRow(alarm(QString::fromLatin1(name)));
        QCOMPARE(channels(rows), (QStringList { "a", "c", "d", "b" }));
        // Points at "d" in the channel column, row 2, and has to follow that row through both
        // sorts and the later insert.
        QPersistentModelIndex d = rows.index(2, 3);

        rows.sort(3, Qt::AscendingOrder);
        QCOMPARE(channels(rows), (QStringList { "a", "b", "c", "d" }));
        QCOMPARE(d.row(), 3);
        QCOMPARE(d.data().toString(), QStringLiteral("d"));
        rows.sort(3, Qt::DescendingOrder);
        QCOMPARE(channels(rows), (QStringList { "d", "c", "b", "a" }));
        QCOMPARE(d.row(), 0);

        // New rows still come on top and push out the bottom one.
        rows.prependRow(alarm(QStringLiteral("n")));
        // The sort had left a at the bottom, so a is the one pushed out, and d moves from row 0 to
        // row 1.
        QCOMPARE(channels(rows), (QStringList { "n", "d", "c", "b" }));
        QCOMPARE(d.row(), 1);
    }
};

QTEST_MAIN(tst_KVAlarmRowsModel)
#include "tst_kvalarmrowsmodel.moc"
