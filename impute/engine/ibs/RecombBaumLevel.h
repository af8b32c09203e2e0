#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class FuzzyGL;
class ImmutableDag;
class RecombLevelTables;
class RecombModelInput;
class RecombNodeSums;
class RecombSampleModel;

// Entries of the recombination sampler's levels, back to back: one store
// holds every level of a forward pass when all are kept (no room is left
// over per level), else each slot of the checkpoints has its own. Plain
// vectors whose storage outlives clear(): the levels are refilled for every
// sample, and freeing them each time showed in profiles. Child nodes are
// read from the graph rather than stored, and edges take 16 bits while every
// level of the graph has at most 65,536 of them: 8 bytes an entry keep more
// levels within the low-memory budget.
struct RecombEntries {
    explicit RecombEntries(bool wideEdges) : wide(wideEdges) {}

    // Bytes an entry takes in each width.
    static constexpr size_t NarrowEntryBytes = 2 * sizeof(uint16_t) + sizeof(float);
    static constexpr size_t WideEntryBytes = 2 * sizeof(int) + sizeof(float);

    bool wide;
    // Room never grows past this many entries (unless one level needs
    // more). A store held to a budget that reaches it is full: its pass is
    // given up, so what it holds is dropped and the level at hand is written
    // from the start. Doubling past the budget would first allocate twice
    // the budget, on every thread at the same time.
    size_t limit = SIZE_MAX;
    bool full = false;
    std::vector<uint16_t> narrow1;
    std::vector<uint16_t> narrow2;
    std::vector<int> wide1;
    std::vector<int> wide2;
    std::vector<float> fwd;

    // Entries in use. The vectors are at least that long and never shrink:
    // an entry is three plain writes, not three pushes that each test and
    // write back their end.
    int count = 0;

    int size() const { return count; }
    void clear()
    {
        count = 0;
        full = false;
    }
    // Doubles the room, up to the limit.
    void grow();
    void resize(size_t n);
    // Room for n entries beyond those in use, growing by doubling up to
    // the limit; at the limit the store is full and emptied first.
    void makeRoom(int n)
    {
        if (size_t(count) + size_t(n) > limit) {
            full = true;
            count = 0;
        }
        if (size_t(n) > limit && size_t(n) > fwd.size())
            resize(size_t(n));
        while (fwd.size() < size_t(count) + size_t(n))
            grow();
    }
    // Calls visit(edges1, edges2, fwd) with the arrays in their stored width.
    template <typename Visit>
    auto visitArrays(Visit visit)
    {
        return wide ? visit(wide1.data(), wide2.data(), fwd.data())
                    : visit(narrow1.data(), narrow2.data(), fwd.data());
    }
    // Heap bytes held, counted by capacity.
    size_t storageBytes() const
    {
        return (narrow1.capacity() + narrow2.capacity()) * sizeof(uint16_t)
            + (wide1.capacity() + wide2.capacity()) * sizeof(int) + fwd.capacity() * sizeof(float);
    }
};

// The forward values of one level of the recombination sampler for one
// sample: the candidate edge pairs with a positive value, normalised to sum
// to 1, and the scale they were divided by. The entries live in a store the
// sampler owns.
class RecombBaumLevel {
public:
    explicit RecombBaumLevel(const RecombModelInput& modelInput);

    // Fills the level for marker m from the previous level's node-pair sums
    // in nodeSums, appending its entries to store, then leaves this level's
    // child-node sums in nodeSums. tables is scratch shared by all levels.
    void computeLevel(int m, int sample, RecombNodeSums& nodeSums, RecombSampleModel& model,
                      RecombLevelTables& tables, RecombEntries& store);
    void setChildNodeSums(RecombNodeSums& nodeSums) const;
    // First entry at which the running sum of values reaches u; the last
    // entry when rounding leaves it short.
    int randomEntry(float u) const;
    // The likelihood the entry's value carries.
    float emission(int j) const;
    // Forgets the entries (their store is emptied by its owner); marker and
    // sample stay.
    void clear();

    int marker() const { return m_marker; }
    int sample() const { return m_sample; }
    int size() const { return m_size; }
    int edge1(int j) const
    {
        return m_store->wide ? m_store->wide1[size_t(m_begin + j)] : m_store->narrow1[size_t(m_begin + j)];
    }
    int edge2(int j) const
    {
        return m_store->wide ? m_store->wide2[size_t(m_begin + j)] : m_store->narrow2[size_t(m_begin + j)];
    }
    float fwd(int j) const { return m_store->fwd[size_t(m_begin + j)]; }
    // Calls visit(edges1, edges2), the entries' edge arrays in their stored
    // width, and returns its result: loops over every entry are compiled
    // once per width instead of testing it per entry.
    template <typename Visit>
    auto visitEdges(Visit visit) const
    {
        const size_t b = size_t(m_begin);
        return m_store->wide ? visit(m_store->wide1.data() + b, m_store->wide2.data() + b)
                             : visit(m_store->narrow1.data() + b, m_store->narrow2.data() + b);
    }
    const float* fwdValues() const { return m_store->fwd.data() + m_begin; }
    float sum() const { return m_sum; }
    // True when no candidate pair fits the sample's data at this level and
    // the likelihood was left out.
    bool isUninformative() const { return m_uninformative; }

private:
    // Adds the entries' values to sums opened over their child nodes, whose
    // indices there are childIndex[edge].
    void addChildSums(RecombNodeSums& nodeSums, const int* childIndex) const;
    void collect(const RecombNodeSums& nodeSums, const RecombSampleModel& model, RecombLevelTables& tables,
                 RecombEntries& store);

    const RecombModelInput& m_modelInput;
    const ImmutableDag& m_dag;
    const FuzzyGL& m_gl;
    int m_marker = -1;
    int m_sample = -1;
    const RecombEntries* m_store = nullptr;
    int m_begin = 0;
    int m_size = 0;
    float m_sum = 0.0f;
    bool m_uninformative = false;
};
