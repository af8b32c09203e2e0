/*
 * Pins the readers that turn text into bools, integers and floating values, and a helper that
 * assigns C text to an existing QByteArray. The numeric readers return the missing value of their
 * type on failure, and an optional ok flag separates that from text which really spells the same
 * number. The bool reader has no flag and returns 2 for a word it does not know. Its words come
 * from a list of pairs that the caller can replace.
 */
#include "core/values/TextToValue.h"

#include "core/values/MissingValues.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(TextToValueTest, ParseBool)
{
    // The whole text must match a word apart from case: outer spaces are not trimmed, and yess is
    // not cut to yes.
    const struct { const char* text; char expected; } cases[] = {
        { "TRUE", 1 }, { "Yes", 1 }, { "T", 1 }, { "1", 1 }, { "y", 1 }, { "tRuE", 1 },
        { "No", 0 }, { "F", 0 }, { "0", 0 }, { "FALSE", 0 }, { "n", 0 },
        { "", 2 }, { "2", 2 }, { "maybe", 2 }, { " true", 2 }, { "true ", 2 }, { "yess", 2 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseBool(QByteArray(c.text)), c.expected) << c.text;
    // Compared as C text: a NUL ends the word.
    EXPECT_EQ(parseBool(QByteArray("yes\0junk", 8)), 1);

    // Each pair is the true word, then the false word. A list passed in replaces the default one,
    // so true is unknown here and an empty list matches nothing.
    const BoolWordPairs onOff{ { "on", "off" } };
    EXPECT_EQ(parseBool("ON", &onOff), 1);
    EXPECT_EQ(parseBool("Off", &onOff), 0);
    EXPECT_EQ(parseBool("true", &onOff), 2);
    const BoolWordPairs none;
    EXPECT_EQ(parseBool("true", &none), 2);
}

TEST(TextToValueTest, BoolWords)
{
    EXPECT_EQ(boolWordPairs().size(), 5);
    EXPECT_EQ(boolWordPairs().first().first, QByteArray("true"));
    EXPECT_TRUE(isBoolWord("n"));
    EXPECT_TRUE(isBoolWord("YES"));
    EXPECT_FALSE(isBoolWord(""));
    EXPECT_FALSE(isBoolWord("maybe"));
    // isBoolWord accepts both halves of a pair and isTrueWord just the first, so n passes the one
    // and fails the other.
    EXPECT_TRUE(isTrueWord("y"));
    EXPECT_FALSE(isTrueWord("n"));
    EXPECT_FALSE(isTrueWord(""));
}

TEST(TextToValueTest, IntegerReaders)
{
    // The text -2147483648 yields the same INT_MIN as a failure, and only ok tells them apart.
    // 3000000000 is above INT_MAX and fails instead of wrapping. Hex is not read.
    const struct { const char* text; int value; bool ok; } ints[] = {
        { "42", 42, true }, { "-7", -7, true }, { "4x", INT_MIN, false }, { "", INT_MIN, false },
        { "-2147483648", INT_MIN, true }, { "3000000000", INT_MIN, false }, { "2147483647", INT_MAX, true },
        { "0x10", INT_MIN, false },
    };
    for (const auto& c : ints) {
        bool ok = !c.ok;
        EXPECT_EQ(toIntOrMissing(c.text, &ok), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
    EXPECT_EQ(toIntOrMissing("5"), 5);

    bool ok = true;
    EXPECT_EQ(toInt64OrMissing("12abc", &ok), missingInt64);
    EXPECT_FALSE(ok);
    EXPECT_EQ(toInt64OrMissing("9000000000", &ok), Q_INT64_C(9000000000));
    EXPECT_TRUE(ok);
    // This is the value of missingInt64 itself, one above the qint64 minimum, so it parses with ok
    // true.
    EXPECT_EQ(toInt64OrMissing("-9223372036854775807", &ok), missingInt64);
    EXPECT_TRUE(ok);
}

TEST(TextToValueTest, FloatingReaders)
{
    bool ok = false;
    // A number beyond the float range counts as read and becomes an infinity. The missing float is
    // -FLT_MAX, so even the negative overflow stays distinct from it.
    const float big = toFloatOrMissing("1e300", &ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(std::isinf(big) && big > 0);
    const float negBig = toFloatOrMissing("-1e300", &ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(std::isinf(negBig) && negBig < 0);
    EXPECT_EQ(toFloatOrMissing("3.4028235e38", &ok), FLT_MAX);
    EXPECT_EQ(toFloatOrMissing("abc", &ok), -FLT_MAX);
    EXPECT_FALSE(ok);
    EXPECT_EQ(toFloatOrMissing("0.5"), 0.5f);

    const double bad = toDoubleOrMissing("abc", &ok);
    EXPECT_FALSE(ok);
    // The missing double is minus infinity, unlike the missing float.
    EXPECT_TRUE(std::isinf(bad) && bad < 0);
    EXPECT_EQ(toDoubleOrMissing("2.5", &ok), 2.5);
    EXPECT_TRUE(ok);
    EXPECT_EQ(toDoubleOrMissing("", &ok), missingFloat64);
    EXPECT_FALSE(ok);
}

TEST(TextToValueTest, AssignCString)
{
    QByteArray hello("hello");
    // Taken through constData, which does not detach, so the later comparison sees the same buffer
    // if it was kept.
    const char* const helloBuffer = hello.constData();
    assignCString(hello, "abc");
    EXPECT_EQ(hello, QByteArray("abc"));
    EXPECT_EQ(hello.size(), 3);
    EXPECT_EQ(hello.constData(), helloBuffer); // buffer reused

    QByteArray hi("hi");
    // Here the new text is longer than the old one, so the size has to grow from 2 to 3.
    assignCString(hi, "abc");
    EXPECT_EQ(hi, QByteArray("abc"));

    QByteArray text("text");
    assignCString(text, "");
    EXPECT_TRUE(text.isEmpty());

    // A shared target detaches: the other copy keeps its bytes.
    QByteArray original("shared");
    QByteArray copy(original);
    assignCString(copy, "new");
    EXPECT_EQ(original, QByteArray("shared"));
    EXPECT_EQ(copy, QByteArray("new"));

    // The text may lie inside the target itself.
    QByteArray self("abcdef");
    // Source and target overlap: the bytes from offset 2 move to offset 0. They must not be
    // overwritten or released before they are read.
    assignCString(self, self.constData() + 2);
    EXPECT_EQ(self, QByteArray("cdef"));

    QByteArray empty;
    assignCString(empty, "xyz");
    EXPECT_EQ(empty, QByteArray("xyz"));
}
