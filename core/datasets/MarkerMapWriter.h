#pragma once

#include "core/datasets/ColumnView.h"

#include <QByteArray>
#include <QSharedData>
#include <QString>
#include <QVector>

struct DsfWriterHandle;
struct MarkerRowInserter;

// One aux value of a marker record: a char (1), int32 (2), double (3),
// float (4) or text (5). Copies are shared; a detached copy of a float
// becomes a double.
class MarkerMapValue
{
public:
    MarkerMapValue();
    explicit MarkerMapValue(char value);
    explicit MarkerMapValue(int value);
    explicit MarkerMapValue(double value);
    explicit MarkerMapValue(const QByteArray& text);
    static MarkerMapValue fromFloat(float value);

    int type() const;
    // The stored value: one byte, an int, a double, a float or a NUL-ended text.
    const void* pointer() const;

private:
    struct Data : QSharedData {
        Data() = default;
        Data(const Data& other);
        int type = 0;
        QByteArray bytes;
    };
    QSharedDataPointer<Data> d;
};

// Writes a stand-alone marker-map file a whole column at a time: the markers
// first, then each further field in record order.
class MarkerMapWriter
{
public:
    MarkerMapWriter(const QString& path, const QString& mapName, int markerCount);
    ~MarkerMapWriter();
    MarkerMapWriter(const MarkerMapWriter&) = delete;
    MarkerMapWriter& operator=(const MarkerMapWriter&) = delete;

    bool writeMarkers(const QVector<QByteArray>& identifiers, const QVector<QByteArray>& chromosomes,
                      const QVector<int>& positions);
    bool writeMarkers(const QVector<QByteArray>& identifiers, const ColumnView<QByteArray>& chromosomes,
                      const QVector<int>& positions);
    bool writeTextField(const QByteArray& fieldName, const QVector<QByteArray>& values);
    bool writeTextField(const QByteArray& fieldName, const ColumnView<QByteArray>& values);
    bool writeIntField(const QByteArray& fieldName, const QVector<int>& values);
    bool writeDoubleField(const QByteArray& fieldName, const QVector<double>& values);

    bool isOpen() const { return handle != nullptr; }
    bool close();
    // Ends the write and removes the file; false when it could not be removed.
    bool abort();
    static QString lastError();

private:
    template <class Write>
    bool withProgress(Write write);

    DsfWriterHandle* handle = nullptr;
    QString path;
    int markerCount = 0;
    int progressOffset = 0;
};

// Writes a stand-alone marker-map file one record at a time.
class MarkerMapRowWriter
{
public:
    // Removes every single quote from the aux names (the caller's list changes).
    MarkerMapRowWriter(const QString& path, const QString& mapName, const QVector<int>& auxTypes,
                       QVector<QByteArray>& auxNames);
    ~MarkerMapRowWriter();
    MarkerMapRowWriter(const MarkerMapRowWriter&) = delete;
    MarkerMapRowWriter& operator=(const MarkerMapRowWriter&) = delete;

    // One value per aux field, in field order; read as the field's type.
    bool insertRow(const QByteArray& identifier, const QByteArray& chromosome, int position,
                   const QVector<MarkerMapValue>& auxValues);
    bool isOpen() const { return handle && inserter; }
    bool close();
    bool abort();
    static QString lastError();

private:
    DsfWriterHandle* handle = nullptr;
    MarkerRowInserter* inserter = nullptr;
    QVector<int> types;
    QString path;
};

// A field name as the marker-map tables store it: without single quotes.
QByteArray markerFieldName(const QByteArray& name);
