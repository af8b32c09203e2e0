/*
 * Pins a value that pairs a type code with a payload, along with the helpers that build and
 * recognise missing values. The tests go from names and constructors through copying and
 * assignment to the sentinels of the types. Readers have to pick the payload member that matches
 * the type code. Copies share their Qt container buffers until one side writes, which the tests
 * observe by comparing constData pointers.
 */
#include "core/values/TypedValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(ValueTypeTest, DisplayNames)
{
    // The codes are written as plain numbers, so the table fixes the numbering as well as the
    // names. Codes without a type, such as 3, -1 and 601, give an empty name.
    const struct { int code; const char* name; } cases[] = {
        { 0, "Invalid Data" }, { 1, "Bool" }, { 2, "Int" }, { 4, "Int64" }, { 6, "Float64" },
        { 10, "String" }, { 12, "Byte Array" }, { 38, "Float" }, { 400, "Categorical" },
        { 401, "Key Value Pairs" }, { 500, "Int Array" }, { 501, "Float Array" },
        { 502, "Float64 Array" }, { 503, "Bool Array" }, { 504, "String Array" },
        { 505, "Categorical Array" }, { 506, "Array of Key Value Pairs" }, { 600, "Vector of Data" },
        { 800, "Character" }, { 3, "" }, { -1, "" }, { 601, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(typeName(c.code), QString::fromLatin1(c.name)) << c.code;
}

TEST(TypedValueTest, ConstructorsSetTypeAndShareContainers)
{
    EXPECT_EQ(TypedValue().type, TypeInvalid);
    // The C++ type of the argument picks the code, so a cast or a literal suffix matters: 1.5f is
    // a Float and 1.5 a Float64.
    EXPECT_EQ(TypedValue(5).type, TypeInt);
    EXPECT_EQ(TypedValue(qint64(5)).type, TypeInt64);
    EXPECT_EQ(TypedValue(1.5f).type, TypeFloat);
    EXPECT_EQ(TypedValue(1.5).type, TypeFloat64);
    EXPECT_EQ(TypedValue(true).payload.boolValue, 1);
    EXPECT_EQ(TypedValue(false).payload.boolValue, 0);
    // A QByteArray passed to the constructor becomes a String, so byte arrays need this named
    // function.
    EXPECT_EQ(TypedValue::fromByteArray(QByteArray("x")).type, TypeByteArray);
    EXPECT_EQ(TypedValue(3, QByteArray("c")).type, TypeCategorical);
    // A second argument with labels turns the int vector into category codes; without it the same
    // vector is a plain int array.
    EXPECT_EQ(TypedValue(QVector<int>{ 1 }, QVector<QByteArray>{ "a" }).type, TypeCategoricalArray);
    // The type follows from the vector's element type, so an empty vector still sets it.
    EXPECT_EQ(TypedValue(QVector<float>{}).type, TypeFloatArray);
    EXPECT_EQ(TypedValue(QVector<double>{}).type, TypeFloat64Array);
    EXPECT_EQ(TypedValue(QVector<char>{}).type, TypeBoolArray);
    EXPECT_EQ(TypedValue(QVector<int>{}).type, TypeIntArray);
    EXPECT_EQ(TypedValue(QVector<KeyValuePairs>{}).type, TypeKeyValuePairsArray);
    // A default column has no element type of its own, yet the value that wraps it is a valid
    // TypeDataVector.
    EXPECT_EQ(TypedValue(DataVector()).type, TypeDataVector);

    const QByteArray text("shared");
    const TypedValue s(text);
    EXPECT_EQ(s.type, TypeString);
    // Equal pointers show that the text was shared and not copied.
    EXPECT_EQ(s.payload.bytes.constData(), text.constData());

    const QVector<QByteArray> strings{ "a", "b" };
    const TypedValue sa(strings);
    EXPECT_EQ(sa.type, TypeStringArray);
    EXPECT_EQ(sa.payload.stringArray.constData(), strings.constData());

    const DataVector column(QVector<int>{ 1, 2, 3 });
    const TypedValue dv(column);
    // Two type codes are in play: the value says TypeDataVector, and the column inside says
    // TypeInt for its elements.
    EXPECT_EQ(dv.payload.dataVector.elementType, TypeInt);
    EXPECT_EQ(dv.payload.dataVector.constData(), column.constData());
}

TEST(TypedValueTest, CopyAssignAndDestroyEveryPayload)
{
    KeyValuePairs inner;
    inner.append("k", TypedValue(QByteArray("v")));
    // Holds one sample per payload kind, including the invalid value. A new kind needs a sample
    // here to be covered by the loops below.
    const QVector<TypedValue> samples{
        TypedValue(), TypedValue(7), TypedValue(qint64(1) << 40), TypedValue(2.5f), TypedValue(2.5),
        TypedValue(true), TypedValue(QByteArray("text")), TypedValue::fromByteArray(QByteArray("\x01\x02")),
        TypedValue(4, QByteArray("lab")), TypedValue(QVector<int>{ 1, 2 }),
        TypedValue(QVector<float>{ 1.f }), TypedValue(QVector<double>{ 2.0 }), TypedValue(QVector<char>{ 1, 2 }),
        TypedValue(QVector<QByteArray>{ "a" }), TypedValue(QVector<int>{ 0 }, QVector<QByteArray>{ "x" }),
        TypedValue(inner), TypedValue(QVector<KeyValuePairs>{ inner, inner }),
        TypedValue(DataVector(QVector<QByteArray>{ "p", "q" })),
    };
    for (const TypedValue& sample : samples) {
        TypedValue copy(sample);
        EXPECT_EQ(copy.type, sample.type);
        // Assignment over every other payload kind releases the old payload.
        for (const TypedValue& other : samples) {
            // The target is built anew for each pair so that it really starts with the other
            // payload. With 18 samples this makes 18 * 18 = 324 assignments, including those
            // between equal kinds.
            TypedValue target(other);
            target = sample;
            EXPECT_EQ(target.type, sample.type);
        }
        // Self-assignment must not release the payload before copying from it.
        copy = copy;
        EXPECT_EQ(copy.type, sample.type);
    }
    TypedValue s(QByteArray("abc"));
    TypedValue t(1);
    // The target held an int, so assignment has to switch the payload member before the text can
    // be shared.
    t = s;
    EXPECT_EQ(t.payload.bytes, QByteArray("abc"));
    EXPECT_EQ(t.payload.bytes.constData(), s.payload.bytes.constData());
}

TEST(TypedValueTest, AssignFromValueNestedInItself)
{
    KeyValuePairs pairs;
    pairs.append("a", TypedValue(QByteArray("nested")));
    TypedValue outer(pairs);
    // The source lives inside the target's payload.
    outer = outer.keyValuePairs().values[0];
    // Stops the test on a wrong type, since the next line reads the text member of the payload.
    ASSERT_EQ(outer.type, TypeString);
    EXPECT_EQ(outer.payload.bytes, QByteArray("nested"));
}

TEST(TypedValueTest, CopyOnWriteLeavesOtherCopiesAlone)
{
    TypedValue a(QVector<int>{ 1, 2, 3 });
    TypedValue b(a);
    // Writing through the non-const index operator detaches b's vector first; the checks below
    // read with at, which does not detach.
    b.payload.intArray[0] = 9;
    EXPECT_EQ(a.payload.intArray.at(0), 1);
    EXPECT_EQ(b.payload.intArray.at(0), 9);
}

TEST(MissingValuesTest, SentinelsPerType)
{
    EXPECT_EQ(missingText(), QByteArray("?"));
    // As a signed number this is -9223372036854775807. The qint64 minimum is one lower and stays
    // an ordinary value.
    EXPECT_EQ(missingInt64, qint64(Q_UINT64_C(0x8000000000000001)));
    EXPECT_NE(missingInt64, std::numeric_limits<qint64>::min());

    const TypedValue b = setMissingOfType(TypeBool);
    EXPECT_EQ(b.type, TypeBool);
    // A bool is stored in a char-sized state, where 0 and 1 are the real values and 2 means
    // missing.
    EXPECT_EQ(b.payload.boolValue, 2);
    EXPECT_EQ(setMissingOfType(TypeInt).payload.intValue, INT_MIN);
    EXPECT_EQ(setMissingOfType(TypeInt64).payload.int64Value, missingInt64);
    EXPECT_EQ(setMissingOfType(TypeFloat).payload.floatValue, -FLT_MAX);
    const double f64 = setMissingOfType(TypeFloat64).payload.float64Value;
    EXPECT_TRUE(std::isinf(f64) && f64 < 0);
    EXPECT_EQ(setMissingOfType(TypeString).payload.bytes, QByteArray("?"));
    const TypedValue c = setMissingOfType(TypeCategorical);
    // A missing categorical sets both halves, the code and the label. Either one alone is enough
    // for isMissing, as the edge cases show with code 3 and label "?", and with INT_MIN and label
    // "a".
    EXPECT_EQ(c.payload.categorical.code, INT_MIN);
    EXPECT_EQ(c.payload.categorical.label, QByteArray("?"));
    EXPECT_EQ(setMissingOfType(TypeDataVector).payload.dataVector.elementType, TypeInvalid);

    const int codes[] = { TypeBool, TypeInt, TypeInt64, TypeFloat64, TypeString, TypeByteArray, TypeFloat,
        TypeCategorical, TypeKeyValuePairs, TypeIntArray, TypeFloatArray, TypeFloat64Array, TypeBoolArray,
        TypeStringArray, TypeCategoricalArray, TypeKeyValuePairsArray, TypeDataVector };
    // Checks that building and recognising agree: what setMissingOfType makes for a type must keep
    // that type and satisfy isMissing. A changed sentinel has to change on both sides.
    for (int code : codes) {
        const TypedValue v = setMissingOfType(code);
        EXPECT_EQ(v.type, code);
        EXPECT_TRUE(isMissing(v)) << code;
    }
    // Codes without a missing form give an invalid value, and an invalid value does not itself
    // count as missing.
    for (int code : { int(TypeInvalid), int(TypeCharacter), 3, 800 }) {
        const TypedValue v = setMissingOfType(code);
        EXPECT_EQ(v.type, TypeInvalid) << code;
        EXPECT_FALSE(isMissing(v)) << code;
    }
}

TEST(MissingValuesTest, IsMissingEdgeCases)
{
    const float inf = std::numeric_limits<float>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    KeyValuePairs one;
    // The single entry is itself missing, which must not make the list missing.
    one.append("k", setMissingOfType(TypeInt));
    DataVector intColumnWithMissing(QVector<int>{ INT_MIN });

    // Float and double sentinels are not interchangeable: -FLT_MAX is missing as a float but
    // ordinary as a double, and minus infinity is the reverse. A string is missing when empty or
    // exactly "?", with the length compared too, so "?" followed by a NUL is a real value.
    // Containers go by being empty and not by what they hold: an int array of one INT_MIN is
    // present, while a categorical array with labels but no codes is missing.
    const struct { TypedValue value; bool missing; const char* what; } cases[] = {
        { TypedValue(-inf), false, "float -inf" },
        { TypedValue(-FLT_MAX), true, "float -FLT_MAX" },
        { TypedValue(std::numeric_limits<float>::quiet_NaN()), false, "float NaN" },
        { TypedValue(double(-FLT_MAX)), false, "double -FLT_MAX" },
        { TypedValue(nan), false, "double NaN" },
        { TypedValue(-std::numeric_limits<double>::infinity()), true, "double -inf" },
        { TypedValue(INT_MIN + 1), false, "int INT_MIN+1" },
        { TypedValue(std::numeric_limits<qint64>::min()), false, "int64 INT64_MIN" },
        { TypedValue(QByteArray()), true, "empty string" },
        { TypedValue(QByteArray("?")), true, "string ?" },
        { TypedValue(QByteArray("? ")), false, "string '? '" },
        { TypedValue(QByteArray("??")), false, "string ??" },
        { TypedValue(QByteArray("?\0", 2)), false, "string ? NUL" },
        { TypedValue(3, QByteArray()), false, "categorical 3 empty label" },
        { TypedValue(3, QByteArray("?")), true, "categorical 3 ?" },
        { TypedValue(INT_MIN, QByteArray("a")), true, "categorical INT_MIN" },
        { TypedValue(one), false, "pairs with one entry" },
        { TypedValue(QVector<int>(), QVector<QByteArray>{ "a" }), true, "categorical array without codes" },
        { TypedValue(DataVector(QVector<int>())), true, "empty int column" },
        { TypedValue(intColumnWithMissing), false, "int column of one missing" },
        { TypedValue(QVector<int>{ INT_MIN }), false, "int array of one missing" },
        { TypedValue::fromByteArray(QByteArray("?")), false, "byte array ?" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(isMissing(c.value), c.missing) << c.what;
}

TEST(TypedValueTest, CategoricalArrayTexts)
{
    // With two labels the valid codes are 0 and 1. Code 0 gives a, while INT_MIN, 2 and -1 fall
    // outside the range and give the missing text, so the result keeps one text per code.
    const TypedValue v(QVector<int>{ 0, INT_MIN, 2, -1 }, QVector<QByteArray>{ "a", "b" });
    EXPECT_EQ(categoricalArrayTexts(v), (QVector<QByteArray>{ "a", "?", "?", "?" }));
    // A value of another type yields an empty list instead of a missing text.
    EXPECT_TRUE(categoricalArrayTexts(TypedValue(1)).isEmpty());
}
