#pragma once

#include "platform/adapter/qkvadapterrecords.h"
#include "widgets/kvdigitalzoom.h"

class QEvent;
class QPainter;
class QWidget;

// The digital zoom of a stream the local player shows on a surface: what the player dialog and
// the local playback tiles do alike. The caller keeps the zoom state, the on/off flag and the
// draw callback; these functions talk to the library and the surface.
namespace KvLocalZoom {

// Registers the draw callback and shows the zoom cursor; false when the library refused.
bool start(KVAdapterHandle handle, int port, QWidget* surface, KVDrawCallback callback, void* user);
// Unregisters the callback (waiting for one in flight), shows the whole picture again, takes the
// zoom cursor off and ends any drag.
void stop(KVAdapterHandle handle, int port, QWidget* surface, void* user, const ViewAreaRect& whole,
    KvDigitalZoom* zoom);
// Draw callback body: the band being dragged, dashed and white.
void drawDraggedBand(QPainter* dc, const KvDigitalZoom& zoom);
// Feeds the surface's mouse to the zoom; on release the chosen band (or the whole picture after
// a click) is sent to the library. The event is only watched, never taken.
void followMouse(QEvent* event, KVAdapterHandle handle, int port, QWidget* surface, KvDigitalZoom* zoom);

} // namespace KvLocalZoom
