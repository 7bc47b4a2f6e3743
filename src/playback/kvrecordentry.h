#pragma once

#include "platform/adapter/qkvadapterrecords.h"

#include <QDate>
#include <QList>
#include <QTime>

#include <cstddef>

#pragma pack(push, 1)

// One recording of a searched day as the playback page keeps it: the segment the recorder
// reported, with the colour its bar is drawn in. The ruler row of a tile holds these in the
// order they arrived, and the download dialog reads the same list as the tile's record list
// (keeping its download state in the status word). The layout is fixed: the download dialog
// copies the segment out of it byte for byte.
struct KVRecordEntry
{
    quint32 colour = 0; // 0xAARRGGBB
    qint32 status = 0; // 0 when added
    KVRecordSegment segment = {};
    qint32 reserved = 0;

    // The entry the page makes of a reported segment: the colour of its record type, status 0.
    static KVRecordEntry fromSegment(const KVRecordSegment& segment);

    int recordType() const { return segment.recordType; }
    // Time of day of the start and end; the date is not part of them.
    QTime startTime() const;
    QTime endTime() const;
};

#pragma pack(pop)

static_assert(sizeof(KVRecordEntry) == 40);
static_assert(offsetof(KVRecordEntry, status) == 4);
static_assert(offsetof(KVRecordEntry, segment) == 8);
static_assert(offsetof(KVRecordEntry, reserved) == 36);

using KVRecordEntryList = QList<KVRecordEntry>;
