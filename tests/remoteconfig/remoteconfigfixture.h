#pragma once

// Shared set-up of the remote configuration tests: a client with the English texts, the
// stand-in with a small fleet, devices logged in to it, and scripted pages.

#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/kvdevice.h"
#include "kvtestsupport.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"
#include "remoteconfig/frame/paramdlg.h"
#include "remoteconfig/frame/paramtracking.h"
#include "users/kvuser.h"
#include "widgets/model_msghelper.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <memory>

namespace RemoteConfigTest {

inline const QByteArray Fleet = R"({"recorders": [
  {"id": "dvr", "profile": "older", "channels": 4, "address": "10.5.0.1", "port": 9000, "disks": 2,
   "accounts": [{"user": "admin", "password": "Dvr-pass1", "rights": "all"}]},
  {"id": "nvr", "profile": "nvr", "channels": 4, "address": "10.5.0.2", "port": 9000,
   "accounts": [{"user": "admin", "password": "Nvr-pass1", "rights": "all"}]},
  {"id": "newer", "profile": "newer", "channels": 4, "address": "10.5.0.3", "port": 9000,
   "accounts": [{"user": "admin", "password": "New-pass1", "rights": "all"}]},
  {"id": "big", "profile": "nvr", "channels": 64, "address": "10.5.0.4", "port": 9000,
   "accounts": [{"user": "admin", "password": "Big-pass1", "rights": "all"}]},
  {"id": "analytics", "profile": "analytics", "channels": 4, "address": "10.5.0.5", "port": 9000,
   "accounts": [{"user": "admin", "password": "Ana-pass1", "rights": "all"}]}
]})";

inline std::unique_ptr<Model_ServiceLocator> setUpClient()
{
    KvTest::setUpClient();
    Model_ServiceLocator::appSettings()->setCompany(
        QStringLiteral("kelvomar"), QStringLiteral("1.0.0"), false);
    KvTest::freshDatabase();
    Model_MsgHelper::registerService();
    auto locator = std::make_unique<Model_ServiceLocator>();
    locator->createLoginServices();
    KVLanguage::create(QDir(KvTest::programFolder()).filePath(QStringLiteral("Language/ENU.xml")));
    qputenv("QKV_ADAPTER_DATA", QDir(KvTest::homePath()).filePath(QStringLiteral("recorders")).toLocal8Bit());
    QKVAdapterInit();
    KVAdapterControl::setFreedHandlesKept(false); // a handle read after its stop is then reported
    KVAdapterControl::setTiming(1, 20, 80);
    KVDevice::setReconnectDelay(-1);
    return locator;
}

inline void loadFleet()
{
    KVAdapterControl::forgetStoredSettings();
    QString error;
    QVERIFY2(KVAdapterControl::loadFleetJson(Fleet, &error), qPrintable(error));
}

inline QString password(const QString& id)
{
    if (id == QLatin1String("dvr"))
        return QStringLiteral("Dvr-pass1");
    if (id == QLatin1String("nvr"))
        return QStringLiteral("Nvr-pass1");
    if (id == QLatin1String("newer"))
        return QStringLiteral("New-pass1");
    if (id == QLatin1String("analytics"))
        return QStringLiteral("Ana-pass1");
    return QStringLiteral("Big-pass1");
}

inline QString address(const QString& id)
{
    if (id == QLatin1String("dvr"))
        return QStringLiteral("10.5.0.1");
    if (id == QLatin1String("nvr"))
        return QStringLiteral("10.5.0.2");
    if (id == QLatin1String("newer"))
        return QStringLiteral("10.5.0.3");
    if (id == QLatin1String("analytics"))
        return QStringLiteral("10.5.0.5");
    return QStringLiteral("10.5.0.4");
}

// A device logged in to the recorder; null (with a failed check) when the login did not come.
inline std::unique_ptr<KVDevice> connectDevice(const QString& id)
{
    auto device = std::make_unique<KVDevice>();
    device->ID = 1;
    device->Name = id;
    device->Address = address(id);
    device->Port = 9000;
    device->User = QStringLiteral("admin");
    device->Password = password(id);
    device->openConnection();
    if (!QTest::qWaitFor([&] { return device->status() == DEV_LOGIN; }, 5000))
        return nullptr;
    return device;
}

inline void setKind(const QString& id, int kind)
{
    const QByteArray info = KVAdapterControl::deviceInfo(id);
    KVAdapterControl::setDeviceInfoByte(id, 5, quint8((quint8(info.at(5)) & 0xF0) | kind));
}

// A page whose load and save answer what the test says, counting the calls.
class ScriptedPage : public ParamDlg
{
public:
    explicit ScriptedPage(QWidget* parent, const QString& title = QStringLiteral("Scripted"))
        : ParamDlg(parent)
    {
        setObjectName(QStringLiteral("pageWidget"));
        m_pInfoLabel->setText(title + QStringLiteral(": scripted page"));
        edit = new ParamTracking::LineEdit(this, 16);
    }
    int loadParams() override
    {
        ++loads;
        const int result = loadResults.isEmpty() ? 0 : loadResults.takeFirst();
        if (result == 0)
            paramTrackingState().tracking = 1;
        setEnabled(result == 0);
        return result;
    }
    int saveParams() override
    {
        ++saves;
        return saveResults.isEmpty() ? 0 : saveResults.takeFirst();
    }
    bool previewRunning() const override { return previewOn; }
    void startPreview() override { previewOn = true; }
    void stopPreview() override { previewOn = false; }
    void stopRunningTests() override { ++testStops; }
    // What a user edit does: the page learns of it through the posted event.
    void userEdit()
    {
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A);
    }

    ParamTracking::LineEdit* edit = nullptr;
    QList<int> loadResults;
    QList<int> saveResults;
    int loads = 0;
    int saves = 0;
    int testStops = 0;
    bool previewOn = false;
};

// The operator picks entry index of list: the list selects it and says it was activated, also
// when it showed that entry already.
inline void pickEntry(QComboBox* list, int index)
{
    list->setCurrentIndex(index);
    Q_EMIT list->activated(index);
}

// The operator turns a switch on with a click (a switch already on is left).
inline void clickOn(QAbstractButton* box)
{
    if (!box->isChecked())
        box->click();
}

// The operator clicks a checkable group's box until it shows on.
inline void clickGroup(QGroupBox* group, bool on)
{
    if (group->isChecked() == on)
        return;
    group->setChecked(on);
    Q_EMIT group->clicked(on);
}

// The operator replaces what edit shows with text (cut at the edit's length limit) and the edit
// says it was edited, also when the text is the one it showed.
inline void typeText(QLineEdit* edit, const QString& text)
{
    edit->setText(text);
    Q_EMIT edit->textEdited(edit->text());
}

// The operator moves slider to value with the keyboard, a step at a time.
inline void slideTo(QAbstractSlider* slider, int value)
{
    value = qBound(slider->minimum(), value, slider->maximum());
    while (slider->value() < value)
        slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    while (slider->value() > value)
        slider->triggerAction(QAbstractSlider::SliderSingleStepSub);
}

} // namespace RemoteConfigTest
