/*
 * Pins the translation between short schema texts and type codes in both directions. parseSchema
 * reads the flags #, z and @, type letters and an optional size, then writes the type and two
 * flags, or an error text when it fails. schemaOfType writes the flags in a fixed order before the
 * type, and its output is fed back to the parser. A change to the letters or sizes on one side
 * therefore has to be matched on the other.
 */
#include "core/values/Schema.h"
#include "core/values/ValueType.h"

#include <gtest/gtest.h>

namespace {

struct SchemaCase {
    const char* schema;
    int type;
    bool hash;
    bool z;
};

TEST(SchemaTest, ParsesTypesFlagsSizesAndArrays)
{
    // Flags may stand before or after the letter, and a later letter replaces an earlier one, so
    // "is" is a string. @ selects the array type where there is one: @f8 gives TypeFloat64Array,
    // but @i8 stays TypeInt64. Sizes are read as numbers, so i08 equals i8. Texts without a type
    // letter succeed with TypeInvalid.
    const SchemaCase cases[] = {
        {"", TypeInvalid, false, false},
        {"#", TypeInvalid, true, false},
        {"@", TypeInvalid, false, false},
        {"z#@e", TypeCategoricalArray, true, true},
        {"e@#z", TypeCategoricalArray, true, true},
        {"is", TypeString, false, false},
        {"i8", TypeInt64, false, false},
        {"@i8", TypeInt64, false, false},
        {"@i4", TypeIntArray, false, false},
        {"@i", TypeIntArray, false, false},
        {"i08", TypeInt64, false, false},
        {"f", TypeFloat, false, false},
        {"f4", TypeFloat, false, false},
        {"f8", TypeFloat64, false, false},
        {"@f8", TypeFloat64Array, false, false},
        {"b", TypeCharacter, false, false},
        {"@b", TypeByteArray, false, false},
        {"?1", TypeBool, false, false},
        {"@?", TypeBoolArray, false, false},
        {"@o", TypeKeyValuePairsArray, false, false},
        {"@o12", TypeKeyValuePairsArray, false, false},
        {"a7", TypeByteArray, false, false},
        {"o99", TypeKeyValuePairs, false, false},
        {"12", TypeInvalid, false, false},
    };
    for (const SchemaCase& c : cases) {
        int type = -1;
        // The outputs start as the opposite of the expected flags, so the checks pass only if the
        // parser writes them.
        bool hash = !c.hash;
        bool z = !c.z;
        QString error = QStringLiteral("untouched");
        EXPECT_TRUE(parseSchema(c.schema, &type, &hash, &z, &error)) << c.schema;
        EXPECT_EQ(type, c.type) << c.schema;
        EXPECT_EQ(hash, c.hash) << c.schema;
        EXPECT_EQ(z, c.z) << c.schema;
        EXPECT_EQ(error, QStringLiteral("untouched")) << c.schema;
    }
}

TEST(SchemaTest, ReportsErrorsAndLeavesFlagsUnwritten)
{
    // The size is the whole tail from its first digit, so i8x fails as a number instead of naming
    // x. A number too large for int fails the same way.
    const struct {
        const char* schema;
        const char* error;
    } cases[] = {
        {"?2", "Inappropriate byte size postfix in schema: ?2"},
        {"b4", "Inappropriate byte size postfix in schema: b4"},
        {"s4", "Inappropriate byte size postfix in schema: s4"},
        {"e1", "Inappropriate byte size postfix in schema: e1"},
        {"#i3", "Inappropriate byte size postfix in schema: #i3"},
        {"i8x", "Unable to convert tail of schema to number: i8x"},
        {"i99999999999", "Unable to convert tail of schema to number: i99999999999"},
        {"x", "Unrecognized schema character: x"},
        {"I", "Unrecognized schema character: I"},
        {"#i 8", "Unrecognized schema character:  "},
        {"i\xe9", "Unrecognized schema character: \xc3\xa9"},
    };
    for (const auto& c : cases) {
        int type = -1;
        // For #i3 the flag # is read before the size fails. Had the parser written its flags by
        // then, hash would be true and z false.
        bool hash = false;
        bool z = true;
        QString error;
        EXPECT_FALSE(parseSchema(c.schema, &type, &hash, &z, &error)) << c.schema;
        EXPECT_EQ(type, TypeInvalid) << c.schema;
        EXPECT_FALSE(hash) << c.schema;
        EXPECT_TRUE(z) << c.schema;
        // The byte 0xE9 is reported as the character U+00E9, which the expected UTF-8 text spells
        // as C3 A9.
        EXPECT_EQ(error, QString::fromUtf8(c.error)) << c.schema;
    }
}

TEST(SchemaTest, WritesFlagsThenTypeAndReadsBack)
{
    EXPECT_EQ(schemaOfType(TypeBool, true, true, true), QByteArray("z#??"));
    // A data vector has no schema, and an empty text reads back as TypeInvalid, so this type is
    // left out of the round trip below.
    EXPECT_EQ(schemaOfType(TypeDataVector, false, false, false), QByteArray());
    EXPECT_EQ(schemaOfType(TypeByteArray, false, true, false), QByteArray("z@b"));
    EXPECT_EQ(schemaOfType(TypeFloat, true, false, false), QByteArray("#f4"));

    const int written[] = {TypeBool, TypeInt, TypeInt64, TypeFloat64, TypeString, TypeByteArray,
                           TypeFloat, TypeCategorical, TypeKeyValuePairs, TypeIntArray,
                           TypeFloatArray, TypeFloat64Array, TypeBoolArray, TypeStringArray,
                           TypeCategoricalArray, TypeKeyValuePairsArray, TypeCharacter};
    for (int code : written) {
        // Counts through the four flag pairs, bit 0 for hash and bit 1 for z: flags = 2 gives hash
        // false and z true.
        for (int flags = 0; flags < 4; ++flags) {
            const bool hash = flags & 1;
            const bool z = flags & 2;
            const QByteArray schema = schemaOfType(code, hash, z, false);
            int type = -1;
            bool readHash = !hash;
            bool readZ = !z;
            ASSERT_TRUE(parseSchema(schema, &type, &readHash, &readZ, nullptr)) << schema.constData();
            EXPECT_EQ(type, code) << schema.constData();
            EXPECT_EQ(readHash, hash) << schema.constData();
            EXPECT_EQ(readZ, z) << schema.constData();
        }
    }
    int type = -1;
    // The loop passes false as the last argument, so the doubled question mark needs its own trip.
    // Null pointers are accepted for outputs the caller does not want.
    ASSERT_TRUE(parseSchema(schemaOfType(TypeBool, false, false, true), &type, nullptr, nullptr, nullptr));
    EXPECT_EQ(type, TypeBool);
}

} // namespace
