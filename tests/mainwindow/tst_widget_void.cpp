/*
 * Checks a volume popup made of a sound button and a slider, along with the two signals through
 * which it reports changes. The button flips soundOn, enables or disables the slider and emits
 * audioSetSignal; dragging the handle stores the volume and emits currentValueChanged. Moving the
 * slider by key or groove click changes its value but neither the stored volume nor the
 * listener's. Button icons are compared as pixels with the named icon files, which initTestCase()
 * first proves to load and to differ.
 */
#include "common/kvappinfo.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "mainwindow/widget_void.h"

#include "kvtestsupport.h"

#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

namespace {

// QIcon has no equality operator, so icons are rendered at one fixed size and compared as images.
QImage iconImage(const QIcon& icon)
{
    return icon.pixmap(QSize(16, 16)).toImage();
}

QImage namedIcon(const char* name)
{
    return iconImage(QIcon(Model_ServiceLocator::iconPath(QLatin1String(name))));
}

} // namespace

class tst_WidgetVoid : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void startsWithSoundOnAtHalfVolume();
    void buttonTogglesSound();
    void draggingReportsVolume_data();
    void draggingReportsVolume();
    void keysAndGrooveClicksReportNothing_data();
    void keysAndGrooveClicksReportNothing();
    void screenshot();
};

void tst_WidgetVoid::initTestCase()
{
    KVAppInfo::fillFromExecutable(QCoreApplication::applicationFilePath());
    KVLanguage::create(KvTest::programFolder() + QStringLiteral("/Language/ENU.xml"));
    QVERIFY(KvTest::setUpClient());
    QVERIFY(!namedIcon("playback-sound_on").isNull());
    // If both names gave the same picture, the later checks could not tell sound on from sound
    // off.
    QVERIFY(namedIcon("playback-sound_on") != namedIcon("playback-sound_off"));
}

void tst_WidgetVoid::startsWithSoundOnAtHalfVolume()
{
    QWidget page;
    widget_void popup(&page);
    QVERIFY(popup.soundOn);
    QCOMPARE(popup.volume, 50);
    QCOMPARE(popup.voiceSlider()->value(), 50);
    QCOMPARE(popup.voiceSlider()->minimum(), 0);
    QCOMPARE(popup.voiceSlider()->maximum(), 99);
    QVERIFY(popup.voiceSlider()->isEnabled());
    // Popup shares its Window bit with other window types, so the type bits are masked out and
    // compared as a whole.
    QCOMPARE(popup.windowFlags() & Qt::WindowType_Mask, Qt::Popup);
    QCOMPARE(popup.objectName(), QStringLiteral("widget_void"));
    QCOMPARE(popup.size(), QSize(25, 165));
    QCOMPARE(popup.maximumSize(), QSize(25, 200));
    QCOMPARE(iconImage(popup.audioButton()->icon()), namedIcon("playback-sound_on"));
    QVERIFY(popup.audioButton()->text().isEmpty());
}

void tst_WidgetVoid::buttonTogglesSound()
{
    widget_void popup;
    QSignalSpy audio(&popup, &widget_void::audioSetSignal);

    // The first click mutes.
    popup.audioButton()->click();
    QCOMPARE(audio.count(), 1);
    // takeFirst() empties the spy, which is why the count is 1 again after the second click. The
    // argument is 0 for muted and 1 for sound on.
    QCOMPARE(audio.takeFirst().at(0).toInt(), 0);
    QVERIFY(!popup.soundOn);
    QVERIFY(!popup.voiceSlider()->isEnabled());
    QCOMPARE(iconImage(popup.audioButton()->icon()), namedIcon("playback-sound_off"));

    popup.audioButton()->click();
    QCOMPARE(audio.count(), 1);
    QCOMPARE(audio.takeFirst().at(0).toInt(), 1);
    QVERIFY(popup.soundOn);
    QVERIFY(popup.voiceSlider()->isEnabled());
    QCOMPARE(iconImage(popup.audioButton()->icon()), namedIcon("playback-sound_on"));
}

