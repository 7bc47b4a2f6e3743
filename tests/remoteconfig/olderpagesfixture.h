#pragma once

// Shared set-up of the older recorders' schedule, recording-parameter and privacy page tests:
// a dialog opened on a page of a recorder of the fixture's fleet, and the recorder's records
// seeded and read back through the stand-in.

#include "remoteconfigfixture.h"

#include "remoteconfig/frame/remoteconfigdialogbase.h"
#include "remoteconfig/frame/remotesetwidget.h"

#include <QPushButton>

#include <cstring>
#include <functional>

namespace OlderPagesTest {

// Every per-channel record of a parameter as the recorder holds it.
inline QList<QByteArray> storedItems(const QString& id, int paramId, int channels)
{
    QList<QByteArray> items;
    for (int channel = 0; channel < channels; ++channel)
        items.append(KVAdapterControl::storedParameter(id, paramId, channel));
    return items;
}

// Sets the records through the library, as a client would.
inline int setItems(
    KVAdapterHandle handle, int paramId, const QByteArray& header, const QList<QByteArray>& items)
{
    QByteArray joined;
    for (const QByteArray& item : items)
        joined.append(item);
    ParamSetRequest request;
    std::memset(&request, 0, sizeof(request));
    request.paramId = paramId;
    request.header = header.isEmpty() ? nullptr : header.constData();
    request.items = joined.constData();
    request.itemCount = int(items.size());
    return QKVAdapterSetParam(handle, &request);
}

inline void putU32(QByteArray& record, int offset, quint32 value)
{
    std::memcpy(record.data() + offset, &value, 4);
}

inline quint32 u32At(const QByteArray& record, int offset)
{
    quint32 value = 0;
    std::memcpy(&value, record.constData() + offset, 4);
    return value;
}

inline qint32 i32At(const QByteArray& record, int offset)
{
    return qint32(u32At(record, offset));
}

// The dialog of one device, opened on one page.
struct OpenDialog
{
    std::unique_ptr<KVDevice> device;
    std::unique_ptr<RemoteConfigDialogBase> dialog;
    // What must hold of the logged-in device before the dialog opens (a status table, say).
    std::function<bool(KVDevice*)> ready;

    RemoteSetWidget* frame() const { return dialog ? dialog->body() : nullptr; }

    template <class Page> Page* open(const QString& id, int index)
    {
        device = RemoteConfigTest::connectDevice(id);
        if (!device)
            return nullptr;
        if (ready && !QTest::qWaitFor([this] { return ready(device.get()); }, 5000))
            return nullptr;
        dialog = std::make_unique<RemoteConfigDialogBase>(device.get());
        frame()->setConfirmInterval(5);
        if (!frame()->pageButton(index))
            return nullptr;
        frame()->pageButton(index)->click();
        return qobject_cast<Page*>(frame()->page(index));
    }

    void close()
    {
        if (dialog)
            dialog->body()->stopPreview();
        dialog.reset();
        if (device)
            device->closeConnection(true);
        device.reset();
        ready = nullptr;
    }
};

} // namespace OlderPagesTest
