#include "impute/engine/samplers/CheckpointSlots.h"

#include <gtest/gtest.h>

#include <vector>

TEST(CheckpointSlots, SlotCountFollowsModeAndBudget)
{
    struct Case {
        int nLevels;
        bool lowmem;
        size_t budget;
        int count;
        bool budgeted;
    };
    // 100 levels: int(sqrt(801) / 2) + 2 = 16 checkpoint slots.
    const Case cases[] = {
        {100, false, 0, 100, false},
        {100, false, 1000, 100, false},
        {100, true, 0, 16, false},
        {100, true, 1000, 100, true},
        // Few levels: the checkpoint slots already hold every level.
        {3, true, 1000, 3, false},
        {3, true, 0, 4, false},
        {0, true, 1000, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nLevels << " levels, lowmem " << c.lowmem
                                        << ", budget " << c.budget);
        CheckpointSlots slots(c.nLevels, c.lowmem, c.budget);
        EXPECT_EQ(slots.count(), c.count);
        EXPECT_EQ(slots.isBudgeted(), c.budgeted);
        EXPECT_TRUE(slots.fits(c.budget));
        EXPECT_EQ(slots.fits(c.budget + 1), !c.budgeted);
    }

    CheckpointSlots dropped(100, true, 1000);
    dropped.dropToCheckpoints();
    EXPECT_EQ(dropped.count(), 16);
    EXPECT_FALSE(dropped.isBudgeted());
    EXPECT_TRUE(dropped.fits(1u << 30));
}

// 14 levels in 7 slots: checkpoints of levels 0, 7 and 13 in slots 0 to 2,
// the levels after a checkpoint behind it; the traceback visits every level
// once, last to first, recomputing each stretch from its checkpoint.
TEST(CheckpointSlots, TracebackReachesEveryLevelFromTheCheckpoints)
{
    const int nLevels = 14;
    CheckpointSlots slots(nLevels, true);
    const int C = slots.count();
    ASSERT_EQ(C, 7);
    std::vector<int> levelInSlot(size_t(C), -1);
    slots.startForward();
    for (int m = 0; m < nLevels; ++m)
        levelInSlot[size_t(slots.next())] = m;
    // Slot k >= 1 keeps level k*C - k(k-1)/2 while it is a checkpoint.
    EXPECT_EQ(levelInSlot[0], 0);
    EXPECT_EQ(levelInSlot[1], 7);
    EXPECT_EQ(levelInSlot[2], 13);
    EXPECT_EQ(levelInSlot[size_t(slots.current())], nLevels - 1);

    std::vector<int> visited{levelInSlot[size_t(slots.current())]};
    int recomputed = 0;
    for (int i = 1; i < nLevels; ++i) {
        if (!slots.atBase()) {
            visited.push_back(levelInSlot[size_t(slots.back())]);
            continue;
        }
        int m = levelInSlot[size_t(slots.rewind())];
        while (slots.current() < C - 1) {
            levelInSlot[size_t(slots.next())] = ++m;
            ++recomputed;
        }
        visited.push_back(levelInSlot[size_t(slots.current())]);
    }
    for (int i = 0; i < nLevels; ++i)
        EXPECT_EQ(visited[size_t(i)], nLevels - 1 - i);
    EXPECT_LE(recomputed, nLevels);
}
