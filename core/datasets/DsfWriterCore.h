#pragma once

// The C-style writer core of DSF data set files: one heap handle per file,
// every operation answers 1 (success) or 0 (failure) or a handle (null on
// failure), and SQLite's message goes to the handle's error callback.

#include "core/datasets/Md5.h"

struct sqlite3;
struct sqlite3_stmt;

typedef void (*DsfErrorCallback)(const char* message);
// Called after row `row` (from 0) was inserted; 0 stops the write.
typedef int (*DsfRowCallback)(int row);

struct DsfWriterHandle {
    int rowCount;
    sqlite3* db;
    sqlite3_stmt* insertColumnStmt;
    sqlite3_stmt* insertCategoricalStmt;
    int littleEndian;
    Md5Context* nameDigest;
    Md5Context* labelDigest;
    DsfErrorCallback errorCallback;
};

// Missing-value sentinels of the stored types.
int dsfMissingInt();
double dsfMissingDouble();
float dsfMissingFloat();

// Handle lifecycle.
DsfWriterHandle* dsfCreate(const char* path, const char* dataSetName, int rowCount, DsfErrorCallback callback);
DsfWriterHandle* dsfOpenForAppend(const char* path, DsfErrorCallback callback);
DsfWriterHandle* dsfOpenDatabase(const char* path, DsfErrorCallback callback, int removeFirst);
// Writes the fingerprints, commits, optionally compacts and closes; the handle
// is gone afterwards in every case. 0 when the commit or the close failed.
int dsfFinish(DsfWriterHandle* handle, int vacuum);
void dsfAbort(DsfWriterHandle* handle);
void dsfFreeHandle(DsfWriterHandle* handle);

// Metadata. `aux` must be malloc'd; it always passes to the core, which frees
// it also when the write fails.
int dsfWriteFileMeta(DsfWriterHandle* handle, const char* dataSetName);
int dsfSetMeta(DsfWriterHandle* handle, const char* tableName, const char* name, const char* value, void* aux,
               int auxLength, int replace);
int dsfSetFileMeta(DsfWriterHandle* handle, const char* name, const char* value);

// Columns; `rowCount` values are read from the caller's buffer.
int dsfWriteBoolColumn(DsfWriterHandle* handle, const char* name, const unsigned char* bits, int format);
int dsfWriteIntColumn(DsfWriterHandle* handle, const char* name, const int* values, int format);
int dsfWriteDoubleColumn(DsfWriterHandle* handle, const char* name, const double* values, int format);
int dsfWriteFloatColumn(DsfWriterHandle* handle, const char* name, const float* values, int format);
int dsfWriteCategoricalColumn(DsfWriterHandle* handle, const char* name, const int* indexes,
                              const char* const* categories, int categoryCount, int format);
int dsfWriteCodedColumn(DsfWriterHandle* handle, const char* name, const unsigned char* codes,
                        const char* const* categories, int categoryCount, int format);

int dsfWriteRowLabels(DsfWriterHandle* handle, const char* header, const char* const* labels, DsfRowCallback callback);

// Bit and 2-bit code helpers, rows from 0, least significant bits first.
void dsfSetBit(unsigned char* buffer, int row);
void dsfClearBit(unsigned char* buffer, int row);
int dsfGetBit(const unsigned char* buffer, int row);
void dsfSetCode2(unsigned char* buffer, int row, int code);
int dsfGetCode2(const unsigned char* buffer, int row);

int dsfIsLittleEndian();
void dsfSwapDoubles(const DsfWriterHandle* handle, double* values);
void dsfSwapFloats(const DsfWriterHandle* handle, float* values);
void dsfSwapInts(const DsfWriterHandle* handle, int* values);

// 32 hexadecimal digits to 16 bytes; 0 when the text is not such digits.
int dsfParseHexDigest(const char* text, unsigned char digest[16]);

// The "dsf" file system: the default one without locking, registered once as
// the process default.
void dsfRegisterVfs();
void dsfPrintError(const char* message);

// Absolute file URI of a path, with every byte that could end the path or
// start a query escaped, so a file name never chooses VFS or options.
// The result is malloc'd.
char* dsfPathToUri(const char* path);
