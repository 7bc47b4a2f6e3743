/*
 * Moves groups, placements and channels with KVGroupsModel::moveItem() and checks the result code,
 * the order in the tree and the order in the tables. init() stores the same five groups before
 * each run and loads a tree from them. The data functions name rows by index paths, which at()
 * resolves against the tree of the moment. Group and placement layouts are compared as one string,
 * built once from the model and once by SQL; then the tree is thrown away, loaded again and
 * compared once more.
 */
#include "groupeditfixture.h"

using namespace GroupEditTest;

namespace {

// The tree as "group:placement,placement group:..." in display order.
QString layoutOf(const KVGroupsModel& tree)
{
    // A group without placements still appears, as "G3:", so the string also shows where empty
    // groups stand.
    QStringList groups;
    for (const KVGroup* group : tree.groups())
        groups << group->Name + QLatin1Char(':') + placementNames(group).join(QLatin1Char(','));
    return groups.join(QLatin1Char(' '));
}

// The same as the next start reads it from the tables.
QString storedLayout()
{
    KVDatabase db;
    QSqlQuery groups(db);
    // A failed query returns its error text as the layout, so the caller's QCOMPARE prints the
    // database error instead of an empty string.
    if (!groups.exec(QStringLiteral("SELECT ID, Name FROM TGroup ORDER BY OrderNum")))
        return groups.lastError().text();
    QStringList parts;
    while (groups.next())
        parts << groups.value(1).toString() + QLatin1Char(':')
                + storedPlacements(groups.value(0).toLongLong()).join(QLatin1Char(','));
    return parts.join(QLatin1Char(' '));
}

} // namespace

class tst_KVGroupsMove : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test runs init() and cleanup() around each data row, so a move made by one row cannot
    // change the start of the next.
    void init();
    void cleanup();

    void groupMoves_data();
    void groupMoves();
    void placementMoves_data();
    void placementMoves();
    void channelMoves_data();
    void channelMoves();
    void movedPlacementBelongsToItsNewGroup();
    void invalidIndexes();

private:
    // "g0", "g0/d1" or "g0/d1/c2": a group, a placement of it or a channel of that.
    QModelIndex at(const QString& path) const;
    // Replaces m_tree, so items and indexes taken before the call are dead afterwards.
    void checkLayoutAfterRestart(const QString& layout);

    std::unique_ptr<Model_ServiceLocator> m_locator;
    std::unique_ptr<EditNeighbours> m_neighbours;
    std::unique_ptr<Devices> m_devices;
    std::unique_ptr<KVGroupsModel> m_tree;
};

// What refused moves must leave unchanged. G3 is empty on purpose: it serves as a target without
// placements.
const QString kStartLayout = QStringLiteral("G0:A,B G1:C G2:Front G3: G4:D");

void tst_KVGroupsMove::initTestCase()
{
    prepareProgram(m_locator);
    // placementMoves() compares notes with KVLanguage::text(), so the texts must be loaded before
    // the first test.
    KVLanguage::create(QDir(KvTest::programFolder()).filePath(QStringLiteral("Language/ENU.xml")));
}

void tst_KVGroupsMove::init()
{
    clearTables();
    m_neighbours = std::make_unique<EditNeighbours>();
    m_devices = std::make_unique<Devices>();
    KVDevice* r1 = m_devices->addRecorder("R1", "10.4.0.1", 9000, 4);
    KVDevice* r2 = m_devices->addRecorder("R2", "10.4.0.2", 9000, 4);
    KVDevice* r3 = m_devices->addRecorder("R3", "10.4.0.3", 9000, 4);
    KVDevice* r4 = m_devices->addRecorder("R4", "10.4.0.4", 9000, 4);
    QList<qint64> groups;
    for (int g = 0; g < 5; ++g)
        groups << storeGroup(QStringLiteral("G%1").arg(g), g);
    // Stored positions: every placement 0, so the loaded order is the insertion order.
    storePlacement(groups[0], r1->ID, "A", 3);
    // The last argument is the number of channels: B gets 3 of its recorder's 4, which
    // channelMoves() sees as B-1 to B-3.
    storePlacement(groups[0], r2->ID, "B", 3);
    storePlacement(groups[1], r3->ID, "C", 3);
    storePlacement(groups[2], r1->ID, "Front", 2); // the same recorder as A under another name
    storePlacement(groups[4], r4->ID, "D", 2);
    m_tree = loadTree();
    // Checks the start itself. If this fails, Qt Test skips the test function, so wrong start data
    // is not mistaken for a wrong move.
    QCOMPARE(layoutOf(*m_tree), kStartLayout);
}

