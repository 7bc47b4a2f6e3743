#pragma once

#include <QtGlobal>

class QAbstractItemModel;
class QObject;

// Turns the identifier that a channel-tree drag carries back into the item it names. Each
// model whose items can be dragged has its own lookup (the group tree and the local playback
// tree number their items independently), so a drop is resolved against the model of the view
// the drag came from. The area that owns a model installs its lookup; the kit only calls it.
// GUI thread only.
class KvDragItemLookup
{
public:
    // Uninstalls itself from every model it was installed for.
    virtual ~KvDragItemLookup();

    // The item of that kind (1 group, 2 device, 3 channel) and identifier, or null when there is
    // none (any more).
    virtual QObject* dragItem(int kind, qint64 id) const = 0;

    // The lookup installed for a model, null while there is none.
    static KvDragItemLookup* forModel(const QAbstractItemModel* model);
    // Not owned; a later install for the same model replaces it, null removes it.
    static void install(const QAbstractItemModel* model, KvDragItemLookup* lookup);
};
