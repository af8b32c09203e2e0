/*
 * Serves 32-bit cells from a sliding window: a row at or past the window's end makes value call
 * load, which restarts the window at that row and refills it column by column. The reader's mutex
 * guards the connection and blobUsers while blobs are opened, read or closed.
 */
#include "core/datasets/ColumnWindowCache.h"

#include "core/datasets/DsfFileReader.h"


#include <algorithm>

ColumnWindowCache::ColumnWindowCache(DsfFileReader* reader, int requestedRows)
    : reader(reader), blobs(new ColumnBlobReader), first(0), end(0), loads(0), columnCount(reader->columnCount)
{
    windowRows = std::max(0, std::min(requestedRows, reader->rowCount));
    rows.resize(windowRows);
    for (QVector<qint32>& row : rows)
        row.resize(columnCount);
    std::lock_guard<std::mutex> lock(reader->mutex);
    blobs->open(reader->connection(), columnCount);
    reader->blobUsers.append(blobs);
}

ColumnWindowCache::~ColumnWindowCache()
{
    {
        std::lock_guard<std::mutex> lock(reader->mutex);
        blobs->close();
        reader->blobUsers.removeAll(blobs);
    }
    delete blobs;
}

qint32 ColumnWindowCache::value(int row, int column)
{
    if (row >= end)
        load(row);
    if (row < first || row >= end || column < 0 || column >= columnCount)
        return 0;
    return rows[row - first][column];
}

void ColumnWindowCache::load(int firstRow)
{
    first = firstRow;
    // The sum is 64-bit because firstRow + windowRows could overflow int. With 10 rows in the file
    // and a window of 4, loading row 8 gives end 10 and n 2.
    end = int(std::min<qint64>(reader->rowCount, qint64(firstRow) + windowRows));
    const int n = end - first;
    ++loads;
    if (n < 1 || first < 0) {
        end = first; // nothing to hold: the window is empty
        return;
    }
    QVector<qint32> buffer(n);
    std::lock_guard<std::mutex> lock(reader->mutex);
    for (int c = 0; c < columnCount; ++c) {
        // A blob shorter than the rows (a damaged file) reads as zeros.
        buffer.fill(0);
        if (blobs->blobBytes(c) >= 4 * qint64(end))
            blobs->readRange(c, first, end, buffer.data());
        // The blob arrives as one column but is stored by row, so reading across a row stays
        // within one vector.
        for (int j = 0; j < n; ++j)
            rows[j][c] = buffer[j];
    }
}
