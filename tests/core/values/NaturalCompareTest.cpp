/*
 * Pins two ways of ordering texts so that numbers inside them compare by value. The byte versions
 * take QByteArray or C text, ignore white space and return exactly -1, 0 or +1, with variants that
 * skip leading zeros or fold ASCII case. The QString version keeps white space significant and
 * also accepts digits outside ASCII. The two table loops compare each pair in both directions, so
 * swapping the arguments must flip the sign.
 */
#include "core/values/NaturalCompare.h"
#include "tests/support/PeerRequirement.h"
#include "tests/support/ScopedLocale.h"

#include <gtest/gtest.h>

namespace {

struct ByteCase {
    const char* a;
    const char* b;
    int expected;
};

// Reduces a result to its direction, since the QString table fixes the sign and not the size: v =
// -5 gives 0 - 1 = -1.
int sign(int v)
{
    return (v > 0) - (v < 0);
}

TEST(NaturalCompare, OrdersTextsWithNumbersByValue)
{
    // A digit run that starts with zero is compared digit by digit from the left, like a decimal
    // fraction: in 1.05 and 1.5 the 0 meets the 5, so 1.05 comes first, and 007 precedes 07
    // because 0 meets 7 in second place.
    const ByteCase cases[] = {
        {"a2", "a10", -1},
        {"a10", "a9", +1},
        {"x01", "x1", -1},  // a leading zero compares left-aligned
        {"1.05", "1.5", -1},
        {"1.5", "1.05", +1},
        {"12", "9", +1},
        {"a b", "ab", 0},   // white space is ignored everywhere
        {" a\tb\n", "ab", 0},
        {"", "", 0},
        {"", "a", -1},
        {"a", "", +1},
        {"?", "0", -1},     // '?' orders as '/'
        {"?", "A", -1},
        {"?", "a", -1},
        {"?", ".", +1},
        {"abc", "ABC", +1},
        {"ab", "ab\xC3\xA9", +1},  // bytes from 0x80 up are negative
        {"a\xFF", "a\x7F", -1},
        {"b10", "b9", +1},
        {"007", "07", -1},
        {"a1b2", "a1b10", -1},
        {"a12b", "a12b", 0},
    };
    for (const ByteCase& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.a << "\" vs \"" << c.b << '"');
        EXPECT_EQ(naturalCompare(QByteArray(c.a), QByteArray(c.b)), c.expected);
        EXPECT_EQ(naturalCompare(c.a, c.b), c.expected);
        EXPECT_EQ(naturalCompare(QByteArray(c.b), QByteArray(c.a)), -c.expected);
        // The less form is strict, so pairs that compare as 0 must give false.
        EXPECT_EQ(naturalLess(QByteArray(c.a), QByteArray(c.b)), c.expected < 0);
    }
}

TEST(NaturalCompare, VariantsSkipZerosAndFoldCase)
{
    // Texts that differ in leading zeros tie here and neither is less, so a sorted container using
    // this order would treat them as one key.
    EXPECT_EQ(naturalCompareSkipZeros(QByteArray("x01"), QByteArray("x1")), 0);
    EXPECT_EQ(naturalCompareSkipZeros("x001y", "x1y"), 0);
    EXPECT_FALSE(naturalLessSkipZeros(QByteArray("x01"), QByteArray("x1")));
    EXPECT_TRUE(naturalLessSkipZeros(QByteArray("x01"), QByteArray("x2")));
    EXPECT_EQ(naturalCompareNoCase(QByteArray("abc"), QByteArray("ABC")), 0);
    EXPECT_EQ(naturalCompareNoCase("File10", "file9"), +1);
    // The two flags are case folding first and zero skipping second.
    EXPECT_EQ(naturalCompareCore("abc", "ABC", true, false), 0);
    EXPECT_EQ(naturalCompareCore("x01", "x1", false, true), 0);
    // Folding is ASCII only: bytes from 0x80 up keep their place.
    EXPECT_EQ(naturalCompareNoCase("\xE9", "\xC9"), +1);
}

TEST(NaturalCompare, StopsAtTheFirstNulByte)
{
    // The explicit length 4 keeps the bytes after the NUL in the array; z and a differ but are not
    // reached.
    EXPECT_EQ(naturalCompare(QByteArray("ab\0z", 4), QByteArray("ab\0a", 4)), 0);
    // A null pointer orders like an empty text.
    EXPECT_EQ(naturalCompare(nullptr, ""), 0);
    EXPECT_EQ(naturalCompare(nullptr, "a"), -1);
}

TEST(NaturalCompare, IgnoresTheProcessLocale)
{
    // In this Latin-1 locale the C library folds 0xE9 to 0xC9 and counts more
    // bytes as letters; none of that may change the order.
    ScopedLocale latin1("de_DE.ISO-8859-1", "de_DE", "ISO-8859-1");
    // Without the locale the checks below would still run but prove nothing about it.
    if (!latin1.active())
        SKIP_OR_FAIL_UNDER_CI("no Latin-1 locale can be built (Debian package locales)");
    EXPECT_EQ(naturalCompareNoCase("\xE9", "\xC9"), +1);
    // The literal is split because b is a hex digit and would otherwise join the escape. 0xA0 is a
    // no-break space in Latin-1 and must not be skipped as white space.
    EXPECT_EQ(naturalCompare("a\xA0" "b", "ab"), -1);
    EXPECT_EQ(naturalCompare("a\xB2", "a2"), -1);
    EXPECT_EQ(naturalCompare("a2", "a10"), -1);
}

struct TextCase {
    QString a;
    QString b;
    int expectedSign;
};

TEST(NaturalCompareText, OrdersUtf16TextsWithNumbersByValue)
{
    const TextCase cases[] = {
        {"a10", "a9", +1},
        {"x", "x1", -1},
        {"1", "a", -1},      // an empty non-digit run is the shorter one
        {"a2", "a10", -1},
        {"x01", "x1", -1},
        {"x1", "x1", 0},
        {"", "", 0},
        {"", "a", -1},
        {"a", "", +1},
        {"a b", "ab", -1},   // no white-space skipping: ' ' is before 'b'
        {QString::fromUtf8("a\u0663"), "a2", +1},  // Arabic-Indic three is a digit
        {QString::fromUtf8("v\u0662x"), QString::fromUtf8("v\u0662y"), -1},
        {"a10b", "a10c", -1},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a.toStdString() << " vs " << c.b.toStdString());
        EXPECT_EQ(sign(naturalCompareText(c.a, c.b)), c.expectedSign);
        EXPECT_EQ(sign(naturalCompareText(c.b, c.a)), -c.expectedSign);
    }
    EXPECT_EQ(naturalCompareText("abc", "abd"), -1);
    const QString shared("same10");
    EXPECT_EQ(naturalCompareText(shared, shared), 0);
}

} // namespace
