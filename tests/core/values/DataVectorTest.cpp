/*
 * Checks a column type whose elementType tells which member of elements holds its storage, with
 * labels beside it for the categorical kinds. Copies share their Qt container until one is
 * written, which the tests prove by comparing constData() pointers. Reads at a bad position or
 * code give the kind's missing value, and writes that do not fit are dropped without an error, so
 * many checks look for a column that stayed the same. The tests build their own columns and can
 * run in any order.
 */
#include "core/values/DataVector.h"

#include "core/values/TypedValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The missing value of Float64 elements. Float uses -FLT_MAX instead, and NaN is not missing in
// either.
const double negInf = -std::numeric_limits<double>::infinity();

// Gives the ints or category codes, and an empty vector for any other kind, so a column that
// changed its type fails the comparison instead of passing on leftover storage.
QVector<int> ints(const DataVector& column)
{
    return column.elementType == TypeInt || column.elementType == TypeCategorical ? column.elements.ints
                                                                                  : QVector<int>();
}

// Each value equals its position, so after a copy the values show where they came from.
DataVector tenInts()
{
    return DataVector(QVector<int>{ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 });
}

} // namespace

TEST(DataVectorTest, StorageConstructorsShareTheContainer)
{
    const QVector<char> bools{ 0, 1, 2 };
    const QVector<qint64> int64s{ 1 };
    const QVector<double> float64s{ 1.0 };
    const QVector<QByteArray> strings{ "a" };
    const QVector<float> floats{ 1.f };
    const QVector<QVector<int>> intArrays{ { 1 } };
    const QVector<QVector<float>> floatArrays{ { 1.f } };
    const QVector<QVector<double>> float64Arrays{ { 1.0 } };
    const QVector<QVector<char>> boolArrays{ { 1 } };
    const QVector<QVector<QByteArray>> stringArrays{ { "s" } };
    // Used twice below: alone it makes an Int column, with labels a categorical one. Both read the
    // same container, so only elementType and labels tell them apart.
    const QVector<int> codes{ 0, INT_MIN };
    const QVector<QByteArray> labels{ "x" };
    const QByteArray characters("ab");

    // The expected address comes from the container handed in; an equal address proves that
    // nothing was copied. constData() is needed for this, because a non-const data() would detach
    // a shared container and change the address.
    const struct { DataVector column; int type; const void* storage; int size; } cases[] = {
        { DataVector(bools), TypeBool, bools.constData(), 3 },
        { DataVector(codes), TypeInt, codes.constData(), 2 },
        { DataVector(int64s), TypeInt64, int64s.constData(), 1 },
        { DataVector(float64s), TypeFloat64, float64s.constData(), 1 },
        { DataVector(strings), TypeString, strings.constData(), 1 },
        { DataVector(floats), TypeFloat, floats.constData(), 1 },
        { DataVector(codes, labels), TypeCategorical, codes.constData(), 2 },
        { DataVector(intArrays), TypeIntArray, intArrays.constData(), 1 },
        { DataVector(floatArrays), TypeFloatArray, floatArrays.constData(), 1 },
        { DataVector(float64Arrays), TypeFloat64Array, float64Arrays.constData(), 1 },
        { DataVector(boolArrays), TypeBoolArray, boolArrays.constData(), 1 },
        { DataVector(stringArrays), TypeStringArray, stringArrays.constData(), 1 },
        { DataVector(intArrays, labels), TypeCategoricalArray, intArrays.constData(), 1 },
        { DataVector(characters), TypeCharacter, characters.constData(), 2 },
        { DataVector(), TypeInvalid, nullptr, 0 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.column.elementType, c.type);
        EXPECT_EQ(c.column.constData(), c.storage) << c.type;
        EXPECT_EQ(c.column.size(), c.size) << c.type;
        const bool categorical = c.type == TypeCategorical || c.type == TypeCategoricalArray;
        EXPECT_EQ(c.column.labels.isEmpty(), !categorical) << c.type;
        // Copies share, whatever the kind.
        const DataVector copy(c.column);
        EXPECT_EQ(copy.elementType, c.type);
        EXPECT_EQ(copy.constData(), c.storage) << c.type;
        EXPECT_EQ(copy.labels, c.column.labels);
    }
}

