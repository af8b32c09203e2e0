#pragma once

#include "impute/engine/samplers/recomb/RecombEntryStore.h"

class FuzzyGL;
class ImmutableDag;
class RecombLevelTables;
class RecombModelInput;
class RecombNodeSums;
class RecombSampleModel;

// The forward values of one level of the recombination sampler for one
// sample: the candidate edge pairs with a positive value, normalised to sum
// to 1, and the scale they were divided by. The entries live in a store the
// sampler owns.
class RecombBaumLevel {
public:
    explicit RecombBaumLevel(const RecombModelInput& modelInput);

    // Fills the level for marker m from the previous level's node-pair sums
    // in nodeSums, putting its entries in store, then leaves this level's
    // child-node sums in nodeSums. tables is scratch shared by all levels.
    void computeLevel(int m, int sample, RecombNodeSums& nodeSums, RecombSampleModel& model,
                      RecombLevelTables& tables, RecombLevelStore& store);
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
    // Divides the entries' values by the level's scale and adds them to sums
    // opened over their child nodes, whose indices there are childIndex[edge].
    void normaliseIntoChildSums(RecombNodeSums& nodeSums, const int* childIndex);
    void collect(const RecombNodeSums& nodeSums, const RecombSampleModel& model, RecombLevelTables& tables,
                 RecombLevelStore& levelStore);

    const RecombModelInput& m_modelInput;
    const ImmutableDag& m_dag;
    const FuzzyGL& m_gl;
    int m_marker = -1;
    int m_sample = -1;
    RecombEntries* m_store = nullptr;
    int m_begin = 0;
    int m_size = 0;
    float m_sum = 0.0f;
    bool m_uninformative = false;
};
