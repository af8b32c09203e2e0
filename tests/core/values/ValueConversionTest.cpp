/*
 * Pins down how typed values and columns convert between numbers, Bool, text, pairs and arrays.
 * Each conversion returns a result and reports through an optional ok flag; a missing input is a
 * success that yields the target's missing value, so ok is what separates it from a failure with
 * the same result. Several families of converters are covered, and they differ on purpose: the
 * value and array conversions round floating-point numbers to integers, while the element, list
 * and column converters truncate. Their Bool rules differ too, as do the sources they read for
 * categories, either codes or labels.
 */
#include "core/values/ArrayConversion.h"
#include "core/values/DataVector.h"
#include "core/values/MissingValues.h"
#include "core/values/TypedValue.h"
#include "core/values/ValueConversion.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>

namespace {

// Negated, this is also the missing Float64, so -inf in the tests below stands for missing and
// succeeds, while +inf is an ordinary number without an integer value.
const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();
const float infF = std::numeric_limits<float>::infinity();
const float nanF = std::numeric_limits<float>::quiet_NaN();

// Gives the tests an input that has no numeric or array reading, so conversions to those targets
// must fail.
KeyValuePairs somePairs()
{
    KeyValuePairs pairs;
    pairs.append("k", TypedValue(1));
    return pairs;
}

// The ok field is needed beside expected because INT_MIN is the result both for a missing input
// and for a failed conversion.
struct IntCase {
    const char* name;
    TypedValue value;
    int expected;
    bool ok;
};

TEST(ValueConversionTest, ToIntRoundsHalfUpInTheValuesOwnPrecision)
{
    // Halves go up: 2.5 gives 3 and -2.5 gives -2. The largest float below 0.5 gives 1, because
    // adding 0.5 in float already rounds to 1.0. For -8388609.0f a plain float addition of 0.5
    // would give -8388608, so the expected -8388609 needs negative numbers to be handled
    // differently. At the lower edge, -2147483648.5 rounds up to INT_MIN and still counts as a
    // success.
    const IntCase cases[] = {
        {"2.5", TypedValue(2.5), 3, true},
        {"-2.5", TypedValue(-2.5), -2, true},
        {"-0.5", TypedValue(-0.5), 0, true},
        {"-2.6", TypedValue(-2.6), -3, true},
        {"-2.5f", TypedValue(-2.5f), -2, true},
        // 8388609.5 is no float: the sum rounds to even, 8388610.
        {"2^23+1 float", TypedValue(8388609.0f), 8388610, true},
        {"2^23+1 double", TypedValue(8388609.0), 8388609, true},
        {"largest float below 0.5", TypedValue(std::nextafter(0.5f, 0.0f)), 1, true},
        {"largest double below 0.5", TypedValue(std::nextafter(0.5, 0.0)), 1, true},
        {"-8388609.0f", TypedValue(-8388609.0f), -8388609, true},
        {"Int64 low 32 bits", TypedValue(qint64(4294967297LL)), 1, true},
        {"Bool", TypedValue(true), 1, true},
        {"Categorical code", TypedValue(7, QByteArray("x")), 7, true},
        {"String 42", TypedValue(QByteArray("42")), 42, true},
        {"String 2.7 is no int", TypedValue(QByteArray("2.7")), INT_MIN, false},
        {"String abc", TypedValue(QByteArray("abc")), INT_MIN, false},
        {"missing String", TypedValue(QByteArray("?")), INT_MIN, true},
        {"missing Float64", setMissingOfType(TypeFloat64), INT_MIN, true},
        {"Byte Array", TypedValue::fromByteArray("1"), INT_MIN, false},
        {"Int Array", TypedValue(QVector<int>{1}), INT_MIN, false},
        {"largest in range", TypedValue(2147483647.4), INT_MAX, true},
        {"smallest in range", TypedValue(-2147483648.5), INT_MIN, true},
    };
    for (const IntCase& c : cases) {
        // The flag starts as the opposite of the expected answer, so a conversion that forgets to
        // write it fails the test.
        bool ok = !c.ok;
        EXPECT_EQ(c.value.toIntRounded(&ok), c.expected) << c.name;
        EXPECT_EQ(ok, c.ok) << c.name;
        ok = !c.ok;
        // The generic entry point must agree with the direct method on value and flag, and keep
        // the Int type even when it fails.
        const TypedValue converted = convertValue(c.value, TypeInt, &ok);
        EXPECT_EQ(converted.type, TypeInt) << c.name;
        EXPECT_EQ(converted.payload.intValue, c.expected) << c.name;
        EXPECT_EQ(ok, c.ok) << c.name;
    }
    bool ok = true;
    // A value without a type is a failure for this method, whereas convertValue treats the same
    // input as missing and reports success.
    EXPECT_EQ(TypedValue().toIntRounded(&ok), INT_MIN);
    EXPECT_FALSE(ok);
    EXPECT_EQ(TypedValue(2.5).toIntRounded(), 3); // null ok
}

// Casting these to an integer is undefined; they must give the missing
// value with ok false on every path (checked by the float-cast sanitizer).
TEST(ValueConversionTest, FloatsWithoutIntegerValueGiveMissingWithOkFalse)
{
    // The Float -infF belongs in this failing list, while the Float64 -inf is left out: only the
    // latter is a missing value. The double -2147483649.0 lies just one below the int range.
    const TypedValue scalars[] = {
        TypedValue(nan), TypedValue(inf), TypedValue(1e10), TypedValue(-1e10), TypedValue(1e300),
        TypedValue(-2147483649.0), TypedValue(nanF), TypedValue(infF),
        TypedValue(-infF), TypedValue(3e9f), TypedValue(FLT_MAX),
    };
    for (const TypedValue& value : scalars) {
        // The number is read from the field that matches the type and serves only to label a
        // failure.
        const double x = value.type == TypeFloat ? double(value.payload.floatValue) : value.payload.float64Value;
        bool ok = true;
        EXPECT_EQ(value.toIntRounded(&ok), INT_MIN) << x;
        EXPECT_FALSE(ok) << x;
        ok = true;
        EXPECT_EQ(convertValue(value, TypeInt, &ok).payload.intValue, INT_MIN) << x;
        EXPECT_FALSE(ok) << x;
        ok = true;
        EXPECT_EQ(value.asInt(&ok), INT_MIN) << x;
        EXPECT_FALSE(ok) << x;
        ok = true;
        // A scalar becomes a list of one element, and that element stays in place as missing when
        // the conversion fails.
        EXPECT_EQ(valueToIntList(value, &ok), QVector<int>{INT_MIN}) << x;
        EXPECT_FALSE(ok) << x;
    }
    // Only rounding leaves the int range here; truncation stays inside.
    const struct {
        double x;
        int truncated;
    } edges[] = {{2147483647.5, INT_MAX}, {-2147483648.6, INT_MIN}};
    // Rounding takes 2147483647.5 to 2147483648, one past INT_MAX, while truncation drops the
    // fraction and stays at INT_MAX. Likewise -2147483648.6 rounds to -2147483649 but truncates to
    // INT_MIN, here a real result with ok true.
    for (const auto& e : edges) {
        bool ok = true;
        EXPECT_EQ(TypedValue(e.x).toIntRounded(&ok), INT_MIN) << e.x;
        EXPECT_FALSE(ok) << e.x;
        EXPECT_EQ(TypedValue(e.x).asInt(&ok), e.truncated) << e.x;
        EXPECT_TRUE(ok) << e.x;
    }

    // The double 9223372036854775808.0 is 2^63, the first one past the qint64 range. Text goes
    // through the same range check once it has been read as a number.
    const TypedValue int64Cases[] = {
        TypedValue(nan), TypedValue(inf), TypedValue(9223372036854775808.0), TypedValue(-1e19),
        TypedValue(1e300), TypedValue(nanF), TypedValue(-infF), TypedValue(FLT_MAX),
        TypedValue(QByteArray("1e300")), TypedValue(QByteArray("-1e19")),
    };
    for (const TypedValue& value : int64Cases) {
        bool ok = true;
        EXPECT_EQ(value.toInt64Rounded(&ok), missingInt64) << value.type;
        EXPECT_FALSE(ok) << value.type;
        ok = true;
        EXPECT_EQ(convertValue(value, TypeInt64, &ok).payload.int64Value, missingInt64) << value.type;
        EXPECT_FALSE(ok) << value.type;
    }
    bool ok = false;
    // This is 2^63 - 1024, the largest double below 2^63, so it must still convert exactly.
    EXPECT_EQ(TypedValue(9223372036854774784.0).toInt64Rounded(&ok), Q_INT64_C(9223372036854774784));
    EXPECT_TRUE(ok);
    // The lower bound -2^63 is itself a valid qint64, so the range check has to include it, unlike
    // the upper bound.
    EXPECT_EQ(TypedValue(-9223372036854775808.0).toInt64Rounded(&ok), std::numeric_limits<qint64>::min());
    EXPECT_TRUE(ok);

    // Arrays and columns: the element becomes missing, the rest converts.
    ok = true;
    // One element that cannot be converted clears ok for the whole call, but 1.5 still becomes 2
    // and the positions are kept.
    EXPECT_EQ(TypedValue(QVector<double>{inf, 1.5, nan}).toIntArray(&ok), (QVector<int>{INT_MIN, 2, INT_MIN}));
    EXPECT_FALSE(ok);
    ok = true;
    EXPECT_EQ(TypedValue(QVector<float>{3e9f, -infF}).toIntArray(&ok), (QVector<int>{INT_MIN, INT_MIN}));
    EXPECT_FALSE(ok);
    ok = true;
    // The list converter truncates, so 2.7f gives 2 where toIntArray would give 3. The column
    // converters below follow the same rule.
    EXPECT_EQ(valueToIntList(TypedValue(QVector<float>{nanF, 2.7f}), &ok), (QVector<int>{INT_MIN, 2}));
    EXPECT_FALSE(ok);
    ok = true;
    EXPECT_EQ(valueToIntList(TypedValue(QVector<double>{-2.7, 1e10}), &ok), (QVector<int>{-2, INT_MIN}));
    EXPECT_FALSE(ok);
    ok = true;
    EXPECT_EQ(DataVector(QVector<float>{nanF, -2.9f}).toIntVector(&ok), (QVector<int>{INT_MIN, -2}));
    EXPECT_FALSE(ok);
    ok = true;
    EXPECT_EQ(DataVector(QVector<double>{inf, 2.9}).toIntVector(&ok), (QVector<int>{INT_MIN, 2}));
    EXPECT_FALSE(ok);
    // A missing element is no failure.
    ok = false;
    // Here -inf is the missing Float64 and maps to INT_MIN without clearing ok, unlike the +inf in
    // the first array above.
    EXPECT_EQ(TypedValue(QVector<double>{-inf, 2.5}).toIntArray(&ok), (QVector<int>{INT_MIN, 3}));
    EXPECT_TRUE(ok);
}

TEST(ValueConversionTest, ToInt64RoundsNumbersAndTruncatesText)
{
    // Numbers round but text truncates: the double -2.6 gives -3, while the String -2.7 gives -2.
    // Text with a fraction is accepted here, although the conversion to Int rejects it. Float
    // rounding stays in float even for the wider target, so 8388609.0f gives 8388610.
    const struct {
        const char* name;
        TypedValue value;
        qint64 expected;
        bool ok;
    } cases[] = {
        {"2.5", TypedValue(2.5), 3, true},
        {"-2.5", TypedValue(-2.5), -2, true},
        {"-2.6", TypedValue(-2.6), -3, true},
        {"Float 0.5", TypedValue(0.5f), 1, true},
        {"Float 2^23+1", TypedValue(8388609.0f), 8388610, true},
        {"String 2.7", TypedValue(QByteArray("2.7")), 2, true},
        {"String -2.7", TypedValue(QByteArray("-2.7")), -2, true},
        {"String abc", TypedValue(QByteArray("abc")), missingInt64, false},
        {"missing Int", setMissingOfType(TypeInt), missingInt64, true},
        {"Int", TypedValue(-5), -5, true},
        {"Categorical", TypedValue(3, QByteArray("c")), 3, true},
        {"Int64", TypedValue(Q_INT64_C(1) << 40), Q_INT64_C(1) << 40, true},
        {"Key Value Pairs", TypedValue(somePairs()), missingInt64, false},
    };
    for (const auto& c : cases) {
        bool ok = !c.ok;
        EXPECT_EQ(c.value.toInt64Rounded(&ok), c.expected) << c.name;
        EXPECT_EQ(ok, c.ok) << c.name;
    }
}

TEST(ValueConversionTest, ToBoolAcceptsOnlyZeroAndOne)
{
    // A number other than 0 or 1 becomes 2, the missing Bool, and ok stays true. The flag turns
    // false only for a type without a Bool reading, such as the Byte Array. Callers who want any
    // nonzero number to be true need asBool.
    const struct {
        const char* name;
        TypedValue value;
        char expected;
        bool ok;
    } cases[] = {
        {"Int 1", TypedValue(1), 1, true},
        {"Int 0", TypedValue(0), 0, true},
        {"Int 5", TypedValue(5), 2, true},
        {"Int INT_MIN", TypedValue(INT_MIN), 2, true},
        {"Int64 1", TypedValue(qint64(1)), 1, true},
        {"Float64 -0.0", TypedValue(-0.0), 0, true},
        {"Float64 1.0", TypedValue(1.0), 1, true},
        {"Float64 NaN", TypedValue(nan), 2, true},
        {"Float 0.5", TypedValue(0.5f), 2, true},
        {"Categorical 1", TypedValue(1, QByteArray("b")), 1, true},
        {"String Yes", TypedValue(QByteArray("Yes")), 1, true},
        {"String f", TypedValue(QByteArray("f")), 0, true},
        {"String maybe", TypedValue(QByteArray("maybe")), 2, true},
        {"missing Bool", setMissingOfType(TypeBool), 2, true},
        {"Byte Array", TypedValue::fromByteArray("1"), 2, false},
    };
    for (const auto& c : cases) {
        bool ok = !c.ok;
        EXPECT_EQ(c.value.toBool(&ok), c.expected) << c.name;
        EXPECT_EQ(ok, c.ok) << c.name;
    }
    bool ok = false;
    // The generic conversion follows the strict rule as well: 2 becomes missing, not true.
    const TypedValue two = convertValue(TypedValue(2), TypeBool, &ok);
    EXPECT_EQ(two.type, TypeBool);
    EXPECT_EQ(two.payload.boolValue, 2);
    EXPECT_TRUE(ok);
    EXPECT_EQ(convertValue(TypedValue(1.0), TypeBool).payload.boolValue, 1);
}

TEST(ValueConversionTest, ConvertValueToFloatingAndTextTargets)
{
    bool ok = false;
    TypedValue result = convertValue(TypedValue(QByteArray("")), TypeFloat64, &ok);
    EXPECT_EQ(result.type, TypeFloat64);
    EXPECT_EQ(result.payload.float64Value, -inf);
    EXPECT_TRUE(ok);

    // Text that is no number gives the missing value, and only the flag shows that something was
    // wrong.
    result = convertValue(TypedValue(QByteArray("x")), TypeFloat64, &ok);
    EXPECT_EQ(result.payload.float64Value, -inf);
    EXPECT_FALSE(ok);

    // A double too large for float becomes infinity and still counts as a success. This differs
    // from the integer targets, where a number out of range fails.
    result = convertValue(TypedValue(1e300), TypeFloat, &ok);
    EXPECT_EQ(result.type, TypeFloat);
    EXPECT_EQ(result.payload.floatValue, infF);
    EXPECT_TRUE(ok);

    result = convertValue(TypedValue(QByteArray("2.5")), TypeFloat, &ok);
    EXPECT_EQ(result.payload.floatValue, 2.5f);
    EXPECT_TRUE(ok);

    // A double has 53 bits of precision, so an int survives unchanged.
    result = convertValue(TypedValue(INT_MAX), TypeFloat64, &ok);
    EXPECT_EQ(result.payload.float64Value, 2147483647.0);

    result = convertValue(TypedValue::fromByteArray("ab"), TypeFloat, &ok);
    EXPECT_EQ(result.payload.floatValue, missingFloat);
    EXPECT_FALSE(ok);

    result = convertValue(TypedValue(QByteArray("ab")), TypeByteArray, &ok);
    EXPECT_EQ(result.type, TypeByteArray);
    EXPECT_EQ(result.payload.bytes, QByteArray("ab"));
    EXPECT_TRUE(ok);

    // The failed result still carries the requested type with no bytes in it, so the type alone
    // does not prove success.
    result = convertValue(TypedValue(5), TypeByteArray, &ok);
    EXPECT_EQ(result.type, TypeByteArray);
    EXPECT_TRUE(result.payload.bytes.isEmpty());
    EXPECT_FALSE(ok);
}

TEST(ValueConversionTest, ConvertValueToTextTargetsUsesTheDisplayText)
{
    bool ok = false;
    // The display text becomes the label and the code is 0; the number 5 does not become the code.
    TypedValue result = convertValue(TypedValue(5), TypeCategorical, &ok);
    EXPECT_EQ(result.type, TypeCategorical);
    EXPECT_EQ(result.payload.categorical.code, 0);
    EXPECT_EQ(result.payload.categorical.label, QByteArray("5"));
    EXPECT_TRUE(ok);

    result = convertValue(TypedValue(2.5), TypeString, &ok);
    EXPECT_EQ(result.type, TypeString);
    EXPECT_EQ(result.payload.bytes, QByteArray("2.5"));
    EXPECT_TRUE(ok);

    result = convertValue(TypedValue::fromByteArray("raw"), TypeString, &ok);
    EXPECT_EQ(result.type, TypeString);
    EXPECT_TRUE(ok);

    // A missing value is written as a question mark, and the integer tests above read that text
    // back as missing.
    result = convertValue(setMissingOfType(TypeInt), TypeString, &ok);
    EXPECT_EQ(result.payload.bytes, QByteArray("?"));
    EXPECT_TRUE(ok);
}

TEST(ValueConversionTest, ConvertValueOfMissingAndToStructuredTargets)
{
    bool ok = false;
    // Missing maps to missing even between unrelated types; for pairs that means no keys at all.
    TypedValue result = convertValue(setMissingOfType(TypeInt), TypeKeyValuePairs, &ok);
    EXPECT_EQ(result.type, TypeKeyValuePairs);
    EXPECT_TRUE(result.keyValuePairs().keys.isEmpty());
    EXPECT_TRUE(ok);

    result = convertValue(TypedValue(), TypeFloat, &ok);
    EXPECT_EQ(result.type, TypeFloat);
    EXPECT_EQ(result.payload.floatValue, missingFloat);
    EXPECT_TRUE(ok);

    // A present value that cannot become pairs gives an invalid value, not empty pairs. That keeps
    // it distinct from the missing case above by type as well as by flag.
    result = convertValue(TypedValue(5), TypeKeyValuePairs, &ok);
    EXPECT_EQ(result.type, TypeInvalid);
    EXPECT_FALSE(ok);

    result = convertValue(TypedValue(somePairs()), TypeKeyValuePairs, &ok);
    EXPECT_EQ(result.type, TypeKeyValuePairs);
    EXPECT_EQ(result.keyValuePairs().keys, QVector<QByteArray>{"k"});
    EXPECT_TRUE(ok);

    // Character is not a target that values can be converted to, so the result is invalid even for
    // a plain number.
    result = convertValue(TypedValue(5), TypeCharacter, &ok);
    EXPECT_EQ(result.type, TypeInvalid);
    EXPECT_FALSE(ok);
}

TEST(ValueConversionTest, ConvertValueToArrayTargets)
{
    bool ok = false;
    // Each element gets its own code and label. The repeated a is not merged with the first one,
    // so the codes are 0, 1, 2 and the label list has three entries.
    TypedValue result = convertValue(TypedValue(QVector<QByteArray>{"a", "b", "a"}), TypeCategoricalArray, &ok);
    EXPECT_EQ(result.type, TypeCategoricalArray);
    EXPECT_EQ(result.payload.categoricalArray.codes, (QVector<int>{0, 1, 2}));
    EXPECT_EQ(result.payload.categoricalArray.labels, (QVector<QByteArray>{"a", "b", "a"}));
    EXPECT_TRUE(ok);

    result = convertValue(TypedValue(QVector<float>{1.5f, -1.5f}), TypeIntArray, &ok);
    EXPECT_EQ(result.type, TypeIntArray);
    EXPECT_EQ(result.payload.intArray, (QVector<int>{2, -1}));
    EXPECT_TRUE(ok);

    // A scalar is not wrapped into an array here. The result has the array type but no elements,
    // and only ok separates it from a converted empty array.
    result = convertValue(TypedValue(7), TypeFloat64Array, &ok);
    EXPECT_EQ(result.type, TypeFloat64Array);
    EXPECT_TRUE(result.payload.float64Array.isEmpty());
    EXPECT_FALSE(ok);

    result = convertValue(TypedValue(QVector<int>{0, 1, 2}), TypeBoolArray, &ok);
    EXPECT_EQ(result.payload.boolArray, (QVector<char>{0, 1, 2}));
    EXPECT_TRUE(ok);
}

TEST(ValueConversionTest, ArrayConversionsRoundAndMapMissingElements)
{
    bool ok = false;
    // Halves go up for arrays too: 1.5 gives 2 and -1.5 gives -1.
    EXPECT_EQ(TypedValue(QVector<double>{1.5, -1.5, -inf}).toIntArray(&ok), (QVector<int>{2, -1, INT_MIN}));
    EXPECT_TRUE(ok);
    EXPECT_EQ(TypedValue(QVector<float>{-2.5f, missingFloat}).toIntArray(&ok), (QVector<int>{-2, INT_MIN}));
    EXPECT_EQ(TypedValue(QVector<QByteArray>{"12", "2.7", "?"}).toIntArray(&ok), (QVector<int>{12, INT_MIN, INT_MIN}));
    EXPECT_TRUE(ok); // text that is no number changes the element, not ok
    EXPECT_EQ(TypedValue(QVector<int>{1, INT_MIN}).toStringArray(&ok), (QVector<QByteArray>{"1", "?"}));
    EXPECT_EQ(TypedValue(QVector<char>{0, 1, 2}).toStringArray(&ok), (QVector<QByteArray>{"0", "1", "?"}));
    // The text is the short form of the float; widening 0.1f to double and printing all its digits
    // would give 0.100000001 and more.
    EXPECT_EQ(TypedValue(QVector<float>{0.1f}).toStringArray(&ok), QVector<QByteArray>{"0.1"});
    // Numbers are written with six significant digits, so 1234567 does not survive a round trip
    // through text.
    EXPECT_EQ(TypedValue(QVector<double>{1234567.0, -inf}).toStringArray(&ok), (QVector<QByteArray>{"1.23457e+06", "?"}));

    const QVector<float> floats = TypedValue(QVector<QByteArray>{"1.5", "x", "?"}).toFloatArray(&ok);
    EXPECT_EQ(floats, (QVector<float>{1.5f, missingFloat, missingFloat}));
    EXPECT_EQ(TypedValue(QVector<int>{3, INT_MIN}).toFloat64Array(&ok), (QVector<double>{3.0, -inf}));

    // The integer conversion returns the codes as they are, even 5, which has no label. The other
    // conversions read the labels: code 0 gives 2.5 as a number and missing as a Bool, code 1
    // gives missing as a number and 1 as a Bool. Code 5 is missing in each of those.
    const TypedValue categories(QVector<int>{0, INT_MIN, 1, 5}, QVector<QByteArray>{"2.5", "yes"});
    EXPECT_EQ(categories.toIntArray(&ok), (QVector<int>{0, INT_MIN, 1, 5}));
    EXPECT_EQ(categories.toFloat64Array(&ok), (QVector<double>{2.5, -inf, -inf, -inf}));
    EXPECT_EQ(categories.toBoolArray(&ok), (QVector<char>{2, 2, 1, 2}));
    EXPECT_EQ(categories.toStringArray(&ok), (QVector<QByteArray>{"2.5", "?", "yes", "?"}));

    // Same representation: the storage is shared, not copied.
    const QVector<int> ints{1, 2};
    EXPECT_TRUE(TypedValue(ints).toIntArray(&ok).isSharedWith(ints));

    EXPECT_TRUE(TypedValue(QVector<int>()).toFloatArray(&ok).isEmpty());
    EXPECT_TRUE(ok);
    // A missing scalar and the plain 7 below both give an empty array, but only the missing one
    // counts as a success.
    EXPECT_TRUE(setMissingOfType(TypeInt).toFloatArray(&ok).isEmpty());
    EXPECT_TRUE(ok);
    EXPECT_TRUE(TypedValue(7).toIntArray(&ok).isEmpty());
    EXPECT_FALSE(ok);
    EXPECT_TRUE(convertToStringArray(TypedValue(somePairs()), &ok).isEmpty());
    EXPECT_FALSE(ok);
}

TEST(ValueConversionTest, BoolRulesDifferBetweenArraysAndColumns)
{
    bool ok = false;
    EXPECT_EQ(TypedValue(QVector<int>{0, 1, 2}).toBoolArray(&ok), (QVector<char>{0, 1, 2}));
    EXPECT_TRUE(ok);
    // In a column any nonzero number is true, so 2 becomes 1. The array conversion above keeps 2,
    // which means missing.
    EXPECT_EQ(DataVector(QVector<int>{0, 1, 2}).toBoolVector(&ok), (QVector<char>{0, 1, 1}));
    EXPECT_TRUE(ok);
    // NaN is not zero and therefore counts as true in a column, while -inf is recognised as
    // missing before that rule applies. The array conversion turns NaN into missing instead.
    EXPECT_EQ(DataVector(QVector<double>{nan, -inf, 0.0}).toBoolVector(&ok), (QVector<char>{1, 2, 0}));
    EXPECT_EQ(TypedValue(QVector<double>{nan, 1.0}).toBoolArray(&ok), (QVector<char>{2, 1}));
}

TEST(ValueConversionTest, ColumnVectorsTruncate)
{
    bool ok = false;
    EXPECT_EQ(DataVector(QVector<double>{2.9, -2.9, -inf}).toIntVector(&ok), (QVector<int>{2, -2, INT_MIN}));
    EXPECT_TRUE(ok);
    EXPECT_EQ(DataVector(QVector<QByteArray>{"?", "2"}).toFloatVector(&ok), (QVector<float>{missingFloat, 2.0f}));
    // A Bool element of 2 is missing and must map to -inf; copying the stored number would give
    // 2.0.
    EXPECT_EQ(DataVector(QVector<char>{1, 2}).toFloat64Vector(&ok), (QVector<double>{1.0, -inf}));
    // Categorical columns convert by code, so code 0 gives 0.0 although its label is a. The array
    // conversion toFloat64Array parses the label instead.
    EXPECT_EQ(DataVector(QVector<int>{0, INT_MIN}, {"a"}).toFloatVector(&ok), (QVector<float>{0.0f, missingFloat}));
    EXPECT_TRUE(DataVector(QVector<double>()).toIntVector(&ok).isEmpty());
    EXPECT_TRUE(ok);
    // An Int64 column is not narrowed: the result is empty with ok false, whereas a single Int64
    // value converts by its low 32 bits.
    EXPECT_TRUE(DataVector(QVector<qint64>{1}).toIntVector(&ok).isEmpty());
    EXPECT_FALSE(ok);
    EXPECT_TRUE(DataVector(QVector<QVector<int>>{{1}}).toFloat64Vector(&ok).isEmpty());
    EXPECT_FALSE(ok);
}

TEST(ValueConversionTest, ElementConvertersTruncate)
{
    bool ok = false;
    // Truncation goes towards zero and gives -3, where toIntRounded would give -4.
    EXPECT_EQ(TypedValue(-3.7).asInt(&ok), -3);
    EXPECT_TRUE(ok);
    EXPECT_EQ(TypedValue(2.9f).asInt(&ok), 2);
    EXPECT_EQ(TypedValue::fromByteArray("1").asInt(&ok), INT_MIN);
    EXPECT_FALSE(ok);
    EXPECT_EQ(setMissingOfType(TypeInt).asDouble(&ok), -inf);
    EXPECT_TRUE(ok);
    EXPECT_EQ(TypedValue(QByteArray("x")).asDouble(&ok), -inf);
    EXPECT_FALSE(ok);
    EXPECT_EQ(TypedValue(QByteArray("?")).asInt(&ok), INT_MIN);
    EXPECT_TRUE(ok); // the missing String is no failure
    // The number is 2^32 + 1, and keeping its low 32 bits leaves 1. No range failure is reported,
    // unlike for a floating-point number that is too large.
    EXPECT_EQ(TypedValue(qint64(4294967297LL)).asInt(&ok), 1);
    EXPECT_EQ(setMissingOfType(TypeInt64).asFloat(&ok), missingFloat);
    // Each type has its own missing value, so this one is translated to -inf; widening the float
    // would turn it into an ordinary number.
    EXPECT_EQ(TypedValue(missingFloat).asDouble(&ok), -inf);
    // These follow the same rule as the columns: NaN and 5 count as true, and only the missing
    // -inf gives 2.
    EXPECT_EQ(TypedValue(nan).asBool(&ok), 1);
    EXPECT_EQ(TypedValue(-inf).asBool(&ok), 2);
    EXPECT_EQ(TypedValue(5).asBool(&ok), 1);
    EXPECT_EQ(TypedValue(QByteArray("no")).asBool(&ok), 0);
    EXPECT_TRUE(ok);
    EXPECT_EQ(TypedValue(QVector<int>{1}).asBool(&ok), 2);
    EXPECT_FALSE(ok);
}

TEST(ValueConversionTest, ListConverters)
{
    bool ok = false;
    EXPECT_EQ(valueToIntList(TypedValue(5), &ok), QVector<int>{5});
    EXPECT_TRUE(ok);
    EXPECT_EQ(valueToIntList(TypedValue(QVector<float>{2.7f, -2.7f}), &ok), (QVector<int>{2, -2}));
    EXPECT_TRUE(ok);
    // Failure gives one missing element, not an empty list, so a caller that ignores ok still
    // finds an element to read.
    EXPECT_EQ(valueToIntList(TypedValue::fromByteArray("5"), &ok), QVector<int>{INT_MIN});
    EXPECT_FALSE(ok);
    // Text that is not a Bool word becomes missing without clearing ok, the same result as for the
    // question mark.
    EXPECT_EQ(valueToBoolList(TypedValue(QVector<QByteArray>{"?", "yes", "x"}), &ok), (QVector<char>{2, 1, 2}));
    EXPECT_TRUE(ok);
    // The missing check comes before the nonzero rule: INT_MIN gives 2, while 7 gives 1.
    EXPECT_EQ(valueToBoolList(TypedValue(QVector<int>{INT_MIN, 0, 7}), &ok), (QVector<char>{2, 0, 1}));
    EXPECT_EQ(valueToDoubleList(TypedValue(QVector<QByteArray>{"1.5", "x"}), &ok), (QVector<double>{1.5, -inf}));
    EXPECT_TRUE(ok);
    EXPECT_EQ(valueToDoubleList(TypedValue(QVector<char>{2, 1}), &ok), (QVector<double>{-inf, 1.0}));
    // Categories are read by code again: code 3 gives 3.0 although the table holds one label.
    EXPECT_EQ(valueToFloatList(TypedValue(QVector<int>{INT_MIN, 3}, {"a"}), &ok), (QVector<float>{missingFloat, 3.0f}));
    EXPECT_EQ(valueToFloatList(TypedValue(QVector<double>{-inf, 0.25}), &ok), (QVector<float>{missingFloat, 0.25f}));
    EXPECT_TRUE(valueToIntList(TypedValue(QVector<int>()), &ok).isEmpty());
    EXPECT_TRUE(ok);

    const QVector<double> doubles{1.0};
    // Elements that already have the wanted type are not copied. The returned list shares its
    // storage with the source until one of them is modified.
    EXPECT_TRUE(valueToDoubleList(TypedValue(doubles), &ok).isSharedWith(doubles));
}

} // namespace
