/*
 * Feeds marker columns and records to the C functions of the writer core, which take a handle and
 * plain pointers. MarkerMapWriter creates a file, takes the markers first and then whole fields;
 * MarkerMapRowWriter fixes its fields at construction and then takes one record per call; the
 * DsfWriter members put the same table into a DSF file that is already open. Both writer classes
 * drop their handle on close or abort, so later writes return false. Texts are lent to the core
 * for the length of one call.
 */
#include "core/datasets/MarkerMapWriter.h"

#include "core/datasets/DsfWriter.h"
#include "core/datasets/DsfWriterCore.h"
#include "core/datasets/MarkerMapWriterCore.h"
#include "core/framework/VProgress.h"

#include <QFile>

#include <cstring>

namespace {

// The pointers borrow from texts, which must outlive the result unchanged. Entries past the end of
// texts stay empty: with 2 texts and a count of 3, the third pointer is an empty string, not null.
QVector<const char*> textPointers(const QVector<QByteArray>& texts, int count)
{
    QVector<const char*> out(count, "");
    for (int i = 0; i < count && i < texts.size(); ++i)
        out[i] = texts[i].constData();
    return out;
}

// The copy gives the texts an owner: passed on as a temporary it lives until the called function
// returns, so pointers taken from it stay valid that long.
QVector<QByteArray> viewTexts(const ColumnView<QByteArray>& view)
{
    QVector<QByteArray> out(view.size());
    for (int i = 0; i < view.size(); ++i)
        out[i] = view.value(i);
    return out;
}

// Removes the file at path; a failure replaces the last error text.
bool removeWritten(const QString& path)
{
    // A file that does not exist counts as removed, so aborting a writer that could not create one
    // still succeeds.
    if (!QFile::exists(path) || QFile::remove(path))
        return true;
    dsfLastErrorCallback(QStringLiteral("Could not remove file: %1").arg(path).toUtf8().constData());
    return false;
}

} // namespace

QByteArray markerFieldName(const QByteArray& name)
{
    QByteArray out = name;
    // The core puts names between single quotes without escaping them, so a quote inside would end
    // the name early. Two names can become equal here: "a'b" and "ab" both give "ab".
    out.replace('\'', QByteArray());
    return out;
}

// Runs when shared data detaches, not when a MarkerMapValue is copied. For a float the 4 bytes
// become the 8 of a double and type goes from 4 to 3; both must change together, since type tells
// readers how many bytes to expect.
MarkerMapValue::Data::Data(const Data& other) : QSharedData(other), type(other.type), bytes(other.bytes)
{
    if (type == 4) {
        float f;
        memcpy(&f, bytes.constData(), sizeof f);
        const double widened = f;
        type = 3;
        bytes = QByteArray(reinterpret_cast<const char*>(&widened), sizeof widened);
    }
    bytes.detach();
}

MarkerMapValue::MarkerMapValue() : d(new Data) {}

MarkerMapValue::MarkerMapValue(char value) : d(new Data)
{
    d->type = 1;
    d->bytes = QByteArray(1, value);
}

MarkerMapValue::MarkerMapValue(int value) : d(new Data)
{
    d->type = 2;
    d->bytes = QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
}

MarkerMapValue::MarkerMapValue(double value) : d(new Data)
{
    d->type = 3;
    d->bytes = QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
}

MarkerMapValue::MarkerMapValue(const QByteArray& text) : d(new Data)
{
    d->type = 5;
    d->bytes = QByteArray(text.constData(), text.size()); // QByteArray keeps a terminating NUL
}

MarkerMapValue MarkerMapValue::fromFloat(float value)
{
    MarkerMapValue out;
    // out is the sole owner of its data, so writing through d makes no clone; a clone would turn
    // the float into a double.
    out.d->type = 4;
    out.d->bytes = QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
    return out;
}

int MarkerMapValue::type() const
{
    return d->type;
}

const void* MarkerMapValue::pointer() const
{
    // Const access does not detach, so a float stays a float. The pointer is good only while the
    // data it points into lives.
    return d->bytes.constData();
}

MarkerMapWriter::MarkerMapWriter(const QString& filePath, const QString& mapName, int count)
    : path(filePath), markerCount(count)
{
    dsfLastErrorCallback("");
    // The core creates its table without IF NOT EXISTS, so a table left in an old file would make
    // creation fail.
    QFile::remove(path);
    handle = dsfCreateMarkerMap(QFile::encodeName(path).constData(), mapName.toUtf8().constData(), count,
                                dsfLastErrorCallback);
    progressOffset = 0;
}

MarkerMapWriter::~MarkerMapWriter()
{
    if (handle)
        close();
}

