/*
 * Stores a table as a SQLite file: one col_data row per column with its values packed in a blob,
 * one row_data row per label, and name/value pairs in meta_data. dsfCreate or dsfOpenForAppend
 * returns a handle that carries an open transaction, two prepared inserts and two running MD5
 * digests. The column and label writers feed that transaction and the digests. dsfFinish then
 * stores the digests and commits, while dsfAbort rolls back; both free the handle, so it must not
 * be used afterwards. Functions that return int for success give 1 or 0, and SQLite's error text
 * goes to the handle's callback.
 */
#include "core/datasets/DsfWriterCore.h"

#include <sqlite3.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// SQLite assigns the ids, so they rise in the order the columns are written. string_values is
// filled only through kInsertCategorical.
const char* const kCreateColData =
    "CREATE TABLE col_data ( id INTEGER PRIMARY KEY, name TEXT, type INT, format INT, string_values BLOB, data BLOB );";
// Labels are inserted without an id, so a new file numbers them 1 to n. dsfOpenForAppend relies on
// this when it takes MAX(id) as the row count.
const char* const kCreateRowData = "CREATE TABLE row_data ( id INTEGER PRIMARY KEY, label TEXT);";
// No key makes (table_name, name) unique; dsfSetMeta decides itself whether to update a row or add
// one.
const char* const kCreateMetaData = "CREATE TABLE meta_data (table_name TEXT, name TEXT, value TEXT, aux BLOB);";
// The first three parameters must stay name, type, format in both inserts, because bindHead fills
// them for either statement.
const char* const kInsertColumn = "INSERT INTO col_data ( name, type, format, data) VALUES ( ?, ?, ?, ? );";
const char* const kInsertCategorical =
    "INSERT INTO col_data ( name, type, format, string_values, data) VALUES ( ?, ?, ?, ?, ? );";

// Reads the connection's latest error, so it has to run before another SQLite call on that
// connection replaces the text.
void report(DsfWriterHandle* handle)
{
    handle->errorCallback(sqlite3_errmsg(handle->db));
}

