#pragma once

#include "qkvadapterglobal.h"

// The record notice of a hidden preview (event 1012): the library tells the preview's receiver
// that the preview's record file ended, carrying the preview's handle as the event's object.
// Posted to the receiver's thread; false when no preview runs on that port or it has no
// receiver.
bool kvSimPostRecordNotice(int port);
// The same notice carrying any handle (an unknown or null one), to the receiver of the preview
// on that port.
bool kvSimPostRecordNoticeWithHandle(int port, KVAdapterHandle handle);
