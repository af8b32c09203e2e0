#pragma once

#include <cstddef>

// Slot bookkeeping of a sampler's level store. With every level kept the
// slots are simply levels 0..n-1. With checkpoints there are about sqrt(2n)
// slots: slot k >= 1 keeps level k*C - k(k-1)/2 as a checkpoint and the
// levels after the last checkpoint fill the slots behind it; the traceback
// recomputes each stretch between checkpoints once.
//
// Given a byte budget, low-memory mode starts by keeping every level while
// the whole store fits it (recomputed levels equal the kept ones, so draws do
// not change, only time and memory). A sampler whose store outgrows the
// budget drops to checkpoints for good and reruns that forward pass. Without
// a budget (0) low-memory mode keeps checkpoints from the start.
class CheckpointSlots {
public:
    // Per sampler, that is per worker thread of a pass. A sampler's store of
    // every level costs about 100 bytes per level plus 20-30 per forward
    // entry; on a 200-sample panel that is some 350 bytes per level, so
    // 12 MiB keeps every level of a 25,000-marker window, and 4 threads stay
    // within 48 MiB: beside the graph, the stores of 16 MiB made the peak of
    // the first iterations with a reference panel.
    static constexpr size_t DefaultStoreBudget = size_t(12) << 20;

    CheckpointSlots(int nLevels, bool lowmem, size_t storeBudget = 0);

    int count() const { return m_count; }
    int base() const { return m_base; }
    int current() const { return m_cur; }

    // Whether the store's size must be checked against the budget: low-memory
    // mode while every level is kept.
    bool isBudgeted() const { return m_budgeted; }
    // Whether a store of that many bytes is within the budget.
    bool fits(size_t storeBytes) const { return !m_budgeted || storeBytes <= m_budget; }
    // After how many levels a budgeted try at every level is judged by the
    // bytes it would take at the end: a 64th of the window, but at least 64
    // levels or a 16th, whichever is less, so that a short window is not
    // judged from its first few levels.
    int judgedAfter() const
    {
        return m_levelCount / 64 > 64 ? m_levelCount / 64 : (m_levelCount / 16 < 64 ? m_levelCount / 16 : 64);
    }
    // From now on keep checkpoints only; count() shrinks.
    void dropToCheckpoints();
    // Back to every level under the budget, for a sampler that dropped to
    // checkpoints for one pass only (budgeted from the start).
    void keepEveryLevel();

    // Before a forward pass: the next slot taken is 0.
    void startForward();
    // Advances to the slot of the next level and returns it.
    int next();
    // Whether the level before the current one has been overwritten.
    bool atBase() const { return m_cur == m_base; }
    // Steps back to the slot of the previous level (not atBase).
    int back() { return --m_cur; }
    // Moves base and current to the previous checkpoint and returns its slot;
    // next() then yields the slots of the levels that follow it.
    int rewind() { m_cur = --m_base; return m_cur; }

private:
    int m_checkpointCount;
    int m_levelCount;
    int m_count;
    bool m_budgeted;
    size_t m_budget;
    int m_base = -9999;
    int m_cur = -9999;
};
