#pragma once

#include "core/datasets/ColumnCache.h"
#include "core/datasets/SQLiteDatabase.h"

#include <QByteArray>
#include <QHash>
#include <mutex>
#include <QString>
#include <QStringList>
#include <QVector>

// One open DSF file, shared by every data set on its path: the connection,
// the header lists and the file's cached column blocks. Lock order: the
// file's mutex, then the column cache's.
class DsfFileReader
{
public:
    DsfFileReader();
    ~DsfFileReader();
    DsfFileReader(const DsfFileReader&) = delete;
    DsfFileReader& operator=(const DsfFileReader&) = delete;

    // Whether a header loaded from the database is also written to the side
    // file (the file's path with ".cache" appended). Off at start-up.
    static void setHeaderCacheWriting(bool on);
    static bool headerCacheWriting();
    static QString headerCachePath(const QString& path);
    // The header side file and SQLite's journal, WAL and shared-memory files.
    static QStringList sideFilePaths(const QString& path);
    // Whether a regular file in the header side file's format is at the path.
    static bool isHeaderCacheFile(const QString& cachePath);

    bool open(const QString& path, QString* error, bool keepConnected);
    void prepareStatements();
    void connect();
    void disconnect();
    bool isConnected() const { return database.isOpen(); }
    bool preload();

    ColumnBlock* rowLabelBlock(bool withProgress);
    bool addRowLabelMaxWidth(int width);
    bool headerBlocks(ColumnBlock** names, ColumnBlock** typeBytes, bool withProgress);
    ColumnBlock* nameBlock();
    ColumnBlock* typeBlock();
    // Type | format << 5 of a column from the header, 0 when it cannot load.
    int typeByte(int column);

    ColumnBlock* column(int i);
    // A new block (no holders, not cached) of column i as stored; null when
    // the column is damaged, and its text is then kept for damageText.
    ColumnBlock* decodeColumn(int i);
    // The first damage found while reading columns after the open; empty
    // while none was found.
    QString damageText();
    QVector<QByteArray> columnCategories(int i);
    void setRowLabels(const QVector<QByteArray>& labels);
    QVector<QByteArray> rowLabelList();
    QByteArray columnNameFromFile(int i);
    int typeByteFromFile(int i);

    QVector<char> readByteColumn(int i);
    QVector<int> readIntColumn(int i);
    QVector<float> readFloatColumn(int i);
    QVector<double> readDoubleColumn(int i);
    QVector<QByteArray> readTextColumn(int i);

    QString path;
    bool readOnly;
    int connections;
    int columnCount;
    int rowCount;
    QByteArray rowLabelHeader;
    int rowLabelMaxWidth;
    QHash<QByteArray, QByteArray> meta;
    QHash<QByteArray, QByteArray> internTable;
    ColumnCacheSlots columnSlots;
    ColumnCacheSlots headerSlots; // 0 row labels, 1 column names, 2 type bytes
    std::mutex mutex;
    SQLiteDatabase database;
    // Blob handles opened on the connection by window caches; closed with it.
    QVector<ColumnBlobReader*> blobUsers;

    // The connection the reader itself runs on (exposed for the window cache).
    SQLiteDatabase& connection() { return database; }

private:
    bool validate(QString* error);
    bool notADataSet(QString* error) const;
    // open past the checks of the path and its side files.
    bool openDatabase(const QString& path, QString* error, bool keepConnected);
    bool readHeaderCacheFile(ColumnBlock* names, ColumnBlock* typeBytes, class VProgress* progress, bool* canceled);
    bool headerCacheMatchesFile(const ColumnBlock* names, const ColumnBlock* typeBytes);
    void writeHeaderCacheFile(const ColumnBlock* names, const ColumnBlock* typeBytes);
    void finalizeStatements();
    ColumnBlock* decodeCheckedColumn(int i, QString* error);
    void enterCheckedHeader();
    void holdCachedHeader();

    SQLiteStatement nameByIdStmt;
    SQLiteStatement typeFormatByIdStmt;
    SQLiteStatement typeByIdStmt;
    SQLiteStatement formatByIdStmt;
    SQLiteStatement labelByIdStmt;
    SQLiteStatement columnByIdStmt;
    SQLiteStatement categoriesByIdStmt;
    bool holdsHeader; // the reader's own hold on the name and type-byte blocks
    QString damage;
    // The header read by the open's check of col_data, until it is entered.
    QVector<QByteArray> checkedNames;
    QByteArray checkedTypeBytes;
};

// The process-wide registry of open DSF files, one reader per path.
class DsfFileRegistry
{
public:
    static DsfFileRegistry& instance();
    DsfFileReader* acquire(const QString& path, QString* error, bool create);
    void close(const QString& path);
    void closeAll();
    // Whether an entered reader's file is this (canonical) file.
    bool findCanonical(const QString& canonicalPath);

private:
    std::mutex mutex;
    QHash<QString, DsfFileReader*> files;
};
