/*
 * Pins down the equality, ordering and hashing of typed values, columns, value lists and key/value
 * pairs. Tables of cases feed shared loops that compare both operand orders, so a rule that holds
 * in one direction only is caught. Equality and ordering follow separate rules: two operands may
 * be unequal while neither comes before the other, and Categorical values are equal by label but
 * ordered by code first. The hash tests tie back to equality, because equal values must hash alike
 * to be found in a QSet. A brute-force check over small value sets guards the ordering that
 * sorting relies on.
 */
#include "core/values/ValueCompare.h"

#include <gtest/gtest.h>

#include <QSet>

#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>

namespace {

const double nan64 = std::numeric_limits<double>::quiet_NaN();
const float nan32 = std::numeric_limits<float>::quiet_NaN();
const double inf64 = std::numeric_limits<double>::infinity();

// Entries are appended in the order written. That order matters to the callers, since comparing
// the wrapped pairs with == goes by position, while equalsByKey looks entries up by key.
KeyValuePairs pairs(std::initializer_list<std::pair<const char*, TypedValue>> entries)
{
    KeyValuePairs p;
    for (const auto& e : entries)
        p.append(QByteArray(e.first), e.second);
    return p;
}

// The tag is set by hand on a default value. The tables use it for a type whose values are neither
// equal to nor ordered against each other.
TypedValue characterValue()
{
    TypedValue v;
    v.type = TypeCharacter; // no constructor makes one; it carries no payload
    return v;
}

// One row holds one expected answer for both a == b and b == a, and its negation for a != b. The
// name appears in the failure trace.
struct EqualityCase {
    const char* name;
    TypedValue a;
    TypedValue b;
    bool equal;
};

TEST(ValueEquality, ComparesByTypeAndPayload)
{
    // Both operands of the sharing case are built from this one vector. QVector reports vectors
    // with the same storage as equal without looking at elements, so the NaN inside does no harm.
    // The next case builds two separate vectors, whose elements are compared, and there NaN
    // differs from NaN.
    const QVector<float> floatsWithNan{1.0f, nan32};
    // Categorical Arrays are compared by the text each code stands for. Codes 0, 1 over a, b spell
    // a, b, and so do codes 1, 0 over b, a, unused; the spare label has no effect. Code 7 in a
    // table of one label has no text, so it equals an INT_MIN element.
    const EqualityCase cases[] = {
        {"Int 1 vs Int64 1", TypedValue(1), TypedValue(qint64(1)), false},
        {"two invalid values", TypedValue(), TypedValue(), true},
        {"Float64 NaN with itself", TypedValue(nan64), TypedValue(nan64), false},
        {"Float 0.0 and -0.0", TypedValue(0.0f), TypedValue(-0.0f), true},
        {"Float64 0.0 and -0.0", TypedValue(0.0), TypedValue(-0.0), true},
        {"String vs Byte Array of the same bytes", TypedValue(QByteArray("a")), TypedValue::fromByteArray("a"), false},
        {"String with embedded NUL", TypedValue(QByteArray("a\0b", 3)), TypedValue(QByteArray("a\0c", 3)), false},
        {"Categorical by label only", TypedValue(1, QByteArray("x")), TypedValue(2, QByteArray("x")), true},
        {"Categorical labels differ", TypedValue(1, QByteArray("x")), TypedValue(1, QByteArray("y")), false},
        {"Float Array sharing its store, NaN inside", TypedValue(floatsWithNan), TypedValue(floatsWithNan), true},
        {"Float Array copies with NaN", TypedValue(QVector<float>{1.0f, nan32}), TypedValue(QVector<float>{1.0f, nan32}), false},
        {"Int Arrays equal elements", TypedValue(QVector<int>{1, 2}), TypedValue(QVector<int>{1, 2}), true},
        {"Int Arrays differ in length", TypedValue(QVector<int>{1, 2}), TypedValue(QVector<int>{1, 2, 3}), false},
        {"Categorical Arrays by element texts",
         TypedValue(QVector<int>{0, 1}, QVector<QByteArray>{"a", "b"}),
         TypedValue(QVector<int>{1, 0, }, QVector<QByteArray>{"b", "a", "unused"}), true},
        {"Categorical Array unknown code reads as missing",
         TypedValue(QVector<int>{7}, QVector<QByteArray>{"a"}),
         TypedValue(QVector<int>{INT_MIN}, QVector<QByteArray>{}), true},
        {"Key Value Pairs ignore keys",
         TypedValue(pairs({{"a", TypedValue(1)}})), TypedValue(pairs({{"b", TypedValue(1)}})), true},
        {"Key Value Pairs compare values in order",
         TypedValue(pairs({{"a", TypedValue(1)}, {"b", TypedValue(2)}})),
         TypedValue(pairs({{"b", TypedValue(2)}, {"a", TypedValue(1)}})), false},
        {"two missing columns", TypedValue(DataVector()), TypedValue(DataVector()), false},
        {"Int columns", TypedValue(DataVector(QVector<int>{1, 2})), TypedValue(DataVector(QVector<int>{1, 2})), true},
        {"two Character values", characterValue(), characterValue(), false},
    };
    for (const EqualityCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a == c.b, c.equal);
        // The swapped operands check that equality is symmetric, which a rule looking at the left
        // operand's type alone would break.
        EXPECT_EQ(c.b == c.a, c.equal);
        EXPECT_EQ(c.a != c.b, !c.equal);
    }
    // The same object stands on both sides here, so a shortcut that answers true for identical
    // addresses would fail this check.
    const TypedValue character = characterValue();
    EXPECT_FALSE(character == character);
}