// Runs one core write with the progress callback aimed at a fresh holder. The offset grows by
// markerCount even after a failure: with 1000 markers, successive columns start at 0, 1000 and
// 2000.
template <class Write>
bool MarkerMapWriter::withProgress(Write write)
{
    if (!handle)
        return false;
    VProgressHolder holder;
    setDsfProgressTarget(holder.get(), progressOffset);
    const bool ok = write() != 0;
    // Cleared while the holder still exists, so that no pointer to it outlives this call.
    setDsfProgressTarget(nullptr, 0);
    progressOffset += markerCount;
    return ok;
}

bool MarkerMapWriter::writeMarkers(const QVector<QByteArray>& identifiers, const QVector<QByteArray>& chromosomes,
                                   const QVector<int>& positions)
{
    // Short lists would be read past their end: refuse them.
    if (!handle || identifiers.size() < markerCount || chromosomes.size() < markerCount ||
        positions.size() < markerCount)
        return false;
    // Longer lists are accepted; the core reads the first markerCount entries, the count given at
    // creation.
    const QVector<const char*> ids = textPointers(identifiers, markerCount);
    const QVector<const char*> chroms = textPointers(chromosomes, markerCount);
    return withProgress(
        [&] { return dsfWriteMarkers(handle, ids.constData(), chroms.constData(), positions.constData(),
                                     dsfRowProgressCallback); });
}

bool MarkerMapWriter::writeMarkers(const QVector<QByteArray>& identifiers, const ColumnView<QByteArray>& chromosomes,
                                   const QVector<int>& positions)
{
    return writeMarkers(identifiers, viewTexts(chromosomes), positions);
}

bool MarkerMapWriter::writeTextField(const QByteArray& fieldName, const QVector<QByteArray>& values)
{
    const QByteArray name = markerFieldName(fieldName);
    // The length of values sets the count here, not markerCount. Value i goes to the record with
    // id i + 1, and records beyond the list keep NULL.
    const QVector<const char*> texts = textPointers(values, values.size());
    return withProgress([&] {
        return dsfAddMarkerTextField(handle, name.constData(), texts.constData(), texts.size(),
                                     dsfRowProgressCallback);
    });
}

bool MarkerMapWriter::writeTextField(const QByteArray& fieldName, const ColumnView<QByteArray>& values)
{
    return writeTextField(fieldName, viewTexts(values));
}

bool MarkerMapWriter::writeIntField(const QByteArray& fieldName, const QVector<int>& values)
{
    const QByteArray name = markerFieldName(fieldName);
    return withProgress([&] {
        return dsfAddMarkerIntField(handle, name.constData(), values.constData(), values.size(),
                                    dsfRowProgressCallback);
    });
}

bool MarkerMapWriter::writeDoubleField(const QByteArray& fieldName, const QVector<double>& values)
{
    const QByteArray name = markerFieldName(fieldName);
    return withProgress([&] {
        return dsfAddMarkerDoubleField(handle, name.constData(), values.constData(), values.size(),
                                       dsfRowProgressCallback);
    });
}

bool MarkerMapWriter::close()
{
    if (!handle)
        return false;
    const bool ok = dsfFinish(handle, 0) != 0;
    // Dropped even when finishing failed, so neither a second close() nor the destructor finishes
    // the same handle again.
    handle = nullptr;
    return ok;
}

bool MarkerMapWriter::abort()
{
    // The file is finished before it is removed, because some platforms refuse to delete an open
    // file. With no handle left, after close() for instance, the finished file is still removed.
    if (handle)
        dsfFinish(handle, 0);
    handle = nullptr;
    return removeWritten(path);
}

QString MarkerMapWriter::lastError()
{
    return DsfWriter::lastError();
}

MarkerMapRowWriter::MarkerMapRowWriter(const QString& filePath, const QString& mapName, const QVector<int>& auxTypes,
                                       QVector<QByteArray>& auxNames)
    : path(filePath)
{
    dsfLastErrorCallback("");
    QFile::remove(path);
    // The marker count is 0 because it is unknown here; inserting by record does not use it.
    handle = dsfCreateMarkerMap(QFile::encodeName(path).constData(), mapName.toUtf8().constData(), 0,
                                dsfLastErrorCallback);
    // Done before the handle check, so the caller's names change even if the file could not be
    // created.
    for (QByteArray& name : auxNames)
        name = markerFieldName(name);
    if (!handle)
        return;
    const int count = qMin(auxTypes.size(), auxNames.size());
    types = auxTypes.mid(0, count);
    const QVector<const char*> names = textPointers(auxNames, count);
    // The name pointers need to last only for this call, as the inserter copies them. If a column
    // cannot be added, for example a duplicate name, inserter is null and isOpen() is false while
    // handle stays set.
    inserter = dsfOpenRowInserter(handle, auxTypes.constData(), names.constData(), count);
}

