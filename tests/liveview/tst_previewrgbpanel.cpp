/*
 * Checks a panel of four sliders, each paired with a spin box, by finding the widgets by object
 * name and counting the panel's two signals with spies. The tests of values, buttons and the range
 * field need no device. The last one logs in to two recorders that the adapter takes from a JSON
 * text, gives the panel a video frame and moves that frame from one recorder's channel to the
 * other's to follow the maxima. The adapter, database and services are set up once for all tests.
 */
#include "kvtestsupport.h"

#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/devmsgdistributor.h"
#include "devices/kvdevice.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "liveview/previewrgbpanel.h"
#include "liveview/previewvideoframe.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"
#include "widgets/model_msghelper.h"

#include <QDir>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <memory>

// The colour panel: what emits its requests and what does not, and the ranges its tile's
// device asks for.

using namespace KVAdapterControl;

namespace {

// The addresses, ports and accounts must match what rangesFollowTheTilesDevice passes to
// placeDevice, or its wait for the login would time out.
const QByteArray kFleet = R"({"recorders": [
  {"id": "dvr", "name": "Yard DVR", "profile": "older", "channels": 2, "address": "10.4.0.1", "port": 9000,
   "accounts": [{"user": "admin", "password": "Dvr-pass1", "rights": "all"}]},
  {"id": "nvr", "name": "Hall NVR", "profile": "nvr", "channels": 2, "address": "10.4.0.2", "port": 9000,
   "accounts": [{"user": "admin", "password": "Nvr-pass1", "rights": "all"}]}
]})";

// In slider order, so entry i is the partner of slider i. The lookup matches the spelling exactly,
// including the lower-case "b" in the last name.
const char* const kSpinBoxes[]
    = { "mColorSpinBox", "mBrightnessSpinBox", "mContrastSpinBox", "mSaturationSpinbox" };

// The four sliders share one object name, so they are told apart only by position: colour,
// brightness, contrast, saturation.
QList<int> sliderValues(const PreviewRgbPanel& panel)
{
    QList<int> values;
    for (const QSlider* slider : panel.findChildren<QSlider*>(QStringLiteral("rgbSlider")))
        values << slider->value();
    return values;
}

QList<int> spinBoxValues(const PreviewRgbPanel& panel)
{
    QList<int> values;
    for (const char* name : kSpinBoxes)
        values << panel.findChild<QSpinBox*>(QLatin1String(name))->value();
    return values;
}

// Gives eight values, the four slider maxima and then those of the spin boxes, so a test can
// compare them with a list of eight equal numbers.
QList<int> maxima(const PreviewRgbPanel& panel)
{
    QList<int> values;
    for (const QSlider* slider : panel.findChildren<QSlider*>(QStringLiteral("rgbSlider")))
        values << slider->maximum();
    for (const char* name : kSpinBoxes)
        values << panel.findChild<QSpinBox*>(QLatin1String(name))->maximum();
    return values;
}

} // namespace

class tst_PreviewRgbPanel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void setValuesNeverEmits();
    void oneSliderStepEmitsOnce_data();
    void oneSliderStepEmitsOnce();
    void typingInASpinBoxMovesItsSlider_data();
    void typingInASpinBoxMovesItsSlider();
    void defaultButtonAsksForReset();
    void rangeField_data();
    void rangeField();
    void rangesFollowTheTilesDevice();

private:
    KVGroupDevice* placeDevice(const char* id, const char* address, const char* password);

    std::unique_ptr<Model_ServiceLocator> m_locator;
};

void tst_PreviewRgbPanel::initTestCase()
{
    QVERIFY(KvTest::setUpClient());
    QString databaseError;
    QVERIFY2(KvTest::freshDatabase(&databaseError), qPrintable(databaseError));
    KVLanguage::create(QDir(KvTest::programFolder()).absoluteFilePath(QStringLiteral("Language/ENU.xml")));
    // Proves that the language file was loaded. defaultButtonAsksForReset finds its button by a
    // text from it.
    QVERIFY(!KVLanguage::text(409).isEmpty());
    Model_MsgHelper::registerService();
    DevMsgDistributor::registerService();
    m_locator = std::make_unique<Model_ServiceLocator>();
    m_locator->createLoginServices();
    m_locator->createServices();
    // The data folder is named before the adapter starts.
    qputenv("QKV_ADAPTER_DATA", QDir(KvTest::homePath()).filePath(QStringLiteral("recorders")).toLocal8Bit());
    QCOMPARE(QKVAdapterInit(), 0);
    KVAdapterControl::setFreedHandlesKept(false); // a handle read after its stop is then reported
    setTiming(5, 20, 80);
}