TEST(DataVectorTest, MissingElementsConstructor)
{
    EXPECT_EQ(DataVector(TypeBool, 2).elements.bools, (QVector<char>{ 2, 2 }));
    EXPECT_EQ(DataVector(TypeInt, 2).elements.ints, (QVector<int>{ INT_MIN, INT_MIN }));
    EXPECT_EQ(DataVector(TypeInt64, 1).elements.int64s, (QVector<qint64>{ missingInt64 }));
    EXPECT_EQ(DataVector(TypeFloat64, 1).elements.float64s, (QVector<double>{ negInf }));
    EXPECT_EQ(DataVector(TypeFloat, 1).elements.floats, (QVector<float>{ -FLT_MAX }));
    EXPECT_EQ(DataVector(TypeString, 2).elements.strings, (QVector<QByteArray>{ "?", "?" }));
    EXPECT_EQ(DataVector(TypeStringArray, 2).elements.stringArrays.size(), 2);
    EXPECT_TRUE(DataVector(TypeIntArray, 1).elements.intArrays.at(0).isEmpty());

    // A missing categorical column does not use INT_MIN codes. It gets code 0 throughout and "?"
    // as its single label, so it reads as "?" while its codes are valid.
    const DataVector categorical(TypeCategorical, 3);
    EXPECT_EQ(categorical.elementType, TypeCategorical);
    EXPECT_EQ(categorical.elements.ints, (QVector<int>{ 0, 0, 0 }));
    EXPECT_EQ(categorical.labels, (QVector<QByteArray>{ "?" }));
    for (int i = 0; i < 3; ++i) {
        const TypedValue v = categorical.at(i);
        EXPECT_EQ(v.type, TypeCategorical);
        EXPECT_EQ(v.payload.categorical.code, 0);
        EXPECT_EQ(v.payload.categorical.label, QByteArray("?"));
    }
    // The "?" label is there even with no elements.
    const DataVector noCodes(TypeCategoricalArray, 0);
    EXPECT_EQ(noCodes.size(), 0);
    EXPECT_EQ(noCodes.labels, (QVector<QByteArray>{ "?" }));

    // Characters are filled with zero bytes, not with '?'.
    const DataVector characters(TypeCharacter, 2);
    EXPECT_EQ(characters.elements.characters, QByteArray(2, '\0'));
    // A kind without column storage gives an invalid column, and the requested count is dropped
    // with it.
    const DataVector none(TypeByteArray, 5);
    EXPECT_EQ(none.elementType, TypeInvalid);
    EXPECT_EQ(none.size(), 0);
    EXPECT_EQ(DataVector(TypeInt, -3).size(), 0);
}

TEST(DataVectorTest, CopySharesAndWriteDetaches)
{
    DataVector source(QVector<int>{ 1, 2, 3 });
    DataVector copy(source);
    EXPECT_EQ(copy.constData(), source.constData());
    // The write must detach first; without that it would change source too, as both point to one
    // container up to here.
    copy.set(0, TypedValue(9));
    EXPECT_NE(copy.constData(), source.constData());
    EXPECT_EQ(ints(source), (QVector<int>{ 1, 2, 3 }));
    EXPECT_EQ(ints(copy), (QVector<int>{ 9, 2, 3 }));

    DataVector bytes(QByteArray("ab"));
    DataVector byteCopy(bytes);
    byteCopy.setByte(0, 'z');
    EXPECT_EQ(bytes.elements.characters, QByteArray("ab"));
    EXPECT_EQ(byteCopy.elements.characters, QByteArray("zb"));
}