bool exec(DsfWriterHandle* handle, const char* sql)
{
    if (sqlite3_exec(handle->db, sql, nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    report(handle);
    return false;
}

// Turns null into an empty text, so strlen is safe to call and SQLite stores '' where a null
// pointer would bind as SQL NULL.
const char* orEmpty(const char* text)
{
    return text ? text : "";
}

// A zero-length buffer must still be stored as a zero-length blob, never as
// NULL, so an empty buffer is bound as a zero blob.
int bindOwnedBlob(sqlite3_stmt* stmt, int index, void* data, size_t length)
{
    // The function owns data from here on, so the empty case must release it itself.
    if (length == 0) {
        free(data);
        return sqlite3_bind_zeroblob(stmt, index, 0);
    }
    // SQLite calls free on the buffer even when the bind fails, so callers must not free it after
    // this call.
    return sqlite3_bind_blob64(stmt, index, data, length, free);
}

// The caller's buffer is read in place: every column insert clears its
// bindings before it returns, so SQLite never keeps the pointer.
int bindCallerBlob(sqlite3_stmt* stmt, int index, const void* data, size_t length)
{
    if (length == 0)
        return sqlite3_bind_zeroblob(stmt, index, 0);
    return sqlite3_bind_blob64(stmt, index, data, length, SQLITE_STATIC);
}

// Asks for at least one byte because malloc(0) may return null; a null result therefore means only
// that memory ran out.
void* copyValues(const void* values, size_t bytes)
{
    void* copy = malloc(bytes ? bytes : 1);
    if (copy && bytes)
        memcpy(copy, values, bytes);
    return copy;
}

// Reverses each value in place, so a second call restores it. With width 4, the bytes 01 02 03 04
// become 04 03 02 01.
void swapBytes(unsigned char* p, int width, int count)
{
    for (int i = 0; i < count; ++i, p += width)
        for (int a = 0, b = width - 1; a < b; ++a, --b) {
            const unsigned char t = p[a];
            p[a] = p[b];
            p[b] = t;
        }
}

// NUL-separated category texts; the length goes to *length.
char* buildStringValues(const char* const* categories, int count, size_t* length)
{
    // Each text costs its length plus one NUL: "AA" and "B" give 3 + 2 = 5 bytes. A null category
    // becomes a lone NUL, so the positions of later categories do not shift.
    size_t total = 0;
    for (int i = 0; i < count; ++i)
        total += strlen(orEmpty(categories[i])) + 1;
    char* buffer = static_cast<char*>(malloc(total ? total : 1));
    if (!buffer)
        return nullptr;
    char* p = buffer;
    for (int i = 0; i < count; ++i) {
        const char* text = orEmpty(categories[i]);
        const size_t n = strlen(text);
        memcpy(p, text, n);
        p[n] = 0;
        p += n + 1;
    }
    *length = total;
    return buffer;
}

// Steps one column insert and readies the statement for its next use, also
// after a failure.
int finishColumnInsert(DsfWriterHandle* handle, sqlite3_stmt* stmt, int bindResult, const char* name)
{
    // The caller's bind result comes in here so that a failed bind goes through the same report
    // and cleanup as a failed step.
    int rc = bindResult;
    if (rc == SQLITE_OK)
        rc = sqlite3_step(stmt) == SQLITE_DONE ? SQLITE_OK : SQLITE_ERROR;
    // Report first: the reset and clear below are further SQLite calls.
    if (rc != SQLITE_OK)
        report(handle);
    // Clearing the bindings drops pointers into the caller's buffer and lets SQLite free the blobs
    // it owns.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (rc != SQLITE_OK)
        return 0;
    // Only the name of a stored column enters the digest, so the digest follows the successful
    // inserts in their order.
    const char* text = orEmpty(name);
    md5Update(handle->nameDigest, text, strlen(text));
    return 1;
}

// Binds the three parameters both inserts share, stopping at the first failure. SQLITE_TRANSIENT
// makes SQLite copy the name, so it need not outlive the call.
int bindHead(sqlite3_stmt* stmt, const char* name, int type, int format)
{
    int rc = sqlite3_bind_text(stmt, 1, orEmpty(name), -1, SQLITE_TRANSIENT);
    if (rc == SQLITE_OK)
        rc = sqlite3_bind_int(stmt, 2, type);
    if (rc == SQLITE_OK)
        rc = sqlite3_bind_int(stmt, 3, format);
    return rc;
}

// Stores rowCount fixed-width values as little-endian bytes; values must hold that many.
int writeCopiedColumn(DsfWriterHandle* handle, const char* name, int type, const void* values, int width, int format)
{
    // Widened before multiplying: 300,000,000 rows of 8 bytes are 2,400,000,000 bytes, more than a
    // 32-bit int holds.
    const size_t bytes = size_t(handle->rowCount) * width;
    sqlite3_stmt* stmt = handle->insertColumnStmt;
    if (handle->littleEndian) {
        // Stored as they are: no copy at all.
        int rc = bindHead(stmt, name, type, format);
        if (rc == SQLITE_OK)
            rc = bindCallerBlob(stmt, 4, values, bytes);
        return finishColumnInsert(handle, stmt, rc, name);
    }
    // The copy is made before anything is bound, so returning on failure leaves the shared
    // statement ready for the next column.
    unsigned char* copy = static_cast<unsigned char*>(copyValues(values, bytes));
    if (!copy)
        return 0;
    swapBytes(copy, width, handle->rowCount);
    // The copy passes to SQLite only if bindHead succeeded; otherwise it is still ours to free.
    int rc = bindHead(stmt, name, type, format);
    if (rc == SQLITE_OK)
        rc = bindOwnedBlob(stmt, 4, copy, bytes);
    else
        free(copy);
    return finishColumnInsert(handle, stmt, rc, name);
}

// Each snprintf writes two digits and a NUL that the next one overwrites. The last, at offset 30,
// puts the final NUL in text[32], hence the size of 33.
void formatDigest(const unsigned char digest[16], char text[33])
{
    for (int i = 0; i < 16; ++i)
        snprintf(text + 2 * i, 3, "%02x", digest[i]);
}

// Returns -1 for anything but a hex digit, including the NUL, which is how dsfParseHexDigest stops
// at the end of a short text.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// col_data must already exist, since SQLite resolves table names while preparing. On failure one
// statement may be ready; closeAndFree releases it.
int prepareColumnInserts(DsfWriterHandle* handle)
{
    if (sqlite3_prepare_v2(handle->db, kInsertColumn, -1, &handle->insertColumnStmt, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(handle->db, kInsertCategorical, -1, &handle->insertCategoricalStmt, nullptr) != SQLITE_OK) {
        report(handle);
        return 0;
    }
    return 1;
}

// Finalizing a null statement does nothing, so this also suits a handle whose statements were
// never prepared, and the reset to null allows a second call.
void finalizeColumnInserts(DsfWriterHandle* handle)
{
    sqlite3_finalize(handle->insertColumnStmt);
    sqlite3_finalize(handle->insertCategoricalStmt);
    handle->insertColumnStmt = nullptr;
    handle->insertCategoricalStmt = nullptr;
}

// The statements go first because sqlite3_close refuses to close a connection that still has any.
void closeAndFree(DsfWriterHandle* handle)
{
    finalizeColumnInserts(handle);
    sqlite3_close(handle->db);
    dsfFreeHandle(handle);
}

// Reads one stored fingerprint into a new context seeded from it.
Md5Context* continuedDigest(DsfWriterHandle* handle, const char* sql, bool* sqliteFailed)
{
    // A null result with *sqliteFailed untouched means no usable fingerprint or no memory; the
    // flag is set only for a database error. The caller owns the returned context.
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(handle->db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        *sqliteFailed = true;
        return nullptr;
    }
    unsigned char digest[16];
    bool found = false;
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        // The text belongs to the statement and is gone after the finalize, so it is parsed into
        // digest here.
        const unsigned char* text = sqlite3_column_text(stmt, 0);
        found = text && dsfParseHexDigest(reinterpret_cast<const char*>(text), digest);
    } else if (rc != SQLITE_DONE) {
        *sqliteFailed = true;
    }
    sqlite3_finalize(stmt);
    if (!found)
        return nullptr;
    Md5Context* context = static_cast<Md5Context*>(malloc(sizeof(Md5Context)));
    if (context)
        md5InitFromDigest(context, digest);
    return context;
}

} // namespace

// As a 32-bit int this bit pattern is -2147483648, so that number cannot also serve as an ordinary
// value.
int dsfMissingInt()
{
    return int(0x80000000u);
}

// Unlike a NaN, negative infinity equals itself, so a plain == finds it.
double dsfMissingDouble()
{
    return -INFINITY;
}

// This marker is finite, about -3.4e38, and differs from the double one: widening a float does not
// turn it into dsfMissingDouble().
float dsfMissingFloat()
{
    return -FLT_MAX;
}

// The fallback when a handle is opened without a callback. The flush shows the message at once
// even if stdout is buffered.
void dsfPrintError(const char* message)
{
    printf("SQLite Error: %s\n", message);
    fflush(stdout);
}

DsfWriterHandle* dsfOpenDatabase(const char* path, DsfErrorCallback callback, int removeFirst)
{
    // The open below asks for the VFS named "dsf", which has to be registered by then.
    dsfRegisterVfs();
    // calloc leaves every pointer null, which the cleanup paths depend on when opening stops
    // halfway.
    DsfWriterHandle* handle = static_cast<DsfWriterHandle*>(calloc(1, sizeof(DsfWriterHandle)));
    if (!handle)
        return nullptr;
    handle->littleEndian = 1;
    handle->errorCallback = callback ? callback : dsfPrintError;
    // The result is ignored, as there is often no old file to remove.
    if (removeFirst)
        remove(path);
    char* uri = dsfPathToUri(path);
    const int rc = uri ? sqlite3_open_v2(uri, &handle->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI,
                                         "dsf")
                       : SQLITE_NOMEM;
    free(uri);
    bool ok = rc == SQLITE_OK && handle->db;
    // The encoding takes effect only while the database is still empty. With synchronous off
    // SQLite does not wait for the disk, which is faster, but a power loss can damage the file.
    if (ok)
        ok = sqlite3_exec(handle->db, "PRAGMA encoding=\"UTF-8\";", nullptr, nullptr, nullptr) == SQLITE_OK &&
             sqlite3_exec(handle->db, "PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr) == SQLITE_OK &&
             sqlite3_exec(handle->db, "PRAGMA count_changes=OFF;", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) {
        // There may be no connection to ask, for example when the URI could not be built; the text
        // then comes from the result code.
        handle->errorCallback(handle->db ? sqlite3_errmsg(handle->db) : sqlite3_errstr(rc));
        // sqlite3_open_v2 usually hands back a connection even when it fails, and that must be
        // closed too; closing null is harmless.
        sqlite3_close(handle->db);
        dsfFreeHandle(handle);
        return nullptr;
    }
    return handle;
}

DsfWriterHandle* dsfCreate(const char* path, const char* dataSetName, int rowCount, DsfErrorCallback callback)
{
    DsfWriterHandle* handle = dsfOpenDatabase(path, callback, 1);
    if (!handle)
        return nullptr;
    // A header side file of an earlier file at this path no longer matches.
    remove((std::string(path) + ".cache").c_str());
    // A negative count would turn into a huge size_t in the blob sizes.
    handle->rowCount = rowCount < 0 ? 0 : rowCount;
    handle->nameDigest = static_cast<Md5Context*>(malloc(sizeof(Md5Context)));
    handle->labelDigest = static_cast<Md5Context*>(malloc(sizeof(Md5Context)));
    if (!handle->nameDigest || !handle->labelDigest) {
        closeAndFree(handle);
        return nullptr;
    }
    md5Init(handle->nameDigest);
    md5Init(handle->labelDigest);
    // BEGIN comes first so that tables, metadata and later columns form one transaction. The
    // inserts are prepared last because they need col_data.
    if (!exec(handle, "BEGIN;") || !exec(handle, kCreateColData) || !exec(handle, kCreateRowData) ||
        !dsfWriteFileMeta(handle, dataSetName) || !prepareColumnInserts(handle)) {
        closeAndFree(handle);
        return nullptr;
    }
    return handle;
}

DsfWriterHandle* dsfOpenForAppend(const char* path, DsfErrorCallback callback)
{
    DsfWriterHandle* handle = dsfOpenDatabase(path, callback, 0);
    if (!handle)
        return nullptr;
    sqlite3_stmt* stmt = nullptr;
    // On an empty table MAX still returns one row, holding NULL, which reads as 0. With 500 labels
    // the ids end at 500, and so does the row count.
    bool sqliteFailed = sqlite3_prepare_v2(handle->db, "SELECT MAX(id) FROM row_data;", -1, &stmt, nullptr) != SQLITE_OK;
    if (!sqliteFailed) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW)
            handle->rowCount = sqlite3_column_int(stmt, 0);
        else
            sqliteFailed = true;
    }
    sqlite3_finalize(stmt);
    if (!sqliteFailed) {
        // The stored fingerprints seed the digests, so names added now extend them. The label
        // digest is read only if the name digest was found.
        handle->nameDigest = continuedDigest(
            handle, "SELECT value FROM meta_data WHERE table_name='col_data' and name = 'field_MD5';", &sqliteFailed);
        if (handle->nameDigest)
            handle->labelDigest = continuedDigest(
                handle, "SELECT value FROM meta_data WHERE table_name='row_data' and name = 'field_MD5';",
                &sqliteFailed);
    }
    // Only a database error is reported; a missing fingerprint is handled quietly below.
    if (sqliteFailed) {
        report(handle);
        closeAndFree(handle);
        return nullptr;
    }
    if (!handle->nameDigest || !handle->labelDigest) {
        closeAndFree(handle); // a file without fingerprints: no message
        return nullptr;
    }
    if (!prepareColumnInserts(handle) || !exec(handle, "BEGIN;")) {
        closeAndFree(handle);
        return nullptr;
    }
    return handle;
}

