/*
 * Wraps an SQLite connection, its prepared statements and a set of open column blobs in Qt types.
 * SQLiteDatabase::open creates the connection, prepare ties a statement to it, and the statement
 * then goes through binding, stepping and column reads. Statements report their result codes into
 * the lastCode of their database, so one value is shared by all of them and must be checked before
 * the next call. Vectors and text lists are stored as plain blobs without a type mark, so a reader
 * has to pick the matching column method. Statements and blob readers must be finished before
 * their database is closed.
 */
#include "core/datasets/SQLiteDatabase.h"

#include "core/datasets/DsfWriterCore.h"
#include "core/datasets/FlockVfs.h"

#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>
#include <QtGlobal>

#include <climits>
#include <cstdlib>
#include <cstring>

QByteArray sqliteFileUri(const QString& path)
{
    const QByteArray native = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()).toUtf8();
    char* uri = dsfPathToUri(native.constData());
    const QByteArray result(uri ? uri : "");
    // The URI buffer belongs to this function; the QByteArray above has already copied it.
    free(uri);
    return result;
}

// ---- SQLiteDatabase

SQLiteDatabase::SQLiteDatabase() : handle(nullptr), lastCode(0) {}

// SQLite refuses to close a connection with unfinalized statements, so those have to be destroyed
// or finalized earlier.
SQLiteDatabase::~SQLiteDatabase()
{
    if (handle)
        sqlite3_close(handle);
}

int SQLiteDatabase::longestFilePath()
{
    // A null name asks for the default VFS.
    const sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    return vfs ? vfs->mxPathname : 0;
}

bool SQLiteDatabase::open(int mode)
{
    // Runs before the open because sqlite3_open_v2 fails on a VFS name that is not registered.
    ensureFlockVfs();
    // NOMUTEX drops SQLite's lock on the connection, so two threads must not use this object at
    // the same time.
    int flags = SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    // The read-only modes keep this VFS, which does no file locking; the writing modes switch to
    // "unix-flock".
    const char* vfs = "unix-none";
    switch (mode) {
    case ReadOnly:
        flags |= SQLITE_OPEN_READONLY;
        break;
    case ReadOnlyShared:
        flags |= SQLITE_OPEN_READONLY | SQLITE_OPEN_SHAREDCACHE;
        break;
    case ReadWriteShared:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_SHAREDCACHE;
        vfs = "unix-flock";
        break;
    // Any mode value not named above opens for reading and writing and creates the file if needed.
    default:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        vfs = "unix-flock";
        break;
    }
    const QByteArray uri = sqliteFileUri(fileName);
    lastCode = sqlite3_open_v2(uri.constData(), &handle, flags, vfs);
    // SQLite usually hands out a handle even when the open fails, hence the test on the handle and
    // not on the code. It still has to be closed. A locked database is retried for up to 500
    // milliseconds.
    if (handle)
        sqlite3_busy_timeout(handle, 500);
    return lastCode == SQLITE_OK && handle;
}

// On failure the handle is kept, so the caller can finalize the remaining statements and try
// again. Closing an unopened database succeeds, as SQLite accepts a null handle here.
bool SQLiteDatabase::close()
{
    lastCode = sqlite3_close(handle);
    if (lastCode == SQLITE_OK) {
        handle = nullptr;
        return true;
    }
    if (lastCode == SQLITE_BUSY)
        qWarning("SQLiteDatabase %s failed to close because of un-finalized() statements",
                 fileName.toLocal8Bit().constData());
    return false;
}

bool SQLiteDatabase::isReadOnly() const
{
    // A closed database counts as read-only.
    return !handle || sqlite3_db_readonly(handle, "main") != 0;
}

