/*
 * Reads and writes single cells of a column packed as raw bytes, where the type bits of typeByte
 * decide whether a row is a bit, a 2-bit code, a 4-byte integer or a floating-point number. The
 * accessors convert the cell to the type asked for, and the double, float and bool ones fall back
 * on intValue for types they don't handle themselves. Conversion doesn't report a missing cell, so
 * callers that care ask isMissing as well. Row numbers are not checked against the size of values.
 */
#include "core/datasets/ColumnBlock.h"

#include "core/datasets/DsfWriterCore.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Copied with memcpy because the packed bytes promise no alignment for T. The index counts
// elements, so row 3 of a double block starts at byte 24.
template <class T>
T load(const QByteArray& values, int i)
{
    T value;
    memcpy(&value, values.constData() + size_t(i) * sizeof(T), sizeof(T));
    return value;
}

template <class T>
void store(QByteArray& values, int i, T value)
{
    memcpy(values.data() + size_t(i) * sizeof(T), &value, sizeof(T));
}

const unsigned char* bytes(const QByteArray& values)
{
    return reinterpret_cast<const unsigned char*>(values.constData());
}

// Truncation toward zero; out of range, infinity and NaN give INT_MIN.
int truncated(double value)
{
    // 2147483647.9 passes and truncates to INT_MAX, while 2147483648.0 does not. The test is
    // negated so that NaN, which fails both comparisons, lands here too.
    if (!(value > double(INT_MIN) - 1.0 && value < double(INT_MAX) + 1.0))
        return INT_MIN;
    return int(value);
}

bool textIs(const QVector<QByteArray>& texts, int index, const char* missing)
{
    if (index < 0 || index >= texts.size())
        return false; // a damaged index: not read, not missing
    return qstrcmp(texts[index].constData(), missing) == 0;
}

} // namespace

int ColumnBlock::categoryIndex(int i) const
{
    return type() == Coded ? dsfGetCode2(bytes(values), i) : load<qint32>(values, i);
}

bool ColumnBlock::isMissing(int i) const
{
    switch (type()) {
    case Bits:
        return false;
    case Int32:
        return load<qint32>(values, i) == INT_MIN;
    case Double:
        // Only negative infinity passes; NaN compares false and so counts as a value.
        return load<double>(values, i) <= -INFINITY;
    case Float:
        return load<float>(values, i) == -FLT_MAX;
    case Indexed:
        return textIs(texts, load<qint32>(values, i), format() == GenotypeFormat ? "?_?" : "?");
    case TextList:
        return textIs(texts, i, "?");
    case Coded: {
        const int code = dsfGetCode2(bytes(values), i);
        // In boolean format the codes are the values themselves, so no text is consulted.
        if (format() == BooleanFormat)
            return code == 2;
        return textIs(texts, code, format() == GenotypeFormat ? "?_?" : "?");
    }
    default:
        return false;
    }
}

// The missing marks of Double and Float blocks lie outside the range of int, so they arrive as
// INT_MIN, the mark that Int32 blocks use.
int ColumnBlock::intValue(int i) const
{
    switch (type()) {
    case Bits:
        return dsfGetBit(bytes(values), i);
    case Int32:
    case Indexed:
        return load<qint32>(values, i);
    case Double:
        return truncated(load<double>(values, i));
    case Float:
        return truncated(double(load<float>(values, i)));
    case Coded:
        return dsfGetCode2(bytes(values), i);
    default:
        return bytes(values)[i];
    }
}

double ColumnBlock::doubleValue(int i) const
{
    switch (type()) {
    case Double:
        return load<double>(values, i);
    case Float:
        return double(load<float>(values, i));
    default:
        return double(intValue(i));
    }
}

// A missing double becomes negative infinity here, not the -FLT_MAX that marks a missing float, so
// test isMissing before converting between the two.
float ColumnBlock::floatValue(int i) const
{
    switch (type()) {
    case Double:
        return float(load<double>(values, i));
    case Float:
        return load<float>(values, i);
    default:
        return float(intValue(i));
    }
}

bool ColumnBlock::boolValue(int i) const
{
    switch (type()) {
    case Double:
        return load<double>(values, i) != 0; // NaN gives true
    case Float:
        return load<float>(values, i) != 0;
    default:
        return intValue(i) != 0;
    }
}

void ColumnBlock::setValue(int row, int value)
{
    unsigned char* data = reinterpret_cast<unsigned char*>(values.data());
    switch (type()) {
    case Bits:
        if (value)
            dsfSetBit(data, row);
        else
            dsfClearBit(data, row);
        break;
    case Double:
        store<double>(values, row, double(value));
        break;
    case Float:
        store<float>(values, row, float(value));
        break;
    case Coded:
        dsfSetCode2(data, row, value);
        break;
    default:
        store<qint32>(values, row, value);
        break;
    }
}

uint64_t ColumnBlock::cost() const
{
    // With 1000 data bytes and the texts "A" and "BB" this gives 17 + 1000 + 13 + 14 = 1044.
    uint64_t total = 17 + uint64_t(values.size());
    for (const QByteArray& text : texts)
        total += uint64_t(text.size()) + 12;
    return total;
}
