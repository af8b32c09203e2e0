/*
 * Pins the byte counts that memorySize reports, first for single values and then for whole
 * columns. Both tests walk a table of inputs and expected sizes, where the name serves to label a
 * failure. Keys and category labels add nothing to the counts, and an array column is sized from
 * its first array instead of from the arrays one by one.
 */
#include "core/values/DataVector.h"
#include "core/values/KeyValuePairs.h"
#include "core/values/MissingValues.h"
#include "core/values/TypedValue.h"

#include <gtest/gtest.h>

namespace {

// Counts as 6 bytes: 4 for the int and 2 for the text xy. Two such lists in an array give 12.
KeyValuePairs sevenAndXy()
{
    KeyValuePairs pairs;
    pairs.append("a", TypedValue(7));
    pairs.append("b", TypedValue(QByteArray("xy")));
    return pairs;
}

TEST(MemorySizeTest, ValuesCountPayloadBytes)
{
    // A single categorical counts its 4-byte code, but a categorical array counts one byte per
    // code, so three codes over two labels give 3. A missing string counts 1 because it is stored
    // as the text "?".
    const struct {
        const char* name;
        TypedValue value;
        unsigned int expected;
    } cases[] = {
        {"String abc", TypedValue(QByteArray("abc")), 3},
        {"missing String", setMissingOfType(TypeString), 1},
        {"Categorical", TypedValue(2, QByteArray("long label")), 4},
        {"Bool", TypedValue(true), 1},
        {"Int64", TypedValue(qint64(1)), 8},
        {"Float", TypedValue(1.0f), 4},
        {"Invalid", TypedValue(), 0},
        {"Categorical Array", TypedValue(QVector<int>{0, 1, 0}, QVector<QByteArray>{"a", "b"}), 3},
        {"Int Array", TypedValue(QVector<int>{1, 2, 3}), 12},
        {"Float64 Array", TypedValue(QVector<double>{1, 2}), 16},
        {"String Array", TypedValue(QVector<QByteArray>{"ab", "", "c"}), 3},
        {"Key Value Pairs", TypedValue(sevenAndXy()), 6},
        {"Array of Key Value Pairs", TypedValue(QVector<KeyValuePairs>{sevenAndXy(), sevenAndXy()}), 12},
        {"Vector of Data", TypedValue(DataVector(QVector<int>{1, 2, 3})), 12},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value.memorySize(), c.expected) << c.name;
}

TEST(MemorySizeTest, ColumnsCountElementsAndFirstArrayLength)
{
    // The int array rows work out as arrays * (8 + 4 * length of the first array): 2 * (8 + 4 * 2)
    // = 32, although the second array holds five ints. An empty first array counts as length 1,
    // giving 3 * (8 + 4) = 36.
    const struct {
        const char* name;
        DataVector column;
        unsigned int expected;
    } cases[] = {
        {"String column", DataVector(QVector<QByteArray>{"a", "bcd"}), 36},
        {"Int column", DataVector(QVector<int>{1, 2, 3}), 12},
        {"Invalid column", DataVector(), 4},
        {"Character column", DataVector(QByteArray("xyz")), 3},
        {"Categorical column", DataVector(QVector<int>{0, 0}, {"long"}), 8},
        {"Int Array column", DataVector(QVector<QVector<int>>{{1, 2}, {1, 2, 3, 4, 5}}), 32},
        {"Int Array column, empty first", DataVector(QVector<QVector<int>>{{}, {1}, {2, 3}}), 36},
        {"empty Int Array column", DataVector(QVector<QVector<int>>()), 0},
        {"Float64 Array column", DataVector(QVector<QVector<double>>{{1, 2, 3}}), 32},
        {"Bool Array column", DataVector(QVector<QVector<char>>{{1}, {0}}), 18},
        {"String Array column", DataVector(QVector<QVector<QByteArray>>{{"a", "b"}}), 48},
        {"Categorical Array column", DataVector(QVector<QVector<int>>{{0, 0, 0}}, {"a"}), 11},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.column.memorySize(), c.expected) << c.name;
}

} // namespace
