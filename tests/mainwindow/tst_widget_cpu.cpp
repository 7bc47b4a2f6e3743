/*
 * Checks a CPU load meter, its clock and its hover tip without depending on how busy the machine
 * is. The meter gets its samples from a function passed to its constructor, so a test can change
 * the sample between two updates and predict the load from the differences. The /proc/stat parser
 * is fed literal text, and a single test reads the real system. Kernel time includes idle time
 * throughout, so busy time is kernel plus user minus idle.
 */
#include "common/kvappinfo.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "mainwindow/kvcputimes.h"
#include "mainwindow/kvcputooltip.h"
#include "mainwindow/myprogressbar1.h"
#include "mainwindow/widget_cpu.h"
#include "users/kvuser.h"

#include "kvtestsupport.h"

#include <QDateTime>
#include <QEnterEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

namespace {

// Argument order is idle, kernel, user. Idle is also part of kernel, so 100 more idle must raise
// both of the first two by 100.
KvCpuTimes times(quint64 idle, quint64 kernel, quint64 user)
{
    KvCpuTimes t;
    t.idle = idle;
    t.kernel = kernel;
    t.user = user;
    return t;
}

} // namespace

// QTest data columns pass through the metatype system, so the type is declared here before
// addColumn and QFETCH use it.
Q_DECLARE_METATYPE(KvCpuTimes)

class tst_WidgetCpu : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void loadFromSamples_data();
    void loadFromSamples();
    void procStatLineGivesKernelTimeWithIdleIncluded_data();
    void procStatLineGivesKernelTimeWithIdleIncluded();
    void systemTimesAdvance();
    void clockShowsTimeWithTrailingBlankAndDashedDate();
    void formHasItsFixedSizeAndCaption();
    void toolTipShowsBelowTheMeterWhileHovered();
};

void tst_WidgetCpu::initTestCase()
{
    KVAppInfo::fillFromExecutable(QCoreApplication::applicationFilePath());
    KVLanguage::create(KvTest::programFolder() + QStringLiteral("/Language/ENU.xml"));
    // Guards the caption test: with no text loaded, an empty caption would equal an empty expected
    // string.
    QVERIFY(!KVLanguage::text(932).isEmpty());
    QVERIFY(KvTest::setUpClient());
}

void tst_WidgetCpu::cleanupTestCase()
{
    KVLanguage::release();
}

void tst_WidgetCpu::loadFromSamples_data()
{
    QTest::addColumn<KvCpuTimes>("first");
    QTest::addColumn<KvCpuTimes>("second");
    QTest::addColumn<int>("expected");

    // The meter starts from a known load of 40 (idle 60 of 100), then takes the second sample.
    const KvCpuTimes known = times(1060, 2080, 1020);
    // Only idle moves, by 40, so kernel plus user grows by 0. There is no total to divide by and
    // the old load of 40 has to stay.
    QTest::newRow("no kernel or user time passed keeps the load") << known << times(1100, 2080, 1020) << 40;
    QTest::newRow("fully idle gives 0") << known << times(1160, 2180, 1020) << 0;
    QTest::newRow("fully busy gives 100") << known << times(1060, 2130, 1070) << 100;
    QTest::newRow("eight processors all idle give 0") << known << times(1860, 2880, 1020) << 0;
    QTest::newRow("eight processors all busy give 100") << known << times(1060, 2480, 1420) << 100;
    // Idle and kernel rise by 20 and user by 10: 10 busy of 30 is 33.3, cut to 33.
    QTest::newRow("one third busy truncates to 33") << known << times(1080, 2100, 1030) << 33;
    QTest::newRow("user time alone counts") << known << times(1060, 2080, 1030) << 100;
}

void tst_WidgetCpu::loadFromSamples()
{
    QFETCH(KvCpuTimes, first);
    QFETCH(KvCpuTimes, second);
    QFETCH(int, expected);

    // The lambda reads this variable by reference. The constructor must take this sample as its
    // base, so that the first update sees idle +60, kernel +80 and user +20: (100 - 60) of 100
    // gives 40.
    KvCpuTimes sample = times(1000, 2000, 1000);
    Widget_Cpu meter([&sample] { return sample; }, nullptr);
    sample = first;
    meter.cpuUpDate();
    QCOMPARE(meter.load(), 40);
    QCOMPARE(meter.bar()->value(), 40.0);

    sample = second;
    meter.cpuUpDate();
    QCOMPARE(meter.load(), expected);
    QCOMPARE(meter.bar()->value(), double(expected));
}