int dsfWriteFileMeta(DsfWriterHandle* handle, const char* dataSetName)
{
    if (!exec(handle, kCreateMetaData))
        return 0;
    if (!dsfSetMeta(handle, "DSF", "name", orEmpty(dataSetName), nullptr, 0, 0) ||
        !dsfSetMeta(handle, "DSF", "provider", "Vantorel", nullptr, 0, 0) ||
        !dsfSetMeta(handle, "DSF", "version", "3", nullptr, 0, 0) ||
        !dsfSetMeta(handle, "DSF", "minor_version", "3", nullptr, 0, 0))
        return 0;
    // SQLite computes this value, local time included, so it cannot go through dsfSetMeta, which
    // binds its value as text.
    return exec(handle, "INSERT INTO meta_data (value, table_name, name) VALUES( datetime('now', 'localtime'), 'DSF', "
                        "'create_time' );")
               ? 1
               : 0;
}

// Takes ownership of aux, which must come from malloc, and releases it on every path, failures
// included. With replace set, an existing (tableName, name) row is updated; otherwise a row is
// added.
int dsfSetMeta(DsfWriterHandle* handle, const char* tableName, const char* name, const char* value, void* aux,
               int auxLength, int replace)
{
    value = orEmpty(value);
    sqlite3_stmt* stmt = nullptr;
    int count = 0;
    int rc = sqlite3_prepare_v2(handle->db, "SELECT COUNT(*) FROM meta_data where table_name = ? and name = ?;", -1,
                                &stmt, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_bind_text(stmt, 1, tableName, -1, SQLITE_TRANSIENT);
    if (rc == SQLITE_OK)
        rc = sqlite3_bind_text(stmt, 2, name, -1, SQLITE_TRANSIENT);
    if (rc == SQLITE_OK) {
        if (sqlite3_step(stmt) == SQLITE_ROW)
            count = sqlite3_column_int(stmt, 0);
        else
            rc = SQLITE_ERROR;
    }
    if (rc != SQLITE_OK)
        report(handle);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_OK) {
        free(aux);
        return 0;
    }
    // Both statements take value, table name and name in the same order, so one set of binds
    // serves either.
    const char* sql = replace && count != 0 ? "UPDATE meta_data SET value=? WHERE table_name=? AND name=?;"
                                            : "INSERT INTO meta_data (value, table_name, name) VALUES ( ?, ?, ?);";
    rc = sqlite3_prepare_v2(handle->db, sql, -1, &stmt, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_bind_text(stmt, 1, value, -1, SQLITE_TRANSIENT);
    if (rc == SQLITE_OK)
        rc = sqlite3_bind_text(stmt, 2, tableName, -1, SQLITE_TRANSIENT);
    if (rc == SQLITE_OK)
        rc = sqlite3_bind_text(stmt, 3, name, -1, SQLITE_TRANSIENT);
    if (rc == SQLITE_OK && sqlite3_step(stmt) != SQLITE_DONE)
        rc = SQLITE_ERROR;
    if (rc != SQLITE_OK)
        report(handle);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_OK) {
        free(aux);
        return 0;
    }
    if (!aux)
        return 1;
    // aux goes in by a second statement. Matching on value as well keeps it off rows of the same
    // name that hold another value.
    rc = sqlite3_prepare_v2(handle->db, "UPDATE meta_data SET aux=? WHERE table_name=? AND name=? AND value=?;", -1,
                            &stmt, nullptr);
    // If the prepare failed, aux never reached SQLite and is freed here.
    if (rc == SQLITE_OK)
        rc = bindOwnedBlob(stmt, 1, aux, auxLength > 0 ? size_t(auxLength) : 0);
    else
        free(aux);
    if (rc == SQLITE_OK)
        rc = sqlite3_bind_text(stmt, 2, tableName, -1, SQLITE_TRANSIENT);
    if (rc == SQLITE_OK)
        rc = sqlite3_bind_text(stmt, 3, name, -1, SQLITE_TRANSIENT);
    if (rc == SQLITE_OK)
        rc = sqlite3_bind_text(stmt, 4, value, -1, SQLITE_TRANSIENT);
    if (rc == SQLITE_OK && sqlite3_step(stmt) != SQLITE_DONE)
        rc = SQLITE_ERROR;
    if (rc != SQLITE_OK)
        report(handle);
    sqlite3_finalize(stmt);
    return rc == SQLITE_OK ? 1 : 0;
}