void tst_KVGroupsMove::cleanup()
{
    closeNotes();
    // The tree goes before the devices, because its placements refer to them.
    m_tree.reset();
    m_devices.reset();
    m_neighbours.reset();
}

// Walks down one level per step: "g0/d1/c2" takes row 0 of the root, row 1 below it, then row 2
// below that. mid(1) drops the letter, which is there for the reader and is not checked. A path
// names a position, so after a move it may lead to another item.
QModelIndex tst_KVGroupsMove::at(const QString& path) const
{
    QModelIndex index;
    for (const QString& step : path.split(QLatin1Char('/')))
        index = m_tree->index(step.mid(1).toInt(), 0, index);
    return index;
}

// A failing QCOMPARE leaves only this helper and not the test that called it, so the tests call it
// last.
void tst_KVGroupsMove::checkLayoutAfterRestart(const QString& layout)
{
    // Stored with the move, not only when the tree is torn down.
    QCOMPARE(storedLayout(), layout);
    // Drops the old tree first; a plain assignment would build the new one while the old one still
    // exists.
    m_tree.reset();
    m_tree = loadTree();
    QCOMPARE(layoutOf(*m_tree), layout);
}

// "above" tells which half of the target row is hit. Result 1 means moved, -1 that the tree stays
// as it was.
void tst_KVGroupsMove::groupMoves_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("above");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("layout");
    // The gap below G2 is meant: G0 leaves the front, G1 and G2 move up, and G0 becomes third.
    QTest::newRow("lower half of a later group") << "g0"
                                                 << "g2" << false << 1 << "G1:C G2:Front G0:A,B G3: G4:D";
    QTest::newRow("upper half of a later group") << "g0"
                                                 << "g2" << true << 1 << "G1:C G0:A,B G2:Front G3: G4:D";
    QTest::newRow("upper half of the first group") << "g4"
                                                   << "g0" << true << 1 << "G4:D G0:A,B G1:C G2:Front G3:";
    QTest::newRow("a placement row: after its group")
        << "g3"
        << "g0/d1" << false << 1 << "G0:A,B G3: G1:C G2:Front G4:D";
    // The upper half is hit here, yet G0 lands behind G1 and not before it, since a group cannot
    // go between the rows inside another.
    QTest::newRow("a channel row: after its group")
        << "g0"
        << "g1/d0/c2" << true << 1 << "G1:C G0:A,B G2:Front G3: G4:D";
    QTest::newRow("onto itself") << "g1"
                                 << "g1" << false << -1 << kStartLayout;
    // The gap above G2 is the one just below G1, where G1 already stands, so nothing moves.
    QTest::newRow("where it is already") << "g1"
                                         << "g2" << true << -1 << kStartLayout;
}

void tst_KVGroupsMove::groupMoves()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(bool, above);
    QFETCH(int, result);
    QFETCH(QString, layout);
    QSignalSpy moved(m_tree.get(), &QAbstractItemModel::rowsMoved);
    QCOMPARE(m_tree->moveItem(at(source), at(target), above), result);
    // A move has to be announced as one row move, a refused one not at all. Counted before
    // checkLayoutAfterRestart() deletes the model that the spy watches.
    QCOMPARE(moved.size(), result == 1 ? 1 : 0);
    QCOMPARE(layoutOf(*m_tree), layout);
    checkLayoutAfterRestart(layout);
}

