/*
 * Tests the hash tables that sum values per tuple of nodes: two nodes in the single table, three
 * in the duo and four in the trio. A new tuple is appended and keeps its arrival index, which add
 * returns; adding it again raises the sum in place. Entries can be read by that index or looked up
 * by tuple, and both views must agree after growth, after clear and when a sum is zero.
 */
#include "impute/engine/samplers/DuoNodeSums.h"
#include "impute/engine/samplers/SingleNodeSums.h"
#include "impute/engine/samplers/TrioNodeSums.h"

#include <gtest/gtest.h>

TEST(NodeSums, AddingToAPresentTupleOnlyRaisesItsSum)
{
    SingleNodeSums sums;
    EXPECT_EQ(sums.add(3, 5, 0.25f), 0);
    EXPECT_EQ(sums.add(1, 2, 0.5f), 1);
    EXPECT_EQ(sums.add(3, 5, 0.5f), 0);
    ASSERT_EQ(sums.size(), 2);
    EXPECT_EQ(sums.entryNode1(0), 3);
    EXPECT_EQ(sums.entryNode2(0), 5);
    EXPECT_FLOAT_EQ(sums.entryValue(0), 0.75f);
    EXPECT_FLOAT_EQ(sums.value(3, 5), 0.75f);
    // Looking up a tuple that was never added gives 0 and is no error.
    EXPECT_EQ(sums.value(9, 9), 0.0f);
}

TEST(NodeSums, PermutedTuplesAreDistinct)
{
    SingleNodeSums single;
    single.add(1, 2, 1.0f);
    single.add(2, 1, 2.0f);
    EXPECT_EQ(single.size(), 2);
    EXPECT_EQ(single.value(1, 2), 1.0f);
    EXPECT_EQ(single.value(2, 1), 2.0f);

    DuoNodeSums duo;
    const int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    // The value i + 1 marks each permutation, so a lookup that mixed up two orders would return
    // the wrong number.
    for (int i = 0; i < 6; ++i)
        duo.add(perms[i][0], perms[i][1], perms[i][2], float(i + 1));
    EXPECT_EQ(duo.size(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(duo.entryNode1(i), perms[i][0]);
        EXPECT_EQ(duo.entryNode3(i), perms[i][2]);
        EXPECT_EQ(duo.value(perms[i][0], perms[i][1], perms[i][2]), float(i + 1));
    }

    TrioNodeSums trio;
    trio.add(1, 2, 3, 4, 1.0f);
    trio.add(4, 3, 2, 1, 1.0f);
    trio.add(1, 2, 4, 3, 1.0f);
    EXPECT_EQ(trio.size(), 3);
    EXPECT_EQ(trio.entryNode4(2), 3);
    EXPECT_EQ(trio.value(1, 2, 3, 4), 1.0f);
    EXPECT_EQ(trio.value(2, 1, 3, 4), 0.0f);
}

// Fills a table with n distinct tuples whose hashes collide often.
template <typename Table, typename Add>
void fill(Table& table, int n, Add add)
{
    // Since i = 37 * (i / 37) + i % 37, different i give different tuples; 40 becomes (3, 1).
    for (int i = 0; i < n; ++i)
        add(table, i % 37, i / 37, float(i + 1));
}

// The threshold is three quarters of the capacity, 768 of 1024, and the table doubles on reaching
// it: 767 tuples leave 1024 slots, the 768th makes 2048, and 1536 tuples make 4096.
TEST(NodeSums, RehashAtThresholdKeepsArrivalOrder)
{
    SingleNodeSums sums;
    EXPECT_EQ(sums.capacity(), 1024);
    EXPECT_EQ(sums.threshold(), 768);
    auto add = [](SingleNodeSums& t, int a, int b, float x) { t.add(a, b, x); };
    fill(sums, 767, add);
    EXPECT_EQ(sums.capacity(), 1024);
    fill(sums, 768, add);  // the first 767 again, then one more
    EXPECT_EQ(sums.size(), 768);
    EXPECT_EQ(sums.capacity(), 2048);
    EXPECT_EQ(sums.threshold(), 1536);
    for (int i = 0; i < 768; ++i) {
        ASSERT_EQ(sums.entryNode1(i), i % 37);
        ASSERT_EQ(sums.entryNode2(i), i / 37);
        // Tuples added twice hold both additions.
        ASSERT_EQ(sums.entryValue(i), i < 767 ? 2.0f * (i + 1) : float(i + 1));
        ASSERT_EQ(sums.value(i % 37, i / 37), sums.entryValue(i));
    }
    fill(sums, 1536, add);
    EXPECT_EQ(sums.capacity(), 4096);
    EXPECT_EQ(sums.threshold(), 3072);

    TrioNodeSums trio;
    // As 3, 5 and 7 have no common factor, the three remainders repeat only after 105 steps, where
    // i / 105 moves on, so all 2000 tuples differ. They pass 768 and 1536 but not 3072, hence
    // capacity 4096.
    for (int i = 0; i < 2000; ++i)
        trio.add(i % 3, i % 5, i % 7, i / 105, 1.0f);
    ASSERT_EQ(trio.size(), 2000);
    EXPECT_EQ(trio.capacity(), 4096);
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(trio.entryNode1(i), i % 3);
        ASSERT_EQ(trio.entryNode2(i), i % 5);
        ASSERT_EQ(trio.entryNode3(i), i % 7);
        ASSERT_EQ(trio.entryNode4(i), i / 105);
    }
}

