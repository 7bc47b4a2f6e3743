#pragma once

#include "kvsimrecorder.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Perimeter and line rules (566, 288 bytes per channel) and object areas (568, 296 bytes per
// channel) of the simulated recorders. Before the client sets them, a channel's records hold the
// rules its fleet entry gives. The recorder reports its rules in device messages 205 (lines and
// perimeters) and 206 (areas), in the same slot layout as the records: once the extra status is
// subscribed (the answer to 613), and again to every subscribed session whenever a set changes
// them, so the live view draws what the recorder now analyses.
namespace KVSimAnalytics {

constexpr int IdRules = 566;
constexpr int IdAreas = 568;
constexpr int RulesSize = 288;
constexpr int AreasSize = 296;

bool serves(int id);

// The record a channel has before the client sets one, from the recorder's fleet rules.
QByteArray defaultRecord(const KVSimRecorder& recorder, int id, int item);

// Message payloads (205: 264 bytes, 206: 272 bytes per channel) from one record per channel.
// A channel reports rules only while its analysis is on; a line or perimeter counts when its
// slot holds a shape, an area when it is in use and holds a rectangle.
QByteArray linesPayload(const QList<QByteArray>& records, int channels);
QByteArray areasPayload(const QList<QByteArray>& records, int channels);

// The payloads of the recorder of that id from its records as they stand; empty for an
// unknown recorder or one without analytics.
QByteArray linesPayloadOf(const QString& recorderId);
QByteArray areasPayloadOf(const QString& recorderId);

// After a set of 566 or 568: the recorder's sessions hear of the new shapes.
void parametersSet(const QString& recorderId, int id);

} // namespace KVSimAnalytics
