/*
 * Pins down how values and columns map to QVariant and back. The first tests go outwards through
 * valueToVariant, keyValuePairsToVariant and columnToVariant, and the later ones come back through
 * variantToValue. Many checks look at userType as well as the content, because QVariant converts
 * between numeric kinds and would hide a wrong one. The two directions are not mirror images:
 * missing markers, Float scalars and lists of 64-bit integers change or are refused on the way.
 */
#include "core/values/DataVector.h"
#include "core/values/KeyValuePairs.h"
#include "core/values/MissingValues.h"
#include "core/values/TypedValue.h"
#include "core/values/ValueVariant.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <cfloat>
#include <climits>
#include <limits>

namespace {

// Negated, this is the Float64 missing marker that a null Double variant has to produce.
const double inf = std::numeric_limits<double>::infinity();

// Passes entries on in list order and does not filter repeated keys, which the duplicate-key case
// below relies on.
KeyValuePairs pairsOf(std::initializer_list<std::pair<const char*, TypedValue>> entries)
{
    KeyValuePairs pairs;
    for (const auto& entry : entries)
        pairs.append(entry.first, entry.second);
    return pairs;
}

// A missing numeric or Bool scalar turns into an invalid variant, but inside an Int array the
// marker INT_MIN passes through as a plain Int. Missing String and Categorical values become the
// text "?" instead.
TEST(ValueVariantTest, MissingScalarsBecomeInvalidButMissingElementsPass)
{
    const TypedValue invalidOnes[] = {
        setMissingOfType(TypeBool), setMissingOfType(TypeInt), setMissingOfType(TypeInt64),
        setMissingOfType(TypeFloat64), setMissingOfType(TypeFloat), TypedValue(),
    };
    for (const TypedValue& value : invalidOnes)
        EXPECT_FALSE(valueToVariant(value).isValid()) << value.type;

    const QVariant ints = valueToVariant(TypedValue(QVector<int>{INT_MIN}));
    ASSERT_EQ(ints.userType(), int(QMetaType::QVariantList));
    // Has to stop the test on failure, since at(0) on an empty list is out of range.
    ASSERT_EQ(ints.toList().size(), 1);
    EXPECT_EQ(ints.toList().at(0).userType(), int(QMetaType::Int));
    EXPECT_EQ(ints.toList().at(0).toInt(), -2147483648);

    EXPECT_EQ(valueToVariant(setMissingOfType(TypeString)), QVariant(QStringLiteral("?")));
    EXPECT_EQ(valueToVariant(setMissingOfType(TypeCategorical)), QVariant(QStringLiteral("?")));
    // Only the exact marker -FLT_MAX counts as missing, so half of it is still a number. It also
    // arrives as a Double, like other Float scalars.
    EXPECT_EQ(valueToVariant(TypedValue(-FLT_MAX / 2)).userType(), int(QMetaType::Double));
}

TEST(ValueVariantTest, ScalarsAndArraysKeepTheirKinds)
{
    // 1.5 has an exact binary form, so widening Float to Double leaves it equal. A Float scalar is
    // widened, whereas Float elements below keep their own kind, marker included.
    const QVariant half = valueToVariant(TypedValue(1.5f));
    EXPECT_EQ(half.userType(), int(QMetaType::Double));
    EXPECT_EQ(half.toDouble(), 1.5);

    const QVariantList floats = valueToVariant(TypedValue(QVector<float>{1.5f, -FLT_MAX})).toList();
    ASSERT_EQ(floats.size(), 2);
    EXPECT_EQ(floats.at(0).userType(), int(QMetaType::Float));
    EXPECT_EQ(floats.at(0).toFloat(), 1.5f);
    EXPECT_EQ(floats.at(1).toFloat(), -FLT_MAX);

    const QVariantList bools = valueToVariant(TypedValue(QVector<char>{1, 2, 0})).toList();
    ASSERT_EQ(bools.size(), 3);
    EXPECT_EQ(bools.at(0), QVariant(true));
    // Bool code 2 is the one element marker here that becomes an invalid entry. The list still has
    // three entries, so positions are kept.
    EXPECT_FALSE(bools.at(1).isValid());
    EXPECT_EQ(bools.at(2), QVariant(false));

    const QVariantList categories =
        valueToVariant(TypedValue(QVector<int>{1, INT_MIN, 2}, QVector<QByteArray>{"a", "b"})).toList();
    EXPECT_EQ(categories, (QVariantList{QStringLiteral("b"), QStringLiteral("?"), QStringLiteral("?")}));

    // The shift needs a 64-bit operand, because 1 << 40 does not fit in an int.
    EXPECT_EQ(valueToVariant(TypedValue(qint64(1) << 40)), QVariant(qlonglong(1) << 40));
    // Strings are decoded as UTF-8, so the two bytes c3 a9 become the single character U+00E9.
    // Byte arrays stay raw, which lets 0xff, never valid in UTF-8, survive.
    EXPECT_EQ(valueToVariant(TypedValue(QByteArray("\xc3\xa9"))), QVariant(QString(QChar(0xe9))));
    EXPECT_EQ(valueToVariant(TypedValue::fromByteArray("\xff")), QVariant(QByteArray("\xff")));
    EXPECT_EQ(valueToVariant(TypedValue(4, QByteArray("lab"))), QVariant(QStringLiteral("lab")));
}

// QVariantMap sorts by key, so the order of the pairs is lost: b, a comes out as a, b. For a
// repeated key the last value wins, here 2.
TEST(ValueVariantTest, KeyValuePairsBecomeAMapInKeyOrder)
{
    const QVariant map = keyValuePairsToVariant(pairsOf({{"b", TypedValue(1)}, {"a", TypedValue(2)}}));
    ASSERT_EQ(map.userType(), int(QMetaType::QVariantMap));
    EXPECT_EQ(map.toMap(), (QVariantMap{{"a", 2}, {"b", 1}}));
    EXPECT_EQ(map.toMap().firstKey(), QStringLiteral("a"));

    const QVariant twice = keyValuePairsToVariant(pairsOf({{"k", TypedValue(1)}, {"k", TypedValue(2)}}));
    EXPECT_EQ(twice.toMap(), (QVariantMap{{"k", 2}}));

    const KeyValuePairs inner = pairsOf({{"x", TypedValue(QByteArray("y"))}});
    const QVariant array = valueToVariant(TypedValue(QVector<KeyValuePairs>{inner, inner}));
    EXPECT_EQ(array.toList(), (QVariantList{QVariantMap{{"x", "y"}}, QVariantMap{{"x", "y"}}}));
}

TEST(ValueVariantTest, ColumnsBecomeLists)
{
    // A character column becomes one byte array, not a list of characters.
    EXPECT_EQ(columnToVariant(DataVector(QByteArray("xy"))), QVariant(QByteArray("xy")));
    // A column without storage gives the integer 0, not an invalid variant, so isValid() can't be
    // used to detect it.
    const QVariant invalid = columnToVariant(DataVector());
    EXPECT_EQ(invalid.userType(), int(QMetaType::Int));
    EXPECT_EQ(invalid.toInt(), 0);

    EXPECT_EQ(columnToVariant(DataVector(QVector<int>{3, INT_MIN})).toList(), (QVariantList{3, INT_MIN}));
    EXPECT_EQ(columnToVariant(DataVector(QVector<qint64>{5})).toList().at(0).userType(), int(QMetaType::LongLong));
    EXPECT_EQ(columnToVariant(DataVector(QVector<float>{2.5f})).toList().at(0).userType(), int(QMetaType::Float));
    const QVariantList bools = columnToVariant(DataVector(QVector<char>{2, 1})).toList();
    EXPECT_FALSE(bools.at(0).isValid());
    EXPECT_EQ(bools.at(1), QVariant(true));
    // Code 1 picks "b" and code 0 picks "a", while INT_MIN becomes "?" and not a number as in the
    // unlabelled Int column above.
    EXPECT_EQ(columnToVariant(DataVector(QVector<int>{1, INT_MIN, 0}, {"a", "b"})).toList(),
              (QVariantList{QStringLiteral("b"), QStringLiteral("?"), QStringLiteral("a")}));

    // Array columns nest one list per element; categorical elements use the
    // column's labels.
    const QVariantList nested =
        columnToVariant(DataVector(QVector<QVector<int>>{{0, 1}, {INT_MIN}}, {"p", "q"})).toList();
    EXPECT_EQ(nested, (QVariantList{QVariantList{QStringLiteral("p"), QStringLiteral("q")},
                                    QVariantList{QStringLiteral("?")}}));
    const QVariantList nestedFloats = columnToVariant(DataVector(QVector<QVector<float>>{{1.0f}, {}})).toList();
    ASSERT_EQ(nestedFloats.size(), 2);
    EXPECT_EQ(nestedFloats.at(0).toList().at(0).userType(), int(QMetaType::Float));
    // An empty inner array keeps its place as an empty list, so outer indexes still match the
    // rows.
    EXPECT_TRUE(nestedFloats.at(1).toList().isEmpty());

    const QVariant value = valueToVariant(TypedValue(DataVector(QVector<QByteArray>{"a"})));
    EXPECT_EQ(value.toList(), QVariantList{QStringLiteral("a")});
}

// The variant's own type selects the value type. Null variants that carry a type become that
// type's missing marker, and types with no counterpart, such as uint or QStringList, become
// invalid.
TEST(ValueVariantTest, VariantsBecomeValues)
{
    // A character is stored as a Bool holding its code, 65 for 'A', and is not reduced to 1.
    // U+263A has no one-byte Latin-1 form and gives 0.
    const TypedValue a = variantToValue(QVariant(QChar('A')));
    EXPECT_EQ(a.type, TypeBool);
    EXPECT_EQ(a.payload.boolValue, 65);
    EXPECT_EQ(variantToValue(QVariant(QChar(0x263a))).payload.boolValue, 0);

    // A null byte array is a missing String, while one with content keeps the ByteArray type.
    const TypedValue nullBytes = variantToValue(QVariant(QByteArray()));
    EXPECT_EQ(nullBytes.type, TypeString);
    EXPECT_EQ(nullBytes.payload.bytes, QByteArray("?"));
    const TypedValue bytes = variantToValue(QVariant(QByteArray("ab")));
    EXPECT_EQ(bytes.type, TypeByteArray);
    EXPECT_EQ(bytes.payload.bytes, QByteArray("ab"));
    const TypedValue text = variantToValue(QVariant(QString(QChar(0xe9))));
    EXPECT_EQ(text.type, TypeString);
    EXPECT_EQ(text.payload.bytes, QByteArray("\xc3\xa9"));

    EXPECT_EQ(variantToValue(QVariant(QVariant::Int)).payload.intValue, INT_MIN);
    EXPECT_EQ(variantToValue(QVariant(QVariant::Double)).payload.float64Value, -inf);
    EXPECT_EQ(variantToValue(QVariant(qulonglong(7))).type, TypeInt64);
    EXPECT_EQ(variantToValue(QVariant(2.5f)).type, TypeFloat);
    EXPECT_EQ(variantToValue(QVariant(true)).payload.boolValue, 1);
    EXPECT_EQ(variantToValue(QVariant(uint(3))).type, TypeInvalid);
    EXPECT_EQ(variantToValue(QVariant()).type, TypeInvalid);
    EXPECT_EQ(variantToValue(QVariant(QStringList{"x"})).type, TypeInvalid);
}

// The first element fixes the array type and later ones are converted to it. With 1 in front, "7"
// is parsed to 7 and 2.9 is cut to 2, not rounded.
TEST(ValueVariantTest, ListsTakeTheirTypeFromTheFirstElement)
{
    const TypedValue ints = variantToValue(QVariantList{1, QStringLiteral("7"), 2.9});
    EXPECT_EQ(ints.type, TypeIntArray);
    EXPECT_EQ(ints.payload.intArray, (QVector<int>{1, 7, 2}));

    const TypedValue doubles = variantToValue(QVariantList{2.5, 1});
    EXPECT_EQ(doubles.type, TypeFloat64Array);
    EXPECT_EQ(doubles.payload.float64Array, (QVector<double>{2.5, 1.0}));

    // Text that is no number becomes the Float missing marker, not 0.
    const TypedValue floats = variantToValue(QVariantList{QVariant(0.5f), QStringLiteral("x")});
    EXPECT_EQ(floats.type, TypeFloatArray);
    EXPECT_EQ(floats.payload.floatArray, (QVector<float>{0.5f, -FLT_MAX}));

    // The null Bool becomes the missing code 2, and the character keeps its code 65 as it does for
    // a scalar.
    const TypedValue bools = variantToValue(QVariantList{true, QVariant(QVariant::Bool), QChar('A'), 0});
    EXPECT_EQ(bools.type, TypeBoolArray);
    EXPECT_EQ(bools.payload.boolArray, (QVector<char>{1, 2, 65, 0}));

    const TypedValue texts = variantToValue(QVariantList{QByteArray("a"), QStringLiteral("b"), QString()});
    EXPECT_EQ(texts.type, TypeStringArray);
    EXPECT_EQ(texts.payload.stringArray, (QVector<QByteArray>{"a", "b", "?"}));

    // Later elements that are no text give their text form.
    const TypedValue mixed = variantToValue(QVariantList{QStringLiteral("a"), 5, QVariant()});
    EXPECT_EQ(mixed.type, TypeStringArray);
    EXPECT_EQ(mixed.payload.stringArray, (QVector<QByteArray>{"a", "5", "?"}));

    // Without a first element there is nothing to choose by, and the result is an empty String
    // array.
    const TypedValue empty = variantToValue(QVariantList());
    EXPECT_EQ(empty.type, TypeStringArray);
    EXPECT_TRUE(empty.payload.stringArray.isEmpty());

    EXPECT_EQ(variantToValue(QVariantList{QVariantMap()}).type, TypeInvalid);
    // A list of 64-bit integers is refused although a lone qulonglong converts, so an Int64 column
    // turned into a list does not come back as an array.
    EXPECT_EQ(variantToValue(QVariantList{qlonglong(1)}).type, TypeInvalid);
    EXPECT_EQ(variantToValue(QVariantList{QVariantList{1}}).type, TypeInvalid);
}

TEST(ValueVariantTest, MapsBecomeKeyValuePairs)
{
    QVariantMap map;
    map.insert(QStringLiteral("k"), QStringList{"x"});
    // Inserted after k but sorted before it, so the nested map is entry 0 below.
    map.insert(QStringLiteral("a"), QVariantMap{{"n", 3}});
    const TypedValue value = variantToValue(map);
    ASSERT_EQ(value.type, TypeKeyValuePairs);
    // This reference points into value, which must stay alive while pairs is used.
    const KeyValuePairs& pairs = value.keyValuePairs();
    EXPECT_EQ(pairs.keys, (QVector<QByteArray>{"a", "k"}));
    ASSERT_EQ(pairs.values.size(), 2);
    EXPECT_EQ(pairs.values.at(0).type, TypeKeyValuePairs);
    EXPECT_EQ(pairs.values.at(0).keyValuePairs().values.at(0).payload.intValue, 3);
    // The string list has no value form, yet its entry stays as an invalid value, so keys and
    // values still line up by index.
    EXPECT_EQ(pairs.values.at(1).type, TypeInvalid);

    // And back: the tree survives the round trip.
    EXPECT_EQ(valueToVariant(variantToValue(QVariantMap{{"n", 3}, {"s", "t"}})),
              QVariant(QVariantMap{{"n", 3}, {"s", "t"}}));
}

} // namespace
