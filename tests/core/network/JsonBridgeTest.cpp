#include "core/network/JsonBridge.h"

#include <QDate>
#include <QVariantList>
#include <QVariantMap>

#include <cmath>
#include <gtest/gtest.h>
#include <jansson.h>
#include <limits>

TEST(JsonBridge, IntegersNarrowToIntOnlyWithinSymmetricRange)
{
    struct Case {
        const char* text;
        int type;
        qlonglong value;
    } cases[] = {
        {"[2147483647]", QMetaType::Int, 2147483647LL},
        {"[-2147483647]", QMetaType::Int, -2147483647LL},
        {"[2147483648]", QMetaType::LongLong, 2147483648LL},
        {"[-2147483648]", QMetaType::LongLong, -2147483648LL},
        {"[9223372036854775807]", QMetaType::LongLong, std::numeric_limits<qlonglong>::max()},
    };
    for (const Case& c : cases) {
        QString error;
        const QVariantList list = parseJson(c.text, &error).toList();
        ASSERT_EQ(list.size(), 1) << c.text;
        EXPECT_EQ(list[0].userType(), c.type) << c.text;
        EXPECT_EQ(list[0].toLongLong(), c.value) << c.text;
        EXPECT_TRUE(error.isEmpty());
    }
}

TEST(JsonBridge, ParsesEveryValueKind)
{
    QString error;
    const QVariant value = parseJson(
        R"({"z": [true, false, null, 1.5, "t\u00e9xt"], "a": {"n": -3}})", &error);
    EXPECT_TRUE(error.isEmpty());
    const QVariantMap map = value.toMap();
    ASSERT_EQ(map.keys(), (QStringList{"a", "z"}));
    EXPECT_EQ(map["a"].toMap()["n"], QVariant(-3));
    const QVariantList list = map["z"].toList();
    ASSERT_EQ(list.size(), 5);
    EXPECT_EQ(list[0], QVariant(true));
    EXPECT_EQ(list[1], QVariant(false));
    EXPECT_FALSE(list[2].isValid());
    EXPECT_EQ(list[3].userType(), QMetaType::Double);
    EXPECT_EQ(list[3].toDouble(), 1.5);
    EXPECT_EQ(list[4].toString(), QString::fromUtf8("t\xc3\xa9xt"));
}

TEST(JsonBridge, ParseFailuresNameLineAndLeaveBlankTextAlone)
{
    const char* failing[] = {"5", "\"text\"", "{\"a\": 1} trailing", "[1,\n2,\n", "{\"a\" 1}"};
    for (const char* text : failing) {
        QString error;
        EXPECT_FALSE(parseJson(text, &error).isValid()) << text;
        EXPECT_TRUE(error.startsWith("json error: line ")) << text << " -> " << error.toStdString();
    }
    QString error;
    parseJson("[1,\n2,\n", &error);
    EXPECT_TRUE(error.startsWith("json error: line 3: ")) << error.toStdString();

    for (const char* blank : {"", "   \n\t "}) {
        QString kept = "kept";
        EXPECT_FALSE(parseJson(blank, &kept).isValid());
        EXPECT_EQ(kept, "kept");
    }
}

TEST(JsonBridge, WritesScalarsAtTopAndTypesByVariantKind)
{
    struct Case {
        QVariant value;
        QByteArray text;
    } cases[] = {
        {QVariant(), "null"},
        {QVariant(true), "true"},
        {QVariant(5), "5"},
        {QVariant(5u), "\"5\""},
        {QVariant(qlonglong(-9000000000LL)), "-9000000000"},
        {QVariant(std::numeric_limits<qulonglong>::max()), "-1"},
        {QVariant(2.5), "2.5"},
        {QVariant(2.5f), "2.5"},
        {QVariant(QString("a\"b")), "\"a\\\"b\""},
        {QVariant(QByteArray("raw")), "\"raw\""},
        {QVariant(QDate(2026, 1, 2)), "\"2026-01-02\""},
        {QVariant::fromValue(QVariantHash{{"a", 1}}), "null"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(variantToJsonText(c.value, 0), c.text) << c.value.typeName();
}

TEST(JsonBridge, LayoutFlagsAndKeyOrder)
{
    const QVariantMap map{{"b", QVariantList{1, 2}}, {"a", 1}};
    EXPECT_EQ(variantToJsonText(map, 0), R"({"a": 1, "b": [1, 2]})");
    EXPECT_EQ(variantToJsonText(map, JsonCompact), R"({"a":1,"b":[1,2]})");
    EXPECT_EQ(variantToJsonText(map, JsonIndent),
              "{\n    \"a\": 1,\n    \"b\": [\n        1,\n        2\n    ]\n}");
    EXPECT_EQ(variantToJsonText(map, 0x7c), variantToJsonText(map, 0)); // other bits ignored
}

TEST(JsonBridge, ValuesWithoutJsonFormAreLeftOut)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(variantToJsonText(QVariantList{1.5, nan, 2}, JsonCompact), "[1.5,2]");
    EXPECT_EQ(variantToJsonText(QVariantMap{{"x", nan}, {"y", 1}}, JsonCompact), R"({"y":1})");
    EXPECT_EQ(variantToJsonText(inf, 0), QByteArray());
    EXPECT_EQ(variantToJson(nan), nullptr);
    // Invalid UTF-8 in raw bytes cannot be written.
    EXPECT_EQ(variantToJsonText(QByteArray("\xff\xfe"), 0), QByteArray());
    // Strings end at their first NUL.
    EXPECT_EQ(variantToJsonText(QString::fromUtf8("ab\0cd", 5), 0), "\"ab\"");
}

TEST(JsonBridge, RoundTripThroughText)
{
    const QVariantMap tree{{"list", QVariantList{1, "two", QVariantMap{{"k", false}}}},
                           {"big", qlonglong(1) << 40},
                           {"real", 0.25},
                           {"none", QVariant()}};
    QString error;
    const QVariant back = parseJson(variantToJsonText(tree, JsonIndent), &error);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(back.toMap().keys(), tree.keys());
    EXPECT_EQ(back.toMap()["list"], tree["list"]);
    EXPECT_EQ(back.toMap()["big"], tree["big"]);
    EXPECT_EQ(back.toMap()["real"], tree["real"]);
    EXPECT_FALSE(back.toMap()["none"].isValid());

    json_t* json = variantToJson(tree);
    ASSERT_NE(json, nullptr);
    EXPECT_EQ(jsonToVariant(json).toMap()["list"], tree["list"]);
    json_decref(json);
}
