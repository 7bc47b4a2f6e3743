#pragma once

#include "platform/adapter/qkvadapterrecords.h"
#include "widgets/kvdigitalzoom.h"

#include <Qt>

class QEvent;
class QPainter;
class QWidget;

// The digital zoom of a stream that the library shows on a surface: the steps the live tile, the
// remote and local playback tiles and the local player dialog take alike. The caller keeps the
// zoom state, the on/off flag and the draw callback; these functions talk to the library and the
// surface. What a release chooses differs between the callers, so each of them ends a drag itself
// (with showBand, or with followMouse that does it for the local players).
namespace KvTileZoom {

// Registers the draw callback and shows the zoom cursor; false when the library refused.
bool start(KVAdapterHandle handle, int port, QWidget* surface, KVDrawCallback callback, void* user);
// Registers the callback that drew before the zoom (none by default) in place of the zoom's,
// waiting for one in flight, shows the whole picture again, takes the zoom cursor off, ends any
// drag and forgets the view.
void stop(KVAdapterHandle handle, int port, QWidget* surface, void* user, const ViewAreaRect& whole,
    KvDigitalZoom* zoom, KVDrawCallback restored = nullptr);
// A press starts a drag; a move that changes the band has the library draw the picture again at
// once, with the band. False for any other event; the event is only watched, never taken.
bool followDrag(QEvent* event, KVAdapterHandle handle, int port, QWidget* surface, KvDigitalZoom* zoom);
// Shows the band chosen at a release, in surface pixels; the null band shows the whole picture.
void showBand(KVAdapterHandle handle, int port, QWidget* surface, const KvDigitalZoom::Rect& band);
// Draw callback body: the band as a white rectangle one pixel wide, without a brush.
void drawBand(QPainter* dc, const KvDigitalZoom::Rect& band, Qt::PenStyle style);
// Draw callback body of the playback tiles and the player: the band being dragged, dashed.
void drawDraggedBand(QPainter* dc, const KvDigitalZoom& zoom);
// The local players' whole mouse handling: followDrag, and at the release of a drag the chosen
// band (or the whole picture after a click).
void followMouse(QEvent* event, KVAdapterHandle handle, int port, QWidget* surface, KvDigitalZoom* zoom);

} // namespace KvTileZoom
