/*
 * Drives the emap object widget through its public calls and compares the outcome: text, colour,
 * width, label pixmaps, timer state, signals and finally rendered pixels. Qt Test runs
 * initTestCase first, and the colour rows depend on the language texts it loads. The other tests
 * each build their own object and widget, so no widget state carries over; they share only the
 * loaded language and one group device. Widths of 60 without alarm icons and 100 with them are the
 * main sign of which state the widget is in.
 */
#include "alarm/model_alarm.h"
#include "common/kvlanguage.h"
#include "devices/kvgroupdevice.h"
#include "emap/kvemap.h"
#include "emap/kvemapcolors.h"
#include "emap/widget_emap_object.h"
#include "kvtestsupport.h"

#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

using KvTest::drawnIn;
using KvTest::holdsColour;

} // namespace

class TstWidgetEmapObject : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    // Qt Test pairs a slot with the one of the same name plus _data, and runs it once for each row
    // added there.
    void drawnName_data();
    void drawnName();
    void colours_data();
    void colours();
    void alarmOfEachType_data();
    void alarmOfEachType();
    void unknownAlarmTypeWidensAndRestarts();
    void clearAlarmStopsAndEmpties();
    void iconsBlink();
    void presses();
    void screenshot();

private:
    // Passed to every alarm built here; as a member it outlives those local alarms.
    KVGroupDevice m_groupDevice;
};

void TstWidgetEmapObject::initTestCase()
{
    // A failure here makes Qt Test skip the test functions, so none runs against a half-prepared
    // client.
    QVERIFY(KvTest::setUpClient());
    KVLanguage::create(KvTest::programFolder() + QStringLiteral("/Language/ENU.xml"));
    // Pins the text that the "language text" colour row relies on: it stores "Blue" and expects
    // blue back.
    QCOMPARE(KVLanguage::text(1615), QStringLiteral("Blue"));
}

// Names of up to eight characters stay whole. A longer one keeps its first five plus three dots,
// which is again eight: "Entrances" has nine and becomes "Entra...".
void TstWidgetEmapObject::drawnName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("drawn");
    QTest::newRow("eight") << QStringLiteral("Entrance") << QStringLiteral("Entrance");
    QTest::newRow("nine") << QStringLiteral("Entrances") << QStringLiteral("Entra...");
    QTest::newRow("short") << QStringLiteral("Gate") << QStringLiteral("Gate");
    QTest::newRow("long") << QStringLiteral("Entrance north side") << QStringLiteral("Entra...");
    QTest::newRow("channels") << QStringLiteral("Channel 1") << QStringLiteral("Chann...");
    QTest::newRow("empty") << QString() << QString();
    // The cut counts characters, not encoded bytes, and keeps a space that falls within the first
    // five.
    QTest::newRow("non-latin") << QStringLiteral("Вход Север Главный") << QStringLiteral("Вход ...");
}

void TstWidgetEmapObject::drawnName()
{
    QFETCH(QString, name);
    QFETCH(QString, drawn);
    KVEmapObject object;
    object.Name = name;
    Widget_emap_Object widget(&object);
    QCOMPARE(widget.drawnName(), drawn);
    // The tooltip must carry the full name, since the drawn one may be cut.
    QCOMPARE(widget.findChild<QWidget*>(QStringLiteral("m_Emapobject"))->toolTip(), name);
}

// Text that gives no colour, whether empty or unknown, falls back to black.
void TstWidgetEmapObject::colours_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QColor>("color");
    QTest::newRow("empty") << QString() << QColor(Qt::black);
    QTest::newRow("default") << QStringLiteral("Black") << QColor(Qt::black);
    QTest::newRow("name") << QStringLiteral("red") << QColor(QStringLiteral("red"));
    QTest::newRow("unknown") << QStringLiteral("no such colour") << QColor(Qt::black);
    // An older client stored the language text of the colour.
    QTest::newRow("language text") << KVLanguage::text(1615) << QColor(QStringLiteral("blue"));
    // Under another language the stored colour name means the same colour.
    QTest::newRow("name under any language") << QStringLiteral("green") << QColor(QStringLiteral("green"));
}

void TstWidgetEmapObject::colours()
{
    QFETCH(QString, stored);
    QFETCH(QColor, color);
    KVEmapObject object;
    object.ColorName = stored;
    Widget_emap_Object widget(&object);
    QCOMPARE(widget.textColor(), color);
}