// replace is 0, so a name set twice gets two rows.
int dsfSetFileMeta(DsfWriterHandle* handle, const char* name, const char* value)
{
    return dsfSetMeta(handle, "DSF", name, value, nullptr, 0, 0);
}

// One bit per row in the layout of dsfSetBit, rounded up to whole bytes: 10 rows take (10 + 7) / 8
// = 2 bytes.
int dsfWriteBoolColumn(DsfWriterHandle* handle, const char* name, const unsigned char* bits, int format)
{
    sqlite3_stmt* stmt = handle->insertColumnStmt;
    int rc = bindHead(stmt, name, 1, format);
    if (rc == SQLITE_OK)
        rc = bindCallerBlob(stmt, 4, bits, (size_t(handle->rowCount) + 7) / 8);
    return finishColumnInsert(handle, stmt, rc, name);
}

int dsfWriteIntColumn(DsfWriterHandle* handle, const char* name, const int* values, int format)
{
    return writeCopiedColumn(handle, name, 2, values, 4, format);
}

int dsfWriteDoubleColumn(DsfWriterHandle* handle, const char* name, const double* values, int format)
{
    return writeCopiedColumn(handle, name, 3, values, 8, format);
}

int dsfWriteFloatColumn(DsfWriterHandle* handle, const char* name, const float* values, int format)
{
    return writeCopiedColumn(handle, name, 4, values, 4, format);
}

