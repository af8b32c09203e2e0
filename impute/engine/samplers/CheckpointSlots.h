#pragma once

// Slot bookkeeping of a sampler's level store. With every level kept the
// slots are simply levels 0..n-1. In low-memory mode there are about
// sqrt(2n) slots: slot k >= 1 keeps level k*C - k(k-1)/2 as a checkpoint and
// the levels after the last checkpoint fill the slots behind it; the
// traceback recomputes each stretch between checkpoints once.
class CheckpointSlots {
public:
    CheckpointSlots(int nLevels, bool lowmem);

    int count() const { return m_count; }
    int base() const { return m_base; }
    int current() const { return m_cur; }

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
    int m_count;
    int m_base = -9999;
    int m_cur = -9999;
};
