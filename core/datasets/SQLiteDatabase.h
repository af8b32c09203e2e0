#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_blob;

class SQLiteStatement;

// One SQLite connection. Every result code lands in lastCode; operations
// answer success as a bool.
class SQLiteDatabase
{
public:
    // Open modes: 0 writable (created when missing), 1 read-only,
    // 2 read-only with shared cache, 3 writable with shared cache.
    enum OpenMode { ReadWrite = 0, ReadOnly = 1, ReadOnlyShared = 2, ReadWriteShared = 3 };

    SQLiteDatabase();
    ~SQLiteDatabase();
    SQLiteDatabase(const SQLiteDatabase&) = delete;
    SQLiteDatabase& operator=(const SQLiteDatabase&) = delete;

    // The longest full path, in bytes, of a file SQLite's default file
    // system opens; its journal's path must fit as well.
    static int longestFilePath();

    bool open(int mode);
    bool close();
    bool isOpen() const { return handle != nullptr; }
    // The open connection cannot write (a read-only mode or file).
    bool isReadOnly() const;
    bool exec(const QString& sql);
    bool prepare(SQLiteStatement& statement, const QString& sql);
    bool begin();
    bool commit();
    bool tableExists(const QString& name);
    const char* errorMessage() const;
    bool hasError() const;
    int changes() const;
    qint64 lastInsertRowId() const;
    void setProgressHandler(int instructions, int (*callback)(void*), void* argument);
    // Copies `bytes` bytes of one blob cell straight into the destination
    // (no intermediate copy); false when the cell cannot be read.
    bool readBlob(const char* table, const char* column, qint64 rowId, char* destination, int bytes);

    QString fileName;
    sqlite3* handle;
    int lastCode;
};

// One prepared statement; parameter indexes are 0-based, result columns too.
class SQLiteStatement
{
public:
    SQLiteStatement();
    ~SQLiteStatement();
    SQLiteStatement(const SQLiteStatement&) = delete;
    SQLiteStatement& operator=(const SQLiteStatement&) = delete;

    bool isPrepared() const { return handle != nullptr; }
    bool step();
    void reset();
    void clearBindings();
    void resetAndClear();
    bool finalize();
    bool hasError() const;

    void bindInt(int i, int value);
    void bindInt64(int i, qint64 value);
    void bindDouble(int i, double value);
    void bindText(int i, const QString& text);
    void bindText(int i, const char* text);
    void bindText(int i, const QByteArray& text);
    void bindBlob(int i, const QByteArray& bytes);
    void bindIntVector(int i, const QVector<int>& values);
    void bindIntVector(int i, const QVector<float>& values);
    void bindDoubleVector(int i, const QVector<double>& values);
    void bindTextList(int i, const QStringList& texts);
    void bindByteArrayList(int i, const QList<QByteArray>& texts);
    void bindValue(int i, const QVariant& value);

    int columnInt(int i) const;
    qint64 columnInt64(int i) const;
    double columnDouble(int i) const;
    bool isNull(int i) const;
    QByteArray columnText(int i) const;
    QString columnString(int i) const;
    QByteArray columnBlob(int i) const;
    QVector<char> columnByteVector(int i) const;
    QVector<int> columnIntVector(int i) const;
    QVector<float> columnFloatVector(int i) const;
    QVector<double> columnDoubleVector(int i) const;
    QStringList columnStringList(int i) const;
    // Equal texts share one buffer through the intern table when one is given.
    QVector<QByteArray> columnTextList(int i, QHash<QByteArray, QByteArray>* intern = nullptr) const;
    // The number of texts columnTextList would make, counted without making them.
    qint64 columnTextCount(int i) const;
    QVariant value(int i) const;

    sqlite3_stmt* handle;
    SQLiteDatabase* database;

private:
    void store(int code) const;
};

// Read-only incremental blob handles on col_data.data, handle k on row id k+1.
class ColumnBlobReader
{
public:
    ~ColumnBlobReader();
    void open(SQLiteDatabase& database, int columnCount);
    void close();
    int size() const { return handles.size(); }
    qint32 readInt(int row, int column) const;
    float readFloat(int row, int column) const;
    double readDouble(int row, int column) const;
    // (endRow - firstRow) x 4 bytes from offset firstRow x 4 of blob `column`.
    void readRange(int column, int firstRow, int endRow, void* destination) const;
    // Byte length of blob `column`, 0 without a handle.
    int blobBytes(int column) const;

    QVector<sqlite3_blob*> handles;
};

// File URI that SQLite is given for a path: absolute, every special byte
// escaped, so that a name never selects a file system or an option.
QByteArray sqliteFileUri(const QString& path);
