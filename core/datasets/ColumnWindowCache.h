#pragma once

#include "core/datasets/SQLiteDatabase.h"

#include <QVector>

class DsfFileReader;

// Reads an open DSF file row by row across all its 4-byte columns (int32,
// float, category index) through a window of consecutive rows filled by one
// blob read per column. Bypasses the column cache.
class ColumnWindowCache
{
public:
    // Built on a connected reader; the blob handles stay open until destroyed.
    ColumnWindowCache(DsfFileReader* reader, int windowRows);
    ~ColumnWindowCache();
    ColumnWindowCache(const ColumnWindowCache&) = delete;
    ColumnWindowCache& operator=(const ColumnWindowCache&) = delete;

    // The 32-bit word of (row, column); rows are read in ascending order.
    // A row before the window, or outside the file, reads 0.
    qint32 value(int row, int column);
    void load(int firstRow);

    int firstRow() const { return first; }
    int endRow() const { return end; }
    int loadCount() const { return loads; }

private:
    QVector<QVector<qint32>> rows;
    DsfFileReader* reader;
    ColumnBlobReader* blobs;
    int windowRows;
    int first;
    int end;
    int loads;
    int columnCount;
};