void TstWidgetEmapObject::alarmOfEachType_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("motion") << int(KVAlarmTypeMotion);
    QTest::newRow("input") << int(KVAlarmTypeInput);
    QTest::newRow("video loss") << int(KVAlarmTypeVideoLoss);
}

void TstWidgetEmapObject::alarmOfEachType()
{
    QFETCH(int, type);
    KVEmapObject object;
    Widget_emap_Object widget(&object);
    // isVisible() is false for a child of a hidden widget, so the label checks below need the
    // widget shown.
    widget.show();
    Model_Alarm alarm(&m_groupDevice, nullptr, type);
    alarm.type = type;
    alarm.time = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
    alarm.stateText = QStringLiteral("begins");
    widget.showAlarm(&alarm);
    QCOMPARE(widget.width(), 100);
    // The type doubles as the label index, so just the label of the raised type may be visible.
    for (int other = 0; other < 3; ++other)
        QCOMPARE(widget.alarmLabel(other)->isVisible(), other == type);
    QLabel* label = widget.alarmLabel(type);
    QVERIFY(!label->pixmap().isNull());
    QVERIFY(label->toolTip().startsWith(QStringLiteral("AlarmTime : 2026-03-04 05:06:07  \n")));
    QVERIFY(label->toolTip().endsWith(QStringLiteral("\nAlarmInfo  : begins")));
    // Hiding the icons narrows the widget but leaves the timer running, unlike clearAlarm, which
    // also stops it.
    widget.hideAlarmIcons();
    QCOMPARE(widget.width(), 60);
    QVERIFY(!label->isVisible());
    QVERIFY(widget.blinkTimer()->isActive());
}

void TstWidgetEmapObject::unknownAlarmTypeWidensAndRestarts()
{
    KVEmapObject object;
    Widget_emap_Object widget(&object);
    // Stops the timer first, so that finding it active later proves showAlarm started it.
    widget.clearAlarm();
    QVERIFY(!widget.blinkTimer()->isActive());
    // Type 5 has no label among 0 to 2: the widget still widens and blinks, but no pixmap is set.
    Model_Alarm alarm(&m_groupDevice, nullptr, 5);
    widget.showAlarm(&alarm);
    QCOMPARE(widget.width(), 100);
    QVERIFY(widget.blinkTimer()->isActive());
    QCOMPARE(widget.blinkTimer()->interval(), Widget_emap_Object::BlinkInterval);
    for (int type = 0; type < 3; ++type)
        QVERIFY(widget.alarmLabel(type)->pixmap().isNull());
}

void TstWidgetEmapObject::clearAlarmStopsAndEmpties()
{
    KVEmapObject object;
    Widget_emap_Object widget(&object);
    widget.show();
    Model_Alarm alarm(&m_groupDevice, nullptr, KVAlarmTypeMotion);
    widget.showAlarm(&alarm);
    widget.clearAlarm();
    QCOMPARE(widget.width(), 60);
    QVERIFY(!widget.blinkTimer()->isActive());
    // Clearing both empties and hides the labels, so no icon is left over from the alarm.
    for (int type = 0; type < 3; ++type) {
        QVERIFY(widget.alarmLabel(type)->pixmap().isNull());
        QVERIFY(!widget.alarmLabel(type)->isVisible());
    }
}

void TstWidgetEmapObject::iconsBlink()
{
    KVEmapObject object;
    Widget_emap_Object widget(&object);
    widget.setBlinkInterval(10);
    Model_Alarm alarm(&m_groupDevice, nullptr, KVAlarmTypeVideoLoss);
    widget.showAlarm(&alarm);
    // Set again after showAlarm, so the short interval holds even if raising the alarm restarts
    // the timer with its default.
    widget.setBlinkInterval(10);
    QLabel* label = widget.alarmLabel(KVAlarmTypeVideoLoss);
    QVERIFY(!label->pixmap().isNull());
    // A blink removes the pixmap and puts it back. QTRY_VERIFY runs the event loop while it waits,
    // which lets the timer fire.
    QTRY_VERIFY(label->pixmap().isNull());
    QTRY_VERIFY(!label->pixmap().isNull());
}