TEST(DataVectorTest, AssignmentAndSelfAssignment)
{
    DataVector column(QVector<int>{ 0, 1 }, QVector<QByteArray>{ "a", "b" });
    // Makes both sides of the assignment the same object. An assignment that dropped its old
    // storage before reading the right side would lose the elements and labels.
    DataVector& alias = column;
    column = alias;
    EXPECT_EQ(column.elementType, TypeCategorical);
    EXPECT_EQ(ints(column), (QVector<int>{ 0, 1 }));
    EXPECT_EQ(column.labels, (QVector<QByteArray>{ "a", "b" }));

    // Assigning a non-categorical column drops the old labels and storage kind.
    column = DataVector(QVector<QByteArray>{ "s" });
    EXPECT_EQ(column.elementType, TypeString);
    EXPECT_TRUE(column.labels.isEmpty());
    EXPECT_EQ(column.elements.strings, (QVector<QByteArray>{ "s" }));

    // elementType is a plain member and can be set to a kind that has no storage. Copying and
    // assigning such a column both turn it into an invalid one, and the assignment also gets rid
    // of the target's strings.
    DataVector pairs;
    pairs.elementType = TypeKeyValuePairs; // a kind without storage
    const DataVector copied(pairs);
    EXPECT_EQ(copied.elementType, TypeInvalid);
    EXPECT_EQ(copied.size(), 0);
    column = pairs;
    EXPECT_EQ(column.elementType, TypeInvalid);
}

TEST(DataVectorTest, CopyFromAndReleaseData)
{
    const DataVector source(QVector<QVector<int>>{ { 1 }, { 2 } }, QVector<QByteArray>{ "l" });
    DataVector target(QVector<double>{ 1.0 });
    target.copyFrom(source);
    EXPECT_EQ(target.elementType, TypeCategoricalArray);
    EXPECT_EQ(target.constData(), source.constData());
    EXPECT_EQ(target.labels, source.labels);

    // Drops the elements but keeps the type and labels. The source holds its own reference to the
    // container and keeps both rows.
    target.releaseData();
    EXPECT_EQ(target.size(), 0);
    EXPECT_EQ(target.elementType, TypeCategoricalArray);
    EXPECT_EQ(target.labels, source.labels);
    EXPECT_EQ(source.size(), 2);
}

TEST(DataVectorTest, AtPerElementType)
{
    EXPECT_EQ(DataVector(QVector<char>{ 2 }).at(0).payload.boolValue, 2);
    EXPECT_EQ(DataVector(QVector<qint64>{ 5 }).at(0).payload.int64Value, 5);
    EXPECT_EQ(DataVector(QVector<float>{ 1.5f }).at(0).type, TypeFloat);

    // The value shares the string's bytes, so they remain valid after the temporary column it was
    // read from is gone.
    const QVector<QByteArray> strings{ "shared" };
    const TypedValue s = DataVector(strings).at(0);
    EXPECT_EQ(s.type, TypeString);
    EXPECT_EQ(s.payload.bytes.constData(), strings.at(0).constData());

    // There is no value type for a single character: position 1 of "ab" comes back as the one-byte
    // String "b".
    const TypedValue b = DataVector(QByteArray("ab")).at(1);
    EXPECT_EQ(b.type, TypeString);
    EXPECT_EQ(b.payload.bytes, QByteArray("b"));

    // The code is handed on as stored and only the label is replaced: INT_MIN, 5 and -2 do not
    // index the two labels and read as "?", while 1 reads as "b".
    const DataVector categorical(QVector<int>{ INT_MIN, 1, 5, -2 }, QVector<QByteArray>{ "a", "b" });
    const TypedValue missing = categorical.at(0);
    EXPECT_EQ(missing.payload.categorical.code, INT_MIN);
    EXPECT_EQ(missing.payload.categorical.label, QByteArray("?"));
    EXPECT_EQ(categorical.at(1).payload.categorical.label, QByteArray("b"));
    // Codes that index no label read as "?" and never outside the labels.
    EXPECT_EQ(categorical.at(2).payload.categorical.label, QByteArray("?"));
    EXPECT_EQ(categorical.at(3).payload.categorical.label, QByteArray("?"));

    // The value for an array row shares that row's codes and carries the column's full label list,
    // so its codes keep their meaning without the column.
    const QVector<QVector<int>> lists{ { 0, 1 } };
    const TypedValue ca = DataVector(lists, QVector<QByteArray>{ "a", "b" }).at(0);
    EXPECT_EQ(ca.type, TypeCategoricalArray);
    EXPECT_EQ(ca.payload.categoricalArray.codes.constData(), lists.at(0).constData());
    EXPECT_EQ(ca.payload.categoricalArray.labels, (QVector<QByteArray>{ "a", "b" }));
    EXPECT_EQ(DataVector(QVector<QVector<QByteArray>>{ { "x" } }).at(0).type, TypeStringArray);
    EXPECT_EQ(DataVector().at(0).type, TypeInvalid);
}