bool SQLiteDatabase::exec(const QString& sql)
{
    lastCode = sqlite3_exec(handle, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    return lastCode == SQLITE_OK;
}

// Reuses the statement object: a query it still holds is finalized first, or it would leak. Only
// the first SQL statement in the text is compiled.
bool SQLiteDatabase::prepare(SQLiteStatement& statement, const QString& sql)
{
    if (statement.handle)
        statement.finalize();
    const QByteArray text = sql.toUtf8();
    // The statement keeps this pointer and writes through it even from its destructor, so the
    // database object must outlive it.
    statement.database = this;
    lastCode = sqlite3_prepare_v2(handle, text.constData(), text.size(), &statement.handle, nullptr);
    return lastCode == SQLITE_OK;
}

bool SQLiteDatabase::begin()
{
    return exec(QStringLiteral("BEGIN"));
}

bool SQLiteDatabase::commit()
{
    return exec(QStringLiteral("COMMIT"));
}

bool SQLiteDatabase::tableExists(const QString& name)
{
    SQLiteStatement statement;
    bool exists = false;
    // The comparison is case-sensitive: "mm" does not find a table created as "MM".
    if (prepare(statement, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND name = ?"))) {
        statement.bindText(0, name);
        if (statement.step())
            exists = statement.columnInt(0) == 1;
    }
    statement.finalize();
    return exists;
}

const char* SQLiteDatabase::errorMessage() const
{
    return sqlite3_errmsg(handle);
}

bool SQLiteDatabase::hasError() const
{
    const int code = sqlite3_errcode(handle);
    // ROW and DONE are normal outcomes of a step, not errors.
    return code != SQLITE_OK && code != SQLITE_ROW && code != SQLITE_DONE;
}

int SQLiteDatabase::changes() const
{
    return sqlite3_changes(handle);
}

qint64 SQLiteDatabase::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(handle);
}

// A non-zero return from the callback interrupts the running statement; an instruction count below
// 1 turns the handler off.
void SQLiteDatabase::setProgressHandler(int instructions, int (*callback)(void*), void* argument)
{
    sqlite3_progress_handler(handle, instructions, callback, argument);
}

// Reads the first bytes of one blob into destination, which must have room for them. For a blob of
// 100 bytes a request for 40 succeeds, while one for 120 fails before anything is read.
bool SQLiteDatabase::readBlob(const char* table, const char* column, qint64 rowId, char* destination, int bytes)
{
    sqlite3_blob* blob = nullptr;
    lastCode = sqlite3_blob_open(handle, "main", table, column, rowId, 0, &blob);
    if (lastCode == SQLITE_OK) {
        lastCode = bytes <= sqlite3_blob_bytes(blob) ? sqlite3_blob_read(blob, destination, bytes, 0) : SQLITE_ERROR;
    }
    // The blob is closed after a failed read too, as an open one would keep the connection from
    // closing.
    if (blob)
        sqlite3_blob_close(blob);
    return lastCode == SQLITE_OK;
}

// ---- SQLiteStatement

SQLiteStatement::SQLiteStatement() : handle(nullptr), database(nullptr) {}

SQLiteStatement::~SQLiteStatement()
{
    if (handle)
        finalize();
}

void SQLiteStatement::store(int code) const
{
    if (database)
        database->lastCode = code;
}

// False means either the end of the rows or an error, so a loop over step() needs hasError()
// afterwards. A row leaves lastCode unchanged.
bool SQLiteStatement::step()
{
    const int code = sqlite3_step(handle);
    if (code == SQLITE_ROW)
        return true;
    store(code);
    return false;
}

// Bindings survive a reset; resetAndClear drops them as well.
void SQLiteStatement::reset()
{
    if (handle)
        sqlite3_reset(handle);
}

void SQLiteStatement::clearBindings()
{
    if (handle)
        sqlite3_clear_bindings(handle);
}

void SQLiteStatement::resetAndClear()
{
    reset();
    clearBindings();
}

// SQLite returns the error of the last step here, so false can mean that the query failed although
// the statement is released. It is also false when there was nothing to finalize.
bool SQLiteStatement::finalize()
{
    if (!handle)
        return false;
    const int code = sqlite3_finalize(handle);
    store(code);
    handle = nullptr;
    return code == SQLITE_OK;
}

bool SQLiteStatement::hasError() const
{
    const int code = database ? database->lastCode : 0;
    return code != SQLITE_OK && code != SQLITE_ROW && code != SQLITE_DONE;
}

// Indexes in this class start at 0 for parameters and columns alike, while SQLite numbers
// parameters from 1. A statement that has been stepped must be reset before it takes new values.
void SQLiteStatement::bindInt(int i, int value)
{
    store(sqlite3_bind_int(handle, i + 1, value));
}

void SQLiteStatement::bindInt64(int i, qint64 value)
{
    store(sqlite3_bind_int64(handle, i + 1, value));
}

void SQLiteStatement::bindDouble(int i, double value)
{
    store(sqlite3_bind_double(handle, i + 1, value));
}

void SQLiteStatement::bindText(int i, const QString& text)
{
    // The UTF-8 bytes are a temporary, which works because the overload called has SQLite make its
    // own copy.
    bindText(i, text.toUtf8());
}

void SQLiteStatement::bindText(int i, const char* text)
{
    // An empty text is bound as one, never as NULL.
    store(sqlite3_bind_text(handle, i + 1, text ? text : "", -1, SQLITE_TRANSIENT));
}

void SQLiteStatement::bindText(int i, const QByteArray& text)
{
    // The length is passed explicitly, so the text is not cut at a NUL inside it.
    store(sqlite3_bind_text(handle, i + 1, text.isNull() ? "" : text.constData(), text.size(), SQLITE_TRANSIENT));
}

namespace {

int bindBytes(sqlite3_stmt* stmt, int index, const void* data, qint64 length)
{
    if (length <= 0)
        return sqlite3_bind_zeroblob(stmt, index, 0); // empty, not NULL
    // The 64-bit call takes lengths beyond int: 300 million doubles are 2,400,000,000 bytes.
    // SQLite's own size limit still applies.
    return sqlite3_bind_blob64(stmt, index, data, sqlite3_uint64(length), SQLITE_TRANSIENT);
}

// Ends each text with a NUL, the last one included, so "A", "" and "C" take 5 bytes. A text that
// contains a NUL would come back as two.
QByteArray joinWithNuls(const QList<QByteArray>& texts)
{
    QByteArray joined;
    int total = 0;
    for (const QByteArray& text : texts)
        total += text.size() + 1;
    joined.reserve(total);
    for (const QByteArray& text : texts) {
        joined.append(text);
        joined.append('\0');
    }
    return joined;
}

// Reverses joinWithNuls. A final NUL adds no empty text, and bytes after the last NUL still count
// as one. The visitor gets pointers into the given buffer and has to copy what it keeps.
template <class Visit>
void splitAtNuls(const char* data, int n, Visit visit)
{
    if (!data || n < 1)
        return;
    int position = 0;
    while (position < n) {
        const void* nul = memchr(data + position, 0, size_t(n - position));
        const int end = nul ? int(static_cast<const char*>(nul) - data) : n;
        visit(data + position, end - position);
        position = end + 1;
    }
}

} // namespace

void SQLiteStatement::bindBlob(int i, const QByteArray& bytes)
{
    store(bindBytes(handle, i + 1, bytes.constData(), bytes.size()));
}

// Stores the elements as raw bytes in the byte order of the host.
void SQLiteStatement::bindIntVector(int i, const QVector<int>& values)
{
    store(bindBytes(handle, i + 1, values.constData(), qint64(values.size()) * 4));
}

// Floats also take 4 bytes each; columnFloatVector reads them back.
void SQLiteStatement::bindIntVector(int i, const QVector<float>& values)
{
    store(bindBytes(handle, i + 1, values.constData(), qint64(values.size()) * 4));
}

void SQLiteStatement::bindDoubleVector(int i, const QVector<double>& values)
{
    store(bindBytes(handle, i + 1, values.constData(), qint64(values.size()) * 8));
}

void SQLiteStatement::bindTextList(int i, const QStringList& texts)
{
    QList<QByteArray> encoded;
    for (const QString& text : texts)
        encoded.append(text.toUtf8());
    bindByteArrayList(i, encoded);
}

void SQLiteStatement::bindByteArrayList(int i, const QList<QByteArray>& texts)
{
    bindBlob(i, joinWithNuls(texts));
}

void SQLiteStatement::bindValue(int i, const QVariant& value)
{
    // A null value binds nothing, and neither does a type outside the list below. The parameter
    // then keeps its earlier value, or NULL on a fresh statement, so resetAndClear matters between
    // rows.
    if (!value.isValid() || value.isNull())
        return;
    switch (value.userType()) {
    case QMetaType::Bool:
        bindInt(i, value.toBool() ? 1 : 0);
        break;
    case QMetaType::Int:
        bindInt(i, value.toInt());
        break;
    case QMetaType::LongLong:
        bindInt64(i, value.toLongLong());
        break;
    case QMetaType::Double:
        bindDouble(i, value.toDouble());
        break;
    case QMetaType::QString:
        bindText(i, value.toString());
        break;
    case QMetaType::QByteArray:
        bindBlob(i, value.toByteArray());
        break;
    default:
        break;
    }
}

// Column reads need a current row, that is, a step() that returned true. SQL NULL reads as 0 here;
// isNull tells the two apart.
int SQLiteStatement::columnInt(int i) const
{
    return sqlite3_column_int(handle, i);
}

qint64 SQLiteStatement::columnInt64(int i) const
{
    return sqlite3_column_int64(handle, i);
}

double SQLiteStatement::columnDouble(int i) const
{
    return sqlite3_column_double(handle, i);
}

// Ask this before a typed read, because SQLite leaves the column type undefined once it has
// converted the value.
bool SQLiteStatement::isNull(int i) const
{
    return sqlite3_column_type(handle, i) == SQLITE_NULL;
}

QByteArray SQLiteStatement::columnText(int i) const
{
    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(handle, i));
    // The size is asked after the text, so that it refers to the UTF-8 form. The bytes are copied
    // because SQLite's pointer lasts only until the statement moves on.
    const int n = sqlite3_column_bytes(handle, i);
    return text ? QByteArray(text, n) : QByteArray();
}