void tst_WidgetVoid::draggingReportsVolume_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("volume");
    // The slider ends at 99 but the volume at 100. The rows fit position * 100 / 99 with the
    // fraction dropped: 99 gives 100, 98 gives 98.98 and so 98, 50 gives 50.5 and so 50.
    QTest::newRow("top") << 99 << 100;
    QTest::newRow("bottom") << 0 << 0;
    QTest::newRow("middle") << 50 << 50;
    QTest::newRow("truncated") << 98 << 98;
    QTest::newRow("low") << 1 << 1;
    QTest::newRow("just under half") << 40 << 40;
}

void tst_WidgetVoid::draggingReportsVolume()
{
    QFETCH(int, position);
    QFETCH(int, volume);
    widget_void popup;
    // Start elsewhere, so that the move always changes the handle's position.
    popup.voiceSlider()->setValue(position == 10 ? 20 : 10);
    QSignalSpy changed(&popup, &widget_void::currentValueChanged);

    // A QSlider emits sliderMoved only while it is held down, so the handle is pressed, moved and
    // released as in a drag. The whole gesture must report once.
    popup.voiceSlider()->setSliderDown(true);
    popup.voiceSlider()->setSliderPosition(position);
    popup.voiceSlider()->setSliderDown(false);

    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toInt(), volume);
    QCOMPARE(popup.volume, volume);
}

void tst_WidgetVoid::keysAndGrooveClicksReportNothing_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("grooveClick");
    QTest::newRow("up") << int(Qt::Key_Up) << false;
    QTest::newRow("page down") << int(Qt::Key_PageDown) << false;
    QTest::newRow("end") << int(Qt::Key_End) << false;
    QTest::newRow("groove click") << 0 << true;
}

void tst_WidgetVoid::keysAndGrooveClicksReportNothing()
{
    QFETCH(int, key);
    QFETCH(bool, grooveClick);
    QWidget page;
    page.resize(100, 300);
    widget_void popup(&page);
    // As a child window, so that the test does not depend on a popup grabbing the mouse.
    popup.setWindowFlags(Qt::Widget);
    popup.move(10, 10);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QSignalSpy changed(&popup, &widget_void::currentValueChanged);

    QSlider* slider = popup.voiceSlider();
    const int before = slider->value();
    if (grooveClick) {
        // Near the bottom end of the groove, far from the handle in the middle.
        QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, slider->height() - 3));
    } else {
        slider->setFocus();
        QTest::keyClick(slider, Qt::Key(key));
    }
    // Shows that the input did move the handle; without this, silence from the signal would prove
    // nothing.
    QVERIFY(slider->value() != before);
    // wait() gives a delayed signal 100 ms to arrive and returns false when none does.
    QVERIFY(!changed.wait(100));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(popup.volume, 50);
}

void tst_WidgetVoid::screenshot()
{
    const QString folder = qEnvironmentVariable("KV_SHOTS_DIR");
    if (folder.isEmpty())
        QSKIP("KV_SHOTS_DIR names the folder to write into");
    QFile styleSheet(QStringLiteral(":/qss/res/gray1/Kelvomar_gray1.qss"));
    QVERIFY(styleSheet.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(QString::fromUtf8(styleSheet.readAll()));
    widget_void popup;
    popup.setWindowFlags(Qt::Window);
    popup.show();
    QVERIFY(QTest::qWaitForWindowExposed(&popup));
    // Enlarged: the popup is only 25 px wide.
    const auto save = [&](const char* name) {
        const QImage image = popup.grab().toImage();
        // Scaling by 4 turns a 25 x 165 grab into 100 x 660.
        return image.scaled(image.size() * 4).save(QDir(folder).filePath(QLatin1String(name)));
    };
    QVERIFY(save("h10-volume-on.png"));
    popup.audioButton()->click();
    QVERIFY(save("h10-volume-off.png"));
    // The style sheet applies to the whole application, so it is taken off again.
    qApp->setStyleSheet(QString());
}

QTEST_MAIN(tst_WidgetVoid)
#include "tst_widget_void.moc"