// "note" is the number of the text the user must be shown, 0 for none.
void tst_KVGroupsMove::placementMoves_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("above");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("note");
    QTest::addColumn<QString>("layout");
    QTest::newRow("lower half of a group: its first")
        << "g0/d1"
        << "g1" << false << 1 << 0 << "G0:A G1:B,C G2:Front G3: G4:D";
    // The gap above G2 follows the last placement of G1, so B ends up behind C.
    QTest::newRow("upper half of a group: last of the one above")
        << "g0/d1"
        << "g2" << true << 1 << 0 << "G0:A G1:C,B G2:Front G3: G4:D";
    // Dropped on the upper half of its own group's row, D leaves G4 for the end of G3, which is
    // empty, and becomes its only placement.
    QTest::newRow("upper half of an empty group's row below a group")
        << "g4/d0"
        << "g4" << true << 1 << 0 << "G0:A,B G1:C G2:Front G3:D G4:";
    // No group lies above the first one, so there is nowhere to go; refused without a note.
    QTest::newRow("upper half of the first group") << "g0/d0"
                                                   << "g0" << true << -1 << 0 << kStartLayout;
    QTest::newRow("upper half of a placement of its group")
        << "g0/d1"
        << "g0/d0" << true << 1 << 0 << "G0:B,A G1:C G2:Front G3: G4:D";
    QTest::newRow("lower half of a placement of its group")
        << "g0/d0"
        << "g0/d1" << false << 1 << 0 << "G0:B,A G1:C G2:Front G3: G4:D";
    QTest::newRow("upper half of a placement of another group")
        << "g0/d1"
        << "g1/d0" << true << 1 << 0 << "G0:A G1:B,C G2:Front G3: G4:D";
    QTest::newRow("a channel row: after that channel's placement")
        << "g0/d0"
        << "g1/d0/c1" << true << 1 << 0 << "G0:B G1:C,A G2:Front G3: G4:D";
    // A and Front both show R1, and a group may show a recorder only once. The names differ, so a
    // check by name would miss this.
    QTest::newRow("group shows the recorder under another name")
        << "g0/d0"
        << "g2" << false << -1 << 489 << kStartLayout;
    QTest::newRow("placement row of a group showing the recorder")
        << "g2/d0"
        << "g0/d1" << false << -1 << 489 << kStartLayout;
    QTest::newRow("one of its own channels") << "g0/d0"
                                             << "g0/d0/c1" << false << -1 << 0 << kStartLayout;
}

void tst_KVGroupsMove::placementMoves()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(bool, above);
    QFETCH(int, result);
    QFETCH(int, note);
    QFETCH(QString, layout);
    QCOMPARE(m_tree->moveItem(at(source), at(target), above), result);
    QCOMPARE(layoutOf(*m_tree), layout);
    QCOMPARE(notes(), note ? QStringList { KVLanguage::text(note) } : QStringList());
    // One log entry for a move, none for a refusal. init() makes new neighbours, so the count
    // starts at zero for each row.
    QCOMPARE(m_neighbours->count("writeModifyGroupDeviceLog"), result == 1 ? 1 : 0);
    checkLayoutAfterRestart(layout);
}

