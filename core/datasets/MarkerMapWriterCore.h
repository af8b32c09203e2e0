/*
 * Declares free functions that share one DsfWriterHandle: dsfCreateMarkerMap returns it, and the
 * other functions take it as their first argument. Values arrive either as whole columns, one
 * array per field, or record by record through a MarkerRowInserter. The record path has a fixed
 * order: open the inserter, insert rows, close it.
 */
#pragma once

// Writer-core operations that put a marker map (table MM) into a stand-alone
// marker-map file or into an open DSF file. 1 success, 0 failure; SQLite's
// message goes to the handle's error callback.

#include "core/datasets/DsfWriterCore.h"

// State for writing one marker record at a time.
struct MarkerRowInserter {
    int fieldCount;
    int* fieldTypes;
    char** fieldNames;
    int* fieldWidths;
    sqlite3_stmt* insertStmt;
};

DsfWriterHandle* dsfCreateMarkerMap(const char* path, const char* mapName, int markerCount,
                                    DsfErrorCallback callback);
// Takes no length for its three arrays, unlike the calls below that carry a count; the number of
// markers is given to dsfCreateMarkerMap.
int dsfWriteMarkers(DsfWriterHandle* handle, const char* const* identifiers, const char* const* chromosomes,
                    const int* positions, DsfRowCallback callback);
int dsfWriteMarkerPositions(DsfWriterHandle* handle, const char* mapName, const char* const* chromosomes,
                            const int* positions, int count, int dataOffset, int orientation,
                            DsfRowCallback callback);

int dsfAddMarkerField(DsfWriterHandle* handle, const char* tableName, const char* fieldName);
// The array carries no length of its own, so count must not exceed the elements behind values.
int dsfFillMarkerIntField(DsfWriterHandle* handle, const char* tableName, const char* fieldName, const int* values,
                          int count, DsfRowCallback callback);
int dsfFillMarkerDoubleField(DsfWriterHandle* handle, const char* tableName, const char* fieldName,
                             const double* values, int count, DsfRowCallback callback);
int dsfFillMarkerTextField(DsfWriterHandle* handle, const char* tableName, const char* fieldName,
                           const char* const* values, int count, DsfRowCallback callback);
// Unlike the fill calls, the three calls from here on take no table name.
int dsfAddMarkerIntField(DsfWriterHandle* handle, const char* fieldName, const int* values, int count,
                         DsfRowCallback callback);
int dsfAddMarkerDoubleField(DsfWriterHandle* handle, const char* fieldName, const double* values, int count,
                            DsfRowCallback callback);
int dsfAddMarkerTextField(DsfWriterHandle* handle, const char* fieldName, const char* const* values, int count,
                          DsfRowCallback callback);

MarkerRowInserter* dsfOpenRowInserter(DsfWriterHandle* handle, const int* auxTypes, const char* const* auxNames,
                                      int auxCount);
// The values are untyped pointers, so the compiler cannot check that they match the types given in
// auxTypes when the inserter was opened.
int dsfInsertMarkerRow(DsfWriterHandle* handle, MarkerRowInserter* inserter, const void* const* values,
                       int valueCount);
int dsfCloseRowInserter(DsfWriterHandle* handle, MarkerRowInserter* inserter);
