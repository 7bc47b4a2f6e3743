#pragma once

#include <QSizeF>
#include <QString>
#include <QTransform>

// The pan-tilt-zoom heads of the simulated cameras, one per recorder channel, steered by
// QKVAdapterPTZControl. A head turns while a move or lens command runs (from its start to its
// stop), sweeps left and right while it scans, visits its presets in turn while it cruises and
// jumps to a preset when called. Thread-safe.

// Where a head looks: pan and tilt from -1 to 1 (one picture width or height either way from
// the start; tilt is positive upwards), zoom from 1 to 4.
struct KVSimPtzPosition
{
    double pan = 0;
    double tilt = 0;
    double zoom = 1;
    bool moving = false; // a move or lens command runs
    bool scanning = false;
    bool cruising = false;
};

KVSimPtzPosition kvSimPtzPosition(const QString& recorderId, int channel);
// How the camera's scene lies in a picture of the given size for the head's position now: the
// identity for a head that never moved.
QTransform kvSimPtzSceneTransform(const QString& recorderId, int channel, const QSizeF& picture);
// The presets stored on a head, by number (1 to 255).
QList<int> kvSimPtzPresets(const QString& recorderId, int channel);
// Every head back at its start, without presets.
void kvSimPtzForget();
