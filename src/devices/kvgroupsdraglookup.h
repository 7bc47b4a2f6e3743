#pragma once

#include "widgets/kvdragitemlookup.h"

class KVGroupsModel;

// Resolves the identifiers a drag from a view of the group tree carries, so a drop only ever
// reaches an item of that tree that still exists. The group tree installs one for itself, for
// its lifetime.
class KVGroupsDragLookup : public KvDragItemLookup
{
public:
    explicit KVGroupsDragLookup(const KVGroupsModel* model);
    ~KVGroupsDragLookup() override;

    QObject* dragItem(int kind, qint64 id) const override;

private:
    const KVGroupsModel* m_model;
};