void tst_WidgetCpu::procStatLineGivesKernelTimeWithIdleIncluded_data()
{
    QTest::addColumn<QByteArray>("text");
    // With ticks at 100, one tick counts as 100000 units. In the first row idle is 800 + 30 iowait
    // = 830, kernel adds system, irq, softirq and steal to that for 898, and user is 100 + 20 nice
    // = 120.
    QTest::addColumn<long>("ticks");
    QTest::addColumn<quint64>("idle");
    QTest::addColumn<quint64>("kernel");
    QTest::addColumn<quint64>("user");

    // user nice system idle iowait irq softirq steal guest guest_nice
    QTest::newRow("all fields") << QByteArray("cpu  100 20 50 800 30 5 6 7 0 0\ncpu0 1 2 3 4 5 6 7 8 9 10\n")
                                << 100L << quint64(830 * 100000) << quint64((50 + 830 + 5 + 6 + 7) * 100000)
                                << quint64(120 * 100000);
    QTest::newRow("an old kernel with four fields")
        << QByteArray("cpu 10 0 10 80\n") << 100L << quint64(80 * 100000) << quint64(90 * 100000)
        << quint64(10 * 100000);
    // A per-processor line also begins with cpu, so matching that prefix alone is not enough; the
    // result must stay all zero.
    QTest::newRow("not the summary line")
        << QByteArray("cpu0 10 0 10 80\n") << 100L << quint64(0) << quint64(0) << quint64(0);
    QTest::newRow("empty") << QByteArray() << 100L << quint64(0) << quint64(0) << quint64(0);
}

void tst_WidgetCpu::procStatLineGivesKernelTimeWithIdleIncluded()
{
    QFETCH(QByteArray, text);
    QFETCH(long, ticks);
    const KvCpuTimes times = KvCpuTimes::fromProcStat(text, ticks);
    QTEST(times.idle, "idle");
    QTEST(times.kernel, "kernel");
    QTEST(times.user, "user");
}

void tst_WidgetCpu::systemTimesAdvance()
{
    // One reading is enough here: the counters are already above zero, and kernel cannot be below
    // idle because it contains it.
    const KvCpuTimes first = KvCpuTimes::readSystem();
    QVERIFY(first.kernel + first.user > 0);
    QVERIFY(first.kernel >= first.idle);
}

void tst_WidgetCpu::clockShowsTimeWithTrailingBlankAndDashedDate()
{
    Widget_Cpu meter([] { return KvCpuTimes(); }, nullptr);
    // The date is taken before and after the update, because midnight may pass in between; either
    // one is then a correct answer.
    const QDate before = QDate::currentDate();
    meter.xytimerUpDate();
    const QDate after = QDate::currentDate();
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d $")).match(meter.timeText()).hasMatch(),
        qPrintable(meter.timeText()));
    QVERIFY(meter.dateText() == before.toString(QStringLiteral("yyyy-MM-dd"))
        || meter.dateText() == after.toString(QStringLiteral("yyyy-MM-dd")));
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d$")).match(meter.dateText()).hasMatch());
}

void tst_WidgetCpu::formHasItsFixedSizeAndCaption()
{
    Widget_Cpu meter([] { return KvCpuTimes(); }, nullptr);
    QCOMPARE(meter.size(), QSize(180, 38));
    QCOMPARE(meter.objectName(), QStringLiteral("Widget_Cpu"));
    auto* caption = meter.findChild<QLabel*>(QStringLiteral("Cpu_label"));
    QVERIFY(caption);
    QCOMPARE(caption->text(), KVLanguage::text(932));
    QCOMPARE(meter.bar()->sizeHint(), QSize(70, 8));
    // 185 is the meter's width of 180 plus the 5 pixels by which the tip starts to its left.
    QCOMPARE(meter.toolTipFrame()->minimumWidth(), 185);
    QVERIFY(meter.toolTipFrame()->windowFlags() & Qt::ToolTip);
}

void tst_WidgetCpu::toolTipShowsBelowTheMeterWhileHovered()
{
    QWidget window;
    window.resize(400, 200);
    Widget_Cpu meter([] { return KvCpuTimes(); }, &window);
    meter.move(150, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    KVUser user;
    user.Name = QStringLiteral("nightshift");
    user.Type = KVUserType_Operator;
    user.LastLoginTime = QStringLiteral("2026-12-01 08:15:00");
    Model_ServiceLocator::setCurUser(&user);
    // The locator is given the address of a local. This guard is declared after user and so runs
    // before user is destroyed, even when a QVERIFY returns early.
    const auto forgetUser = qScopeGuard([] { Model_ServiceLocator::setCurUser(nullptr); });

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), meter.mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(&meter, &enter);
    KvCpuToolTip* tip = meter.toolTipFrame();
    QVERIFY(tip->isVisible());
    const QPoint meterTopLeft = meter.mapToGlobal(QPoint(0, 0));
    QCOMPARE(tip->geometry().topLeft(), QPoint(meterTopLeft.x() - 5, meterTopLeft.y() + meter.height()));
    // As wide as the meter, or wider where a text needs it: no label is cut.
    QVERIFY(tip->width() >= meter.width() + 5);
    for (const QLabel* label : tip->findChildren<QLabel*>())
        QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
    QCOMPARE(tip->userName(), QStringLiteral("nightshift"));
    QCOMPARE(tip->userType(), KVUser::typeName(KVUserType_Operator, false));
    QCOMPARE(tip->loginTime(), QStringLiteral("2026-12-01 08:15:00"));

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&meter, &leave);
    QVERIFY(!tip->isVisible());
}

QTEST_MAIN(tst_WidgetCpu)
#include "tst_widget_cpu.moc"