MarkerMapRowWriter::~MarkerMapRowWriter()
{
    if (isOpen())
        close();
    else if (handle)
        dsfFinish(handle, 0); // a writer whose inserter failed still owns its file
}

bool MarkerMapRowWriter::insertRow(const QByteArray& identifier, const QByteArray& chromosome, int position,
                                   const QVector<MarkerMapValue>& auxValues)
{
    if (!isOpen())
        return false;
    QVector<const void*> values;
    values.reserve(3 + auxValues.size());
    // These three come first because the core's INSERT lists its fixed columns before the aux
    // fields. The pointers refer to the arguments and are used within this call.
    values << identifier.constData() << chromosome.constData() << &position;
    // The field types decide how each pointer is read: a value of another
    // kind would be read past its end.
    if (auxValues.size() != types.size())
        return false;
    for (int i = 0; i < auxValues.size(); ++i) {
        const int t = types[i];
        const int v = auxValues[i].type();
        // Field types other than 2, 3 and 5 pass unchecked because the core does not read their
        // pointers. A float (4) is refused for a double field (3): it holds 4 bytes where 8 would
        // be read.
        if ((t == 2 && v != 2) || (t == 3 && v != 3) || (t == 5 && v != 5))
            return false;
        values << auxValues[i].pointer();
    }
    return dsfInsertMarkerRow(handle, inserter, values.constData(), values.size()) != 0;
}

bool MarkerMapRowWriter::close()
{
    if (!isOpen())
        return false;
    // The inserter goes first: it still has a statement to finalize and text widths to write
    // through the handle.
    bool ok = dsfCloseRowInserter(handle, inserter) != 0;
    // dsfFinish stands before && ok so that it runs even when closing the inserter failed.
    ok = dsfFinish(handle, 0) != 0 && ok;
    handle = nullptr;
    inserter = nullptr;
    return ok;
}

bool MarkerMapRowWriter::abort()
{
    if (inserter)
        dsfCloseRowInserter(handle, inserter);
    if (handle)
        dsfFinish(handle, 0);
    handle = nullptr;
    inserter = nullptr;
    return removeWritten(path);
}

QString MarkerMapRowWriter::lastError()
{
    return DsfWriter::lastError();
}

// The DsfWriter operations that put a marker map table into the DSF file.
bool DsfWriter::writeMarkerMap(const QString& mapName, const QVector<QByteArray>& chromosomes,
                               const QVector<int>& positions, int dataOffset, int orientation)
{
    // The core reads one chromosome per position.
    if (!handle || chromosomes.size() < positions.size())
        return false;
    const QVector<const char*> texts = textPointers(chromosomes, chromosomes.size());
    // The core creates the table itself, so this comes before the field writers below and fails if
    // the table exists. An orientation other than 1 is passed as 2; the null callback means no
    // progress and no cancelling.
    return dsfWriteMarkerPositions(handle, mapName.toUtf8().constData(), texts.constData(), positions.constData(),
                                   positions.size(), dataOffset, orientation == 1 ? 1 : 2, nullptr) == 1;
}

bool DsfWriter::writeMarkerMap(const QString& mapName, const ColumnView<QByteArray>& chromosomes,
                               const QVector<int>& positions, int dataOffset, int orientation)
{
    return writeMarkerMap(mapName, viewTexts(chromosomes), positions, dataOffset, orientation);
}

bool DsfWriter::writeMarkerTextField(const QByteArray& fieldName, const QVector<QByteArray>& values)
{
    if (!handle)
        return false;
    const QVector<const char*> texts = textPointers(values, values.size());
    // The cleaned name is a temporary that lives to the end of the full expression, which covers
    // the whole core call.
    return dsfAddMarkerTextField(handle, markerFieldName(fieldName).constData(), texts.constData(), values.size(),
                                 nullptr) == 1;
}

bool DsfWriter::writeMarkerTextField(const QByteArray& fieldName, const ColumnView<QByteArray>& values)
{
    return writeMarkerTextField(fieldName, viewTexts(values));
}

bool DsfWriter::writeMarkerIntField(const QByteArray& fieldName, const QVector<int>& values)
{
    return handle && dsfAddMarkerIntField(handle, markerFieldName(fieldName).constData(), values.constData(),
                                          values.size(), nullptr) == 1;
}

bool DsfWriter::writeMarkerDoubleField(const QByteArray& fieldName, const QVector<double>& values)
{
    return handle && dsfAddMarkerDoubleField(handle, markerFieldName(fieldName).constData(), values.constData(),
                                             values.size(), nullptr) == 1;
}
