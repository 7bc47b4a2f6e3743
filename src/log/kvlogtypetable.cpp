#include "log/kvlogtypetable.h"

#include "common/kvlanguage.h"

#include <initializer_list>

namespace {

struct Row
{
    int value;
    int textId;
    quint8 filterFlags;
};

QVector<KVLogTypeItem> buildList(std::initializer_list<Row> rows)
{
    QVector<KVLogTypeItem> list;
    list.reserve(int(rows.size()));
    for (const Row& row : rows)
        list.append(KVLogTypeItem { row.value, KVLanguage::text(row.textId), row.filterFlags });
    return list;
}

} // namespace

KVLogTypeTable::KVLogTypeTable()
{
    // The filter flags are the search page's own: they allow some filters below the level at
    // which a type is written (device operations, IP conflicts).
    alarmKinds = buildList({ { 12, 1626, 1 }, { 2, 1627, 3 }, { 3, 1628, 7 }, { 4, 1629, 7 }, { 5, 1630, 3 },
        { 6, 1631, 3 }, { 7, 1632, 7 }, { 8, 1633, 3 }, { 9, 1634, 7 }, { 10, 1635, 7 }, { 11, 1636, 7 } });
    operationTypes = buildList(
        { { 18, 1626, 1 }, { 1, 1637, 3 }, { 2, 1638, 1 }, { 3, 1639, 7 }, { 4, 1640, 7 }, { 5, 1641, 3 },
            { 6, 1642, 3 }, { 7, 1643, 7 }, { 8, 1644, 7 }, { 9, 1645, 7 }, { 10, 1646, 7 }, { 12, 1647, 3 },
            { 13, 1648, 3 }, { 14, 1649, 0 }, { 15, 1650, 0 }, { 16, 1651, 0 }, { 17, 1652, 0 } });
    systemTypes
        = buildList({ { 5, 1626, 0 }, { 1, 1653, 0 }, { 2, 1654, 0 }, { 3, 1655, 0 }, { 4, 1656, 0 } });
}

KVLogTypeTable* KVLogTypeTable::instance()
{
    // Lives to the end of the process; the log model keeps pointers into its lists.
    static KVLogTypeTable* const table = new KVLogTypeTable;
    return table;
}
