#pragma once

#include <QObject>
#include <QVector>

// A grid of rows x cols cells, some of whose square blocks are merged into one larger tile.
// A cell holds the side of the square tile anchored there (1 for a single cell), or 0 when a
// tile anchored above or to the left of it covers it. A tile grid places one tile at every
// non-zero cell, visiting the cells row by row, so the tiles are numbered in that order.
// Knows nothing of live view: other tile grids build layouts of their own with it.
class KVVideoScreenLayout : public QObject
{
    Q_OBJECT

public:
    // Every cell starts as a tile of its own.
    KVVideoScreenLayout(quint8 rows, quint8 cols, QObject* parent = nullptr);
    ~KVVideoScreenLayout() override;

    void gridSize(quint8& rows, quint8& cols) const;
    // The span anchored at the cell; 0 for a covered cell and for a cell outside the grid.
    quint8 cellSpan(quint8 row, quint8 col) const;
    // The number of tiles, that is of non-zero cells.
    int tileCount() const;
    // Grows the tile anchored at (row, col) to span x span cells. All or nothing: when the
    // anchor is outside the grid or covered, is already at least that large, the square does
    // not fit, or any cell it would take is not a single cell, the layout stays as it was.
    void mergeCells(quint8 row, quint8 col, quint8 span);

private:
    quint8 m_rows = 0;
    quint8 m_cols = 0;
    // Row-major: cell (r, c) is element r * m_cols + c.
    QVector<quint8> m_cells;
};
