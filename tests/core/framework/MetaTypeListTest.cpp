/*
 * Checks how the list types convert between typed data, text lists and Qt vectors. Packed data may
 * arrive as raw bytes or as base64 text behind a fixed prefix, and both must decode alike. A
 * conversion is all or nothing: one bad element refuses the whole list and leaves the caller's
 * value as it was. Enum lists store ids, and go through a categorical array on their way to typed
 * data and back.
 */
#include "core/framework/MetaTypeList.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Takes the size explicitly, because the test data contains zero bytes that would end a plain C
// string.
TypedValue bytes(const char* data, int size)
{
    return TypedValue::fromByteArray(QByteArray(data, size));
}

// The prefix is what marks the text as base64. The same text without it is refused.
TypedValue base64(const QByteArray& raw)
{
    return TypedValue(QByteArray("__base64_data__") + raw.toBase64());
}

QVector<QString> texts(std::initializer_list<const char*> list)
{
    QVector<QString> result;
    for (const char* text : list)
        result << QString::fromUtf8(text);
    return result;
}

TEST(MetaTypeList, PackedTextSplitting)
{
    MetaTypeStringList list("l", "L", "");
    EXPECT_EQ(list.kind(), 2);
    struct Case { QByteArray packed; QVector<QString> expected; };
    // A zero byte ends a text, and a final text may lack it. So "abc" with a zero is one text, a
    // lone zero is one empty text, and no bytes give no texts.
    const Case cases[] = {
        {QByteArray("a\0\0b", 4), texts({"a", "", "b"})},
        {QByteArray("abc\0", 4), texts({"abc"})},
        {QByteArray("\0", 1), texts({""})},
        {QByteArray(), {}},
    };
    for (const Case& c : cases) {
        for (const TypedValue& value : {TypedValue::fromByteArray(c.packed), base64(c.packed)}) {
            QVariant out;
            ASSERT_TRUE(list.fromData(value, &out));
            EXPECT_EQ(out.value<QVector<QString>>(), c.expected) << c.packed.toHex().constData();
        }
    }
    // Starts with a value of another type, so any write by the failing call would show.
    QVariant out(QStringLiteral("kept"));
    EXPECT_FALSE(list.fromData(TypedValue(QByteArray("a\0b", 3).toBase64()), &out)); // no prefix
    EXPECT_EQ(out, QVariant(QStringLiteral("kept")));
}

TEST(MetaTypeList, PackedNumbersAndBools)
{
    MetaTypeIntList ints("l", "L", "");
    MetaTypeDoubleList doubles("l", "L", "");
    MetaTypeBoolList bools("l", "L", "");
    // Four bytes make one integer with the lowest byte first, here 1. The two bytes after it are
    // too few for another and are dropped.
    const QByteArray intBytes("\x01\x00\x00\x00\xfe\xff", 6); // one whole element
    for (const TypedValue& value : {TypedValue::fromByteArray(intBytes), base64(intBytes)}) {
        QVariant out;
        ASSERT_TRUE(ints.fromData(value, &out));
        EXPECT_EQ(out.value<QVector<int>>(), QVector<int>({1}));
    }
    // Two eight-byte doubles with the lowest byte first: 1.0 and -2.0.
    const QByteArray doubleBytes("\x00\x00\x00\x00\x00\x00\xf0\x3f\x00\x00\x00\x00\x00\x00\x00\xc0", 16);
    for (const TypedValue& value : {TypedValue::fromByteArray(doubleBytes), base64(doubleBytes)}) {
        QVariant out;
        ASSERT_TRUE(doubles.fromData(value, &out));
        EXPECT_EQ(out.value<QVector<double>>(), QVector<double>({1.0, -2.0}));
    }
    QVariant out;
    // In packed or array data just the value 1 counts as true, so 2 becomes false. In a text list,
    // by contrast, "2" reads as true.
    ASSERT_TRUE(bools.fromData(TypedValue(QVector<char>({1, 2, 0})), &out));
    EXPECT_EQ(out.value<QVector<bool>>(), QVector<bool>({true, false, false}));
    ASSERT_TRUE(bools.fromData(bytes("\x01\x02\x00\x01", 4), &out));
    EXPECT_EQ(out.value<QVector<bool>>(), QVector<bool>({true, false, false, true}));
    // The element types must fit: an array of doubles is refused even though 1.0 is a whole
    // number.
    EXPECT_FALSE(ints.fromData(TypedValue(QVector<double>({1.0})), &out));
}

