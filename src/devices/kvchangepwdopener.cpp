#include "devices/kvchangepwdopener.h"

#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/kvdevice.h"
#include "devices/kvdevicesmodel.h"
#include "devices/widget_changepwd.h"
#include "widgets/dialog_base.h"
#include "widgets/model_msghelper.h"

#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>
#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcDevices)

namespace {

void showNote(int text)
{
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showMessage(KVLanguage::text(text));
}

// Runs the dialog on the device and applies an accepted change.
void askNewPassword(KVDevice* device, const KVChangePwdOpener::Texts& texts)
{
    qCDebug(lcDevices) << "RemoteCfg:ChangePwd";
    const QPointer<KVDevice> target(device);
    auto* body = new Widget_ChangePwd(device);
    std::unique_ptr<KVDevice> changed;
    {
        Dialog_Base shell(body, KVLanguage::text(texts.title), nullptr);
        shell.raise();
        shell.activateWindow();
        body->focusPasswordEdit();
        if (shell.exec() == Accept && shell.m_pResult)
            changed.reset(qobject_cast<KVDevice*>(shell.m_pResult));
    }
    if (!changed) {
        showNote(texts.failure);
        return;
    }
    showNote(texts.success);
    // The device may have been removed while the dialog was open: the copy then goes nowhere.
    KVDevicesModel* devices = Model_ServiceLocator::devicesModel();
    if (target && devices)
        devices->modifyDevice(changed.get());
}

} // namespace

bool KVChangePwdOpener::needsNewPassword(const KVDevice* device)
{
    return device && device->passwordState == Widget_ChangePwd::PasswordNeeded;
}

bool KVChangePwdOpener::clearToOpen(KVDevice* device, const Texts& texts)
{
    if (!needsNewPassword(device))
        return true;
    askNewPassword(device, texts);
    return false;
}

QList<KVDevice*> KVChangePwdOpener::clearToOpen(const QList<KVDevice*>& devices, const Texts& texts)
{
    QList<KVDevice*> ready;
    QList<const KVDevice*> seen;
    // Guarded: a device may go away while an earlier device's dialog runs.
    QList<QPointer<KVDevice>> pending;
    for (KVDevice* device : devices)
        pending.append(device);
    for (const QPointer<KVDevice>& device : std::as_const(pending)) {
        if (!device || seen.contains(device.data()))
            continue;
        seen.append(device.data());
        if (clearToOpen(device.data(), texts))
            ready.append(device.data());
    }
    // Devices already cleared may have gone while a later dialog ran.
    ready.removeIf([&pending](KVDevice* device) {
        return std::none_of(pending.cbegin(), pending.cend(),
            [device](const QPointer<KVDevice>& p) { return p.data() == device; });
    });
    return ready;
}
