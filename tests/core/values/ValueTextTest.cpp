/*
 * Pins down the exact text that values and columns turn into: digits, separators, missing markers,
 * brackets and percent-encoding. The rows of the two writing tables go through a device writer and
 * a function returning bytes, so both paths must give identical text. Other tests cover the list
 * forms, the sharing of stored buffers, the building of columns from values, and independence from
 * the C locale. Scalars, array elements and column elements differ on purpose in places such as
 * digit count, so a formatter change has to be checked against all three.
 */
#include "core/values/ValueText.h"
#include "tests/support/PeerRequirement.h"
#include "tests/support/ScopedLocale.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <cfloat>
#include <climits>
#include <limits>

namespace {

const double inf64 = std::numeric_limits<double>::infinity();
// Positive infinity and NaN print as numbers. Negative infinity is the missing marker in Float64
// arrays and columns, which is why the tables negate inf64 there.
const double nan64 = std::numeric_limits<double>::quiet_NaN();

// Runs the device path and hands back what was written. A null missing pointer is passed on
// unchanged, so the writer's own default gets tested rather than a "?" supplied here.
QByteArray written(const TypedValue& value, const QByteArray& separator, const QByteArray* missing)
{
    QByteArray bytes;
    // The buffer writes straight into bytes, which therefore has to be declared first and outlive
    // it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    writeValueText(value, &buffer, separator, missing);
    return bytes;
}

// Appends in list order, and the expected texts depend on that order: n before s gives "n: 3,s:
// q".
KeyValuePairs pairs(std::initializer_list<std::pair<const char*, TypedValue>> entries)
{
    KeyValuePairs p;
    for (const auto& e : entries)
        p.append(QByteArray(e.first), e.second);
    return p;
}

struct TextCase {
    const char* name;
    TypedValue value;
    QByteArray separator;
    const char* missing; // null: the default "?"
    // Holds a length, unlike a const char*, so an expected text can contain a NUL byte and still
    // be compared in full.
    QByteArray text;
};

// Covers one value per row, with the edge cases of each type beside its plain form. A scalar
// Float64 has up to 15 significant digits (0.333333333333333), while a Float and the elements of
// floating-point arrays have six, so 1234567.0f becomes 1.23457e+06.
TEST(ValueText, WritesEachType)
{
    // In the Bool Array row the codes 0, 2, 1, 5 with an empty separator give F, NA, T, T, hence
    // "FNATT": 2 is missing and other nonzero codes count as true. In the String Array row a
    // stored "?" is replaced by the missing text, but an empty string stays empty. Categorical
    // codes beyond the labels, such as 5 with two labels, are written as missing. Pairs keep ","
    // and "?" inside them whatever the caller passes, so "v: 1,?" appears even with ";" and "NA".
    const TextCase cases[] = {
        {"Bool true", TypedValue(true), ",", "NA", "True"},
        {"Bool false", TypedValue(false), ",", "NA", "False"},
        {"Bool missing", setMissingOfType(TypeBool), ",", "NA", "NA"},
        {"Int", TypedValue(-42), ",", nullptr, "-42"},
        {"Int missing", TypedValue(INT_MIN), ",", nullptr, "?"},
        {"Int64", TypedValue(qint64(1) << 40), ",", nullptr, "1099511627776"},
        {"Int64 lowest is not missing", TypedValue(std::numeric_limits<qint64>::min()), ",", nullptr,
         "-9223372036854775808"},
        {"Int64 missing", setMissingOfType(TypeInt64), ",", "NA", "NA"},
        {"Float64 0.1", TypedValue(0.1), ",", nullptr, "0.1"},
        {"Float64 1/3", TypedValue(1.0 / 3.0), ",", nullptr, "0.333333333333333"},
        {"Float64 large", TypedValue(1e300), ",", nullptr, "1e+300"},
        {"Float64 NaN", TypedValue(nan64), ",", nullptr, "nan"},
        {"Float64 infinity", TypedValue(inf64), ",", nullptr, "inf"},
        {"Float 0.1", TypedValue(0.1f), ",", nullptr, "0.1"},
        {"Float 1/3 widened", TypedValue(1.0f / 3.0f), ",", nullptr, "0.333333"},
        {"Float -inf is a number", TypedValue(-std::numeric_limits<float>::infinity()), ",", nullptr, "-inf"},
        {"String", TypedValue(QByteArray("a,b")), ",", nullptr, "a,b"},
        {"String with NUL keeps all bytes", TypedValue(QByteArray("a\0b", 3)), ",", nullptr, QByteArray("a\0b", 3)},
        {"Byte Array percent-encoded", TypedValue::fromByteArray(QByteArray("a% \n\xFF/", 6)), ",", nullptr, "a%25 %0A%FF/"},
        {"Byte Array printable ASCII passes",
         TypedValue::fromByteArray(" !\"#$&'()*+,-./09:;<=>?@AZ[\\]^_`az{|}~"), ",", nullptr,
         " !\"#$&'()*+,-./09:;<=>?@AZ[\\]^_`az{|}~"},
        {"Byte Array control and high bytes", TypedValue::fromByteArray(QByteArray("\0\x1F\x7F\x80", 4)), ",", nullptr,
         "%00%1F%7F%80"},
        {"Categorical", TypedValue(3, QByteArray("lbl")), ",", nullptr, "lbl"},
        {"Categorical missing", TypedValue(INT_MIN, QByteArray("x")), ",", "NA", "NA"},
        {"Key Value Pairs", TypedValue(pairs({{"n", TypedValue(3)}, {"s", TypedValue(QByteArray("q"))}})), ";", nullptr,
         "n: 3,s: q"},
        {"Key Value Pairs nested values use ',' and '?'",
         TypedValue(pairs({{"v", TypedValue(QVector<int>{1, INT_MIN})}})), ";", "NA", "v: 1,?"},
        {"Key Value Pairs empty is missing", TypedValue(KeyValuePairs()), ",", "NA", "NA"},
        {"Int Array", TypedValue(QVector<int>{1, INT_MIN, 3}), ",", nullptr, "1,?,3"},
        {"Float Array", TypedValue(QVector<float>{0.1f, -FLT_MAX, 1234567.0f}), ";", nullptr, "0.1;?;1.23457e+06"},
        {"Float64 Array", TypedValue(QVector<double>{0.1, -inf64}), ";", nullptr, "0.1;?"},
        {"Bool Array", TypedValue(QVector<char>{0, 2, 1, 5}), "", "NA", "FNATT"},
        {"String Array", TypedValue(QVector<QByteArray>{"x", "", "?"}), "|", "NA", "x||NA"},
        {"String Array elements end at NUL", TypedValue(QVector<QByteArray>{QByteArray("a\0b", 3), "c"}), ",", nullptr, "a,c"},
        {"Categorical Array", TypedValue(QVector<int>{1, INT_MIN, 5}, QVector<QByteArray>{"a", "b"}), ",", nullptr, "b,?,?"},
        {"empty array is missing", TypedValue(QVector<int>{}), ",", "NA", "NA"},
        {"Key Value Pairs Array",
         TypedValue(QVector<KeyValuePairs>{pairs({{"a", TypedValue(1)}}), pairs({{"b", TypedValue(2)}})}), " | ", nullptr,
         "a: 1 | b: 2"},
        {"Vector of Data", TypedValue(DataVector(QVector<int>{1, INT_MIN})), ";", "NA", "1;NA"},
        {"Invalid", TypedValue(), ",", nullptr, ""},
    };
    for (const TextCase& c : cases) {
        // The rows share the same assertions, so the trace is what names the failing one.
        SCOPED_TRACE(c.name);
        // Spells out the default for valueToText, which gets the bytes themselves, while the
        // writer below gets a null pointer for the same row. Both must end in the same text.
        const QByteArray missingBytes = c.missing ? QByteArray(c.missing) : QByteArray("?");
        EXPECT_EQ(written(c.value, c.separator, c.missing ? &missingBytes : nullptr), c.text);
        EXPECT_EQ(valueToText(c.value, c.separator, missingBytes), c.text);
    }
}

// displayText differs from valueToText for strings: an empty string comes back empty with ok set,
// where valueToText gives the missing text. Other types read as they do with "," and "?".
TEST(ValueText, DisplayTextKeepsStringsAsStored)
{
    // Braces are needed here, since parentheses around QByteArray() would declare a function
    // instead of a variable.
    const TypedValue empty{QByteArray()};
    bool ok = false;
    EXPECT_EQ(empty.displayText(&ok), QByteArray());
    EXPECT_TRUE(ok);
    EXPECT_EQ(valueToText(empty, ",", "?"), QByteArray("?"));
    EXPECT_EQ(TypedValue(QByteArray("?")).displayText(), QByteArray("?"));
    EXPECT_EQ(TypedValue(QVector<int>{1, INT_MIN}).displayText(), QByteArray("1,?"));
    EXPECT_EQ(setMissingOfType(TypeFloat64).displayText(), QByteArray("?"));
}

// Compares addresses, not contents. Strings and string arrays must be returned as shared Qt
// buffers, so a conversion that builds an equal copy fails here.
TEST(ValueText, SharesStoredTexts)
{
    const QByteArray text("shared");
    const TypedValue value(text);
    EXPECT_EQ(valueToText(value, ",", "?").constData(), text.constData());
    const QVector<QByteArray> strings{"a", "b"};
    EXPECT_EQ(valueToStringList(TypedValue(strings)).constData(), strings.constData());
}

TEST(ValueText, KeyValuePairsText)
{
    EXPECT_EQ(keyValuePairsText(pairs({{"n", TypedValue(3)}, {"s", TypedValue(QByteArray("q"))}})), QByteArray("n: 3,s: q"));
    // Empty pairs give empty text here, whereas valueToText reports the same pairs as missing.
    EXPECT_EQ(keyValuePairsText(KeyValuePairs()), QByteArray());
    const KeyValuePairs p = pairs({{"a", setMissingOfType(TypeInt)}, {"b", TypedValue(QVector<double>{0.5, 2})}});
    EXPECT_EQ(valueListElementText(p, 0), QByteArray("?"));
    EXPECT_EQ(valueListElementText(p, 1), QByteArray("0.5,2"));
    // The index equals the size, one past the last entry, and must yield empty bytes instead of
    // failing.
    EXPECT_EQ(valueListElementText(p, 2), QByteArray());
}

struct ListCase {
    const char* name;
    TypedValue value;
    QVector<QByteArray> texts;
};

// Scalars give a list of one text and arrays one text per element, always with "?" for missing. An
// invalid value still gives one entry, an empty one. Float64 elements keep six digits here too.
TEST(ValueText, ValueToStringList)
{
    const ListCase cases[] = {
        {"Int", TypedValue(7), {"7"}},
        {"Invalid", TypedValue(), {""}},
        {"missing Int", TypedValue(INT_MIN), {"?"}},
        {"Int Array", TypedValue(QVector<int>{1, INT_MIN}), {"1", "?"}},
        {"Float Array", TypedValue(QVector<float>{0.25f, -FLT_MAX}), {"0.25", "?"}},
        {"Float64 Array", TypedValue(QVector<double>{1234567.0, -inf64}), {"1.23457e+06", "?"}},
        {"Bool Array", TypedValue(QVector<char>{0, 2, 1}), {"F", "?", "T"}},
        {"String Array unchanged", TypedValue(QVector<QByteArray>{"x", "", "?"}), {"x", "", "?"}},
        {"Categorical Array", TypedValue(QVector<int>{1, INT_MIN, 2}, QVector<QByteArray>{"a", "b"}), {"b", "?", "?"}},
        {"Key Value Pairs Array", TypedValue(QVector<KeyValuePairs>{pairs({{"k", TypedValue(1)}})}), {"k: 1"}},
        {"Vector of Data", TypedValue(DataVector(QVector<char>{1, 0})), {"T", "F"}},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(valueToStringList(c.value), c.texts);
    }
}

struct ColumnCase {
    const char* name;
    DataVector column;
    QByteArray separator;
    // Null selects the default "?", through the pointer parameter of both functions under test.
    const char* missing;
    QByteArray text;
};

// Plain elements are joined without brackets, while array elements are each wrapped in them. The
// one separator serves both levels: {1, INT_MIN} and {3} with ";" and "NA" become "[1;NA];[3]".
TEST(ColumnText, WritesEachElementType)
{
    // The Int64 marker is the lowest value plus one, -9223372036854775807, so the true lowest
    // value stays an ordinary number. Negative categorical codes count as missing just like those
    // past the labels. Characters are run together without the separator, and "%" and bytes above
    // ASCII are percent-encoded. An empty column gives empty text, unlike an empty array value,
    // which is missing.
    const ColumnCase cases[] = {
        {"Int default missing", DataVector(QVector<int>{1, INT_MIN, 3}), ",", nullptr, "1,?,3"},
        {"Int missing text NA", DataVector(QVector<int>{1, INT_MIN, 3}), ",", "NA", "1,NA,3"},
        {"Int64", DataVector(QVector<qint64>{-5, Q_INT64_C(-9223372036854775807)}), ",", nullptr, "-5,?"},
        {"Float64 six digits", DataVector(QVector<double>{0.1, 1234567.0}), ",", nullptr, "0.1,1.23457e+06"},
        {"Float64 missing", DataVector(QVector<double>{-inf64, 2.5}), ";", nullptr, "?;2.5"},
        {"Float widened", DataVector(QVector<float>{0.1f, -FLT_MAX}), ",", nullptr, "0.1,?"},
        {"Bool", DataVector(QVector<char>{0, 1, 2}), ",", nullptr, "F,T,?"},
        {"String", DataVector(QVector<QByteArray>{"", "a", "?"}), ",", nullptr, ",a,?"},
        {"String elements end at NUL", DataVector(QVector<QByteArray>{QByteArray("a\0b", 3), "c"}), ",", nullptr, "a,c"},
        {"Categorical", DataVector(QVector<int>{1, INT_MIN}, QVector<QByteArray>{"x", "y"}), ",", nullptr, "y,?"},
        {"Categorical unknown code", DataVector(QVector<int>{2, -1, 0}, QVector<QByteArray>{"x"}), ",", "NA", "NA,NA,x"},
        {"Int Array", DataVector(QVector<QVector<int>>{{1, 2}, {}}), ",", nullptr, "[1,2],[]"},
        {"Int Array inner missing", DataVector(QVector<QVector<int>>{{1, INT_MIN}, {3}}), ";", "NA", "[1;NA];[3]"},
        {"Float64 Array", DataVector(QVector<QVector<double>>{{0.5, -inf64}}), ",", nullptr, "[0.5,?]"},
        {"Bool Array", DataVector(QVector<QVector<char>>{{0, 2}}), ",", nullptr, "[F,?]"},
        {"String Array", DataVector(QVector<QVector<QByteArray>>{{"a", "?"}, {"b"}}), "|", nullptr, "[a|?]|[b]"},
        {"Categorical Array", DataVector(QVector<QVector<int>>{{0, INT_MIN}, {1}}, QVector<QByteArray>{"x", "y"}), ",",
         nullptr, "[x,?],[y]"},
        {"Character", DataVector(QByteArray("a b%\xC3\xA9")), ",", nullptr, "a b%25%C3%A9"},
        {"empty column", DataVector(QVector<int>{}), ",", nullptr, ""},
        {"no storage", DataVector(), ",", nullptr, ""},
    };
    for (const ColumnCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray missingBytes = c.missing ? QByteArray(c.missing) : QByteArray("?");
        const QByteArray* missing = c.missing ? &missingBytes : nullptr;
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        writeColumnText(c.column, &buffer, c.separator, missing);
        EXPECT_EQ(bytes, c.text);
        // Calls the overload taking the missing text as bytes; the next check passes a pointer
        // that may be null. Both have to match what the device received.
        EXPECT_EQ(columnText(c.column, c.separator, missingBytes), c.text);
        EXPECT_EQ(columnText(c.column, c.separator, missing), c.text);
    }
}

struct ColumnListCase {
    const char* name;
    DataVector column;
    QVector<QByteArray> texts;
};

// Characters become one entry each and are not encoded, so "%" stays "%", although columnText
// writes it as "%25". A column without storage gives an empty list, where an invalid value gives
// one empty text.
TEST(ColumnText, ColumnToStringList)
{
    const ColumnListCase cases[] = {
        {"Bool", DataVector(QVector<char>{0, 2, 1}), {"F", "?", "T"}},
        {"Int", DataVector(QVector<int>{4, INT_MIN}), {"4", "?"}},
        {"Int64", DataVector(QVector<qint64>{Q_INT64_C(-9223372036854775807), 9}), {"?", "9"}},
        {"Float64", DataVector(QVector<double>{1234567.0, -inf64}), {"1.23457e+06", "?"}},
        {"Float", DataVector(QVector<float>{0.1f, -FLT_MAX}), {"0.1", "?"}},
        {"String as stored", DataVector(QVector<QByteArray>{"?", ""}), {"?", ""}},
        {"Categorical", DataVector(QVector<int>{0, INT_MIN, 5}, QVector<QByteArray>{"x"}), {"x", "?", "?"}},
        {"Int Array", DataVector(QVector<QVector<int>>{{1, 2}, {}}), {"[1,2]", "[]"}},
        {"Int Array inner missing", DataVector(QVector<QVector<int>>{{1, INT_MIN, 3}}), {"[1,?,3]"}},
        {"Categorical Array", DataVector(QVector<QVector<int>>{{1, 0}}, QVector<QByteArray>{"x", "y"}), {"[y,x]"}},
        {"Character", DataVector(QByteArray("a%")), {"a", "%"}},
        {"no storage", DataVector(), {}},
    };
    for (const ColumnListCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(columnToStringList(c.column), c.texts);
    }
}

TEST(ColumnText, CategoryTexts)
{
    // Only code 0 has a label. INT_MIN, 5 and -2 each fall outside the labels and give "?", so the
    // result keeps one entry per row.
    const DataVector column(QVector<int>{0, INT_MIN, 5, -2}, QVector<QByteArray>{"x"});
    EXPECT_EQ(categoryTexts(column), (QVector<QByteArray>{"x", "?", "?", "?"}));
    // With no labels at all the result is empty, not a list of "?", so callers can't assume it is
    // as long as the column.
    EXPECT_EQ(categoryTexts(DataVector(QVector<int>{1})), QVector<QByteArray>());
}

TEST(ColumnText, ColumnFromValue)
{
    const QVector<int> ints{1, 2};
    // Braces again avoid a function declaration, because TypedValue(ints) in parentheses could be
    // read as a parameter named ints.
    const DataVector fromInts{TypedValue(ints)};
    EXPECT_EQ(fromInts.elementType, int(TypeInt));
    // Equal addresses show that the column shares the array's storage instead of copying the
    // elements.
    EXPECT_EQ(fromInts.elements.ints.constData(), ints.constData());

    const DataVector fromBytes{TypedValue::fromByteArray("xy")};
    EXPECT_EQ(fromBytes.elementType, int(TypeCharacter));
    EXPECT_EQ(fromBytes.size(), 2);

    const DataVector fromCategories{TypedValue(QVector<int>{1}, QVector<QByteArray>{"a", "b"})};
    EXPECT_EQ(fromCategories.elementType, int(TypeCategorical));
    EXPECT_EQ(fromCategories.labels, (QVector<QByteArray>{"a", "b"}));

    EXPECT_EQ(DataVector(TypedValue(QVector<float>{1.0f})).elementType, int(TypeFloat));
    EXPECT_EQ(DataVector(TypedValue(QVector<double>{1.0})).elementType, int(TypeFloat64));
    EXPECT_EQ(DataVector(TypedValue(QVector<char>{1})).elementType, int(TypeBool));
    EXPECT_EQ(DataVector(TypedValue(QVector<QByteArray>{"s"})).elementType, int(TypeString));
    // A value that already holds a column passes on that column's element type, here Int64.
    EXPECT_EQ(DataVector(TypedValue(DataVector(QVector<qint64>{3}))).elementType, int(TypeInt64));

    // Pairs have no column form, so the result is an invalid column of size 0.
    const DataVector fromPairs{TypedValue(pairs({{"a", TypedValue(1)}}))};
    EXPECT_EQ(fromPairs.elementType, int(TypeInvalid));
    EXPECT_EQ(fromPairs.size(), 0);
}

// Writes lowercase hex without leading zeros, then the glyph if the low byte is printable ASCII.
// 0x1F41 has the low byte 0x41 and so shows 'A', while 0x7F and 0xFF show no glyph.
TEST(ValueText, CharacterDebugText)
{
    EXPECT_EQ(characterDebugText(65), QByteArray("0x41,'A'"));
    EXPECT_EQ(characterDebugText(10), QByteArray("0xa"));
    EXPECT_EQ(characterDebugText(0x1F41), QByteArray("0x1f41,'A'"));
    EXPECT_EQ(characterDebugText(0x7F), QByteArray("0x7f"));
    EXPECT_EQ(characterDebugText(0), QByteArray("0x0"));
    EXPECT_EQ(characterDebugText(0xFFFFFFFFu), QByteArray("0xffffffff"));
}

TEST(ValueText, IgnoresADecimalCommaLocale)
{
    ScopedLocale german("de_DE.UTF-8", "de_DE", "UTF-8");
    if (!german.active())
        SKIP_OR_FAIL_UNDER_CI("no de_DE locale can be built (Debian package locales)");
    char probe[16];
    // Checks that printf formatting really follows the locale. If it still wrote "1.5", the
    // assertions below would pass without proving anything.
    snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5") << "the locale does not write decimal commas";

    EXPECT_EQ(valueToText(TypedValue(1.0 / 3.0), ",", "?"), QByteArray("0.333333333333333"));
    EXPECT_EQ(valueToText(TypedValue(0.1f), ",", "?"), QByteArray("0.1"));
    // An integer guards against grouping marks, as the decimal comma can't affect it.
    EXPECT_EQ(valueToText(TypedValue(1234567), ",", "?"), QByteArray("1234567"));
    EXPECT_EQ(valueToText(TypedValue(QVector<double>{0.1, 2.5}), ";", "?"), QByteArray("0.1;2.5"));
    EXPECT_EQ(columnText(DataVector(QVector<double>{0.1, 1234567.0}), ",", "?"), QByteArray("0.1,1.23457e+06"));
    EXPECT_EQ(TypedValue(2.5).displayText(), QByteArray("2.5"));
}

} // namespace