TEST(DataVectorTest, OutOfRangeIndicesReadMissingAndWriteNothing)
{
    DataVector column(QVector<int>{ 1, 2 });
    // Just below, just past and far outside the two elements. Each write is tried with the bad
    // index as target and as source. An Int column does not grow at index 2, unlike the character
    // column in SetElementFromOtherColumn.
    for (int i : { -1, 2, INT_MIN, INT_MAX }) {
        const TypedValue v = column.at(i);
        EXPECT_EQ(v.type, TypeInt);
        EXPECT_TRUE(isMissing(v)) << i;
        column.set(i, TypedValue(7));
        column.set(i, column, 0);
        column.set(0, column, i);
        column.setByte(i, 1);
    }
    EXPECT_EQ(ints(column), (QVector<int>{ 1, 2 }));
    // A character read out of range gives "?", although missing characters are stored as zero
    // bytes. An empty array column still answers with its own type.
    EXPECT_EQ(DataVector(QByteArray("a")).at(5).payload.bytes, QByteArray("?"));
    EXPECT_EQ(DataVector(QVector<QVector<char>>{}).at(0).type, TypeBoolArray);

    // setByte writes to Bool and character columns alike and obeys the same bounds in both.
    DataVector bools(QVector<char>{ 0 });
    bools.setByte(1, 1);
    EXPECT_EQ(bools.elements.bools, (QVector<char>{ 0 }));
    bools.setByte(0, 1);
    EXPECT_EQ(bools.elements.bools, (QVector<char>{ 1 }));

    DataVector bytes(QByteArray("a"));
    bytes.setByte(-1, 'x');
    bytes.setByte(INT_MAX, 'x');
    EXPECT_EQ(bytes.elements.characters, QByteArray("a"));
}

TEST(DataVectorTest, SetValue)
{
    DataVector int64s(QVector<qint64>{ 1 });
    int64s.set(0, TypedValue(5)); // Int into Int64: no change
    EXPECT_EQ(int64s.elements.int64s.at(0), 1);
    int64s.set(0, TypedValue(qint64(5)));
    EXPECT_EQ(int64s.elements.int64s.at(0), 5);

    // Only the code is taken from the value. Its label is ignored and the column's labels stay, so
    // a caller has to translate codes from another label list beforehand.
    DataVector categorical(QVector<int>{ 0 }, QVector<QByteArray>{ "a", "b" });
    categorical.set(0, TypedValue(1, QByteArray("ignored")));
    EXPECT_EQ(ints(categorical), (QVector<int>{ 1 }));
    EXPECT_EQ(categorical.labels, (QVector<QByteArray>{ "a", "b" }));

    // The same for arrays: both codes are stored, the value's label "zz" is not.
    DataVector lists(QVector<QVector<int>>{ {} }, QVector<QByteArray>{ "a" });
    lists.set(0, TypedValue(QVector<int>{ 0, 0 }, QVector<QByteArray>{ "zz" }));
    EXPECT_EQ(lists.elements.intArrays.at(0), (QVector<int>{ 0, 0 }));
    EXPECT_EQ(lists.labels, (QVector<QByteArray>{ "a" }));

    DataVector strings(QVector<QByteArray>{ "a" });
    strings.set(0, TypedValue(QByteArray("b")));
    EXPECT_EQ(strings.elements.strings.at(0), QByteArray("b"));

    // at() gives a String for a character, but set() does not take one back. Characters are
    // written with setByte or from another character column.
    DataVector characters(QByteArray("ab"));
    characters.set(0, TypedValue(QByteArray("z")));
    EXPECT_EQ(characters.elements.characters, QByteArray("ab"));
}