int dsfWriteCategoricalColumn(DsfWriterHandle* handle, const char* name, const int* indexes,
                              const char* const* categories, int categoryCount, int format)
{
    const size_t bytes = size_t(handle->rowCount) * 4;
    // copy stays null when the indexes can be stored as they are; below, that null selects the
    // bind that reads the caller's buffer.
    unsigned char* copy = handle->littleEndian ? nullptr : static_cast<unsigned char*>(copyValues(indexes, bytes));
    size_t textLength = 0;
    char* texts = buildStringValues(categories, categoryCount > 0 ? categoryCount : 0, &textLength);
    if ((!copy && !handle->littleEndian) || !texts) {
        free(copy);
        free(texts);
        return 0;
    }
    if (copy)
        swapBytes(copy, 4, handle->rowCount);
    sqlite3_stmt* stmt = handle->insertCategoricalStmt;
    int rc = bindHead(stmt, name, 5, format);
    if (rc == SQLITE_OK) {
        // Once passed on, the buffer is SQLite's even if the bind failed. Setting the pointer to
        // null keeps the frees below to buffers that were never handed over.
        rc = bindOwnedBlob(stmt, 4, texts, textLength);
        texts = nullptr;
    }
    if (rc == SQLITE_OK) {
        rc = copy ? bindOwnedBlob(stmt, 5, copy, bytes) : bindCallerBlob(stmt, 5, indexes, bytes);
        copy = nullptr;
    }
    free(texts);
    free(copy);
    return finishColumnInsert(handle, stmt, rc, name);
}

