/*
 * Checks the permutation columnSortOrder returns: entry i is the source position of the element
 * that comes i-th. Two tables run one column per row, the first over the element kinds and their
 * missing values, the second over NaN. The remaining tests cover string arrays whose members tie
 * and the promise that the column itself is not rearranged.
 */
#include "core/values/ColumnSortOrder.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <limits>

namespace {

const double nan64 = std::numeric_limits<double>::quiet_NaN();
const double inf64 = std::numeric_limits<double>::infinity();
const float nan32 = std::numeric_limits<float>::quiet_NaN();
const float inf32 = std::numeric_limits<float>::infinity();

struct SortCase {
    const char* name;
    DataVector column;
    QVector<int> order;
};

TEST(ColumnSortOrder, SortsMissingFirstAndKeepsEqualElementsInOrder)
{
    // Worked through for Int: {5, INT_MIN, 3, 5} puts position 1 first as missing, then the 3 at
    // 2, then the fives at 0 and 3 in their old order. Int64's missing value is
    // -9223372036854775807 and still goes before the smaller -9223372036854775808. Labels "a 1"
    // and "a1" compare equal, yet code 0 goes before code 1. Arrays compare member by member, and
    // a prefix precedes the longer array: {1} before {1, 2}.
    const SortCase cases[] = {
        {"Int", DataVector(QVector<int>{5, INT_MIN, 3, 5}), {1, 2, 0, 3}},
        {"Bool", DataVector(QVector<char>{1, 2, 0}), {1, 2, 0}},
        {"Int64", DataVector(QVector<qint64>{7, Q_INT64_C(-9223372036854775807), -Q_INT64_C(9223372036854775807) - 1, 7}),
         {1, 2, 0, 3}},
        {"String natural order, '?' first", DataVector(QVector<QByteArray>{"b10", "?", "b9"}), {1, 2, 0}},
        {"Categorical by label rank",
         DataVector(QVector<int>{0, 1, INT_MIN, 2}, QVector<QByteArray>{"z", "a10", "a9"}), {2, 3, 1, 0}},
        {"Categorical codes that name no label sort as missing",
         DataVector(QVector<int>{0, 7, -3, 1, INT_MIN}, QVector<QByteArray>{"b", "a"}), {1, 2, 4, 3, 0}},
        {"Categorical equal labels keep their index order",
         DataVector(QVector<int>{1, 0, 1}, QVector<QByteArray>{"a 1", "a1"}), {1, 0, 2}},
        {"Int Array", DataVector(QVector<QVector<int>>{{}, {1, 2}, {1}, {INT_MIN, 5}}), {0, 3, 2, 1}},
        {"Bool Array", DataVector(QVector<QVector<char>>{{1}, {0, 1}, {2}, {0}}), {2, 3, 1, 0}},
        {"Float Array with missing member",
         DataVector(QVector<QVector<float>>{{1.0f}, {-FLT_MAX}, {0.5f, 1.0f}}), {1, 2, 0}},
        {"Categorical Array by label rank",
         DataVector(QVector<QVector<int>>{{0}, {1}, {}, {INT_MIN}, {1, 0}}, QVector<QByteArray>{"b", "a"}),
         {2, 3, 1, 4, 0}},
        {"String Array", DataVector(QVector<QVector<QByteArray>>{{"a10"}, {"a9", "x"}, {"a9"}, {}}), {3, 2, 1, 0}},
        {"Character keeps its order", DataVector(QByteArray("cab")), {0, 1, 2}},
        {"no storage", DataVector(TypeKeyValuePairs, 3), {}},
        {"empty Int column", DataVector(QVector<int>{}), {}},
    };
    for (const SortCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(columnSortOrder(c.column), c.order);
    }
}

TEST(ColumnSortOrder, PutsNaNAfterAllNumbers)
{
    // NaN compares false with every number, so a plain less-than would make it equivalent to all
    // of them and give the sort no consistent order. Here it has a fixed place after infinity, and
    // NaNs tie among themselves: {NaN, 1} precedes {NaN, 2} by the second member.
    const SortCase cases[] = {
        {"Float64", DataVector(QVector<double>{2.0, nan64, -inf64, 1.0, nan64, inf64}), {2, 3, 0, 5, 1, 4}},
        // A float -inf is a number, -FLT_MAX the missing value.
        {"Float", DataVector(QVector<float>{nan32, -FLT_MAX, -inf32, 0.5f, nan32}), {1, 2, 3, 0, 4}},
        {"Float64 Array: NaN members are equivalent, the next member decides",
         DataVector(QVector<QVector<double>>{{nan64, 2.0}, {nan64, 1.0}, {1.0}, {-inf64, nan64}}), {3, 2, 1, 0}},
        {"Float Array", DataVector(QVector<QVector<float>>{{nan32}, {inf32}, {nan32, -FLT_MAX}}), {1, 0, 2}},
    };
    for (const SortCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(columnSortOrder(c.column), c.order);
    }
}

TEST(ColumnSortOrder, StringArrayMembersThatCompareEqualLetTheNextMemberDecide)
{
    // "a b" and "ab" are equal in natural order; the second member then
    // decides, which keeps the order transitive.
    const DataVector column(QVector<QVector<QByteArray>>{{"a b", "2"}, {"ab", "1"}, {"ab", "3"}});
    // The second members 2, 1, 3 alone decide, giving rows 1, 0, 2.
    EXPECT_EQ(columnSortOrder(column), (QVector<int>{1, 0, 2}));
}

TEST(ColumnSortOrder, LeavesTheColumnUnchanged)
{
    // Shares its storage with the column. A write through the column would detach and leave this
    // vector as it was, so it serves as the untouched copy to compare with.
    const QVector<int> ints{3, 1, 2};
    const DataVector column(ints);
    columnSortOrder(column);
    EXPECT_EQ(column.elements.ints, ints);
}

} // namespace
