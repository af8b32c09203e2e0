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

// The forward values of one level of the recombination sampler for one
// sample: the candidate edge pairs with a positive value, normalised to sum
// to 1, and the scale they were divided by.
class RecombBaumLevel {
public:
    explicit RecombBaumLevel(const RecombModelInput& modelInput);

    // Fills the level for marker m from the previous level's node-pair sums
    // in nodeSums, then leaves this level's child-node sums there. tables is
    // scratch shared by all levels.
    void computeLevel(int m, int sample, RecombNodeSums& nodeSums, RecombSampleModel& model,
                      RecombLevelTables& tables);
    void setChildNodeSums(RecombNodeSums& nodeSums) const;
    // First entry at which the running sum of values reaches u; the last
    // entry when rounding leaves it short.
    int randomEntry(float u) const;
    // The likelihood the entry's value carries.
    float emission(int j) const;
    // Empties the entries, keeping their storage for the next sample;
    // marker and sample stay.
    void clear();

    int marker() const { return m_marker; }
    int sample() const { return m_sample; }
    int size() const { return m_size; }
    // Bytes the entries hold, counting storage kept from earlier fills.
    size_t storageBytes() const
    {
        return (m_narrow1.capacity() + m_narrow2.capacity()) * sizeof(uint16_t)
            + (m_wide1.capacity() + m_wide2.capacity()) * sizeof(int) + m_fwd.capacity() * sizeof(float);
    }
    int edge1(int j) const { return m_wide ? m_wide1[size_t(j)] : m_narrow1[size_t(j)]; }
    int edge2(int j) const { return m_wide ? m_wide2[size_t(j)] : m_narrow2[size_t(j)]; }
    float fwd(int j) const { return m_fwd[size_t(j)]; }
    // Calls visit(edges1, edges2), the entries' edge arrays in their stored
    // width, and returns its result: loops over every entry are compiled
    // once per width instead of testing it per entry.
    template <typename Visit>
    auto visitEdges(Visit visit) const
    {
        return m_wide ? visit(m_wide1.data(), m_wide2.data()) : visit(m_narrow1.data(), m_narrow2.data());
    }
    const float* fwdValues() const { return m_fwd.data(); }
    float sum() const { return m_sum; }
    // True when no candidate pair fits the sample's data at this level and
    // the likelihood was left out.
    bool isUninformative() const { return m_uninformative; }

private:
    void collect(const RecombNodeSums& nodeSums, RecombSampleModel& model, RecombLevelTables& tables);
    void append(int e1, int e2, float v)
    {
        if (m_wide) {
            m_wide1.push_back(e1);
            m_wide2.push_back(e2);
        } else {
            m_narrow1.push_back(uint16_t(e1));
            m_narrow2.push_back(uint16_t(e2));
        }
        m_fwd.push_back(v);
    }

    const RecombModelInput& m_modelInput;
    const ImmutableDag& m_dag;
    const FuzzyGL& m_gl;
    int m_marker = -1;
    int m_sample = -1;
    int m_size = 0;
    // Plain vectors whose storage outlives clear(): a level is refilled for
    // every marker of every sample, and freeing it each time showed in
    // profiles. Child nodes are read from the graph rather than stored, and
    // edges take 16 bits while every level of the graph has at most 65,536
    // of them: 8 bytes an entry keep more levels within the low-memory
    // budget, and the store of every level is the sampler's largest.
    bool m_wide;
    std::vector<uint16_t> m_narrow1;
    std::vector<uint16_t> m_narrow2;
    std::vector<int> m_wide1;
    std::vector<int> m_wide2;
    std::vector<float> m_fwd;
    float m_sum = 0.0f;
    bool m_uninformative = false;
};
