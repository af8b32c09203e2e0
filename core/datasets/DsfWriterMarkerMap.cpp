// The DsfWriter operations that put a marker map table into the DSF file.
#include "core/datasets/DsfWriter.h"
#include "core/datasets/MarkerMapWriter.h"
#include "core/datasets/MarkerMapWriterCore.h"

namespace {

// Copies the view's rows into a vector of their own, in view order, so that the overloads taking a
// ColumnView can go through the vector versions and keep a single path into the core.
QVector<QByteArray> viewTexts(const ColumnView<QByteArray>& view)
{
    QVector<QByteArray> out(view.size());
    for (int i = 0; i < view.size(); ++i)
        out[i] = view.value(i);
    return out;
}

// The pointers borrow the bytes of `texts`: the vector must outlive them and stay unmodified until
// the core call has returned.
QVector<const char*> textPointers(const QVector<QByteArray>& texts)
{
    QVector<const char*> out(texts.size());
    for (int i = 0; i < texts.size(); ++i)
        out[i] = texts[i].constData();
    return out;
}

} // namespace

// Hands the core parallel arrays, entry i of each describing marker i. Surplus chromosomes are
// ignored, as positions.size() is the count passed on.
bool DsfWriter::writeMarkerMap(const QString& mapName, const QVector<QByteArray>& chromosomes,
                               const QVector<int>& positions, int dataOffset, int orientation)
{
    // The core reads one chromosome per position.
    if (!handle || chromosomes.size() < positions.size())
        return false;
    const QVector<const char*> texts = textPointers(chromosomes);
    // Orientation 1 stays 1 and every other value becomes 2, so 0 is also written as 2. The UTF-8
    // copy of the name is a temporary that lives until this full expression ends, which covers the
    // call.
    return dsfWriteMarkerPositions(handle, mapName.toUtf8().constData(), texts.constData(), positions.constData(),
                                   positions.size(), dataOffset, orientation == 1 ? 1 : 2, nullptr) == 1;
}

bool DsfWriter::writeMarkerMap(const QString& mapName, const ColumnView<QByteArray>& chromosomes,
                               const QVector<int>& positions, int dataOffset, int orientation)
{
    return writeMarkerMap(mapName, viewTexts(chromosomes), positions, dataOffset, orientation);
}

// Passes values.size() as the count; the length is not compared with that of the map here.
bool DsfWriter::writeMarkerTextField(const QByteArray& fieldName, const QVector<QByteArray>& values)
{
    if (!handle)
        return false;
    const QVector<const char*> texts = textPointers(values);
    return dsfAddMarkerTextField(handle, markerFieldName(fieldName).constData(), texts.constData(), values.size(),
                                 nullptr) == 1;
}

bool DsfWriter::writeMarkerTextField(const QByteArray& fieldName, const ColumnView<QByteArray>& values)
{
    return writeMarkerTextField(fieldName, viewTexts(values));
}

bool DsfWriter::writeMarkerIntField(const QByteArray& fieldName, const QVector<int>& values)
{
    // The && stops at a null handle, so the core is not called without one and the answer is
    // false.
    return handle && dsfAddMarkerIntField(handle, markerFieldName(fieldName).constData(), values.constData(),
                                          values.size(), nullptr) == 1;
}

bool DsfWriter::writeMarkerDoubleField(const QByteArray& fieldName, const QVector<double>& values)
{
    return handle && dsfAddMarkerDoubleField(handle, markerFieldName(fieldName).constData(), values.constData(),
                                             values.size(), nullptr) == 1;
}
