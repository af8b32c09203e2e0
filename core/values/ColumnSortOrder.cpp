/*
 * Computes the permutation that sorts a column and leaves the column itself unchanged.
 * columnSortOrder picks the container by element type and hands sortedPositions a comparison of
 * two positions. Numbers, alone or inside arrays, are compared through classOf and compareScalar;
 * texts use natural order; categories are compared by the rank of their label. Each comparison has
 * to be a strict weak ordering, as std::stable_sort requires.
 */
#include "core/values/ColumnSortOrder.h"

#include "core/values/MissingValues.h"
#include "core/values/NaturalCompare.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Elements sort in three classes: missing, numbers, NaN. Within a class only
// numbers have an order of their own.
enum ElementClass { MissingClass, NumberClass, NanClass };

// For element types that cannot be NaN. The float and double overloads below win over this
// template, and they must stay declared before compareScalar, because argument-dependent lookup
// finds nothing for built-in types.
template <class T>
ElementClass classOf(T v, T missing)
{
    if (v == missing)
        return MissingClass;
    return NumberClass;
}

ElementClass classOf(float v, float missing)
{
    if (v == missing)
        return MissingClass;
    // NaN equals nothing, the marker included, so it always gets as far as this test.
    return std::isnan(v) ? NanClass : NumberClass;
}

// The marker argument goes unused because a double is missing anywhere at or below missingFloat64,
// not only when equal to it.
ElementClass classOf(double v, double /*missing*/)
{
    if (v <= missingFloat64)
        return MissingClass;
    return std::isnan(v) ? NanClass : NumberClass;
}

// Compares classes first, so NaN against 3 gives +1. Two NaN elements give 0. With plain < alone
// NaN would seem equal to every number, which is no valid ordering for the sort.
template <class T>
int compareScalar(T a, T b, T missing)
{
    const ElementClass ca = classOf(a, missing);
    const ElementClass cb = classOf(b, missing);
    if (ca != cb)
        return ca < cb ? -1 : +1;
    if (ca != NumberClass)
        return 0;
    return (a > b) - (a < b);
}

// The first member that is not equivalent decides; else the shorter first.
template <class T>
int compareArrays(const QVector<T>& a, const QVector<T>& b, T missing)
{
    const int common = qMin(a.size(), b.size());
    for (int i = 0; i < common; ++i) {
        const int c = compareScalar(a.at(i), b.at(i), missing);
        if (c != 0)
            return c;
    }
    // Reached when all common members are equivalent: {1, 2} sorts before {1, 2, 0}, and an empty
    // array before every non-empty one.
    return (a.size() > b.size()) - (a.size() < b.size());
}

int compareTextArrays(const QVector<QByteArray>& a, const QVector<QByteArray>& b)
{
    // Members that differ only where natural order does not look (white
    // space) are equivalent and the next member decides, which keeps the
    // order transitive.
    const int common = qMin(a.size(), b.size());
    for (int i = 0; i < common; ++i) {
        const int c = naturalCompare(a.at(i), b.at(i));
        if (c != 0)
            return c;
    }
    return (a.size() > b.size()) - (a.size() < b.size());
}

// Sort key of each label index: its place among the labels in natural order.
QVector<int> labelRanks(const QVector<QByteArray>& labels)
{
    // order lists label indexes by place, and rank is its inverse. Labels {"c", "a", "b"} give
    // order {1, 2, 0} and rank {2, 0, 1}.
    QVector<int> order(labels.size());
    std::iota(order.begin(), order.end(), 0);
    // Equal labels get different, neighbouring ranks in table order, so their elements end up
    // grouped by code.
    std::stable_sort(order.begin(), order.end(),
                     [&](int x, int y) { return naturalLess(labels.at(x), labels.at(y)); });
    QVector<int> rank(labels.size());
    for (int place = 0; place < order.size(); ++place)
        rank[order.at(place)] = place;
    return rank;
}

// Missing and unknown codes get -1, so they sort first.
int codeKey(const QVector<int>& rank, int code)
{
    return (code >= 0 && code < rank.size()) ? rank.at(code) : -1;
}

// less receives positions, not elements, and looks the elements up itself. The sort starts from 0
// .. n-1 and is stable, so equal elements keep their column order.
template <class Less>
QVector<int> sortedPositions(int n, Less less)
{
    QVector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), less);
    return order;
}

template <class T>
QVector<int> scalarOrder(const QVector<T>& v, T missing)
{
    return sortedPositions(v.size(), [&](int x, int y) { return compareScalar(v.at(x), v.at(y), missing) < 0; });
}

template <class T>
QVector<int> arrayOrder(const QVector<QVector<T>>& v, T missing)
{
    return sortedPositions(v.size(), [&](int x, int y) { return compareArrays(v.at(x), v.at(y), missing) < 0; });
}

} // namespace

// Reads just the container that belongs to elementType, since that is the one the column has
// constructed.
QVector<int> columnSortOrder(const DataVector& column)
{
    const DataVectorElements& e = column.elements;
    switch (column.elementType) {
    case TypeBool:
        return scalarOrder(e.bools, missingBool);
    case TypeInt:
        return scalarOrder(e.ints, missingInt);
    case TypeInt64:
        return scalarOrder(e.int64s, missingInt64);
    case TypeFloat64:
        return scalarOrder(e.float64s, missingFloat64);
    case TypeFloat:
        return scalarOrder(e.floats, missingFloat);
    case TypeString:
        return sortedPositions(e.strings.size(), [&](int x, int y) { return naturalLess(e.strings.at(x), e.strings.at(y)); });
    // The labels are sorted once, after which comparing two elements takes only two rank look-ups
    // and no text comparison.
    case TypeCategorical: {
        const QVector<int> rank = labelRanks(column.labels);
        const QVector<int>& codes = e.ints;
        return sortedPositions(codes.size(), [&](int x, int y) { return codeKey(rank, codes.at(x)) < codeKey(rank, codes.at(y)); });
    }
    case TypeIntArray:
        return arrayOrder(e.intArrays, missingInt);
    case TypeFloatArray:
        return arrayOrder(e.floatArrays, missingFloat);
    case TypeFloat64Array:
        return arrayOrder(e.float64Arrays, missingFloat64);
    case TypeBoolArray:
        return arrayOrder(e.boolArrays, missingBool);
    case TypeStringArray:
        return sortedPositions(e.stringArrays.size(), [&](int x, int y) { return compareTextArrays(e.stringArrays.at(x), e.stringArrays.at(y)) < 0; });
    // The code lists live in intArrays. They compare like compareArrays, but by label rank: the
    // first differing rank decides, else the shorter list comes first.
    case TypeCategoricalArray: {
        const QVector<int> rank = labelRanks(column.labels);
        const QVector<QVector<int>>& lists = e.intArrays;
        return sortedPositions(lists.size(), [&](int x, int y) {
            const QVector<int>& a = lists.at(x);
            const QVector<int>& b = lists.at(y);
            const int common = qMin(a.size(), b.size());
            for (int i = 0; i < common; ++i) {
                const int ka = codeKey(rank, a.at(i));
                const int kb = codeKey(rank, b.at(i));
                if (ka != kb)
                    return ka < kb;
            }
            return a.size() < b.size();
        });
    }
    case TypeCharacter: {
        QVector<int> order(column.size());
        std::iota(order.begin(), order.end(), 0);
        return order;
    }
    default:
        return QVector<int>();
    }
}
