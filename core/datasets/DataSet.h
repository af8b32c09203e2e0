#pragma once

#include "core/datasets/ColumnBlock.h"

#include <QByteArray>
#include <QVector>

// An open table of rows and typed columns with row labels. Blocks handed out
// carry one hold for the caller, who gives it back (ColumnBlock::release) and
// never deletes them.
class DataSet
{
public:
    // Value kinds: 0 boolean, 1 integer, 2 real, 3 categorical, 4 genotype.
    // Storage kinds: 0 bits, 1 int32, 2 float, 3 double, 4 categorical, 5 genotype.
    static int valueKind(int type, int format);
    static int storageKind(int type, int format);

    virtual ~DataSet() = default;
    virtual bool open() = 0;
    virtual void close() = 0;
    virtual bool preload() = 0;
    virtual int rowCount() const = 0;
    virtual int columnCount() const = 0;
    virtual QByteArray rowLabelHeader() const = 0;
    virtual int rowLabelMaxWidth() const = 0;
    virtual QByteArray rowLabel(int row) const = 0;
    virtual ColumnBlock* rowLabels() const = 0;
    virtual QByteArray columnName(int column) const = 0;
    virtual ColumnBlock* column(int column) const = 0;
    virtual int columnFormat(int column) const = 0;
    virtual int columnType(int column) const = 0;
    virtual int columnValueKind(int column) const = 0;
    virtual int columnStorageKind(int column) const = 0;
    virtual QVector<QByteArray> columnCategories(int column) const = 0;
};
