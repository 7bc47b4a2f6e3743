/*
 * Builds a stream record field by field, so that a test can hand a page bytes whose contents it
 * knows. A test takes one of the ready cameras or makes its own capability list with entry() and
 * bits(), fills a Settings, and passes both to record(). That function starts from zeros, writes
 * the capabilities and then the settings at their offsets, and returns the finished bytes.
 */
#pragma once

// Stream records of newer recorders built by hand for the stream page tests.

#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/nvrpages/nvrstreamrecord.h"

#include <QList>

namespace NvrStreamTest {

using NvrStreamRecord::Capability;

// Sets the bits from first to last, both included: bits(0, 20) is 0x1FFFFF. The result is 0 when
// last is below first, and last must stay under 32, the width of the mask.
inline quint32 bits(int first, int last)
{
    quint32 mask = 0;
    for (int n = first; n <= last; ++n)
        mask |= quint32(1) << n;
    return mask;
}

inline Capability entry(int index, int width, int height, quint32 mask, int lowest = 1, int highest = 25)
{
    // Capability takes lowest and highest before the sizes, in another order than the arguments
    // here.
    return Capability { index, lowest, highest, width, height, mask };
}

struct Settings
{
    int resolution = 0;
    int frameRate = 25;
    int mode = 0;
    int bitrateIndex = 0;
    int kbps = 32;
    int onOffOffered = 0;
    int onOff = 0;
    int mobileOn = 1;
};

inline QByteArray record(const QList<Capability>& entries, const Settings& s)
{
    QByteArray r(NvrStreamRecord::Size, '\0');
    RecordFields::setU32(r, 0, NvrStreamRecord::Size);
    RecordFields::setU32(r, 4, 0xA5A5A5A5u); // bytes the pages keep as delivered
    for (const Capability& c : entries)
        NvrStreamRecord::setCapability(r, c);
    RecordFields::setU8(r, NvrStreamRecord::OffsetResolution, quint8(s.resolution));
    RecordFields::setU8(r, NvrStreamRecord::OffsetFrameRate, quint8(s.frameRate));
    RecordFields::setU8(r, NvrStreamRecord::OffsetBitrateMode, quint8(s.mode));
    RecordFields::setU8(r, NvrStreamRecord::OffsetBitrateIndex, quint8(s.bitrateIndex));
    RecordFields::setU16(r, NvrStreamRecord::OffsetBitrate, quint16(s.kbps));
    RecordFields::setU8(r, NvrStreamRecord::OffsetOnOffOffered, quint8(s.onOffOffered));
    RecordFields::setU8(r, NvrStreamRecord::OffsetOnOff, quint8(s.onOff));
    RecordFields::setU8(r, NvrStreamRecord::OffsetMobileOn, quint8(s.mobileOn));
    RecordFields::setU8(r, 120, 0x5A);
    return r;
}

// A camera with 1080p, 720p and D1, all main-stream bitrates up to 8192 and 3072.
inline QList<Capability> fullHdCamera()
{
    return { entry(0, 1920, 1080, bits(0, 25) | (1u << 28)), entry(1, 1280, 720, bits(0, 24)),
        entry(2, 704, 576, bits(0, 21)) };
}

// A camera without 1080p.
inline QList<Capability> smallCamera()
{
    return { entry(0, 1280, 720, bits(0, 20)), entry(1, 704, 576, bits(0, 21)) };
}

} // namespace NvrStreamTest