TEST(ColumnEquality, ComparesElementsAndLabels)
{
    const DataVector a(QVector<int>{0, 1}, QVector<QByteArray>{"a", "b"});
    // The codes match those of a and only the second label differs. The columns are unequal, yet
    // neither sorts before the other, because label texts do not take part in the column order.
    // Code that derives equality from two failed less-than checks would treat them as the same.
    const DataVector relabelled(QVector<int>{0, 1}, QVector<QByteArray>{"a", "c"});
    EXPECT_TRUE(a == DataVector(QVector<int>{0, 1}, QVector<QByteArray>{"a", "b"}));
    EXPECT_FALSE(a == relabelled);
    EXPECT_FALSE(a < relabelled);
    EXPECT_FALSE(relabelled < a);
    // A column without data equals nothing, not even another such column, just as in the table of
    // wrapped values above.
    EXPECT_FALSE(DataVector() == DataVector());
    EXPECT_TRUE(DataVector(QByteArray("xy")) == DataVector(QByteArray("xy")));
    // Element type is part of column equality: the number 1 held as int and as qint64 gives
    // different columns.
    EXPECT_FALSE(DataVector(QVector<int>{1}) == DataVector(QVector<qint64>{1}));
    EXPECT_TRUE(DataVector(QVector<QVector<int>>{{1}, {}}) == DataVector(QVector<QVector<int>>{{1}, {}}));
}

// Two flags are needed because both may be false, which means that neither value comes first. Both
// true would contradict the ordering.
struct OrderCase {
    const char* name;
    TypedValue a;
    TypedValue b;
    bool aBeforeB;
    bool bBeforeA;
};

