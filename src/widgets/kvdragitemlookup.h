#pragma once

#include <QtGlobal>

class QObject;

// Turns the identifier that a channel-tree drag carries back into the item it names. The area
// that owns the tree items installs one; the kit only calls it. GUI thread only.
class KvDragItemLookup
{
public:
    virtual ~KvDragItemLookup() = default;

    // The item of that kind (1 group, 2 device, 3 channel) and identifier, or null when there is
    // none (any more).
    virtual QObject* dragItem(int kind, qint64 id) const = 0;

    // The installed lookup, null while there is none.
    static KvDragItemLookup* instance();
    // Not owned; install null before the lookup is destroyed.
    static void install(KvDragItemLookup* lookup);
};
