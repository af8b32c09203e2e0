#pragma once

#include "core/datasets/DataSet.h"

#include <QString>

class DsfFileReader;

// A named data set over the shared reader of one DSF file. Deleting it leaves
// the file in the registry; open and close count connections of the file.
class DsfDataSet : public DataSet
{
public:
    DsfDataSet(DsfFileReader* reader, const QString& name);
    ~DsfDataSet() override;

    bool open() override;
    void close() override;
    bool preload() override;
    int rowCount() const override;
    int columnCount() const override;
    QByteArray rowLabelHeader() const override;
    int rowLabelMaxWidth() const override;
    QByteArray rowLabel(int row) const override;
    ColumnBlock* rowLabels() const override;
    QByteArray columnName(int column) const override;
    ColumnBlock* column(int column) const override;
    int columnFormat(int column) const override;
    int columnType(int column) const override;
    int columnValueKind(int column) const override;
    int columnStorageKind(int column) const override;
    QVector<QByteArray> columnCategories(int column) const override;

    QString name() const { return dataSetName; }
    DsfFileReader* fileReader() const { return reader; }
    // The first damage the reader found in a column it read; empty when none.
    QString damageText() const;

private:
    DsfFileReader* reader;
    QString dataSetName;
    int openCount = 0; // connections this data set added, so close never takes another's
};

// A new data set on the registry's reader of path (opened on first use); null
// with *error set when the file cannot be opened.
DsfDataSet* openDsfDataSet(const QString& name, const QString& path, QString* error);
void closeAllDsfFiles();
void closeDsfFile(const QString& path);
DsfFileReader* findDsfFile(const QString& path);
DsfFileReader* acquireDsfFile(const QString& path, QString* error);