TEST(ValueOrdering, OrdersByTypeCodeThenPayload)
{
    // Type decides before payload, so Int64 1 precedes Float64 0.5 although the number is larger.
    // Where a missing value falls depends on its type: a missing Int sorts before -5, a missing
    // Bool after true. Int Arrays and pairs go by element count first, so {1, 2} precedes {0, 0,
    // 0}. Byte Array bytes count as unsigned, which puts 0x41 (65) before 0xC1 (193).
    const OrderCase cases[] = {
        {"Int64 1 before Float64 0.5 by type code", TypedValue(qint64(1)), TypedValue(0.5), true, false},
        {"any String before any Byte Array", TypedValue(QByteArray("zzz")), TypedValue::fromByteArray("a"), true, false},
        {"Bool false before true", TypedValue(false), TypedValue(true), true, false},
        {"Bool true before missing", TypedValue(true), setMissingOfType(TypeBool), true, false},
        {"missing Int before every Int", setMissingOfType(TypeInt), TypedValue(-5), true, false},
        {"Categorical code decides first", TypedValue(1, QByteArray("y")), TypedValue(2, QByteArray("x")), true, false},
        {"Categorical label with equal codes", TypedValue(2, QByteArray("a")), TypedValue(2, QByteArray("b")), true, false},
        {"Byte Array bytes are unsigned", TypedValue::fromByteArray("A"), TypedValue::fromByteArray("\xC1"), true, false},
        {"String prefix first", TypedValue(QByteArray("ab")), TypedValue(QByteArray("abc")), true, false},
        {"shorter Int Array first", TypedValue(QVector<int>{1, 2}), TypedValue(QVector<int>{0, 0, 0}), true, false},
        {"Int Arrays by first difference", TypedValue(QVector<int>{1, 2}), TypedValue(QVector<int>{1, 3}), true, false},
        {"equal Int Arrays", TypedValue(QVector<int>{1, 2}), TypedValue(QVector<int>{1, 2}), false, false},
        {"Bool Array bytes signed", TypedValue(QVector<char>{0}), TypedValue(QVector<char>{2}), true, false},
        {"Categorical Arrays by codes", TypedValue(QVector<int>{0}, QVector<QByteArray>{"z"}),
         TypedValue(QVector<int>{1}, QVector<QByteArray>{"z", "a"}), true, false},
        {"Key Value Pairs fewer values first", TypedValue(pairs({{"a", TypedValue(9)}})),
         TypedValue(pairs({{"a", TypedValue(1)}, {"b", TypedValue(1)}})), true, false},
        {"Key Value Pairs first unequal value", TypedValue(pairs({{"a", TypedValue(1)}, {"b", TypedValue(1)}})),
         TypedValue(pairs({{"x", TypedValue(1)}, {"y", TypedValue(2)}})), true, false},
        {"Key Value Pairs Arrays", TypedValue(QVector<KeyValuePairs>{pairs({{"a", TypedValue(1)}})}),
         TypedValue(QVector<KeyValuePairs>{pairs({{"a", TypedValue(2)}})}), true, false},
        {"columns by element type", TypedValue(DataVector(QVector<int>{9})), TypedValue(DataVector(QVector<double>{1})), true, false},
        {"two invalid values", TypedValue(), TypedValue(), false, false},
        {"two Character values", characterValue(), characterValue(), false, false},
        // NaN comes after every number, missing and infinity included.
        {"Float64 number before NaN", TypedValue(1.0), TypedValue(nan64), true, false},
        {"Float64 infinity before NaN", TypedValue(inf64), TypedValue(nan64), true, false},
        {"Float64 missing before NaN", setMissingOfType(TypeFloat64), TypedValue(nan64), true, false},
        {"Float64 NaN and NaN", TypedValue(nan64), TypedValue(-nan64), false, false},
        {"Float number before NaN", TypedValue(1.0f), TypedValue(nan32), true, false},
        {"Float Arrays go on past a NaN pair", TypedValue(QVector<float>{nan32, 1.0f}),
         TypedValue(QVector<float>{nan32, 2.0f}), true, false},
        {"Float64 Arrays NaN after number", TypedValue(QVector<double>{nan64}), TypedValue(QVector<double>{5.0}), false, true},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Checking each direction against its own flag separates a reversed order from a tie,
        // which a single comparison could not do.
        EXPECT_EQ(c.a < c.b, c.aBeforeB);
        EXPECT_EQ(c.b < c.a, c.bBeforeA);
    }
}

TEST(ColumnOrdering, OrdersByTypeSizeThenElements)
{
    // The codes are the same in both columns, so the result rests on the number of labels alone:
    // one label comes before two.
    const DataVector fewerLabels(QVector<int>{0, 1}, QVector<QByteArray>{"a"});
    const DataVector moreLabels(QVector<int>{0, 1}, QVector<QByteArray>{"a", "b"});
    EXPECT_TRUE(fewerLabels < moreLabels);
    EXPECT_FALSE(moreLabels < fewerLabels);
    // Character bytes compare signed: 0xC1 comes before 0x41.
    EXPECT_TRUE(DataVector(QByteArray("\xC1")) < DataVector(QByteArray("\x41")));
    // As a signed byte 0xC1 is -63, below 65. This is the opposite of the Byte Array rule in the
    // value table, so the two comparisons cannot share one byte compare.
    EXPECT_FALSE(DataVector(QByteArray("\x41")) < DataVector(QByteArray("\xC1")));
    EXPECT_TRUE(DataVector(QVector<int>{5}) < DataVector(QVector<int>{0, 0}));
    EXPECT_TRUE(DataVector(QVector<QVector<int>>{{1, 2}}) < DataVector(QVector<QVector<int>>{{1, 3}}));
    // The size rule also holds for inner lists: {9} has one element and precedes {0, 0}, although
    // 9 is the larger number. The case before it has equal lengths and is settled by 2 against 3.
    EXPECT_TRUE(DataVector(QVector<QVector<int>>{{9}}) < DataVector(QVector<QVector<int>>{{0, 0}}));
    EXPECT_TRUE(DataVector(QVector<double>{1.0}) < DataVector(QVector<double>{nan64}));
    // NaN sorts after numbers but not after itself; a true result here would make the order
    // reflexive.
    EXPECT_FALSE(DataVector(QVector<double>{nan64}) < DataVector(QVector<double>{nan64}));
    EXPECT_FALSE(DataVector() < DataVector());
}

