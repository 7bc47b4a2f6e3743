// The English texts that stand in labels of a fixed width: each must fit whole into its label in
// the font the application style sheet gives, since a label cuts what does not fit. And the
// wordings that must stay consistent with each other.

#include "kvtestsupport.h"

#include "common/kvlanguage.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

class tst_TextWidths : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void labelTextFits_data();
    void labelTextFits();
    void pageNamesDifferFromTheirGroup_data();
    void pageNamesDifferFromTheirGroup();
    void pageTitlesAreTheirListNames_data();
    void pageTitlesAreTheirListNames();
    void strategyNamesKeepTheirPrefix();
    void pageCountsShareOneForm();
};

void tst_TextWidths::initTestCase()
{
    QVERIFY(KvTest::setUpClient());
    KVLanguage::create(KvTest::programFolder() + QStringLiteral("/Language/ENU.xml"));
    QFile styleSheet(QStringLiteral(":/qss/res/gray1/Kelvomar_gray1.qss"));
    QVERIFY(styleSheet.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(QString::fromUtf8(styleSheet.readAll()));
}

void tst_TextWidths::cleanupTestCase()
{
    qApp->setStyleSheet(QString());
}

void tst_TextWidths::labelTextFits_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("checkBox");

    struct Page
    {
        const char* name;
        int width;
        std::initializer_list<int> numbers;
    };
    const Page pages[] = {
        // Camera image page: every row label 110 wide, the slider value labels 30.
        { "camera image", 110,
            { 1481, 1790, 1791, 1794, 1795, 1796, 1797, 1798, 1799, 1800, 1612, 1610, 1615, 1801, 1802 } },
        // Date and time page.
        { "date and time", 98, { 128, 129, 131, 132, 133, 135, 154 } },
        { "date and time, flag", 112, { 134 } },
        { "date and time, daylight saving", 150, { 137, 138 } },
        { "date and time, week and date rows", 102, { 140, 141 } },
        { "date and time, synchronisation", 200, { 144, 145 } },
        // Download dialog's size lines.
        { "download sizes", 200, { 1119, 1120 } },
        // Firmware update page.
        { "firmware update", 150, { 113, 115 } },
        // Live page of the older recorders.
        { "live", 160, { 1479, 232, 233, 234, 235, 236, 237 } },
        // Live page of the newer recorders: every label and control alike.
        { "live, newer recorders", 120, { 1481, 232, 1429, 1430, 1431 } },
        // Mobile stream page of the older recorders.
        { "mobile stream", 110, { 1481, 317, 318, 319, 320 } },
        // Mobile, RTSP, FTP and system id pages.
        { "mobile", 110, { 311, 312, 313 } },
        { "rtsp", 120, { 1446, 1447, 1448, 1449 } },
        { "ftp", 120, { 1452, 1453, 1454, 1455, 1456, 1457, 1459 } },
        { "ftp, unit", 20, { 1458 } },
        { "system id", 150, { 711 } },
        // Channel labels of the channel pages.
        { "channel, privacy zone", 60, { 1481 } },
        { "channel, streams", 125, { 1481 } },
        { "channel, privacy", 120, { 1481 } },
        { "channel, alarm", 115, { 1481 } },
        { "main stream, unit", 35, { 260 } },
        // Main and sub stream pages of the older recorders.
        { "main stream", 110, { 1481, 255, 256, 257, 258, 264, 265, 266 } },
        { "sub stream", 110, { 1481, 701, 702, 703, 704, 705, 707 } },
        // Recording schedule and recording parameters pages of the older recorders.
        { "schedule", 100, { 674, 676, 1481 } },
        { "record parameters", 150, { 1481, 598, 599, 600, 601, 604 } },
        // Device information page.
        { "information", 150, { 204, 207, 208, 209, 210, 211, 212, 213, 214, 215, 216, 217, 218, 219, 220 } },
        // Network page.
        { "network", 120, { 352, 353, 354, 355, 356, 357, 358, 359, 360, 361, 362, 363, 364, 365, 366 } },
        // E-mail page: the mode row and the server rows of the older form, labels 135.
        { "email", 135, { 50, 52, 53, 54, 55, 56, 57, 58 } },
        // DDNS page: provider, host, user and password rows.
        { "ddns", 110, { 43, 44, 45, 46, 48 } },
        // E-mail schedule page.
        { "email schedule", 110, { 1479, 62 } },
        // Cloud storage and cloud e-mail pages.
        { "cloud storage", 150, { 27, 28, 29, 30, 34, 35 } },
        { "cloud email", 120, { 14, 15, 16, 17, 18, 19 } },
        // Device exception page.
        { "exception", 150, { 70, 1470, 1469 } },
        { "exception, output", 115, { 1465 } },
        // Motion page: every label 115.
        { "motion", 115, { 1481, 348, 1462, 1464, 1465, 1466, 1469, 1470 } },
        // Local record schedule's switch time.
        { "local record schedule", 115, { 1270 } },
        // Local settings: language and picture rows, disk limit.
        { "local settings", 154, { 896, 897 } },
        { "local settings, folders", 251, { 886, 889 } },
        { "local settings, unit", 20, { 888 } },
    };
    for (const Page& page : pages)
        for (int number : page.numbers)
            QTest::addRow("%s, text %d", page.name, number) << number << page.width << false;
    // Check boxes of a fixed width: their text stands beside the indicator.
    const Page checkBoxes[] = {
        { "live, newer recorders", 120, { 1427, 1428 } },
    };
    for (const Page& page : checkBoxes)
        for (int number : page.numbers)
            QTest::addRow("%s, check box text %d", page.name, number) << number << page.width << true;
}