void TstWidgetEmapObject::presses()
{
    KVEmapObject object;
    Widget_emap_Object widget(&object);
    widget.show();
    QSignalSpy press(&widget, &Widget_emap_Object::eMapObjectPress);
    QSignalSpy doublePress(&widget, &Widget_emap_Object::eMapObjectDBPress);
    Model_Alarm alarm(&m_groupDevice, nullptr, KVAlarmTypeMotion);
    widget.showAlarm(&alarm);

    // At x = 70 the press falls in the strip from 60 to 100 that exists only while an alarm is
    // shown.
    QTest::mousePress(&widget, Qt::RightButton, {}, QPoint(70, 10));
    QCOMPARE(press.count(), 0);
    QCOMPARE(widget.width(), 100);

    bool editMode = true;
    // The lambda captures by reference, so changing editMode below alters the widget's answer
    // without setting a new query.
    widget.setEditModeQuery([&editMode] { return editMode; });
    QTest::mousePress(&widget, Qt::LeftButton, {}, QPoint(70, 10));
    QCOMPARE(press.count(), 1);
    // In edit mode a left press is signalled but leaves the alarm blinking. This case must come
    // before the other, which stops the timer.
    QVERIFY(widget.blinkTimer()->isActive());

    editMode = false;
    QTest::mousePress(&widget, Qt::LeftButton, {}, QPoint(70, 10));
    QCOMPARE(press.count(), 2);
    QVERIFY(!widget.blinkTimer()->isActive());

    // Aimed inside the 60 wide part, which is there with or without an alarm.
    QTest::mouseDClick(&widget, Qt::LeftButton, {}, QPoint(30, 50));
    QCOMPARE(doublePress.count(), 1);
}

void TstWidgetEmapObject::screenshot()
{
    QWidget window;
    window.resize(260, 80);
    window.setStyleSheet(QStringLiteral("background: #f4f4f0;"));
    KVEmapObject channel;
    channel.Type = KVEmapObject::Channel;
    channel.Name = QStringLiteral("Entrance");
    channel.ColorName = QStringLiteral("red");
    KVEmapObject region;
    region.Type = KVEmapObject::HotRegion;
    // Eleven characters, so by the naming rule it is drawn as "Gate'...".
    region.Name = QStringLiteral("Gate's hall");
    region.ColorName = QStringLiteral("blue");
    auto* first = new Widget_emap_Object(&channel, &window);
    first->move(10, 10);
    auto* second = new Widget_emap_Object(&region, &window);
    // The first object, widened to 100, ends at x = 110, so its icons stay clear of this one.
    second->move(130, 10);
    second->select();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Raised just before the picture is taken, so the icons are in their shown half of a blink.
    Model_Alarm motion(&m_groupDevice, nullptr, KVAlarmTypeMotion);
    Model_Alarm loss(&m_groupDevice, nullptr, KVAlarmTypeVideoLoss);
    first->showAlarm(&motion);
    // A second alarm adds its icon without replacing the first, and the width stays 100.
    first->showAlarm(&loss);
    const QImage picture = window.grab().toImage();
    const QColor background(QStringLiteral("#f4f4f0"));
    // Each name under its icon, in the object's colour.
    QVERIFY(holdsColour(picture, QRect(first->pos() + QPoint(0, 40), QSize(60, 20)), Qt::red));
    QVERIFY(!holdsColour(picture, QRect(first->pos() + QPoint(0, 40), QSize(60, 20)), Qt::blue));
    QVERIFY(holdsColour(picture, QRect(second->pos() + QPoint(0, 40), QSize(60, 20)), Qt::blue));
    // The selected object has its corner marks, the other none.
    QCOMPARE(picture.pixelColor(second->pos() + QPoint(10, 0)), QColor(Qt::blue));
    QCOMPARE(picture.pixelColor(first->pos() + QPoint(10, 0)), background);
    // The motion and video loss icons beside the first object, no input icon between them.
    QCOMPARE(first->width(), 100);
    // The icon slots are 20 by 20, stacked from x = 60: motion at the top, input in the middle,
    // video loss at the bottom.
    QVERIFY(drawnIn(picture, QRect(first->pos() + QPoint(60, 0), QSize(20, 20))));
    QVERIFY(!drawnIn(picture, QRect(first->pos() + QPoint(60, 20), QSize(20, 20))));
    QVERIFY(drawnIn(picture, QRect(first->pos() + QPoint(60, 40), QSize(20, 20))));
    QCOMPARE(second->width(), 60);
    QVERIFY(KvTest::saveShot(picture, QStringLiteral("h11-emap-objects.png")));
}

// The moc output is included below because the Q_OBJECT class is declared in a source file, not a
// header.
QTEST_MAIN(TstWidgetEmapObject)
#include "tst_widget_emap_object.moc"