// Every pair and triple of a small set that mixes NaN with numbers, missing
// and infinities: irreflexive, asymmetric, transitive, and incomparability
// transitive, which std::sort and std::stable_sort require.
template <class Less>
void expectStrictWeakOrder(const QVector<TypedValue>& values, Less less)
{
    // The work grows with the cube of the list length, so the lists are kept short: seven values
    // already give 343 triples.
    const int n = values.size();
    for (int i = 0; i < n; ++i) {
        EXPECT_FALSE(less(values[i], values[i])) << i;
        for (int j = 0; j < n; ++j) {
            if (less(values[i], values[j])) {
                EXPECT_FALSE(less(values[j], values[i])) << i << ' ' << j;
            }
            for (int k = 0; k < n; ++k) {
                // The conclusion is checked only when both premises hold; other triples say
                // nothing about transitivity.
                if (less(values[i], values[j]) && less(values[j], values[k])) {
                    EXPECT_TRUE(less(values[i], values[k])) << i << ' ' << j << ' ' << k;
                }
                // Neither value comes first, as with 0.0 and -0.0. A plain < on doubles fails this
                // part: NaN would be incomparable with both 1.0 and infinity, yet 1.0 is less than
                // infinity. Giving NaN a fixed place at the end avoids that.
                auto incomparable = [&](int x, int y) { return !less(values[x], values[y]) && !less(values[y], values[x]); };
                if (incomparable(i, j) && incomparable(j, k)) {
                    EXPECT_TRUE(incomparable(i, k)) << i << ' ' << j << ' ' << k;
                }
            }
        }
    }
}

TEST(ValueOrdering, IsAStrictWeakOrderWithNaN)
{
    auto less = [](const TypedValue& a, const TypedValue& b) { return a < b; };
    // Negative infinity doubles as the missing Float64. Both signs of NaN and of zero are present,
    // so each pair must form a tie that behaves the same towards the other values.
    expectStrictWeakOrder({TypedValue(nan64), TypedValue(1.0), TypedValue(-inf64), TypedValue(inf64),
                           TypedValue(-nan64), TypedValue(0.0), TypedValue(-0.0)},
                          less);
    expectStrictWeakOrder({TypedValue(nan32), TypedValue(1.0f), TypedValue(-FLT_MAX), TypedValue(float(inf64)),
                           TypedValue(2.0f)},
                          less);
    // A NaN pair at the same index counts as a tie and the next element decides: {NaN, 1.0}
    // precedes {NaN, 2.0}. The one-element array adds the size rule to the mix.
    expectStrictWeakOrder({TypedValue(QVector<double>{nan64, 1.0}), TypedValue(QVector<double>{nan64, 2.0}),
                           TypedValue(QVector<double>{1.0, nan64}), TypedValue(QVector<double>{1.0, 1.0}),
                           TypedValue(QVector<double>{nan64})},
                          less);
}