QString SQLiteStatement::columnString(int i) const
{
    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(handle, i));
    const int n = sqlite3_column_bytes(handle, i);
    return text ? QString::fromUtf8(text, n) : QString();
}

QByteArray SQLiteStatement::columnBlob(int i) const
{
    const char* data = static_cast<const char*>(sqlite3_column_blob(handle, i));
    const int n = sqlite3_column_bytes(handle, i);
    // SQL NULL and an empty blob both give a null array.
    return data && n > 0 ? QByteArray(data, n) : QByteArray();
}

QVector<char> SQLiteStatement::columnByteVector(int i) const
{
    const char* data = static_cast<const char*>(sqlite3_column_blob(handle, i));
    const int n = sqlite3_column_bytes(handle, i);
    QVector<char> out;
    if (data && n > 0) {
        out.resize(n);
        memcpy(out.data(), data, size_t(n));
    }
    return out;
}

namespace {

template <class T>
QVector<T> blobVector(sqlite3_stmt* stmt, int i)
{
    const char* data = static_cast<const char*>(sqlite3_column_blob(stmt, i));
    // Bytes that do not fill a whole element are dropped: 10 bytes read as int give 2 values.
    const int count = sqlite3_column_bytes(stmt, i) / int(sizeof(T));
    QVector<T> out;
    if (data && count > 0) {
        out.resize(count);
        // Copying bytes avoids any demand on the alignment of SQLite's buffer.
        memcpy(out.data(), data, size_t(count) * sizeof(T));
    }
    return out;
}

} // namespace

