#pragma once

#include <QtGlobal>

#include <cstddef>
#include <vector>

// Open-addressing table from a tuple of K node indices (K = 2, 3 or 4) to a
// float sum, remembering the order in which tuples first arrived. The tuples
// and sums are stored in that order and the slots hold only their positions:
// each level's forward step reads every tuple of the previous level in order,
// which then walks memory instead of hopping between slots. A slot is free
// when no tuple arrived in it (a sum may round to 0 where tiny values are
// flushed to zero). Emptying costs the number of stored tuples, not the
// capacity, so one table is reused at every level of every sample.
template <int K>
class NodeSumTable {
    static_assert(K >= 2 && K <= 4, "tuples of 2 to 4 nodes");

public:
    NodeSumTable()
        : m_slotOfEntry(InitialCapacity, 0), m_nodes(InitialCapacity * K, 0),
          m_values(InitialCapacity, 0.0f), m_entryOfSlot(InitialCapacity, FreeSlot)
    {
    }

    // The slot holding the tuple, or the free slot where it would go; -1 when
    // no slot qualifies within capacity probes.
    int indexOf(const int* tuple) const
    {
        return probe(tuple, m_capacity, m_nodes.data(), m_entryOfSlot.data());
    }

    // Adds x to the tuple's sum, creating the tuple when absent; returns the
    // tuple's position in order of first arrival.
    Q_ALWAYS_INLINE int add(const int* tuple, float x)
    {
        const int slot = indexOf(tuple);
        Q_ASSERT(slot >= 0);  // the table rehashes long before it is full
        const int held = m_entryOfSlot[size_t(slot)];
        if (held != FreeSlot) {
            m_values[size_t(held)] += x;
            return held;
        }
        const int entry = m_size;
        m_slotOfEntry[size_t(entry)] = slot;
        m_entryOfSlot[size_t(slot)] = entry;
        int* nodes = m_nodes.data() + size_t(entry) * K;
        for (int k = 0; k < K; ++k)
            nodes[k] = tuple[k];
        // As a sum that starts at 0, to the bit (0 + -0 is +0).
        m_values[size_t(entry)] = 0.0f + x;
        ++m_size;
        if (m_size >= m_threshold)
            rehash();
        return entry;
    }

    // The tuple's sum, 0 when absent.
    float value(const int* tuple) const
    {
        const int slot = indexOf(tuple);
        if (slot < 0)
            return 0.0f;
        const int entry = m_entryOfSlot[size_t(slot)];
        return entry == FreeSlot ? 0.0f : m_values[size_t(entry)];
    }

    // Removes all tuples; capacity and threshold stay.
    void clear()
    {
        int* entryOfSlot = m_entryOfSlot.data();
        const int* slotOfEntry = m_slotOfEntry.data();
        for (int i = 0; i < m_size; ++i)
            entryOfSlot[slotOfEntry[i]] = FreeSlot;
        m_size = 0;
    }

    int size() const { return m_size; }
    int capacity() const { return m_capacity; }
    int threshold() const { return m_threshold; }

    // Node k of the i-th tuple in order of first arrival, 0 <= i < size.
    int entryNode(int i, int k) const { return m_nodes[size_t(i) * K + size_t(k)]; }
    float entryValue(int i) const { return m_values[size_t(i)]; }

private:
    static constexpr int InitialCapacity = 1024;
    static constexpr int InitialThreshold = 768;
    static constexpr int FreeSlot = -1;

    // Start and step of the probe sequence; the parity term makes the step
    // odd, so a power-of-two capacity is visited slot by slot in capacity
    // probes. Unsigned arithmetic: only the value modulo the capacity counts.
    static quint64 start(const int* t)
    {
        quint64 h = 0;
        for (int k = 0; k < K; ++k)
            h = h * 71 + quint64(qint64(t[k]));
        return h + 25205 * power(71, K - 2);
    }
    static quint64 step(const int* t)
    {
        quint64 s = 0;
        int parity = 0;
        for (int k = 0; k < K; ++k) {
            s = s * 97 + quint64(qint64(t[k]));
            parity ^= t[k];
        }
        return s + 65863 * power(97, K - 2) + quint64(parity & 1);
    }
    static constexpr quint64 power(quint64 base, int exponent)
    {
        return exponent == 0 ? 1 : base * power(base, exponent - 1);
    }

    static int probe(const int* tuple, int capacity, const int* nodes, const int* entryOfSlot)
    {
        if (capacity <= 0)
            return -1;
        const quint64 mask = quint64(capacity) - 1;
        quint64 h = start(tuple);
        const quint64 s = step(tuple);
        for (int i = 0; i < capacity; ++i, h += s) {
            const int slot = int(h & mask);
            const int entry = entryOfSlot[slot];
            if (entry == FreeSlot)
                return slot;
            const int* held = nodes + qptrdiff(entry) * K;
            bool same = true;
            for (int k = 0; k < K && same; ++k)
                same = held[k] == tuple[k];
            if (same)
                return slot;
        }
        return -1;
    }

    // Doubles the slots; tuples and sums keep their places. Out of line and
    // rare, so that add() stays small enough to inline into the loops over
    // a level's entries.
    Q_NEVER_INLINE void rehash()
    {
        m_capacity *= 2;
        m_entryOfSlot.assign(size_t(m_capacity), FreeSlot);
        m_slotOfEntry.resize(size_t(m_capacity));
        m_nodes.resize(size_t(m_capacity) * K);
        m_values.resize(size_t(m_capacity));
        for (int i = 0; i < m_size; ++i) {
            const int slot = probe(m_nodes.data() + size_t(i) * K, m_capacity, m_nodes.data(), m_entryOfSlot.data());
            Q_ASSERT(slot >= 0);
            m_slotOfEntry[size_t(i)] = slot;
            m_entryOfSlot[size_t(slot)] = i;
        }
        m_threshold = int(m_capacity * 0.75);
    }

    int m_size = 0;
    int m_capacity = InitialCapacity;
    int m_threshold = InitialThreshold;
    std::vector<int> m_slotOfEntry;  // slot of the i-th tuple added
    std::vector<int> m_nodes;        // K node indices per tuple, in arrival order
    std::vector<float> m_values;     // sum per tuple, in arrival order
    std::vector<int> m_entryOfSlot;  // arrival position of the tuple in each slot, FreeSlot when free
};
