/*
 * Copies map and map object records field by field, since QObject itself cannot be copied; the
 * copy constructors rely on the assignments, so a new field is lost in copies until its assignment
 * lists it.
 */
#include "emap/kvemap.h"

KVEmap::KVEmap(QObject* parent)
    : QObject(parent)
{
}

KVEmap::KVEmap(const QString& name, const QString& path, QObject* parent)
    : QObject(parent)
    , Name(name)
    , Path(path)
{
}

// The copy gets no parent even when the source has one, so its creator must manage its lifetime.
KVEmap::KVEmap(const KVEmap& other)
    : QObject(nullptr)
{
    *this = other;
}

KVEmap& KVEmap::operator=(const KVEmap& other)
{
    if (this == &other)
        return *this;
    ID = other.ID;
    Name = other.Name;
    Path = other.Path;
    ZoomRate = other.ZoomRate;
    CoordinateX = other.CoordinateX;
    CoordinateY = other.CoordinateY;
    Width = other.Width;
    Height = other.Height;
    return *this;
}

KVEmapObject::KVEmapObject(QObject* parent)
    : QObject(parent)
{
}

KVEmapObject::KVEmapObject(const KVEmapObject& other)
    : QObject(nullptr)
{
    *this = other;
}

// The ID is taken over too, so both records then name the same object; the target keeps its own
// parent and signal connections.
KVEmapObject& KVEmapObject::operator=(const KVEmapObject& other)
{
    if (this == &other)
        return *this;
    ID = other.ID;
    CoordinateX = other.CoordinateX;
    CoordinateY = other.CoordinateY;
    Type = other.Type;
    EmapID = other.EmapID;
    ChannelID = other.ChannelID;
    LinkMapID = other.LinkMapID;
    Name = other.Name;
    ColorName = other.ColorName;
    return *this;
}