TEST(NodeSums, ClearEmptiesButKeepsCapacity)
{
    DuoNodeSums sums;
    for (int i = 0; i < 1000; ++i)
        sums.add(i, i + 1, i + 2, 1.0f);
    ASSERT_EQ(sums.capacity(), 2048);
    sums.clear();
    EXPECT_EQ(sums.size(), 0);
    EXPECT_EQ(sums.capacity(), 2048);
    // This tuple was present before clear, so a stale slot would show here; the two adds below
    // then check that indices restart at 0.
    EXPECT_EQ(sums.value(5, 6, 7), 0.0f);
    sums.add(7, 8, 9, 0.5f);
    sums.add(5, 6, 7, 0.25f);
    ASSERT_EQ(sums.size(), 2);
    EXPECT_EQ(sums.entryNode1(0), 7);
    EXPECT_EQ(sums.entryNode1(1), 5);
    EXPECT_EQ(sums.entryValue(1), 0.25f);
}

TEST(NodeSums, TupleWhoseSumIsZeroKeepsItsPlace)
{
    // Where tiny values are flushed to zero a sum can stay 0; the tuple must
    // still be found, not entered a second time.
    SingleNodeSums single;
    EXPECT_EQ(single.add(4, 4, 0.0f), 0);
    EXPECT_EQ(single.add(2, 3, 1.0f), 1);
    EXPECT_EQ(single.add(4, 4, 0.0f), 0);
    EXPECT_EQ(single.add(4, 4, 0.5f), 0);
    ASSERT_EQ(single.size(), 2);
    EXPECT_FLOAT_EQ(single.value(4, 4), 0.5f);

    TrioNodeSums trio;
    // Odd i enter with a sum of 0. If a zero sum were taken for an empty slot, the rehash or the
    // second pass would lose or repeat them and the size would not stay 900.
    for (int i = 0; i < 900; ++i)  // through a rehash
        trio.add(i, 0, i % 7, 1, i % 2 ? 0.0f : 1.0f);
    for (int i = 0; i < 900; ++i)
        trio.add(i, 0, i % 7, 1, 0.0f);
    EXPECT_EQ(trio.size(), 900);
    for (int i = 0; i < 900; i += 97)
        EXPECT_EQ(trio.entryNode1(i), i);
}
