#pragma once

#include "kvsimrecorder.h"

#include <QByteArray>
#include <QColor>
#include <QPointF>
#include <QString>

// The on-screen text (573, 76 bytes per channel) and the camera image settings (587 per channel
// on recorders with a channel status table, 583 one record elsewhere; 104 bytes) of the simulated
// recorders. Until a client sets them a channel's picture looks as it always did; once set, the
// picture shows the channel name and the clock where and how the record asks, mirrored or turned
// as the flips say and tinted by the manual colour gains.
namespace KVSimImage {

constexpr int IdOsd = 573;
constexpr int IdDeviceImage = 583;
constexpr int IdChannelImage = 587;
constexpr int OsdSize = 76;
constexpr int ImageSize = 104;
constexpr int IdColour = 508;
constexpr int ColourSize = 16;
constexpr int NarrowColourMaximum = 63;
constexpr int WideColourMaximum = 255;
// The colour value that leaves the camera's own picture: the middle of the range.
constexpr int neutralColourOf(int colourMaximum)
{
    return (colourMaximum + 1) / 2;
}
constexpr int NeutralColour = neutralColourOf(NarrowColourMaximum);
// Positions travel in this frame, whatever the stream's size.
constexpr double FrameWidth = 704.0;
constexpr double FrameHeight = 576.0;

bool serves(int id);

// The record a channel (item) or the recorder (583, the header) has before the client sets one.
QByteArray defaultRecord(const KVSimRecorder& recorder, int id, int item);

// What a channel's picture shows of these settings.
struct Look
{
    bool osdSet = false; // a 573 record was set: name and clock follow it
    bool showName = true;
    bool showTime = true;
    QString name;
    QPointF nameAt; // 704 x 576 frame
    QPointF timeAt;
    QString timeFormat; // a QDateTime format
    bool mirror = false; // lens flip: left and right swapped
    bool turn = false; // angle flip: upside down
    QColor tint; // invalid: none
    // The colour settings (508): hue, brightness, contrast and saturation, from 0 to the
    // recorder's maximum (63, or 255 where its information says so); the middle is the camera's
    // own picture.
    int colourMaximum = NarrowColourMaximum;
    int hue = NeutralColour;
    int brightness = NeutralColour;
    int contrast = NeutralColour;
    int saturation = NeutralColour;
    int colourMiddle() const { return neutralColourOf(colourMaximum); }
    bool colourAdjusted() const
    {
        const int middle = colourMiddle();
        return hue != middle || brightness != middle || contrast != middle || saturation != middle;
    }
};

// The top of the recorder's colour range: 255 where its information says so, else 63.
int colourMaximumOf(const KVSimRecorder& recorder);

// The look from the records as set (records absent or of another size count as not set).
// A colour record is read in the range up to colourMaximum.
Look lookFrom(const QByteArray& osd, const QByteArray& image, const QByteArray& colour = QByteArray(),
    int colourMaximum = NarrowColourMaximum);
// The look of a channel now, from what the client set on its recorder.
Look lookOf(const QString& recorderId, int channel);
// The clock's format for a record's format byte (high four bits date, low four bits time).
QString timeFormatOf(quint8 formats);

// Bumped by every set of these ids, so pictures built from an earlier look are drawn again.
quint64 generation();
void noteSet(int id);

} // namespace KVSimImage