int dsfWriteCodedColumn(DsfWriterHandle* handle, const char* name, const unsigned char* codes,
                        const char* const* categories, int categoryCount, int format)
{
    // A code has two bits, so it can name only the categories 0 to 3.
    if (categoryCount > 4)
        return 0;
    sqlite3_stmt* stmt = handle->insertCategoricalStmt;
    int rc = bindHead(stmt, name, 21, format);
    if (rc == SQLITE_OK) {
        // Format 3 stores no category texts at all, and the categories argument is not read.
        if (format == 3) {
            rc = sqlite3_bind_null(stmt, 4);
        } else {
            size_t textLength = 0;
            char* texts = buildStringValues(categories, categoryCount > 0 ? categoryCount : 0, &textLength);
            rc = texts ? bindOwnedBlob(stmt, 4, texts, textLength) : SQLITE_NOMEM;
        }
    }
    // Four codes fit in a byte, rounded up: 10 rows take (10 + 3) / 4 = 3 bytes.
    if (rc == SQLITE_OK)
        rc = bindCallerBlob(stmt, 5, codes, (size_t(handle->rowCount) + 3) / 4);
    return finishColumnInsert(handle, stmt, rc, name);
}

// labels must hold rowCount entries; a null entry is stored as an empty label. The rows take their
// ids in loop order.
int dsfWriteRowLabels(DsfWriterHandle* handle, const char* header, const char* const* labels, DsfRowCallback callback)
{
    if (!dsfSetMeta(handle, "DSF", "row_label_header", orEmpty(header), nullptr, 0, 0))
        return 0;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(handle->db, "INSERT INTO row_data (label) VALUES ( ? );", -1, &stmt, nullptr) != SQLITE_OK) {
        report(handle);
        return 0;
    }
    size_t longest = 0;
    for (int row = 0; row < handle->rowCount; ++row) {
        const char* label = orEmpty(labels[row]);
        const size_t length = strlen(label);
        // Bound in place (the label outlives its step) and rebound next row:
        // one insert per label is the whole cost.
        int rc = sqlite3_bind_text(stmt, 1, label, int(length), SQLITE_STATIC);
        if (rc == SQLITE_OK && sqlite3_step(stmt) != SQLITE_DONE)
            rc = SQLITE_ERROR;
        if (rc != SQLITE_OK) {
            report(handle);
            sqlite3_finalize(stmt);
            return 0;
        }
        sqlite3_reset(stmt);
        md5Update(handle->labelDigest, label, length);
        if (length > longest)
            longest = length;
        // A callback returning 0 stops the writing. The rows inserted so far stay in the open
        // transaction, so the caller must still abort or finish.
        if (callback && !callback(row)) {
            if (sqlite3_finalize(stmt) != SQLITE_OK)
                report(handle);
            return 0;
        }
    }
    if (sqlite3_finalize(stmt) != SQLITE_OK) {
        report(handle);
        return 0;
    }
    // The width counts bytes, not characters, so a two-byte UTF-8 letter counts as 2. The digits
    // are stored both as the value and, without their NUL, as aux, which dsfSetMeta takes over.
    char digits[32];
    const int n = snprintf(digits, sizeof digits, "%d", int(longest));
    char* aux = static_cast<char*>(malloc(size_t(n)));
    if (!aux)
        return 0;
    memcpy(aux, digits, size_t(n));
    return dsfSetMeta(handle, "DSF", "row_label_max_char_width", digits, aux, n, 0);
}