// Channels stay inside their placement. A target outside it is accepted only where its gap
// directly follows the placement's last channel, and the channel then goes last. "placement" is
// the path of the placement whose channels are compared.
void tst_KVGroupsMove::channelMoves_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("above");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("placement");
    QTest::addColumn<QStringList>("channels");
    const QStringList a { "A-1", "A-2", "A-3" };
    const QStringList b { "B-1", "B-2", "B-3" };
    QTest::newRow("lower half of a later channel")
        << "g0/d0/c0"
        << "g0/d0/c2" << false << 1 << "g0/d0" << QStringList { "A-2", "A-3", "A-1" };
    QTest::newRow("upper half of an earlier channel")
        << "g0/d0/c2"
        << "g0/d0/c0" << true << 1 << "g0/d0" << QStringList { "A-3", "A-1", "A-2" };
    QTest::newRow("a channel of another placement") << "g0/d0/c0"
                                                    << "g0/d1/c0" << true << -1 << "g0/d0" << a;
    // The gap below the placement's own row lies before its first channel, so A-3 goes to the
    // front.
    QTest::newRow("lower half of its own placement")
        << "g0/d0/c2"
        << "g0/d0" << false << 1 << "g0/d0" << QStringList { "A-3", "A-1", "A-2" };
    QTest::newRow("upper half of its own placement") << "g0/d0/c2"
                                                     << "g0/d0" << true << -1 << "g0/d0" << a;
    QTest::newRow("upper half of the next placement")
        << "g0/d0/c0"
        << "g0/d1" << true << 1 << "g0/d0" << QStringList { "A-2", "A-3", "A-1" };
    QTest::newRow("lower half of the next placement") << "g0/d0/c0"
                                                      << "g0/d1" << false << -1 << "g0/d0" << a;
    // B is the last placement of G0, so the gap above G1 directly follows B's channels. In the
    // next row the source is in A, and B lies between.
    QTest::newRow("upper half of the next group, last placement")
        << "g0/d1/c0"
        << "g1" << true << 1 << "g0/d1" << QStringList { "B-2", "B-3", "B-1" };
    QTest::newRow("upper half of the next group, not last") << "g0/d0/c0"
                                                            << "g1" << true << -1 << "g0/d0" << a;
    QTest::newRow("lower half of the next group") << "g0/d1/c0"
                                                  << "g1" << false << -1 << "g0/d1" << b;
    QTest::newRow("a placement of another group") << "g0/d0/c0"
                                                  << "g1/d0" << true << -1 << "g0/d0" << a;
}

void tst_KVGroupsMove::channelMoves()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(bool, above);
    QFETCH(int, result);
    QFETCH(QString, placement);
    QFETCH(QStringList, channels);
    QCOMPARE(m_tree->moveItem(at(source), at(target), above), result);
    // The cast is unchecked, so the "placement" column must hold the path of a placement.
    auto* groupDevice = static_cast<KVGroupDevice*>(m_tree->itemFromIndex(at(placement)));
    QCOMPARE(channelNames(groupDevice), channels);
    QCOMPARE(storedChannels(groupDevice->ID), channels);
    // Unlike a placement move, a new channel order is not logged.
    QCOMPARE(m_neighbours->count("writeModifyGroupDeviceLog"), 0);
    m_tree.reset();
    m_tree = loadTree();
    // Looked up again, since the earlier pointer died with the old tree.
    groupDevice = static_cast<KVGroupDevice*>(m_tree->itemFromIndex(at(placement)));
    QCOMPARE(channelNames(groupDevice), channels);
}

void tst_KVGroupsMove::movedPlacementBelongsToItsNewGroup()
{
    // The pointer is kept across the move: the same object must change its parent and GroupID, not
    // be replaced by a copy.
    KVGroupDevice* b = m_tree->groups().at(0)->groupDevices().at(1);
    QCOMPARE(m_tree->moveItem(at("g0/d1"), at("g3"), false), 1);
    KVGroup* g3 = m_tree->groups().at(3);
    QCOMPARE(b->parent(), g3);
    QCOMPARE(b->GroupID, g3->ID);
    QCOMPARE(m_tree->indexOfGroupDevice(b), at("g3/d0"));
    // Its check marks now count for the new group only.
    QVERIFY(b->setCheckState(2));
    // B is the only placement in G3, so the group takes over its state 2, while G0 keeps only the
    // unmarked A and stays at 0.
    QCOMPARE(int(g3->checkState), 2);
    QCOMPARE(int(m_tree->groups().at(0)->checkState), 0);
}

// A missing target gives -2, a missing source -1, and neither changes the tree.
void tst_KVGroupsMove::invalidIndexes()
{
    QCOMPARE(m_tree->moveItem(at("g0"), QModelIndex(), true), -2);
    QCOMPARE(m_tree->moveItem(QModelIndex(), at("g0"), true), -1);
    QCOMPARE(layoutOf(*m_tree), kStartLayout);
}

// The Q_OBJECT class is defined in a .cpp, so its moc output has to be included after it.
QTEST_MAIN(tst_KVGroupsMove)
#include "tst_kvgroupsmove.moc"
