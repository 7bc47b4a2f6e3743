/*
 * Checks the mapping between the object names of pages and their view type numbers, in both
 * directions. Known kinds have to survive the round trip; other names give -1 and other numbers an
 * empty name.
 */
#include "mainwindow/viewstatus.h"

#include <QTest>

#include <climits>

class tst_ViewStatus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pageKindsAreNumberedByObjectName_data();
    void pageKindsAreNumberedByObjectName();
    void unknownObjectNamesHaveNoKind_data();
    void unknownObjectNamesHaveNoKind();
    void unknownNumbersNameNoPage_data();
    void unknownNumbersNameNoPage();
};

void tst_ViewStatus::pageKindsAreNumberedByObjectName_data()
{
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<int>("viewType");
    // The position in this array is the expected number, so "controlpanel" is 0 and "alarmconfig"
    // 11. A new kind needs an entry here and a higher loop limit below.
    const char* const names[] = { "controlpanel", "mainview", "playback", "import", "log", "account",
        "device", "file", "emap", "localplayback", "localrecordschedule", "alarmconfig" };
    for (int viewType = 0; viewType < 12; ++viewType)
        QTest::newRow(names[viewType]) << QString::fromLatin1(names[viewType]) << viewType;
}

void tst_ViewStatus::pageKindsAreNumberedByObjectName()
{
    QFETCH(QString, objectName);
    QFETCH(int, viewType);
    QCOMPARE(ViewStatus::viewTypeOfPage(objectName), viewType);
    QCOMPARE(ViewStatus::pageNameOfViewType(viewType), objectName);
    QVERIFY(ViewStatus::isKnownViewType(viewType));
}

void tst_ViewStatus::unknownObjectNamesHaveNoKind_data()
{
    QTest::addColumn<QString>("objectName");
    QTest::newRow("empty") << QString();
    // The alarm dock never leaves the main window and is not saved as a page.
    QTest::newRow("alarm dock") << QStringLiteral("alarm");
    // Names are matched exactly: case, a trailing blank and a mere prefix all count as unknown.
    QTest::newRow("other case") << QStringLiteral("MainView");
    QTest::newRow("trailing space") << QStringLiteral("log ");
    QTest::newRow("prefix of a kind") << QStringLiteral("local");
}

void tst_ViewStatus::unknownObjectNamesHaveNoKind()
{
    QFETCH(QString, objectName);
    QCOMPARE(ViewStatus::viewTypeOfPage(objectName), -1);
}

void tst_ViewStatus::unknownNumbersNameNoPage_data()
{
    QTest::addColumn<int>("viewType");
    // The nearest numbers outside 0 to 11 and the two ends of int catch a range check that misses
    // one side.
    QTest::newRow("-1") << -1;
    QTest::newRow("12") << 12;
    QTest::newRow("smallest int") << INT_MIN;
    QTest::newRow("largest int") << INT_MAX;
}

void tst_ViewStatus::unknownNumbersNameNoPage()
{
    QFETCH(int, viewType);
    QVERIFY(!ViewStatus::isKnownViewType(viewType));
    QCOMPARE(ViewStatus::pageNameOfViewType(viewType), QString());
}

// Only strings and numbers are involved, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(tst_ViewStatus)
#include "tst_viewstatus.moc"
