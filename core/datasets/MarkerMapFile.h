#pragma once

#include "core/datasets/ColumnCache.h"
#include "core/datasets/SQLiteDatabase.h"

#include <QAtomicInteger>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>

#include <memory>
#include <mutex>
#include <vector>

class MarkerMap;
class LoadFieldsThread;

// The reading side of one marker-map file: its fields, whole fields as column
// blocks in the shared column cache, single values, derived end positions and
// a side file (path + ".cache") holding chromosome and position.
class MarkerMapFile
{
public:
    MarkerMapFile();
    ~MarkerMapFile();
    MarkerMapFile(const MarkerMapFile&) = delete;
    MarkerMapFile& operator=(const MarkerMapFile&) = delete;

    // False for a file that is no marker map; for a damaged one also with
    // *error naming the file and what is wrong.
    bool open(const QString& path, bool detectTypes, QString* error = nullptr);
    void close();

    int fieldCount() const;
    int fieldType(int field) const;
    QByteArray fieldName(int field) const;
    QStringList fieldNames() const;
    int fieldIndex(const QByteArray& name) const;
    int fieldIndexEndingWith(const QByteArray& name) const;
    int fieldMaxCharWidth(int field);
    int markerCount() const { return markers; }
    int endField() const { return endFieldIndex; }
    int referenceField() const { return referenceFieldIndex; }
    bool hasMarkerNameField() const { return hasMarkerName; }
    QString name() const { return mapName; }
    QString path() const { return database.fileName; }

    // Blocks held once for the caller, who releases them.
    ColumnBlock* readColumn(int field);
    ColumnBlock* endPositionColumn();
    ColumnBlock* markerNameColumn();

    QByteArray valueText(int field, int marker);
    int intValue(int field, int marker);
    int endPositionValue(int marker);

    void writeCacheFile();
    QString cacheFilePath() const { return database.fileName + QStringLiteral(".cache"); }

    // The background loader, owned by the file once handed over.
    LoadFieldsThread* loader() const { return backgroundLoader; }
    void setLoader(LoadFieldsThread* loader) { backgroundLoader = loader; }

    int referenceCount = 0;

    static bool readHeader(const QString& path, QList<QByteArray>* names, QList<int>* types, QString* name);
    static int detectFieldType(SQLiteDatabase& connection, const QByteArray& fieldName);

private:
    ColumnBlock* readColumnLocked(int field);
    ColumnBlock* readSideFile(int field);
    ColumnBlock* readSql(int field);
    void storeWidth(int field, int width);
    QByteArray statementValueText(int field, int marker);
    static int derivedEnd(int position, const QByteArray& reference);

    ColumnCacheSlots cacheSlots;
    // A std::mutex, whose order ThreadSanitizer sees (a contended QMutex waits inside Qt).
    std::mutex mutex;
    SQLiteDatabase database;
    QList<QByteArray> names;
    QList<int> types;
    QList<int> widths;
    bool hasMarkerName = false;
    int markers = 0;
    int endFieldIndex = -1;
    int referenceFieldIndex = -1;
    QString mapName;
    std::vector<std::unique_ptr<SQLiteStatement>> fieldStatements;
    LoadFieldsThread* backgroundLoader = nullptr;
};

// One shared, reference-counted MarkerMapFile per path text. Main thread only.
class MarkerMapFileRegistry
{
public:
    static MarkerMapFile* acquire(const QString& path);
    static void release(MarkerMapFile* file);
    static int openCount();
};

// Loads fields of a marker map into the column cache in the background, then
// writes the side file.
class LoadFieldsThread : public QThread
{
public:
    LoadFieldsThread(MarkerMap* map, QVector<int> fields, QObject* parent = nullptr);
    void run() override;
    void stop() { running.storeRelaxed(false); }
    bool isLoading() const { return running.loadRelaxed(); }

private:
    MarkerMap* map;
    QVector<int> fields;
    QAtomicInteger<bool> running{true};
};

// An SQL identifier in double quotes, inner double quotes doubled.
QByteArray sqlIdentifier(const QByteArray& name);