void tst_TextWidths::labelTextFits()
{
    QFETCH(int, number);
    QFETCH(int, width);
    QFETCH(bool, checkBox);
    const QString text = KVLanguage::text(number);
    QVERIFY2(!text.isEmpty(), qPrintable(QStringLiteral("text %1 has no English wording").arg(number)));
    int needed = 0;
    int given = 0;
    if (checkBox) {
        QCheckBox box(text);
        box.setFixedSize(width, 23);
        box.ensurePolished();
        QStyleOptionButton option;
        option.initFrom(&box);
        option.text = text;
        option.rect = box.rect();
        needed = box.fontMetrics().horizontalAdvance(text);
        given = box.style()->subElementRect(QStyle::SE_CheckBoxContents, &option, &box).width();
    } else {
        QLabel label(text);
        label.setFixedSize(width, 23);
        label.ensurePolished();
        needed = label.fontMetrics().horizontalAdvance(text);
        given = label.contentsRect().width();
    }
    QVERIFY2(needed <= given,
        qPrintable(QStringLiteral("\"%1\" needs %2 px, its %3 px control gives %4")
                       .arg(text)
                       .arg(needed)
                       .arg(width)
                       .arg(given)));
}

void tst_TextWidths::pageNamesDifferFromTheirGroup_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("group");
    // The remote configuration list: each page button under its group's button.
    const int display = 223, record = 224, network = 225, alarm = 226, device = 227, system = 228,
              advanced = 229, analysis = 230;
    const QList<QPair<int, int>> pages = { { 612, display }, { 613, display }, { 615, display },
        { 1789, display }, { 616, record }, { 617, record }, { 618, record }, { 621, record },
        { 316, record }, { 619, network }, { 621, network }, { 622, network }, { 623, network },
        { 624, network }, { 642, network }, { 643, network }, { 625, alarm }, { 626, alarm }, { 627, device },
        { 628, device }, { 629, device }, { 630, system }, { 631, system }, { 632, system }, { 633, system },
        { 634, advanced }, { 635, advanced }, { 636, advanced }, { 637, advanced }, { 638, analysis },
        { 639, analysis }, { 640, analysis }, { 641, analysis } };
    for (const auto& [page, group] : pages)
        QTest::addRow("page %d in group %d", page, group) << page << group;
}

void tst_TextWidths::pageNamesDifferFromTheirGroup()
{
    QFETCH(int, page);
    QFETCH(int, group);
    const QString name = KVLanguage::text(page);
    const QString groupName = KVLanguage::text(group);
    QVERIFY2(!name.contains(groupName, Qt::CaseInsensitive),
        qPrintable(QStringLiteral("\"%1 › %2\"").arg(groupName, name)));
}

void tst_TextWidths::pageTitlesAreTheirListNames_data()
{
    QTest::addColumn<int>("listName");
    QTest::addColumn<int>("infoLine");
    // Each page's list button and the info line at the top of the page. The status line names a
    // page after its list button when it is loaded and after its info line's title (the text
    // before the colon) when it is refreshed or applied: both must read the same.
    const QList<QPair<int, int>> pages
        = { { 612, 231 }, { 613, 172 }, { 615, 422 }, { 616, 597 }, { 617, 673 }, { 618, 253 }, { 619, 351 },
              { 621, 699 }, { 316, 315 }, { 622, 49 }, { 623, 310 }, { 624, 41 }, { 642, 1445 },
              { 643, 1451 }, { 625, 347 }, { 626, 2 }, { 627, 160 }, { 628, 372 }, { 629, 26 }, { 630, 127 },
              { 631, 712 }, { 632, 203 }, { 633, 710 }, { 634, 112 }, { 635, 244 }, { 636, 69 }, { 637, 295 },
              { 639, 1419 }, { 640, 1397 }, { 641, 1409 }, { 638, 673 }, { 1789, 1812 }, { 9813, 9813 } };
    for (const auto& [listName, infoLine] : pages)
        QTest::addRow("page %d, info line %d", listName, infoLine) << listName << infoLine;
}

void tst_TextWidths::pageTitlesAreTheirListNames()
{
    QFETCH(int, listName);
    QFETCH(int, infoLine);
    const QString info = KVLanguage::text(infoLine);
    const int colon = info.indexOf(QLatin1Char(':'));
    QCOMPARE(colon < 0 ? info : info.left(colon), KVLanguage::text(listName));
}

void tst_TextWidths::strategyNamesKeepTheirPrefix()
{
    // A new strategy's number is read after as many characters as the prefix text has.
    const QString name = KVLanguage::text(858).arg(12);
    const QString prefix = KVLanguage::text(859);
    QVERIFY(name.startsWith(prefix));
    QCOMPARE(name.mid(prefix.size()), QStringLiteral("12"));
    QVERIFY2(name.contains(QLatin1Char(' ')), qPrintable(name));
}

void tst_TextWidths::pageCountsShareOneForm()
{
    // The live grid's first page information reads as the grid's later ones do.
    QCOMPARE(KVLanguage::text(1032), KVLanguage::text(577).arg(1).arg(1));
}

QTEST_MAIN(tst_TextWidths)
#include "tst_textwidths.moc"
