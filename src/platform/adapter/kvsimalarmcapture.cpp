#include "kvsimalarmcapture.h"

#include "kvadaptercore.h"
#include "kvadapterlogging.h"
#include "kvlivepreview.h"

#include <QFile>
#include <QImage>

#include <memory>

int kvSimCaptureDeviceChannel(KVAdapterHandle connection, int channel, const QString& path)
{
    if (path.isEmpty())
        return KVAdapterFailure;
    KVAdapterCore& core = KVAdapterCore::instance();
    // The same checks as a preview: a logged-in connection, a recorder that is up, a channel it
    // has and the account may see.
    KVLivePreview::Setup setup;
    if (!core.openStream(connection, channel, false, &setup.source))
        return KVAdapterFailure;
    setup.connection = connection;
    setup.channel = channel;
    // A stream of its own that never runs: the picture is the one a preview would show now,
    // drawn here without a render thread to start and join.
    const QImage picture = KVLivePreview(setup).stillPicture();
    core.closeStream(setup.source.handle);
    if (picture.isNull()) {
        qCDebug(lcAdapter) << "alarm capture of channel" << channel << "refused: no picture";
        return KVAdapterFailure;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return KVAdapterFailure;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const bool written = picture.save(&file, "JPG", 90);
    file.close();
    if (!written) {
        file.remove();
        return KVAdapterFailure;
    }
    return KVAdapterSuccess;
}