// Undoes the set-up in reverse order: adapter, services, language.
void tst_PreviewRgbPanel::cleanupTestCase()
{
    QKVAdapterRelease();
    m_locator.reset();
    KVLanguage::release();
}

// Builds a device with one placement and one channel and starts connecting. The login completes
// later, so callers have to wait for it, and they must delete both the placement and the device.
KVGroupDevice* tst_PreviewRgbPanel::placeDevice(const char* id, const char* address, const char* password)
{
    auto* device = new KVDevice;
    device->ID = 1;
    device->Name = QString::fromLatin1(id);
    device->Address = QString::fromLatin1(address);
    device->Port = 9000;
    device->User = QStringLiteral("admin");
    device->Password = QString::fromLatin1(password);
    device->ChannelNum = 2;
    auto* groupDevice = new KVGroupDevice(device, 0, nullptr);
    groupDevice->ID = 101;
    groupDevice->Name = device->Name;
    auto* channel = new KVGroupChannel(QStringLiteral("CH1"), 0, -1, 0, groupDevice);
    channel->ID = 1000;
    channel->device = device;
    groupDevice->channels() << channel;
    device->openConnection();
    return groupDevice;
}

void tst_PreviewRgbPanel::setValuesNeverEmits()
{
    PreviewRgbPanel panel;
    QSignalSpy refresh(&panel, &PreviewRgbPanel::refreshRgbRequest);
    QSignalSpy reset(&panel, &PreviewRgbPanel::resetRgbRequest);
    // Four different numbers, so that two swapped controls would show. The largest, 63, is also
    // the maximum of a new panel, so nothing is cut off.
    panel.setValues(1, 22, 33, 63);
    QCOMPARE(sliderValues(panel), QList<int>({ 1, 22, 33, 63 }));
    QCOMPARE(spinBoxValues(panel), QList<int>({ 1, 22, 33, 63 }));
    unsigned char c = 0, b = 0, k = 0, s = 0;
    panel.values(&c, &b, &k, &s);
    QCOMPARE(QList<int>({ c, b, k, s }), QList<int>({ 1, 22, 33, 63 }));
    QCOMPARE(refresh.count(), 0);
    QCOMPARE(reset.count(), 0);
}

void tst_PreviewRgbPanel::oneSliderStepEmitsOnce_data()
{
    QTest::addColumn<int>("index");
    QTest::newRow("colour") << 0;
    QTest::newRow("brightness") << 1;
    QTest::newRow("contrast") << 2;
    QTest::newRow("saturation") << 3;
}

void tst_PreviewRgbPanel::oneSliderStepEmitsOnce()
{
    QFETCH(int, index);
    PreviewRgbPanel panel;
    panel.setValues(10, 10, 10, 10);
    QSignalSpy refresh(&panel, &PreviewRgbPanel::refreshRgbRequest);
    QSlider* slider = panel.findChildren<QSlider*>(QStringLiteral("rgbSlider")).at(index);
    // Acts like a user's step, from 10 to 11. The spin box follows the slider, but this echo must
    // not send a second request.
    slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(refresh.count(), 1);
    QList<int> expected { 10, 10, 10, 10 };
    expected[index] = 11;
    QCOMPARE(spinBoxValues(panel), expected);
    unsigned char values[4] = {};
    panel.values(&values[0], &values[1], &values[2], &values[3]);
    QCOMPARE(int(values[index]), 11);
}

void tst_PreviewRgbPanel::typingInASpinBoxMovesItsSlider_data()
{
    // The same four rows serve both directions, slider to spin box and back.
    oneSliderStepEmitsOnce_data();
}

void tst_PreviewRgbPanel::typingInASpinBoxMovesItsSlider()
{
    QFETCH(int, index);
    PreviewRgbPanel panel;
    panel.show();
    QSignalSpy refresh(&panel, &PreviewRgbPanel::refreshRgbRequest);
    auto* spinBox = panel.findChild<QSpinBox*>(QLatin1String(kSpinBoxes[index]));
    spinBox->setFocus();
    // Selecting the old text makes the first key replace it instead of adding to it.
    spinBox->selectAll();
    QTest::keyClicks(spinBox, QStringLiteral("42"));
    // Enter confirms a value already taken over while typing, so it must not add a request to the
    // two counted below.
    QTest::keyClick(spinBox, Qt::Key_Enter);
    QCOMPARE(panel.findChildren<QSlider*>(QStringLiteral("rgbSlider")).at(index)->value(), 42);
    // "4" then "42": one request per change.
    QCOMPARE(refresh.count(), 2);
}