QVector<int> SQLiteStatement::columnIntVector(int i) const
{
    return blobVector<int>(handle, i);
}

QVector<float> SQLiteStatement::columnFloatVector(int i) const
{
    return blobVector<float>(handle, i);
}

QVector<double> SQLiteStatement::columnDoubleVector(int i) const
{
    return blobVector<double>(handle, i);
}

QStringList SQLiteStatement::columnStringList(int i) const
{
    QStringList out;
    splitAtNuls(static_cast<const char*>(sqlite3_column_blob(handle, i)), sqlite3_column_bytes(handle, i),
                [&](const char* text, int n) { out.append(QString::fromUtf8(text, n)); });
    return out;
}

// Counts what splitAtNuls would visit: "A", NUL, "C" gives 2, with or without a NUL at the end.
qint64 SQLiteStatement::columnTextCount(int i) const
{
    const char* data = static_cast<const char*>(sqlite3_column_blob(handle, i));
    const int n = sqlite3_column_bytes(handle, i);
    if (!data || n < 1)
        return 0;
    qint64 count = 0;
    // memchr runs at memory speed; a list may be hundreds of megabytes.
    for (const char* at = data; const void* nul = memchr(at, 0, size_t(data + n - at));) {
        ++count;
        at = static_cast<const char*>(nul) + 1;
        if (at == data + n)
            return count;
    }
    return count + 1; // the last text has no NUL
}

