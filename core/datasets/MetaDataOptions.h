#pragma once

#include "core/datasets/ColumnView.h"
#include "core/framework/VOptionsData.h"

#include <QByteArray>
#include <QStringList>
#include <QVector>

// Describes the columns (or rows) of a data view, one record per column:
// per-record fields such as a marker's id, chromosome and position.
class MetaDataOptions : public VOptionsData
{
    Q_OBJECT
public:
    explicit MetaDataOptions(QObject* parent = nullptr) : VOptionsData(parent) {}
    MetaDataOptions(const MetaDataOptions& other) : VOptionsData(other) {}

    virtual bool open(const QString& baseDir) = 0;
    virtual void close() = 0;
    virtual int fieldCount() = 0;
    virtual int recordCount() = 0;
    virtual int fieldType(int field) = 0;
    virtual int fieldMaxCharWidth(int field) = 0;
    virtual QByteArray fieldName(int field) = 0;
    virtual QStringList fieldNames() = 0;
    virtual void loadFields(QVector<int> fields, bool wait) = 0;
    virtual ColumnView<QByteArray> fieldTextView(int field, const int* rowOrder) = 0;
    virtual ColumnViewBase fieldView(int field, const int* rowOrder) = 0;
    virtual ColumnView<int> fieldIntView(int field, const int* rowOrder) = 0;
    virtual QVector<QByteArray> fieldCategories(int field) = 0;
    virtual QByteArray value(int field, int record) = 0;
    // New objects owned by the caller.
    virtual MetaDataOptions* remapped(QVector<int> records) = 0;
    MetaDataOptions* clone() override = 0;

    // The first field whose name holds "rsid", "rs id" or "identifier" in any
    // letter case; -1 when none does.
    int identifierField();
};
