#pragma once

#include <QByteArray>
#include <QtGlobal>

// The recorder's disk list (parameter 503) as the recorder sends it: a 528-byte header with the
// overwrite choice and the numbering, then one 40-byte item per disk slot.
namespace HddRecord {

constexpr int ParamId = 503;
constexpr int HeaderSize = 528;
constexpr int ItemSize = 40;
constexpr int OffsetOverwrite = 4;
constexpr int OffsetNumbering = 6;

struct Header
{
    int overwrite = 0; // position in the overwrite list
    bool numberByRow = false; // disks numbered by their row rather than by their mask bit
};

// A header shorter than HeaderSize reads as zeros where it ends.
Header header(const QByteArray& record);

struct Disk
{
    quint64 state = 0; // 0: the slot holds no disk
    int number = 0; // the number the list shows, from 1
    quint64 capacity = 0;
    quint64 freeSpace = 0;
    quint64 recordingHours = 0;
};

// The disk of an item that would take the list's row (from 0). An item shorter than ItemSize
// reads as zeros where it ends.
Disk disk(const QByteArray& item, int row, bool numberByRow);

} // namespace HddRecord