TEST(DataVectorTest, SetElementFromOtherColumn)
{
    DataVector target(QByteArray("ab"));
    const DataVector source(QByteArray("xy"));
    // Writing past the end extends a character column: index 4 in a column of two gives five
    // bytes, and the gap at 2 and 3 is filled with zeros.
    target.set(4, source, 1);
    ASSERT_EQ(target.size(), 5);
    EXPECT_EQ(target.elements.characters.at(4), 'y');
    EXPECT_EQ(target.elements.characters.mid(2, 2), QByteArray(2, '\0'));

    DataVector strings(QVector<QByteArray>{ "a", "b" });
    // Source and target may be the same column; the element is read from the storage being
    // written.
    strings.set(0, strings, 1);
    EXPECT_EQ(strings.elements.strings, (QVector<QByteArray>{ "b", "b" }));
    strings.set(0, DataVector(QVector<int>{ 1 }), 0); // type mismatch
    EXPECT_EQ(strings.elements.strings, (QVector<QByteArray>{ "b", "b" }));
}

TEST(DataVectorTest, RunCopyIsSafeWhenRangesOverlap)
{
    DataVector column = tenInts();
    // Arguments are target position, source, source start and count. Copying upwards one element
    // at a time would read places already overwritten and give 0, 1, 0, 1, 0 from position 2 on
    // instead of 0, 1, 2, 3, 4.
    column.set(2, column, 0, 5); // forward overlap
    EXPECT_EQ(ints(column), (QVector<int>{ 0, 1, 0, 1, 2, 3, 4, 7, 8, 9 }));
    column = tenInts();
    // Here copying downwards would be the wrong direction: it would give 6, 7, 5, 6, 7 at the
    // front instead of 3, 4, 5, 6, 7.
    column.set(0, column, 3, 5); // backward overlap
    EXPECT_EQ(ints(column), (QVector<int>{ 3, 4, 5, 6, 7, 5, 6, 7, 8, 9 }));

    // The same overlap for strings, whose elements own their bytes and have to be copied as
    // objects.
    DataVector strings(QVector<QByteArray>{ "a", "b", "c", "d" });
    strings.set(1, strings, 0, 3);
    EXPECT_EQ(strings.elements.strings, (QVector<QByteArray>{ "a", "a", "b", "c" }));

    DataVector bytes(QByteArray("abcd"));
    bytes.set(1, bytes, 0, 3);
    EXPECT_EQ(bytes.elements.characters, QByteArray("aabc"));

    // A copy shares the storage: the run copy detaches and leaves it alone.
    const DataVector source = tenInts();
    DataVector target(source);
    // The two columns are different objects on one storage, so comparing the objects would not
    // reveal the overlap.
    target.set(0, source, 5, 5);
    EXPECT_EQ(ints(source), ints(tenInts()));
    EXPECT_EQ(ints(target), (QVector<int>{ 5, 6, 7, 8, 9, 5, 6, 7, 8, 9 }));
}

TEST(DataVectorTest, RunCopyRejectsRangesOutsideEitherColumn)
{
    // A run that does not fit is refused as a whole and not clipped: from 8, three elements would
    // need position 10. With INT_MAX the sum of start and count leaves the range of int, so a
    // bounds check that simply adds them would fail. A count of zero or less copies nothing.
    const struct { int i, start, count; } cases[] = {
        { 8, 0, 3 }, { 0, 8, 3 }, { -1, 0, 2 }, { 0, -1, 2 }, { 0, 0, 11 },
        { INT_MAX, 0, 2 }, { 0, INT_MAX, 2 }, { 2, 2, 0 }, { 2, 2, -5 },
    };
    for (const auto& c : cases) {
        DataVector column = tenInts();
        column.set(c.i, tenInts(), c.start, c.count);
        EXPECT_EQ(ints(column), ints(tenInts())) << c.i << " " << c.start << " " << c.count;
    }
    DataVector column = tenInts();
    // The ranges fit here, so the differing element type is the sole reason to refuse.
    column.set(0, DataVector(QVector<qint64>(10)), 0, 2);
    EXPECT_EQ(ints(column), ints(tenInts()));
}

