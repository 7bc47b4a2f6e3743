/*
 * Checks the suffix lists of FileSearch and the rule that turns a record's path into the path of
 * its snapshot, using plain strings and no files on disk.
 */
#include "common/filesearch.h"

#include <QTest>

class tst_FileSearch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void suffixListsKeepTheirOrder();
    void snapshotPathForRecord_data();
    void snapshotPathForRecord();
};

void tst_FileSearch::suffixListsKeepTheirOrder()
{
    // The first picture suffix names every record's snapshot, so order matters.
    QCOMPARE(FileSearch::pictureSuffixes(), QStringList({ "png", "bmp", "tiff", "jpg" }));
    QCOMPARE(FileSearch::recordSuffixes(), QStringList({ "264" }));
    // Each call hands out a list of its own.
    QStringList mine = FileSearch::pictureSuffixes();
    mine.clear();
    QCOMPARE(FileSearch::pictureSuffixes().size(), 4);
}

void tst_FileSearch::snapshotPathForRecord_data()
{
    QTest::addColumn<QString>("recordPath");
    QTest::addColumn<QString>("snapshot");

    QTest::newRow("record") << "/data/op/Orvik/video/20240305/Hall_Door_5_1_2_20240305101112.264"
                            << "/data/op/Orvik/video/20240305/Hall_Door_5_1_2_20240305101112.png";
    QTest::newRow("counter") << "/v/20240305/A_B_5_1_2_20240305101112_003.264"
                             << "/v/20240305/A_B_5_1_2_20240305101112_003.png";
    // Only the last dot splits the path: the dots in cam.1 and Gate.2_5 stay, and 264 alone is
    // replaced by png, the first picture suffix.
    QTest::newRow("dots in names, last dot counts") << "/v/cam.1/Gate.2_5.264"
                                                    << "/v/cam.1/Gate.2_5.png";
    QTest::newRow("backslashes kept") << "C:\\rec\\a_5.264"
                                      << "C:\\rec\\a_5.png";
    QTest::newRow("other suffix") << "/v/clip.avi"
                                  << "/v/clip.png";
    QTest::newRow("trailing dot") << "/v/clip."
                                  << "/v/clip.png";
    // Without a dot nothing of the path is kept, so /v/clip gives only png. The empty path ends
    // the same way.
    QTest::newRow("no dot") << "/v/clip"
                            << "png";
    QTest::newRow("empty") << ""
                           << "png";
}

void tst_FileSearch::snapshotPathForRecord()
{
    QFETCH(QString, recordPath);
    QFETCH(QString, snapshot);
    QCOMPARE(FileSearch::snapshotPathForRecord(recordPath), snapshot);
}

// No widget is needed, so the test runs on a QCoreApplication and works without a display.
QTEST_GUILESS_MAIN(tst_FileSearch)
#include "tst_filesearch.moc"
