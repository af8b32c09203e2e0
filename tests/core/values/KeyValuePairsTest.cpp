/*
 * Exercises an ordered list of keys and typed values in which one key may occur more than once.
 * Both tests fill a list through append and read it back, first through value, which returns a
 * fallback for an unknown key, then through typed getters, which return a bool and write through a
 * pointer. The first entry with an equal key decides the result. The typed test reuses its output
 * variables, so the failing calls whose outputs are compared must run before the successful calls
 * that overwrite them.
 */
#include "core/values/KeyValuePairs.h"

#include "core/values/TypedValue.h"

#include <gtest/gtest.h>

TEST(KeyValuePairsTest, ValueTakesFirstEqualKey)
{
    KeyValuePairs pairs;
    pairs.append("a", TypedValue(1));
    pairs.append("b", TypedValue(QByteArray("x")));
    pairs.append("a", TypedValue(2));
    // The key a was appended with 1 and later with 2; getting 1 shows that the later append did
    // not replace the earlier value.
    EXPECT_EQ(pairs.value("a", TypedValue(-1)).payload.intValue, 1);
    // Keys match by case and full length. The fallback -1 differs from both stored ints, so it
    // can't be mistaken for a hit.
    EXPECT_EQ(pairs.value("A", TypedValue(-1)).payload.intValue, -1);
    EXPECT_EQ(pairs.value("ab", TypedValue(-1)).payload.intValue, -1);
    EXPECT_EQ(KeyValuePairs().value("a", TypedValue(-1)).payload.intValue, -1);

    const KeyValuePairs copy(pairs);
    EXPECT_EQ(copy.keys.constData(), pairs.keys.constData()); // shared
}

TEST(KeyValuePairsTest, TypedGetters)
{
    KeyValuePairs pairs;
    pairs.append("a", TypedValue(1));
    pairs.append("b", TypedValue(QByteArray("x")));
    pairs.append("a", TypedValue(2));
    pairs.append("i64", TypedValue(qint64(1) << 40));
    pairs.append("f", TypedValue(1.5f));
    pairs.append("d", TypedValue(2.5));
    pairs.append("bool", setMissingOfType(TypeBool));
    pairs.append("ia", TypedValue(QVector<int>{ 1, 2 }));
    pairs.append("fa", TypedValue(QVector<float>{ 1.f }));
    pairs.append("da", TypedValue(QVector<double>{ 2.0 }));
    pairs.append("ba", TypedValue(QVector<char>{ 0, 1 }));
    pairs.append("sa", TypedValue(QVector<QByteArray>{ "s" }));
    pairs.append("bytes", TypedValue::fromByteArray("\x01"));
    pairs.append("missing", setMissingOfType(TypeInt));

    int i = 0;
    EXPECT_TRUE(pairs.getInt("a", &i));
    EXPECT_EQ(i, 1);
    // A missing value still has its type, so the getter succeeds and hands out the sentinel.
    EXPECT_TRUE(pairs.getInt("missing", &i));
    EXPECT_EQ(i, INT_MIN);

    // Wrong type or unknown key: false and the output untouched.
    qint64 i64 = 77;
    // The getters do not convert: an int is not widened to qint64, nor a float to double.
    EXPECT_FALSE(pairs.getInt64("a", &i64));
    EXPECT_EQ(i64, 77);
    double d = 7.0;
    EXPECT_FALSE(pairs.getFloat64("a", &d));
    EXPECT_FALSE(pairs.getFloat64("f", &d));
    EXPECT_EQ(d, 7.0);
    float f = 7.f;
    EXPECT_FALSE(pairs.getFloat("d", &f));
    EXPECT_EQ(f, 7.f);
    QByteArray s("keep");
    // String and byte array both come out as QByteArray, yet each getter refuses the other's type.
    EXPECT_FALSE(pairs.getString("bytes", &s));
    EXPECT_FALSE(pairs.getByteArray("b", &s));
    EXPECT_FALSE(pairs.getString("B", &s));
    EXPECT_EQ(s, QByteArray("keep"));

    EXPECT_TRUE(pairs.getInt64("i64", &i64));
    EXPECT_EQ(i64, qint64(1) << 40);
    EXPECT_TRUE(pairs.getFloat("f", &f));
    EXPECT_EQ(f, 1.5f);
    EXPECT_TRUE(pairs.getFloat64("d", &d));
    EXPECT_EQ(d, 2.5);
    char b = 0;
    EXPECT_TRUE(pairs.getBool("bool", &b));
    EXPECT_EQ(b, 2);
    EXPECT_TRUE(pairs.getString("b", &s));
    EXPECT_EQ(s, QByteArray("x"));
    EXPECT_TRUE(pairs.getByteArray("bytes", &s));
    EXPECT_EQ(s, QByteArray("\x01"));

    QVector<int> ia;
    EXPECT_TRUE(pairs.getIntArray("ia", &ia));
    // Index 7 counts the duplicate a as well: a, b, a, i64, f, d, bool, ia. An entry inserted
    // before it shifts the index.
    EXPECT_EQ(ia.constData(), pairs.values[7].payload.intArray.constData()); // shared
    QVector<float> fa;
    EXPECT_TRUE(pairs.getFloatArray("fa", &fa));
    QVector<double> da;
    EXPECT_TRUE(pairs.getFloat64Array("da", &da));
    QVector<char> ba;
    EXPECT_TRUE(pairs.getBoolArray("ba", &ba));
    EXPECT_EQ(ba, (QVector<char>{ 0, 1 }));
    QVector<QByteArray> sa;
    EXPECT_TRUE(pairs.getStringArray("sa", &sa));
    EXPECT_EQ(sa, (QVector<QByteArray>{ "s" }));
    EXPECT_FALSE(pairs.getIntArray("fa", &ia));

    const KeyValuePairs empty;
    EXPECT_FALSE(empty.getInt("a", &i));
    EXPECT_FALSE(empty.getString("", &s));
}
