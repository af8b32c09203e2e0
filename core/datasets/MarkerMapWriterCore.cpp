/*
 * Stores a marker map in the SQLite table MM, one row per marker and one column per field, and
 * records field names and text widths through dsfSetMeta. There are two ways to fill it: insert
 * the marker rows and then add each field with ALTER TABLE and one UPDATE per row, or open a row
 * inserter, which adds its columns first and then inserts complete rows. The column way relies on
 * row ids running from 1 in insertion order. Functions return 0 or null on failure; SQLite errors
 * go to the handle's error callback, while a stop asked for by a row callback is not reported.
 */
#include "core/datasets/MarkerMapWriterCore.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// In a new table the ids start at 1 and follow insertion order; finishFillRow depends on this to
// match value i with its row.
const char* const kCreateMarkerTable =
    "CREATE TABLE MM (id INTEGER PRIMARY KEY AUTOINCREMENT, snp TEXT, chromosome TEXT, position INT);";

// SQLite keeps only the latest error of a connection, so this must run before further calls on it,
// such as finalizing a statement.
void report(DsfWriterHandle* handle)
{
    handle->errorCallback(sqlite3_errmsg(handle->db));
}

bool exec(DsfWriterHandle* handle, const std::string& sql)
{
    if (sqlite3_exec(handle->db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    report(handle);
    return false;
}

bool prepare(DsfWriterHandle* handle, const std::string& sql, sqlite3_stmt** stmt)
{
    if (sqlite3_prepare_v2(handle->db, sql.c_str(), -1, stmt, nullptr) == SQLITE_OK)
        return true;
    report(handle);
    // After a failed prepare the statement is null, and finalizing null does nothing.
    sqlite3_finalize(*stmt);
    *stmt = nullptr;
    return false;
}

// Steps a bound statement to completion; false (reported) on an error.
bool stepDone(DsfWriterHandle* handle, sqlite3_stmt* stmt)
{
    int rc;
    // Rows a statement might return are skipped; only the final result counts.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc == SQLITE_DONE)
        return true;
    report(handle);
    return false;
}

// Null text is treated as empty, so it is stored as an empty string and not as NULL.
const char* orEmpty(const char* text)
{
    return text ? text : "";
}

// Counts bytes, not characters: a letter that takes two bytes in UTF-8 adds 2 to the width.
int textLength(const char* text)
{
    return int(strlen(orEmpty(text)));
}

void bindText(sqlite3_stmt* stmt, int index, const char* text)
{
    // SQLITE_TRANSIENT makes SQLite copy the text at once, so the caller's buffer need not outlive
    // the bind.
    sqlite3_bind_text(stmt, index, orEmpty(text), textLength(text), SQLITE_TRANSIENT);
}

void bindInt(sqlite3_stmt* stmt, int index, int value)
{
    // The missing-value marker becomes NULL in the table, so that number cannot be stored as an
    // ordinary value.
    if (value == dsfMissingInt())
        sqlite3_bind_null(stmt, index);
    else
        sqlite3_bind_int(stmt, index, value);
}

void bindDouble(sqlite3_stmt* stmt, int index, double value)
{
    // True only for negative infinity, which stands for a missing value. NaN fails the comparison
    // and goes to sqlite3_bind_double, which stores NaN as NULL too.
    if (value <= -INFINITY)
        sqlite3_bind_null(stmt, index);
    else
        sqlite3_bind_double(stmt, index, value);
}

// Stores the width as decimal digits without a terminating NUL: 12 becomes the two bytes "1" and
// "2" with length 2. The 16-byte buffer holds any 32-bit int, which needs at most 11 characters
// and the NUL.
int writeWidth(DsfWriterHandle* handle, const char* tableName, const char* fieldName, int width)
{
    char digits[16];
    const int length = snprintf(digits, sizeof digits, "%d", width);
    void* aux = malloc(size_t(length));
    if (!aux)
        return 0;
    memcpy(aux, digits, size_t(length));
    return dsfSetMeta(handle, tableName, "field_max_char_width", fieldName, aux, length, 0);
}

// SQLite accepts a single-quoted string where it expects an identifier. Quotes inside the name are
// not doubled, so the name must hold none; markerFieldName removes them for the writer classes.
std::string quoted(const char* name)
{
    return std::string("'") + orEmpty(name) + "'";
}

// Prepares the per-record UPDATE of a field; 0 failure, 1 ready, 2 nothing to
// do (a negative count).
int prepareFill(DsfWriterHandle* handle, const char* tableName, const char* fieldName, int count,
                sqlite3_stmt** stmt)
{
    if (count == 0)
        return 0;
    if (!prepare(handle, "UPDATE " + quoted(tableName) + " SET " + quoted(fieldName) + "=? WHERE id = ?;", stmt))
        return 0;
    // Checked after the prepare, so a missing table or column is still reported as a failure. The
    // statement is finalized here and must not be used when 2 is returned.
    if (count < 0) {
        sqlite3_finalize(*stmt);
        return 2;
    }
    return 1;
}

// Binds the id, steps and resets one fill record; 0 stops the fill.
int finishFillRow(DsfWriterHandle* handle, sqlite3_stmt* stmt, int i, DsfRowCallback callback)
{
    // Index 0 belongs to id 1. An UPDATE whose id does not exist changes nothing and still
    // succeeds, so with 3 markers and 5 values the last two are dropped without an error.
    sqlite3_bind_int(stmt, 2, i + 1);
    // The callback runs after the row is written; its 0 stops the fill. The statement is finalized
    // here on failure, so callers just return.
    if (!stepDone(handle, stmt) || (callback && !callback(i))) {
        sqlite3_finalize(stmt);
        return 0;
    }
    // A statement must be reset before it can be bound again. The old bindings remain, but both
    // parameters are bound anew for each row.
    sqlite3_reset(stmt);
    return 1;
}

// The statement is gone whatever the result, so callers must not finalize it again.
int finalizeReported(DsfWriterHandle* handle, sqlite3_stmt* stmt)
{
    if (sqlite3_finalize(stmt) == SQLITE_OK)
        return 1;
    report(handle);
    return 0;
}

} // namespace

DsfWriterHandle* dsfCreateMarkerMap(const char* path, const char* mapName, int markerCount,
                                    DsfErrorCallback callback)
{
    DsfWriterHandle* handle = dsfOpenDatabase(path, callback, 1);
    if (!handle)
        return nullptr;
    // dsfWriteMarkers takes its number of rows from here; a row inserter does not need it.
    handle->rowCount = markerCount;
    // BEGIN comes last and leaves a transaction open on return, so the rows that follow are not
    // each committed on their own, which would be far slower.
    if (!dsfWriteFileMeta(handle, mapName) || !exec(handle, kCreateMarkerTable) ||
        !dsfSetMeta(handle, "MM", "marker_map", orEmpty(mapName), nullptr, 0, 1) || !exec(handle, "BEGIN;")) {
        // The connection is closed first because its pointer is read from the handle, which is
        // freed next.
        sqlite3_close(handle->db);
        dsfFreeHandle(handle);
        return nullptr;
    }
    return handle;
}

// Each array must hold at least rowCount entries; the lengths cannot be checked here.
int dsfWriteMarkers(DsfWriterHandle* handle, const char* const* identifiers, const char* const* chromosomes,
                    const int* positions, DsfRowCallback callback)
{
    sqlite3_stmt* stmt = nullptr;
    if (!prepare(handle, "INSERT INTO 'MM' (snp, chromosome, position) VALUES(?, ?, ?)", &stmt))
        return 0;
    int longestIdentifier = 0;
    int longestChromosome = 0;
    for (int i = 0; i < handle->rowCount; ++i) {
        bindText(stmt, 1, identifiers[i]);
        bindText(stmt, 2, chromosomes[i]);
        bindInt(stmt, 3, positions[i]);
        if (!stepDone(handle, stmt) || (callback && !callback(i))) {
            sqlite3_finalize(stmt);
            return 0;
        }
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        // Tracks the longest text for the width entries: "m7" and "m1234" give 5.
        if (textLength(identifiers[i]) > longestIdentifier)
            longestIdentifier = textLength(identifiers[i]);
        if (textLength(chromosomes[i]) > longestChromosome)
            longestChromosome = textLength(chromosomes[i]);
    }
    if (!finalizeReported(handle, stmt))
        return 0;
    return writeWidth(handle, "MM", "snp", longestIdentifier) &&
                   writeWidth(handle, "MM", "chromosome", longestChromosome)
               ? 1
               : 0;
}

int dsfWriteMarkerPositions(DsfWriterHandle* handle, const char* mapName, const char* const* chromosomes,
                            const int* positions, int count, int dataOffset, int orientation,
                            DsfRowCallback callback)
{
    // Adds the table to a database that is already open, so unlike dsfCreateMarkerMap it writes no
    // file metadata and starts no transaction. A second call fails because the table exists.
    if (!exec(handle, kCreateMarkerTable))
        return 0;
    const std::string offset = std::to_string(dataOffset);
    if (!dsfSetMeta(handle, "MM", "marker_map", orEmpty(mapName), nullptr, 0, 1) ||
        !dsfSetMeta(handle, "MM", "orientation", orientation == 1 ? "1" : "2", nullptr, 0, 1) ||
        !dsfSetMeta(handle, "MM", "data_offset", offset.c_str(), nullptr, 0, 1))
        return 0;
    sqlite3_stmt* stmt = nullptr;
    // snp is not listed, so it stays NULL in these rows, and only the chromosome gets a width
    // below. A count of 0 leaves an empty table with width 0 and still succeeds.
    if (!prepare(handle, "INSERT INTO 'MM' (chromosome, position) VALUES (?, ?);", &stmt))
        return 0;
    int longest = 0;
    for (int i = 0; i < count; ++i) {
        bindText(stmt, 1, chromosomes[i]);
        bindInt(stmt, 2, positions[i]);
        if (!stepDone(handle, stmt) || (callback && !callback(i))) {
            sqlite3_finalize(stmt);
            return 0;
        }
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        if (textLength(chromosomes[i]) > longest)
            longest = textLength(chromosomes[i]);
    }
    if (!finalizeReported(handle, stmt))
        return 0;
    return writeWidth(handle, "MM", "chromosome", longest);
}

int dsfAddMarkerField(DsfWriterHandle* handle, const char* tableName, const char* fieldName)
{
    // The column has no declared type, so SQLite keeps each value in the type it was bound with. A
    // name already in use fails here, before it is recorded as an aux field.
    if (!exec(handle, "ALTER TABLE " + quoted(tableName) + " ADD COLUMN " + quoted(fieldName) + ";"))
        return 0;
    return dsfSetMeta(handle, tableName, "aux_field", orEmpty(fieldName), nullptr, 0, 0);
}

int dsfFillMarkerIntField(DsfWriterHandle* handle, const char* tableName, const char* fieldName, const int* values,
                          int count, DsfRowCallback callback)
{
    sqlite3_stmt* stmt = nullptr;
    const int ready = prepareFill(handle, tableName, fieldName, count, &stmt);
    // A ready value of 2, from a negative count, is success with nothing written; a count of 0
    // gives 0 and fails.
    if (ready != 1)
        return ready == 2 ? 1 : 0;
    for (int i = 0; i < count; ++i) {
        bindInt(stmt, 1, values[i]);
        if (!finishFillRow(handle, stmt, i, callback))
            return 0;
    }
    return finalizeReported(handle, stmt);
}

int dsfFillMarkerDoubleField(DsfWriterHandle* handle, const char* tableName, const char* fieldName,
                             const double* values, int count, DsfRowCallback callback)
{
    sqlite3_stmt* stmt = nullptr;
    const int ready = prepareFill(handle, tableName, fieldName, count, &stmt);
    if (ready != 1)
        return ready == 2 ? 1 : 0;
    for (int i = 0; i < count; ++i) {
        bindDouble(stmt, 1, values[i]);
        if (!finishFillRow(handle, stmt, i, callback))
            return 0;
    }
    return finalizeReported(handle, stmt);
}

int dsfFillMarkerTextField(DsfWriterHandle* handle, const char* tableName, const char* fieldName,
                           const char* const* values, int count, DsfRowCallback callback)
{
    sqlite3_stmt* stmt = nullptr;
    const int ready = prepareFill(handle, tableName, fieldName, count, &stmt);
    if (ready != 1)
        return ready == 2 ? 1 : 0;
    int longest = 0;
    for (int i = 0; i < count; ++i) {
        bindText(stmt, 1, values[i]);
        if (textLength(values[i]) > longest)
            longest = textLength(values[i]);
        if (!finishFillRow(handle, stmt, i, callback))
            return 0;
    }
    if (!finalizeReported(handle, stmt))
        return 0;
    return writeWidth(handle, "MM", fieldName, longest);
}

int dsfAddMarkerIntField(DsfWriterHandle* handle, const char* fieldName, const int* values, int count,
                         DsfRowCallback callback)
{
    // The order matters: the fill prepares an UPDATE that names the column, which must exist by
    // then. If the fill fails, this function does not take the column back out.
    return dsfAddMarkerField(handle, "MM", fieldName) &&
           dsfFillMarkerIntField(handle, "MM", fieldName, values, count, callback);
}

int dsfAddMarkerDoubleField(DsfWriterHandle* handle, const char* fieldName, const double* values, int count,
                            DsfRowCallback callback)
{
    return dsfAddMarkerField(handle, "MM", fieldName) &&
           dsfFillMarkerDoubleField(handle, "MM", fieldName, values, count, callback);
}

int dsfAddMarkerTextField(DsfWriterHandle* handle, const char* fieldName, const char* const* values, int count,
                          DsfRowCallback callback)
{
    return dsfAddMarkerField(handle, "MM", fieldName) &&
           dsfFillMarkerTextField(handle, "MM", fieldName, values, count, callback);
}

// Returns an inserter that the caller must hand to dsfCloseRowInserter, which frees it. Null means
// a column or the statement failed; columns added before that are not removed here.
MarkerRowInserter* dsfOpenRowInserter(DsfWriterHandle* handle, const int* auxTypes, const char* const* auxNames,
                                      int auxCount)
{
    if (auxCount < 0)
        auxCount = 0;
    // The columns must exist before the INSERT that names them is prepared.
    for (int i = 0; i < auxCount; ++i)
        if (!dsfAddMarkerField(handle, "MM", auxNames[i]))
            return nullptr;
    // With aux names a and b the text becomes INSERT INTO 'MM' (snp, chromosome, position, 'a',
    // 'b') VALUES(?, ?, ?, ?, ?); so parameter order equals field order.
    std::string sql = "INSERT INTO 'MM' (snp, chromosome, position";
    for (int i = 0; i < auxCount; ++i)
        sql += ", " + quoted(auxNames[i]);
    sql += ") VALUES(?, ?, ?";
    for (int i = 0; i < auxCount; ++i)
        sql += ", ?";
    sql += ");";
    sqlite3_stmt* stmt = nullptr;
    if (!prepare(handle, sql, &stmt))
        return nullptr;

    const int count = 3 + auxCount;
    MarkerRowInserter* inserter = static_cast<MarkerRowInserter*>(calloc(1, sizeof(MarkerRowInserter)));
    inserter->fieldCount = count;
    inserter->fieldTypes = static_cast<int*>(calloc(size_t(count), sizeof(int)));
    inserter->fieldNames = static_cast<char**>(calloc(size_t(count), sizeof(char*)));
    // calloc sets the widths to 0, the starting point for the longest text seen per field.
    inserter->fieldWidths = static_cast<int*>(calloc(size_t(count), sizeof(int)));
    inserter->insertStmt = stmt;
    const char* fixedNames[3] = {"snp", "chromosome", "position"};
    const int fixedTypes[3] = {5, 5, 2};
    for (int i = 0; i < count; ++i) {
        // Index 3 is the first aux field, hence i - 3. The fixed types are text, text and int,
        // matching the three leading columns.
        inserter->fieldTypes[i] = i < 3 ? fixedTypes[i] : auxTypes[i - 3];
        // The names are copied because they are needed again at close, when the caller's array may
        // be gone.
        inserter->fieldNames[i] = strdup(i < 3 ? fixedNames[i] : orEmpty(auxNames[i - 3]));
    }
    return inserter;
}

int dsfInsertMarkerRow(DsfWriterHandle* handle, MarkerRowInserter* inserter, const void* const* values,
                       int valueCount)
{
    if (!inserter || valueCount != inserter->fieldCount)
        return 0;
    sqlite3_stmt* stmt = inserter->insertStmt;
    for (int i = 0; i < inserter->fieldCount; ++i) {
        // The field type alone decides how a pointer is read, so the caller must pass a value of
        // that type. Any other type is left unbound and its column gets NULL.
        switch (inserter->fieldTypes[i]) {
        case 5: {
            const char* text = static_cast<const char*>(values[i]);
            bindText(stmt, i + 1, text);
            if (textLength(text) > inserter->fieldWidths[i])
                inserter->fieldWidths[i] = textLength(text);
            break;
        }
        case 2:
            bindInt(stmt, i + 1, *static_cast<const int*>(values[i]));
            break;
        case 3:
            bindDouble(stmt, i + 1, *static_cast<const double*>(values[i]));
            break;
        default:
            break;
        }
    }
    const bool ok = stepDone(handle, stmt);
    // Runs after a failed step too, so the next row can be bound. Clearing the bindings keeps this
    // row's values out of a later row's unbound fields.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return ok ? 1 : 0;
}

int dsfCloseRowInserter(DsfWriterHandle* handle, MarkerRowInserter* inserter)
{
    if (!inserter)
        return 0;
    int ok = finalizeReported(handle, inserter->insertStmt);
    // Width entries are written for text fields only, and the first failure ends the loop; the
    // memory below is freed either way.
    for (int i = 0; ok && i < inserter->fieldCount; ++i)
        if (inserter->fieldTypes[i] == 5 &&
            !writeWidth(handle, "MM", inserter->fieldNames[i], inserter->fieldWidths[i]))
            ok = 0;
    for (int i = 0; i < inserter->fieldCount; ++i)
        free(inserter->fieldNames[i]);
    free(inserter->fieldNames);
    free(inserter->fieldTypes);
    free(inserter->fieldWidths);
    free(inserter);
    return ok;
}
