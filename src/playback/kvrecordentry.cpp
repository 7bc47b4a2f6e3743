/*
 * Turns a segment reported by the recorder into a list entry and reads its start and end back as
 * times of day, leaving the colour and time conversions to KVPlaybackRules.
 */
#include "kvrecordentry.h"

#include "kvplaybackrules.h"

KVRecordEntry KVRecordEntry::fromSegment(const KVRecordSegment& segment)
{
    KVRecordEntry entry;
    entry.colour = KVPlaybackRules::recordTypeColour(segment.recordType);
    entry.segment = segment;
    return entry;
}

QTime KVRecordEntry::startTime() const
{
    return KVPlaybackRules::adapterTimeOfDay(segment.start);
}

QTime KVRecordEntry::endTime() const
{
    return KVPlaybackRules::adapterTimeOfDay(segment.end);
}
