#include "liveview/kvvideoscreenlayout.h"

#include <algorithm>

KVVideoScreenLayout::KVVideoScreenLayout(quint8 rows, quint8 cols, QObject* parent)
    : QObject(parent)
    , m_rows(rows)
    , m_cols(cols)
    , m_cells(int(rows) * int(cols), quint8(1))
{
}

KVVideoScreenLayout::~KVVideoScreenLayout() = default;

void KVVideoScreenLayout::gridSize(quint8& rows, quint8& cols) const
{
    rows = m_rows;
    cols = m_cols;
}

quint8 KVVideoScreenLayout::cellSpan(quint8 row, quint8 col) const
{
    if (row >= m_rows || col >= m_cols)
        return 0;
    return m_cells.at(int(row) * m_cols + col);
}

int KVVideoScreenLayout::tileCount() const
{
    return int(std::count_if(m_cells.cbegin(), m_cells.cend(), [](quint8 span) { return span != 0; }));
}

void KVVideoScreenLayout::mergeCells(quint8 row, quint8 col, quint8 span)
{
    if (row >= m_rows || col >= m_cols)
        return;
    const int anchor = int(row) * m_cols + col;
    const quint8 current = m_cells.at(anchor);
    if (current == 0 || current >= span)
        return;
    if (int(row) + span > m_rows || int(col) + span > m_cols)
        return;

    // The square grows ring by ring around what the anchor already covers; each new ring must
    // consist of single cells, else a covered cell or another tile's anchor would be swallowed
    // and the layout would no longer tile the grid.
    QVector<quint8> cells = m_cells;
    const auto take = [&cells, this](int r, int c) {
        quint8& cell = cells[r * m_cols + c];
        if (cell != 1)
            return false;
        cell = 0;
        return true;
    };
    for (int ring = current; ring < span; ++ring) {
        for (int j = 0; j < ring; ++j) {
            if (!take(row + j, col + ring) || !take(row + ring, col + j))
                return;
        }
        if (!take(row + ring, col + ring))
            return;
    }
    cells[anchor] = span;
    m_cells = cells;
}
