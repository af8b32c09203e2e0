/*
 * Checks the byte budget of ColumnCache and the typed accessors of ColumnBlock. Blocks enter the
 * cache through a ColumnCacheSlots owner, and several owners can share one budget. A block counts
 * its holders: its creator has one hold, a lookup adds another, and each must be given back with
 * release. The cache's own entry is not counted, so a block at zero stays cached but may be
 * evicted, least recently used first. The last test repeats this traffic from several threads.
 */
#include "core/datasets/ColumnCache.h"

#include <mutex>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <thread>
#include <vector>

namespace {

// A block of exactly `cost` bytes against the budget.
ColumnBlock* blockOfCost(int cost)
{
    // An empty block already costs 17 bytes, so the value bytes make up the rest: a cost of 80
    // needs 63 of them. The cost must therefore be at least 17.
    ColumnBlock* block = new ColumnBlock;
    block->setType(ColumnBlock::Int32, 0);
    block->values = QByteArray(cost - 17, '\0');
    return block;
}

// Enters a block and gives the caller's hold back at once.
void enterUnheld(ColumnCacheSlots& owner, int i, int cost)
{
    // The hold is released only after the insert; before it, this would be the block's only
    // holder.
    ColumnBlock* block = blockOfCost(cost);
    owner.insert(i, block);
    block->release();
}

TEST(ColumnCache, BudgetArithmetic)
{
    {
        ColumnCache cache;
        cache.setLimit(100);
        ColumnCacheSlots owner(&cache);
        // The limit is no hard ceiling: a block of 120 is larger than the whole budget, yet it is
        // accepted and the 80 stays, giving 200.
        enterUnheld(owner, 0, 80);
        enterUnheld(owner, 1, 120); // target is the limit: 80 is not above 100
        EXPECT_EQ(cache.used(), 200u);
        EXPECT_TRUE(owner.isCached(0));
    }
    {
        ColumnCache cache;
        cache.setLimit(100);
        ColumnCacheSlots owner(&cache);
        enterUnheld(owner, 0, 75);
        enterUnheld(owner, 1, 75);
        cache.setLimit(1000);
        cache.setLimit(100); // 150 > 100: evicts the least recently used
        EXPECT_EQ(cache.used(), 75u);
        EXPECT_FALSE(owner.isCached(0));
        EXPECT_TRUE(owner.isCached(1));
    }
    {
        ColumnCache cache;
        cache.setLimit(1000);
        ColumnCacheSlots owner(&cache);
        // Nine blocks use 900. A tenth of 100 needs the use to be at most 1000 - 100 = 900, which
        // it just is, so nothing is evicted.
        for (int i = 0; i < 9; ++i)
            enterUnheld(owner, i, 100);
        enterUnheld(owner, 9, 100); // 900 is not above 900
        EXPECT_EQ(cache.used(), 1000u);
        EXPECT_EQ(cache.entryCount(), 10);
        // Now 1000 is above the 900 that leaves room, so slot 0, the oldest, goes and the total
        // returns to 1000.
        enterUnheld(owner, 10, 100);
        EXPECT_EQ(cache.used(), 1000u);
        EXPECT_FALSE(owner.isCached(0));
    }
}

TEST(ColumnCache, ReferencedBlocksAreNeverEvicted)
{
    ColumnCache cache;
    cache.setLimit(100);
    ColumnCacheSlots owner(&cache);
    ColumnBlock* held = blockOfCost(50);
    owner.insert(0, held); // keeps the caller's hold
    enterUnheld(owner, 1, 50);
    // Slot 0 is the oldest but still held, so eviction passes over it and takes slot 1. The
    // remaining 50 and the new 50 fill the limit exactly.
    enterUnheld(owner, 2, 50);
    EXPECT_TRUE(owner.isCached(0));
    EXPECT_FALSE(owner.isCached(1));
    EXPECT_TRUE(owner.isCached(2));
    EXPECT_EQ(cache.used(), 100u);

    // A lookup adds a holder and moves the entry to the front.
    ColumnBlock* again = owner.lookup(2);
    // The count of 1 is the lookup's own hold, which shows that an entry merely sitting in the
    // cache counts as 0.
    ASSERT_EQ(again->refCount.loadAcquire(), 1);
    again->release();
    // Once its last hold is gone, slot 0 can be evicted like any other entry.
    held->release();
    enterUnheld(owner, 3, 50); // now the tail (slot 0) goes first
    EXPECT_FALSE(owner.isCached(0));
    EXPECT_TRUE(owner.isCached(2));
    // A slot that was never filled yields null, not an error.
    EXPECT_EQ(owner.lookup(7), nullptr);
}

TEST(ColumnCache, EvictionEmptiesOtherOwnersAndClearRemovesOwnEntries)
{
    ColumnCache cache;
    cache.setLimit(200);
    ColumnCacheSlots first(&cache);
    ColumnCacheSlots second(&cache);
    first.resize(2);
    enterUnheld(first, 0, 100);
    enterUnheld(first, 1, 100);
    // Eviction order runs across owners: room for the second owner's block is made by emptying the
    // first owner's slot 0.
    enterUnheld(second, 0, 100);
    EXPECT_FALSE(first.isCached(0));
    // Clearing removes only the second owner's 100 bytes and leaves the first owner's slot 1
    // cached.
    second.clear();
    EXPECT_EQ(cache.used(), 100u);
    // Shrinking drops slot 1, the last cached block. Slot 0 survives as a slot but was emptied by
    // the eviction above.
    first.resize(1);
    EXPECT_EQ(cache.used(), 0u);
    EXPECT_EQ(first.size(), 1);
}

ColumnBlock makeBlock(int type, int format, QByteArray values, QVector<QByteArray> texts = {})
{
    ColumnBlock block;
    block.setType(type, format);
    block.values = values;
    block.texts = texts;
    return block;
}

// Copies the values' bytes in the machine's own byte order, as a numeric block holds them.
template <class T>
QByteArray packed(std::initializer_list<T> values)
{
    QByteArray out;
    for (T v : values)
        out.append(reinterpret_cast<const char*>(&v), sizeof v);
    return out;
}

TEST(ColumnBlock, AccessorsByTypeAndMissingValues)
{
    const double inf = INFINITY;
    struct Case {
        const char* what;
        ColumnBlock block;
        int row;
        bool missing;
        int intValue;
        double doubleValue;
        bool boolValue;
    };
    const QVector<QByteArray> genotypes{"A_A", "A_B", "?_?"};
    const QVector<QByteArray> plain{"x", "?"};
    std::vector<Case> cases;
    // Bits count from the lowest: row 9 is bit 1 of byte 1, and 0x02 has it set. The explicit
    // length is needed because the first byte is zero and would end a C string.
    cases.push_back({"bits row 9", makeBlock(1, 0, QByteArray("\x00\x02", 2)), 9, false, 1, 1, true});
    cases.push_back({"int32 missing", makeBlock(2, 0, packed<qint32>({INT_MIN})), 0, true, INT_MIN, -2147483648.0, true});
    // Only negative infinity marks a missing double; NaN is an ordinary value. Both become INT_MIN
    // as an integer, as does 3e9, which does not fit, while -2.9 is cut towards zero to -2.
    cases.push_back({"double -inf", makeBlock(3, 0, packed<double>({-inf})), 0, true, INT_MIN, -inf, true});
    cases.push_back({"double NaN", makeBlock(3, 0, packed<double>({NAN})), 0, false, INT_MIN, NAN, true});
    cases.push_back({"double -2.9", makeBlock(3, 0, packed<double>({-2.9})), 0, false, -2, -2.9, true});
    cases.push_back({"double 3e9", makeBlock(3, 0, packed<double>({3e9})), 0, false, INT_MIN, 3e9, true});
    cases.push_back({"float missing", makeBlock(4, 0, packed<float>({-FLT_MAX})), 0, true, INT_MIN, -FLT_MAX, true});
    // For indexed types the text decides what is missing, while the numeric accessors still return
    // the index. Index 7 has no text in the list and so is not missing.
    cases.push_back({"indexed ?", makeBlock(5, 0, packed<qint32>({1}), plain), 0, true, 1, 1, true});
    cases.push_back({"indexed out of list", makeBlock(5, 0, packed<qint32>({7}), plain), 0, false, 7, 7, true});
    cases.push_back({"genotype ?_?", makeBlock(5, 1, packed<qint32>({2}), genotypes), 0, true, 2, 2, true});
    // Coded rows take two bits each, lowest first: 0x24 is 00 10 01 00, so rows 0, 1 and 2 hold 0,
    // 1 and 2. With format 3, code 2 means missing.
    cases.push_back({"coded bool 0", makeBlock(21, 3, QByteArray("\x24", 1)), 0, false, 0, 0, false});
    cases.push_back({"coded bool 1", makeBlock(21, 3, QByteArray("\x24", 1)), 1, false, 1, 1, true});
    cases.push_back({"coded bool 2", makeBlock(21, 3, QByteArray("\x24", 1)), 2, true, 2, 2, true});
    // 0x20 puts code 2 in row 2 and 0 in the rows before it. Code 2 selects the text "?_?", which
    // is missing in genotype format.
    cases.push_back({"coded genotype 2", makeBlock(21, 1, QByteArray("\x20", 1), genotypes), 2, true, 2, 2, true});
    cases.push_back({"coded genotype 0", makeBlock(21, 1, QByteArray("\x20", 1), genotypes), 0, false, 0, 0, false});
    cases.push_back({"coded code past texts", makeBlock(21, 0, QByteArray("\x03", 1), plain), 0, false, 3, 3, true});
    cases.push_back({"other type byte", makeBlock(9, 0, QByteArray("\x05", 1)), 0, false, 5, 5, true});
    for (const Case& c : cases) {
        EXPECT_EQ(c.block.isMissing(c.row), c.missing) << c.what;
        EXPECT_EQ(c.block.intValue(c.row), c.intValue) << c.what;
        // NaN is unequal to itself, so it needs its own test.
        if (std::isnan(c.doubleValue))
            EXPECT_TRUE(std::isnan(c.block.doubleValue(c.row))) << c.what;
        else
            EXPECT_DOUBLE_EQ(c.block.doubleValue(c.row), c.doubleValue) << c.what;
        EXPECT_EQ(c.block.boolValue(c.row), c.boolValue) << c.what;
    }
    ColumnBlock list = makeBlock(6, 0, QByteArray(), {"a", "?"});
    EXPECT_TRUE(list.isMissing(1));
    EXPECT_FALSE(list.isMissing(0));
    // Each text adds its length plus 12 to the cost, here 17 + 4 + 15 + 13 = 49.
    EXPECT_EQ(makeBlock(5, 0, QByteArray(4, 0), {"abc", "x"}).cost(), 17u + 4 + (3 + 12) + (1 + 12));
}

// Several threads insert, look up and release blocks of their own and of a
// shared owner while eviction runs; meant for the ThreadSanitizer build too.
TEST(ColumnCache, ConcurrentUseKeepsAccountsStraight)
{
    ColumnCache cache;
    cache.setLimit(4000);
    ColumnCacheSlots shared(&cache);
    shared.resize(16);
    std::mutex sharedMutex; // the owner's mutex, taken before the cache's
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            ColumnCacheSlots own(&cache);
            own.resize(16);
            // Each thread has its own generator, seeded 1 to 4, so the generators need no locking.
            std::mt19937 random(t + 1);
            for (int step = 0; step < 3000; ++step) {
                const int i = int(random() % 16);
                const bool useShared = random() % 2;
                ColumnCacheSlots& owner = useShared ? shared : own;
                // The lock is taken only for the shared owner; a thread's own slots are used
                // without it.
                std::unique_lock<std::mutex> lock(sharedMutex, std::defer_lock);
                if (useShared)
                    lock.lock();
                // Lookup and insert happen under one lock, so two threads cannot both miss the
                // same shared slot and fill it twice.
                ColumnBlock* block = owner.lookup(i);
                if (!block) {
                    block = blockOfCost(17 + int(random() % 300));
                    block->values[0] = char(i);
                    owner.insert(i, block);
                }
                // The block is read after unlocking: the hold from the lookup or the creation
                // keeps it alive, not the mutex.
                if (useShared)
                    lock.unlock();
                EXPECT_EQ(block->values[0], char(i)); // a held block is never freed
                block->release();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_LE(cache.used(), 4000u);
    // Every hold has been released by now, so a limit of 0 must empty the cache. Anything left
    // would mean a lost release or a wrong sum.
    cache.setLimit(0);
    EXPECT_EQ(cache.used(), 0u);
    EXPECT_EQ(cache.entryCount(), 0);
}

} // namespace
