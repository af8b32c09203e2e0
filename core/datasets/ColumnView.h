#pragma once

#include "core/datasets/ColumnBlock.h"

#include <QByteArray>
#include <QVariant>
#include <QVector>

#include <cfloat>
#include <climits>
#include <cmath>
#include <type_traits>

class DataView;

// Untyped read view of one column through the rows of a data view (or of one
// marker-map field through its records). Holds one reference on its block and
// borrows the index arrays of whoever made it.
class ColumnViewBase
{
public:
    ColumnViewBase() = default;
    ColumnViewBase(const DataView& view, int column);
    // A view over a block whose hold the view takes over.
    ColumnViewBase(ColumnBlock* block, int rowCount, const int* rowIndex, const int* rowOrder);
    ColumnViewBase(const ColumnViewBase& other);
    ColumnViewBase& operator=(const ColumnViewBase& other);
    ~ColumnViewBase();

    int size() const { return rowCount; }
    // Block row of view row i; negative when the data set has no such row.
    int blockRow(int i) const
    {
        const int p = rowOrder ? rowOrder[i] : i;
        return rowIndex ? rowIndex[p] : p;
    }
    // The borrowed row arrays behind blockRow (null: identity), for loops
    // over all rows that resolve them once.
    const int* rowIndexData() const { return rowIndex; }
    const int* rowOrderData() const { return rowOrder; }
    // Clears the row order so that view rows read positions directly.
    void clearRowOrder() { rowOrder = nullptr; }
    ColumnBlock* columnBlock() const { return block; }
    bool rowMissing(int i) const
    {
        const int r = blockRow(i);
        return r < 0 || !block || block->isMissing(r);
    }

    QVariant toVariant(int i) const;

protected:
    int rowCount = 0;
    const int* rowIndex = nullptr;
    const int* rowOrder = nullptr;
    ColumnBlock* block = nullptr;
};

template <class T>
struct ColumnMissing {
    static T value() { return T(INT_MIN); }
};
template <>
struct ColumnMissing<bool> {
    static bool value() { return bool(2); }
};
template <>
struct ColumnMissing<char> {
    static char value() { return 2; }
};
template <>
struct ColumnMissing<unsigned char> {
    static unsigned char value() { return 2; }
};
template <>
struct ColumnMissing<float> {
    static float value() { return -FLT_MAX; }
};
template <>
struct ColumnMissing<double> {
    static double value() { return -INFINITY; }
};

// Typed read view: missing rows give the type's missing value, other rows the
// block value converted to T.
template <class T>
class ColumnView : public ColumnViewBase
{
public:
    ColumnView() = default;
    ColumnView(const DataView& view, int column) : ColumnViewBase(view, column) { setUp(); }
    ColumnView(ColumnBlock* block, int rowCount, const int* rowIndex, const int* rowOrder)
        : ColumnViewBase(block, rowCount, rowIndex, rowOrder)
    {
        setUp();
    }

    T value(int i) const
    {
        const int r = blockRow(i);
        if (r < 0 || !block)
            return missingValue;
        if (!sameType && block->isMissing(r))
            return missingValue;
        return convert(r);
    }

    QVector<T> toVector() const
    {
        QVector<T> out(rowCount);
        for (int i = 0; i < rowCount; ++i)
            out[i] = value(i);
        return out;
    }

    bool isSameType() const { return sameType; }
    T missing() const { return missingValue; }

private:
    static constexpr bool boolLike =
        std::is_same<T, bool>::value || std::is_same<T, char>::value || std::is_same<T, unsigned char>::value;

    void setUp()
    {
        missingValue = ColumnMissing<T>::value();
        if (!block)
            return;
        const int t = block->type();
        const bool coded = t != ColumnBlock::Bits && t != ColumnBlock::Int32 && t != ColumnBlock::Double &&
                           t != ColumnBlock::Float;
        const bool booleanCoded = coded && block->format() == ColumnBlock::BooleanFormat;
        if (boolLike)
            sameType = t == ColumnBlock::Bits || booleanCoded;
        else if (std::is_same<T, int>::value)
            sameType = t == ColumnBlock::Int32 || (coded && !booleanCoded);
        else if (std::is_same<T, float>::value)
            sameType = t == ColumnBlock::Float;
        else if (std::is_same<T, double>::value)
            sameType = t == ColumnBlock::Double;
    }

    T convert(int r) const
    {
        if (std::is_same<T, double>::value)
            return T(block->doubleValue(r));
        if (std::is_same<T, float>::value)
            return T(block->floatValue(r));
        if (boolLike)
            return T(block->boolValue(r));
        return T(block->intValue(r));
    }

    bool sameType = false;
    T missingValue = ColumnMissing<T>::value();
};

// Text view: the text of each cell, or the missing text.
template <>
class ColumnView<QByteArray> : public ColumnViewBase
{
public:
    ColumnView() = default;
    ColumnView(const DataView& view, int column);
    ColumnView(ColumnBlock* block, int rowCount, const int* rowIndex, const int* rowOrder, QByteArray missingText);

    QByteArray value(int i) const;
    bool isMissing(int i) const;
    QByteArray missing() const { return missingText; }
    void setMissingText(const QByteArray& text) { missingText = text; }

private:
    QByteArray missingText;
};