void tst_PreviewRgbPanel::defaultButtonAsksForReset()
{
    PreviewRgbPanel panel;
    QSignalSpy refresh(&panel, &PreviewRgbPanel::refreshRgbRequest);
    QSignalSpy reset(&panel, &PreviewRgbPanel::resetRgbRequest);
    const QList<QPushButton*> buttons = panel.findChildren<QPushButton*>(QStringLiteral("pushbutton"));
    // Exactly two buttons: the one with text 413 is clicked, and the other has to be hidden. Had
    // neither matched, the reset count below would be 0.
    QCOMPARE(buttons.size(), 2);
    for (QPushButton* button : buttons) {
        if (button->text() == KVLanguage::text(413))
            button->click();
        else
            QVERIFY(button->isHidden()); // Apply: every slider step already sends
    }
    QCOMPARE(reset.count(), 1);
    QCOMPARE(refresh.count(), 0);
}

// The field is the four bits from 8 to 11. 0x4B560300 holds 3 there and gives 255, 0x4B560012
// holds 0 and gives 63. Other values such as 2 and 11 give 0, which means the present range is
// kept. 0x1000 sets only bit 12, so its field is 0 and the result 63.
void tst_PreviewRgbPanel::rangeField_data()
{
    QTest::addColumn<quint32>("word");
    QTest::addColumn<int>("maximum");
    QTest::newRow("field 3") << quint32(0x4B560300) << 255;
    QTest::newRow("field 3, model 7") << quint32(0x4B560307) << 255;
    QTest::newRow("field 0") << quint32(0x4B560012) << 63;
    QTest::newRow("field 2 keeps") << quint32(0x4B560200) << 0;
    QTest::newRow("field 11 keeps") << quint32(0x00000B00) << 0;
    QTest::newRow("bit 12 is not the field") << quint32(0x00001000) << 63;
}

void tst_PreviewRgbPanel::rangeField()
{
    QFETCH(quint32, word);
    QFETCH(int, maximum);
    QCOMPARE(PreviewRgbPanel::maximumForRangeField(word), maximum);
}

void tst_PreviewRgbPanel::rangesFollowTheTilesDevice()
{
    QString error;
    QVERIFY2(loadFleetJson(kFleet, &error), qPrintable(error));
    KVGroupDevice* nvr = placeDevice("nvr", "10.4.0.2", "Nvr-pass1");
    KVGroupDevice* dvr = placeDevice("dvr", "10.4.0.1", "Dvr-pass1");
    // Runs after the frame below is gone, which stops its preview.
    const auto removeDevices = qScopeGuard([nvr, dvr] {
        // Connections are closed before anything is deleted, and the placement goes before the
        // device it refers to.
        for (KVGroupDevice* groupDevice : { nvr, dvr }) {
            KVDevice* device = groupDevice->device();
            device->closeConnection(true);
            delete groupDevice;
            delete device;
        }
    });
    QTRY_COMPARE(nvr->deviceStatus(), int(DEV_LOGIN));
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));

    PreviewRgbPanel panel;
    QSignalSpy refresh(&panel, &PreviewRgbPanel::refreshRgbRequest);
    // Without a tile nothing is asked.
    panel.adjustRanges();
    // 63 is what a new panel starts with, so this shows that the call changed nothing.
    QCOMPARE(maxima(panel), QList<int>(8, 63));

    PreviewVideoFrame frame;
    frame.resize(320, 240);
    frame.setChannel(nvr->channels().at(0));
    panel.setVideoFrame(&frame);
    // All four values fit both ranges, 63 and 255. A change of range therefore never has to cut
    // one, and the refresh count at the end can stay at 0.
    panel.setValues(60, 61, 62, 63);
    panel.adjustRanges();
    QCOMPARE(maxima(panel), QList<int>(8, 255));
    QCOMPARE(sliderValues(panel), QList<int>({ 60, 61, 62, 63 }));

    // A range field of 2 keeps what the last device set.
    QVERIFY(setDeviceInfoByte(QStringLiteral("dvr"), 5, 2));
    frame.setChannel(dvr->channels().at(0));
    panel.adjustRanges();
    QCOMPARE(maxima(panel), QList<int>(8, 255));

    // A failed query keeps them as well.
    QVERIFY(setDeviceInfoByte(QStringLiteral("dvr"), 5, 0));
    failNextCall(QStringLiteral("QKVAdapterGetDevInfo"));
    panel.adjustRanges();
    QCOMPARE(maxima(panel), QList<int>(8, 255));

    // The failure applied to one call only. The same device is asked again, answers, and the range
    // drops to 63.
    panel.adjustRanges();
    QCOMPARE(maxima(panel), QList<int>(8, 63));
    QCOMPARE(refresh.count(), 0);
}

QTEST_MAIN(tst_PreviewRgbPanel)
#include "tst_previewrgbpanel.moc"
