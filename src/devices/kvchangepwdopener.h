#pragma once

#include <QList>

class KVDevice;

// The rule every place that opens a device for the user follows (remote configuration, live
// view, record search, a device or group dropped onto video tiles): a device that still has
// its factory-default password is not opened; the insecure-password dialog runs instead, and
// after a change the recorder accepted the device takes the new password and reconnects.
// GUI thread only; the dialog runs modally.
class KVChangePwdOpener
{
public:
    // Texts of one opener: the dialog's title, the note after a change, the note otherwise.
    struct Texts
    {
        int title = 0;
        int success = 0;
        int failure = 0;
    };
    static constexpr Texts DeviceCardTexts { 978, 979, 980 };
    static constexpr Texts LiveViewTexts { 1033, 1034, 1035 };
    static constexpr Texts VideoScreenTexts { 570, 571, 572 };
    static constexpr Texts RemotePlaybackTexts { 1101, 1102, 1103 };

    // Whether the device waits for a new password before it may be opened.
    static bool needsNewPassword(const KVDevice* device);

    // Call before opening the device. True: go on. False: the device waits for a new password;
    // the dialog has run instead (and the caller must not carry out its operation for this
    // device now: after a change the device reconnects with the new password first).
    static bool clearToOpen(KVDevice* device, const Texts& texts);

    // For a request over several devices (a dropped group): asks each waiting device once, in
    // order, and returns the devices that may be opened now, in their order, each once.
    static QList<KVDevice*> clearToOpen(const QList<KVDevice*>& devices, const Texts& texts);
};