TEST(DataVectorTest, CategoricalTexts)
{
    // One text per element, "?" for each code without a label. A column that is not categorical
    // gives an empty list, not a list of "?".
    const DataVector column(QVector<int>{ 0, INT_MIN, 5, -1, 1 }, QVector<QByteArray>{ "x", "y" });
    EXPECT_EQ(column.categoricalTexts(), (QVector<QByteArray>{ "x", "?", "?", "?", "y" }));
    EXPECT_TRUE(DataVector(QVector<int>{ 0 }).categoricalTexts().isEmpty());

    // Rows keep their lengths: bad codes become "?" in place and an empty row stays empty.
    const DataVector lists(QVector<QVector<int>>{ { 0, INT_MIN, 3 }, {} }, QVector<QByteArray>{ "a" });
    EXPECT_EQ(lists.categoricalArrayLabels(),
        (QVector<QVector<QByteArray>>{ { "a", "?", "?" }, {} }));
}

TEST(DataVectorTest, MakeCategorical)
{
    // The conversion relabels the existing ints without checking them. Code 7 stays stored
    // although there is one label, so readers of the raw codes must check the range themselves.
    DataVector column(QVector<int>{ 0, 7 });
    ASSERT_TRUE(column.makeCategorical({ "a" }));
    EXPECT_EQ(column.elementType, TypeCategorical);
    EXPECT_EQ(column.at(1).payload.categorical.label, QByteArray("?")); // bad code stays in bounds
    QVector<QByteArray> labels;
    // Returns the codes and hands the labels back through the argument. The getter for the other
    // categorical shape returns nothing.
    EXPECT_EQ(column.categoricalData(labels), (QVector<int>{ 0, 7 }));
    EXPECT_EQ(labels, (QVector<QByteArray>{ "a" }));
    EXPECT_TRUE(column.categoricalArrayData(labels).isEmpty());

    DataVector lists(QVector<QVector<int>>{ { 0 } });
    ASSERT_TRUE(lists.makeCategoricalArray({ "b" }));
    EXPECT_EQ(lists.elementType, TypeCategoricalArray);
    EXPECT_EQ(lists.categoricalArrayData(labels).size(), 1);

    // Storage of another kind cannot be read as codes.
    DataVector strings(QVector<QByteArray>{ "s" });
    // A refused conversion leaves the column's type as it was, so it can still be used.
    EXPECT_FALSE(strings.makeCategorical({ "a" }));
    EXPECT_EQ(strings.elementType, TypeString);
    EXPECT_FALSE(strings.makeCategoricalArray({ "a" }));
}

TEST(DataVectorTest, VectorToValue)
{
    // A whole column becomes one array value: Int turns into an Int array that shares the column's
    // storage.
    const QVector<int> codes{ 1 };
    const TypedValue ia = vectorToValue(DataVector(codes));
    EXPECT_EQ(ia.type, TypeIntArray);
    EXPECT_EQ(ia.payload.intArray.constData(), codes.constData());
    EXPECT_EQ(vectorToValue(DataVector(QVector<char>{})).type, TypeBoolArray);
    EXPECT_EQ(vectorToValue(DataVector(QVector<double>{})).type, TypeFloat64Array);
    EXPECT_EQ(vectorToValue(DataVector(QVector<float>{})).type, TypeFloatArray);
    EXPECT_EQ(vectorToValue(DataVector(QVector<QByteArray>{})).type, TypeStringArray);
    const TypedValue ca = vectorToValue(DataVector(codes, { "a", "b" }));
    EXPECT_EQ(ca.type, TypeCategoricalArray);
    EXPECT_EQ(ca.payload.categoricalArray.labels.size(), 2);
    // Int64 has no array value to turn into, so the column is wrapped as a DataVector value;
    // characters become a byte array.
    EXPECT_EQ(vectorToValue(DataVector(QVector<qint64>{ 1 })).type, TypeDataVector);
    const TypedValue bytes = vectorToValue(DataVector(QByteArray("xy")));
    EXPECT_EQ(bytes.type, TypeByteArray);
    EXPECT_EQ(bytes.payload.bytes, QByteArray("xy"));
}