TEST(ValueHash, FollowsTheFormulas)
{
    // A number kept per type is XORed with the payload. For Bool it is 1: true gives 1 ^ 1 = 0,
    // false gives 0 ^ 1 = 1, and missing, stored as 2, gives 3. For Int it is 2, so -1 gives
    // 0xffffffff ^ 2 = 0xfffffffd.
    EXPECT_EQ(TypedValue(true).hash(), 0u);
    EXPECT_EQ(TypedValue(false).hash(), 1u);
    EXPECT_EQ(setMissingOfType(TypeBool).hash(), 3u);
    EXPECT_EQ(TypedValue(0).hash(), 2u);
    EXPECT_EQ(TypedValue(-1).hash(), 0xfffffffdu);
    EXPECT_EQ(TypedValue(0.0f).hash(), 38u);
    // The two zeros compare equal, so they must hash alike although their bit patterns differ.
    EXPECT_EQ(TypedValue(-0.0f).hash(), 38u);
    // Elements are XORed together, so a repeated element cancels itself: 500 ^ 5 ^ 5 is 500 again.
    // Such collisions are allowed, and equality then tells the values apart.
    EXPECT_EQ(TypedValue(QVector<int>{5, 5}).hash(), 500u);
    EXPECT_EQ(TypedValue(QVector<int>{5, 3}).hash(), 500u ^ 5u ^ 3u);
    // 64-bit values fold as Qt 5 hashes them: low 32 bits of v ^ (v >> 31).
    EXPECT_EQ(TypedValue(qint64(1) << 40).hash(), 512u ^ 4u);
    EXPECT_EQ(TypedValue(qint64(-1)).hash(), 0u ^ 4u);
    // The bits of 1.0 are 0x3ff0000000000000. Shifted right by 31 they give 0x7fe00000, and the
    // low half of the original adds nothing.
    EXPECT_EQ(TypedValue(1.0).hash(), 0x7fe00000u ^ 6u);
    EXPECT_EQ(TypedValue(0.0).hash(), TypedValue(-0.0).hash());
    EXPECT_EQ(TypedValue(QVector<double>{1.0}).hash(), 0x7fe00000u ^ 502u);
    // The expected number contains the bits of 1.0f, not 0xbf800000 for -1.0f, so the sign bit
    // does not enter this hash.
    EXPECT_EQ(TypedValue(QVector<float>{-1.0f}).hash(), 0x3f800000u ^ 501u);
    EXPECT_EQ(TypedValue(QVector<char>{1, 2}).hash(), 503u ^ 1u ^ 2u);
    EXPECT_EQ(TypedValue(QByteArray("ab")).hash(), qHash(QByteArray("ab"), 0) ^ 10u);
    // The same bytes as the String above get a different type number, in line with the two being
    // unequal.
    EXPECT_EQ(TypedValue::fromByteArray("ab").hash(), qHash(QByteArray("ab"), 0) ^ 12u);
    EXPECT_EQ(TypedValue(QVector<QByteArray>{"ab"}).hash(), qHash(QByteArray("ab"), 0) ^ 504u);
    EXPECT_EQ(TypedValue().hash(), 0u);
    EXPECT_EQ(TypedValue(pairs({{"a", TypedValue(1)}})).hash(), 401u);
    EXPECT_EQ(TypedValue(DataVector(QVector<int>{1})).hash(), 600u);
}

TEST(ValueHash, AgreesWithEqualityForCategories)
{
    // Equality ignores the code, so the hash must leave it out too. Mixing in 1 and 2 would give
    // equal values different hashes and break lookups.
    const TypedValue one(1, QByteArray("x"));
    const TypedValue two(2, QByteArray("x"));
    ASSERT_TRUE(one == two);
    EXPECT_EQ(one.hash(), two.hash());
    EXPECT_EQ(one.hash(), qHash(QByteArray("x"), 0) ^ 400u);

    const TypedValue codes01(QVector<int>{0, 1}, QVector<QByteArray>{"a", "b"});
    const TypedValue codes10(QVector<int>{1, 0}, QVector<QByteArray>{"b", "a"});
    const TypedValue unknown(QVector<int>{7}, QVector<QByteArray>{"a"});
    const TypedValue missing(QVector<int>{INT_MIN}, QVector<QByteArray>{});
    ASSERT_TRUE(codes01 == codes10);
    ASSERT_TRUE(unknown == missing);
    EXPECT_EQ(codes01.hash(), codes10.hash());
    EXPECT_EQ(unknown.hash(), missing.hash());

    // QSet finds an entry by hash first and then by ==, so these lookups succeed only when both
    // agree. Neither two nor codes10 was inserted; each is found through an equal value with other
    // codes.
    QSet<TypedValue> set;
    set.insert(one);
    set.insert(codes01);
    EXPECT_TRUE(set.contains(two));
    EXPECT_TRUE(set.contains(codes10));
    EXPECT_FALSE(set.contains(TypedValue(1, QByteArray("y"))));
    // The seed that Qt's hash containers pass in is XORed onto the plain hash.
    EXPECT_EQ(qHash(one, 7u), one.hash() ^ 7u);
}

