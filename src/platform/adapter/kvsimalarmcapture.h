#pragma once

#include "qkvosadapter.h"

#include <QString>

// The device-channel form of a capture (source 0): the recorder itself takes the channel's
// picture, whether or not the client shows that channel. The picture is a JPEG written at
// exactly the path given, whatever its suffix. Fails (KVAdapterFailure) without writing when
// the connection is not logged in, the recorder is down, the channel does not exist or sends
// no picture, or the path cannot be written.
int kvSimCaptureDeviceChannel(KVAdapterHandle connection, int channel, const QString& path);