TEST(DataVectorTest, IsAllMissing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    DataVector kvp;
    kvp.elementType = TypeKeyValuePairs;
    // An empty column of a real type counts as all missing, a column without storage does not.
    // Each kind has one exact marker: the smallest qint64 and NaN are ordinary values. Categories
    // go by code, so code 0 is present even when its label is "?". An array is missing only when
    // it has no members; one holding just INT_MIN is present.
    const struct { DataVector column; bool all; const char* what; } cases[] = {
        { DataVector(QVector<int>()), true, "empty int" },
        { DataVector(), false, "empty invalid" },
        { kvp, false, "no storage" },
        { DataVector(QVector<int>{ INT_MIN, INT_MIN }), true, "int missing" },
        { DataVector(QVector<int>{ INT_MIN, 0 }), false, "int one present" },
        { DataVector(QVector<char>{ 2, 2 }), true, "bool missing" },
        { DataVector(QVector<char>{ 2, 0 }), false, "bool present" },
        { DataVector(QVector<qint64>{ missingInt64 }), true, "int64 missing" },
        { DataVector(QVector<qint64>{ std::numeric_limits<qint64>::min() }), false, "int64 min" },
        { DataVector(QVector<float>{ -FLT_MAX }), true, "float missing" },
        { DataVector(QVector<float>{ nan }), false, "float NaN" },
        { DataVector(QVector<double>{ negInf }), true, "double missing" },
        { DataVector(QVector<double>{ double(nan) }), false, "double NaN" },
        { DataVector(QVector<QByteArray>{ "?", "" }), false, "string ? and empty" },
        { DataVector(QVector<QByteArray>{ "?", "?" }), true, "strings ?" },
        { DataVector(QVector<int>{ INT_MIN }, { "?" }), true, "categorical INT_MIN" },
        { DataVector(TypeCategorical, 3), false, "categorical codes 0" },
        { DataVector(QByteArray("??")), true, "characters ?" },
        { DataVector(QByteArray("?\0", 2)), false, "character 0" },
        { DataVector(QVector<QVector<int>>{ {}, { INT_MIN } }), false, "int arrays" },
        { DataVector(TypeStringArray, 2), true, "empty string arrays" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.column.isAllMissing(), c.all) << c.what;
}

TEST(DataVectorTest, Select)
{
    const DataVector column(QVector<int>{ 5, 7, 9 });
    // Positions may repeat and come in any order. INT_MIN is the usual way to ask for a missing
    // element: {2, INT_MIN, 0, 2} on 5, 7, 9 gives 9, missing, 5, 9.
    EXPECT_EQ(ints(column.select({ 2, INT_MIN, 0, 2 })), (QVector<int>{ 9, INT_MIN, 5, 9 }));
    // Positions outside the source give missing elements, never a read outside it.
    EXPECT_EQ(ints(column.select({ 3, -1, 1000000 })), (QVector<int>{ INT_MIN, INT_MIN, INT_MIN }));

    // Selecting nothing still keeps the type, and for a categorical column the labels, so the
    // result can stand in for the source.
    const DataVector empty = column.select({});
    EXPECT_EQ(empty.elementType, TypeInt);
    EXPECT_EQ(empty.size(), 0);

    const DataVector categorical(QVector<int>{ 0, 1 }, { "a", "b" });
    const DataVector picked = categorical.select({});
    EXPECT_EQ(picked.elementType, TypeCategorical);
    EXPECT_EQ(picked.labels, categorical.labels);
    EXPECT_EQ(ints(categorical.select({ 1, INT_MIN })), (QVector<int>{ 1, INT_MIN }));

    // Gathered strings share their bytes with the source; only the missing one is new.
    const DataVector strings(QVector<QByteArray>{ "s" });
    const DataVector gathered = strings.select({ INT_MIN, 0 });
    EXPECT_EQ(gathered.elements.strings, (QVector<QByteArray>{ "?", "s" }));
    EXPECT_EQ(gathered.elements.strings.at(1).constData(), strings.elements.strings.at(0).constData());

    // Missing characters are gathered as zero bytes, the same filler the missing-elements
    // constructor uses, and not as the "?" that at() returns.
    const DataVector bytes(QByteArray("abc"));
    EXPECT_EQ(bytes.select({ 1, 7, -1, INT_MIN }).elements.characters, QByteArray("b\0\0\0", 4));

    EXPECT_EQ(DataVector(QVector<double>{ 1.0 }).select({ INT_MIN }).elements.float64s.at(0), negInf);
    EXPECT_EQ(DataVector(QVector<char>{ 1 }).select({ INT_MIN }).elements.bools.at(0), 2);
    EXPECT_TRUE(DataVector(QVector<QVector<float>>{ { 1.f } }).select({ INT_MIN }).elements.floatArrays.at(0).isEmpty());

    // A kind without storage has no missing element to give, so the result is invalid and empty,
    // not one element long.
    DataVector kvp;
    kvp.elementType = TypeKeyValuePairs;
    const DataVector none = kvp.select({ 0 });
    EXPECT_EQ(none.elementType, TypeInvalid);
    EXPECT_EQ(none.size(), 0);
}

TEST(DataVectorTest, Mid)
{
    const DataVector column = tenInts();
    // The range is laid out first and then clipped: start -2 with length 4 covers -2 to 1 and
    // leaves elements 0 and 1, while length 1 ends before the column begins. Length -1 means up to
    // the end. The INT_MAX rows have an end beyond int, which must clip like any other and not
    // wrap to a negative number.
    const struct { int start, length; QVector<int> expected; } cases[] = {
        { 2, 3, { 2, 3, 4 } }, { 8, 5, { 8, 9 } }, { 12, 1, {} }, { 3, -1, { 3, 4, 5, 6, 7, 8, 9 } },
        { -2, 4, { 0, 1 } }, { -2, 1, {} }, { 0, 10, ints(tenInts()) }, { 5, 0, {} },
        { INT_MAX, INT_MAX, {} }, { 1, INT_MAX, { 1, 2, 3, 4, 5, 6, 7, 8, 9 } },
        { INT_MIN, -1, ints(tenInts()) },
    };
    for (const auto& c : cases) {
        const DataVector slice = column.mid(c.start, c.length);
        EXPECT_EQ(slice.elementType, TypeInt);
        EXPECT_EQ(ints(slice), c.expected) << c.start << " " << c.length;
    }
    // A slice that covers the whole column shares its storage, also when it got there by clipping.
    EXPECT_EQ(column.mid(0, 10).constData(), column.constData());
    EXPECT_EQ(column.mid(-5, 100).constData(), column.constData());

    // An empty slice keeps the type and labels, as an empty selection does.
    const DataVector categorical(QVector<int>{ 0, 1 }, { "a", "b" });
    const DataVector none = categorical.mid(5, 1);
    EXPECT_EQ(none.elementType, TypeCategorical);
    EXPECT_EQ(none.size(), 0);
    EXPECT_EQ(none.labels, categorical.labels);
    EXPECT_EQ(DataVector(QByteArray("abcd")).mid(1, 2).elements.characters, QByteArray("bc"));

    DataVector kvp;
    kvp.elementType = TypeKeyValuePairs;
    EXPECT_EQ(kvp.mid(0, 1).elementType, TypeInvalid);
}