QVector<QByteArray> SQLiteStatement::columnTextList(int i, QHash<QByteArray, QByteArray>* intern) const
{
    QVector<QByteArray> out;
    const qint64 count = columnTextCount(i);
    // The limit keeps the byte size of the reserved array within int; a longer list grows as it is
    // filled.
    if (count <= qint64(INT_MAX) / qint64(sizeof(QByteArray)))
        out.reserve(int(count)); // one allocation, not a doubling chain
    splitAtNuls(static_cast<const char*>(sqlite3_column_blob(handle, i)), sqlite3_column_bytes(handle, i),
                [&](const char* text, int n) {
                    QByteArray copy(text, n);
                    // Equal texts share one buffer through Qt's implicit sharing, which saves
                    // memory when a few values repeat often. The table belongs to the caller, so
                    // the sharing can extend over several columns.
                    if (intern) {
                        auto found = intern->constFind(copy);
                        if (found == intern->constEnd())
                            found = intern->insert(copy, copy);
                        out.append(found.value());
                    } else {
                        out.append(copy);
                    }
                });
    return out;
}

QVariant SQLiteStatement::value(int i) const
{
    switch (sqlite3_column_type(handle, i)) {
    case SQLITE_INTEGER:
        return QVariant(sqlite3_column_int(handle, i));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(handle, i));
    case SQLITE_BLOB: {
        const char* data = static_cast<const char*>(sqlite3_column_blob(handle, i));
        return QVariant(QByteArray(data, sqlite3_column_bytes(handle, i)));
    }
    case SQLITE_NULL:
        // A typed null: isValid() is true and isNull() is true, so bindValue skips it.
        return QVariant(QVariant::String);
    default:
        return QVariant(columnString(i));
    }
}

// ---- ColumnBlobReader

ColumnBlobReader::~ColumnBlobReader()
{
    close();
}

// Opens one read-only blob per column and keeps it open for the read calls; column k is the row
// with id k + 1. It is all or nothing: a failure closes the blobs opened so far and leaves its
// code in database.lastCode. SQLite refuses to close the connection while these handles are open,
// and a handle expires when its row is changed.
void ColumnBlobReader::open(SQLiteDatabase& database, int columnCount)
{
    close();
    handles.resize(columnCount < 0 ? 0 : columnCount);
    for (int k = 0; k < handles.size(); ++k) {
        sqlite3_blob* blob = nullptr;
        database.lastCode = sqlite3_blob_open(database.handle, "main", "col_data", "data", k + 1, 0, &blob);
        if (database.lastCode != SQLITE_OK) {
            if (blob)
                sqlite3_blob_close(blob);
            // Cuts the list to the handles opened before the failure, which close() then releases.
            handles.resize(k);
            close();
            return;
        }
        handles[k] = blob;
    }
}

void ColumnBlobReader::close()
{
    for (sqlite3_blob* blob : qAsConst(handles))
        if (blob)
            sqlite3_blob_close(blob);
    // Emptying the list makes a second close() harmless.
    handles.clear();
}

int ColumnBlobReader::blobBytes(int column) const
{
    if (column < 0 || column >= handles.size() || !handles[column])
        return 0;
    return sqlite3_blob_bytes(handles[column]);
}

// Row 3 is read from byte 12. A column out of range or a failed read gives 0, just like a stored
// 0. The offset is computed in int, so row must stay below 536,870,912.
qint32 ColumnBlobReader::readInt(int row, int column) const
{
    qint32 value = 0;
    if (column >= 0 && column < handles.size())
        sqlite3_blob_read(handles[column], &value, 4, row * 4);
    return value;
}

float ColumnBlobReader::readFloat(int row, int column) const
{
    float value = 0;
    if (column >= 0 && column < handles.size())
        sqlite3_blob_read(handles[column], &value, 4, row * 4);
    return value;
}

// Eight bytes per row halve the largest usable row number compared with readInt.
double ColumnBlobReader::readDouble(int row, int column) const
{
    double value = 0;
    if (column >= 0 && column < handles.size())
        sqlite3_blob_read(handles[column], &value, 8, row * 8);
    return value;
}

// Copies the rows from firstRow up to but not including endRow, for 4-byte elements only: rows 10
// to 15 mean 20 bytes from offset 40. The destination needs that much room, and it is left
// untouched when the arguments are rejected.
void ColumnBlobReader::readRange(int column, int firstRow, int endRow, void* destination) const
{
    if (column < 0 || column >= handles.size() || endRow <= firstRow || firstRow < 0)
        return;
    sqlite3_blob_read(handles[column], destination, (endRow - firstRow) * 4, firstRow * 4);
}