// Carries on after a failure so that the connection is closed and the handle freed in every case;
// ok remembers that something went wrong.
int dsfFinish(DsfWriterHandle* handle, int vacuum)
{
    int ok = 1;
    char text[33];
    unsigned char digest[16];
    if (handle->nameDigest) {
        md5Final(digest, handle->nameDigest);
        formatDigest(digest, text);
        // replace is 1 because an appended file already has this row. It is written before END so
        // that it commits together with the columns.
        ok &= dsfSetMeta(handle, "col_data", "field_MD5", text, nullptr, 0, 1);
    }
    if (handle->labelDigest) {
        md5Final(digest, handle->labelDigest);
        formatDigest(digest, text);
        ok &= dsfSetMeta(handle, "row_data", "field_MD5", text, nullptr, 0, 1);
    }
    // Open statements would make sqlite3_close below fail. VACUUM has to follow END, as SQLite
    // refuses it inside a transaction.
    if (handle->insertColumnStmt)
        finalizeColumnInserts(handle);
    // A failed commit or close leaves a file that must not count as written.
    if (!exec(handle, "END;"))
        ok = 0;
    else if (vacuum && !exec(handle, "VACUUM;"))
        ok = 0;
    if (sqlite3_close(handle->db) != SQLITE_OK) {
        report(handle);
        // sqlite3_close left the connection open; the v2 form accepts leftover statements and
        // completes the close once they are gone.
        sqlite3_close_v2(handle->db);
        ok = 0;
    }
    dsfFreeHandle(handle);
    return ok;
}

