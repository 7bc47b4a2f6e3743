#pragma once

#include "widgets/kvdragitemlookup.h"

class KVGroupsModel;

// Resolves the identifiers a channel-tree drag carries against the group tree, so a drop only
// ever reaches an item that still exists. The group tree installs one for its lifetime.
class KVGroupsDragLookup : public KvDragItemLookup
{
public:
    explicit KVGroupsDragLookup(const KVGroupsModel* model);
    ~KVGroupsDragLookup() override;

    QObject* dragItem(int kind, qint64 id) const override;

private:
    const KVGroupsModel* m_model;
};