TEST(MetaTypeList, FromStringListRefusesWholeList)
{
    MetaTypeIntList ints("l", "L", "");
    // The 7 must survive the refused list. An empty list, however, is accepted and replaces it
    // with an empty vector.
    QVariant out = QVariant::fromValue(QVector<int>({7}));
    EXPECT_FALSE(ints.fromStringList({"1", "x", "3"}, &out));
    EXPECT_EQ(out.value<QVector<int>>(), QVector<int>({7}));
    EXPECT_TRUE(ints.fromStringList({}, &out));
    EXPECT_TRUE(out.value<QVector<int>>().isEmpty());

    MetaTypeBoolList bools("l", "L", "");
    ASSERT_TRUE(bools.fromStringList({"0", "2"}, &out));
    EXPECT_EQ(out.value<QVector<bool>>(), QVector<bool>({false, true}));
    // Words are not understood in a text list of bools, just numbers.
    EXPECT_FALSE(bools.fromStringList({"true"}, &out));

    MetaTypeDoubleList doubles("l", "L", "");
    EXPECT_EQ(doubles.toStringList(QVariant::fromValue(QVector<double>({0.5, -std::numeric_limits<double>::infinity()}))),
              QStringList({"0.5", "-inf"}));
}

TEST(MetaTypeList, EnumListRoundTripsWithSparseIds)
{
    // The ids are neither sorted nor consecutive, so a mix-up between an id and its position would
    // show in the round trip.
    MetaTypeEnumList list("l", "L", "", {5, 2, 9}, {"Five", "Two", "Nine"}, {"5", "2", "9"});
    const QVariant value = QVariant::fromValue(QVector<int>({9, 5, 2, 9}));
    const TypedValue data = list.toData(value);
    EXPECT_EQ(data.type, TypeCategoricalArray);
    QVariant back;
    ASSERT_TRUE(list.fromData(data, &back));
    EXPECT_EQ(back.value<QVector<int>>(), QVector<int>({9, 5, 2, 9}));

    // Texts are matched against the names with exact case. "Two" is known and "two" is not, which
    // refuses the second list as a whole.
    ASSERT_TRUE(list.fromData(TypedValue(QVector<QByteArray>({"Two", "Nine"})), &back));
    EXPECT_EQ(back.value<QVector<int>>(), QVector<int>({2, 9}));
    QVariant kept = QVariant::fromValue(QVector<int>({5}));
    EXPECT_FALSE(list.fromData(TypedValue(QVector<QByteArray>({"Two", "two"})), &kept));
    EXPECT_EQ(kept.value<QVector<int>>(), QVector<int>({5}));

    // 42 has no name, so it is kept as a number and written back as "42".
    ASSERT_TRUE(list.fromStringList({"Nine", "42"}, &back)); // a number need not be an id
    EXPECT_EQ(back.value<QVector<int>>(), QVector<int>({9, 42}));
    EXPECT_EQ(list.toStringList(back), QStringList({"Nine", "42"}));
    EXPECT_FALSE(list.fromData(TypedValue::fromByteArray("x"), &back));
}

TEST(MetaTypeList, ArrayFormsRoundTrip)
{
    MetaTypeStringList strings("l", "L", "");
    // Includes an empty text and a two-byte UTF-8 letter, the values most easily lost in a
    // conversion.
    const QVariant value = QVariant::fromValue(texts({"a", "", "\xc3\xa9"}));
    QVariant back;
    ASSERT_TRUE(strings.fromData(strings.toData(value), &back));
    EXPECT_EQ(back.value<QVector<QString>>(), value.value<QVector<QString>>());
    EXPECT_EQ(strings.toStringList(value), QStringList({"a", "", QString::fromUtf8("\xc3\xa9")}));
}

} // namespace