// Undoes everything since BEGIN, for a new file even the tables, but does not delete the file. The
// rollback result is ignored, since closing rolls back too.
void dsfAbort(DsfWriterHandle* handle)
{
    finalizeColumnInserts(handle);
    sqlite3_exec(handle->db, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(handle->db);
    dsfFreeHandle(handle);
}

// Releases memory only; the statements and the connection must be closed before this, or their
// pointers are lost.
void dsfFreeHandle(DsfWriterHandle* handle)
{
    if (!handle)
        return;
    free(handle->nameDigest);
    free(handle->labelDigest);
    free(handle);
}

// Bits fill each byte from the lowest up: row 10 is bit 2 of byte 1. The buffer must start zeroed,
// or rows never set keep stray bits.
void dsfSetBit(unsigned char* buffer, int row)
{
    buffer[row >> 3] |= static_cast<unsigned char>(1u << (row & 7));
}

void dsfClearBit(unsigned char* buffer, int row)
{
    buffer[row >> 3] &= static_cast<unsigned char>(~(1u << (row & 7)));
}

int dsfGetBit(const unsigned char* buffer, int row)
{
    return (buffer[row >> 3] >> (row & 7)) & 1;
}

// Clears the two old bits first, so a row can be rewritten. Row 6 with code 2 goes to byte 1,
// shift 4, as 0x20. Only the low two bits of code are kept.
void dsfSetCode2(unsigned char* buffer, int row, int code)
{
    const int shift = 2 * (row & 3);
    unsigned char& byte = buffer[row >> 2];
    byte = static_cast<unsigned char>((byte & ~(3u << shift)) | ((unsigned(code) & 3u) << shift));
}

int dsfGetCode2(const unsigned char* buffer, int row)
{
    return (buffer[row >> 2] >> (2 * (row & 3))) & 3;
}

int dsfIsLittleEndian()
{
    return 1;
}

// Works in place on rowCount values, so the buffer must hold at least that many.
void dsfSwapDoubles(const DsfWriterHandle* handle, double* values)
{
    if (!handle->littleEndian)
        swapBytes(reinterpret_cast<unsigned char*>(values), 8, handle->rowCount);
}

void dsfSwapFloats(const DsfWriterHandle* handle, float* values)
{
    if (!handle->littleEndian)
        swapBytes(reinterpret_cast<unsigned char*>(values), 4, handle->rowCount);
}

void dsfSwapInts(const DsfWriterHandle* handle, int* values)
{
    if (!handle->littleEndian)
        swapBytes(reinterpret_cast<unsigned char*>(values), 4, handle->rowCount);
}

// Reads 32 digits and ignores what follows; "3f" gives 3 << 4 | 15 = 63. On failure digest may be
// partly filled.
int dsfParseHexDigest(const char* text, unsigned char digest[16])
{
    for (int k = 0; k < 16; ++k) {
        const int high = hexValue(text[2 * k]);
        // The second digit is read only if the first was valid, so a short text is not read past
        // its NUL.
        const int low = high < 0 ? -1 : hexValue(text[2 * k + 1]);
        if (high < 0 || low < 0)
            return 0;
        digest[k] = static_cast<unsigned char>(high << 4 | low);
    }
    return 1;
}
