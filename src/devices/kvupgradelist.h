#pragma once

#include <functional>

class KVDevice;

// The list of recorders that offer new firmware, with their upgrade progress: one dialog per
// process, made on first use. The remote-configuration area implements it and installs how the
// dialog is reached; until then firmware notices go nowhere.
class KVUpgradeList
{
public:
    // create: make the dialog when it does not exist yet. Returns null when it does not exist
    // and create is false.
    using Provider = std::function<KVUpgradeList*(bool create)>;

    virtual ~KVUpgradeList() = default;

    static void setProvider(Provider provider) { s_provider = std::move(provider); }
    static KVUpgradeList* list(bool create) { return s_provider ? s_provider(create) : nullptr; }

    // Adds a row unless the device is listed already; shows the dialog once the main window is
    // shown.
    virtual void addDevice(KVDevice* device) = 0;
    // Sends the upgrade command to every ticked device.
    virtual void startUpgradeNow() = 0;
    // remove: the device leaves the list; otherwise state 1 shows the percent, 0 and 2 "done"
    // and anything else "failed".
    virtual void updateProgress(KVDevice* device, int state, int percent, bool remove) = 0;

private:
    static inline Provider s_provider;
};
