#pragma once

#include "core/datasets/ColumnBlock.h"
#include "core/datasets/SQLiteDatabase.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// Checks a DSF file against what its layout promises, before any count or
// size read from it is trusted: a damaged file is refused with one text that
// names the file, the table or column, and what is wrong.
namespace DsfFileCheck {

// Fails with "Unable to read <path>: <SQLite's reason>." for a query that
// could not run.
bool unreadable(SQLiteDatabase& database, const QString& path, QString* error);

// Bytes the packed values of n rows take for a stored type code; -1 for a
// code no file stores.
qint64 packedBytes(int type, qint64 rows);
bool isStoredType(qint64 type);
// Whether a block of that many value bytes can be held in memory at all.
bool fitsOneBlock(qint64 bytes);

// The number of rows of a table whose ids must be 1..n.
bool denseIdCount(SQLiteDatabase& database, const QString& path, const char* table, int* count, QString* error);

// The column count of col_data, whose ids must be 1..n (ids that do not
// reach down to 1 make a file without columns), each row with a known type
// and format and data that holds all rows. With names and typeBytes the same
// pass also collects the column header (type | format << 5 per column).
bool checkColumns(SQLiteDatabase& database, const QString& path, int rowCount, int* columnCount, QString* error,
                  QVector<QByteArray>* names = nullptr, QByteArray* typeBytes = nullptr);

// One column's stored cell: the same rules for a single row of col_data.
bool cellHoldsRows(const QString& path, const QByteArray& name, qint64 type, qint64 format,
                   const QByteArray& storage, qint64 bytes, int rowCount, QString* error);

// Whether a category list of that many texts fits a column of that many
// rows: each row names at most one category, and a few spare ones (unused
// levels, the missing text) are allowed beyond. Checked before the list is
// built, whose texts cost several times their bytes.
bool categoriesFit(qint64 count, int rowCount, const QString& path, const QByteArray& name, QString* error);

// Every category index or code of a decoded block names one of its texts.
bool codesWithinCategories(const ColumnBlock& block, int rowCount, const QString& path, const QByteArray& name,
                           QString* error);

} // namespace DsfFileCheck