TEST(ValueLists, CompareAndHashElementwise)
{
    // The lists share their first element, so every difference between a and b comes from the
    // second.
    const QVector<TypedValue> a{TypedValue(1), TypedValue(QByteArray("s"))};
    const QVector<TypedValue> b{TypedValue(1), TypedValue(QByteArray("t"))};
    EXPECT_TRUE(valueListEquals(a, a));
    EXPECT_FALSE(valueListEquals(a, b));
    EXPECT_TRUE(valueListEquals({}, {}));
    EXPECT_TRUE(valueListLess(a, b));
    EXPECT_FALSE(valueListLess(b, a));
    // Length decides first: one element precedes two, although 9 is greater than 1.
    EXPECT_TRUE(valueListLess({TypedValue(9)}, a));
    EXPECT_FALSE(valueListLess({}, {}));
    // XOR does not depend on order, so swapping the two elements would give the same number;
    // valueListHash cannot tell permutations apart.
    EXPECT_EQ(valueListHash(a), TypedValue(1).hash() ^ TypedValue(QByteArray("s")).hash());
    EXPECT_EQ(valueListHash({}), 0u);
}

TEST(KeyValuePairsEqualsByKey, MatchesEntriesByKey)
{
    // The two objects hold the same entries in opposite order. By position, Int 1 meets the String
    // x and == fails; by key, each entry finds its partner.
    const KeyValuePairs ab = pairs({{"a", TypedValue(1)}, {"b", TypedValue(QByteArray("x"))}});
    const KeyValuePairs ba = pairs({{"b", TypedValue(QByteArray("x"))}, {"a", TypedValue(1)}});
    EXPECT_FALSE(TypedValue(ab) == TypedValue(ba));
    EXPECT_TRUE(ab.equalsByKey(ba));

    // This is the reverse situation: the values agree by position but the keys differ, so == holds
    // and equalsByKey does not.
    const KeyValuePairs renamed = pairs({{"c", TypedValue(1)}, {"d", TypedValue(QByteArray("x"))}});
    EXPECT_TRUE(TypedValue(ab) == TypedValue(renamed));
    EXPECT_FALSE(ab.equalsByKey(renamed));

    EXPECT_FALSE(ab.equalsByKey(pairs({{"a", TypedValue(1)}})));
    // Values matched by key must still agree in type: Int 1 does not equal Int64 1.
    EXPECT_FALSE(ab.equalsByKey(pairs({{"a", TypedValue(qint64(1))}, {"b", TypedValue(QByteArray("x"))}})));
    EXPECT_TRUE(KeyValuePairs().equalsByKey(KeyValuePairs()));

    // Nested pairs and arrays of pairs are matched by key as well.
    const KeyValuePairs nested = pairs({{"inner", TypedValue(ab)}, {"list", TypedValue(QVector<KeyValuePairs>{ab, ba})}});
    // The outer entries, the inner pairs and the pairs inside the list are all reordered. List
    // elements are still matched by position, ab against ba and ba against ab, and each match
    // holds by key.
    const KeyValuePairs nestedReordered = pairs({{"list", TypedValue(QVector<KeyValuePairs>{ba, ab})}, {"inner", TypedValue(ba)}});
    EXPECT_TRUE(nested.equalsByKey(nestedReordered));
    const KeyValuePairs shorterList = pairs({{"inner", TypedValue(ab)}, {"list", TypedValue(QVector<KeyValuePairs>{ab})}});
    EXPECT_FALSE(nested.equalsByKey(shorterList));
    // The inner pairs differ from ab in their keys only. Falling back to == for nested values
    // would accept them, so this case shows that key matching carries on into the nested level.
    const KeyValuePairs changedInner = pairs({{"inner", TypedValue(renamed)}, {"list", TypedValue(QVector<KeyValuePairs>{ab, ba})}});
    EXPECT_FALSE(nested.equalsByKey(changedInner));
}

} // namespace
