#pragma once

#include "core/datasets/ColumnView.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVector>

class DataSet;
class MetaDataOptions;

// A cheap, copyable window onto one or more open data sets: a list of view
// columns and a common list of view rows. Copies share their vectors and
// clone the metadata objects, which each view owns.
class DataView
{
public:
    DataView();
    DataView(const DataView& other);
    DataView& operator=(const DataView& other);
    ~DataView();

    void setDataSet(DataSet* set);
    void clearMetaData();
    // Takes ownership of the object describing the view's columns (or rows).
    void setColumnMetaData(MetaDataOptions* meta);
    void setRowMetaData(MetaDataOptions* meta);

    int rowCount() const;
    int columnCount() const { return columnIds.size(); }
    QByteArray rowLabel(int i) const;
    QByteArray rowLabelHeader() const;
    int rowLabelMaxWidth() const;
    QByteArray columnName(int c) const;
    int columnFormat(int c) const;
    int columnType(int c) const;
    int columnValueKind(int c) const;
    int columnStorageKind(int c) const;
    QVector<QByteArray> columnCategories(int c) const;
    bool preloadAll() const;

    MetaDataOptions* markerMap() const { return columnMetaData; }
    MetaDataOptions* rowMetaData() const { return rowMetaDataObject; }
    bool hasColumnMetaData() const { return columnMetaData != nullptr; }
    bool hasRowMetaData() const { return rowMetaDataObject != nullptr; }

    void selectColumns(const QVector<int>& indexes);
    void selectRows(const QVector<int>& rows);
    void sortRows(int column, bool descending);

    QByteArray cellText(int row, int column) const;
    QVariant cellValue(int row, int column) const;
    ColumnView<QByteArray> rowLabelView() const;
    QList<QByteArray> distinctValues(int column) const;
    int distinctValueCount(int column, int limit) const;
    int columnMaxWidth(int column) const;
    QVector<int> sourceColumnIndexes() const;
    QVector<int> sourceRowIndexes() const;
    QByteArray markerLabel(int column) const;
    QByteArray rowMarkerLabel(int row) const;

    // What column views borrow: the row index array of a column's data set,
    // the row order, and the column's block (held for the caller).
    const int* rowIndexData(int column) const;
    const int* rowOrderData() const { return rowOrder; }
    ColumnBlock* columnBlock(int column) const;
    void setRowOrder(const int* order) { rowOrder = order; }
    // Data-set row of view row i in data set k; negative when it has none.
    int dataSetRow(int i, int k) const;

    // Text searches (modes of TextMatcher); each reports the first hit from
    // its start, -1 for none. False when the pattern is not usable.
    bool findColumn(const QByteArray& pattern, int start, int* found, int mode, bool caseSensitive,
                    QString* error) const;
    bool findRow(const QByteArray& pattern, int start, int* found, int mode, bool caseSensitive,
                 QString* error) const;
    // False also without column or row metadata.
    bool findMetaDataValue(const QByteArray& pattern, int field, int start, int* found, int mode,
                           bool caseSensitive, QString* error) const;
    // Column-major from the start cell, wrapping; false when cancelled.
    bool findCell(const QByteArray& pattern, int startRow, int startColumn, int* foundRow, int* foundColumn,
                  int mode, bool caseSensitive, QString* error) const;

private:
    void distinctScan(int column, int limit, QList<QByteArray>* texts, int* count) const;

    const int* rowOrder;
    int storedRowCount;
    int primaryDataSet;
    QVector<int> columnIds;
    QVector<signed char> columnDataSets;
    QVector<int> sourceColumns;
    QVector<int> sourceRows;
    QVector<DataSet*> dataSets;
    QVector<QVector<int>> rowIndexes;
    MetaDataOptions* columnMetaData;
    MetaDataOptions* rowMetaDataObject;
};
